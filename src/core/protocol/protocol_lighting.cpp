#include "core/protocol/protocol_lighting.h"

#include "core/definition/definition_lighting.h"
#include "core/protocol/via_features.h"
#include "core/protocol/keyboard_notifier.h"
#include "core/protocol/wire.h"
#include "core/util/error.h"

#include <QDebug>

#include <algorithm>
#include <string>

namespace kelo {

namespace {

// Lighting replies echo the command and value id; the data starts behind
// them. Channel replies echo the channel as well.
constexpr int DATA = 2;
constexpr int CHANNEL_DATA = 3;

// Requests sent without retry: a lost reply fails them at once.
constexpr int SINGLE_ATTEMPT = 1;

uint8_t byte_of(int value)
{
    return static_cast<uint8_t>(value);
}

} // namespace

QByteArray ProtocolLighting::read_lighting_value(uint8_t value_id)
{
    return link_.send(Request{CMD_VIA_LIGHTING_GET_VALUE, value_id}, PROTOCOL_RETRIES);
}

void ProtocolLighting::change_lighting(const QByteArray& request, int retries)
{
    link_.send(request, retries);
    link_.notifier().notify(KeyboardSection::Lighting);
}

void ProtocolLighting::set_lighting_flags(const std::optional<nlohmann::ordered_json>& definition)
{
    if (!definition)
        return;
    const LightingSystems systems = definition_lighting(*definition);
    if (!systems.named)
        return;
    lighting_qmk_rgblight_ = systems.rgblight;
    lighting_qmk_backlight_ = systems.backlight;
    lighting_qmk_rgb_matrix_ = systems.rgb_matrix;
    lighting_kelorgb_ = systems.kelorgb;
    if (lighting_qmk_rgb_matrix_ && !uses_channels() && link_.via_protocol() >= 0) {
        qInfo().noquote() << QStringLiteral("The definition names RGB matrix lighting, which needs VIA protocol %1; "
                                            "this keyboard speaks %2, so its RGB matrix is not offered")
                                 .arg(VIA_PROTOCOL_CUSTOM_VALUES)
                                 .arg(link_.via_protocol());
        lighting_qmk_rgb_matrix_ = false;
    }
}

bool ProtocolLighting::uses_channels() const
{
    return stock_via_at_least(link_.kelo_protocol(), link_.via_protocol(), VIA_PROTOCOL_CUSTOM_VALUES);
}

// The RGB matrix exists only as channel values, so it always takes that form
// (a keyboard of older firmware never has it; the offline keyboard keeps it
// in memory).
bool ProtocolLighting::channel_form(QmkSystem system) const
{
    return uses_channels() || system == QmkSystem::RgbMatrix;
}

Request ProtocolLighting::qmk_request(uint8_t command, QmkSystem system, QmkValue value) const
{
    if (channel_form(system)) {
        static constexpr uint8_t channel_ids[] = {VIA_CHANNEL_BACKLIGHT, VIA_CHANNEL_RGBLIGHT, VIA_CHANNEL_RGB_MATRIX};
        static constexpr uint8_t value_ids[] = {VIA_QMK_BRIGHTNESS, VIA_QMK_EFFECT, VIA_QMK_EFFECT_SPEED,
                                                VIA_QMK_COLOR};
        return Request{command, channel_ids[static_cast<int>(system)], value_ids[static_cast<int>(value)]};
    }
    if (system == QmkSystem::Backlight)
        return Request{command, value == QmkValue::Brightness ? QMK_BACKLIGHT_BRIGHTNESS : QMK_BACKLIGHT_EFFECT};
    static constexpr uint8_t rgblight_ids[] = {QMK_RGBLIGHT_BRIGHTNESS, QMK_RGBLIGHT_EFFECT, QMK_RGBLIGHT_EFFECT_SPEED,
                                               QMK_RGBLIGHT_COLOR};
    return Request{command, rgblight_ids[static_cast<int>(value)]};
}

int ProtocolLighting::qmk_value(QmkSystem system, QmkValue value)
{
    const Reply reply(link_.send(qmk_request(CMD_VIA_LIGHTING_GET_VALUE, system, value), PROTOCOL_RETRIES));
    return reply.u8(channel_form(system) ? CHANNEL_DATA : DATA);
}

std::pair<int, int> ProtocolLighting::qmk_color(QmkSystem system)
{
    const Reply reply(link_.send(qmk_request(CMD_VIA_LIGHTING_GET_VALUE, system, QmkValue::Color), PROTOCOL_RETRIES));
    const int data = channel_form(system) ? CHANNEL_DATA : DATA;
    return {reply.u8(data), reply.u8(data + 1)};
}

void ProtocolLighting::send_qmk_value(QmkSystem system, QmkValue value, std::initializer_list<int> data, int retries)
{
    Request request = qmk_request(CMD_VIA_LIGHTING_SET_VALUE, system, value);
    for (const int byte : data)
        request.u8(byte_of(byte));
    change_lighting(request, retries);
}

void ProtocolLighting::reload_persistent_rgb(const std::optional<nlohmann::ordered_json>& definition)
{
    set_lighting_flags(definition);
    if (!lighting_kelorgb_) {
        link_.notifier().notify(KeyboardSection::Lighting);
        return;
    }

    const Reply info(read_lighting_value(KELORGB_GET_INFO));
    rgb_version_ = info.u16_le(DATA);
    if (rgb_version_ != KELORGB_PROTOCOL_VERSION)
        throw Error(
            QStringLiteral("Unsupported KeloRGB protocol (%1), update your Kelo version to latest").arg(rgb_version_));
    rgb_maximum_brightness_ = info.u8(DATA + 2);
    reload_supported_effects();
    link_.notifier().notify(KeyboardSection::Lighting);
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
    rgb_supported_effects_ = {0};
    int cursor = 0;
    for (int queries = 0; cursor < KELORGB_END_OF_EFFECTS; ++queries) {
        if (queries == KELORGB_MAX_QUERIES) {
            qWarning().noquote() << QStringLiteral("KeloRGB effect listing has not ended after %1 queries; keeping the "
                                                   "%2 effects found")
                                        .arg(QString::number(KELORGB_MAX_QUERIES),
                                             QString::number(rgb_supported_effects_.size()));
            return;
        }
        const Reply reply(
            link_.send(Request{CMD_VIA_LIGHTING_GET_VALUE, KELORGB_GET_SUPPORTED}.u16_le(static_cast<uint16_t>(cursor)),
                       SINGLE_ATTEMPT));
        int largest = 0;
        for (int place = 0; place < KELORGB_EFFECTS_PER_REPLY; ++place) {
            const int id = reply.u16_le(DATA + 2 * place);
            if (id != KELORGB_END_OF_EFFECTS)
                rgb_supported_effects_.insert(id);
            largest = std::max(largest, id);
        }
        if (largest <= cursor) {
            qWarning().noquote() << QStringLiteral("KeloRGB effect listing stopped: the reply after effect %1 names "
                                                   "no higher effect; keeping the %2 effects gathered")
                                        .arg(QString::number(cursor), QString::number(rgb_supported_effects_.size()));
            return;
        }
        cursor = largest;
    }
}

void ProtocolLighting::reload_rgb()
{
    if (lighting_qmk_rgblight_) {
        underglow_brightness_ = qmk_value(QmkSystem::Rgblight, QmkValue::Brightness);
        underglow_effect_ = qmk_value(QmkSystem::Rgblight, QmkValue::Effect);
        underglow_effect_speed_ = qmk_value(QmkSystem::Rgblight, QmkValue::EffectSpeed);
        underglow_color_ = qmk_color(QmkSystem::Rgblight);
    }
    if (lighting_qmk_backlight_) {
        backlight_brightness_ = qmk_value(QmkSystem::Backlight, QmkValue::Brightness);
        backlight_effect_ = qmk_value(QmkSystem::Backlight, QmkValue::Effect);
    }
    if (lighting_qmk_rgb_matrix_) {
        rgb_matrix_brightness_ = qmk_value(QmkSystem::RgbMatrix, QmkValue::Brightness);
        rgb_matrix_effect_ = qmk_value(QmkSystem::RgbMatrix, QmkValue::Effect);
        rgb_matrix_effect_speed_ = qmk_value(QmkSystem::RgbMatrix, QmkValue::EffectSpeed);
        rgb_matrix_color_ = qmk_color(QmkSystem::RgbMatrix);
    }
    if (lighting_kelorgb_) {
        const Reply mode(read_lighting_value(KELORGB_GET_MODE));
        rgb_mode_ = mode.u16_le(DATA);
        rgb_speed_ = mode.u8(DATA + 2);
        rgb_hsv_ = {mode.u8(DATA + 3), mode.u8(DATA + 4), mode.u8(DATA + 5)};
    }
    link_.notifier().notify(KeyboardSection::Lighting);
}

void ProtocolLighting::set_qmk_rgblight_brightness(int value)
{
    underglow_brightness_ = value;
    send_qmk_value(QmkSystem::Rgblight, QmkValue::Brightness, {value}, PROTOCOL_RETRIES);
}

void ProtocolLighting::set_qmk_rgblight_effect(int index)
{
    underglow_effect_ = index;
    send_qmk_value(QmkSystem::Rgblight, QmkValue::Effect, {index}, PROTOCOL_RETRIES);
}

void ProtocolLighting::set_qmk_rgblight_effect_speed(int value)
{
    underglow_effect_speed_ = value;
    send_qmk_value(QmkSystem::Rgblight, QmkValue::EffectSpeed, {value}, PROTOCOL_RETRIES);
}

// The keyboard takes the colour's value as the rgblight brightness, so it
// goes first through the brightness setter. Hue and saturation are kept in
// the copy too, so that the copy (and the offline keyboard) holds the colour
// that was sent.
void ProtocolLighting::set_qmk_rgblight_color(int h, int s, int v)
{
    KeyboardNotifier::Batch batch(link_.notifier());
    set_qmk_rgblight_brightness(v);
    underglow_color_ = {h, s};
    send_qmk_value(QmkSystem::Rgblight, QmkValue::Color, {h, s}, SINGLE_ATTEMPT);
}

void ProtocolLighting::set_qmk_backlight_brightness(int value)
{
    backlight_brightness_ = value;
    send_qmk_value(QmkSystem::Backlight, QmkValue::Brightness, {value}, SINGLE_ATTEMPT);
}

void ProtocolLighting::set_qmk_backlight_effect(int value)
{
    backlight_effect_ = value;
    send_qmk_value(QmkSystem::Backlight, QmkValue::Effect, {value}, SINGLE_ATTEMPT);
}

void ProtocolLighting::set_qmk_rgb_matrix_brightness(int value)
{
    rgb_matrix_brightness_ = value;
    send_qmk_value(QmkSystem::RgbMatrix, QmkValue::Brightness, {value}, PROTOCOL_RETRIES);
}

void ProtocolLighting::set_qmk_rgb_matrix_effect(int value)
{
    rgb_matrix_effect_ = value;
    send_qmk_value(QmkSystem::RgbMatrix, QmkValue::Effect, {value}, PROTOCOL_RETRIES);
}

void ProtocolLighting::set_qmk_rgb_matrix_effect_speed(int value)
{
    rgb_matrix_effect_speed_ = value;
    send_qmk_value(QmkSystem::RgbMatrix, QmkValue::EffectSpeed, {value}, PROTOCOL_RETRIES);
}

// As for rgblight, the colour's value is the matrix brightness.
void ProtocolLighting::set_qmk_rgb_matrix_color(int h, int s, int v)
{
    KeyboardNotifier::Batch batch(link_.notifier());
    set_qmk_rgb_matrix_brightness(v);
    rgb_matrix_color_ = {h, s};
    send_qmk_value(QmkSystem::RgbMatrix, QmkValue::Color, {h, s}, SINGLE_ATTEMPT);
}

void ProtocolLighting::save_rgb()
{
    if (!uses_channels()) {
        link_.send(Request{CMD_VIA_LIGHTING_SAVE}, PROTOCOL_RETRIES);
        return;
    }
    const std::pair<bool, uint8_t> channels[] = {{lighting_qmk_backlight_, VIA_CHANNEL_BACKLIGHT},
                                                 {lighting_qmk_rgblight_, VIA_CHANNEL_RGBLIGHT},
                                                 {lighting_qmk_rgb_matrix_, VIA_CHANNEL_RGB_MATRIX}};
    for (const auto& [present, channel] : channels) {
        if (present)
            link_.send(Request{CMD_VIA_CUSTOM_SAVE, channel}, PROTOCOL_RETRIES);
    }
}

void ProtocolLighting::set_kelorgb_mode(int value)
{
    rgb_mode_ = value;
    _kelorgb_set_mode();
}

void ProtocolLighting::set_kelorgb_speed(int value)
{
    rgb_speed_ = value;
    _kelorgb_set_mode();
}

void ProtocolLighting::set_kelorgb_brightness(int value)
{
    std::get<2>(rgb_hsv_) = value;
    _kelorgb_set_mode();
}

void ProtocolLighting::set_kelorgb_color(int h, int s, int v)
{
    rgb_hsv_ = {h, s, v};
    _kelorgb_set_mode();
}

void ProtocolLighting::_kelorgb_set_mode()
{
    const auto [h, s, v] = rgb_hsv_;
    change_lighting(Request{CMD_VIA_LIGHTING_SET_VALUE, KELORGB_SET_MODE}
                        .u16_le(static_cast<uint16_t>(rgb_mode_))
                        .u8(byte_of(rgb_speed_))
                        .u8(byte_of(h))
                        .u8(byte_of(s))
                        .u8(byte_of(v)),
                    SINGLE_ATTEMPT);
}

} // namespace kelo
