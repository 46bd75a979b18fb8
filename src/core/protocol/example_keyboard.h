#pragma once

#include <array>
#include <cstdint>

namespace kelo {

// Keyboard ids of the firmware's example boards. A keyboard shipped with one
// of them would collide with every other board built from the same example.
inline constexpr std::array<uint64_t, 4> EXAMPLE_KEYBOARDS = {
    0xD4A36200603E3007ULL,
    0x32F62BC2EEF2237BULL,
    0x38CEA320F23046A5ULL,
    0xBED2D31EC59A0BD8ULL,
};

// Newer example boards share these low 56 bits and vary only the top byte.
inline constexpr uint64_t EXAMPLE_KEYBOARD_PREFIX = 0xA6867BDFD3B00FULL;

// True when `keyboard_id` is one of the example ids above or carries the
// example prefix in its low 56 bits. A keyboard without an id reports -1
// (all bits set), which never matches.
bool is_example_keyboard_id(uint64_t keyboard_id);

} // namespace kelo
