#include "sim/feature_groups.h"

#include "core/hid/transport.h"

#include <algorithm>

namespace kelo::sim {

namespace {

constexpr uint8_t SET_KEYCODE = 0x05;
constexpr uint8_t KEYMAP_GET_BUFFER = 0x12;
// Bytes of a buffer reply behind the command, offset and size.
constexpr int BUFFER_DATA = MSG_LEN - 4;

uint8_t u8(const QByteArray& request, int offset)
{
    return static_cast<uint8_t>(request[offset]);
}

} // namespace

// The keymap as the firmware serves it: one flat buffer of big-endian 16-bit
// keycodes read in pieces, and single entries written by position.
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
