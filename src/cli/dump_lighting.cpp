// The "lighting" member of kelo-cli dump: which lighting systems the
// keyboard has and the values the connection holds for them (-1 for values
// never read).

#include "cli/dump_sections.h"

namespace kelo::cli {

namespace {

using Json = nlohmann::ordered_json;

Json lighting_section(const Keyboard& keyboard)
{
    const auto [hue, saturation, value] = keyboard.rgb_hsv;
    return Json{
        {"lighting_qmk_rgblight", keyboard.lighting_qmk_rgblight},
        {"lighting_qmk_backlight", keyboard.lighting_qmk_backlight},
        {"lighting_qmk_rgb_matrix", keyboard.lighting_qmk_rgb_matrix},
        {"lighting_kelorgb", keyboard.lighting_kelorgb},
        {"underglow_brightness", keyboard.underglow_brightness},
        {"underglow_effect", keyboard.underglow_effect},
        {"underglow_effect_speed", keyboard.underglow_effect_speed},
        {"underglow_color", Json::array({keyboard.underglow_color.first, keyboard.underglow_color.second})},
        {"backlight_brightness", keyboard.backlight_brightness},
        {"backlight_effect", keyboard.backlight_effect},
        {"rgb_matrix_brightness", keyboard.rgb_matrix_brightness},
        {"rgb_matrix_effect", keyboard.rgb_matrix_effect},
        {"rgb_matrix_effect_speed", keyboard.rgb_matrix_effect_speed},
        {"rgb_matrix_color", Json::array({keyboard.rgb_matrix_color.first, keyboard.rgb_matrix_color.second})},
        {"rgb_version", keyboard.rgb_version},
        {"rgb_maximum_brightness", keyboard.rgb_maximum_brightness},
        {"rgb_supported_effects", keyboard.rgb_supported_effects},
        {"rgb_mode", keyboard.rgb_mode},
        {"rgb_speed", keyboard.rgb_speed},
        {"rgb_hsv", Json::array({hue, saturation, value})},
    };
}

} // namespace

KELO_DUMP_SECTION(lighting, 200, "lighting", lighting_section);

} // namespace kelo::cli
