/*
 * Sends raw reports that start with 0xFE to a SimKeyboard and checks both the replies and the
 * settings it stores. Sub-command 0x09 lists setting ids after a cursor, 0x0A reads one, 0x0B
 * writes one and 0x0C resets them. The helpers build the requests and the starting options. A test
 * constructs its own keyboard, so writes and injected faults don't leak from one test to the next.
 */
#include "core/hid/transport.h"
#include "sim/sim_keyboard.h"

#include "support/bytes.h"

#include <gtest/gtest.h>

namespace kelo::sim {
namespace {

using test::bytes;
using test::padded;

// The zero in front is the report id, which comes on top of the MSG_LEN bytes of the message.
QByteArray report(const QByteArray& message)
{
    return QByteArray(1, '\0') + padded(message, MSG_LEN);
}

// Sixteen little-endian ids, the end marker where `ids` runs out.
QByteArray id_list(const std::vector<int>& ids)
{
    QByteArray out;
    for (int i = 0; i < 16; ++i) {
        // Unused slots become 0xFFFF, so the list fills a whole 32-byte reply however few ids
        // there are; ids past the sixteenth are left out.
        const int id = i < static_cast<int>(ids.size()) ? ids[static_cast<size_t>(i)] : 0xFFFF;
        out.append(static_cast<char>(id & 0xFF)).append(static_cast<char>(id >> 8));
    }
    return out;
}

QByteArray query(int after)
{
    // The cursor goes out low byte first: 300 is 0x012C and is sent as 2C 01.
    return report(bytes({0xFE, 0x09, after & 0xFF, after >> 8}));
}

// Protocol 4 is enough for the settings commands to be answered; with 3 they come back as unknown.
SimOptions options_with(std::vector<SimQmkSetting> settings, uint32_t kelo_protocol = 4)
{
    SimOptions options;
    options.definition = R"({"name":"Pad","matrix":{"rows":1,"cols":1}})";
    options.kelo_protocol = kelo_protocol;
    options.qmk_settings = std::move(settings);
    return options;
}

// Both ends are included. The settings are two bytes wide and hold ten times their id, so id 7
// holds 70.
std::vector<SimQmkSetting> numbered(int first, int last)
{
    std::vector<SimQmkSetting> settings;
    for (int qsid = first; qsid <= last; ++qsid)
        settings.push_back({static_cast<uint16_t>(qsid), 2, static_cast<uint32_t>(qsid * 10)});
    return settings;
}

TEST(SimQmkSettings, ListsSixteenIdsAfterTheCursorInIncreasingOrder)
{
    std::vector<SimQmkSetting> settings = numbered(1, 18);
    // Leaves a gap after 18 and needs both id bytes, so a listing that counts upwards or drops the
    // high byte would fail.
    settings.push_back({0x1234, 1, 0});
    SimKeyboard keyboard(options_with(settings));

    std::vector<int> first(16);
    for (int i = 0; i < 16; ++i)
        first[static_cast<size_t>(i)] = i + 1;
    EXPECT_EQ(keyboard.receive(query(0)), id_list(first));
    // The cursor itself is excluded: 16 was the last id of the previous page and isn't repeated.
    // Three ids remain, then thirteen end markers.
    EXPECT_EQ(keyboard.receive(query(16)), id_list({17, 18, 0x1234}));
    // The cursor need not be an id the firmware has.
    EXPECT_EQ(keyboard.receive(query(0x1000)), id_list({0x1234}));
    // A cursor on the highest id yields nothing but end markers, which tells a client that the
    // listing is over.
    EXPECT_EQ(keyboard.receive(query(0x1234)), id_list({}));
}

TEST(SimQmkSettings, TheListingFaultsMisbehaveAsDescribed)
{
    SimKeyboard keyboard(options_with(numbered(1, 20)));
    // With this fault, cursor 16 gets ids 1 to 16 again, just as cursor 0 would, so a client that
    // trusts the reply would never get further.
    keyboard.state().qmk_settings.query_fault = SimQmkQueryFault::IgnoresCursor;
    std::vector<int> first(16);
    for (int i = 0; i < 16; ++i)
        first[static_cast<size_t>(i)] = i + 1;
    EXPECT_EQ(keyboard.receive(query(16)), id_list(first));

    keyboard.state().qmk_settings.query_fault = SimQmkQueryFault::CreepsByOne;
    // All sixteen slots hold cursor + 1, here 301, although the keyboard has only ids 1 to 20. A
    // client continuing from the last id moves on by one per request.
    EXPECT_EQ(keyboard.receive(query(300)), id_list(std::vector<int>(16, 301)));
    // The next id would be 0xFFFF, which is the end marker itself, so even this fault ends here.
    EXPECT_EQ(keyboard.receive(query(0xFFFE)), id_list({}));
}

// Requests and replies are written without report id or padding; the test adds both before sending
// and comparing.
struct AnswerCase {
    const char* name;
    QByteArray request;
    QByteArray reply;
};

class SimQmkSettingsAnswer : public testing::TestWithParam<AnswerCase> {};

TEST_P(SimQmkSettingsAnswer, AnswersFromByteZero)
{
    SimKeyboard keyboard(options_with({{7, 2, 300}, {8, 1, 0x15}, {21, 4, 0x01020304}}));
    // Id 8 exists, yet reading it must give the same status 1 as an id that is unknown.
    keyboard.state().qmk_settings.failing_reads = {8};
    EXPECT_EQ(keyboard.receive(report(GetParam().request))->toHex(' '), padded(GetParam().reply, MSG_LEN).toHex(' '));
}

// Byte 0 of the reply is a status, 0 for success and 1 for failure, and a read value follows it
// low byte first: 300 is 2C 01. GetUnknownId asks for 0x0107, so matching on the low byte alone
// would wrongly find id 7. Reset expects only zeros, which shows that the request isn't echoed.
INSTANTIATE_TEST_SUITE_P(Requests, SimQmkSettingsAnswer,
                         testing::Values(AnswerCase{"GetWord", bytes({0xFE, 0x0A, 7, 0}), bytes({0x00, 0x2C, 0x01})},
                                         AnswerCase{"GetLong", bytes({0xFE, 0x0A, 21, 0}),
                                                    bytes({0x00, 0x04, 0x03, 0x02, 0x01})},
                                         AnswerCase{"GetUnknownId", bytes({0xFE, 0x0A, 7, 1}), bytes({0x01})},
                                         AnswerCase{"GetFailingRead", bytes({0xFE, 0x0A, 8, 0}), bytes({0x01})},
                                         AnswerCase{"SetKnown", bytes({0xFE, 0x0B, 7, 0, 0x10, 0x00}), bytes({0x00})},
                                         AnswerCase{"SetUnknown", bytes({0xFE, 0x0B, 9, 0, 0x10, 0x00}), bytes({0x01})},
                                         AnswerCase{"Reset", bytes({0xFE, 0x0C}), bytes({})}),
                         [](const testing::TestParamInfo<AnswerCase>& info) { return info.param.name; });

TEST(SimQmkSettings, WritesKeepTheBytesOfTheWidthAndResetRestoresDefaults)
{
    SimKeyboard keyboard(options_with({{7, 2, 200}, {8, 1, 0}, {21, 4, 0}}));
    // A reference into the live state, so the checks below see each write without fetching the
    // entries again.
    auto& entries = keyboard.state().qmk_settings.entries;

    // Id 7 is two bytes wide: 34 12 becomes 0x1234 and the trailing 0x99 must be dropped. The next
    // write does the same for one byte, with 0x77 as the surplus.
    keyboard.receive(report(bytes({0xFE, 0x0B, 7, 0, 0x34, 0x12, 0x99})));
    keyboard.receive(report(bytes({0xFE, 0x0B, 8, 0, 0x05, 0x77})));
    keyboard.receive(report(bytes({0xFE, 0x0B, 21, 0, 0x78, 0x56, 0x34, 0x12})));
    keyboard.receive(report(bytes({0xFE, 0x0B, 9, 0, 0x01})));
    EXPECT_EQ(entries.at(7).value, 0x1234u);
    EXPECT_EQ(entries.at(8).value, 0x05u);
    EXPECT_EQ(entries.at(21).value, 0x12345678u);
    EXPECT_FALSE(entries.contains(9)) << "an unknown id was created by a write";
    EXPECT_EQ(keyboard.receive(report(bytes({0xFE, 0x0A, 7, 0})))->left(3), bytes({0x00, 0x34, 0x12}));

    // Reset returns to the values given in the options, hence 200 for id 7 and not zero.
    keyboard.receive(report(bytes({0xFE, 0x0C})));
    EXPECT_EQ(entries.at(7).value, 200u);
    EXPECT_EQ(entries.at(8).value, 0u);
    EXPECT_EQ(entries.at(21).value, 0u);
}

TEST(SimQmkSettings, FirmwareBeforeVersionFourDoesNotKnowTheCommands)
{
    SimKeyboard keyboard(options_with({{7, 2, 200}}, 3));
    // Below protocol 4 the request comes back with only byte 0 changed, to 0xFF. The loop includes
    // a write of 1 to id 7 and a reset; the value 200 checked afterwards shows that the write had
    // no effect.
    for (int sub : {0x09, 0x0A, 0x0B, 0x0C})
        EXPECT_EQ(keyboard.receive(report(bytes({0xFE, sub, 7, 0, 1}))), padded(bytes({0xFF, sub, 7, 0, 1}), MSG_LEN))
            << sub;
    EXPECT_EQ(keyboard.state().qmk_settings.entries.at(7).value, 200u);
}

TEST(SimQmkSettings, TheDefaultFirmwareHasTheUsualSettings)
{
    // Leaves qmk_settings unset, so the keyboard falls back on its built-in list instead of having
    // no settings.
    SimOptions options;
    options.definition = R"({"name":"Pad","matrix":{"rows":1,"cols":1}})";
    SimKeyboard keyboard(options);
    const auto& entries = keyboard.state().qmk_settings.entries;
    ASSERT_EQ(entries.size(), 22u);
    EXPECT_EQ(entries.at(7).value, 200u);
    EXPECT_EQ(entries.at(7).width, 2);
    EXPECT_EQ(entries.at(21).width, 4);
}

} // namespace
} // namespace kelo::sim
