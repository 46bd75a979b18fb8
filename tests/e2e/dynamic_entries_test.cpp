/*
 * Drives a Keyboard's tap dance, combo and key override entries end to end against a simulated
 * firmware. The fixture first plugs a simulator built from options and then opens a Keyboard on
 * it, clearing the request log so that a test sees just the requests of its own action. The tests
 * set three views against each other: the bytes the firmware received, the entries it stores, and
 * the copy the Keyboard holds. A write is compared with that copy first, so an equal entry sends
 * nothing, and a failed write leaves the copy as it was. Parameterized suites built on the same
 * fixture repeat one scenario for old protocols, lost replies and the reset keycode.
 */
#include "core/keycodes/keycode.h"
#include "core/protocol/dummy_keyboard.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/unlocker.h"
#include "core/util/error.h"
#include "support/bytes.h"
#include "support/hold_keys_form.h"
#include "support/sim_connection.h"
#include "support/test_data.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace kelo {
namespace {

using test::bytes;
using test::HoldKeysForm;
using test::padded;
using test::sim_options_for;
using test::SimConnection;
using Json = nlohmann::ordered_json;

const QString SMALL = QStringLiteral("definition/small.json");

// Keycode numbers of the simulated firmware (both generations agree on
// these).
constexpr uint16_t KC_A = 0x04;
constexpr uint16_t KC_B = 0x05;
constexpr uint16_t KC_C = 0x06;
constexpr uint16_t KC_ESCAPE = 0x29;
// Modifier byte 0x02 above the 0x04 of KC_A. Records carry the low byte first, so it appears in a
// request as 0x04, 0x02.
constexpr uint16_t LSFT_KC_A = 0x0204;

// Dynamic entries are served at the default of 6; the suite for old keyboards lowers it to 3 and 0
// and expects none.
sim::SimOptions board(uint32_t kelo_protocol = 6)
{
    sim::SimOptions options = sim_options_for(SMALL);
    options.kelo_protocol = kelo_protocol;
    return options;
}

// The dynamic-entry requests the firmware received, without the report id.
std::vector<QByteArray> dynamic_requests(const sim::SimKeyboard& keyboard)
{
    std::vector<QByteArray> requests;
    for (const auto& request : keyboard.request_log()) {
        const QByteArray message = request.report.mid(1);
        // QByteArray holds plain char, which may be signed; without the casts a prefix byte of
        // 0xFE could compare as -2 and no request would match.
        if (static_cast<uint8_t>(message[0]) == CMD_VIA_KELO_PREFIX &&
            static_cast<uint8_t>(message[1]) == CMD_KELO_DYNAMIC_ENTRY_OP)
            requests.push_back(message);
    }
    return requests;
}

// A request as it goes on the wire: zero-filled to a whole message.
QByteArray wire(const QByteArray& message)
{
    // Comparing with the padded form also checks that the bytes behind the payload are zero.
    return padded(message, MSG_LEN);
}

// What the copy holds, as the firmware would store it.
sim::SimTapDance numbers(const TapDanceEntry& entry, const KeycodeRegistry& keycodes)
{
    const QByteArray r = entry.serialize(keycodes);
    // Joins two bytes, low byte first: 0x04, 0x02 gives 0x0204. The casts keep a byte of 0x80 or
    // above from being sign-extended over the other half.
    auto at = [&](int i) {
        return static_cast<uint16_t>(static_cast<uint8_t>(r[i]) | static_cast<uint8_t>(r[i + 1]) << 8);
    };
    // The record is ten bytes long: four keycodes at offsets 0, 2, 4 and 6, then the time at 8.
    return {at(0), at(2), at(4), at(6), at(8)};
}

// A keyboard of the small definition whose firmware holds `tap_dance`, `combos` and `key_overrides` entries of the
// simulator's pattern, plugged in and then opened through the real connection.
//
//     Keyboard& keyboard = open(3, 0, 0);   // read, and its requests forgotten
//     keyboard.tap_dance_set(...);
//     EXPECT_EQ(requests().size(), 1u);
class DynamicEntries : public testing::Test {
protected:
    // Plugs the keyboard in; `adjust` changes its options first.
    void plug(int tap_dance, int combos, int key_overrides,
              const std::function<void(sim::SimOptions&)>& adjust = nullptr)
    {
        // The pattern goes in before adjust runs, so a test can replace a single entry or a whole
        // table of it.
        sim::SimOptions options = board();
        options.dynamic = sim::dynamic_entries_pattern(tap_dance, combos, key_overrides);
        if (adjust)
            adjust(options);
        // The old keyboard was opened through the old link, so it is dropped before that link is
        // replaced.
        keyboard_.reset();
        link_.emplace(options);
    }
    // Opens the plugged keyboard; what the firmware received until then is forgotten.
    Keyboard& open()
    {
        // Needs an earlier plug(), as link_ is empty until then. The returned reference lasts
        // until the next plug() or open(), which replaces the keyboard behind it.
        keyboard_ = link_->open();
        link_->sim->clear_request_log();
        return *keyboard_;
    }
    Keyboard& open(int tap_dance, int combos, int key_overrides,
                   const std::function<void(sim::SimOptions&)>& adjust = nullptr)
    {
        plug(tap_dance, combos, key_overrides, adjust);
        return open();
    }

