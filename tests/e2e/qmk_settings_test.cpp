/*
 * Runs the QMK settings operations of Keyboard against a simulated firmware and compares the
 * requests it received, the values it holds and the copy the keyboard object keeps. A reload lists
 * the qsids page by page, then reads one by one those the settings definition knows. A set checks
 * the value, stores it in the copy and then sends it; a reset is sent alone and leaves the copy as
 * it was until the next reload. Tests that count all requests either use settings_connection,
 * which does not load the keyboard, or clear the request log after open.
 */
#include "core/protocol/dummy_keyboard.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/qmk_settings_definition.h"
#include "core/util/error.h"
#include "support/bytes.h"
#include "support/log_capture.h"
#include "support/sim_connection.h"
#include "support/test_data.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace kelo {
namespace {

using test::bytes;
using test::padded;
using test::sim_options_for;
using test::SimConnection;

const QString SMALL = QStringLiteral("definition/small.json");

// The firmware's default settings with qsids first..last.
std::vector<sim::SimQmkSetting> firmware_settings(int first, int last)
{
    // Both ends are included, so firmware_settings(8, 8) gives qsid 8 alone; a qsid without a
    // default setting is left out silently.
    std::vector<sim::SimQmkSetting> settings;
    for (const sim::SimQmkSetting& setting : sim::default_qmk_settings())
        if (setting.qsid >= first && setting.qsid <= last)
            settings.push_back(setting);
    return settings;
}

sim::SimOptions options_with(std::vector<sim::SimQmkSetting> settings, uint32_t kelo_protocol = 6)
{
    sim::SimOptions options = sim_options_for(SMALL);
    options.kelo_protocol = kelo_protocol;
    options.qmk_settings = std::move(settings);
    return options;
}

// The settings requests the firmware received (report id dropped), in order.
std::vector<QByteArray> settings_requests(const sim::SimKeyboard& keyboard, int sub_command)
{
    std::vector<QByteArray> requests;
    // Byte 0 of a report is its id, so the prefix 0xFE is byte 1 and the sub-command byte 2. The
    // casts matter: where char is signed, 0xFE would compare as a negative number and match
    // nothing.
    for (const auto& request : keyboard.request_log())
        if (static_cast<uint8_t>(request.report[1]) == CMD_VIA_KELO_PREFIX &&
            static_cast<uint8_t>(request.report[2]) == sub_command)
            requests.push_back(request.report.mid(1));
    return requests;
}

// Reads the qsid from bytes 2 and 3, low byte first: 2C 01 is 0x012C, qsid 300. It expects a
// request from settings_requests, with the report id already dropped.
int qsid_of(const QByteArray& request)
{
    return static_cast<uint8_t>(request[2]) | static_cast<uint8_t>(request[3]) << 8;
}

std::set<int> qsids_of(const std::vector<QByteArray>& requests)
{
    std::set<int> qsids;
    for (const QByteArray& request : requests)
        qsids.insert(qsid_of(request));
    return qsids;
}

std::set<int> range(int first, int last)
{
    std::set<int> out;
    for (int i = first; i <= last; ++i)
        out.insert(i);
    return out;
}

// A connection on an already loaded keyboard of the given extension version,
// for the settings operations alone.
std::unique_ptr<Keyboard> settings_connection(SimConnection& link, int64_t kelo_protocol = 6)
{
    // With connect() in place of open() nothing is loaded, so the version has to be set by hand;
    // it decides whether reload_settings asks the firmware at all.
    auto keyboard = link.connect();
    keyboard->link().set_kelo_protocol(kelo_protocol);
    return keyboard;
}

TEST(QmkSettingsReload, ListsInPagesOfSixteenAndReadsWhatTheKeyboardHolds)
{
    SimConnection link(options_with(firmware_settings(1, 18)));
    // The values depend on the qsid, so one stored under the wrong qsid shows: qsid 7 gets 7 * 37
    // = 259. The mask keeps a one-byte setting within its width, where 8 * 37 = 296 becomes 40.
    // This has to come before open(), which reads the values.
    for (auto& [qsid, entry] : link.sim->state().qmk_settings.entries)
        entry.value = (qsid * 37u) & (entry.width == 1 ? 0xFF : 0xFFFF);

    const auto keyboard = link.open();

    // A 32-byte reply has room for sixteen two-byte qsids. The first brings 1 to 16, so the second
    // query asks from 16 on and gets 17, 18 and the end of the listing; a third is not needed.
    const auto queries = settings_requests(*link.sim, CMD_KELO_QMK_SETTINGS_QUERY);
    ASSERT_EQ(queries.size(), 2u);
    EXPECT_EQ(queries[0], padded(bytes({0xFE, 0x09, 0, 0}), 32));
    EXPECT_EQ(queries[1], padded(bytes({0xFE, 0x09, 16, 0}), 32)) << "the second query asks after the largest qsid";
    EXPECT_EQ(keyboard->qmk_settings().supported_settings(), range(1, 18));

    std::map<int, int64_t> held;
    for (const auto& [qsid, entry] : link.sim->state().qmk_settings.entries)
        held[qsid] = entry.value;
    EXPECT_EQ(keyboard->qmk_settings().settings(), held);

    const auto gets = settings_requests(*link.sim, CMD_KELO_QMK_SETTINGS_GET);
    // Together with the set of qsids below, the count rules out that one setting was read twice or
    // another skipped.
    EXPECT_EQ(gets.size(), 18u) << "one read per setting";
    EXPECT_EQ(qsids_of(gets), range(1, 18));
    EXPECT_EQ(gets.front(), padded(bytes({0xFE, 0x0A, 1, 0}), 32));
}

TEST(QmkSettingsReload, QsidsTheDefinitionLacksAreListedButNeverRead)
{
    // The test depends on the definition not knowing these two qsids, so it stops here if that
    // changes.
    ASSERT_FALSE(QmkSettingsDefinition::current()->is_qsid_supported(300));
    ASSERT_FALSE(QmkSettingsDefinition::current()->is_qsid_supported(0x1234));
    SimConnection link(options_with({{7, 2, 250}, {300, 2, 9}, {0x1234, 4, 1}}));

    const auto keyboard = link.open();

    EXPECT_EQ(keyboard->qmk_settings().supported_settings(), (std::set<int>{7, 300, 0x1234}));
    EXPECT_EQ(keyboard->qmk_settings().settings(), (std::map<int, int64_t>{{7, 250}}));
    EXPECT_EQ(qsids_of(settings_requests(*link.sim, CMD_KELO_QMK_SETTINGS_GET)), std::set<int>{7});
}

// A failed read does not end the reload: qsid 8 stays in the list but has no entry among the
// values, and 7 still gets its default of 200. Code that looks up a listed qsid must allow for a
// missing value.
TEST(QmkSettingsReload, AFailedReadLeavesTheQsidWithoutValue)
{
    SimConnection link(options_with(firmware_settings(7, 8)));
    link.sim->state().qmk_settings.failing_reads = {8};

    const auto keyboard = link.open();

    EXPECT_EQ(keyboard->qmk_settings().supported_settings(), (std::set<int>{7, 8}));
    EXPECT_EQ(keyboard->qmk_settings().settings(), (std::map<int, int64_t>{{7, 200}}));
}

TEST(QmkSettingsReload, ValuesOfEveryWidthAreDecodedLittleEndian)
{
    SimConnection link(options_with(firmware_settings(1, 22)));
    auto& entries = link.sim->state().qmk_settings.entries;
    entries.at(5).value = 0xAB;        // one byte
    entries.at(7).value = 0x1234;      // two bytes
    entries.at(8).value = 0x15;        // a bit field without width
    // As an unsigned number this is 2147487745; decoding it through a signed 32-bit value would
    // make it negative.
    entries.at(21).value = 0x80001001; // four bytes, top bit set

    const auto keyboard = link.open();

    EXPECT_EQ(keyboard->qmk_settings().settings().at(5), 0xAB);
    EXPECT_EQ(keyboard->qmk_settings().settings().at(7), 0x1234);
    EXPECT_EQ(keyboard->qmk_settings().settings().at(8), 0x15);
    EXPECT_EQ(keyboard->qmk_settings().settings().at(21), 0x80001001);
}

TEST(QmkSettingsReload, KeyboardsWithoutTheSettingsCommandsAreNotAsked)
{
    // Extension version 3: the firmware would not know the commands.
    SimConnection old_firmware(options_with(firmware_settings(1, 22), 3));
    const auto old_keyboard = old_firmware.open();
    EXPECT_EQ(old_keyboard->kelo_protocol(), 3);
    EXPECT_TRUE(old_keyboard->qmk_settings().supported_settings().empty());
    EXPECT_TRUE(old_keyboard->qmk_settings().settings().empty());
    for (int sub : {0x09, 0x0A, 0x0B, 0x0C})
        EXPECT_TRUE(settings_requests(*old_firmware.sim, sub).empty()) << sub;

    // A keyboard whose definition was handed in has no extension at all.
    SimConnection sideloaded(options_with(firmware_settings(1, 22)));
    const auto via_keyboard = sideloaded.open(nlohmann::ordered_json::parse(test::read_data(SMALL).toStdString()));
    // Version -1 stands for no extension, and the settings commands are held back although this
    // firmware has settings to list.
    EXPECT_EQ(via_keyboard->kelo_protocol(), -1);
    EXPECT_TRUE(via_keyboard->qmk_settings().supported_settings().empty());
    for (int sub : {0x09, 0x0A, 0x0B, 0x0C})
        EXPECT_TRUE(settings_requests(*sideloaded.sim, sub).empty()) << sub;
}

TEST(QmkSettingsReload, EmptiesWhatAnEarlierReloadFound)
{
    SimConnection link(options_with(firmware_settings(1, 22)));
    const auto keyboard = link.open();
    ASSERT_EQ(keyboard->qmk_settings().supported_settings().size(), 22u);

    // The setting vanishes from the firmware between two reloads. A reload that only added to the
    // old copy would keep qsid 7 and its value, so both the list and the values must start empty.
    link.sim->state().qmk_settings.entries.erase(7);
    keyboard->reload_settings();
    EXPECT_FALSE(keyboard->qmk_settings().supported_settings().contains(7));
    EXPECT_FALSE(keyboard->qmk_settings().settings().contains(7));
    EXPECT_EQ(keyboard->qmk_settings().settings().size(), 21u);
}

// Listings that would never end: each stops with one warning, keeping the
// qsids found so far, and what the definition knows of them is still read.
struct BrokenListing {
    const char* name;
    sim::SimQmkQueryFault fault;
    size_t queries;
    int largest_listed;
    // How many of the listed qsids got a value; smaller than the listing where the definition
    // knows only some of them.
    size_t read;
    const char* warning;
};

class QmkSettingsBrokenListing : public testing::TestWithParam<BrokenListing> {};

TEST_P(QmkSettingsBrokenListing, StopsWithAWarningAndReadsWhatWasListed)
{
    const BrokenListing& c = GetParam();
    SimConnection link(options_with(firmware_settings(1, 22)));
    link.sim->state().qmk_settings.query_fault = c.fault;
    const auto keyboard = settings_connection(link);

    // The capture starts after connecting, so the one warning expected below comes from the
    // reload.
    test::LogCapture log;
    keyboard->reload_settings();

    EXPECT_EQ(settings_requests(*link.sim, CMD_KELO_QMK_SETTINGS_QUERY).size(), c.queries);
    EXPECT_EQ(keyboard->qmk_settings().supported_settings(), range(1, c.largest_listed));
    EXPECT_EQ(keyboard->qmk_settings().settings().size(), c.read);
    ASSERT_EQ(log.texts(QtWarningMsg).size(), 1);
    EXPECT_EQ(log.texts(QtWarningMsg).front(), c.warning);
}

// In the first case the second query brings 1 to 16 again, the largest qsid stays 16, and the
// listing stops. In the second, 4096 queries bring 4096 qsids, of which 22 are known and read. The
// limit follows from 65536 possible qsids at 16 per reply, which is 4096 queries.
INSTANTIATE_TEST_SUITE_P(
    Faults, QmkSettingsBrokenListing,
    testing::Values(
        // The second reply repeats the first: asking again would never end.
        BrokenListing{"DoesNotAdvance", sim::SimQmkQueryFault::IgnoresCursor, 2, 16, 16,
                      "QMK settings listing does not advance after qsid 16; using the 16 settings found"},
        // One new qsid per reply never reaches the end marker; an honest
        // listing of every possible qsid needs as many queries as allowed.
        BrokenListing{"NeverEnds", sim::SimQmkQueryFault::CreepsByOne, QMK_SETTINGS_MAX_QUERIES,
                      QMK_SETTINGS_MAX_QUERIES, 22,
                      "QMK settings listing has not ended after 4096 queries; using the 4096 settings found"}),
    [](const testing::TestParamInfo<BrokenListing>& info) { return info.param.name; });

struct SetCase {
    const char* name;
    int qsid;
    int64_t value;
    QByteArray value_bytes;
};

class QmkSettingsSet : public testing::TestWithParam<SetCase> {};

// One set must show up in three places: the request, the keyboard's copy and the firmware. The
// expected request has a fixed high qsid byte of 0, so the cases need a qsid below 256.
TEST_P(QmkSettingsSet, StoresSendsTheValueAtItsWidthAndReturnsTheStatus)
{
    const SetCase& c = GetParam();
    SimConnection link(options_with(firmware_settings(1, 22)));
    const auto keyboard = settings_connection(link);

    EXPECT_EQ(keyboard->qmk_settings_set(c.qsid, c.value), 0);

    const auto sets = settings_requests(*link.sim, CMD_KELO_QMK_SETTINGS_SET);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].toHex(' '), padded(bytes({0xFE, 0x0B, c.qsid, 0}) + c.value_bytes, 32).toHex(' '));
    EXPECT_EQ(keyboard->qmk_settings().settings().at(c.qsid), c.value);
    EXPECT_EQ(link.sim->state().qmk_settings.entries.at(static_cast<uint16_t>(c.qsid)).value, c.value);
}

