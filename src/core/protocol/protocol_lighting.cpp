/*
 * Keeps a copy of a keyboard's lighting values, fills it by request and reply over the link, and
 * sends changes back. Control starts with reload_persistent_rgb, which sets the flags that tell
 * which systems exist; reload_rgb relies on those flags to decide what to read. QMK requests pass
 * through qmk_request, which picks the lighting or channel form, and readers use the same choice
 * to find the data in a reply. Setters store first, then send through change_lighting, which
 * notifies listeners of the Lighting section. KeloRGB goes its own way, with one combined request
 * for mode, speed and colour.
 */
#include "core/protocol/protocol_lighting.h"

#include "core/definition/definition_lighting.h"
#include "core/protocol/keyboard_notifier.h"
#include "core/protocol/via_features.h"
#include "core/protocol/wire.h"
#include "core/util/error.h"

#include <nlohmann/json.hpp>

#include <QDebug>

#include <algorithm>
#include <iterator>
#include <string>

namespace kelo {

namespace {

// Lighting replies echo the command and value id; the data starts behind
// them. Channel replies echo the channel as well.
constexpr int DATA = 2;
constexpr int CHANNEL_DATA = 3;

// Requests sent without retry: a lost reply fails them at once.
constexpr int SINGLE_ATTEMPT = 1;

// Keeps the low eight bits: 256 goes out as 0 and -1 as 255. The setters store the uncut int, so
// the copy matches what was sent only for values from 0 to 255.
uint8_t byte_of(int value)
{
    return static_cast<uint8_t>(value);
}

// Ends the reads of a system its firmware does not have.
struct MissingLighting {};

// The text goes into log messages only. The switch has no default, so a compiler can warn when a
// new enumerator is left out; the return after it serves values outside the enumeration.
const char* system_name(QmkLighting system)
{
    switch (system) {
    case QmkLighting::Backlight:
        return "backlight";
    case QmkLighting::Rgblight:
        return "underglow (rgblight)";
    case QmkLighting::RgbMatrix:
        return "RGB matrix";
    case QmkLighting::Audio:
        return "audio";
    case QmkLighting::LedMatrix:
        return "LED matrix";
    }
    return "lighting";
}

// The systems that exist only as channel values.
bool channel_only(QmkLighting system)
{
    return system == QmkLighting::RgbMatrix || system == QmkLighting::Audio || system == QmkLighting::LedMatrix;
}

} // namespace

// Uses the lighting form whatever uses_channels says, so its callers, the KeloRGB reads, take
// their data from DATA on.
QByteArray ProtocolLighting::read_lighting_value(uint8_t value_id)
{
    return link_.send(Request{CMD_VIA_LIGHTING_GET_VALUE, value_id}, PROTOCOL_RETRIES);
}

// The notification follows the send, so a send that throws tells listeners nothing, although the
// setter has already changed the copy.
void ProtocolLighting::change_lighting(const QByteArray& request, int retries)
{
    link_.send(request, retries);
    link_.notifier().notify(KeyboardSection::Lighting);
}

// Both early returns leave the flags of an earlier call standing; they are not reset to false
// first.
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
    lighting_qmk_led_matrix_ = systems.led_matrix;
    lighting_qmk_audio_ = systems.audio;
    lighting_kelorgb_ = systems.kelorgb;
    // With channels in use, every system the definition names can be reached. A negative VIA
    // protocol number also keeps the flags as named. In the remaining case, such as stock firmware
    // at VIA 11, the three channel-only systems are dropped below.
    if (uses_channels() || link_.via_protocol() < 0)
        return;
    // The loop holds pointers to the members, so that clearing *flag at its end changes the member
    // itself and named() then answers false for that system.
    for (bool* flag : {&lighting_qmk_rgb_matrix_, &lighting_qmk_led_matrix_, &lighting_qmk_audio_}) {
        if (!*flag)
            continue;
        // The address tells which system the flag belongs to. Audio is what remains after two
        // comparisons, so a fourth flag in the list would need a branch of its own.
        const QmkLighting system = flag == &lighting_qmk_rgb_matrix_   ? QmkLighting::RgbMatrix
                                   : flag == &lighting_qmk_led_matrix_ ? QmkLighting::LedMatrix
                                                                       : QmkLighting::Audio;
        // The first arg fills both places marked %1, so three arguments serve four places.
        qInfo().noquote() << QStringLiteral("The definition names %1, which needs VIA protocol %2; this keyboard "
                                            "speaks %3, so its %1 is not offered")
                                 .arg(QLatin1String(system_name(system)))
                                 .arg(VIA_PROTOCOL_CUSTOM_VALUES)
                                 .arg(link_.via_protocol());
        *flag = false;
    }
}