    SimConnection& link() { return *link_; }
    sim::SimKeyboard& sim() { return *link_->sim; }
    // Built anew from the simulator's log on each call, so a result kept from before an action
    // does not show what that action sent.
    std::vector<QByteArray> requests() const { return dynamic_requests(*link_->sim); }

private:
    // Declared before keyboard_, so that on destruction the keyboard goes first and the link it
    // talks through goes after it.
    std::optional<SimConnection> link_;
    std::unique_ptr<Keyboard> keyboard_;
};

// --- reading ---

TEST_F(DynamicEntries, ReloadReadsEveryEntryOfTheReportedCountsAndNothingMore)
{
    // Entry 1 gets a modified key, a plain key and 0x5703, which must read back as TD(3), so the
    // conversion to strings is tried on more than basic keycodes.
    plug(4, 8, 0, [](sim::SimOptions& options) { options.dynamic.tap_dance[1] = {LSFT_KC_A, KC_B, 0x5703, 0, 175}; });

    // Opened on the link directly, because the fixture's open() would clear the very requests this
    // test lists.
    const auto keyboard = link().open();

    EXPECT_EQ(keyboard->tap_dance().count(), 4);
    EXPECT_EQ(keyboard->combos().count(), 8);
    EXPECT_EQ(keyboard->key_overrides().count(), 0);
    // Sub-operation 0x00 asks for the counts, then 0x01 reads tap dances and 0x03 combos by index.
    // With counts 4, 8 and 0 that makes 1 + 4 + 8 = 13 requests, and none for key overrides.
    std::vector<QByteArray> expected = {wire(bytes({0xFE, 0x0D, 0x00}))};
    for (int i = 0; i < 4; ++i)
        expected.push_back(wire(bytes({0xFE, 0x0D, 0x01, i})));
    for (int i = 0; i < 8; ++i)
        expected.push_back(wire(bytes({0xFE, 0x0D, 0x03, i})));
    EXPECT_EQ(requests(), expected);

    // The copy is what the firmware holds, as keycode strings.
    EXPECT_EQ(keyboard->tap_dance_get(1), (TapDanceEntry{"LSFT(KC_A)", "KC_B", "TD(3)", "KC_NO", 175}));
    const sim::SimDynamicEntries& held = sim().state().dynamic;
    // Stops here on a wrong size, before the loop asks for entries that may not exist.
    ASSERT_EQ(keyboard->tap_dance().entries().size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(numbers(keyboard->tap_dance_get(i), *keyboard->keycodes()), held.tap_dance[static_cast<size_t>(i)])
            << i;
    ASSERT_EQ(keyboard->combos().entries().size(), 8u);
    for (int i = 0; i < 8; ++i) {
        const ComboEntry& combo = keyboard->combo_get(i);
        // The simulator holds numbers and the copy holds strings, so the number is turned into a
        // string for the comparison.
        EXPECT_EQ(combo.keys[0], Keycode::serialize(held.combo[static_cast<size_t>(i)].keys[0]));
        EXPECT_EQ(combo.output, "KC_ESCAPE");
    }
    EXPECT_TRUE(keyboard->key_overrides().entries().empty());
}

TEST_F(DynamicEntries, KeyOverrideOptionsBitSixIsDroppedOnReadAndWrite)
{
    Keyboard& keyboard = open(0, 0, 0, [](sim::SimOptions& options) {
        // The last value is the options byte: 0xC1 has bits 7, 6 and 0 set. Without bit 6 (0x40)
        // it is 0x81, which is what the copy must hold.
        options.dynamic.key_override = {{KC_A, KC_B, 0x0003, 0x02, 0x00, 0x02, 0xC1}};
    });

    KeyOverrideEntry entry = keyboard.key_override_get(0);
    EXPECT_TRUE(entry.options.enabled);
    EXPECT_TRUE(entry.options.activation_trigger_down);
    EXPECT_EQ(keyboard.save_key_override()[0]["options"], 0x81);

    // Written back as the copy holds it: nothing changed, nothing sent.
    sim().clear_request_log();
    // The firmware still stores 0xC1 at this point. The entry is compared with the copy, which has
    // 0x81, and so counts as unchanged.
    keyboard.key_override_set(0, entry);
    EXPECT_TRUE(requests().empty());

    // A change in another field forces the write; the options go along as 0x81, and this is how
    // the firmware loses the bit too.
    entry.layers = 0x0007;
    keyboard.key_override_set(0, entry);
    ASSERT_EQ(requests().size(), 1u);
    // Sub-operation 0x06 and index 0, then trigger, replacement and layers as low-byte-first
    // pairs, then four single bytes: three modifier masks and the options.
    EXPECT_EQ(requests()[0],
              wire(bytes({0xFE, 0x0D, 0x06, 0x00, KC_A, 0, KC_B, 0, 0x07, 0x00, 0x02, 0x00, 0x02, 0x81})));
    EXPECT_EQ(sim().state().dynamic.key_override[0].options, 0x81);
}

TEST_F(DynamicEntries, ANonSuccessStatusEndsTheReloadWithTheEntryNamed)
{
    // The counts still say three combos, but reading combo 1 answers status 2, so the failure
    // falls in the middle of a table.
    plug(2, 3, 1, [](sim::SimOptions& options) { options.dynamic.get_status[{DYNAMIC_KELO_COMBO_GET, 1}] = 2; });
    // connect() leaves the reading to the test, so that the error comes out of the reload() inside
    // the try block.
    auto keyboard = link().connect();

    try {
        keyboard->reload();
        FAIL() << "the reload went through";
    } catch (const Error& e) {
        // The 3 is the sub-operation that failed, the combo read, and not a count or a status.
        EXPECT_EQ(e.message(), "failed retrieving dynamic=3 entry 1 from the device");
    }
    // Entries fetched before the failure are not kept.
    EXPECT_TRUE(keyboard->combos().entries().empty());
    // Tap dances come before combos in a reload, so their table was already complete when the
    // combo read failed.
    EXPECT_EQ(keyboard->tap_dance().entries().size(), 2u);
    // The reload stopped at the failing entry.
    EXPECT_EQ(requests().back(), wire(bytes({0xFE, 0x0D, 0x03, 0x01})));
}

TEST_F(DynamicEntries, AShortAnswerIsAnErrorNotAReadPastItsEnd)
{
    plug(1, 0, 0);
    // A transport that loses the end of every dynamic-entry answer.
    Keyboard keyboard(link().handle.get(), [](HidHandle* dev, const QByteArray& request, int retries) {
        // The exchange itself is real and complete; the answer is cut on its way back.
        QByteArray reply = default_usb_send(dev, request, retries);
        // The request carries no report id here, so index 0 is the prefix. Sub-operation 0 is left
        // whole, so the reload still learns that there is one tap dance and goes on to read it.
        if (request.size() > 2 && static_cast<uint8_t>(request[0]) == CMD_VIA_KELO_PREFIX &&
            static_cast<uint8_t>(request[1]) == CMD_KELO_DYNAMIC_ENTRY_OP && request[2] != 0)
            reply.truncate(6);
        return reply;
    });

    try {
        keyboard.reload();
        FAIL() << "the reload went through";
    } catch (const Error& e) {
        // Eleven is one status byte and the ten bytes of a tap dance record.
        EXPECT_EQ(e.message(), "the device answered 6 bytes where at least 11 were expected");
    }
}

// A keyboard that must be treated as having no dynamic entries, either for its protocol number or,
// with sideload set, for lacking the extension.
struct OldKeyboardCase {
    const char* name;
    uint32_t kelo_protocol;
    bool sideload;
};

class DynamicEntriesOld : public DynamicEntries, public testing::WithParamInterface<OldKeyboardCase> {};

TEST_P(DynamicEntriesOld, KeepsCountsZeroAndSendsNothing)
{
    // The simulator is given four entries in each table, so counts of zero can come only from the
    // Keyboard not asking.
    plug(4, 4, 4, [](sim::SimOptions& options) {
        options.kelo_protocol = GetParam().kelo_protocol;
        options.extension = !GetParam().sideload;
    });

    // The sideloaded case passes the definition in as JSON instead of relying on the device for
    // it.
    const auto keyboard =
        GetParam().sideload ? link().open(Json::parse(test::read_data(SMALL).toStdString())) : link().open();

    EXPECT_EQ(keyboard->tap_dance().count(), 0);
    EXPECT_EQ(keyboard->combos().count(), 0);
    EXPECT_EQ(keyboard->key_overrides().count(), 0);
    EXPECT_TRUE(keyboard->tap_dance().entries().empty());
    EXPECT_TRUE(keyboard->combos().entries().empty());
    EXPECT_TRUE(keyboard->key_overrides().entries().empty());
    // Not even the question for the counts goes out.
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(keyboard->save_combo(), Json::array());

    // A layout file's entries find no table to go to.
    keyboard->restore_combo(Json::parse(R"([["KC_A","KC_B","KC_NO","KC_NO","KC_C"]])"));
    EXPECT_TRUE(requests().empty());
}

// The third case keeps protocol 6 and still expects no entries, because its extension is off. The
// last argument names the cases; GoogleTest wants such names unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(BelowTheThreshold, DynamicEntriesOld,
                         testing::Values(OldKeyboardCase{"ExtensionVersion3", 3, false},
                                         OldKeyboardCase{"ExtensionVersion0", 0, false},
                                         OldKeyboardCase{"ViaOnlySideloaded", 6, true}),
                         [](const testing::TestParamInfo<OldKeyboardCase>& info) { return info.param.name; });

// --- writing ---

TEST_F(DynamicEntries, TapDanceWriteSendsTheRecordAndKeepsCopyAndKeyboardEqual)
{
    Keyboard& keyboard = open(3, 0, 0);

    // Five different values, one of them with a modifier byte and one KC_NO, so that a swapped
    // field or byte shows in the record.
    const TapDanceEntry entry{"KC_A", "LSFT(KC_A)", "KC_NO", "KC_ESCAPE", 200};
    keyboard.tap_dance_set(2, entry);

    ASSERT_EQ(requests().size(), 1u);
    // Sub-operation 0x02, index 2, then five low-byte-first pairs: LSFT(KC_A) is 0x0204 and goes
    // as 04 02, 200 is 0xC8 and goes as C8 00. Hex text keeps a mismatch readable.
    EXPECT_EQ(
        requests()[0].toHex(' '),
        wire(bytes({0xFE, 0x0D, 0x02, 0x02, 0x04, 0x00, 0x04, 0x02, 0x00, 0x00, 0x29, 0x00, 0xC8, 0x00})).toHex(' '));
    EXPECT_EQ(keyboard.tap_dance_get(2), entry);
    EXPECT_EQ(sim().state().dynamic.tap_dance[2], (sim::SimTapDance{KC_A, LSFT_KC_A, 0, KC_ESCAPE, 200}));

    // The same entry again, and the held one: nothing goes out.
    sim().clear_request_log();
    keyboard.tap_dance_set(2, entry);
    // The argument refers to the table's own entry, so it is equal by definition.
    keyboard.tap_dance_set(0, keyboard.tap_dance_get(0));
    EXPECT_TRUE(requests().empty());

    // A fresh read agrees with the copy.
    const auto again = link().open();
    EXPECT_EQ(again->tap_dance().entries(), keyboard.tap_dance().entries());
}

TEST_F(DynamicEntries, ComboWriteSendsTheRecord)
{
    Keyboard& keyboard = open(0, 2, 0);

    keyboard.combo_set(1, ComboEntry{{"KC_A", "KC_B", "KC_C", "KC_NO"}, "KC_ESCAPE"});

    ASSERT_EQ(requests().size(), 1u);
    // Sub-operation 0x04, index 1, four inputs and then the output, two bytes each. The unused
    // fourth input is still sent, as zero.
    EXPECT_EQ(requests()[0], wire(bytes({0xFE, 0x0D, 0x04, 0x01, KC_A, 0, KC_B, 0, KC_C, 0, 0, 0, KC_ESCAPE, 0})));
    EXPECT_EQ(sim().state().dynamic.combo[1], (sim::SimCombo{{KC_A, KC_B, KC_C, 0}, KC_ESCAPE}));
}

TEST_F(DynamicEntries, AnIndexTheTableDoesNotHaveIsRefusedBeforeSending)
{
    Keyboard& keyboard = open(2, 2, 2);

    // With two entries the valid indexes are 0 and 1. The calls try the first one past the end, a
    // negative one and one far outside.
    EXPECT_THROW(keyboard.tap_dance_set(2, TapDanceEntry{}), Error);
    EXPECT_THROW(keyboard.combo_set(-1, ComboEntry{}), Error);
    EXPECT_THROW(keyboard.key_override_set(5, KeyOverrideEntry{}), Error);
    EXPECT_THROW(keyboard.tap_dance_get(2), Error);
    // The index is checked before a message is built up and sent, so the firmware never sees these
    // numbers.
    EXPECT_EQ(sim().request_count(), 0u);
}

TEST_F(DynamicEntries, AWriteTheKeyboardRefusesRaisesAndKeepsTheCopy)
{
    // The Keyboard reads two entries per table here, and goes on believing in them after the
    // firmware's tables shrink to one.
    Keyboard& keyboard = open(2, 2, 2);
    // The firmware lost its second entries: it answers their writes with its failure status.
    sim().state().dynamic = sim::dynamic_entries_pattern(1, 1, 1);
    // Taken by value: a reference into the table would follow a wrongly updated copy, and the
    // comparison at the end would prove nothing.
    const TapDanceEntry tap_dance = keyboard.tap_dance_get(1);
    const ComboEntry combo = keyboard.combo_get(1);
    const KeyOverrideEntry key_override = keyboard.key_override_get(1);

    struct Case {
        const char* message;
        std::function<void()> write;
    };
    // Each write must differ from the held entry, since an equal one is skipped without a request
    // and could not be refused.
    const Case cases[] = {
        {"the keyboard refused tap dance entry 1",
         [&] {
             keyboard.tap_dance_set(1, TapDanceEntry{"KC_Z", "KC_NO", "KC_NO", "KC_NO", 100});
         }},
        {"the keyboard refused combo entry 1",
         [&] {
             keyboard.combo_set(1, ComboEntry{{"KC_Z", "KC_NO", "KC_NO", "KC_NO"}, "KC_Y"});
         }},
        {"the keyboard refused key override entry 1", [&] { keyboard.key_override_set(1, KeyOverrideEntry{}); }},
    };
    for (const Case& c : cases) {
        try {
            c.write();
            // Unlike FAIL(), this does not return from the test, so the remaining cases still run.
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), QString::fromLatin1(c.message));
        }
    }
    EXPECT_EQ(keyboard.tap_dance_get(1), tap_dance);
    EXPECT_EQ(keyboard.combo_get(1), combo);
    EXPECT_EQ(keyboard.key_override_get(1), key_override);
}

