#include "core/protocol/dummy_keyboard.h"

#include "core/protocol/keyboard_notifier.h"

namespace kelo {

namespace {

// What the offline keyboard's lighting shows until the user changes it.
constexpr int DUMMY_UNDERGLOW_BRIGHTNESS = 128;
constexpr int DUMMY_UNDERGLOW_EFFECT = 1;
constexpr int DUMMY_UNDERGLOW_EFFECT_SPEED = 5;
constexpr std::pair<int, int> DUMMY_UNDERGLOW_COLOR{32, 64};
constexpr int DUMMY_BACKLIGHT_BRIGHTNESS = 42;
constexpr int DUMMY_BACKLIGHT_EFFECT = 0;
constexpr int DUMMY_RGB_MATRIX_BRIGHTNESS = 96;
constexpr int DUMMY_RGB_MATRIX_EFFECT = 1;
constexpr int DUMMY_RGB_MATRIX_EFFECT_SPEED = 128;
constexpr std::pair<int, int> DUMMY_RGB_MATRIX_COLOR{170, 255};
constexpr int DUMMY_RGB_MAXIMUM_BRIGHTNESS = 128;
constexpr int DUMMY_RGB_MODE = 2;
constexpr int DUMMY_RGB_SPEED = 90;
constexpr std::tuple<int, int, int> DUMMY_RGB_HSV{16, 32, 64};

} // namespace

void DummyKeyboard::reload_persistent_rgb()
{
    set_lighting_flags();
    if (lighting_kelorgb) {
        rgb_version = KELORGB_PROTOCOL_VERSION;
        rgb_maximum_brightness = DUMMY_RGB_MAXIMUM_BRIGHTNESS;
        rgb_supported_effects = {0, 1, 2, 3};
    }
    lighting_filled_ = false;
    notifier().notify(KeyboardSection::Lighting);
}

// The fixed values are the state the offline keyboard starts from; later
// re-reads (the lighting editor re-reads after every brightness or colour
// change) find the values the user set, as a keyboard would answer them.
void DummyKeyboard::reload_rgb()
{
    if (!lighting_filled_)
        fill_lighting();
    notifier().notify(KeyboardSection::Lighting);
}

void DummyKeyboard::fill_lighting()
{
    if (lighting_qmk_rgblight) {
        underglow_brightness = DUMMY_UNDERGLOW_BRIGHTNESS;
        underglow_effect = DUMMY_UNDERGLOW_EFFECT;
        underglow_effect_speed = DUMMY_UNDERGLOW_EFFECT_SPEED;
        underglow_color = DUMMY_UNDERGLOW_COLOR;
    }
    if (lighting_qmk_backlight) {
        backlight_brightness = DUMMY_BACKLIGHT_BRIGHTNESS;
        backlight_effect = DUMMY_BACKLIGHT_EFFECT;
    }
    if (lighting_qmk_rgb_matrix) {
        rgb_matrix_brightness = DUMMY_RGB_MATRIX_BRIGHTNESS;
        rgb_matrix_effect = DUMMY_RGB_MATRIX_EFFECT;
        rgb_matrix_effect_speed = DUMMY_RGB_MATRIX_EFFECT_SPEED;
        rgb_matrix_color = DUMMY_RGB_MATRIX_COLOR;
    }
    if (lighting_kelorgb) {
        rgb_mode = DUMMY_RGB_MODE;
        rgb_speed = DUMMY_RGB_SPEED;
        rgb_hsv = DUMMY_RGB_HSV;
    }
    lighting_filled_ = true;
}

void DummyKeyboard::send_lighting_change(const QByteArray&, int)
{
    // The setters have already changed the copy, which is all there is.
}

} // namespace kelo