// Reports the flag alone. A system found missing in the firmware still counts as named, which is
// why read_system and save_rgb test missing_ as well.
bool ProtocolLighting::named(QmkLighting system) const
{
    switch (system) {
    case QmkLighting::Backlight:
        return lighting_qmk_backlight_;
    case QmkLighting::Rgblight:
        return lighting_qmk_rgblight_;
    case QmkLighting::RgbMatrix:
        return lighting_qmk_rgb_matrix_;
    case QmkLighting::Audio:
        return lighting_qmk_audio_;
    case QmkLighting::LedMatrix:
        return lighting_qmk_led_matrix_;
    }
    return false;
}

bool ProtocolLighting::uses_channels() const
{
    return stock_via_at_least(link_.kelo_protocol(), link_.via_protocol(), VIA_PROTOCOL_CUSTOM_VALUES);
}

// RGB matrix, LED matrix and audio exist only as channel values, so they
// always take that form (a keyboard of older firmware never has them; the
// offline keyboard keeps them in memory).
bool ProtocolLighting::channel_form(QmkSystem system) const
{
    return uses_channels() || channel_only(system);
}

// Builds the bytes up to the data: command, channel and value id in the channel form, command and
// value id otherwise. The value and channel ids are looked up by enum position, so the tables must
// keep the order of QmkLighting and QmkValue. For example, RgbMatrix with EffectSpeed takes index
// 2 in both tables.
Request ProtocolLighting::qmk_request(uint8_t command, QmkSystem system, QmkValue value) const
{
    if (channel_form(system)) {
        static constexpr uint8_t channel_ids[] = {VIA_CHANNEL_BACKLIGHT, VIA_CHANNEL_RGBLIGHT, VIA_CHANNEL_RGB_MATRIX,
                                                  VIA_CHANNEL_AUDIO, VIA_CHANNEL_LED_MATRIX};
        static constexpr uint8_t value_ids[] = {VIA_QMK_BRIGHTNESS, VIA_QMK_EFFECT, VIA_QMK_EFFECT_SPEED,
                                                VIA_QMK_COLOR};
        // AudioEnable and AudioClicky equal Brightness (0) and Effect (1) in QmkValue, so they
        // pick the first two value ids. The build fails if the audio ids ever stop matching those.
        static_assert(VIA_QMK_AUDIO_ENABLE == VIA_QMK_BRIGHTNESS && VIA_QMK_AUDIO_CLICKY == VIA_QMK_EFFECT);
        return Request{command, channel_ids[static_cast<int>(system)], value_ids[static_cast<int>(value)]};
    }
    // Only backlight and rgblight get this far, the others having taken the channel form. For
    // backlight, any value but Brightness yields the effect id.
    if (system == QmkSystem::Backlight)
        return Request{command, value == QmkValue::Brightness ? QMK_BACKLIGHT_BRIGHTNESS : QMK_BACKLIGHT_EFFECT};
    static constexpr uint8_t rgblight_ids[] = {QMK_RGBLIGHT_BRIGHTNESS, QMK_RGBLIGHT_EFFECT, QMK_RGBLIGHT_EFFECT_SPEED,
                                               QMK_RGBLIGHT_COLOR};
    return Request{command, rgblight_ids[static_cast<int>(value)]};
}

// Checks byte 0 before anyone decodes the reply, so that a refusal is not taken for a value. It
// must run inside read_system, which catches the MissingLighting thrown here.
QByteArray ProtocolLighting::qmk_read(QmkSystem system, QmkValue value)
{
    QByteArray reply = link_.send(qmk_request(CMD_VIA_LIGHTING_GET_VALUE, system, value), PROTOCOL_RETRIES);
    if (!reply.isEmpty() && static_cast<uint8_t>(reply[0]) == VIA_UNHANDLED) {
        // insert reports true only when the system was not in the set yet, which limits the
        // warning to one per system until missing_ is cleared.
        if (missing_.insert(system).second)
            qWarning().noquote() << QStringLiteral("The definition names %1, but the keyboard's firmware answers it as "
                                                   "unknown: it was built without %1, which is not offered")
                                        .arg(QLatin1String(system_name(system)));
        throw MissingLighting{};
    }
    return reply;
}