// --- attempts ---

struct AttemptCase {
    const char* name;
    // Requests expected on the wire while no reply comes, the first attempt included.
    int attempts;
    std::function<void(Keyboard&)> write;
};

class DynamicEntriesAttempts : public DynamicEntries, public testing::WithParamInterface<AttemptCase> {};

TEST_P(DynamicEntriesAttempts, ALostReplyIsRetriedOnlyWhereAllowed)
{
    Keyboard& keyboard = open(1, 1, 1);
    // These are copies of the lists, taken before the write, to be compared with the tables after
    // it has failed.
    const auto tap_dance = keyboard.tap_dance().entries();
    const auto combo = keyboard.combos().entries();
    const auto key_override = keyboard.key_overrides().entries();
    // The firmware goes on logging requests but gives no reply, so each attempt can be counted.
    sim().faults().never_answer = true;

    try {
        GetParam().write(keyboard);
        FAIL() << "the write went through";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "failed to communicate with the device");
    }
    EXPECT_EQ(requests().size(), static_cast<size_t>(GetParam().attempts));
    // The copy still holds what the keyboard was known to have, so the same
    // write goes out again once the keyboard answers.
    EXPECT_EQ(keyboard.tap_dance().entries(), tap_dance);
    EXPECT_EQ(keyboard.combos().entries(), combo);
    EXPECT_EQ(keyboard.key_overrides().entries(), key_override);

    sim().faults().never_answer = false;
    sim().clear_request_log();
    // Had the failed write changed the copy, this one would compare as equal and send nothing.
    GetParam().write(keyboard);
    EXPECT_EQ(requests().size(), 1u);
}

