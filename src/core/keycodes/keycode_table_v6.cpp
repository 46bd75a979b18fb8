#include "core/keycodes/keycode_table_data.h"

// Generation 6 numbers of every name whose number differs between the
// generations.
namespace kelo::keycode_data {

namespace {

constexpr NamedNumber NUMBERS[] = {
    // Bases of the numbered families.
    {"QK_LAYER_TAP", 0x4000},
    {"QK_TO", 0x5200},
    {"QK_MOMENTARY", 0x5220},
    {"QK_DEF_LAYER", 0x5240},
    {"QK_TOGGLE_LAYER", 0x5260},
    {"QK_ONE_SHOT_LAYER", 0x5280},
    {"QK_ONE_SHOT_MOD", 0x52A0},
    {"QK_TAP_DANCE", 0x5700},
    {"QK_LAYER_TAP_TOGGLE", 0x52C0},
    {"QK_LAYER_MOD", 0x5000},
    {"QK_MOD_TAP", 0x2000},
    {"QK_MACRO", 0x7700},
    {"QK_KB", 0x7E00},
    // Layer-mod packing: layer above a full 5-bit modifier set.
    {"QMK_LM_SHIFT", 5},
    {"QMK_LM_MASK", 0x1F},
};

} // namespace

std::span<const NamedNumber> generation6_numbers()
{
    return NUMBERS;
}

} // namespace kelo::keycode_data