int ProtocolLighting::qmk_value(QmkSystem system, QmkValue value)
{
    // The offset must follow the same choice as qmk_request: the value is at byte 3 in the channel
    // form and at byte 2 otherwise.
    return Reply(qmk_read(system, value)).u8(channel_form(system) ? CHANNEL_DATA : DATA);
}

std::pair<int, int> ProtocolLighting::qmk_color(QmkSystem system)
{
    // Hue and saturation come from one reply, in neighbouring bytes, so the pair belongs to a
    // single moment.
    const Reply reply(qmk_read(system, QmkValue::Color));
    const int data = channel_form(system) ? CHANNEL_DATA : DATA;
    return {reply.u8(data), reply.u8(data + 1)};
}

// A system found missing stays so until the keyboard is opened again: its
// firmware does not change under a connection.
template <typename Reads>
void ProtocolLighting::read_system(QmkSystem system, Reads&& reads)
{
    if (!named(system) || missing_.contains(system))
        return;
    // Only MissingLighting is swallowed. Other errors, such as a lost reply, leave through
    // reload_rgb, and the systems after this one stay unread. Values stored before a refusal are
    // kept.
    try {
        reads();
    } catch (const MissingLighting&) {
    }
}

void ProtocolLighting::send_qmk_value(QmkSystem system, QmkValue value, std::initializer_list<int> data, int retries)
{
    // The data bytes follow the ids in list order: a colour in the channel form goes out as
    // command, channel, value id, hue, saturation.
    Request request = qmk_request(CMD_VIA_LIGHTING_SET_VALUE, system, value);
    for (const int byte : data)
        request.u8(byte_of(byte));
    change_lighting(request, retries);
}

void ProtocolLighting::reload_persistent_rgb(const std::optional<nlohmann::ordered_json>& definition)
{
    // Clearing comes first so that reload_rgb asks again for systems the firmware refused earlier.
    // This method has to run before reload_rgb, which reads only what the flags name.
    missing_.clear();
    set_lighting_flags(definition);
    // Listeners are told here too, since the flags may have changed even though nothing was read.
    if (!lighting_kelorgb_) {
        link_.notifier().notify(KeyboardSection::Lighting);
        return;
    }

    const Reply info(read_lighting_value(KELORGB_GET_INFO));
    // The version takes bytes 2 and 3, low byte first, and the brightness limit byte 4.
    rgb_version_ = info.u16_le(DATA);
    // Throwing here skips the limit, the effect list and the notification. rgb_version_ already
    // holds the refused number by then.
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
    // Starting over from {0} drops effects of an earlier listing. If a request below throws, the
    // set holds just what was gathered up to then.
    rgb_supported_effects_ = {0};
    int cursor = 0;
    // Ends once the cursor reaches 0xFFFF. With effects 1 to 17, the first reply brings 1 to 15
    // and the cursor becomes 15; the second brings 16, 17 and fillers, so the cursor becomes
    // 0xFFFF.
    for (int queries = 0; cursor < KELORGB_END_OF_EFFECTS; ++queries) {
        // The limit works out as (65535 + 14) / 15 = 4369. Testing it before the send means that
        // no more than 4369 requests go out.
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
            // Fifteen two-byte ids start at bytes 2, 4 and so on up to 30, so they reach to byte
            // 31 of the reply.
            const int id = reply.u16_le(DATA + 2 * place);
            if (id != KELORGB_END_OF_EFFECTS)
                rgb_supported_effects_.insert(id);
            // The filler is kept out of the set but counts here: it lifts largest to 0xFFFF, and
            // that is what ends the loop.
            largest = std::max(largest, id);
        }
        // A first reply of nothing but zeros stops here too, as 0 is not above the cursor's 0, and
        // leaves only effect 0.
        if (largest <= cursor) {
            qWarning().noquote() << QStringLiteral("KeloRGB effect listing stopped: the reply after effect %1 names "
                                                   "no higher effect; keeping the %2 effects gathered")
                                        .arg(QString::number(cursor), QString::number(rgb_supported_effects_.size()));
            return;
        }
        cursor = largest;
    }
}

