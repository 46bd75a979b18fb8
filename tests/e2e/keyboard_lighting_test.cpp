/*
 * Checks how a Keyboard reads, changes and saves its lighting, by comparing the exact requests a
 * simulated firmware receives and the values the Keyboard keeps. The definition's "lighting" entry
 * selects which systems are read while the keyboard opens, and the simulator's SimLighting
 * supplies the answers. The first half covers that reading, including effect listings that need
 * several replies or do not end properly. The second half starts from AllSystems, a keyboard that
 * is already loaded, and runs table-driven setters against it with and without lost replies.
 * Requests are compared as full messages padded with zeros, in the order sent.
 */
#include "core/protocol/keyboard.h"
#include "core/util/error.h"
#include "support/keyboard_test_access.h"
#include "support/log_capture.h"
#include "support/sim_connection.h"
#include "support/test_data.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace kelo {
namespace {

using test::SimConnection;
using Json = nlohmann::ordered_json;
using Bytes = std::vector<int>;

// A keyboard whose definition names `lighting` (a JSON value).
sim::SimOptions options_for(const Json& lighting)
{
    // The shared small definition is the base and only its lighting entry is replaced. The
    // firmware's own lighting stays at the simulator's defaults here; the overload below sets it
    // as well.
    Json definition = Json::parse(test::read_data(QStringLiteral("definition/small.json")).toStdString());
    definition["lighting"] = lighting;
    sim::SimOptions options;
    options.definition = QByteArray::fromStdString(definition.dump());
    return options;
}

// The same, with the simulated firmware's lighting given explicitly.
sim::SimOptions options_for(const Json& lighting, const sim::SimLighting& firmware)
{
    sim::SimOptions options = options_for(lighting);
    options.lighting = firmware;
    return options;
}

// Builds a request as it appears in the log: the given bytes, then zeros up to MSG_LEN. {8, 0x40}
// becomes those two bytes and MSG_LEN - 2 zeros, so a comparison also proves that the unused bytes
// were sent as zero. The values must fit into MSG_LEN.
QByteArray message(const Bytes& values)
{
    QByteArray out;
    for (const int v : values)
        out.append(static_cast<char>(v));
    out.append(MSG_LEN - out.size(), '\0');
    return out;
}

// The lighting requests (commands 7, 8 and 9) the firmware received, as
// sent, without the report id.
std::vector<QByteArray> lighting_requests(const sim::SimKeyboard& keyboard)
{
    std::vector<QByteArray> out;
    for (const sim::SimRequest& request : keyboard.request_log()) {
        // The first byte of a logged report is the report id. Dropping it puts the command at
        // index 0 and gives the body the same layout as message().
        const QByteArray body = request.report.mid(1);
        // The cast to uint8_t keeps bytes from 0x80 up positive where char is signed.
        const int command = static_cast<uint8_t>(body[0]);
        if (command == CMD_VIA_LIGHTING_SET_VALUE || command == CMD_VIA_LIGHTING_GET_VALUE ||
            command == CMD_VIA_LIGHTING_SAVE)
            out.push_back(body);
    }
    return out;
}

std::vector<QByteArray> messages(const std::vector<Bytes>& requests)
{
    std::vector<QByteArray> out;
    for (const Bytes& request : requests)
        out.push_back(message(request));
    return out;
}

// Both ends are included: range(1, 17) gives seventeen numbers. If first is above last the result
// is empty.
std::vector<int> range(int first, int last)
{
    std::vector<int> out;
    for (int i = first; i <= last; ++i)
        out.push_back(i);
    return out;
}

// Gives the stored values distinct numbers within each system, so that a getter returning its
// neighbour's value fails. The mode 0x0102 has two different bytes and would read as 0x0201 in the
// wrong order. Which systems the firmware has is not set here; callers switch on rgblight,
// backlight and kelorgb themselves.
sim::SimLighting all_values()
{
    sim::SimLighting firmware;
    firmware.rgblight_brightness = 11;
    firmware.rgblight_effect = 12;
    firmware.rgblight_effect_speed = 13;
    firmware.rgblight_hue = 14;
    firmware.rgblight_saturation = 15;
    firmware.backlight_brightness = 21;
    firmware.backlight_breathing = true;
    firmware.kelorgb_version = 1;
    firmware.kelorgb_maximum_brightness = 180;
    firmware.kelorgb_effects = {1, 2, 3, 0x0102};
    firmware.kelorgb_mode = 0x0102;
    firmware.kelorgb_speed = 7;
    firmware.kelorgb_hue = 10;
    firmware.kelorgb_saturation = 20;
    firmware.kelorgb_value = 30;
    return firmware;
}

// One lighting entry with the systems it must switch on. The three flags serve twice: they
// configure the simulated firmware and they are the expected answers of the Keyboard.
struct KindCase {
    const char* name;
    Json lighting;
    bool rgblight;
    bool backlight;
    bool kelorgb;
    // Every lighting request of the reload, in order.
    std::vector<Bytes> requests;
};

// googletest finds this overload by argument type and prints the case's name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const KindCase& c, std::ostream* os)
{
    *os << c.name;
}

class LightingReload : public testing::TestWithParam<KindCase> {};

TEST_P(LightingReload, ReadsTheSystemsTheDefinitionNames)
{
    const KindCase& c = GetParam();
    sim::SimLighting firmware = all_values();
    firmware.rgblight = c.rgblight;
    firmware.backlight = c.backlight;
    firmware.kelorgb = c.kelorgb;
    SimConnection link(options_for(c.lighting, firmware));

    const auto keyboard = link.open();

    EXPECT_EQ(keyboard->lighting().lighting_qmk_rgblight(), c.rgblight);
    EXPECT_EQ(keyboard->lighting().lighting_qmk_backlight(), c.backlight);
    EXPECT_EQ(keyboard->lighting().lighting_kelorgb(), c.kelorgb);
    // The log must match completely, so a read for a system that the definition does not name
    // fails the test even if its result were ignored.
    EXPECT_EQ(lighting_requests(*link.sim), messages(c.requests));

    // What was read is what the firmware holds; what was not stays empty.
    EXPECT_EQ(keyboard->lighting().underglow_brightness(), c.rgblight ? 11 : -1);
    EXPECT_EQ(keyboard->lighting().underglow_effect(), c.rgblight ? 12 : -1);
    EXPECT_EQ(keyboard->lighting().underglow_effect_speed(), c.rgblight ? 13 : -1);
    EXPECT_EQ(keyboard->lighting().underglow_color(), c.rgblight ? std::pair(14, 15) : std::pair(0, 0));
    EXPECT_EQ(keyboard->lighting().backlight_brightness(), c.backlight ? 21 : -1);
    // Breathing is a bool in the firmware and arrives as effect number 1.
    EXPECT_EQ(keyboard->lighting().backlight_effect(), c.backlight ? 1 : -1);
    EXPECT_EQ(keyboard->lighting().rgb_version(), c.kelorgb ? 1 : -1);
    EXPECT_EQ(keyboard->lighting().rgb_maximum_brightness(), c.kelorgb ? 180 : -1);
    // The firmware lists four effects but five are expected: effect 0 is added by the reading side
    // and never appears in the firmware's list.
    EXPECT_EQ(keyboard->lighting().rgb_supported_effects(),
              (c.kelorgb ? std::set<int>({0, 1, 2, 3, 0x0102}) : std::set<int>()));
    EXPECT_EQ(keyboard->lighting().rgb_mode(), c.kelorgb ? 0x0102 : -1);
    EXPECT_EQ(keyboard->lighting().rgb_speed(), c.kelorgb ? 7 : -1);
    EXPECT_EQ(keyboard->lighting().rgb_hsv(), c.kelorgb ? std::tuple(10, 20, 30) : std::tuple(0, 0, 0));
}

// Command 8 reads a value and the second byte selects it: brightness, effect, speed and colour, in
// this order. The colour is one request that returns hue and saturation together.
const std::vector<Bytes> RGBLIGHT_READS = {{8, 0x80}, {8, 0x81}, {8, 0x82}, {8, 0x83}};
const std::vector<Bytes> BACKLIGHT_READS = {{8, 9}, {8, 10}};

// Takes the first list by value, so the shared constants stay unchanged. For a definition naming
// both systems this gives six requests, with the rgblight reads first.
std::vector<Bytes> concat(std::vector<Bytes> a, const std::vector<Bytes>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The last two cases must open without an error and without any lighting request: a name that is
// not known, and an entry that is not a string at all.
INSTANTIATE_TEST_SUITE_P(
    Kinds, LightingReload,
    testing::Values(KindCase{"Rgblight", "qmk_rgblight", true, false, false, RGBLIGHT_READS},
                    KindCase{"Backlight", "qmk_backlight", false, true, false, BACKLIGHT_READS},
                    KindCase{"BacklightAndRgblight", "qmk_backlight_rgblight", true, true, false,
                             concat(RGBLIGHT_READS, BACKLIGHT_READS)},
                    // KeloRGB only: info, the effect listing after id 0, then the mode.
                    KindCase{"Kelorgb", "kelorgb", false, false, true, {{8, 0x40}, {8, 0x42, 0, 0}, {8, 0x41}}},
                    KindCase{"UnknownName", "wt_rgb_backlight", false, false, false, {}},
                    KindCase{"NotAString", Json{{"extends", "qmk_rgblight"}}, false, false, false, {}}),
    [](const testing::TestParamInfo<KindCase>& info) { return info.param.name; });

TEST(LightingReload, DefinitionWithoutLightingReadsNothing)
{
    sim::SimOptions options = options_for("qmk_rgblight");
    Json definition = Json::parse(options.definition.toStdString());
    // Removing the key differs from giving it an unknown name: here the entry is missing
    // altogether, and the keyboard must still open.
    definition.erase("lighting");
    options.definition = QByteArray::fromStdString(definition.dump());
    SimConnection link(options);

    const auto keyboard = link.open();

    EXPECT_FALSE(keyboard->lighting().lighting_qmk_rgblight());
    EXPECT_FALSE(keyboard->lighting().lighting_qmk_backlight());
    EXPECT_FALSE(keyboard->lighting().lighting_kelorgb());
    EXPECT_TRUE(lighting_requests(*link.sim).empty());
}

// The firmware's effect ids, the listing requests they must cause and the set the Keyboard must
// end up with, which also holds effect 0.
struct ListingCase {
    const char* name;
    std::vector<int> effects;
    std::vector<Bytes> listing_requests;
    std::set<int> expected;
};

void PrintTo(const ListingCase& c, std::ostream* os)
{
    *os << c.name;
}

class SupportedEffects : public testing::TestWithParam<ListingCase> {};

TEST_P(SupportedEffects, AreListedAfterTheLargestIdSoFar)
{
    sim::SimLighting firmware = all_values();
    firmware.kelorgb = true;
    // The effects and the mode from all_values() are replaced, so the firmware holds only the ids
    // of the case. Mode 0 belongs to every expected set.
    firmware.kelorgb_effects.clear();
    firmware.kelorgb_mode = 0;
    for (const int id : GetParam().effects)
        firmware.kelorgb_effects.insert(static_cast<uint16_t>(id));
    SimConnection link(options_for("kelorgb", firmware));

    const auto keyboard = link.open();

    EXPECT_EQ(keyboard->lighting().rgb_supported_effects(), GetParam().expected);
    // Opening also sends the info and mode requests. Only those with the listing's value id in the
    // second byte are kept, so the cases need not repeat the others.
    std::vector<QByteArray> listing;
    for (const QByteArray& request : lighting_requests(*link.sim))
        if (static_cast<uint8_t>(request[1]) == KELORGB_GET_SUPPORTED)
            listing.push_back(request);
    EXPECT_EQ(listing, messages(GetParam().listing_requests));
}

std::set<int> id_set(int first, int last)
{
    // The ids go into a named vector first because both iterators must come from the same
    // container; two calls to range() would give two.
    const std::vector<int> ids = range(first, last);
    return {ids.begin(), ids.end()};
}

// Each listing request carries the largest id known so far, and the firmware answers with up to
// fifteen ids above it. In the wide case the first reply covers 0x0100 to 0x010E, so the next
// request carries 0x0E, 0x01 and brings the remaining 0x0210.
INSTANTIATE_TEST_SUITE_P(
    Listings, SupportedEffects,
    testing::Values(
        // Fifteen real ids ask again after the largest; 16, 17 and 0xFFFF end it.
        ListingCase{"TwoReplies", range(1, 17), {{8, 0x42, 0, 0}, {8, 0x42, 15, 0}}, id_set(0, 17)},
        // A first reply starting with 0xFFFF leaves effect 0 alone.
        ListingCase{"NoneListed", {}, {{8, 0x42, 0, 0}}, {0}},
        // Exactly fifteen: the second reply is all 0xFFFF.
        ListingCase{"ExactlyFifteen", range(1, 15), {{8, 0x42, 0, 0}, {8, 0x42, 15, 0}}, id_set(0, 15)},
        // The cursor goes out little-endian.
        ListingCase{"WideIds",
                    {0x0100, 0x0101, 0x0102, 0x0103, 0x0104, 0x0105, 0x0106, 0x0107, 0x0108, 0x0109, 0x010A, 0x010B,
                     0x010C, 0x010D, 0x010E, 0x0210},
                    {{8, 0x42, 0, 0}, {8, 0x42, 0x0E, 0x01}},
                    {0, 0x0100, 0x0101, 0x0102, 0x0103, 0x0104, 0x0105, 0x0106, 0x0107, 0x0108, 0x0109, 0x010A, 0x010B,
                     0x010C, 0x010D, 0x010E, 0x0210}}),
    [](const testing::TestParamInfo<ListingCase>& info) { return info.param.name; });

// Number of supported-effect listing requests the firmware received.
int count_listing_requests(const sim::SimKeyboard& keyboard)
{
    int listing = 0;
    for (const QByteArray& request : lighting_requests(keyboard))
        listing += static_cast<uint8_t>(request[1]) == KELORGB_GET_SUPPORTED ? 1 : 0;
    return listing;
}

TEST(SupportedEffectsGuard, AReplyThatDoesNotMoveOnEndsTheListingWithAWarning)
{
    sim::SimLighting firmware = all_values();
    firmware.kelorgb = true;
    firmware.kelorgb_effects.clear();
    // Twenty ids do not fit into one reply of fifteen, so a second request is needed. Since this
    // firmware ignores the cursor, 16 to 20 are never seen.
    for (uint16_t id = 1; id <= 20; ++id)
        firmware.kelorgb_effects.insert(id);
    firmware.kelorgb_mode = 4;
    firmware.kelorgb_listing_ignores_cursor = true;
    SimConnection link(options_for("kelorgb", firmware));
    // The capture has to exist before open(), because the warning is logged while the keyboard is
    // loading.
    test::LogCapture log;

    const auto keyboard = link.open();

    // Two listing requests: the second reply repeats 1 to 15, which is not
    // above 15. What was gathered stays and the keyboard opens.
    const int listing = count_listing_requests(*link.sim);
    EXPECT_EQ(listing, 2);
    EXPECT_EQ(keyboard->lighting().rgb_supported_effects(), id_set(0, 15));
    // The mode is read after the listing, so the value 4 shows that the reload carried on past the
    // stopped listing.
    EXPECT_EQ(keyboard->lighting().rgb_mode(), 4);
    const QStringList warnings = log.texts(QtWarningMsg);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains("KeloRGB effect listing stopped")) << warnings[0].toStdString();
}

TEST(SupportedEffectsGuard, AListingThatNeverEndsStopsAfterAsManyQueriesAsEveryIdNeeds)
{
    sim::SimLighting firmware = all_values();
    firmware.kelorgb = true;
    firmware.kelorgb_mode = 0;
    // Each reply moves the largest id on by just one. The check for a reply without progress
    // therefore never applies, and only the limit on the number of queries can end the listing.
    firmware.kelorgb_listing_creeps_by_one = true;
    SimConnection link(options_for("kelorgb", firmware));
    test::LogCapture log;

    const auto keyboard = link.open();

    // Fifteen ids per reply: listing every id below 0xFFFF honestly takes 4369 replies. One new id per reply ends
    // there instead of after 65,535 requests.
    const int listing = count_listing_requests(*link.sim);
    EXPECT_EQ(listing, 4369);
    // 4369 replies with one new id each give 1 to 4369. Together with effect 0 that makes the 4370
    // effects named in the warning.
    EXPECT_EQ(keyboard->lighting().rgb_supported_effects(), id_set(0, 4369));
    const QStringList warnings = log.texts(QtWarningMsg);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings[0], "KeloRGB effect listing has not ended after 4369 queries; keeping the 4370 effects found");
}

