#pragma once

#include <span>

// The fixed names of the two keycode generations, as plain data. Only
// keycode_tables.cpp reads these; everyone else uses keycode_tables.h.
namespace kelo::keycode_data {

struct NamedNumber {
    const char* name;
    int number;
};

// Names numbered alike in both generations.
std::span<const NamedNumber> shared_numbers();

// Names whose numbers depend on the generation. Both lists hold the same
// names.
std::span<const NamedNumber> generation5_numbers();
std::span<const NamedNumber> generation6_numbers();

} // namespace kelo::keycode_data
