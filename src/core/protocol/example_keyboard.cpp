/*
 * Recognises example boards by exact id or, with the top byte masked off, by their shared prefix.
 */
#include "core/protocol/example_keyboard.h"

#include <algorithm>

namespace kelo {

bool is_example_keyboard_id(uint64_t keyboard_id)
{
    constexpr uint64_t low_56_bits = 0x00FFFFFFFFFFFFFFULL;
    return std::find(EXAMPLE_KEYBOARDS.begin(), EXAMPLE_KEYBOARDS.end(), keyboard_id) != EXAMPLE_KEYBOARDS.end() ||
           (keyboard_id & low_56_bits) == EXAMPLE_KEYBOARD_PREFIX;
}

} // namespace kelo