class UnsupportedVersion : public testing::TestWithParam<int> {};

TEST_P(UnsupportedVersion, StopsTheReloadWithTheMessage)
{
    sim::SimLighting firmware = all_values();
    firmware.kelorgb = true;
    // The other KeloRGB tests open with version 1, so the values here are its neighbours 0 and 2,
    // and 256, which is 0x0100 and has the bytes of 1 swapped.
    firmware.kelorgb_version = static_cast<uint16_t>(GetParam());
    SimConnection link(options_for("kelorgb", firmware));

    try {
        link.open();
        FAIL() << "the keyboard opened";
    } catch (const Error& e) {
        EXPECT_EQ(
            e.message(),
            QStringLiteral("Unsupported KeloRGB protocol (%1), update your Kelo version to latest").arg(GetParam()));
    }
    // Nothing is asked after the version.
    EXPECT_EQ(lighting_requests(*link.sim), messages({{8, 0x40}}));
}

// 256 is 1 read the wrong way round.
INSTANTIATE_TEST_SUITE_P(Versions, UnsupportedVersion, testing::Values(0, 2, 256));

// The lighting copy of a connection, to compare before and after a re-read.
struct LightingCopy {
    // Holds only what the setters can change. The KeloRGB version, the maximum brightness and the
    // effect list are left out. A new adjustable value has to be added here, to the constructor
    // and to PrintTo(), or the comparison after a re-read will not notice it.
    int underglow_brightness, underglow_effect, underglow_effect_speed;
    std::pair<int, int> underglow_color;
    int backlight_brightness, backlight_effect;
    int rgb_mode, rgb_speed;
    std::tuple<int, int, int> rgb_hsv;