// The bytes are listed low byte first: 300 is 0x012C and goes out as 2C 01, and 0x1081 in a
// four-byte field as 81 10 00 00. The value 255 is the largest that one byte can hold.
INSTANTIATE_TEST_SUITE_P(Widths, QmkSettingsSet,
                         testing::Values(SetCase{"IntegerOfTwoBytes", 7, 300, bytes({0x2C, 0x01})},
                                         SetCase{"IntegerOfOneByte", 5, 255, bytes({0xFF})},
                                         SetCase{"BitFieldWithoutWidthIsOneByte", 8, 0x11, bytes({0x11})},
                                         SetCase{"BitFieldOfFourBytes", 21, 0x1081, bytes({0x81, 0x10, 0x00, 0x00})},
                                         SetCase{"Zero", 2, 0, bytes({0x00, 0x00})}),
                         [](const testing::TestParamInfo<SetCase>& info) { return info.param.name; });

// A refusal by the firmware comes back as status 1, not as an exception, and the copy keeps the
// value the firmware did not take. A caller has to look at the status to notice that the two
// differ.
TEST(QmkSettingsSetTest, TheStatusOfAKeyboardThatRefusesIsReturned)
{
    // The definition knows qsid 7; this firmware does not have it.
    SimConnection link(options_with(firmware_settings(8, 8)));
    const auto keyboard = settings_connection(link);

    EXPECT_EQ(keyboard->qmk_settings_set(7, 100), 1);
    EXPECT_EQ(keyboard->qmk_settings().settings().at(7), 100) << "the value is stored before it is sent";
    EXPECT_FALSE(link.sim->state().qmk_settings.entries.contains(7));
}

