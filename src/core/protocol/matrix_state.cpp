/*
 * Decides whether a keyboard's matrix can be read, decodes a reply into the set of closed
 * switches, and counts presses over successive sets. SwitchPresses::update compares each set with
 * the one before, so it needs the complete set every time and polls in time order.
 */
#include "core/protocol/matrix_state.h"

#include "core/protocol/constants.h"
#include "core/protocol/via_features.h"

namespace kelo {

namespace {

// Bytes of the reply that carry matrix rows, by the rule the program has
// always used for its own keyboards.
constexpr int MATRIX_REPLY_BYTES = 28;
constexpr int MATRIX_FIRST_BYTE = 2;

int row_bytes(int cols)
{
    // Rounds up: 8 columns take 1 byte, 9 take 2.
    return (cols + 7) / 8;
}

} // namespace

bool matrix_tester_supported(int64_t kelo_protocol, int64_t via_protocol, int rows, int cols)
{
    if (rows <= 0 || cols <= 0)
        return false;
    // Not the same as row_bytes when cols is a multiple of 8: 16 columns count as 3 bytes here, so
    // 9 rows fit and 10 do not.
    if (kelo_protocol >= 0)
        return kelo_protocol >= KELO_PROTOCOL_MATRIX_TESTER && (cols / 8 + 1) * rows <= MATRIX_REPLY_BYTES;
    if (!is_stock_via(kelo_protocol, via_protocol))
        return false;
    return stock_via_at_least(kelo_protocol, via_protocol, VIA_PROTOCOL_CUSTOM_VALUES) ||
           row_bytes(cols) * rows <= MATRIX_REPLY_BYTES;
}

std::set<MatrixPosition> decode_matrix_state(const QByteArray& reply, int rows, int cols)
{
    std::set<MatrixPosition> closed;
    const int size = row_bytes(cols);
    for (int row = 0; row < rows; ++row) {
        const int start = MATRIX_FIRST_BYTE + row * size;
        for (int col = 0; col < cols; ++col) {
            const int at = start + size - 1 - col / 8;
            // Goes on instead of stopping, since higher columns lie in earlier bytes and may still
            // be inside the reply.
            if (at >= reply.size())
                continue;
            if (static_cast<uint8_t>(reply[at]) & (1u << (col % 8)))
                closed.emplace(row, col);
        }
    }
    return closed;
}

void SwitchPresses::update(const std::set<MatrixPosition>& closed, qint64 now_ms)
{
    for (const MatrixPosition& position : closed) {
        if (closed_.count(position))
            continue;
        Count& count = counts_[position];
        // Without the test for an earlier press, a first press at 30 ms would count as chatter
        // against the initial 0.
        if (count.presses > 0 && now_ms - count.last_press_ms <= CHATTER_INTERVAL_MS)
            ++count.chatters;
        ++count.presses;
        count.last_press_ms = now_ms;
    }
    closed_ = closed;
}

void SwitchPresses::clear()
{
    counts_.clear();
    closed_.clear();
}

int SwitchPresses::presses(const MatrixPosition& position) const
{
    // Uses find because an inserted entry would make any_pressed true.
    const auto found = counts_.find(position);
    return found == counts_.end() ? 0 : found->second.presses;
}

int SwitchPresses::chatters(const MatrixPosition& position) const
{
    const auto found = counts_.find(position);
    return found == counts_.end() ? 0 : found->second.chatters;
}

} // namespace kelo