    explicit LightingCopy(const Keyboard& k)
        : underglow_brightness(k.lighting().underglow_brightness()), underglow_effect(k.lighting().underglow_effect()),
          underglow_effect_speed(k.lighting().underglow_effect_speed()),
          underglow_color(k.lighting().underglow_color()), backlight_brightness(k.lighting().backlight_brightness()),
          backlight_effect(k.lighting().backlight_effect()), rgb_mode(k.lighting().rgb_mode()),
          rgb_speed(k.lighting().rgb_speed()), rgb_hsv(k.lighting().rgb_hsv())
    {
    }
    // The defaulted operator compares every field in turn, so it covers new fields by itself.
    bool operator==(const LightingCopy&) const = default;
};

void PrintTo(const LightingCopy& c, std::ostream* os)
{
    *os << "underglow " << c.underglow_brightness << "/" << c.underglow_effect << "/" << c.underglow_effect_speed
        << " colour " << c.underglow_color.first << "," << c.underglow_color.second << " backlight "
        << c.backlight_brightness << "/" << c.backlight_effect << " rgb mode " << c.rgb_mode << " speed " << c.rgb_speed
        << " hsv " << std::get<0>(c.rgb_hsv) << "," << std::get<1>(c.rgb_hsv) << "," << std::get<2>(c.rgb_hsv);
}

