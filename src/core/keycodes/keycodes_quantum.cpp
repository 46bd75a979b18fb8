/*
 * Supplies the display data for a family of QMK keycodes that change how the keyboard itself
 * behaves: modifier swaps, audio and music, haptics, Auto Shift and combos. Each row ties a QMK
 * name to a key label and a tooltip, and the rows sit in one constant array private to this source
 * file. Other code reaches them through a single accessor, which hands out a read-only view of
 * that array. There is no state to set up and no order of calls to respect. The rows hold no
 * keycode numbers, since KeycodeTable maps names to numbers and its two generations number them
 * differently.
 */
#include "core/keycodes/keycode_groups.h"

namespace kelo {

namespace {

// The array size is deduced, so a row can be added or removed without updating a count. Designated
// initializers must follow the field order of KeycodeDef: qmk_id, label, tooltip. Line feeds split
// a label into two or three lines; "Swap\n\\\nBksp" reads Swap, a single backslash, then Bksp,
// because the first two backslashes after the line feed are one escaped character. Mind the
// polarity of the negated names: MAGIC_UNHOST_NKRO is labelled Off, but MAGIC_UNNO_GUI is labelled
// On, as it undoes MAGIC_NO_GUI, which disables the GUI keys.
constexpr KeycodeDef QUANTUM[] = {
    // Magic keys: swap or change the meaning of modifier and other keys, kept in the keyboard's EEPROM.
    {.qmk_id = "MAGIC_SWAP_CONTROL_CAPSLOCK",
     .label = "Swap\nCtrl\nCaps",
     .tooltip = "Swap Caps Lock and Left Control"},
    {.qmk_id = "MAGIC_UNSWAP_CONTROL_CAPSLOCK",
     .label = "Unswap\nCtrl\nCaps",
     .tooltip = "Unswap Caps Lock and Left Control"},
    {.qmk_id = "MAGIC_CAPSLOCK_TO_CONTROL", .label = "Caps\nto\nCtrl", .tooltip = "Treat Caps Lock as Control"},
    {.qmk_id = "MAGIC_UNCAPSLOCK_TO_CONTROL",
     .label = "Caps\nnot to\nCtrl",
     .tooltip = "Stop treating Caps Lock as Control"},
    {.qmk_id = "MAGIC_SWAP_LCTL_LGUI", .label = "Swap\nLCtl\nLGui", .tooltip = "Swap Left Control and GUI"},
    {.qmk_id = "MAGIC_UNSWAP_LCTL_LGUI", .label = "Unswap\nLCtl\nLGui", .tooltip = "Unswap Left Control and GUI"},
    {.qmk_id = "MAGIC_SWAP_RCTL_RGUI", .label = "Swap\nRCtl\nRGui", .tooltip = "Swap Right Control and GUI"},
    {.qmk_id = "MAGIC_UNSWAP_RCTL_RGUI", .label = "Unswap\nRCtl\nRGui", .tooltip = "Unswap Right Control and GUI"},
    {.qmk_id = "MAGIC_SWAP_CTL_GUI", .label = "Swap\nCtl\nGui", .tooltip = "Swap Control and GUI on both sides"},
    {.qmk_id = "MAGIC_UNSWAP_CTL_GUI", .label = "Unswap\nCtl\nGui", .tooltip = "Unswap Control and GUI on both sides"},
    {.qmk_id = "MAGIC_TOGGLE_CTL_GUI",
     .label = "Toggle\nCtl\nGui",
     .tooltip = "Toggle Control and GUI swap on both sides"},
    {.qmk_id = "MAGIC_SWAP_LALT_LGUI", .label = "Swap\nLAlt\nLGui", .tooltip = "Swap Left Alt and GUI"},
    {.qmk_id = "MAGIC_UNSWAP_LALT_LGUI", .label = "Unswap\nLAlt\nLGui", .tooltip = "Unswap Left Alt and GUI"},
    {.qmk_id = "MAGIC_SWAP_RALT_RGUI", .label = "Swap\nRAlt\nRGui", .tooltip = "Swap Right Alt and GUI"},
    {.qmk_id = "MAGIC_UNSWAP_RALT_RGUI", .label = "Unswap\nRAlt\nRGui", .tooltip = "Unswap Right Alt and GUI"},
    {.qmk_id = "MAGIC_SWAP_ALT_GUI", .label = "Swap\nAlt\nGui", .tooltip = "Swap Alt and GUI on both sides"},
    {.qmk_id = "MAGIC_UNSWAP_ALT_GUI", .label = "Unswap\nAlt\nGui", .tooltip = "Unswap Alt and GUI on both sides"},
    {.qmk_id = "MAGIC_TOGGLE_ALT_GUI", .label = "Toggle\nAlt\nGui", .tooltip = "Toggle Alt and GUI swap on both sides"},
    {.qmk_id = "MAGIC_NO_GUI", .label = "GUI\nOff", .tooltip = "Disable the GUI keys"},
    {.qmk_id = "MAGIC_UNNO_GUI", .label = "GUI\nOn", .tooltip = "Enable the GUI keys"},
    {.qmk_id = "MAGIC_SWAP_GRAVE_ESC", .label = "Swap\n`\nEsc", .tooltip = "Swap ` and Escape"},
    {.qmk_id = "MAGIC_UNSWAP_GRAVE_ESC", .label = "Unswap\n`\nEsc", .tooltip = "Unswap ` and Escape"},
    {.qmk_id = "MAGIC_SWAP_BACKSLASH_BACKSPACE", .label = "Swap\n\\\nBksp", .tooltip = "Swap \\ and Backspace"},
    {.qmk_id = "MAGIC_UNSWAP_BACKSLASH_BACKSPACE", .label = "Unswap\n\\\nBksp", .tooltip = "Unswap \\ and Backspace"},
    {.qmk_id = "MAGIC_HOST_NKRO", .label = "NKRO\nOn", .tooltip = "Enable N-key rollover"},
    {.qmk_id = "MAGIC_UNHOST_NKRO", .label = "NKRO\nOff", .tooltip = "Disable N-key rollover"},
    {.qmk_id = "MAGIC_TOGGLE_NKRO", .label = "NKRO\nToggle", .tooltip = "Toggle N-key rollover"},
    {.qmk_id = "MAGIC_EE_HANDS_LEFT",
     .label = "EEH\nLeft",
     .tooltip = "Set the master half of a split keyboard as the left hand (for EE_HANDS)"},
    {.qmk_id = "MAGIC_EE_HANDS_RIGHT",
     .label = "EEH\nRight",
     .tooltip = "Set the master half of a split keyboard as the right hand (for EE_HANDS)"},

    // Audio, clicky and music mode.
    {.qmk_id = "AU_ON", .label = "Audio\nON", .tooltip = "Audio mode on"},
    {.qmk_id = "AU_OFF", .label = "Audio\nOFF", .tooltip = "Audio mode off"},
    {.qmk_id = "AU_TOG", .label = "Audio\nToggle", .tooltip = "Toggles Audio mode"},
    {.qmk_id = "CLICKY_TOGGLE", .label = "Clicky\nToggle", .tooltip = "Toggles Audio clicky mode"},
    {.qmk_id = "CLICKY_UP", .label = "Clicky\nUp", .tooltip = "Increases frequency of the clicks"},
    {.qmk_id = "CLICKY_DOWN", .label = "Clicky\nDown", .tooltip = "Decreases frequency of the clicks"},
    {.qmk_id = "CLICKY_RESET", .label = "Clicky\nReset", .tooltip = "Resets frequency to default"},
    {.qmk_id = "MU_ON", .label = "Music\nOn", .tooltip = "Turns on Music Mode"},
    {.qmk_id = "MU_OFF", .label = "Music\nOff", .tooltip = "Turns off Music Mode"},
    {.qmk_id = "MU_TOG", .label = "Music\nToggle", .tooltip = "Toggles Music Mode"},
    {.qmk_id = "MU_MOD", .label = "Music\nCycle", .tooltip = "Cycles through the music modes"},

    // Haptic feedback.
    {.qmk_id = "HPT_ON", .label = "Haptic\nOn", .tooltip = "Turn haptic feedback on"},
    {.qmk_id = "HPT_OFF", .label = "Haptic\nOff", .tooltip = "Turn haptic feedback off"},
    {.qmk_id = "HPT_TOG", .label = "Haptic\nToggle", .tooltip = "Toggle haptic feedback on/off"},
    {.qmk_id = "HPT_RST", .label = "Haptic\nReset", .tooltip = "Reset haptic feedback config to default"},
    {.qmk_id = "HPT_FBK",
     .label = "Haptic\nFeed\nback",
     .tooltip = "Toggle feedback to occur on keypress, release or both"},
    {.qmk_id = "HPT_BUZ", .label = "Haptic\nBuzz", .tooltip = "Toggle solenoid buzz on/off"},
    {.qmk_id = "HPT_MODI", .label = "Haptic\nNext", .tooltip = "Go to next DRV2605L waveform"},
    {.qmk_id = "HPT_MODD", .label = "Haptic\nPrev", .tooltip = "Go to previous DRV2605L waveform"},
    {.qmk_id = "HPT_CONT", .label = "Haptic\nCont.", .tooltip = "Toggle continuous haptic mode on/off"},
    {.qmk_id = "HPT_CONI", .label = "Haptic\n+", .tooltip = "Increase DRV2605L continuous haptic strength"},
    {.qmk_id = "HPT_COND", .label = "Haptic\n-", .tooltip = "Decrease DRV2605L continuous haptic strength"},
    {.qmk_id = "HPT_DWLI", .label = "Haptic\nDwell+", .tooltip = "Increase Solenoid dwell time"},
    {.qmk_id = "HPT_DWLD", .label = "Haptic\nDwell-", .tooltip = "Decrease Solenoid dwell time"},

    // Auto Shift.
    {.qmk_id = "KC_ASDN", .label = "Auto-\nshift\nDown", .tooltip = "Lower the Auto Shift timeout variable (down)"},
    {.qmk_id = "KC_ASUP", .label = "Auto-\nshift\nUp", .tooltip = "Raise the Auto Shift timeout variable (up)"},
    {.qmk_id = "KC_ASRP", .label = "Auto-\nshift\nReport", .tooltip = "Report your current Auto Shift timeout value"},
    {.qmk_id = "KC_ASON", .label = "Auto-\nshift\nOn", .tooltip = "Turns on the Auto Shift Function"},
    {.qmk_id = "KC_ASOFF", .label = "Auto-\nshift\nOff", .tooltip = "Turns off the Auto Shift Function"},
    {.qmk_id = "KC_ASTG", .label = "Auto-\nshift\nToggle", .tooltip = "Toggles the state of the Auto Shift feature"},

    // Combos.
    {.qmk_id = "CMB_ON", .label = "Combo\nOn", .tooltip = "Turns on Combo feature"},
    {.qmk_id = "CMB_OFF", .label = "Combo\nOff", .tooltip = "Turns off Combo feature"},
    {.qmk_id = "CMB_TOG", .label = "Combo\nToggle", .tooltip = "Toggles Combo feature on and off"},
};

} // namespace

// Gives the rows in the order they are written above, magic keys first and combos last, so moving
// a row changes what a caller sees when it iterates. The elements are const, so a caller that
// needs different text, such as a label for another keyboard language, has to keep it elsewhere
// instead of editing a row. The call does no lookup and no allocation, and repeated calls give
// views of the same rows.
std::span<const KeycodeDef> keycodes_quantum_defs()
{
    // The array converts to a span that holds just its address and its length, so no row is
    // copied. This is sound because QUANTUM is a namespace-scope constant with static storage: the
    // view, and the string literals the rows refer to, stay valid until the program ends. An array
    // local to this function without static storage would leave the caller with a dangling view.
    return QUANTUM;
}

} // namespace kelo
