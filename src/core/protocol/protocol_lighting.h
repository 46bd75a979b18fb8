#pragma once

#include "core/protocol/base_protocol.h"

#include <set>

namespace kelo {

// The lighting systems a keyboard has and their current values. Until they
// are read, every flag stays false and every value at its empty default.
class ProtocolLighting : public virtual BaseProtocol {
public:
    bool lighting_qmk_rgblight = false;
    bool lighting_qmk_backlight = false;
    bool lighting_kelorgb = false;

    int underglow_brightness = -1;
    int underglow_effect = -1;
    int underglow_effect_speed = -1;
    std::pair<int, int> underglow_color{0, 0}; // hue, saturation

    int backlight_brightness = -1;
    int backlight_effect = -1;

    int rgb_mode = -1;
    int rgb_speed = -1;
    int rgb_version = -1;
    int rgb_maximum_brightness = -1;
    std::tuple<int, int, int> rgb_hsv{0, 0, 0};
    std::set<int> rgb_supported_effects;

    // Lighting flags from the definition, and what the keyboard says once.
    virtual void reload_persistent_rgb();
    // The current lighting values.
    virtual void reload_rgb();
};

} // namespace kelo
