/*
 * Checks how the simulated keyboard answers the commands 0xFE 0x0D that read and write its tap
 * dance, combo and key override tables. No process or socket is involved: a request is framed by
 * report(), handed to SimKeyboard::receive() through answer(), and the reply compared with literal
 * bytes or with the keyboard's state. tables_options() supplies the small tables that the expected
 * bytes are derived from, so changing it means changing those bytes too. The third request byte
 * selects the operation: 0 asks for the counts, 1, 3 and 5 read an entry, 2, 4 and 6 write one.
 */
#include "core/hid/transport.h"
#include "sim/sim_keyboard.h"

#include "support/bytes.h"

#include <gtest/gtest.h>

namespace kelo::sim {
namespace {

using test::bytes;
using test::padded;

// Puts a zero byte in front of the padded message, the framing that receive() is given throughout
// these tests.
QByteArray report(const QByteArray& message)
{
    return QByteArray(1, '\0') + padded(message, MSG_LEN);
}

// Two tap dances, three combos and one key override: different counts, so that a swapped pair
// would show. The entries left as {} are the empty ones.
SimOptions tables_options(uint32_t kelo_protocol = 6)
{
    SimOptions options;
    options.definition = R"({"name":"Pad","matrix":{"rows":1,"cols":2}})";
    options.kelo_protocol = kelo_protocol;
    options.dynamic.tap_dance = {{0x0004, 0x0105, 0x2006, 0x0007, 200}, {}};
    options.dynamic.combo = {{{0x0004, 0x0005, 0, 0}, 0x0029}, {}, {}};
    options.dynamic.key_override = {{0x0004, 0x0005, 0x8001, 0x02, 0x10, 0x20, 0x81}};
    return options;
}

// A missing reply fails the test but comes back as an empty array, so callers that index the
// result depend on a reply being there.
QByteArray answer(SimKeyboard& keyboard, const QByteArray& message)
{
    const std::optional<QByteArray> reply = keyboard.receive(report(message));
    EXPECT_TRUE(reply.has_value());
    return reply.value_or(QByteArray());
}

// `name` becomes the suffix of the generated test name.
struct GetCase {
    const char* name;
    QByteArray request;
    QByteArray reply;
};

class SimDynamicAnswerTest : public testing::TestWithParam<GetCase> {};

TEST_P(SimDynamicAnswerTest, AnswersFromByteZero)
{
    SimKeyboard keyboard(tables_options());
    // Compared as hexadecimal text so that a failure prints readable bytes.
    EXPECT_EQ(answer(keyboard, GetParam().request).toHex(' '), padded(GetParam().reply, MSG_LEN).toHex(' '));
}

// A read answers with a status byte and then the record, its 16-bit values low byte first: 0x0105
// appears as 05 01 and the number 200 as C8 00. The counts come without a status. An unknown
// operation gets its request back with 0xFF as first byte.
INSTANTIATE_TEST_SUITE_P(
    Operations, SimDynamicAnswerTest,
    testing::Values(GetCase{"Counts", bytes({0xFE, 0x0D, 0x00}), bytes({2, 3, 1})},
                    GetCase{"TapDanceRecordLittleEndian", bytes({0xFE, 0x0D, 0x01, 0x00}),
                            bytes({0x00, 0x04, 0x00, 0x05, 0x01, 0x06, 0x20, 0x07, 0x00, 0xC8, 0x00})},
                    GetCase{"ComboRecord", bytes({0xFE, 0x0D, 0x03, 0x00}),
                            bytes({0x00, 0x04, 0x00, 0x05, 0x00, 0, 0, 0, 0, 0x29, 0x00})},
                    GetCase{"KeyOverrideRecord", bytes({0xFE, 0x0D, 0x05, 0x00}),
                            bytes({0x00, 0x04, 0x00, 0x05, 0x00, 0x01, 0x80, 0x02, 0x10, 0x20, 0x81})},
                    GetCase{"EmptyEntry", bytes({0xFE, 0x0D, 0x03, 0x02}), bytes({0x00})},
                    // An index the firmware does not have: status -1 and no record.
                    GetCase{"TapDanceBeyondCount", bytes({0xFE, 0x0D, 0x01, 0x02}), bytes({0xFF})},
                    GetCase{"KeyOverrideBeyondCount", bytes({0xFE, 0x0D, 0x05, 0xFF}), bytes({0xFF})},
                    GetCase{"UnknownOperationIsUnhandled", bytes({0xFE, 0x0D, 0x07, 0x00}),
                            bytes({0xFF, 0x0D, 0x07, 0x00})}),
    [](const testing::TestParamInfo<GetCase>& info) { return info.param.name; });

TEST(SimDynamicTest, SetStoresTheRecordAndTheGetAnswersIt)
{
    SimKeyboard keyboard(tables_options());
    // The same ten bytes suit all three tables but split differently: five 16-bit values for a tap
    // dance or combo, three 16-bit values and four single bytes for a key override. The last two
    // bytes, 2C 01, are thus 0x12C, or 300, in the first two cases and separate fields in the
    // third.
    const QByteArray record = bytes({0x10, 0x00, 0x11, 0x01, 0x12, 0x00, 0x13, 0x00, 0x2C, 0x01});

    // The writes go to the last entry of each table: index 1 of 2, 2 of 3 and 0 of 1.
    answer(keyboard, bytes({0xFE, 0x0D, 0x02, 0x01}) + record);
    answer(keyboard, bytes({0xFE, 0x0D, 0x04, 0x02}) + record);
    answer(keyboard, bytes({0xFE, 0x0D, 0x06, 0x00}) + record);

    EXPECT_EQ(keyboard.state().dynamic.tap_dance[1], (SimTapDance{0x10, 0x111, 0x12, 0x13, 300}));
    EXPECT_EQ(keyboard.state().dynamic.combo[2], (SimCombo{{0x10, 0x111, 0x12, 0x13}, 0x12C}));
    EXPECT_EQ(keyboard.state().dynamic.key_override[0], (SimKeyOverride{0x10, 0x111, 0x12, 0x13, 0x00, 0x2C, 0x01}));
    EXPECT_EQ(answer(keyboard, bytes({0xFE, 0x0D, 0x01, 0x01})), padded(bytes({0x00}) + record, MSG_LEN));
    EXPECT_EQ(answer(keyboard, bytes({0xFE, 0x0D, 0x05, 0x00})), padded(bytes({0x00}) + record, MSG_LEN));
}

TEST(SimDynamicTest, SetBeyondTheCountChangesNothing)
{
    SimKeyboard keyboard(tables_options());
    const SimDynamicEntries before = keyboard.state().dynamic;

    // Index 2 is the first one past a table of two entries.
    const QByteArray reply = answer(keyboard, bytes({0xFE, 0x0D, 0x02, 0x02, 0x10, 0x00}));

    EXPECT_EQ(static_cast<uint8_t>(reply[0]), DYNAMIC_STATUS_FAILED);
    EXPECT_EQ(keyboard.state().dynamic.tap_dance, before.tap_dance);
    // The size is checked as well, because a write past the end must not make the table grow.
    EXPECT_EQ(keyboard.state().dynamic.tap_dance.size(), 2u);
}

struct FirewallCase {
    const char* name;
    uint8_t operation;
    int reset_at; // byte offset of the reset keycode in the record
    bool refused_while_locked;
};

class SimDynamicFirewallTest : public testing::TestWithParam<FirewallCase> {};

TEST_P(SimDynamicFirewallTest, TheResetKeycodeWhereItActsNeedsAnUnlockedKeyboard)
{
    // Both lock states run, so a refusal is shown to come from the lock and not from the record.
    for (const bool unlocked : {false, true}) {
        SimOptions options = tables_options(5);
        options.unlocked = unlocked;
        SimKeyboard keyboard(options);
        QByteArray record(10, '\0');
        // Sets the high byte of a value stored low byte first, which makes the keycode 0x5C00.
        record[GetParam().reset_at + 1] = 0x5C; // RESET of the generation extension version 5 selects
        // The read operation is one below its write: 2 and 1, 4 and 3, 6 and 5.
        const uint8_t get = GetParam().operation - 1;

        const QByteArray reply = answer(keyboard, bytes({0xFE, 0x0D, GetParam().operation, 0x00}) + record);

        const bool refused = GetParam().refused_while_locked && !unlocked;
        EXPECT_EQ(static_cast<uint8_t>(reply[0]), refused ? DYNAMIC_STATUS_FAILED : DYNAMIC_STATUS_OK) << unlocked;
        // Skips the status byte and takes the ten record bytes. Entry 0 of each table starts out
        // different from `record`, so equality means that the write went through.
        const QByteArray stored = answer(keyboard, bytes({0xFE, 0x0D, get, 0x00})).mid(1, 10);
        EXPECT_EQ(stored == record, !refused) << unlocked;
    }
}

// Offsets count bytes in the record, so offset 6 is the fourth 16-bit value and 8 the fifth.
// Keycodes that a combo or override waits for are accepted while locked; those it produces are
// refused.
INSTANTIATE_TEST_SUITE_P(
    Fields, SimDynamicFirewallTest,
    testing::Values(FirewallCase{"TapDanceOnTap", 2, 0, true}, FirewallCase{"TapDanceOnTapHold", 2, 6, true},
                    FirewallCase{"ComboInput", 4, 2, false}, FirewallCase{"ComboOutput", 4, 8, true},
                    FirewallCase{"KeyOverrideTrigger", 6, 0, false}, FirewallCase{"KeyOverrideReplacement", 6, 2, true},
                    // Bytes 4-5 of a key override are its layer mask, not a keycode.
                    FirewallCase{"KeyOverrideLayers", 6, 4, false}),
    [](const testing::TestParamInfo<FirewallCase>& info) { return info.param.name; });

TEST(SimDynamicTest, AnInjectedStatusReplacesTheAnswerOfThatEntryOnly)
{
    SimOptions options = tables_options();
    // The key is the pair of read operation and index: the second combo here. The last two checks
    // below change one half of the pair at a time.
    options.dynamic.get_status[{3, 1}] = 7;
    SimKeyboard keyboard(options);

    EXPECT_EQ(answer(keyboard, bytes({0xFE, 0x0D, 0x03, 0x01})), padded(bytes({7}), MSG_LEN));
    EXPECT_EQ(static_cast<uint8_t>(answer(keyboard, bytes({0xFE, 0x0D, 0x03, 0x00}))[0]), DYNAMIC_STATUS_OK);
    EXPECT_EQ(static_cast<uint8_t>(answer(keyboard, bytes({0xFE, 0x0D, 0x01, 0x01}))[0]), DYNAMIC_STATUS_OK);
}

TEST(SimDynamicTest, FirmwareOlderThanTheTablesDoesNotKnowTheCommand)
{
    SimKeyboard keyboard(tables_options(3));
    // The reply has the same form as for an unknown operation: the request with 0xFF in its first
    // byte.
    EXPECT_EQ(answer(keyboard, bytes({0xFE, 0x0D, 0x00})), padded(bytes({0xFF, 0x0D, 0x00}), MSG_LEN));
}

TEST(SimDynamicTest, CountsStopAt255)
{
    SimOptions options = tables_options();
    options.dynamic = dynamic_entries_pattern(0, 0, 0);
    // A count has one byte in the reply; 300 cut down to a byte would read as 44, so it is capped
    // at 255 instead.
    options.dynamic.combo.resize(300);
    SimKeyboard keyboard(options);

    EXPECT_EQ(answer(keyboard, bytes({0xFE, 0x0D, 0x00})), padded(bytes({0, 255, 0}), MSG_LEN));
}

} // namespace
} // namespace kelo::sim