// Tap dance and combo writes are tried 20 times, a key override write once. All three entries
// differ from the simulator's pattern, or no request would go out at all.
INSTANTIATE_TEST_SUITE_P(
    Writes, DynamicEntriesAttempts,
    testing::Values(AttemptCase{"TapDance", 20,
                                [](Keyboard& k) {
                                    k.tap_dance_set(0, TapDanceEntry{"KC_C", "KC_C", "KC_C", "KC_C", 1});
                                }},
                    AttemptCase{"Combo", 20,
                                [](Keyboard& k) {
                                    k.combo_set(0, ComboEntry{{"KC_C", "KC_C", "KC_C", "KC_C"}, "KC_C"});
                                }},
                    AttemptCase{
                        "KeyOverride", 1,
                        [](Keyboard& k) { k.key_override_set(0, KeyOverrideEntry("KC_C", "KC_C", 1, 0, 0, 0, {})); }}),
    [](const testing::TestParamInfo<AttemptCase>& info) { return info.param.name; });

TEST_F(DynamicEntries, AnEntryReadGetsTwentyAttempts)
{
    Keyboard& keyboard = open(3, 0, 0);
    sim().faults().never_answer = true;

    EXPECT_THROW(keyboard.reload_tap_dance(), Error);

    // The same request for entry 0, twenty times. Entries 1 and 2 are not asked for once entry 0
    // has failed.
    const std::vector<QByteArray> expected(20, wire(bytes({0xFE, 0x0D, 0x01, 0x00})));
    EXPECT_EQ(requests(), expected);
    // The table held three entries after open(). A failed read leaves it empty rather than holding
    // the old ones.
    EXPECT_TRUE(keyboard.tap_dance().entries().empty());
}

