#pragma once

#include "core/keycodes/keymap_row.h"

namespace kelo {

// Hebrew (standard): Hebrew letters with the Latin capital that Shift types above them; brackets and parentheses are
// mirrored for right-to-left text.
// clang-format off
inline constexpr KeymapRow KEYMAP_HEBREW[] = {
    {"KC_GRAVE", "~\n;"},
    {"KC_9", ")\n9"},
    {"KC_0", "(\n0"},
    {"KC_Q", "Q\n/"},
    {"KC_W", "W\n'"},
    {"KC_E", "E\nק"},
    {"KC_R", "R\nר"},
    {"KC_T", "T\nא"},
    {"KC_Y", "Y\nט"},
    {"KC_U", "U\nו"},
    {"KC_I", "I\nן"},
    {"KC_O", "O\nם"},
    {"KC_P", "P\nפ"},
    {"KC_LBRACKET", "}\n]"},
    {"KC_RBRACKET", "{\n["},
    {"KC_A", "A\nש"},
    {"KC_S", "S\nד"},
    {"KC_D", "D\nג"},
    {"KC_F", "F\nכ"},
    {"KC_G", "G\nע"},
    {"KC_H", "H\nי"},
    {"KC_J", "J\nח"},
    {"KC_K", "K\nל"},
    {"KC_L", "L\nך"},
    {"KC_SCOLON", ":\nף"},
    {"KC_QUOTE", "\"\n,"},
    {"KC_Z", "Z\nז"},
    {"KC_X", "X\nס"},
    {"KC_C", "C\nב"},
    {"KC_V", "V\nה"},
    {"KC_B", "B\nנ"},
    {"KC_N", "N\nמ"},
    {"KC_M", "M\nצ"},
    {"KC_COMMA", ">\nת"},
    {"KC_DOT", "<\nץ"},
    {"KC_SLASH", "?\n."},
    {"KC_LPRN", ")"},
    {"KC_RPRN", "("},
    {"KC_LCBR", "}"},
    {"KC_RCBR", "{"},
    {"KC_LT", ">"},
    {"KC_GT", "<"},
};
// clang-format on

} // namespace kelo
