#pragma once

#include <span>
#include <string_view>

namespace kelo {

// One row of a keyboard-language table: a keycode's QMK name and the label it gets under that language. Labels are
// UTF-8; two lines separated by a line feed are what the key types with Shift (first) and alone (second), and
// characters reached with AltGr follow on the same line after four blanks.
struct KeymapRow {
    std::string_view qmk_id;
    std::string_view label;
};

// A language as the "Keyboard layout" menu offers it: an ASCII id (the value kept in the "keymap" setting, the same
// whatever encoding a settings file is read with), the display name and the rows that override the registry's US
// labels.
struct KeymapDef {
    std::string_view id;
    std::string_view name;
    std::span<const KeymapRow> rows;
};

} // namespace kelo
