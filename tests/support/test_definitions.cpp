/*
 * Builds keyboard definitions as JSON in memory, so a test can pick matrix, keys and encoders
 * freely. The list from all_positions() fits the keys parameter of grid_definition(), which does
 * not check positions against the matrix size.
 */
#include "support/test_definitions.h"

#include <nlohmann/json.hpp>

#include <string>

namespace kelo::test {

nlohmann::ordered_json grid_definition(int rows, int cols, const std::vector<std::pair<int, int>>& keys,
                                       bool with_labels, int encoders)
{
    nlohmann::ordered_json row = nlohmann::ordered_json::array();
    for (const auto& [r, c] : keys) {
        row.push_back(std::to_string(r) + "," + std::to_string(c));
    }
    // With encoders = 2 the row gains four legends after the matrix keys, beginning 0,0 then 0,1
    // then 1,0 then 1,1.
    for (int e = 0; e < encoders; ++e) {
        for (int direction = 0; direction < 2; ++direction) {
            // The first legend names encoder and direction; "e" on the tenth
            // line (the centre-left position) marks an encoder.
            row.push_back(std::to_string(e) + "," + std::to_string(direction) + "\n\n\n\n\n\n\n\n\ne");
        }
    }
    nlohmann::ordered_json layouts = {{"keymap", nlohmann::ordered_json::array({row})}};
    if (with_labels) {
        layouts["labels"] = nlohmann::ordered_json::array({"Split backspace"});
    }
    return {{"name", "Grid"},
            {"vendorId", "0xFEED"},
            {"productId", "0x0002"},
            {"matrix", {{"rows", rows}, {"cols", cols}}},
            {"layouts", layouts}};
}

// For 2 rows and 2 columns: (0,0), (0,1), (1,0), (1,1); a zero dimension gives an empty list.
std::vector<std::pair<int, int>> all_positions(int rows, int cols)
{
    std::vector<std::pair<int, int>> positions;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            positions.emplace_back(r, c);
        }
    }
    return positions;
}

} // namespace kelo::test
