#include "sim/feature_groups.h"

#include "core/hid/transport.h"

#include <algorithm>
#include <set>

namespace kelo::sim {

namespace {

constexpr uint8_t GET_KEYBOARD_VALUE = 0x02;
constexpr uint8_t SET_KEYBOARD_VALUE = 0x03;
constexpr uint8_t LAYOUT_OPTIONS = 0x02;
constexpr uint8_t SWITCH_MATRIX_STATE = 0x03;
constexpr uint8_t KEYCODES_VERSION = 0x06;
constexpr int KEYCODES_VERSION_SINCE = 13;
// The matrix bitmap starts behind the command and value id.
constexpr int MATRIX_FIRST_BYTE = 2;

// Stock firmware from VIA 12 on: byte 2 of the request names the first row;
// the rows follow from byte 3, as many whole rows as fit in 28 bytes.
constexpr int MATRIX_OFFSET_SINCE = 12;
constexpr int MATRIX_OFFSET_FIRST_BYTE = 3;
constexpr int MATRIX_OFFSET_ROW_BYTES = 28;

// Rows `first_row` ... `first_row + row_count - 1` in order from `first_byte`,
// each ceil(cols / 8) bytes of a big-endian bit field (column 0 is the
// lowest bit of the row's last byte); rows that do not fit the reply are
// left out.
void put_matrix(const SimState& state, QByteArray& reply, int first_byte, int first_row, int row_count)
{
    const int row_size = (state.cols + 7) / 8;
    std::set<std::pair<int, int>> closed = state.pressed;
    if (state.matrix_reads % 2 == 1)
        closed.insert(state.bouncing.begin(), state.bouncing.end());
    for (const auto& [row, col] : closed) {
        if (row < first_row || row >= first_row + row_count || row >= state.rows || col < 0 || col >= state.cols)
            continue;
        const int at = first_byte + (row - first_row) * row_size + (row_size - 1 - col / 8);
        if (at >= MSG_LEN)
            continue;
        reply[at] = static_cast<char>(static_cast<uint8_t>(reply[at]) | (1 << (col % 8)));
    }
}

void put_matrix_state(SimState& state, const QByteArray& request, QByteArray& reply)
{
    if (!state.stock_via_at_least(MATRIX_OFFSET_SINCE) || request[2] == 0)
        ++state.matrix_reads;
    if (!state.stock_via_at_least(MATRIX_OFFSET_SINCE)) {
        reply.replace(MATRIX_FIRST_BYTE, MSG_LEN - MATRIX_FIRST_BYTE, QByteArray(MSG_LEN - MATRIX_FIRST_BYTE, '\0'));
        put_matrix(state, reply, MATRIX_FIRST_BYTE, 0, state.rows);
        return;
    }
    const int row_size = std::max(1, (state.cols + 7) / 8);
    reply.replace(MATRIX_OFFSET_FIRST_BYTE, MSG_LEN - MATRIX_OFFSET_FIRST_BYTE,
                  QByteArray(MSG_LEN - MATRIX_OFFSET_FIRST_BYTE, '\0'));
    put_matrix(state, reply, MATRIX_OFFSET_FIRST_BYTE, static_cast<uint8_t>(request[2]),
               MATRIX_OFFSET_ROW_BYTES / row_size);
}

} // namespace

// Layout options (32-bit big-endian) and the switch matrix state, which a
// locked keyboard keeps to itself.
void install_keyboard_value_commands(CommandTable& table)
{
    table.add_via(GET_KEYBOARD_VALUE, [](SimState& state, const QByteArray& request, QByteArray& reply) {
        switch (static_cast<uint8_t>(request[1])) {
        case LAYOUT_OPTIONS:
            put_u32_be(reply, 2, state.layout_options);
            return true;
        case SWITCH_MATRIX_STATE:
            if (state.extension && !state.unlocked)
                return false;
            put_matrix_state(state, request, reply);
            return true;
        case KEYCODES_VERSION:
            if (!state.stock_via_at_least(KEYCODES_VERSION_SINCE))
                return false;
            put_u32_be(reply, 2, state.keycodes_version);
            return true;
        default:
            return false;
        }
    });
    table.add_via(SET_KEYBOARD_VALUE, [](SimState& state, const QByteArray& request, QByteArray&) {
        if (static_cast<uint8_t>(request[1]) != LAYOUT_OPTIONS)
            return false;
        state.layout_options = get_u32_be(request, 2);
        return true;
    });
}

} // namespace kelo::sim