struct RefusedSet {
    const char* name;
    int qsid;
    int64_t value;
    const char* message;
};

class QmkSettingsRefusedSet : public testing::TestWithParam<RefusedSet> {};

// The value is checked before it is stored or sent, so a refusal here leaves neither a request nor
// a changed copy. A refusal by the firmware is different, as it comes after the value was stored.
TEST_P(QmkSettingsRefusedSet, SendsAndStoresNothing)
{
    const RefusedSet& c = GetParam();
    SimConnection link(options_with(firmware_settings(1, 22)));
    const auto keyboard = link.open();
    const std::map<int, int64_t> before = keyboard->qmk_settings().settings();
    link.sim->clear_request_log();

    try {
        keyboard->qmk_settings_set(c.qsid, c.value);
        FAIL() << "the value was accepted";
    } catch (const Error& e) {
        EXPECT_EQ(e.message().toStdString(), c.message);
    }
    EXPECT_EQ(link.sim->request_count(), 0u);
    EXPECT_EQ(keyboard->qmk_settings().settings(), before);
}

// 65536 is one more than two bytes can hold, and 256 one more than one byte can. A qsid the
// definition lacks has no width to check against and gets a message of its own.
INSTANTIATE_TEST_SUITE_P(
    Values, QmkSettingsRefusedSet,
    testing::Values(RefusedSet{"TooWideForTwoBytes", 7, 65536,
                               "value 65536 does not fit the 2 byte(s) of QMK setting 7"},
                    RefusedSet{"TooWideForABitField", 8, 256, "value 256 does not fit the 1 byte(s) of QMK setting 8"},
                    RefusedSet{"Negative", 7, -5, "value -5 does not fit the 2 byte(s) of QMK setting 7"},
                    RefusedSet{"UnknownQsid", 999, 1, "QMK setting 999 is not in the settings definition"}),
    [](const testing::TestParamInfo<RefusedSet>& info) { return info.param.name; });

