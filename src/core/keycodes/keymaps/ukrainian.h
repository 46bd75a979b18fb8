#pragma once

#include "core/keycodes/keymap_row.h"

namespace kelo {

// Ukrainian ЙЦУКЕН: the Cyrillic letters, the digits whose Shift symbols differ, and ґ on the backslash key.
// clang-format off
inline constexpr KeymapRow KEYMAP_UKRAINIAN[] = {
    {"KC_GRAVE", "ʼ\n'"},
    {"KC_2", "\"\n2"},
    {"KC_3", "№\n3"},
    {"KC_4", ";\n4"},
    {"KC_6", ":\n6"},
    {"KC_7", "?\n7"},
    {"KC_Q", "Й"},
    {"KC_W", "Ц"},
    {"KC_E", "У"},
    {"KC_R", "К"},
    {"KC_T", "Е"},
    {"KC_Y", "Н"},
    {"KC_U", "Г"},
    {"KC_I", "Ш"},
    {"KC_O", "Щ"},
    {"KC_P", "З"},
    {"KC_LBRACKET", "Х"},
    {"KC_RBRACKET", "Ї"},
    {"KC_BSLASH", "Ґ"},
    {"KC_A", "Ф"},
    {"KC_S", "І"},
    {"KC_D", "В"},
    {"KC_F", "А"},
    {"KC_G", "П"},
    {"KC_H", "Р"},
    {"KC_J", "О"},
    {"KC_K", "Л"},
    {"KC_L", "Д"},
    {"KC_SCOLON", "Ж"},
    {"KC_QUOTE", "Є"},
    {"KC_NONUS_HASH", "Ґ"},
    {"KC_NONUS_BSLASH", "|\n/"},
    {"KC_Z", "Я"},
    {"KC_X", "Ч"},
    {"KC_C", "С"},
    {"KC_V", "М"},
    {"KC_B", "И"},
    {"KC_N", "Т"},
    {"KC_M", "Ь"},
    {"KC_COMMA", "Б"},
    {"KC_DOT", "Ю"},
    {"KC_SLASH", ",\n."},
};
// clang-format on

} // namespace kelo