// A keyboard with all three systems: rgblight and backlight from the
// definition, and KeloRGB added to the copy by hand after the reload (no
// definition names all three), each holding the values of all_values().
struct AllSystems {
    AllSystems() : link(options_with_all())
    {
        keyboard = link.open();
        // The flag has to be set before reload_rgb(), which is what fills in the KeloRGB values;
        // open() read only the two systems named in the definition.
        KeyboardTestAccess::set_kelorgb(*keyboard, true);
        keyboard->reload_rgb();
        // The number of the last report is taken before the log is cleared. Tests then see only
        // their own requests, while ADroppedReplyCostsOneAttempt can still work out which report
        // comes next.
        const std::vector<sim::SimRequest> log = link.sim->request_log();
        received = log.empty() ? 0 : log.back().number;
        link.sim->clear_request_log();
    }
    static sim::SimOptions options_with_all()
    {
        sim::SimLighting firmware = all_values();
        // The firmware must have KeloRGB although the definition does not name it, or the reload
        // in the constructor would have nothing to read.
        firmware.rgblight = firmware.backlight = firmware.kelorgb = true;
        return options_for("qmk_backlight_rgblight", firmware);
    }
    // The link is declared before the keyboard, so it is built first and destroyed last and
    // outlives the keyboard opened through it.
    SimConnection link;
    std::unique_ptr<Keyboard> keyboard;
    // Reports the firmware received before the test's own.
    uint64_t received = 0;
};

