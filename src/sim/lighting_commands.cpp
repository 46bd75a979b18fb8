#include "sim/feature_groups.h"

#include "core/hid/transport.h"
#include "sim/sim_lighting.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace kelo::sim {

namespace {

constexpr uint8_t LIGHTING_SET_VALUE = 0x07;
constexpr uint8_t LIGHTING_GET_VALUE = 0x08;
constexpr uint8_t LIGHTING_SAVE = 0x09;

// These ids travel in byte 1, so 0x09 here does not clash with LIGHTING_SAVE, which is a command
// in byte 0.
constexpr uint8_t BACKLIGHT_BRIGHTNESS = 0x09;
constexpr uint8_t BACKLIGHT_EFFECT = 0x0A;
constexpr uint8_t RGBLIGHT_BRIGHTNESS = 0x80;
constexpr uint8_t RGBLIGHT_EFFECT = 0x81;
constexpr uint8_t RGBLIGHT_EFFECT_SPEED = 0x82;
constexpr uint8_t RGBLIGHT_COLOR = 0x83;
constexpr uint8_t KELORGB_INFO = 0x40;
// Read with the get command, written with the set command.
constexpr uint8_t KELORGB_MODE = 0x41;
// The request carries a cursor in bytes 2-3, and the ids in the reply start at the same place.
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

// The cast matters where char is signed: 0x80 would otherwise read as -128, pass an upper limit
// check and spoil the shifts in get_u16_le.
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
    // Simulates a listing that hardly advances: every place holds cursor + 1, so cursor 5 gives a
    // reply full of 6s. A host that sends the last id back as its cursor moves on by one id per
    // request.
    if (lighting.kelorgb_listing_creeps_by_one) {
        for (int place = 0; place < KELORGB_EFFECTS_PER_REPLY; ++place)
            put_u16_le(reply, DATA + 2 * place, static_cast<uint16_t>(cursor + 1));
        return;
    }
    // upper_bound starts strictly above the cursor, so a host can send the last id it got and
    // continue without a repeat. With effects 2, 5 and 9, cursor 5 gives 9 and then fillers. When
    // the cursor is ignored, each request gets the first page again.
    auto id = lighting.kelorgb_listing_ignores_cursor ? lighting.kelorgb_effects.begin()
                                                      : lighting.kelorgb_effects.upper_bound(cursor);
    for (int place = 0; place < KELORGB_EFFECTS_PER_REPLY; ++place) {
        uint16_t value = KELORGB_NO_EFFECT;
        // The iterator stops at the end, so the places left over keep the filler.
        if (id != lighting.kelorgb_effects.end())
            value = *id++;
        put_u16_le(reply, DATA + 2 * place, value);
    }
}

// One value as the firmware keeps it, byte by byte in the request and the
// reply: each byte a number or a flag. A number at or above `limit` is not
// taken (an effect the firmware does not have). No bytes: the firmware does
// not know the value. Both command forms, reads and writes go through these.
struct ValueByte {
    uint8_t* number = nullptr;
    bool* flag = nullptr;
    int limit = 256;
};
using ValueBytes = std::vector<ValueByte>;

ValueByte number(uint8_t& value, int limit = 256)
{
    return ValueByte{&value, nullptr, limit};
}

ValueByte flag(bool& value)
{
    return ValueByte{nullptr, &value};
}

void put_value(const ValueBytes& bytes, QByteArray& reply, int at)
{
    for (const ValueByte& byte : bytes)
        put_u8(reply, at++, byte.number ? *byte.number : (*byte.flag ? 1 : 0));
}

void take_value(const ValueBytes& bytes, const QByteArray& request, int at)
{
    for (const ValueByte& byte : bytes) {
        const uint8_t value = u8(request, at++);
        if (byte.flag)
            *byte.flag = value != 0;
        else if (value < byte.limit)
            *byte.number = value;
    }
}

