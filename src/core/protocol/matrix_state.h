#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <cstdint>
#include <map>
#include <set>
#include <utility>

namespace kelo {

// A switch of the key matrix, as (row, col).
using MatrixPosition = std::pair<int, int>;

// Whether the matrix tester can read this keyboard's switches. A product
// keyboard needs extension version KELO_PROTOCOL_MATRIX_TESTER and a matrix
// whose rows fit one reply by the rule (cols / 8 + 1) x rows <= 28. A
// keyboard of stock firmware is read in the form of its VIA version: from
// VIA 12 on row by row from an offset (any size), before that in one reply
// of ceil(cols / 8) x rows <= 28 bytes. The offline keyboard has no matrix.
bool matrix_tester_supported(int64_t kelo_protocol, int64_t via_protocol, int rows, int cols);

// The closed switches of a switch-matrix reply: rows from byte 2, each
// ceil(cols / 8) bytes of a big-endian bit field in which bit c is column c
// (column 0 is the lowest bit of the row's last byte). Rows the reply is too
// short for read as open.
std::set<MatrixPosition> decode_matrix_state(const QByteArray& reply, int rows, int cols);

// How long after one press a switch may close again before that counts as
// chatter rather than the user pressing twice: a worn or bouncing switch
// closes twice within a few milliseconds, which a poll every 20 ms sees as
// closed, open, closed on three polls in a row; no one presses a key twice
// that fast.
inline constexpr qint64 CHATTER_INTERVAL_MS = 50;

// Counts the presses of every switch over the polls of a test and which of
// them came too soon after the one before (chatter).
class SwitchPresses {
public:
    // One poll: the switches closed at `now_ms` (a monotonic clock). A switch
    // that was open at the previous poll and is closed now was pressed.
    void update(const std::set<MatrixPosition>& closed, qint64 now_ms);
    void clear();

    int presses(const MatrixPosition& position) const;
    // Presses that followed the previous press within CHATTER_INTERVAL_MS.
    int chatters(const MatrixPosition& position) const;
    // True once any switch was seen closed.
    bool any_pressed() const { return !counts_.empty(); }

private:
    struct Count {
        int presses = 0;
        int chatters = 0;
        qint64 last_press_ms = 0;
    };
    std::map<MatrixPosition, Count> counts_;
    std::set<MatrixPosition> closed_;
};

} // namespace kelo