// One setter call with everything it must cause. requests and attempts run in parallel:
// attempts[i] belongs to requests[i], so both need the same length, and at least one entry. The
// tests below use the same table for the normal, the dead and the lossy connection.
struct SetterCase {
    const char* name;
    std::function<void(Keyboard&)> call;
    // Every request sent, in order.
    std::vector<Bytes> requests;
    // The attempts the transport makes for each of them.
    std::vector<int> attempts;
    std::function<void(const Keyboard&)> check_copy;
};

void PrintTo(const SetterCase& c, std::ostream* os)
{
    *os << c.name;
}

class LightingSetter : public testing::TestWithParam<SetterCase> {};

TEST_P(LightingSetter, SendsTheRequestAndTheKeyboardAgreesWithTheCopy)
{
    AllSystems board;
    Keyboard& keyboard = *board.keyboard;

    GetParam().call(keyboard);

    // The log is compared before the reload further down, which adds read requests of its own.
    EXPECT_EQ(lighting_requests(*board.link.sim), messages(GetParam().requests));
    GetParam().check_copy(keyboard);
    // Reading everything back changes nothing: the firmware holds the copy.
    const LightingCopy before(keyboard);
    keyboard.reload_rgb();
    EXPECT_EQ(LightingCopy(keyboard), before);
}