// The values of the older form, by value id: rgblight and backlight.
ValueBytes legacy_value(SimLighting& lighting, uint8_t id)
{
    if (lighting.rgblight) {
        switch (id) {
        case RGBLIGHT_BRIGHTNESS:
            return {number(lighting.rgblight_brightness)};
        case RGBLIGHT_EFFECT:
            return {number(lighting.rgblight_effect, lighting.rgblight_effect_count)};
        case RGBLIGHT_EFFECT_SPEED:
            return {number(lighting.rgblight_effect_speed)};
        case RGBLIGHT_COLOR:
            return {number(lighting.rgblight_hue), number(lighting.rgblight_saturation)};
        default:
            break;
        }
    }
    if (lighting.backlight) {
        switch (id) {
        case BACKLIGHT_BRIGHTNESS:
            return {number(lighting.backlight_brightness)};
        case BACKLIGHT_EFFECT:
            return {flag(lighting.backlight_breathing)};
        default:
            break;
        }
    }
    return {};
}

bool get_value(SimLighting& lighting, const QByteArray& request, QByteArray& reply)
{
    const uint8_t id = u8(request, 1);
    if (const ValueBytes bytes = legacy_value(lighting, id); !bytes.empty()) {
        put_value(bytes, reply, DATA);
        return true;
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
    if (const ValueBytes bytes = legacy_value(lighting, id); !bytes.empty()) {
        take_value(bytes, request, DATA);
        return true;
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

// The RGB matrix is left out because the older form, the only one to ask this, has no ids for it.
bool has_lighting(const SimLighting& lighting)
{
    return lighting.rgblight || lighting.backlight || lighting.kelorgb;
}

// The values of one colour channel (rgblight or RGB matrix) as the firmware
// keeps them.
struct ColorValues {
    // References into SimLighting, so a write through them changes the simulated state itself.
    // They must not outlive the SimLighting they were taken from.
    uint8_t& brightness;
    uint8_t& effect;
    uint8_t& speed;
    uint8_t& hue;
    uint8_t& saturation;
    // A plain copy, as it only serves as the limit for a new effect.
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

// The values of the channel form, by channel and value id.
ValueBytes channel_value(SimLighting& lighting, uint8_t channel, uint8_t id, LedMatrixColor& unused)
{
    if (channel == CHANNEL_AUDIO && lighting.audio) {
        if (id == CHANNEL_AUDIO_ENABLE)
            return {flag(lighting.audio_enabled)};
        if (id == CHANNEL_AUDIO_CLICKY)
            return {flag(lighting.audio_clicky)};
        return {};
    }
    if (channel == CHANNEL_LED_MATRIX && id == CHANNEL_COLOR)
        return {};
    if (channel == CHANNEL_BACKLIGHT && lighting.backlight) {
        if (id == CHANNEL_BRIGHTNESS)
            return {number(lighting.backlight_brightness)};
        if (id == CHANNEL_EFFECT)
            return {flag(lighting.backlight_breathing)};
        return {};
    }
    const std::optional<ColorValues> values =
        channel == CHANNEL_LED_MATRIX ? led_matrix_channel(lighting, unused) : color_channel(lighting, channel);
    if (!values)
        return {};
    switch (id) {
    case CHANNEL_BRIGHTNESS:
        return {number(values->brightness)};
    case CHANNEL_EFFECT:
        return {number(values->effect, values->effect_count)};
    case CHANNEL_EFFECT_SPEED:
        return {number(values->speed)};
    case CHANNEL_COLOR:
        return {number(values->hue), number(values->saturation)};
    default:
        return {};
    }
}

bool channel_get(SimLighting& lighting, const QByteArray& request, QByteArray& reply)
{
    LedMatrixColor no_color;
    const ValueBytes bytes = channel_value(lighting, u8(request, 1), u8(request, 2), no_color);
    put_value(bytes, reply, CHANNEL_DATA);
    return !bytes.empty();
}

bool channel_set(SimLighting& lighting, const QByteArray& request)
{
    LedMatrixColor no_color;
    const ValueBytes bytes = channel_value(lighting, u8(request, 1), u8(request, 2), no_color);
    take_value(bytes, request, CHANNEL_DATA);
    return !bytes.empty();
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
        // The same bytes mean different things in the two forms. Bytes 08 02 01 ask for the
        // rgblight brightness in the channel form, while the older form sees value id 0x02, which
        // it does not know.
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
        // The older save names no system, so one present system is enough, and byte 1 is not
        // looked at.
        if (!has_lighting(state.lighting))
            return false;
        ++state.lighting.saves;
        return true;
    });
}

} // namespace kelo::sim
