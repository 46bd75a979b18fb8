#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QStringList>

namespace kelo {

// The lighting systems a definition names.
struct LightingSystems {
    bool rgblight = false;
    bool backlight = false;
    bool rgb_matrix = false;
    bool kelorgb = false;
    // False when the document says nothing about lighting at all; a keyboard
    // then keeps the lighting it had.
    bool named = false;
    bool led_matrix = false;
    bool audio = false; // QMK audio travels with the lighting channels

    bool operator==(const LightingSystems&) const = default;
};

// The lighting of a definition: its "lighting" member as product and VIA v2
// definitions write it ("qmk_rgblight", "qmk_backlight",
// "qmk_backlight_rgblight", "kelorgb"; any other value names none), or else,
// in VIA's v3 definitions, the stock entries of its "menus" list
// ("qmk_backlight", "qmk_rgblight", "qmk_backlight_rgblight",
// "qmk_rgb_matrix", "qmk_led_matrix", "qmk_audio"; the keyboard-specific
// menu objects add none).
LightingSystems definition_lighting(const nlohmann::ordered_json& document);

// The labels of the keyboard-specific menus of a v3 definition (the objects
// of its "menus" list, "(no label)" where one has none), in order.
QStringList keyboard_specific_menus(const nlohmann::ordered_json& document);

} // namespace kelo
