/*
 * Reads from a definition which lighting systems it names and how its keyboard-specific menus are
 * labelled. A "lighting" member settles the first question alone; the "menus" list is consulted
 * only when there is none. Both public functions reach that list through menus_of, and malformed
 * parts are passed over without an error.
 */
#include "core/definition/definition_lighting.h"

#include <nlohmann/json.hpp>

#include <string>

namespace kelo {

namespace {

using nlohmann::ordered_json;

// Only sets flags and never clears one, so the entries of a list add up. The tests are independent
// because the combined name sets two flags; an unknown name sets none.
void add_stock_menu(LightingSystems& systems, const std::string& name)
{
    if (name == "qmk_rgblight" || name == "qmk_backlight_rgblight")
        systems.rgblight = true;
    if (name == "qmk_backlight" || name == "qmk_backlight_rgblight")
        systems.backlight = true;
    if (name == "qmk_rgb_matrix")
        systems.rgb_matrix = true;
    if (name == "qmk_led_matrix")
        systems.led_matrix = true;
    if (name == "qmk_audio")
        systems.audio = true;
}

// The pointer goes into `document` and is valid only as long as that lives.
const ordered_json* menus_of(const ordered_json& document)
{
    if (!document.is_object())
        return nullptr;
    const auto menus = document.find("menus");
    return menus != document.end() && menus->is_array() ? &*menus : nullptr;
}

} // namespace

LightingSystems definition_lighting(const ordered_json& document)
{
    LightingSystems systems;
    if (!document.is_object())
        return systems;
    if (const auto lighting = document.find("lighting"); lighting != document.end()) {
        // Values that are no string (the {"extends": ...} objects of some v2
        // definitions) name no system.
        systems.named = true;
        const std::string kind = lighting->is_string() ? lighting->get<std::string>() : std::string();
        systems.rgblight = kind == "qmk_rgblight" || kind == "qmk_backlight_rgblight";
        systems.backlight = kind == "qmk_backlight" || kind == "qmk_backlight_rgblight";
        systems.kelorgb = kind == "kelorgb";
        return systems;
    }
    if (const ordered_json* menus = menus_of(document)) {
        // Set even for an empty list, which therefore means no lighting rather than nothing said.
        systems.named = true;
        for (const ordered_json& menu : *menus) {
            if (menu.is_string())
                add_stock_menu(systems, menu.get<std::string>());
        }
    }
    return systems;
}

QStringList keyboard_specific_menus(const ordered_json& document)
{
    QStringList labels;
    if (const ordered_json* menus = menus_of(document)) {
        for (const ordered_json& menu : *menus) {
            if (!menu.is_object())
                continue;
            const auto label = menu.find("label");
            labels << (label != menu.end() && label->is_string() ? QString::fromStdString(label->get<std::string>())
                                                                 : QStringLiteral("(no label)"));
        }
    }
    return labels;
}

} // namespace kelo