// When the keyboard stops answering at the operation's last request, that
// request is tried its number of attempts, the operation fails, and the copy
// already holds the new values.
TEST_P(LightingSetter, MakesItsNumberOfAttempts)
{
    const SetterCase& c = GetParam();
    AllSystems board;
    Keyboard& keyboard = *board.keyboard;
    // Counts requests and not attempts: the repeats happen inside default_usb_send(), below this
    // wrapper. The device goes silent just before the last request, so the earlier ones of the
    // same operation are still answered.
    size_t calls = 0;
    keyboard.device_link()->set_usb_send([&](HidHandle* dev, const QByteArray& request, int retries) {
        if (++calls == c.requests.size())
            board.link.sim->faults().never_answer = true;
        return default_usb_send(dev, request, retries);
    });

    try {
        c.call(keyboard);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "failed to communicate with the device");
    }

    // Earlier requests appear once and the last one as often as it is tried. RgblightBrightness
    // expects twenty equal messages; RgblightColor expects the brightness once and the colour
    // once, since the colour has a single attempt.
    std::vector<Bytes> expected(c.requests.begin(), c.requests.end() - 1);
    expected.insert(expected.end(), static_cast<size_t>(c.attempts.back()), c.requests.back());
    EXPECT_EQ(lighting_requests(*board.link.sim), messages(expected));
    c.check_copy(keyboard);
}