TEST(QmkSettingsReset, PutsTheKeyboardBackToItsDefaultsAndLeavesTheCopy)
{
    SimConnection link(options_with(firmware_settings(1, 22)));
    const auto keyboard = link.open();
    // Both values differ from the defaults, 200 and 0, so the reset has something to undo.
    keyboard->qmk_settings_set(7, 321);
    keyboard->qmk_settings_set(21, 0x3);
    link.sim->clear_request_log();

    keyboard->qmk_settings_reset();

    ASSERT_EQ(link.sim->request_count(), 1u);
    EXPECT_EQ(link.sim->request_log()[0].report.mid(1), padded(bytes({0xFE, 0x0C}), 32));
    EXPECT_EQ(link.sim->state().qmk_settings.entries.at(7).value, 200u);
    EXPECT_EQ(link.sim->state().qmk_settings.entries.at(21).value, 0u);
    EXPECT_EQ(keyboard->qmk_settings().settings().at(7), 321) << "the copy waits for a reload";

    keyboard->reload_settings();
    EXPECT_EQ(keyboard->qmk_settings().settings().at(7), 200);
    EXPECT_EQ(keyboard->qmk_settings().settings().at(21), 0);
}

TEST(QmkSettingsAttempts, QueryAndSetTryTwentyTimesResetOnce)
{
    SimConnection link(options_with(firmware_settings(1, 22)));
    const auto keyboard = settings_connection(link);
    link.sim->faults().never_answer = true;

    EXPECT_THROW(keyboard->reload_settings(), Error);
    // The log needs no clearing before this, as settings_connection sends nothing. The reload
    // gives up at its first query, so all twenty reports are that one request.
    EXPECT_EQ(link.sim->request_count(), 20u);

    link.sim->clear_request_log();
    EXPECT_THROW(keyboard->qmk_settings_set(7, 1), Error);
    EXPECT_EQ(link.sim->request_count(), 20u);

    link.sim->clear_request_log();
    EXPECT_THROW(keyboard->qmk_settings_reset(), Error);
    EXPECT_EQ(link.sim->request_count(), 1u);
}

