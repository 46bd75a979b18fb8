#include "core/keycodes/keycode_table_data.h"

// Generation 5 numbers of every name whose number differs between the
// generations.
namespace kelo::keycode_data {

namespace {

constexpr NamedNumber NUMBERS[] = {
    // Bases of the numbered families.
    {"QK_LAYER_TAP", 0x4000},
    {"QK_TO", 0x5000},
    {"QK_MOMENTARY", 0x5100},
    {"QK_DEF_LAYER", 0x5200},
    {"QK_TOGGLE_LAYER", 0x5300},
    {"QK_ONE_SHOT_LAYER", 0x5400},
    {"QK_ONE_SHOT_MOD", 0x5500},
    {"QK_TAP_DANCE", 0x5700},
    {"QK_LAYER_TAP_TOGGLE", 0x5800},
    {"QK_LAYER_MOD", 0x5900},
    {"QK_MOD_TAP", 0x6000},
    // The macro range of these keyboards starts 0x12 above the firmware's
    // nominal 0x5F00: the first eighteen numbers hold other keys.
    {"QK_MACRO", 0x5F12},
    {"QK_KB", 0x5F80},
    // Layer-mod packing: layer above a 4-bit modifier set.
    {"QMK_LM_SHIFT", 4},
    {"QMK_LM_MASK", 0x0F},
};

} // namespace

std::span<const NamedNumber> generation5_numbers()
{
    return NUMBERS;
}

} // namespace kelo::keycode_data
