/*
 * Supplies the display texts of the lighting keycodes: backlight, RGB lighting and RGB Matrix. The
 * rows are compile-time constants and reach callers through one function as a read-only view in
 * the order written here. They hold names and texts but no keycode numbers, which differ between
 * generations and are kept in the keycode tables.
 */
#include "core/keycodes/keycode_groups.h"

namespace kelo {

namespace {

// The three sets are told apart by id prefix and by the first label line: BL_ with "BL", RGB_ with
// "RGB" on its toggle and mode keys, RM_ with "RGBM". The hue, saturation, brightness and speed
// keys of the RGB_ set have no such line, so "Hue +" is RGB_HUI while RM_HUEU reads "RGBM\nHue +".
// RGB_MOD and RGB_RMOD step through the modes, whereas an RGB_M_ key names one mode and repeats
// its id suffix in the label.
constexpr KeycodeDef BACKLIGHT[] = {
    {.qmk_id = "BL_TOGG", .label = "BL\nToggle", .tooltip = "Turn the backlight on or off"},
    {.qmk_id = "BL_STEP", .label = "BL\nCycle", .tooltip = "Cycle through backlight levels"},
    {.qmk_id = "BL_BRTG", .label = "BL\nBreath", .tooltip = "Toggle backlight breathing"},
    {.qmk_id = "BL_ON", .label = "BL On", .tooltip = "Set the backlight to max brightness"},
    {.qmk_id = "BL_OFF", .label = "BL Off", .tooltip = "Turn the backlight off"},
    {.qmk_id = "BL_INC", .label = "BL +", .tooltip = "Increase the backlight level"},
    {.qmk_id = "BL_DEC", .label = "BL - ", .tooltip = "Decrease the backlight level"},
    {.qmk_id = "RGB_TOG", .label = "RGB\nToggle", .tooltip = "Toggle RGB lighting on or off"},
    {.qmk_id = "RGB_MOD", .label = "RGB\nMode +", .tooltip = "Next RGB mode"},
    {.qmk_id = "RGB_RMOD", .label = "RGB\nMode -", .tooltip = "Previous RGB mode"},
    {.qmk_id = "RGB_HUI", .label = "Hue +", .tooltip = "Increase hue"},
    {.qmk_id = "RGB_HUD", .label = "Hue -", .tooltip = "Decrease hue"},
    {.qmk_id = "RGB_SAI", .label = "Sat +", .tooltip = "Increase saturation"},
    {.qmk_id = "RGB_SAD", .label = "Sat -", .tooltip = "Decrease saturation"},
    {.qmk_id = "RGB_VAI", .label = "Bright +", .tooltip = "Increase value"},
    {.qmk_id = "RGB_VAD", .label = "Bright -", .tooltip = "Decrease value"},
    {.qmk_id = "RGB_SPI", .label = "Effect +", .tooltip = "Increase RGB effect speed"},
    {.qmk_id = "RGB_SPD", .label = "Effect -", .tooltip = "Decrease RGB effect speed"},
    {.qmk_id = "RGB_M_P", .label = "RGB\nMode P", .tooltip = "RGB Mode: Plain"},
    {.qmk_id = "RGB_M_B", .label = "RGB\nMode B", .tooltip = "RGB Mode: Breathe"},
    {.qmk_id = "RGB_M_R", .label = "RGB\nMode R", .tooltip = "RGB Mode: Rainbow"},
    {.qmk_id = "RGB_M_SW", .label = "RGB\nMode SW", .tooltip = "RGB Mode: Swirl"},
    {.qmk_id = "RGB_M_SN", .label = "RGB\nMode SN", .tooltip = "RGB Mode: Snake"},
    {.qmk_id = "RGB_M_K", .label = "RGB\nMode K", .tooltip = "RGB Mode: Knight Rider"},
    {.qmk_id = "RGB_M_X", .label = "RGB\nMode X", .tooltip = "RGB Mode: Christmas"},
    {.qmk_id = "RGB_M_G", .label = "RGB\nMode G", .tooltip = "RGB Mode: Gradient"},
    {.qmk_id = "RGB_M_T", .label = "RGB\nMode T", .tooltip = "RGB Mode: Test"},
    {.qmk_id = "RM_ON", .label = "RGBM\nOn", .tooltip = "Turn on RGB Matrix"},
    {.qmk_id = "RM_OFF", .label = "RGBM\nOff", .tooltip = "Turn off RGB Matrix"},
    {.qmk_id = "RM_TOGG", .label = "RGBM\nTogg", .tooltip = "Toggle RGB Matrix on or off"},
    {.qmk_id = "RM_NEXT", .label = "RGBM\nNext", .tooltip = "Cycle through animations"},
    {.qmk_id = "RM_PREV", .label = "RGBM\nPrev", .tooltip = "Cycle through animations in reverse"},
    {.qmk_id = "RM_HUEU", .label = "RGBM\nHue +", .tooltip = "Cycle through hue"},
    {.qmk_id = "RM_HUED", .label = "RGBM\nHue -", .tooltip = "Cycle through hue in reverse"},
    {.qmk_id = "RM_SATU", .label = "RGBM\nSat +", .tooltip = "Increase the saturation"},
    {.qmk_id = "RM_SATD", .label = "RGBM\nSat -", .tooltip = "Decrease the saturation"},
    {.qmk_id = "RM_VALU", .label = "RGBM\nBright +", .tooltip = "Increase the brightness level"},
    {.qmk_id = "RM_VALD", .label = "RGBM\nBright -", .tooltip = "Decrease the brightness level"},
    {.qmk_id = "RM_SPDU", .label = "RGBM\nSpeed +", .tooltip = "Increase the animation speed"},
    {.qmk_id = "RM_SPDD", .label = "RGBM\nSpeed -", .tooltip = "Decrease the animation speed"},
};

} // namespace

// The array has static storage, so the span stays valid for the whole run and callers need not
// copy the rows. Its length comes from the array type, which means a new row needs no count
// changed elsewhere.
std::span<const KeycodeDef> keycodes_backlight_defs()
{
    return BACKLIGHT;
}

} // namespace kelo
