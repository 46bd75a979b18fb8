#pragma once

#include "core/keycodes/keymap_row.h"

namespace kelo {

// Spanish (Spain): the differing keys with AltGr characters and the euro sign on E.
// clang-format off
inline constexpr KeymapRow KEYMAP_SPANISH[] = {
    {"KC_GRAVE", "ª\nº    \\"},
    {"KC_1", "!\n1    |"},
    {"KC_2", "\"\n2    @"},
    {"KC_3", "·\n3    #"},
    {"KC_4", "$\n4    ~"},
    {"KC_5", "%\n5    €"},
    {"KC_6", "&\n6    ¬"},
    {"KC_7", "/\n7"},
    {"KC_8", "(\n8"},
    {"KC_9", ")\n9"},
    {"KC_0", "=\n0"},
    {"KC_MINUS", "?\n'"},
    {"KC_EQUAL", "¿\n¡"},
    {"KC_E", "E    €"},
    {"KC_LBRACKET", "^\n`    ["},
    {"KC_RBRACKET", "*\n+    ]"},
    {"KC_BSLASH", "Ç    }"},
    {"KC_SCOLON", "Ñ"},
    {"KC_QUOTE", "¨\n´    {"},
    {"KC_NONUS_HASH", "Ç    }"},
    {"KC_NONUS_BSLASH", ">\n<"},
    {"KC_COMMA", ";\n,"},
    {"KC_DOT", ":\n."},
    {"KC_SLASH", "_\n-"},
};
// clang-format on

} // namespace kelo
