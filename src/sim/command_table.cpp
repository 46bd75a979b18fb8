/*
 * Routes a request to the handler registered for its command byte and builds the answer, and
 * converts the multi-byte numbers that handlers read and write. Handlers sit in three arrays
 * indexed by the byte itself, so they must be added before a request for them comes in; an empty
 * slot means an unknown command. Dispatching leaves the table unchanged, while handlers work on
 * the SimState passed to them.
 */
#include "sim/command_table.h"

#include "core/hid/transport.h"

namespace kelo::sim {

namespace {

// Reads past the end give 0, so a short message acts as if padded with zeros.
uint8_t byte_at(const QByteArray& data, int index)
{
    return index < data.size() ? static_cast<uint8_t>(data[index]) : 0;
}

} // namespace

void CommandTable::add_via(uint8_t command, Handler handler)
{
    // A second handler for the same command replaces the first.
    via_[command] = std::move(handler);
}

void CommandTable::add_extension(uint8_t sub_command, Handler handler)
{
    extension_[sub_command] = std::move(handler);
}

void CommandTable::add_bootloader(uint8_t command, FrameHandler handler)
{
    bootloader_[command] = std::move(handler);
}

QByteArray CommandTable::dispatch(SimState& state, const QByteArray& request) const
{
    const uint8_t command = byte_at(request, 0);
    QByteArray reply;
    bool handled = false;
    if (command == EXTENSION_PREFIX) {
        const Handler& handler = extension_[byte_at(request, 1)];
        // Without the extension the prefix counts as unknown, even where a handler is registered.
        if (state.extension && handler) {
            reply = QByteArray(MSG_LEN, '\0');
            handled = handler(state, request, reply);
        }
    } else if (const Handler& handler = via_[command]) {
        reply = request;
        handled = handler(state, request, reply);
    }
    // The reply is rebuilt from the request, so nothing a handler wrote before returning false
    // gets out.
    if (!handled) {
        // The firmware's answer to anything it does not know: the request
        // itself with the command byte replaced.
        reply = request;
        reply[0] = static_cast<char>(UNHANDLED);
    }
    return reply;
}

std::optional<QByteArray> CommandTable::dispatch_bootloader(SimState& state, const QByteArray& frame) const
{
    if (frame.size() < 3 || frame[0] != 'V' || frame[1] != 'C')
        return std::nullopt;
    const FrameHandler& handler = bootloader_[byte_at(frame, 2)];
    if (!handler)
        return std::nullopt;
    return handler(state, frame);
}

// The put helpers overwrite in place, so `out` must already hold the bytes they write to.
void put_u16_be(QByteArray& out, int offset, uint16_t value)
{
    out[offset] = static_cast<char>(value >> 8);
    out[offset + 1] = static_cast<char>(value);
}

void put_u32_be(QByteArray& out, int offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[offset + i] = static_cast<char>(value >> (8 * (3 - i)));
}

void put_u32_le(QByteArray& out, int offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[offset + i] = static_cast<char>(value >> (8 * i));
}

void put_u64_le(QByteArray& out, int offset, uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        out[offset + i] = static_cast<char>(value >> (8 * i));
}

uint16_t get_u16_be(const QByteArray& in, int offset)
{
    return static_cast<uint16_t>(byte_at(in, offset) << 8 | byte_at(in, offset + 1));
}

uint32_t get_u32_be(const QByteArray& in, int offset)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = value << 8 | byte_at(in, offset + i);
    return value;
}

uint32_t get_u32_le(const QByteArray& in, int offset)
{
    uint32_t value = 0;
    // The last byte is the highest, so it goes in first: bytes 01 02 00 00 give 0x0201, or 513.
    for (int i = 3; i >= 0; --i)
        value = value << 8 | byte_at(in, offset + i);
    return value;
}

} // namespace kelo::sim