// One lost reply: the requests with 20 attempts get through on the second,
// the single-attempt ones fail at once.
TEST_P(LightingSetter, ADroppedReplyCostsOneAttempt)
{
    const SetterCase& c = GetParam();
    // Loses the reply to each request of the operation in turn, on a new board each time. If 12
    // reports came before and lost is 1, drop_every becomes 14, and report 14 is the second
    // request of the operation.
    for (size_t lost = 0; lost < c.requests.size(); ++lost) {
        SCOPED_TRACE(lost);
        AllSystems board;
        // Numbers keep counting from the reload on; the next multiple comes
        // long after the operation.
        board.link.sim->faults().drop_every = static_cast<int>(board.received + 1 + lost);
        Keyboard& keyboard = *board.keyboard;

        // With one attempt the operation stops there: the log holds the requests before the lost
        // one and the lost one itself. Otherwise the repeat adds exactly one entry. RgblightColor
        // takes both ways: three entries when the brightness reply is lost, an error after two
        // when the colour reply is.
        if (c.attempts[lost] == 1) {
            EXPECT_THROW(c.call(keyboard), Error);
            EXPECT_EQ(lighting_requests(*board.link.sim).size(), lost + 1);
        } else {
            c.call(keyboard);
            EXPECT_EQ(lighting_requests(*board.link.sim).size(), c.requests.size() + 1);
        }
    }
}

// The new values differ from those in all_values(), for example brightness 77 against 11, so a
// setter that stores or sends nothing fails. The save has no value to check. Rgblight brightness,
// effect and speed and the save get 20 attempts; the rgblight colour, the backlight and KeloRGB
// get one.
INSTANTIATE_TEST_SUITE_P(
    Operations, LightingSetter,
    testing::Values(SetterCase{"RgblightBrightness",
                               [](Keyboard& k) { k.set_qmk_rgblight_brightness(77); },
                               {{7, 0x80, 77}},
                               {20},
                               [](const Keyboard& k) { EXPECT_EQ(k.lighting().underglow_brightness(), 77); }},
                    SetterCase{"RgblightEffect",
                               [](Keyboard& k) { k.set_qmk_rgblight_effect(4); },
                               {{7, 0x81, 4}},
                               {20},
                               [](const Keyboard& k) { EXPECT_EQ(k.lighting().underglow_effect(), 4); }},
                    SetterCase{"RgblightEffectSpeed",
                               [](Keyboard& k) { k.set_qmk_rgblight_effect_speed(9); },
                               {{7, 0x82, 9}},
                               {20},
                               [](const Keyboard& k) { EXPECT_EQ(k.lighting().underglow_effect_speed(), 9); }},
                    // The colour's value goes first, as the brightness.
                    SetterCase{"RgblightColor",
                               [](Keyboard& k) { k.set_qmk_rgblight_color(10, 20, 30); },
                               {{7, 0x80, 30}, {7, 0x83, 10, 20}},
                               {20, 1},
                               [](const Keyboard& k) {
                                   // The third argument ends up as the underglow brightness, and
                                   // the colour pair keeps only hue and saturation.
                                   EXPECT_EQ(k.lighting().underglow_brightness(), 30);
                                   EXPECT_EQ(k.lighting().underglow_color(), std::pair(10, 20));
                               }},
                    SetterCase{"BacklightBrightness",
                               [](Keyboard& k) { k.set_qmk_backlight_brightness(66); },
                               {{7, 9, 66}},
                               {1},
                               [](const Keyboard& k) { EXPECT_EQ(k.lighting().backlight_brightness(), 66); }},
                    SetterCase{"BacklightEffect",
                               [](Keyboard& k) { k.set_qmk_backlight_effect(0); },
                               {{7, 10, 0}},
                               {1},
                               [](const Keyboard& k) { EXPECT_EQ(k.lighting().backlight_effect(), 0); }},
                    SetterCase{"Save", [](Keyboard& k) { k.save_rgb(); }, {{9}}, {20}, [](const Keyboard&) {}},
                    // The mode request carries the whole stored state: mode 0x0102
                    // little-endian, speed 7, hue 10, saturation 20 and the new value.
                    SetterCase{"KelorgbBrightness",
                               [](Keyboard& k) { k.set_kelorgb_brightness(40); },
                               {{7, 65, 0x02, 0x01, 7, 10, 20, 40}},
                               {1},
                               [](const Keyboard& k) { EXPECT_EQ(k.lighting().rgb_hsv(), std::tuple(10, 20, 40)); }},
                    SetterCase{"KelorgbMode",
                               [](Keyboard& k) { k.set_kelorgb_mode(3); },
                               {{7, 65, 3, 0, 7, 10, 20, 30}},
                               {1},
                               [](const Keyboard& k) { EXPECT_EQ(k.lighting().rgb_mode(), 3); }},
                    SetterCase{"KelorgbSpeed",
                               [](Keyboard& k) { k.set_kelorgb_speed(200); },
                               {{7, 65, 0x02, 0x01, 200, 10, 20, 30}},
                               {1},
                               [](const Keyboard& k) { EXPECT_EQ(k.lighting().rgb_speed(), 200); }},
                    SetterCase{"KelorgbColor",
                               [](Keyboard& k) { k.set_kelorgb_color(1, 2, 3); },
                               {{7, 65, 0x02, 0x01, 7, 1, 2, 3}},
                               {1},
                               [](const Keyboard& k) { EXPECT_EQ(k.lighting().rgb_hsv(), std::tuple(1, 2, 3)); }}),
    [](const testing::TestParamInfo<SetterCase>& info) { return info.param.name; });

