#include "core/protocol/matrix_state.h"

#include <gtest/gtest.h>

namespace kelo {
namespace {

struct SupportCase {
    int64_t kelo_protocol;
    int64_t via_protocol;
    int rows;
    int cols;
    bool supported;
};

TEST(MatrixState, WhichKeyboardsTheTesterCanRead)
{
    for (const SupportCase& c : {
             // Product keyboards: (cols / 8 + 1) x rows <= 28.
             SupportCase{3, 9, 4, 14, true},
             SupportCase{3, 9, 10, 24, false},
             SupportCase{6, 9, 14, 16, false}, // 42 by the rule, though 28 bytes would hold it
             SupportCase{6, 9, 14, 7, true},
             SupportCase{6, 9, 15, 8, false}, // 8 columns count 2 bytes by the rule: 30
             SupportCase{2, 9, 4, 4, false},  // below the tester's extension version
             // Stock firmware: the real byte count before VIA 12, any size from VIA 12 on.
             SupportCase{-1, 11, 14, 8, true},
             SupportCase{-1, 9, 10, 24, false},
             SupportCase{-1, 12, 10, 24, true},
             SupportCase{-1, 12, 32, 32, true},
             // The offline keyboard, and a keyboard without a matrix.
             SupportCase{-1, -1, 4, 4, false},
             SupportCase{6, 9, 0, 0, false},
         }) {
        EXPECT_EQ(matrix_tester_supported(c.kelo_protocol, c.via_protocol, c.rows, c.cols), c.supported)
            << c.kelo_protocol << "/" << c.via_protocol << " " << c.rows << "x" << c.cols;
    }
}

struct DecodeCase {
    QByteArray rows_bytes;
    int rows;
    int cols;
    std::set<MatrixPosition> closed;
};

TEST(MatrixState, DecodesRowsAsBigEndianBitFields)
{
    for (const DecodeCase& c : {
             DecodeCase{QByteArray::fromHex("0201"), 1, 10, {{0, 0}, {0, 9}}},
             DecodeCase{QByteArray::fromHex("81"), 1, 8, {{0, 0}, {0, 7}}},
             DecodeCase{QByteArray::fromHex("0500"
                                            "0000"
                                            "0280"),
                        3,
                        16,
                        {{0, 8}, {0, 10}, {2, 7}, {2, 9}}},
             DecodeCase{QByteArray::fromHex("010000"
                                            "800000"),
                        2,
                        24,
                        {{0, 16}, {1, 23}}},
             // Bits beyond the matrix's columns are not switches.
             DecodeCase{QByteArray::fromHex("ff"), 1, 3, {{0, 0}, {0, 1}, {0, 2}}},
             // A reply too short for the last row reads it as open.
             DecodeCase{QByteArray::fromHex("01"), 2, 4, {{0, 0}}},
         }) {
        const QByteArray reply = QByteArray::fromHex("0203") + c.rows_bytes;
        EXPECT_EQ(decode_matrix_state(reply, c.rows, c.cols), c.closed) << c.rows_bytes.toHex().toStdString();
    }
}

TEST(MatrixState, CountsPressesAndChatter)
{
    SwitchPresses presses;
    const MatrixPosition held{0, 0};
    const MatrixPosition typed{0, 1};
    const MatrixPosition worn{1, 0};
    // (time, closed) for polls 20 ms apart: one switch held throughout,
    // one pressed twice as fast as a person does, one that closes, opens
    // for a single poll and closes again.
    const std::vector<std::pair<qint64, std::set<MatrixPosition>>> polls{
        {0, {held, typed, worn}}, {20, {held, typed}}, {40, {held, worn}},  {60, {held}}, {80, {held}},
        {100, {held, typed}},     {120, {held}},       {140, {held, worn}},
    };
    for (const auto& [time, closed] : polls)
        presses.update(closed, time);

    EXPECT_EQ(presses.presses(held), 1);
    EXPECT_EQ(presses.chatters(held), 0);
    EXPECT_EQ(presses.presses(typed), 2);
    EXPECT_EQ(presses.chatters(typed), 0) << "100 ms between presses is a person";
    EXPECT_EQ(presses.presses(worn), 3);
    EXPECT_EQ(presses.chatters(worn), 1) << "closed again 40 ms after it closed";
    EXPECT_EQ(presses.presses({5, 5}), 0);
    EXPECT_TRUE(presses.any_pressed());

    presses.clear();
    EXPECT_FALSE(presses.any_pressed());
    EXPECT_EQ(presses.presses(worn), 0);
}

} // namespace
} // namespace kelo
