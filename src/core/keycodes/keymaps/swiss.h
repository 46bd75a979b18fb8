#pragma once

#include "core/keycodes/keymap_row.h"

namespace kelo {

// Swiss German QWERTZ: the differing keys with AltGr characters, the shifted symbols and the AltGr key.
// clang-format off
inline constexpr KeymapRow KEYMAP_SWISS[] = {
    {"KC_GRAVE", "°\n§"},
    {"KC_1", "+\n1    ¦"},
    {"KC_2", "\"\n2    @"},
    {"KC_3", "*\n3    #"},
    {"KC_4", "ç\n4"},
    {"KC_6", "&\n6    ¬"},
    {"KC_7", "/\n7    |"},
    {"KC_8", "(\n8    ¢"},
    {"KC_9", ")\n9"},
    {"KC_0", "=\n0"},
    {"KC_MINUS", "?\n'    ´"},
    {"KC_EQUAL", "`\n^    ~"},
    {"KC_Y", "Z"},
    {"KC_LBRACKET", "è\nü    ["},
    {"KC_RBRACKET", "!\n¨    ]"},
    {"KC_BSLASH", "£\n$    }"},
    {"KC_SCOLON", "é\nö"},
    {"KC_QUOTE", "à\nä    {"},
    {"KC_NONUS_HASH", "£\n$    }"},
    {"KC_NONUS_BSLASH", ">\n<    \\"},
    {"KC_Z", "Y"},
    {"KC_COMMA", ";\n,"},
    {"KC_DOT", ":\n."},
    {"KC_SLASH", "_\n-"},
    {"KC_TILD", "°"},
    {"KC_EXLM", "+"},
    {"KC_AT", "\""},
    {"KC_HASH", "*"},
    {"KC_DLR", "ç"},
    {"KC_CIRC", "&"},
    {"KC_AMPR", "/"},
    {"KC_ASTR", "("},
    {"KC_LPRN", ")"},
    {"KC_RPRN", "="},
    {"KC_UNDS", "?"},
    {"KC_PLUS", "`"},
    {"KC_LCBR", "è"},
    {"KC_RCBR", "!"},
    {"KC_PIPE", "£"},
    {"KC_COLN", "é"},
    {"KC_DQUO", "à"},
    {"KC_LT", ";"},
    {"KC_GT", ":"},
    {"KC_QUES", "_"},
    {"KC_RALT", "AltGr"},
    {"RALT(kc)", "AltGr\n(kc)"},
    {"RALT_T(kc)", "AltGr_T\n(kc)"},
};
// clang-format on

} // namespace kelo