// --- unlock ---

struct UnlockCase {
    const char* name;
    uint32_t kelo_protocol;
    // Whether the write must run the unlock form; where it is false, the keyboard has to be still
    // locked afterwards.
    bool unlocks;
    std::function<void(Keyboard&)> write;
    // Receives the number of the reset keycode because it depends on the protocol: 0x5C00 at 5,
    // 0x7C00 at 6.
    std::function<bool(const sim::SimDynamicEntries&, uint16_t reset)> stored;
};

class DynamicEntriesUnlock : public DynamicEntries, public testing::WithParamInterface<UnlockCase> {};

TEST_P(DynamicEntriesUnlock, OnlyTheFieldsThatSendTheKeyAskForIt)
{
    plug(1, 1, 1, [](sim::SimOptions& options) {
        options.kelo_protocol = GetParam().kelo_protocol;
        options.unlocked = false;
    });
    // The form works on the plugged simulator, so it comes after plug(), and it must be in place
    // before the write that may need it.
    auto form = std::make_shared<HoldKeysForm>(sim());
    ScopedUnlockForm installed(form);
    Keyboard& keyboard = open();

    GetParam().write(keyboard);

    // Where no unlock is due, both the untouched form and the locked state are checked, and the
    // entry must be stored all the same.
    EXPECT_EQ(form->runs, GetParam().unlocks ? 1 : 0);
    EXPECT_EQ(sim().state().unlocked, GetParam().unlocks);
    // The firmware refuses the reset keycode where it acts while locked, so
    // the entry landing proves the unlock came before the write.
    EXPECT_TRUE(GetParam().stored(sim().state().dynamic, sim().state().reset_keycode()));
}

