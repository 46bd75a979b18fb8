#include "sim/feature_groups.h"

namespace kelo::sim {

namespace {

constexpr uint8_t MACRO_GET_COUNT = 0x0C;
constexpr uint8_t MACRO_GET_BUFFER_SIZE = 0x0D;
constexpr uint8_t MACRO_GET_BUFFER = 0x0E;
constexpr uint8_t MACRO_SET_BUFFER = 0x0F;
constexpr uint8_t MACRO_RESET = 0x10;

// A buffer request: offset u16 BE at byte 1, size at byte 3, data from byte 4.
constexpr int DATA_START = 4;
// The most data bytes a 32-byte report carries behind the header. A larger
// size would run past the report, so the firmware takes only this much.
constexpr int MAX_CHUNK = 28;

int requested_size(const QByteArray& request)
{
    return std::min<int>(static_cast<uint8_t>(request[3]), MAX_CHUNK);
}

} // namespace

// The dynamic macro buffer. Reads past its end come back as zero bytes and
// writes past its end are dropped, byte by byte, so a request that straddles
// the end still reads or writes the part inside.
void install_macro_commands(CommandTable& table)
{
    table.add_via(MACRO_GET_COUNT, [](SimState& state, const QByteArray&, QByteArray& reply) {
        reply[1] = static_cast<char>(state.macro_count);
        return true;
    });
    table.add_via(MACRO_GET_BUFFER_SIZE, [](SimState& state, const QByteArray&, QByteArray& reply) {
        put_u16_be(reply, 1, static_cast<uint16_t>(state.macro_buffer.size()));
        return true;
    });
    table.add_via(MACRO_GET_BUFFER, [](SimState& state, const QByteArray& request, QByteArray& reply) {
        const int offset = get_u16_be(request, 1);
        const int size = requested_size(request);
        for (int i = 0; i < size; ++i) {
            const int at = offset + i;
            reply[DATA_START + i] = at < state.macro_buffer.size() ? state.macro_buffer[at] : '\0';
        }
        return true;
    });
    table.add_via(MACRO_SET_BUFFER, [](SimState& state, const QByteArray& request, QByteArray&) {
        const int offset = get_u16_be(request, 1);
        const int size = requested_size(request);
        for (int i = 0; i < size && offset + i < state.macro_buffer.size(); ++i)
            state.macro_buffer[offset + i] = request[DATA_START + i];
        return true;
    });
    table.add_via(MACRO_RESET, [](SimState& state, const QByteArray&, QByteArray&) {
        state.macro_buffer.fill('\0');
        return true;
    });
}

} // namespace kelo::sim
