#pragma once

#include <QString>

#include <array>
#include <span>
#include <vector>

namespace kelo {

// One row of a fixed keycode group. Strings are UTF-8; a null pointer is an absent value.
struct KeycodeDef {
    const char* qmk_id;
    const char* label;
    const char* tooltip = nullptr;
    bool masked = false;
    const char* printable = nullptr;
    std::array<const char*, 3> recorder{};
    std::array<const char*, 3> alias{};
};

// The fixed groups, in picker order. Groups that include others (KEYCODES_BASIC holds the numpad and navigation
// keys, KEYCODES_ISO the Korean keys) list only their own rows here; the registry concatenates.
std::span<const KeycodeDef> keycodes_special_defs();
std::span<const KeycodeDef> keycodes_basic_own_defs();
std::span<const KeycodeDef> keycodes_basic_numpad_defs();
std::span<const KeycodeDef> keycodes_basic_nav_defs();
std::span<const KeycodeDef> keycodes_shifted_defs();
std::span<const KeycodeDef> keycodes_iso_own_defs();
std::span<const KeycodeDef> keycodes_iso_kr_defs();
std::span<const KeycodeDef> keycodes_boot_defs();
std::span<const KeycodeDef> keycodes_modifiers_defs();
std::span<const KeycodeDef> keycodes_quantum_defs();
std::span<const KeycodeDef> keycodes_backlight_defs();
std::span<const KeycodeDef> keycodes_media_defs();
std::span<const KeycodeDef> keycodes_macro_base_defs();

// Keycodes of QMK's current table that the groups above do not name, for
// generation-6 keyboards only, each with the picker group that offers it
// (Hidden: named when shown, never offered).
enum class QmkGroup { Quantum, Lighting, Mouse, Hidden };
struct QmkKeycodeDef {
    const char* qmk_id;
    const char* label;
    const char* tooltip;
    QmkGroup group;
};
std::span<const QmkKeycodeDef> keycodes_qmk_defs();

// The MIDI groups follow a pattern (notes by octave, numbered settings), so they are generated.
struct KeycodeText {
    QString qmk_id;
    QString label;
    QString tooltip;
};
std::vector<KeycodeText> keycodes_midi_basic_texts();
std::vector<KeycodeText> keycodes_midi_advanced_texts();

} // namespace kelo