INSTANTIATE_TEST_SUITE_P(
    Writes, DynamicEntriesUnlock,
    testing::Values(
        UnlockCase{"TapDanceOnHold", 6, true,
                   [](Keyboard& k) {
                       k.tap_dance_set(0, TapDanceEntry{"KC_A", "RESET", "KC_NO", "KC_NO", 200});
                   },
                   [](const sim::SimDynamicEntries& d, uint16_t reset) { return d.tap_dance[0].on_hold == reset; }},
        UnlockCase{"TapDanceOnTapHoldGeneration5", 5, true,
                   [](Keyboard& k) {
                       k.tap_dance_set(0, TapDanceEntry{"KC_A", "KC_NO", "KC_NO", "RESET", 200});
                   },
                   [](const sim::SimDynamicEntries& d, uint16_t reset) {
                       // Pinning 0x5C00 makes sure that the case really ran with the older
                       // numbering.
                       return reset == 0x5C00 && d.tap_dance[0].on_tap_hold == reset;
                   }},
        UnlockCase{"ComboInput", 6, false,
                   [](Keyboard& k) {
                       // An input is a key the combo waits for, not one it sends, so RESET may be
                       // stored here while the keyboard is locked.
                       k.combo_set(0, ComboEntry{{"RESET", "KC_B", "KC_NO", "KC_NO"}, "KC_C"});
                   },
                   [](const sim::SimDynamicEntries& d, uint16_t reset) { return d.combo[0].keys[0] == reset; }},
        UnlockCase{"ComboOutput", 6, true,
                   [](Keyboard& k) {
                       k.combo_set(0, ComboEntry{{"KC_A", "KC_B", "KC_NO", "KC_NO"}, "RESET"});
                   },
                   [](const sim::SimDynamicEntries& d, uint16_t reset) { return d.combo[0].output == reset; }},
        UnlockCase{"KeyOverrideTrigger", 6, false,
                   [](Keyboard& k) { k.key_override_set(0, KeyOverrideEntry("RESET", "KC_B", 1, 0, 0, 0, {})); },
                   [](const sim::SimDynamicEntries& d, uint16_t reset) { return d.key_override[0].trigger == reset; }},
        UnlockCase{
            "KeyOverrideReplacement", 6, true,
            [](Keyboard& k) { k.key_override_set(0, KeyOverrideEntry("KC_A", "RESET", 1, 0, 0, 0, {})); },
            [](const sim::SimDynamicEntries& d, uint16_t reset) { return d.key_override[0].replacement == reset; }}),
    [](const testing::TestParamInfo<UnlockCase>& info) { return info.param.name; });

