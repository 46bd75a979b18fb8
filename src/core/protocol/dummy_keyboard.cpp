/*
 * Stands in for a keyboard when none is attached, by answering protocol requests from memory.
 * DummyKeyboard hands an OfflineLink to Keyboard, and the link's send() picks an answer by the
 * request's first byte. Counts and sizes come from constants, and keymap, encoder and macro reads
 * give zeros whatever was written before. Lighting alone has state: the constructor fills the
 * lighting_ map with start values, writes replace them and reads return them. A request with no
 * prepared answer throws instead of getting a made-up reply.
 */
#include "core/protocol/dummy_keyboard.h"

#include "core/hid/transport.h"
#include "core/protocol/wire.h"
#include "core/util/error.h"

#include <algorithm>
#include <initializer_list>
#include <set>

namespace kelo {

namespace {

// What the offline keyboard's lighting shows until the user changes it.
constexpr uint8_t DUMMY_UNDERGLOW_BRIGHTNESS = 128;
constexpr uint8_t DUMMY_UNDERGLOW_EFFECT = 1;
constexpr uint8_t DUMMY_UNDERGLOW_EFFECT_SPEED = 5;
constexpr uint8_t DUMMY_UNDERGLOW_COLOR[] = {32, 64};
constexpr uint8_t DUMMY_BACKLIGHT_BRIGHTNESS = 42;
constexpr uint8_t DUMMY_BACKLIGHT_EFFECT = 0;
constexpr uint8_t DUMMY_RGB_MATRIX_BRIGHTNESS = 96;
constexpr uint8_t DUMMY_RGB_MATRIX_EFFECT = 1;
constexpr uint8_t DUMMY_RGB_MATRIX_EFFECT_SPEED = 128;
constexpr uint8_t DUMMY_RGB_MATRIX_COLOR[] = {170, 255};
constexpr uint8_t DUMMY_LED_MATRIX_BRIGHTNESS = 160;
constexpr uint8_t DUMMY_LED_MATRIX_EFFECT = 1;
constexpr uint8_t DUMMY_LED_MATRIX_EFFECT_SPEED = 128;
constexpr uint8_t DUMMY_AUDIO_ENABLED = 1;
constexpr uint8_t DUMMY_AUDIO_CLICKY = 0;
constexpr uint8_t DUMMY_RGB_MAXIMUM_BRIGHTNESS = 128;
constexpr uint16_t DUMMY_RGB_MODE = 2;
constexpr uint8_t DUMMY_RGB_SPEED = 90;
constexpr uint8_t DUMMY_RGB_HSV[] = {16, 32, 64};
// Kept as an ordered set because lighting_get() relies on walking the ids in ascending order when
// it answers page by page.
const std::set<uint16_t> DUMMY_RGB_EFFECTS = {1, 2, 3};

// Appends byte by byte, so a zero value still gives a one-byte array; the map keys and stored
// values depend on that exact length.
QByteArray bytes_of(std::initializer_list<uint8_t> bytes)
{
    QByteArray out;
    for (const uint8_t b : bytes)
        out.append(static_cast<char>(b));
    return out;
}

// Lighting values are addressed by a value id, or on the channel form by a
// channel (1 to 5) and a value id.
int address_length(const QByteArray& request)
{
    // The single-byte value ids in use start at 0x09, above the channel range, so one byte tells
    // the two forms apart: {0x80} is an address of length 1, {3, 1} one of length 2. A request
    // without a byte 1 counts as 0 and gets length 1.
    const auto first = static_cast<uint8_t>(request.size() > 1 ? request[1] : 0);
    return first >= VIA_CHANNEL_BACKLIGHT && first <= VIA_CHANNEL_LED_MATRIX ? 2 : 1;
}

// A reply as long as a report, `data` from `offset`, the rest zero.
QByteArray reply_with(const QByteArray& head, int offset, const QByteArray& data)
{
    QByteArray reply = head.left(offset);
    // A head shorter than `offset` is filled with zeros so that `data` still starts exactly at
    // `offset`.
    reply += QByteArray(offset - static_cast<int>(reply.size()), '\0');
    reply += data;
    // This only pads. A head and data that together exceed MSG_LEN are not cut, so callers have to
    // stay within a report.
    if (reply.size() < MSG_LEN)
        reply += QByteArray(MSG_LEN - static_cast<int>(reply.size()), '\0');
    return reply;
}

// Reading past the end gives 0, so an empty request becomes command 0, which matches no case in
// send() and throws.
uint8_t byte_at(const QByteArray& request, int offset)
{
    return offset < request.size() ? static_cast<uint8_t>(request[offset]) : 0;
}

} // namespace

OfflineLink::OfflineLink() : KeyboardLink(true)
{
    // Each key is the address exactly as it appears in a request from byte 1 on, and each value is
    // the data that follows it. Reads and writes can then share the map without knowing what a
    // value means.
    lighting_[bytes_of({QMK_RGBLIGHT_BRIGHTNESS})] = bytes_of({DUMMY_UNDERGLOW_BRIGHTNESS});
    lighting_[bytes_of({QMK_RGBLIGHT_EFFECT})] = bytes_of({DUMMY_UNDERGLOW_EFFECT});
    lighting_[bytes_of({QMK_RGBLIGHT_EFFECT_SPEED})] = bytes_of({DUMMY_UNDERGLOW_EFFECT_SPEED});
    lighting_[bytes_of({QMK_RGBLIGHT_COLOR})] = bytes_of({DUMMY_UNDERGLOW_COLOR[0], DUMMY_UNDERGLOW_COLOR[1]});
    lighting_[bytes_of({QMK_BACKLIGHT_BRIGHTNESS})] = bytes_of({DUMMY_BACKLIGHT_BRIGHTNESS});
    lighting_[bytes_of({QMK_BACKLIGHT_EFFECT})] = bytes_of({DUMMY_BACKLIGHT_EFFECT});
    lighting_[bytes_of({VIA_CHANNEL_RGB_MATRIX, VIA_QMK_BRIGHTNESS})] = bytes_of({DUMMY_RGB_MATRIX_BRIGHTNESS});
    lighting_[bytes_of({VIA_CHANNEL_RGB_MATRIX, VIA_QMK_EFFECT})] = bytes_of({DUMMY_RGB_MATRIX_EFFECT});
    lighting_[bytes_of({VIA_CHANNEL_RGB_MATRIX, VIA_QMK_EFFECT_SPEED})] = bytes_of({DUMMY_RGB_MATRIX_EFFECT_SPEED});
    lighting_[bytes_of({VIA_CHANNEL_RGB_MATRIX, VIA_QMK_COLOR})] =
        bytes_of({DUMMY_RGB_MATRIX_COLOR[0], DUMMY_RGB_MATRIX_COLOR[1]});
    lighting_[bytes_of({VIA_CHANNEL_LED_MATRIX, VIA_QMK_BRIGHTNESS})] = bytes_of({DUMMY_LED_MATRIX_BRIGHTNESS});
    lighting_[bytes_of({VIA_CHANNEL_LED_MATRIX, VIA_QMK_EFFECT})] = bytes_of({DUMMY_LED_MATRIX_EFFECT});
    lighting_[bytes_of({VIA_CHANNEL_LED_MATRIX, VIA_QMK_EFFECT_SPEED})] = bytes_of({DUMMY_LED_MATRIX_EFFECT_SPEED});
    lighting_[bytes_of({VIA_CHANNEL_AUDIO, VIA_QMK_AUDIO_ENABLE})] = bytes_of({DUMMY_AUDIO_ENABLED});
    lighting_[bytes_of({VIA_CHANNEL_AUDIO, VIA_QMK_AUDIO_CLICKY})] = bytes_of({DUMMY_AUDIO_CLICKY});
    // Multi-byte numbers are little-endian here. In the reply the version lands in bytes 2-3 and
    // the maximum brightness in byte 4.
    lighting_[bytes_of({KELORGB_GET_INFO})] =
        Request{}.u16_le(static_cast<uint16_t>(KELORGB_PROTOCOL_VERSION)).u8(DUMMY_RGB_MAXIMUM_BRIGHTNESS);
    // KELORGB_SET_MODE has the same number as KELORGB_GET_MODE, so a mode write replaces this very
    // entry and the next mode read returns it. The field order must therefore match that of the
    // write request.
    lighting_[bytes_of({KELORGB_GET_MODE})] = Request{}
                                                  .u16_le(DUMMY_RGB_MODE)
                                                  .u8(DUMMY_RGB_SPEED)
                                                  .u8(DUMMY_RGB_HSV[0])
                                                  .u8(DUMMY_RGB_HSV[1])
                                                  .u8(DUMMY_RGB_HSV[2]);
}

// The attempt count is ignored, since there is no transfer that could fail and be repeated. A
// `break` inside the switch leads to the throw at the end, so a new command needs its own return.
QByteArray OfflineLink::send(const QByteArray& request, int)
{
    const uint8_t command = byte_at(request, 0);
    switch (command) {
    case CMD_VIA_GET_LAYER_COUNT:
        // The braces forbid narrowing, so this compiles only while the layer count fits in one
        // byte.
        return reply_with(request, 1, bytes_of({DUMMY_LAYERS}));
    case CMD_VIA_MACRO_GET_COUNT:
        return reply_with(request, 1, bytes_of({DUMMY_MACRO_COUNT}));
    case CMD_VIA_MACRO_GET_BUFFER_SIZE:
        // Big-endian, unlike the lighting numbers above, because this is a plain VIA command.
        return reply_with(request, 1, Request{}.u16_be(DUMMY_MACRO_MEMORY));
    // The keymap, the encoders, the layout options and the macro buffer
    // read as empty: the echo of the request, zeros after it.
    case CMD_VIA_KEYMAP_GET_BUFFER:
    case CMD_VIA_MACRO_GET_BUFFER:
    case CMD_VIA_ENCODER_GET_KEYCODE:
        // Four echoed bytes cover the command, 16-bit offset and size of a buffer read, leaving 28
        // zero data bytes in a 32-byte report. For an encoder read the keycode sits in bytes 4-5,
        // so it reads as 0.
        return reply_with(request, 4, {});
    case CMD_VIA_GET_KEYBOARD_VALUE:
        if (byte_at(request, 1) == VIA_LAYOUT_OPTIONS)
            return reply_with(request, 2, {});
        break;
    // Writes are taken and forgotten; the jump to the bootloader is answered
    // and nothing happens.
    case CMD_VIA_SET_KEYCODE:
    case CMD_VIA_KEYMAP_SET_BUFFER:
    case CMD_VIA_ENCODER_SET_KEYCODE:
    case CMD_VIA_MACRO_SET_BUFFER:
    case CMD_VIA_JUMP_TO_BOOTLOADER:
    // Nothing is left to do for a save, as lighting_set() has already stored the value.
    case CMD_VIA_LIGHTING_SAVE:
        return reply_with(request, static_cast<int>(request.size()), {});
    case CMD_VIA_SET_KEYBOARD_VALUE:
        if (byte_at(request, 1) == VIA_LAYOUT_OPTIONS)
            return reply_with(request, static_cast<int>(request.size()), {});
        break;
    case CMD_VIA_LIGHTING_GET_VALUE:
        // The custom-value commands share these command numbers, so requests with a channel arrive
        // here too; address_length() separates the two forms.
        return lighting_get(request);
    case CMD_VIA_LIGHTING_SET_VALUE:
        lighting_set(request);
        return reply_with(request, static_cast<int>(request.size()), {});
    case CMD_VIA_KELO_PREFIX: {
        // The keyboard id reads as zeros; a settings write answers success
        // (status 0) and the settings reset is taken.
        const uint8_t sub = byte_at(request, 1);
        // Extension replies start at byte 0 without an echo, which is why reply_with() is not used
        // here. Other sub-commands fall through to the throw.
        if (sub == CMD_KELO_GET_KEYBOARD_ID || sub == CMD_KELO_QMK_SETTINGS_SET || sub == CMD_KELO_QMK_SETTINGS_RESET)
            return QByteArray(MSG_LEN, '\0');
        break;
    }
    default:
        break;
    }
    throw Error("usb_send - should not be called!");
}

// Answers a lighting read with the echoed command and address, followed by the stored data. An
// address that was neither filled in by the constructor nor written since throws.
QByteArray OfflineLink::lighting_get(const QByteArray& request) const
{
    const int length = address_length(request);
    const QByteArray address = request.mid(1, length);
    if (address == bytes_of({KELORGB_GET_SUPPORTED})) {
        // Every effect after the one the request names, then the end marker.
        const uint16_t after = Reply(request).u16_le(2);
        Request ids{};
        int places = 0;
        for (const uint16_t id : DUMMY_RGB_EFFECTS) {
            // The limit on places keeps the list within one reply; ids that do not fit are left
            // for a request naming the last id sent.
            if (id > after && places < KELORGB_EFFECTS_PER_REPLY) {
                ids.u16_le(id);
                ++places;
            }
        }
        for (; places < KELORGB_EFFECTS_PER_REPLY; ++places)
            ids.u16_le(KELORGB_END_OF_EFFECTS);
        return reply_with(request, 2, ids);
    }
    const auto value = lighting_.find(address);
    if (value == lighting_.end())
        throw Error("usb_send - should not be called!");
    return reply_with(request, 1 + length, value->second);
}

// Stores everything behind the address, including any padding the request carries. Reading it back
// puts the data at the same offset, so the reply is no longer than that write or a report,
// whichever is longer. An address not seen before is added and can be read from then on.
void OfflineLink::lighting_set(const QByteArray& request)
{
    const int length = address_length(request);
    lighting_[request.mid(1, length)] = request.mid(1 + length);
}

// The link is handed over to Keyboard as a unique_ptr, and the offline behaviour comes from it,
// not from anything done in this constructor.
DummyKeyboard::DummyKeyboard() : Keyboard(std::make_unique<OfflineLink>())
{
}

} // namespace kelo
