#pragma once

#include "core/keycodes/keymap_row.h"

namespace kelo {

// Brazilian ABNT2: the keys that differ from US, the extra /? key (KC_RO) and the keypad's decimal comma and extra dot
// key. AltGr characters are shown on the listed keys; Q and W are listed for / and ?, which keyboards without the
// extra key can reach only there.
// clang-format off
inline constexpr KeymapRow KEYMAP_BRAZILIAN[] = {
    {"KC_GRAVE", "\"\n'"},
    {"KC_6", "¨\n6    ¬"},
    {"KC_Q", "Q    /"},
    {"KC_W", "W    ?"},
    {"KC_LBRACKET", "`\n´"},
    {"KC_RBRACKET", "{\n[    ª"},
    {"KC_SCOLON", "Ç"},
    {"KC_QUOTE", "^\n~"},
    {"KC_NONUS_HASH", "}\n]    º"},
    {"KC_SLASH", ":\n;"},
    {"KC_RO", "?\n/    °"},
    {"KC_KP_DOT", ","},
    {"KC_KP_COMMA", "."},
};
// clang-format on

} // namespace kelo
