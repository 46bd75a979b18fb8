// The "lighting" member of kelo-cli dump: which lighting systems the
// keyboard has and the values the connection holds for them (-1 for values
// never read, as for a system its firmware lacks, listed in
// "missing_in_firmware").

#include "cli/dump_sections.h"

#include <nlohmann/json.hpp>

namespace kelo::cli {

namespace {

using Json = nlohmann::ordered_json;

// The systems the definition names and the firmware answered as unknown.
Json missing_systems(const ProtocolLighting& lighting)
{
    // The loop below follows this table, so the names come out in table order. A system without a
    // row here cannot be reported as missing, and lighting_kelorgb has none.
    static constexpr std::pair<QmkLighting, const char*> names[] = {{QmkLighting::Backlight, "backlight"},
                                                                    {QmkLighting::Rgblight, "rgblight"},
                                                                    {QmkLighting::RgbMatrix, "rgb_matrix"},
                                                                    {QmkLighting::Audio, "audio"},
                                                                    {QmkLighting::LedMatrix, "led_matrix"}};
    // Starts as an array so that a keyboard with nothing missing prints [] and not null.
    Json missing = Json::array();
    for (const auto& [system, name] : names) {
        if (lighting.missing_in_firmware(system))
            missing.push_back(name);
    }
    return missing;
}

// Reads each value through the keyboard's lighting() object and prints all of them whether or not
// the keyboard has the system in question; the lighting_* members at the top tell a reader which
// values matter.
Json lighting_section(const Keyboard& keyboard)
{
    // Unpacks the three parts from a single call, so that they belong together; they are printed
    // further down as [hue, saturation, value].
    const auto [hue, saturation, value] = keyboard.lighting().rgb_hsv();
    // The JSON library makes an object of this list because each entry is a pair that begins with
    // a string. A single entry of another shape would turn the whole value into an array of
    // arrays. The underglow and RGB matrix colours are pairs and are written as arrays, so (10,
    // 200) prints as [10, 200].
    return Json{
        {"lighting_qmk_rgblight", keyboard.lighting().lighting_qmk_rgblight()},
        {"lighting_qmk_backlight", keyboard.lighting().lighting_qmk_backlight()},
        {"lighting_qmk_rgb_matrix", keyboard.lighting().lighting_qmk_rgb_matrix()},
        {"lighting_qmk_led_matrix", keyboard.lighting().lighting_qmk_led_matrix()},
        {"lighting_qmk_audio", keyboard.lighting().lighting_qmk_audio()},
        {"lighting_kelorgb", keyboard.lighting().lighting_kelorgb()},
        {"underglow_brightness", keyboard.lighting().underglow_brightness()},
        {"underglow_effect", keyboard.lighting().underglow_effect()},
        {"underglow_effect_speed", keyboard.lighting().underglow_effect_speed()},
        {"underglow_color",
         Json::array({keyboard.lighting().underglow_color().first, keyboard.lighting().underglow_color().second})},
        {"backlight_brightness", keyboard.lighting().backlight_brightness()},
        {"backlight_effect", keyboard.lighting().backlight_effect()},
        {"rgb_matrix_brightness", keyboard.lighting().rgb_matrix_brightness()},
        {"rgb_matrix_effect", keyboard.lighting().rgb_matrix_effect()},
        {"rgb_matrix_effect_speed", keyboard.lighting().rgb_matrix_effect_speed()},
        {"rgb_matrix_color",
         Json::array({keyboard.lighting().rgb_matrix_color().first, keyboard.lighting().rgb_matrix_color().second})},
        {"led_matrix_brightness", keyboard.lighting().led_matrix_brightness()},
        {"led_matrix_effect", keyboard.lighting().led_matrix_effect()},
        {"led_matrix_effect_speed", keyboard.lighting().led_matrix_effect_speed()},
        {"audio_enabled", keyboard.lighting().audio_enabled()},
        {"audio_clicky", keyboard.lighting().audio_clicky()},
        {"missing_in_firmware", missing_systems(keyboard.lighting())},
        {"rgb_version", keyboard.lighting().rgb_version()},
        {"rgb_maximum_brightness", keyboard.lighting().rgb_maximum_brightness()},
        {"rgb_supported_effects", keyboard.lighting().rgb_supported_effects()},
        {"rgb_mode", keyboard.lighting().rgb_mode()},
        {"rgb_speed", keyboard.lighting().rgb_speed()},
        {"rgb_hsv", Json::array({hue, saturation, value})},
    };
}

} // namespace

// The key 200 puts this member after the keymap, macro and dynamic table sections, whose keys end
// at 120, and before the settings at 900. Registration stores just the function pointer;
// lighting_section runs when a dump is built.
KELO_DUMP_SECTION(lighting, 200, "lighting", lighting_section);

} // namespace kelo::cli
