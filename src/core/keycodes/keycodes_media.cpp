/*
 * Describes the keys beyond the standard block: higher function keys, system, editing,
 * application, browser, media, mouse and locking keys, and separately the dynamic macro keys. Two
 * constant arrays hold the rows and two functions return them as read-only spans, so the macro
 * rows can be shown with other macro keys instead of among the media keys. No row has a recorder
 * name or a printable character, so these descriptions alone offer no match for a recorded key
 * press. As in the other groups, the numbers are left to the keycode tables.
 */
#include "core/keycodes/keycode_groups.h"

namespace kelo {

namespace {

// Here the short name is the id and the long one the alias, as in KC_MPRV with
// KC_MEDIA_PREV_TRACK, whereas many basic keys do the opposite. Similar keys are told apart by
// their label lines: KC_STOP is "Stop", KC_MSTP "Media\nStop" and KC_WSTP "Browser\nStop".
// KC__VOLDOWN and KC__VOLUP are separate keycodes from KC_VOLD and KC_VOLU, and their double
// underscore is part of the id. KC_MRWD and KC_MFFD carry a third label line, "(macOS)", to set
// them off from KC_MPRV and KC_MNXT. The blank lines only group rows for the reader.
constexpr KeycodeDef MEDIA[] = {
    {.qmk_id = "KC_F13", .label = "F13"},
    {.qmk_id = "KC_F14", .label = "F14"},
    {.qmk_id = "KC_F15", .label = "F15"},
    {.qmk_id = "KC_F16", .label = "F16"},
    {.qmk_id = "KC_F17", .label = "F17"},
    {.qmk_id = "KC_F18", .label = "F18"},
    {.qmk_id = "KC_F19", .label = "F19"},
    {.qmk_id = "KC_F20", .label = "F20"},
    {.qmk_id = "KC_F21", .label = "F21"},
    {.qmk_id = "KC_F22", .label = "F22"},
    {.qmk_id = "KC_F23", .label = "F23"},
    {.qmk_id = "KC_F24", .label = "F24"},

    {.qmk_id = "KC_PWR", .label = "Power", .tooltip = "System Power Down", .alias = {"KC_SYSTEM_POWER"}},
    {.qmk_id = "KC_SLEP", .label = "Sleep", .tooltip = "System Sleep", .alias = {"KC_SYSTEM_SLEEP"}},
    {.qmk_id = "KC_WAKE", .label = "Wake", .tooltip = "System Wake", .alias = {"KC_SYSTEM_WAKE"}},

    {.qmk_id = "KC_EXEC", .label = "Exec", .tooltip = "Execute", .alias = {"KC_EXECUTE"}},
    {.qmk_id = "KC_HELP", .label = "Help"},
    {.qmk_id = "KC_SLCT", .label = "Select", .alias = {"KC_SELECT"}},
    {.qmk_id = "KC_STOP", .label = "Stop"},
    {.qmk_id = "KC_AGIN", .label = "Again", .alias = {"KC_AGAIN"}},
    {.qmk_id = "KC_UNDO", .label = "Undo"},
    {.qmk_id = "KC_CUT", .label = "Cut"},
    {.qmk_id = "KC_COPY", .label = "Copy"},
    {.qmk_id = "KC_PSTE", .label = "Paste", .alias = {"KC_PASTE"}},
    {.qmk_id = "KC_FIND", .label = "Find"},

    {.qmk_id = "KC_CALC", .label = "Calc", .tooltip = "Launch Calculator (Windows)", .alias = {"KC_CALCULATOR"}},
    {.qmk_id = "KC_MAIL", .label = "Mail", .tooltip = "Launch Mail (Windows)"},
    {.qmk_id = "KC_MSEL",
     .label = "Media\nPlayer",
     .tooltip = "Launch Media Player (Windows)",
     .alias = {"KC_MEDIA_SELECT"}},
    {.qmk_id = "KC_MYCM", .label = "My\nPC", .tooltip = "Launch My Computer (Windows)", .alias = {"KC_MY_COMPUTER"}},

    {.qmk_id = "KC_WSCH",
     .label = "Browser\nSearch",
     .tooltip = "Browser Search (Windows)",
     .alias = {"KC_WWW_SEARCH"}},
    {.qmk_id = "KC_WHOM", .label = "Browser\nHome", .tooltip = "Browser Home (Windows)", .alias = {"KC_WWW_HOME"}},
    {.qmk_id = "KC_WBAK", .label = "Browser\nBack", .tooltip = "Browser Back (Windows)", .alias = {"KC_WWW_BACK"}},
    {.qmk_id = "KC_WFWD",
     .label = "Browser\nForward",
     .tooltip = "Browser Forward (Windows)",
     .alias = {"KC_WWW_FORWARD"}},
    {.qmk_id = "KC_WSTP", .label = "Browser\nStop", .tooltip = "Browser Stop (Windows)", .alias = {"KC_WWW_STOP"}},
    {.qmk_id = "KC_WREF",
     .label = "Browser\nRefresh",
     .tooltip = "Browser Refresh (Windows)",
     .alias = {"KC_WWW_REFRESH"}},
    {.qmk_id = "KC_WFAV",
     .label = "Browser\nFav.",
     .tooltip = "Browser Favorites (Windows)",
     .alias = {"KC_WWW_FAVORITES"}},

    {.qmk_id = "KC_BRIU",
     .label = "Bright.\nUp",
     .tooltip = "Increase the brightness of screen (Laptop)",
     .alias = {"KC_BRIGHTNESS_UP"}},
    {.qmk_id = "KC_BRID",
     .label = "Bright.\nDown",
     .tooltip = "Decrease the brightness of screen (Laptop)",
     .alias = {"KC_BRIGHTNESS_DOWN"}},

    {.qmk_id = "KC_MPRV", .label = "Media\nPrev", .tooltip = "Previous Track", .alias = {"KC_MEDIA_PREV_TRACK"}},
    {.qmk_id = "KC_MNXT", .label = "Media\nNext", .tooltip = "Next Track", .alias = {"KC_MEDIA_NEXT_TRACK"}},
    {.qmk_id = "KC_MUTE", .label = "Mute", .tooltip = "Mute Audio", .alias = {"KC_AUDIO_MUTE"}},
    {.qmk_id = "KC_VOLD", .label = "Vol -", .tooltip = "Volume Down", .alias = {"KC_AUDIO_VOL_DOWN"}},
    {.qmk_id = "KC_VOLU", .label = "Vol +", .tooltip = "Volume Up", .alias = {"KC_AUDIO_VOL_UP"}},
    {.qmk_id = "KC__VOLDOWN", .label = "Vol -\nAlt", .tooltip = "Volume Down Alternate"},
    {.qmk_id = "KC__VOLUP", .label = "Vol +\nAlt", .tooltip = "Volume Up Alternate"},
    {.qmk_id = "KC_MSTP", .label = "Media\nStop", .alias = {"KC_MEDIA_STOP"}},
    {.qmk_id = "KC_MPLY", .label = "Media\nPlay", .tooltip = "Play/Pause", .alias = {"KC_MEDIA_PLAY_PAUSE"}},
    {.qmk_id = "KC_MRWD",
     .label = "Prev\nTrack\n(macOS)",
     .tooltip = "Previous Track / Rewind (macOS)",
     .alias = {"KC_MEDIA_REWIND"}},
    {.qmk_id = "KC_MFFD",
     .label = "Next\nTrack\n(macOS)",
     .tooltip = "Next Track / Fast Forward (macOS)",
     .alias = {"KC_MEDIA_FAST_FORWARD"}},
    {.qmk_id = "KC_EJCT", .label = "Eject", .tooltip = "Eject (macOS)", .alias = {"KC_MEDIA_EJECT"}},

    {.qmk_id = "KC_MS_U", .label = "Mouse\nUp", .tooltip = "Mouse Cursor Up", .alias = {"KC_MS_UP"}},
    {.qmk_id = "KC_MS_D", .label = "Mouse\nDown", .tooltip = "Mouse Cursor Down", .alias = {"KC_MS_DOWN"}},
    {.qmk_id = "KC_MS_L", .label = "Mouse\nLeft", .tooltip = "Mouse Cursor Left", .alias = {"KC_MS_LEFT"}},
    {.qmk_id = "KC_MS_R", .label = "Mouse\nRight", .tooltip = "Mouse Cursor Right", .alias = {"KC_MS_RIGHT"}},
    {.qmk_id = "KC_BTN1", .label = "Mouse\n1", .tooltip = "Mouse Button 1", .alias = {"KC_MS_BTN1"}},
    {.qmk_id = "KC_BTN2", .label = "Mouse\n2", .tooltip = "Mouse Button 2", .alias = {"KC_MS_BTN2"}},
    {.qmk_id = "KC_BTN3", .label = "Mouse\n3", .tooltip = "Mouse Button 3", .alias = {"KC_MS_BTN3"}},
    {.qmk_id = "KC_BTN4", .label = "Mouse\n4", .tooltip = "Mouse Button 4", .alias = {"KC_MS_BTN4"}},
    {.qmk_id = "KC_BTN5", .label = "Mouse\n5", .tooltip = "Mouse Button 5", .alias = {"KC_MS_BTN5"}},
    {.qmk_id = "KC_WH_U", .label = "Mouse\nWheel\nUp", .alias = {"KC_MS_WH_UP"}},
    {.qmk_id = "KC_WH_D", .label = "Mouse\nWheel\nDown", .alias = {"KC_MS_WH_DOWN"}},
    {.qmk_id = "KC_WH_L", .label = "Mouse\nWheel\nLeft", .alias = {"KC_MS_WH_LEFT"}},
    {.qmk_id = "KC_WH_R", .label = "Mouse\nWheel\nRight", .alias = {"KC_MS_WH_RIGHT"}},
    {.qmk_id = "KC_ACL0",
     .label = "Mouse\nAccel\n0",
     .tooltip = "Set mouse acceleration to 0",
     .alias = {"KC_MS_ACCEL0"}},
    {.qmk_id = "KC_ACL1",
     .label = "Mouse\nAccel\n1",
     .tooltip = "Set mouse acceleration to 1",
     .alias = {"KC_MS_ACCEL1"}},
    {.qmk_id = "KC_ACL2",
     .label = "Mouse\nAccel\n2",
     .tooltip = "Set mouse acceleration to 2",
     .alias = {"KC_MS_ACCEL2"}},

    {.qmk_id = "KC_LCAP", .label = "Locking\nCaps", .tooltip = "Locking Caps Lock", .alias = {"KC_LOCKING_CAPS"}},
    {.qmk_id = "KC_LNUM", .label = "Locking\nNum", .tooltip = "Locking Num Lock", .alias = {"KC_LOCKING_NUM"}},
    {.qmk_id = "KC_LSCR", .label = "Locking\nScroll", .tooltip = "Locking Scroll Lock", .alias = {"KC_LOCKING_SCROLL"}},
};

// Dynamic macro keys, shown after the keyboard's own macros.
constexpr KeycodeDef MACRO_BASE[] = {
    {.qmk_id = "DYN_REC_START1", .label = "DM1\nRec", .tooltip = "Dynamic Macro 1 Rec Start"},
    {.qmk_id = "DYN_REC_START2", .label = "DM2\nRec", .tooltip = "Dynamic Macro 2 Rec Start"},
    {.qmk_id = "DYN_REC_STOP", .label = "DM Rec\nStop", .tooltip = "Dynamic Macro Rec Stop"},
    {.qmk_id = "DYN_MACRO_PLAY1", .label = "DM1\nPlay", .tooltip = "Dynamic Macro 1 Play"},
    {.qmk_id = "DYN_MACRO_PLAY2", .label = "DM2\nPlay", .tooltip = "Dynamic Macro 2 Play"},
};

} // namespace

// The group continues where the main block stops: F1 to F12 are in the basic rows, F13 to F24 come
// first here. Moving a key between the groups means deleting it in one place, or code that joins
// the spans would see the same id twice. The order of the rows is the order a caller sees, so a
// new key belongs next to its relatives and not simply at the end.
std::span<const KeycodeDef> keycodes_media_defs()
{
    // The implicit conversion to a span takes the row count from the array type and copies
    // nothing; the rows live as long as the program.
    return MEDIA;
}
// Returns just the fixed part of the macro keys. The numbered keys M0, M1 and so on have no row
// here, since their names are generated by index in the keycode table. Both recording slots share
// the single stop key: DYN_REC_START1 and DYN_REC_START2 each have a play key of their own, but
// DYN_REC_STOP carries no slot number.
std::span<const KeycodeDef> keycodes_macro_base_defs()
{
    return MACRO_BASE;
}

} // namespace kelo
