#include "sim/sim_lighting.h"

#include <nlohmann/json.hpp>

#include <string>

namespace kelo::sim {

namespace {

// The highest effect id of the effect set firmware builds ship with.
constexpr uint16_t KELORGB_LAST_BUILT_IN_EFFECT = 44;

std::string lighting_member(const QByteArray& definition)
{
    const nlohmann::json document =
        nlohmann::json::parse(definition.constData(), definition.constData() + definition.size(), nullptr, false);
    if (!document.is_object())
        return {};
    const auto lighting = document.find("lighting");
    if (lighting == document.end() || !lighting->is_string())
        return {};
    return lighting->get<std::string>();
}

} // namespace

SimLighting lighting_for_definition(const QByteArray& definition)
{
    SimLighting lighting;
    const std::string kind = lighting_member(definition);
    lighting.rgblight = kind == "qmk_rgblight" || kind == "qmk_backlight_rgblight";
    lighting.backlight = kind == "qmk_backlight" || kind == "qmk_backlight_rgblight";
    lighting.kelorgb = kind == "kelorgb";
    if (lighting.kelorgb) {
        for (uint16_t id = 1; id <= KELORGB_LAST_BUILT_IN_EFFECT; ++id)
            lighting.kelorgb_effects.insert(id);
    }
    return lighting;
}

} // namespace kelo::sim