// Each system is read in its own read_system call, so a refusal by one does not keep the next from
// being read. Listeners get one notification at the end, when all the reads are through.
void ProtocolLighting::reload_rgb()
{
    read_system(QmkSystem::Rgblight, [this] {
        underglow_brightness_ = qmk_value(QmkSystem::Rgblight, QmkValue::Brightness);
        underglow_effect_ = qmk_value(QmkSystem::Rgblight, QmkValue::Effect);
        underglow_effect_speed_ = qmk_value(QmkSystem::Rgblight, QmkValue::EffectSpeed);
        underglow_color_ = qmk_color(QmkSystem::Rgblight);
    });
    read_system(QmkSystem::Backlight, [this] {
        backlight_brightness_ = qmk_value(QmkSystem::Backlight, QmkValue::Brightness);
        backlight_effect_ = qmk_value(QmkSystem::Backlight, QmkValue::Effect);
    });
    read_system(QmkSystem::RgbMatrix, [this] {
        rgb_matrix_brightness_ = qmk_value(QmkSystem::RgbMatrix, QmkValue::Brightness);
        rgb_matrix_effect_ = qmk_value(QmkSystem::RgbMatrix, QmkValue::Effect);
        rgb_matrix_effect_speed_ = qmk_value(QmkSystem::RgbMatrix, QmkValue::EffectSpeed);
        rgb_matrix_color_ = qmk_color(QmkSystem::RgbMatrix);
    });
    // The LED matrix has no colour to read, unlike the RGB matrix.
    read_system(QmkSystem::LedMatrix, [this] {
        led_matrix_brightness_ = qmk_value(QmkSystem::LedMatrix, QmkValue::Brightness);
        led_matrix_effect_ = qmk_value(QmkSystem::LedMatrix, QmkValue::Effect);
        led_matrix_effect_speed_ = qmk_value(QmkSystem::LedMatrix, QmkValue::EffectSpeed);
    });
    read_system(QmkSystem::Audio, [this] {
        audio_enabled_ = qmk_value(QmkSystem::Audio, QmkValue::AudioEnable);
        audio_clicky_ = qmk_value(QmkSystem::Audio, QmkValue::AudioClicky);
    });
    if (lighting_kelorgb_) {
        // One reply carries the whole state: mode in bytes 2 and 3, speed in 4, then hue,
        // saturation and value in 5 to 7. _kelorgb_set_mode sends them in the same order.
        const Reply mode(read_lighting_value(KELORGB_GET_MODE));
        rgb_mode_ = mode.u16_le(DATA);
        rgb_speed_ = mode.u8(DATA + 2);
        rgb_hsv_ = {mode.u8(DATA + 3), mode.u8(DATA + 4), mode.u8(DATA + 5)};
    }
    link_.notifier().notify(KeyboardSection::Lighting);
}

// Ties each number to its system, its value id, the member that holds it and the number of
// attempts, so that set_qmk_number can serve all the one-number setters.
const ProtocolLighting::QmkNumberSetting& ProtocolLighting::number_setting(QmkNumber number)
{
    using P = ProtocolLighting;
    // In QmkNumber's order.
    static const QmkNumberSetting settings[] = {
        {QmkSystem::Rgblight, QmkValue::Brightness, &P::underglow_brightness_, PROTOCOL_RETRIES},
        {QmkSystem::Rgblight, QmkValue::Effect, &P::underglow_effect_, PROTOCOL_RETRIES},
        {QmkSystem::Rgblight, QmkValue::EffectSpeed, &P::underglow_effect_speed_, PROTOCOL_RETRIES},
        {QmkSystem::Backlight, QmkValue::Brightness, &P::backlight_brightness_, SINGLE_ATTEMPT},
        {QmkSystem::Backlight, QmkValue::Effect, &P::backlight_effect_, SINGLE_ATTEMPT},
        {QmkSystem::RgbMatrix, QmkValue::Brightness, &P::rgb_matrix_brightness_, PROTOCOL_RETRIES},
        {QmkSystem::RgbMatrix, QmkValue::Effect, &P::rgb_matrix_effect_, PROTOCOL_RETRIES},
        {QmkSystem::RgbMatrix, QmkValue::EffectSpeed, &P::rgb_matrix_effect_speed_, PROTOCOL_RETRIES},
        {QmkSystem::LedMatrix, QmkValue::Brightness, &P::led_matrix_brightness_, PROTOCOL_RETRIES},
        {QmkSystem::LedMatrix, QmkValue::Effect, &P::led_matrix_effect_, PROTOCOL_RETRIES},
        {QmkSystem::LedMatrix, QmkValue::EffectSpeed, &P::led_matrix_effect_speed_, PROTOCOL_RETRIES},
        {QmkSystem::Audio, QmkValue::AudioEnable, &P::audio_enabled_, PROTOCOL_RETRIES},
        {QmkSystem::Audio, QmkValue::AudioClicky, &P::audio_clicky_, PROTOCOL_RETRIES},
    };
    // Compares only the count, AudioClicky being 12 and the rows 13. Two swapped rows would pass
    // and send a value to the wrong place, so a new enumerator needs its row at the same position.
    static_assert(std::size(settings) == static_cast<std::size_t>(QmkNumber::AudioClicky) + 1);
    return settings[static_cast<int>(number)];
}

