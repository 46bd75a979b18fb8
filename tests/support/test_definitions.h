#pragma once

#include <nlohmann/json.hpp>

#include <utility>
#include <vector>

namespace kelo::test {

// A definition with the given matrix and one row of keys naming the given
// positions (in order), optionally with layout option labels and encoders
// (each encoder adds its two direction keys).
nlohmann::ordered_json grid_definition(int rows, int cols, const std::vector<std::pair<int, int>>& keys,
                                       bool with_labels = false, int encoders = 0);

// Every position of a rows × cols matrix, row by row.
std::vector<std::pair<int, int>> all_positions(int rows, int cols);

} // namespace kelo::test
