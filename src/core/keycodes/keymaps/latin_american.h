#pragma once

#include "core/keycodes/keymap_row.h"

namespace kelo {

// Latin American Spanish: every key that differs from US, without AltGr.
// clang-format off
inline constexpr KeymapRow KEYMAP_LATIN_AMERICAN[] = {
    {"KC_GRAVE", "°\n|"},
    {"KC_2", "\"\n2"},
    {"KC_6", "&\n6"},
    {"KC_7", "/\n7"},
    {"KC_8", "(\n8"},
    {"KC_9", ")\n9"},
    {"KC_0", "=\n0"},
    {"KC_MINUS", "?\n'"},
    {"KC_EQUAL", "¡\n¿"},
    {"KC_LBRACKET", "¨\n´"},
    {"KC_RBRACKET", "*\n+"},
    {"KC_BSLASH", "]\n}"},
    {"KC_SCOLON", "Ñ"},
    {"KC_QUOTE", "[\n{"},
    {"KC_NONUS_HASH", "]\n}"},
    {"KC_NONUS_BSLASH", ">\n<"},
    {"KC_COMMA", ";\n,"},
    {"KC_DOT", ":\n."},
    {"KC_SLASH", "_\n-"},
};
// clang-format on

} // namespace kelo