TEST_F(DynamicEntries, AnUnchangedEntryWithTheResetKeycodeAsksForNoUnlock)
{
    plug(0, 0, 0, [](sim::SimOptions& options) {
        // 0x7C00 is RESET at protocol 6, as the output read back below shows. The firmware holds
        // it from the start, so no write had to bring it there.
        options.dynamic.combo = {{{KC_A, 0, 0, 0}, 0x7C00}};
        options.unlocked = false;
    });
    auto form = std::make_shared<HoldKeysForm>(sim());
    ScopedUnlockForm installed(form);
    Keyboard& keyboard = open();

    // The comparison with the copy comes before the question of unlocking; in the other order the
    // form would run for a write that is never sent.
    keyboard.combo_set(0, keyboard.combo_get(0));

    EXPECT_EQ(keyboard.combo_get(0).output, "RESET");
    EXPECT_EQ(form->runs, 0);
    EXPECT_EQ(sim().request_count(), 0u);
}

// --- layout files ---

TEST_F(DynamicEntries, RestoringWhatWasSavedSendsNothing)
{
    Keyboard& keyboard = open(3, 4, 2);
    const Json tap_dance = keyboard.save_tap_dance();
    const Json combo = keyboard.save_combo();
    const Json key_override = keyboard.save_key_override();
    sim().clear_request_log();

    // Dumping and parsing again takes the values through text, as a layout file would.
    keyboard.restore_tap_dance(Json::parse(tap_dance.dump()));
    keyboard.restore_combo(Json::parse(combo.dump()));
    keyboard.restore_key_override(Json::parse(key_override.dump()));

    EXPECT_EQ(sim().request_count(), 0u);
    EXPECT_EQ(tap_dance.size(), 3u);
    EXPECT_EQ(tap_dance[0], Json::parse(R"(["KC_A","KC_1","KC_NO","KC_NO",200])"));
    EXPECT_EQ(combo[3], Json::parse(R"(["KC_D","KC_E","KC_NO","KC_NO","KC_ESCAPE"])"));
    // Layers are saved as a plain number, 65535 being all sixteen bits, and so are the options,
    // 128 being bit 7 alone.
    EXPECT_EQ(key_override[1], Json::parse(R"({"trigger":"KC_B","replacement":"KC_C","layers":65535,)"
                                           R"("trigger_mods":2,"negative_mod_mask":0,"suppressed_mods":0,)"
                                           R"("options":128})"));
}

