#include "sim/feature_groups.h"

#include "core/hid/transport.h"

#include <algorithm>

namespace kelo::sim {

namespace {

constexpr uint8_t SET_KEYCODE = 0x05;
constexpr uint8_t KEYMAP_GET_BUFFER = 0x12;
constexpr uint8_t KEYMAP_SET_BUFFER = 0x13;
// Bytes of a buffer reply behind the command, offset and size.
constexpr int BUFFER_DATA = MSG_LEN - 4;

uint8_t u8(const QByteArray& request, int offset)
{
    return static_cast<uint8_t>(request[offset]);
}

} // namespace

// The keymap as the firmware serves it: one flat buffer of big-endian 16-bit
// keycodes read and written in pieces, and single entries written by
// position.
void install_keymap_commands(CommandTable& table)
{
    table.add_via(KEYMAP_GET_BUFFER, [](SimState& state, const QByteArray& request, QByteArray& reply) {
        // A piece never reaches beyond the reply; bytes past the end of the
        // keymap read as zero, as the firmware never reads outside it.
        const int offset = get_u16_be(request, 1);
        const int size = std::min<int>(u8(request, 3), BUFFER_DATA);
        const auto buffer_size = static_cast<int64_t>(state.keymap.size()) * 2;
        for (int i = 0; i < size; ++i) {
            const int64_t at = int64_t{offset} + i;
            uint8_t value = 0;
            if (at < buffer_size) {
                const uint16_t keycode = state.keymap[static_cast<size_t>(at / 2)];
                value = static_cast<uint8_t>(at % 2 == 0 ? keycode >> 8 : keycode);
            }
            reply[4 + i] = static_cast<char>(value);
        }
        return true;
    });
    table.add_via(KEYMAP_SET_BUFFER, [](SimState& state, const QByteArray& request, QByteArray& reply) {
        // Bytes past the end of the keymap are dropped, as the firmware
        // never writes outside it. The same guards as for single entries
        // hold: nothing changes in storage that cannot be written, and no
        // entry becomes the bootloader keycode while the keyboard is locked.
        if (!state.keymap_buffer_writes)
            return false;
        const int offset = get_u16_be(request, 1);
        const int size = std::min<int>(u8(request, 3), BUFFER_DATA);
        const auto buffer_size = static_cast<int64_t>(state.keymap.size()) * 2;
        const bool reset_refused = !state.unlocked && state.extension;
        for (int64_t at = offset - offset % 2; at < int64_t{offset} + size && at < buffer_size; at += 2) {
            const auto entry = static_cast<size_t>(at / 2);
            uint16_t keycode = state.keymap[entry];
            for (int half = 0; half < 2; ++half) {
                const int64_t byte = at + half;
                if (byte < offset || byte >= int64_t{offset} + size)
                    continue;
                const auto value = static_cast<uint8_t>(request[static_cast<int>(4 + byte - offset)]);
                keycode = half == 0 ? static_cast<uint16_t>((keycode & 0x00FF) | (value << 8))
                                    : static_cast<uint16_t>((keycode & 0xFF00) | value);
            }
            if (!state.keymap_read_only && !(keycode == state.reset_keycode() && reset_refused))
                state.keymap[entry] = keycode;
        }
        (void)reply;
        return true;
    });
    table.add_via(SET_KEYCODE, [](SimState& state, const QByteArray& request, QByteArray& reply) {
        // Positions outside the matrix are ignored; the bootloader keycode
        // is refused while the keyboard is locked. Either way the request
        // comes back as its own answer.
        const int index = state.keymap_index(u8(request, 1), u8(request, 2), u8(request, 3));
        const uint16_t keycode = get_u16_be(request, 4);
        if (index >= 0 && !state.keymap_read_only &&
            !(keycode == state.reset_keycode() && !state.unlocked && state.extension))
            state.keymap[static_cast<size_t>(index)] = keycode;
        (void)reply;
        return true;
    });
}

} // namespace kelo::sim
