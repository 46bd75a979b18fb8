#pragma once

#include "core/keycodes/keymap_row.h"

namespace kelo {

// Canadian Multilingual Standard (CSA): the differing keys with their AltGr characters; Z and X carry the guillemets.
// clang-format off
inline constexpr KeymapRow KEYMAP_CANADIAN_CSA[] = {
    {"KC_GRAVE", "\\\n/    |"},
    {"KC_6", "?\n6"},
    {"KC_7", "&\n7    {"},
    {"KC_8", "*\n8    }"},
    {"KC_9", "(\n9    ["},
    {"KC_0", ")\n0    ]"},
    {"KC_EQUAL", "+\n=    ¬"},
    {"KC_LBRACKET", "¨\n^    `"},
    {"KC_RBRACKET", "Ç    ~"},
    {"KC_SCOLON", ":\n;    °"},
    {"KC_QUOTE", "È"},
    {"KC_NONUS_HASH", "À"},
    {"KC_NONUS_BSLASH", "Ù"},
    {"KC_Z", "Z    «"},
    {"KC_X", "X    »"},
    {"KC_COMMA", "'\n,    <"},
    {"KC_DOT", "\"\n.    >"},
    {"KC_SLASH", "É"},
};
// clang-format on

} // namespace kelo