TEST(QmkSettingsAttempts, ALostReplyIsAskedAgain)
{
    SimConnection link(options_with(firmware_settings(7, 8)));
    const auto keyboard = settings_connection(link);
    // Reports 1 (the query) and 3 (the first read) go unanswered.
    link.sim->faults().drop_every = 2;

    // Report 2 repeats the query and report 4 the read of qsid 7. Both are answered, so the lost
    // replies cost no value.
    keyboard->reload_settings();

    EXPECT_EQ(keyboard->qmk_settings().settings(), (std::map<int, int64_t>{{7, 200}, {8, 0}}));
}

// The list of supported qsids stays empty here, yet values can be stored: a set is checked against
// the definition, not against that list. 300 fits the two bytes of qsid 7 and 70000 does not, so
// the latter throws and leaves 300 in place.
TEST(QmkSettingsOffline, TheDummyKeyboardKeepsSettingsInMemoryOnly)
{
    DummyKeyboard keyboard;
    keyboard.reload_settings();
    EXPECT_TRUE(keyboard.qmk_settings().supported_settings().empty());

    // Its send function throws, so anything sent would fail here.
    EXPECT_EQ(keyboard.qmk_settings_set(7, 300), 0);
    EXPECT_EQ(keyboard.qmk_settings().settings().at(7), 300);
    keyboard.qmk_settings_reset();
    EXPECT_EQ(keyboard.qmk_settings().settings().at(7), 300);
    EXPECT_THROW(keyboard.qmk_settings_set(7, 70000), Error);
    EXPECT_EQ(keyboard.qmk_settings().settings().at(7), 300);
}

} // namespace
} // namespace kelo