void ProtocolLighting::set_qmk_number(QmkNumber number, int value)
{
    const QmkNumberSetting& setting = number_setting(number);
    // held is a pointer to member: set_qmk_backlight_effect(1) writes 1 to backlight_effect_ here,
    // then sends it with a single attempt.
    this->*setting.held = value;
    send_qmk_value(setting.system, setting.value, {value}, setting.retries);
}

// The keyboard takes the colour's value as the rgblight brightness, so it
// goes first through the brightness setter. Hue and saturation are kept in
// the copy too, so that the copy (and the offline keyboard) holds the colour
// that was sent.
void ProtocolLighting::set_qmk_rgblight_color(int h, int s, int v)
{
    // Both sends below notify the Lighting section; the batch lives to the end of the method and
    // so spans the two.
    KeyboardNotifier::Batch batch(link_.notifier());
    // If this send throws, the new hue and saturation are neither stored nor sent, while the copy
    // already has the new brightness.
    set_qmk_rgblight_brightness(v);
    underglow_color_ = {h, s};
    send_qmk_value(QmkSystem::Rgblight, QmkValue::Color, {h, s}, SINGLE_ATTEMPT);
}

// As for rgblight, the colour's value is the matrix brightness.
void ProtocolLighting::set_qmk_rgb_matrix_color(int h, int s, int v)
{
    // Spans the two notifications, as in set_qmk_rgblight_color.
    KeyboardNotifier::Batch batch(link_.notifier());
    set_qmk_rgb_matrix_brightness(v);
    rgb_matrix_color_ = {h, s};
    send_qmk_value(QmkSystem::RgbMatrix, QmkValue::Color, {h, s}, SINGLE_ATTEMPT);
}

void ProtocolLighting::save_rgb()
{
    // Outside the channel form one request without a system id covers the save.
    if (!uses_channels()) {
        link_.send(Request{CMD_VIA_LIGHTING_SAVE}, PROTOCOL_RETRIES);
        return;
    }
    const std::pair<QmkLighting, uint8_t> channels[] = {{QmkLighting::Backlight, VIA_CHANNEL_BACKLIGHT},
                                                        {QmkLighting::Rgblight, VIA_CHANNEL_RGBLIGHT},
                                                        {QmkLighting::RgbMatrix, VIA_CHANNEL_RGB_MATRIX},
                                                        {QmkLighting::Audio, VIA_CHANNEL_AUDIO},
                                                        {QmkLighting::LedMatrix, VIA_CHANNEL_LED_MATRIX}};
    // Saves go out one after another, and an error from one leaves the channels after it unsaved.
    // No notification follows, because saving changes no value in the copy.
    for (const auto& [system, channel] : channels) {
        if (named(system) && !missing_in_firmware(system))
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

// Hue and saturation stay as stored and travel again with the new brightness.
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

// Each KeloRGB setter changes its part of the copy and resends the whole state, so the other parts
// must be current. Call reload_rgb first: until then mode and speed are -1, which would go out as
// 0xFFFF and 255.
void ProtocolLighting::_kelorgb_set_mode()
{
    const auto [h, s, v] = rgb_hsv_;
    // The mode goes low byte first, so 0x0102 is sent as 02 01. The other four values take one
    // byte each, cut by byte_of.
    change_lighting(Request{CMD_VIA_LIGHTING_SET_VALUE, KELORGB_SET_MODE}
                        .u16_le(static_cast<uint16_t>(rgb_mode_))
                        .u8(byte_of(rgb_speed_))
                        .u8(byte_of(h))
                        .u8(byte_of(s))
                        .u8(byte_of(v)),
                    SINGLE_ATTEMPT);
}

} // namespace kelo
