#include "core/protocol/protocol_lighting.h"

#include "core/protocol/wire.h"
#include "core/util/error.h"

#include <QDebug>

#include <algorithm>
#include <string>

namespace kelo {

namespace {

// Lighting replies echo the command and value id; the data starts behind
// them.
constexpr int DATA = 2;

// Requests sent without retry: a lost reply fails them at once.
constexpr int SINGLE_ATTEMPT = 1;

uint8_t byte_of(int value)
{
    return static_cast<uint8_t>(value);
}

} // namespace

QByteArray ProtocolLighting::read_lighting_value(uint8_t value_id)
{
    return send(Request{CMD_VIA_LIGHTING_GET_VALUE, value_id}, PROTOCOL_RETRIES);
}

void ProtocolLighting::send_lighting_change(const QByteArray& request, int retries)
{
    send(request, retries);
}

// Names other than the four known ones, and values that are no string (such
// as the {"extends": ...} objects of some definitions), name no system.
void ProtocolLighting::set_lighting_flags()
{
    if (!definition || !definition->is_object() || !definition->contains("lighting"))
        return;
    const nlohmann::ordered_json& value = definition->at("lighting");
    const std::string kind = value.is_string() ? value.get<std::string>() : std::string();
    lighting_qmk_rgblight = kind == "qmk_rgblight" || kind == "qmk_backlight_rgblight";
    lighting_qmk_backlight = kind == "qmk_backlight" || kind == "qmk_backlight_rgblight";
    lighting_kelorgb = kind == "kelorgb";
}

void ProtocolLighting::reload_persistent_rgb()
{
    set_lighting_flags();
    if (!lighting_kelorgb)
        return;

    const Reply info(read_lighting_value(KELORGB_GET_INFO));
    rgb_version = info.u16_le(DATA);
    if (rgb_version != KELORGB_PROTOCOL_VERSION)
        throw Error(
            QStringLiteral("Unsupported KeloRGB protocol (%1), update your Kelo version to latest").arg(rgb_version));
    rgb_maximum_brightness = info.u8(DATA + 2);
    reload_supported_effects();
}

// The keyboard lists its effects fifteen at a time, each reply continuing
// after the id the request names; 0xFFFF fills the places of a reply past
// the last effect. Effect 0 (off) is always there and never listed.
//
// A reply without 0xFFFF whose largest id is not above the id asked after
// would have the same question asked again without end. Such a reply can
// only come from a faulty firmware; the listing stops there and keeps what
// it gathered (the ids of that reply included), with a warning in the log,
// so that the keyboard still opens with the effects it did report. So does
// a listing that moves on by too little to end within KELORGB_MAX_QUERIES.
void ProtocolLighting::reload_supported_effects()
{
    rgb_supported_effects = {0};
    int cursor = 0;
    for (int queries = 0; cursor < KELORGB_END_OF_EFFECTS; ++queries) {
        if (queries == KELORGB_MAX_QUERIES) {
            qWarning().noquote() << QStringLiteral("KeloRGB effect listing has not ended after %1 queries; keeping the "
                                                   "%2 effects found")
                                        .arg(QString::number(KELORGB_MAX_QUERIES),
                                             QString::number(rgb_supported_effects.size()));
            return;
        }
        const Reply reply(
            send(Request{CMD_VIA_LIGHTING_GET_VALUE, KELORGB_GET_SUPPORTED}.u16_le(static_cast<uint16_t>(cursor)),
                 SINGLE_ATTEMPT));
        int largest = 0;
        for (int place = 0; place < KELORGB_EFFECTS_PER_REPLY; ++place) {
            const int id = reply.u16_le(DATA + 2 * place);
            if (id != KELORGB_END_OF_EFFECTS)
                rgb_supported_effects.insert(id);
            largest = std::max(largest, id);
        }
        if (largest <= cursor) {
            qWarning().noquote() << QStringLiteral("KeloRGB effect listing stopped: the reply after effect %1 names "
                                                   "no higher effect; keeping the %2 effects gathered")
                                        .arg(QString::number(cursor), QString::number(rgb_supported_effects.size()));
            return;
        }
        cursor = largest;
    }
}

void ProtocolLighting::reload_rgb()
{
    if (lighting_qmk_rgblight) {
        underglow_brightness = Reply(read_lighting_value(QMK_RGBLIGHT_BRIGHTNESS)).u8(DATA);
        underglow_effect = Reply(read_lighting_value(QMK_RGBLIGHT_EFFECT)).u8(DATA);
        underglow_effect_speed = Reply(read_lighting_value(QMK_RGBLIGHT_EFFECT_SPEED)).u8(DATA);
        const Reply color(read_lighting_value(QMK_RGBLIGHT_COLOR));
        underglow_color = {color.u8(DATA), color.u8(DATA + 1)};
    }
    if (lighting_qmk_backlight) {
        backlight_brightness = Reply(read_lighting_value(QMK_BACKLIGHT_BRIGHTNESS)).u8(DATA);
        backlight_effect = Reply(read_lighting_value(QMK_BACKLIGHT_EFFECT)).u8(DATA);
    }
    if (lighting_kelorgb) {
        const Reply mode(read_lighting_value(KELORGB_GET_MODE));
        rgb_mode = mode.u16_le(DATA);
        rgb_speed = mode.u8(DATA + 2);
        rgb_hsv = {mode.u8(DATA + 3), mode.u8(DATA + 4), mode.u8(DATA + 5)};
    }
}

void ProtocolLighting::set_qmk_rgblight_brightness(int value)
{
    underglow_brightness = value;
    send_lighting_change(Request{CMD_VIA_LIGHTING_SET_VALUE, QMK_RGBLIGHT_BRIGHTNESS, byte_of(value)},
                         PROTOCOL_RETRIES);
}

void ProtocolLighting::set_qmk_rgblight_effect(int index)
{
    underglow_effect = index;
    send_lighting_change(Request{CMD_VIA_LIGHTING_SET_VALUE, QMK_RGBLIGHT_EFFECT, byte_of(index)}, PROTOCOL_RETRIES);
}

void ProtocolLighting::set_qmk_rgblight_effect_speed(int value)
{
    underglow_effect_speed = value;
    send_lighting_change(Request{CMD_VIA_LIGHTING_SET_VALUE, QMK_RGBLIGHT_EFFECT_SPEED, byte_of(value)},
                         PROTOCOL_RETRIES);
}

// The keyboard takes the colour's value as the rgblight brightness, so it
// goes first through the brightness setter. Hue and saturation are kept in
// the copy too, so that the copy (and the offline keyboard) holds the colour
// that was sent.
void ProtocolLighting::set_qmk_rgblight_color(int h, int s, int v)
{
    set_qmk_rgblight_brightness(v);
    underglow_color = {h, s};
    send_lighting_change(Request{CMD_VIA_LIGHTING_SET_VALUE, QMK_RGBLIGHT_COLOR, byte_of(h), byte_of(s)},
                         SINGLE_ATTEMPT);
}

void ProtocolLighting::set_qmk_backlight_brightness(int value)
{
    backlight_brightness = value;
    send_lighting_change(Request{CMD_VIA_LIGHTING_SET_VALUE, QMK_BACKLIGHT_BRIGHTNESS, byte_of(value)}, SINGLE_ATTEMPT);
}

void ProtocolLighting::set_qmk_backlight_effect(int value)
{
    backlight_effect = value;
    send_lighting_change(Request{CMD_VIA_LIGHTING_SET_VALUE, QMK_BACKLIGHT_EFFECT, byte_of(value)}, SINGLE_ATTEMPT);
}

void ProtocolLighting::save_rgb()
{
    send_lighting_change(Request{CMD_VIA_LIGHTING_SAVE}, PROTOCOL_RETRIES);
}

void ProtocolLighting::set_kelorgb_mode(int value)
{
    rgb_mode = value;
    _kelorgb_set_mode();
}

void ProtocolLighting::set_kelorgb_speed(int value)
{
    rgb_speed = value;
    _kelorgb_set_mode();
}

void ProtocolLighting::set_kelorgb_brightness(int value)
{
    std::get<2>(rgb_hsv) = value;
    _kelorgb_set_mode();
}

void ProtocolLighting::set_kelorgb_color(int h, int s, int v)
{
    rgb_hsv = {h, s, v};
    _kelorgb_set_mode();
}

void ProtocolLighting::_kelorgb_set_mode()
{
    const auto [h, s, v] = rgb_hsv;
    send_lighting_change(Request{CMD_VIA_LIGHTING_SET_VALUE, KELORGB_SET_MODE}
                             .u16_le(static_cast<uint16_t>(rgb_mode))
                             .u8(byte_of(rgb_speed))
                             .u8(byte_of(h))
                             .u8(byte_of(s))
                             .u8(byte_of(v)),
                         SINGLE_ATTEMPT);
}

} // namespace kelo
