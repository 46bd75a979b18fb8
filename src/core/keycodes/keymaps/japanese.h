#pragma once

#include "core/keycodes/keymap_row.h"

namespace kelo {

// Japanese JIS: the symbol keys that differ from US and the half/full-width key.
// clang-format off
inline constexpr KeymapRow KEYMAP_JAPANESE[] = {
    {"KC_GRAVE", "半角/全角"},
    {"KC_2", "\"\n2"},
    {"KC_6", "&\n6"},
    {"KC_7", "'\n7"},
    {"KC_8", "(\n8"},
    {"KC_9", ")\n9"},
    {"KC_0", "0"},
    {"KC_MINUS", "=\n-"},
    {"KC_EQUAL", "~\n^"},
    {"KC_LBRACKET", "`\n@"},
    {"KC_RBRACKET", "{\n["},
    {"KC_SCOLON", "+\n;"},
    {"KC_QUOTE", "*\n:"},
    {"KC_NONUS_HASH", "}\n]"},
};
// clang-format on

} // namespace kelo
