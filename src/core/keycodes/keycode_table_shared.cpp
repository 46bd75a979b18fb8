#include "core/keycodes/keycode_table_data.h"

// Names that carry the same number in both generations.
namespace kelo::keycode_data {

namespace {

constexpr NamedNumber NUMBERS[] = {
    // Flag of the layer-switch key that acts on press.
    {"ON_PRESS", 0x01},
    // Modifier bits of the 16-bit modifier wrappers: bits 8-11 Control,
    // Shift, Alt, GUI; bit 12 says they are the right-hand ones.
    {"QK_LCTL", 0x0100},
    {"QK_LSFT", 0x0200},
    {"QK_LALT", 0x0400},
    {"QK_LGUI", 0x0800},
    {"QK_RCTL", 0x1100},
    {"QK_RSFT", 0x1200},
    {"QK_RALT", 0x1400},
    {"QK_RGUI", 0x1800},
    // The same as 5-bit modifier sets.
    {"MOD_LCTL", 0x01},
    {"MOD_LSFT", 0x02},
    {"MOD_LALT", 0x04},
    {"MOD_LGUI", 0x08},
    {"MOD_RCTL", 0x11},
    {"MOD_RSFT", 0x12},
    {"MOD_RALT", 0x14},
    {"MOD_RGUI", 0x18},
    {"MOD_MEH", 0x07},
    {"MOD_HYPR", 0x0F},
};

} // namespace

std::span<const NamedNumber> shared_numbers()
{
    return NUMBERS;
}

} // namespace kelo::keycode_data
