#pragma once

#include <QByteArray>

#include <cstdint>
#include <set>

namespace kelo::sim {

// The simulated firmware's lighting: which lighting systems it was built
// with and what each holds now. The lighting commands answer only for the
// systems present; value ids of a missing system are unhandled.
struct SimLighting {
    // QMK rgblight (underglow), QMK backlight, QMK RGB matrix (reachable
    // only through the channel commands of stock firmware from VIA 12 on),
    // and the product's per-key RGB.
    bool rgblight = false;
    bool backlight = false;
    bool rgb_matrix = false;
    bool kelorgb = false;
    // QMK LED matrix and audio, channel commands only like the RGB matrix.
    bool led_matrix = false;
    bool audio = false;

    // rgblight: brightness, effect index, effect speed, hue and saturation.
    uint8_t rgblight_brightness = 150;
    uint8_t rgblight_effect = 6;
    uint8_t rgblight_effect_speed = 2;
    uint8_t rgblight_hue = 85;
    uint8_t rgblight_saturation = 200;
    // Effect indexes the firmware knows are 0 to rgblight_effect_count - 1;
    // a request for any other keeps the current effect.
    int rgblight_effect_count = 37;

    // backlight: brightness and whether breathing is on (the firmware keeps
    // a flag, so any non-zero effect value reads back as 1).
    uint8_t backlight_brightness = 170;
    bool backlight_breathing = false;

    // RGB matrix: brightness, effect (0 off), effect speed, hue and
    // saturation; effects 0 to rgb_matrix_effect_count - 1 exist.
    uint8_t rgb_matrix_brightness = 120;
    uint8_t rgb_matrix_effect = 4;
    uint8_t rgb_matrix_effect_speed = 127;
    uint8_t rgb_matrix_hue = 21;
    uint8_t rgb_matrix_saturation = 240;
    int rgb_matrix_effect_count = 45;

    // LED matrix: brightness, effect (0 off) and speed; effects 0 to
    // led_matrix_effect_count - 1 exist.
    uint8_t led_matrix_brightness = 90;
    uint8_t led_matrix_effect = 3;
    uint8_t led_matrix_effect_speed = 64;
    int led_matrix_effect_count = 22;

    // Audio: on, and clicking with every key press (flags: any non-zero
    // value reads back as 1).
    bool audio_enabled = true;
    bool audio_clicky = false;

    // KeloRGB: protocol version and brightness limit the firmware reports,
    // the effect ids it supports (0, "off", is always accepted and never
    // listed), and the current mode, speed and colour. A mode outside the
    // supported ids is refused (the current one stays); a value above the
    // limit is cut to it.
    uint16_t kelorgb_version = 1;
    uint8_t kelorgb_maximum_brightness = 200;
    std::set<uint16_t> kelorgb_effects;
    uint16_t kelorgb_mode = 2;
    uint8_t kelorgb_speed = 128;
    uint8_t kelorgb_hue = 0;
    uint8_t kelorgb_saturation = 255;
    uint8_t kelorgb_value = 150;
    // A firmware fault: the supported-effect listing starts from the lowest
    // id whatever id the request asks to continue after.
    bool kelorgb_listing_ignores_cursor = false;
    // A firmware fault: every supported-effect reply names only the id after
    // the one asked after (in all its places), so the listing never ends on
    // its own.
    bool kelorgb_listing_creeps_by_one = false;

    // How many times the lighting save command arrived (for channels: each
    // channel's save counts).
    int saves = 0;
};

// Number of effect ids one supported-effect reply carries.
inline constexpr int KELORGB_EFFECTS_PER_REPLY = 15;
// Fills the unused places of a supported-effect reply.
inline constexpr uint16_t KELORGB_NO_EFFECT = 0xFFFF;

// The lighting of a firmware built for `definition`: the systems it names
// (its "lighting" member, or the stock "menus" of a v3 definition, audio
// included), with the
// default values above, and for KeloRGB every effect id from 1 to 44. A
// definition that is not a JSON object, or names no lighting, gives a
// firmware without lighting.
SimLighting lighting_for_definition(const QByteArray& definition);

} // namespace kelo::sim