TEST(LightingSave, ReachesTheFirmware)
{
    AllSystems board;

    board.keyboard->save_rgb();

    // The setter table only proves that the save request was sent; this counter proves that the
    // firmware acted on it, exactly once.
    EXPECT_EQ(board.link.sim->state().lighting.saves, 1);
}

// The transport hands over whatever the device answered; a reply too short
// for the values read is refused rather than read past its end: the version
// reply, and a supported-effect reply that stops inside its fifteen ids.
class ShortReply : public testing::TestWithParam<std::pair<int, const char*>> {};

TEST_P(ShortReply, IsAnError)
{
    sim::SimLighting firmware = all_values();
    firmware.kelorgb = true;
    SimConnection link(options_for("kelorgb", firmware));
    // The keyboard opens with full replies. The shortening is installed afterwards, so the error
    // comes from the explicit reload below and not from opening.
    auto keyboard = link.open();
    const int length = GetParam().first;
    // The wrapper lets the exchange succeed and then cuts the reply, so the retries inside
    // default_usb_send() do not hide the short length. It is stored in the link, hence the capture
    // of length by value.
    keyboard->device_link()->set_usb_send([length](HidHandle* dev, const QByteArray& request, int retries) {
        return default_usb_send(dev, request, retries).left(length);
    });

    try {
        keyboard->reload_persistent_rgb();
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), GetParam().second);
    }
}

// Four bytes already fail at the version reply. Ten are enough for that, but in the effect reply
// they hold two leading bytes and the four ids of all_values(); the entry that would end the list
// lies in bytes 10 and 11, so 12 are needed.
INSTANTIATE_TEST_SUITE_P(Lengths, ShortReply,
                         testing::Values(std::pair(4, "the device answered 4 bytes where at least 5 were expected"),
                                         std::pair(10,
                                                   "the device answered 10 bytes where at least 12 were expected")));

} // namespace
} // namespace kelo
