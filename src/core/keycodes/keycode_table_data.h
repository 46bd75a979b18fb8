#pragma once

#include <span>

// The fixed names of the two keycode generations, as plain data. Only
// keycode_tables.cpp reads these; everyone else uses keycode_tables.h.
namespace kelo::keycode_data {

struct NamedNumber {
    const char* name;
    int number;
};

// A shifted keycode: the number of its unshifted key with Shift held
// (0x0200 added).
struct ShiftedKey {
    const char* name;
    const char* unshifted;
};

// The masked keycodes built on one 5-bit modifier set (bits 0-3 Control,
// Shift, Alt, GUI; bit 4 right-hand): the modifier wrapper, numbered
// set << 8 (null where the set has none), and the mod-tap, numbered
// QK_MOD_TAP | set << 8.
struct ModifierKeys {
    const char* wrapper;
    const char* mod_tap;
    int mods;
};

// Names numbered alike in both generations.
std::span<const NamedNumber> shared_numbers();
std::span<const ShiftedKey> shifted_keys();
std::span<const ModifierKeys> modifier_keys();
// The one-shot modifier names "OSM(MOD_X|MOD_Y)"; each is numbered
// QK_ONE_SHOT_MOD | the modifier set its expression names.
std::span<const char* const> one_shot_modifiers();

// Names whose numbers depend on the generation. Both lists hold the same
// names.
std::span<const NamedNumber> generation5_numbers();
std::span<const NamedNumber> generation6_numbers();

// A name of QMK's current keycode table and its generation-6 number;
// `alias_of` names the canonical name of the same number (null for the
// canonical name itself).
struct QmkName {
    const char* name;
    int number;
    const char* alias_of;
};
std::span<const QmkName> qmk_names();

} // namespace kelo::keycode_data