TEST_F(DynamicEntries, RestoreWritesOnlyAsManyEntriesAsTheKeyboardHas)
{
    Keyboard& keyboard = open(0, 8, 0);

    Json combos = Json::array();
    // Ten elements for eight places. Each output differs, from 0x1E for the first to 0x27 for the
    // last, so an entry stored at the wrong index would show.
    for (int i = 0; i < 10; ++i)
        combos.push_back(Json::array({"KC_C", "KC_D", "KC_NO", "KC_NO", Keycode::serialize(0x1E + i).toStdString()}));
    keyboard.restore_combo(combos);

    const auto sent = requests();
    ASSERT_EQ(sent.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        // The first four bytes are prefix, operation, sub-operation and index; they show that the
        // entries go out in list order.
        EXPECT_EQ(sent[static_cast<size_t>(i)].left(4), bytes({0xFE, 0x0D, 0x04, i}));
        EXPECT_EQ(sim().state().dynamic.combo[static_cast<size_t>(i)],
                  (sim::SimCombo{{KC_C, 0x07, 0, 0}, static_cast<uint16_t>(0x1E + i)}));
        EXPECT_EQ(keyboard.combo_get(i).output, Keycode::serialize(0x1E + i));
    }
}

TEST_F(DynamicEntries, RestoreOfAShorterListLeavesTheRestAsItWas)
{
    Keyboard& keyboard = open(0, 0, 3);
    const KeyOverrideEntry last = keyboard.key_override_get(2);

    // Options 193 is 0xC1. The firmware ends up with 0x81, so bit six is dropped from a file's
    // entry as well.
    keyboard.restore_key_override(Json::parse(R"([{"trigger":"KC_C","replacement":"KC_D","layers":1,)"
                                              R"("trigger_mods":0,"negative_mod_mask":0,"suppressed_mods":0,)"
                                              R"("options":193}])"));

    EXPECT_EQ(sim().state().dynamic.key_override[0], (sim::SimKeyOverride{KC_C, 0x07, 1, 0, 0, 0, 0x81}));
    EXPECT_EQ(keyboard.key_override_get(2), last);
    // One element in the file makes one write; entries 1 and 2 are neither cleared nor sent again.
    EXPECT_EQ(requests().size(), 1u);
}

TEST_F(DynamicEntries, AMalformedElementEndsTheRestoreBeforeAnythingOfItsSectionIsWritten)
{
    Keyboard& keyboard = open(3, 0, 0);

    try {
        // The first element is valid and the second has its time as the string "100". Nothing is
        // sent even for the first, because the whole list is parsed before the first write.
        keyboard.restore_tap_dance(
            Json::parse(R"([["KC_C","KC_C","KC_C","KC_C",100],["KC_C","KC_C","KC_C","KC_C","100"]])"));
        FAIL() << "the restore went through";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().startsWith("tap_dance entry 1 in the layout file is malformed"))
            << e.message().toStdString();
    }
    EXPECT_EQ(sim().request_count(), 0u);
    // An object is refused even though its key looks like an index and its value is a valid entry.
    EXPECT_THROW(keyboard.restore_tap_dance(Json::parse(R"({"0":["KC_C","KC_C","KC_C","KC_C",100]})")), Error);
    EXPECT_EQ(sim().request_count(), 0u);
}

// --- offline keyboard ---

TEST_F(DynamicEntries, TheOfflineKeyboardHasNoEntriesAndIgnoresThoseOfAFile)
{
    // There is no simulator and no device here; the definition comes from the test data alone.
    DummyKeyboard keyboard;
    keyboard.reload(Json::parse(test::read_data(SMALL).toStdString()));

    EXPECT_EQ(keyboard.tap_dance().count(), 0);
    EXPECT_EQ(keyboard.combos().count(), 0);
    EXPECT_EQ(keyboard.key_overrides().count(), 0);
    // With a count of zero the file's entries are passed over without an error.
    keyboard.restore_tap_dance(Json::parse(R"([["KC_A","KC_B","KC_NO","KC_NO",200]])"));
    keyboard.restore_combo(Json::parse(R"([["KC_A","KC_B","KC_NO","KC_NO","KC_C"]])"));
    EXPECT_TRUE(keyboard.tap_dance().entries().empty());
    EXPECT_TRUE(keyboard.combos().entries().empty());
}

} // namespace
} // namespace kelo
