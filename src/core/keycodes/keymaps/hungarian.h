#pragma once

#include "core/keycodes/keymap_row.h"

namespace kelo {

// Hungarian QWERTZ: the differing keys and shifted symbols, without AltGr.
// clang-format off
inline constexpr KeymapRow KEYMAP_HUNGARIAN[] = {
    {"KC_GRAVE", "§\n0"},
    {"KC_1", "'\n1"},
    {"KC_2", "\"\n2"},
    {"KC_3", "+\n3"},
    {"KC_4", "!\n4"},
    {"KC_6", "/\n6"},
    {"KC_7", "=\n7"},
    {"KC_8", "(\n8"},
    {"KC_9", ")\n9"},
    {"KC_0", "Ö"},
    {"KC_MINUS", "Ü"},
    {"KC_EQUAL", "Ó"},
    {"KC_Y", "Z"},
    {"KC_LBRACKET", "Ő"},
    {"KC_RBRACKET", "Ú"},
    {"KC_SCOLON", "É"},
    {"KC_QUOTE", "Á"},
    {"KC_NONUS_HASH", "Ű"},
    {"KC_NONUS_BSLASH", "Í"},
    {"KC_Z", "Y"},
    {"KC_COMMA", "?\n,"},
    {"KC_DOT", ":\n."},
    {"KC_SLASH", "_\n-"},
    {"KC_TILD", "§"},
    {"KC_EXLM", "'"},
    {"KC_AT", "\""},
    {"KC_HASH", "+"},
    {"KC_DLR", "!"},
    {"KC_CIRC", "/"},
    {"KC_AMPR", "="},
    {"KC_ASTR", "("},
    {"KC_LPRN", ")"},
    {"KC_RPRN", "Ö"},
    {"KC_UNDS", "Ü"},
    {"KC_PLUS", "Ó"},
    {"KC_LCBR", "Ő"},
    {"KC_RCBR", "Ú"},
    {"KC_COLN", "É"},
    {"KC_DQUO", "Á"},
    {"KC_LT", "?"},
    {"KC_GT", ":"},
    {"KC_QUES", "_"},
};
// clang-format on

} // namespace kelo
