#include "sim/feature_groups.h"

#include "core/hid/transport.h"
#include "sim/sim_lighting.h"

#include <algorithm>
#include <optional>

namespace kelo::sim {

namespace {

constexpr uint8_t LIGHTING_SET_VALUE = 0x07;
constexpr uint8_t LIGHTING_GET_VALUE = 0x08;
constexpr uint8_t LIGHTING_SAVE = 0x09;

constexpr uint8_t BACKLIGHT_BRIGHTNESS = 0x09;
constexpr uint8_t BACKLIGHT_EFFECT = 0x0A;
constexpr uint8_t RGBLIGHT_BRIGHTNESS = 0x80;
constexpr uint8_t RGBLIGHT_EFFECT = 0x81;
constexpr uint8_t RGBLIGHT_EFFECT_SPEED = 0x82;
constexpr uint8_t RGBLIGHT_COLOR = 0x83;
constexpr uint8_t KELORGB_INFO = 0x40;
// Read with the get command, written with the set command.
constexpr uint8_t KELORGB_MODE = 0x41;
constexpr uint8_t KELORGB_SUPPORTED = 0x42;

// Values travel behind the echoed command and value id.
constexpr int DATA = 2;

// Stock firmware from VIA 12 on: the same command numbers carry a channel in
// byte 1 and the value id in byte 2; values travel from byte 3.
constexpr int CHANNELS_SINCE = 12;
constexpr uint8_t CHANNEL_BACKLIGHT = 1;
constexpr uint8_t CHANNEL_RGBLIGHT = 2;
constexpr uint8_t CHANNEL_RGB_MATRIX = 3;
constexpr uint8_t CHANNEL_AUDIO = 4;
constexpr uint8_t CHANNEL_LED_MATRIX = 5;
constexpr uint8_t CHANNEL_BRIGHTNESS = 1;
constexpr uint8_t CHANNEL_EFFECT = 2;
constexpr uint8_t CHANNEL_EFFECT_SPEED = 3;
constexpr uint8_t CHANNEL_COLOR = 4;
constexpr uint8_t CHANNEL_AUDIO_ENABLE = 1;
constexpr uint8_t CHANNEL_AUDIO_CLICKY = 2;
constexpr int CHANNEL_DATA = 3;

uint8_t u8(const QByteArray& data, int offset)
{
    return static_cast<uint8_t>(data[offset]);
}

// KeloRGB numbers are little-endian, unlike the rest of the VIA commands.
uint16_t get_u16_le(const QByteArray& data, int offset)
{
    return static_cast<uint16_t>(u8(data, offset) | u8(data, offset + 1) << 8);
}

void put_u16_le(QByteArray& out, int offset, uint16_t value)
{
    out[offset] = static_cast<char>(value);
    out[offset + 1] = static_cast<char>(value >> 8);
}

void put_u8(QByteArray& out, int offset, uint8_t value)
{
    out[offset] = static_cast<char>(value);
}

// The supported ids above `cursor` in ascending order, as many as one reply
// holds, the remaining places filled with KELORGB_NO_EFFECT.
void put_supported_effects(const SimLighting& lighting, uint16_t cursor, QByteArray& reply)
{
    if (lighting.kelorgb_listing_creeps_by_one) {
        for (int place = 0; place < KELORGB_EFFECTS_PER_REPLY; ++place)
            put_u16_le(reply, DATA + 2 * place, static_cast<uint16_t>(cursor + 1));
        return;
    }
    auto id = lighting.kelorgb_listing_ignores_cursor ? lighting.kelorgb_effects.begin()
                                                      : lighting.kelorgb_effects.upper_bound(cursor);
    for (int place = 0; place < KELORGB_EFFECTS_PER_REPLY; ++place) {
        uint16_t value = KELORGB_NO_EFFECT;
        if (id != lighting.kelorgb_effects.end())
            value = *id++;
        put_u16_le(reply, DATA + 2 * place, value);
    }
}

bool get_value(SimLighting& lighting, const QByteArray& request, QByteArray& reply)
{
    const uint8_t id = u8(request, 1);
    if (lighting.rgblight) {
        switch (id) {
        case RGBLIGHT_BRIGHTNESS:
            put_u8(reply, DATA, lighting.rgblight_brightness);
            return true;
        case RGBLIGHT_EFFECT:
            put_u8(reply, DATA, lighting.rgblight_effect);
            return true;
        case RGBLIGHT_EFFECT_SPEED:
            put_u8(reply, DATA, lighting.rgblight_effect_speed);
            return true;
        case RGBLIGHT_COLOR:
            put_u8(reply, DATA, lighting.rgblight_hue);
            put_u8(reply, DATA + 1, lighting.rgblight_saturation);
            return true;
        default:
            break;
        }
    }
    if (lighting.backlight) {
        switch (id) {
        case BACKLIGHT_BRIGHTNESS:
            put_u8(reply, DATA, lighting.backlight_brightness);
            return true;
        case BACKLIGHT_EFFECT:
            put_u8(reply, DATA, lighting.backlight_breathing ? 1 : 0);
            return true;
        default:
            break;
        }
    }
    if (lighting.kelorgb) {
        switch (id) {
        case KELORGB_INFO:
            put_u16_le(reply, DATA, lighting.kelorgb_version);
            put_u8(reply, DATA + 2, lighting.kelorgb_maximum_brightness);
            return true;
        case KELORGB_MODE:
            put_u16_le(reply, DATA, lighting.kelorgb_mode);
            put_u8(reply, DATA + 2, lighting.kelorgb_speed);
            put_u8(reply, DATA + 3, lighting.kelorgb_hue);
            put_u8(reply, DATA + 4, lighting.kelorgb_saturation);
            put_u8(reply, DATA + 5, lighting.kelorgb_value);
            return true;
        case KELORGB_SUPPORTED:
            put_supported_effects(lighting, get_u16_le(request, DATA), reply);
            return true;
        default:
            break;
        }
    }
    return false;
}

bool set_value(SimLighting& lighting, const QByteArray& request)
{
    const uint8_t id = u8(request, 1);
    if (lighting.rgblight) {
        switch (id) {
        case RGBLIGHT_BRIGHTNESS:
            lighting.rgblight_brightness = u8(request, DATA);
            return true;
        case RGBLIGHT_EFFECT:
            if (u8(request, DATA) < lighting.rgblight_effect_count)
                lighting.rgblight_effect = u8(request, DATA);
            return true;
        case RGBLIGHT_EFFECT_SPEED:
            lighting.rgblight_effect_speed = u8(request, DATA);
            return true;
        case RGBLIGHT_COLOR:
            lighting.rgblight_hue = u8(request, DATA);
            lighting.rgblight_saturation = u8(request, DATA + 1);
            return true;
        default:
            break;
        }
    }
    if (lighting.backlight) {
        switch (id) {
        case BACKLIGHT_BRIGHTNESS:
            lighting.backlight_brightness = u8(request, DATA);
            return true;
        case BACKLIGHT_EFFECT:
            lighting.backlight_breathing = u8(request, DATA) != 0;
            return true;
        default:
            break;
        }
    }
    if (lighting.kelorgb && id == KELORGB_MODE) {
        const uint16_t mode = get_u16_le(request, DATA);
        if (mode == 0 || lighting.kelorgb_effects.contains(mode))
            lighting.kelorgb_mode = mode;
        lighting.kelorgb_speed = u8(request, DATA + 2);
        lighting.kelorgb_hue = u8(request, DATA + 3);
        lighting.kelorgb_saturation = u8(request, DATA + 4);
        lighting.kelorgb_value = std::min(u8(request, DATA + 5), lighting.kelorgb_maximum_brightness);
        return true;
    }
    return false;
}

bool has_lighting(const SimLighting& lighting)
{
    return lighting.rgblight || lighting.backlight || lighting.kelorgb;
}

// The values of one colour channel (rgblight or RGB matrix) as the firmware
// keeps them.
struct ColorValues {
    uint8_t& brightness;
    uint8_t& effect;
    uint8_t& speed;
    uint8_t& hue;
    uint8_t& saturation;
    int effect_count;
};

std::optional<ColorValues> color_channel(SimLighting& lighting, uint8_t channel)
{
    if (channel == CHANNEL_RGBLIGHT && lighting.rgblight)
        return ColorValues{lighting.rgblight_brightness, lighting.rgblight_effect,     lighting.rgblight_effect_speed,
                           lighting.rgblight_hue,        lighting.rgblight_saturation, lighting.rgblight_effect_count};
    if (channel == CHANNEL_RGB_MATRIX && lighting.rgb_matrix)
        return ColorValues{lighting.rgb_matrix_brightness,   lighting.rgb_matrix_effect,
                           lighting.rgb_matrix_effect_speed, lighting.rgb_matrix_hue,
                           lighting.rgb_matrix_saturation,   lighting.rgb_matrix_effect_count};
    return std::nullopt;
}

// The LED matrix keeps the values of a colour channel but its colour: the
// hue and saturation are its own, never read nor written.
struct LedMatrixColor {
    uint8_t hue = 0;
    uint8_t saturation = 0;
};

std::optional<ColorValues> led_matrix_channel(SimLighting& lighting, LedMatrixColor& unused)
{
    if (!lighting.led_matrix)
        return std::nullopt;
    return ColorValues{lighting.led_matrix_brightness,
                       lighting.led_matrix_effect,
                       lighting.led_matrix_effect_speed,
                       unused.hue,
                       unused.saturation,
                       lighting.led_matrix_effect_count};
}

bool audio_get(const SimLighting& lighting, uint8_t id, QByteArray& reply)
{
    if (id == CHANNEL_AUDIO_ENABLE)
        put_u8(reply, CHANNEL_DATA, lighting.audio_enabled ? 1 : 0);
    else if (id == CHANNEL_AUDIO_CLICKY)
        put_u8(reply, CHANNEL_DATA, lighting.audio_clicky ? 1 : 0);
    else
        return false;
    return true;
}

bool audio_set(SimLighting& lighting, uint8_t id, uint8_t value)
{
    if (id == CHANNEL_AUDIO_ENABLE)
        lighting.audio_enabled = value != 0;
    else if (id == CHANNEL_AUDIO_CLICKY)
        lighting.audio_clicky = value != 0;
    else
        return false;
    return true;
}

bool channel_get(SimLighting& lighting, const QByteArray& request, QByteArray& reply)
{
    const uint8_t channel = u8(request, 1);
    const uint8_t id = u8(request, 2);
    if (channel == CHANNEL_AUDIO && lighting.audio)
        return audio_get(lighting, id, reply);
    LedMatrixColor no_color;
    if (channel == CHANNEL_LED_MATRIX && id == CHANNEL_COLOR)
        return false;
    if (channel == CHANNEL_BACKLIGHT && lighting.backlight) {
        if (id == CHANNEL_BRIGHTNESS)
            put_u8(reply, CHANNEL_DATA, lighting.backlight_brightness);
        else if (id == CHANNEL_EFFECT)
            put_u8(reply, CHANNEL_DATA, lighting.backlight_breathing ? 1 : 0);
        else
            return false;
        return true;
    }
    const std::optional<ColorValues> values =
        channel == CHANNEL_LED_MATRIX ? led_matrix_channel(lighting, no_color) : color_channel(lighting, channel);
    if (!values)
        return false;
    switch (id) {
    case CHANNEL_BRIGHTNESS:
        put_u8(reply, CHANNEL_DATA, values->brightness);
        return true;
    case CHANNEL_EFFECT:
        put_u8(reply, CHANNEL_DATA, values->effect);
        return true;
    case CHANNEL_EFFECT_SPEED:
        put_u8(reply, CHANNEL_DATA, values->speed);
        return true;
    case CHANNEL_COLOR:
        put_u8(reply, CHANNEL_DATA, values->hue);
        put_u8(reply, CHANNEL_DATA + 1, values->saturation);
        return true;
    default:
        return false;
    }
}

bool channel_set(SimLighting& lighting, const QByteArray& request)
{
    const uint8_t channel = u8(request, 1);
    const uint8_t id = u8(request, 2);
    const uint8_t value = u8(request, CHANNEL_DATA);
    if (channel == CHANNEL_AUDIO && lighting.audio)
        return audio_set(lighting, id, value);
    LedMatrixColor no_color;
    if (channel == CHANNEL_LED_MATRIX && id == CHANNEL_COLOR)
        return false;
    if (channel == CHANNEL_BACKLIGHT && lighting.backlight) {
        if (id == CHANNEL_BRIGHTNESS)
            lighting.backlight_brightness = value;
        else if (id == CHANNEL_EFFECT)
            lighting.backlight_breathing = value != 0;
        else
            return false;
        return true;
    }
    const std::optional<ColorValues> values =
        channel == CHANNEL_LED_MATRIX ? led_matrix_channel(lighting, no_color) : color_channel(lighting, channel);
    if (!values)
        return false;
    switch (id) {
    case CHANNEL_BRIGHTNESS:
        values->brightness = value;
        return true;
    case CHANNEL_EFFECT:
        if (value < values->effect_count)
            values->effect = value;
        return true;
    case CHANNEL_EFFECT_SPEED:
        values->speed = value;
        return true;
    case CHANNEL_COLOR:
        values->hue = value;
        values->saturation = u8(request, CHANNEL_DATA + 1);
        return true;
    default:
        return false;
    }
}

bool channel_save(SimLighting& lighting, const QByteArray& request)
{
    const uint8_t channel = u8(request, 1);
    const bool present = (channel == CHANNEL_BACKLIGHT && lighting.backlight) ||
                         (channel == CHANNEL_AUDIO && lighting.audio) ||
                         (channel == CHANNEL_LED_MATRIX && lighting.led_matrix) || color_channel(lighting, channel);
    if (present)
        ++lighting.saves;
    return present;
}

} // namespace

// Lighting values of the systems the firmware has (rgblight, backlight,
// KeloRGB), their setters and the save to persistent memory; a firmware
// without lighting leaves all three commands unhandled. Stock firmware from
// VIA 12 on knows only the channel form (backlight, rgblight, RGB matrix,
// audio, LED matrix),
// and answers the older value ids as unknown channels.
void install_lighting_commands(CommandTable& table)
{
    table.add_via(LIGHTING_GET_VALUE, [](SimState& state, const QByteArray& request, QByteArray& reply) {
        if (state.stock_via_at_least(CHANNELS_SINCE))
            return channel_get(state.lighting, request, reply);
        return get_value(state.lighting, request, reply);
    });
    table.add_via(LIGHTING_SET_VALUE, [](SimState& state, const QByteArray& request, QByteArray&) {
        if (state.stock_via_at_least(CHANNELS_SINCE))
            return channel_set(state.lighting, request);
        return set_value(state.lighting, request);
    });
    table.add_via(LIGHTING_SAVE, [](SimState& state, const QByteArray& request, QByteArray&) {
        if (state.stock_via_at_least(CHANNELS_SINCE))
            return channel_save(state.lighting, request);
        if (!has_lighting(state.lighting))
            return false;
        ++state.lighting.saves;
        return true;
    });
}

} // namespace kelo::sim
