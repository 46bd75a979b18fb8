/*
 * Describes the standard keyboard keys for display, text entry, key recording and lookup by
 * alternative name. The rows are split into constant arrays by section: special, main block,
 * numpad, navigation, shifted symbols, ISO/JIS, Korean/Japanese language keys and the boot key.
 * One function per array returns it as a read-only span, so a caller can combine sections in the
 * order it needs. Keycode numbers are absent here because they depend on the generation.
 */
#include "core/keycodes/keycode_groups.h"

namespace kelo {

namespace {

// Neither row has a printable character or a recorder name, since no physical key stands for them.
// KC_TRNS uses the short name as its id and keeps the long one as alias, the reverse of rows such
// as KC_ENTER with KC_ENT.
constexpr KeycodeDef SPECIAL[] = {
    {.qmk_id = "KC_NO", .label = ""},
    {.qmk_id = "KC_TRNS", .label = "▽", .alias = {"KC_TRANSPARENT"}},
};

// A two-line label shows the shifted character above the plain one, as on a keycap: KC_1 is
// "!\n1". printable holds the plain character only, so KC_A has "a" although its label is "A", and
// keys such as Enter, Tab and Space leave it unset. A recorder list can hold several spellings for
// one key: "left ctrl" and "ctrl" both belong to KC_LCTRL. Each recorder name occurs in one row
// across this file's arrays; keep it so, or a name would no longer identify one key. KC_RALT has
// none.
constexpr KeycodeDef BASIC_OWN[] = {
    {.qmk_id = "KC_A", .label = "A", .printable = "a", .recorder = {"a"}},
    {.qmk_id = "KC_B", .label = "B", .printable = "b", .recorder = {"b"}},
    {.qmk_id = "KC_C", .label = "C", .printable = "c", .recorder = {"c"}},
    {.qmk_id = "KC_D", .label = "D", .printable = "d", .recorder = {"d"}},
    {.qmk_id = "KC_E", .label = "E", .printable = "e", .recorder = {"e"}},
    {.qmk_id = "KC_F", .label = "F", .printable = "f", .recorder = {"f"}},
    {.qmk_id = "KC_G", .label = "G", .printable = "g", .recorder = {"g"}},
    {.qmk_id = "KC_H", .label = "H", .printable = "h", .recorder = {"h"}},
    {.qmk_id = "KC_I", .label = "I", .printable = "i", .recorder = {"i"}},
    {.qmk_id = "KC_J", .label = "J", .printable = "j", .recorder = {"j"}},
    {.qmk_id = "KC_K", .label = "K", .printable = "k", .recorder = {"k"}},
    {.qmk_id = "KC_L", .label = "L", .printable = "l", .recorder = {"l"}},
    {.qmk_id = "KC_M", .label = "M", .printable = "m", .recorder = {"m"}},
    {.qmk_id = "KC_N", .label = "N", .printable = "n", .recorder = {"n"}},
    {.qmk_id = "KC_O", .label = "O", .printable = "o", .recorder = {"o"}},
    {.qmk_id = "KC_P", .label = "P", .printable = "p", .recorder = {"p"}},
    {.qmk_id = "KC_Q", .label = "Q", .printable = "q", .recorder = {"q"}},
    {.qmk_id = "KC_R", .label = "R", .printable = "r", .recorder = {"r"}},
    {.qmk_id = "KC_S", .label = "S", .printable = "s", .recorder = {"s"}},
    {.qmk_id = "KC_T", .label = "T", .printable = "t", .recorder = {"t"}},
    {.qmk_id = "KC_U", .label = "U", .printable = "u", .recorder = {"u"}},
    {.qmk_id = "KC_V", .label = "V", .printable = "v", .recorder = {"v"}},
    {.qmk_id = "KC_W", .label = "W", .printable = "w", .recorder = {"w"}},
    {.qmk_id = "KC_X", .label = "X", .printable = "x", .recorder = {"x"}},
    {.qmk_id = "KC_Y", .label = "Y", .printable = "y", .recorder = {"y"}},
    {.qmk_id = "KC_Z", .label = "Z", .printable = "z", .recorder = {"z"}},
    {.qmk_id = "KC_1", .label = "!\n1", .printable = "1", .recorder = {"1"}},
    {.qmk_id = "KC_2", .label = "@\n2", .printable = "2", .recorder = {"2"}},
    {.qmk_id = "KC_3", .label = "#\n3", .printable = "3", .recorder = {"3"}},
    {.qmk_id = "KC_4", .label = "$\n4", .printable = "4", .recorder = {"4"}},
    {.qmk_id = "KC_5", .label = "%\n5", .printable = "5", .recorder = {"5"}},
    {.qmk_id = "KC_6", .label = "^\n6", .printable = "6", .recorder = {"6"}},
    {.qmk_id = "KC_7", .label = "&\n7", .printable = "7", .recorder = {"7"}},
    {.qmk_id = "KC_8", .label = "*\n8", .printable = "8", .recorder = {"8"}},
    {.qmk_id = "KC_9", .label = "(\n9", .printable = "9", .recorder = {"9"}},
    {.qmk_id = "KC_0", .label = ")\n0", .printable = "0", .recorder = {"0"}},
    {.qmk_id = "KC_ENTER", .label = "Enter", .recorder = {"enter"}, .alias = {"KC_ENT"}},
    {.qmk_id = "KC_ESCAPE", .label = "Esc", .recorder = {"esc"}, .alias = {"KC_ESC"}},
    {.qmk_id = "KC_BSPACE", .label = "Bksp", .recorder = {"backspace"}, .alias = {"KC_BSPC"}},
    {.qmk_id = "KC_TAB", .label = "Tab", .recorder = {"tab"}},
    {.qmk_id = "KC_SPACE", .label = "Space", .recorder = {"space"}, .alias = {"KC_SPC"}},
    {.qmk_id = "KC_MINUS", .label = "_\n-", .printable = "-", .recorder = {"-"}, .alias = {"KC_MINS"}},
    {.qmk_id = "KC_EQUAL", .label = "+\n=", .printable = "=", .recorder = {"="}, .alias = {"KC_EQL"}},
    {.qmk_id = "KC_LBRACKET", .label = "{\n[", .printable = "[", .recorder = {"["}, .alias = {"KC_LBRC"}},
    {.qmk_id = "KC_RBRACKET", .label = "}\n]", .printable = "]", .recorder = {"]"}, .alias = {"KC_RBRC"}},
    {.qmk_id = "KC_BSLASH", .label = "|\n\\", .printable = "\\", .recorder = {"\\"}, .alias = {"KC_BSLS"}},
    {.qmk_id = "KC_SCOLON", .label = ":\n;", .printable = ";", .recorder = {";"}, .alias = {"KC_SCLN"}},
    {.qmk_id = "KC_QUOTE", .label = "\"\n'", .printable = "'", .recorder = {"'"}, .alias = {"KC_QUOT"}},
    {.qmk_id = "KC_GRAVE", .label = "~\n`", .printable = "`", .recorder = {"`"}, .alias = {"KC_GRV", "KC_ZKHK"}},
    {.qmk_id = "KC_COMMA", .label = "<\n,", .printable = ",", .recorder = {","}, .alias = {"KC_COMM"}},
    {.qmk_id = "KC_DOT", .label = ">\n.", .printable = ".", .recorder = {"."}},
    {.qmk_id = "KC_SLASH", .label = "?\n/", .printable = "/", .recorder = {"/"}, .alias = {"KC_SLSH"}},
    {.qmk_id = "KC_CAPSLOCK", .label = "Caps\nLock", .recorder = {"caps lock"}, .alias = {"KC_CLCK", "KC_CAPS"}},
    {.qmk_id = "KC_F1", .label = "F1", .recorder = {"f1"}},
    {.qmk_id = "KC_F2", .label = "F2", .recorder = {"f2"}},
    {.qmk_id = "KC_F3", .label = "F3", .recorder = {"f3"}},
    {.qmk_id = "KC_F4", .label = "F4", .recorder = {"f4"}},
    {.qmk_id = "KC_F5", .label = "F5", .recorder = {"f5"}},
    {.qmk_id = "KC_F6", .label = "F6", .recorder = {"f6"}},
    {.qmk_id = "KC_F7", .label = "F7", .recorder = {"f7"}},
    {.qmk_id = "KC_F8", .label = "F8", .recorder = {"f8"}},
    {.qmk_id = "KC_F9", .label = "F9", .recorder = {"f9"}},
    {.qmk_id = "KC_F10", .label = "F10", .recorder = {"f10"}},
    {.qmk_id = "KC_F11", .label = "F11", .recorder = {"f11"}},
    {.qmk_id = "KC_F12", .label = "F12", .recorder = {"f12"}},
    {.qmk_id = "KC_APPLICATION", .label = "Menu", .recorder = {"menu", "left menu", "right menu"}, .alias = {"KC_APP"}},
    {.qmk_id = "KC_LCTRL", .label = "LCtrl", .recorder = {"left ctrl", "ctrl"}, .alias = {"KC_LCTL"}},
    {.qmk_id = "KC_LSHIFT", .label = "LShift", .recorder = {"left shift", "shift"}, .alias = {"KC_LSFT"}},
    {.qmk_id = "KC_LALT", .label = "LAlt", .recorder = {"alt"}, .alias = {"KC_LOPT"}},
    {.qmk_id = "KC_LGUI", .label = "LGui", .recorder = {"left windows", "windows"}, .alias = {"KC_LCMD", "KC_LWIN"}},
    {.qmk_id = "KC_RCTRL", .label = "RCtrl", .recorder = {"right ctrl"}, .alias = {"KC_RCTL"}},
    {.qmk_id = "KC_RSHIFT", .label = "RShift", .recorder = {"right shift"}, .alias = {"KC_RSFT"}},
    {.qmk_id = "KC_RALT", .label = "RAlt", .alias = {"KC_ALGR", "KC_ROPT"}},
    {.qmk_id = "KC_RGUI", .label = "RGui", .recorder = {"right windows"}, .alias = {"KC_RCMD", "KC_RWIN"}},
};

// Many labels look like those of other keys: KC_KP_PLUS and the shifted symbol KC_PLUS both read
// "+". The id, not the label, tells them apart. Apart from Num Lock no row has a recorder name,
// and none has a printable character, so the recorder name "1" belongs to KC_1 alone and not to
// KC_KP_1. "Num\nEnter" spells out the difference from the main Enter key.
constexpr KeycodeDef BASIC_NUMPAD[] = {
    {.qmk_id = "KC_NUMLOCK", .label = "Num\nLock", .recorder = {"num lock"}, .alias = {"KC_NLCK"}},
    {.qmk_id = "KC_KP_SLASH", .label = "/", .alias = {"KC_PSLS"}},
    {.qmk_id = "KC_KP_ASTERISK", .label = "*", .alias = {"KC_PAST"}},
    {.qmk_id = "KC_KP_MINUS", .label = "-", .alias = {"KC_PMNS"}},
    {.qmk_id = "KC_KP_PLUS", .label = "+", .alias = {"KC_PPLS"}},
    {.qmk_id = "KC_KP_ENTER", .label = "Num\nEnter", .alias = {"KC_PENT"}},
    {.qmk_id = "KC_KP_1", .label = "1", .alias = {"KC_P1"}},
    {.qmk_id = "KC_KP_2", .label = "2", .alias = {"KC_P2"}},
    {.qmk_id = "KC_KP_3", .label = "3", .alias = {"KC_P3"}},
    {.qmk_id = "KC_KP_4", .label = "4", .alias = {"KC_P4"}},
    {.qmk_id = "KC_KP_5", .label = "5", .alias = {"KC_P5"}},
    {.qmk_id = "KC_KP_6", .label = "6", .alias = {"KC_P6"}},
    {.qmk_id = "KC_KP_7", .label = "7", .alias = {"KC_P7"}},
    {.qmk_id = "KC_KP_8", .label = "8", .alias = {"KC_P8"}},
    {.qmk_id = "KC_KP_9", .label = "9", .alias = {"KC_P9"}},
    {.qmk_id = "KC_KP_0", .label = "0", .alias = {"KC_P0"}},
    {.qmk_id = "KC_KP_DOT", .label = ".", .alias = {"KC_PDOT"}},
    {.qmk_id = "KC_KP_EQUAL", .label = "=", .alias = {"KC_PEQL"}},
    {.qmk_id = "KC_KP_COMMA", .label = ",", .alias = {"KC_PCMM"}},
};

// Two rows carry more than spelling variants as aliases: KC_BRMD is another name for Scroll Lock
// and KC_BRMU another for Pause. They are not the screen brightness keys KC_BRID and KC_BRIU of
// the media group. Pause answers to two recorder names, "pause" and "break", while Print Screen
// has none.
constexpr KeycodeDef BASIC_NAV[] = {
    {.qmk_id = "KC_PSCREEN", .label = "Print\nScreen", .alias = {"KC_PSCR"}},
    {.qmk_id = "KC_SCROLLLOCK", .label = "Scroll\nLock", .recorder = {"scroll lock"}, .alias = {"KC_SLCK", "KC_BRMD"}},
    {.qmk_id = "KC_PAUSE", .label = "Pause", .recorder = {"pause", "break"}, .alias = {"KC_PAUS", "KC_BRK", "KC_BRMU"}},
    {.qmk_id = "KC_INSERT", .label = "Insert", .recorder = {"insert"}, .alias = {"KC_INS"}},
    {.qmk_id = "KC_HOME", .label = "Home", .recorder = {"home"}},
    {.qmk_id = "KC_PGUP", .label = "Page\nUp", .recorder = {"page up"}},
    {.qmk_id = "KC_DELETE", .label = "Del", .recorder = {"delete"}, .alias = {"KC_DEL"}},
    {.qmk_id = "KC_END", .label = "End", .recorder = {"end"}},
    {.qmk_id = "KC_PGDOWN", .label = "Page\nDown", .recorder = {"page down"}, .alias = {"KC_PGDN"}},
    {.qmk_id = "KC_RIGHT", .label = "Right", .recorder = {"right"}, .alias = {"KC_RGHT"}},
    {.qmk_id = "KC_LEFT", .label = "Left", .recorder = {"left"}},
    {.qmk_id = "KC_DOWN", .label = "Down", .recorder = {"down"}},
    {.qmk_id = "KC_UP", .label = "Up", .recorder = {"up"}},
};

// These are the symbols that appear on the upper label line of the two-line keys in BASIC_OWN:
// KC_EXLM is the "!" above the 1 of KC_1, KC_DQUO the quote above the apostrophe. They are
// keycodes of their own, formed from Shift plus another key, so they have no recorder name:
// pressing a physical key is described by the unshifted row.
constexpr KeycodeDef SHIFTED[] = {
    {.qmk_id = "KC_TILD", .label = "~"}, {.qmk_id = "KC_EXLM", .label = "!"}, {.qmk_id = "KC_AT", .label = "@"},
    {.qmk_id = "KC_HASH", .label = "#"}, {.qmk_id = "KC_DLR", .label = "$"},  {.qmk_id = "KC_PERC", .label = "%"},
    {.qmk_id = "KC_CIRC", .label = "^"}, {.qmk_id = "KC_AMPR", .label = "&"}, {.qmk_id = "KC_ASTR", .label = "*"},
    {.qmk_id = "KC_LPRN", .label = "("}, {.qmk_id = "KC_RPRN", .label = ")"}, {.qmk_id = "KC_UNDS", .label = "_"},
    {.qmk_id = "KC_PLUS", .label = "+"}, {.qmk_id = "KC_LCBR", .label = "{"}, {.qmk_id = "KC_RCBR", .label = "}"},
    {.qmk_id = "KC_LT", .label = "<"},   {.qmk_id = "KC_GT", .label = ">"},   {.qmk_id = "KC_COLN", .label = ":"},
    {.qmk_id = "KC_PIPE", .label = "|"}, {.qmk_id = "KC_QUES", .label = "?"}, {.qmk_id = "KC_DQUO", .label = "\""},
};

// KC_NONUS_BSLASH has the same label as KC_BSLASH, and KC_RO also shows a backslash, so the
// tooltips name the layout each key comes from. Several labels are Japanese text; the file has to
// stay in UTF-8, and code that turns them into strings must not treat them as Latin-1.
constexpr KeycodeDef ISO_OWN[] = {
    {.qmk_id = "KC_NONUS_HASH", .label = "~\n#", .tooltip = "Non-US # and ~", .alias = {"KC_NUHS"}},
    {.qmk_id = "KC_NONUS_BSLASH", .label = "|\n\\", .tooltip = "Non-US \\ and |", .alias = {"KC_NUBS"}},
    {.qmk_id = "KC_RO", .label = "_\n\\", .tooltip = "JIS \\ and _", .alias = {"KC_INT1"}},
    {.qmk_id = "KC_KANA", .label = "カタカナ\nひらがな", .tooltip = "JIS Katakana/Hiragana", .alias = {"KC_INT2"}},
    {.qmk_id = "KC_JYEN", .label = "|\n¥", .alias = {"KC_INT3"}},
    {.qmk_id = "KC_HENK", .label = "変換", .tooltip = "JIS Henkan", .alias = {"KC_INT4"}},
    {.qmk_id = "KC_MHEN", .label = "無変換", .tooltip = "JIS Muhenkan", .alias = {"KC_INT5"}},
};

// Each of these keys has two uses, one per label line: the upper line gives the Korean function,
// the lower one the function on a Japanese Mac keyboard. KC_LANG1 is Han/Yeong above Kana,
// KC_LANG2 is Hanja above Eisu.
constexpr KeycodeDef ISO_KR[] = {
    {.qmk_id = "KC_LANG1", .label = "한영\nかな", .tooltip = "Korean Han/Yeong / JP Mac Kana", .alias = {"KC_HAEN"}},
    {.qmk_id = "KC_LANG2", .label = "漢字\n英数", .tooltip = "Korean Hanja / JP Mac Eisu", .alias = {"KC_HANJ"}},
};

// Kept apart from the ordinary keys because pressing it takes the keyboard out of normal operation
// and into its bootloader.
constexpr KeycodeDef BOOT[] = {
    {.qmk_id = "RESET", .label = "Reset", .tooltip = "Reboot to bootloader"},
};

} // namespace

// Like the functions below, this converts a static array to a span that takes its length from the
// array type. Rows can be added without updating a count, and the view stays valid for the whole
// run.
std::span<const KeycodeDef> keycodes_special_defs()
{
    return SPECIAL;
}
// Covers the main block only. A caller that wants the full basic set also needs the numpad and
// navigation spans from the next two functions.
std::span<const KeycodeDef> keycodes_basic_own_defs()
{
    return BASIC_OWN;
}
// Returned separately so that numpad keys can be placed or left out independently of the main
// block.
std::span<const KeycodeDef> keycodes_basic_numpad_defs()
{
    return BASIC_NUMPAD;
}
// Includes the arrows as well as Print Screen, Scroll Lock and Pause, which are therefore not in
// the main block's span.
std::span<const KeycodeDef> keycodes_basic_nav_defs()
{
    return BASIC_NAV;
}
// Rows here have just an id and a label, so a reader of the span must cope with unset tooltip,
// recorder and alias fields.
std::span<const KeycodeDef> keycodes_shifted_defs()
{
    return SHIFTED;
}
// Leaves out the two language keys, which come from keycodes_iso_kr_defs().
std::span<const KeycodeDef> keycodes_iso_own_defs()
{
    return ISO_OWN;
}
// A caller listing ISO and JIS keys has to add this span to the previous one to get the language
// keys too.
std::span<const KeycodeDef> keycodes_iso_kr_defs()
{
    return ISO_KR;
}
// A span of one row; it is still a list, so callers handle it like the other groups.
std::span<const KeycodeDef> keycodes_boot_defs()
{
    return BOOT;
}

} // namespace kelo
