/*
 * Turns a definition text into the simulated firmware's starting lighting. The parsed document
 * goes through definition_lighting, and the flags it returns are copied over a default
 * SimLighting, whose brightness, effect and colour values stay as they are.
 */
#include "sim/sim_lighting.h"

#include "core/definition/definition_lighting.h"

#include <nlohmann/json.hpp>

namespace kelo::sim {

namespace {

// The highest effect id of the effect set firmware builds ship with.
constexpr uint16_t KELORGB_LAST_BUILT_IN_EFFECT = 44;

} // namespace

SimLighting lighting_for_definition(const QByteArray& definition)
{
    SimLighting lighting;
    // The false argument turns parse exceptions off, so malformed text yields a discarded value
    // instead of throwing.
    const nlohmann::ordered_json document = nlohmann::ordered_json::parse(
        definition.constData(), definition.constData() + definition.size(), nullptr, false);
    const LightingSystems systems = definition_lighting(document);
    lighting.rgblight = systems.rgblight;
    lighting.backlight = systems.backlight;
    lighting.rgb_matrix = systems.rgb_matrix;
    lighting.led_matrix = systems.led_matrix;
    lighting.audio = systems.audio;
    lighting.kelorgb = systems.kelorgb;
    if (lighting.kelorgb) {
        for (uint16_t id = 1; id <= KELORGB_LAST_BUILT_IN_EFFECT; ++id)
            lighting.kelorgb_effects.insert(id);
    }
    return lighting;
}

} // namespace kelo::sim
