/*
 * Tests how a write that needs an unlocked keyboard gets there. Keyboard asks for the lock status,
 * and if the keyboard is locked the installed form runs an UnlockSession, which starts the unlock
 * and polls while the simulated keys are held. The write follows if the keyboard ends up unlocked;
 * otherwise an Error is thrown and neither the firmware nor Keyboard's copy changes. Most tests
 * clear the simulator's request log after opening and then compare the commands that arrived,
 * since their order is what shows that no write came too early.
 */
#include "core/keycodes/keycode.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/unlocker.h"
#include "core/util/error.h"
#include "support/firmware_state.h"
#include "support/sim_connection.h"
#include "support/test_definitions.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <tuple>

namespace kelo {
namespace {

using test::grid_definition;
using test::SimConnection;

// The user at the keyboard: holds the keys the keyboard names as soon as
// the unlock starts, and notes what the progress showed after each poll.
class HoldingForm : public PollingUnlockForm {
public:
    // The bound of 1000 is far above the five polls that locked_keyboard needs, so this form ends
    // by unlocking and not by giving up.
    explicit HoldingForm(sim::SimKeyboard& sim) : PollingUnlockForm(0, 1000), sim_(sim) {}

    std::vector<std::pair<int, int>> shown_keys;
    std::vector<std::pair<int, int>> progress; // (value, maximum) per poll
    uint64_t requests_before_start = 0;
    int runs = 0;

protected:
    void on_started(UnlockSession& session) override
    {
        ++runs;
        shown_keys = session.keys();
        for (const auto& key : session.keys()) {
            // The session supplies the positions, so the simulated user holds whatever keys the
            // firmware reported and not a list fixed in the test.
            sim_.state().pressed.insert(key);
        }
    }
    void on_progress(UnlockSession& session) override { progress.emplace_back(session.value(), session.maximum()); }

private:
    // Not owned: the simulator has to outlive the form, which holds in these tests because the
    // connection is declared first.
    sim::SimKeyboard& sim_;
};

// Two layers of 2 × 3 keys, with two keys to hold for the unlock. The counter of 5 means five
// polls with both keys down: 4, 3, 2, 1, 0.
sim::SimOptions locked_keyboard()
{
    sim::SimOptions options;
    options.definition = QByteArray::fromStdString(grid_definition(2, 3, test::all_positions(2, 3), false, 1).dump());
    options.layers = 2;
    options.unlock_keys = {{0, 1}, {1, 2}};
    options.unlock_counter = 5;
    return options;
}

std::vector<int> sub_commands(const sim::SimKeyboard& keyboard)
{
    std::vector<int> out;
    for (const auto& request : keyboard.request_log()) {
        const int command = static_cast<uint8_t>(request.report[1]);
        // A command is one byte, so setting bit 0x100 keeps extension sub-commands apart from
        // plain commands: sub-command 5 becomes 0x105, which no plain command can equal.
        out.push_back(command == CMD_VIA_KELO_PREFIX ? 0x100 | static_cast<uint8_t>(request.report[2]) : command);
    }
    return out;
}

constexpr int STATUS = 0x100 | CMD_KELO_GET_UNLOCK_STATUS;
constexpr int START = 0x100 | CMD_KELO_UNLOCK_START;
constexpr int POLL = 0x100 | CMD_KELO_UNLOCK_POLL;
constexpr int SET_ENCODER = 0x100 | CMD_KELO_SET_ENCODER;

TEST(KeyboardUnlock, ResetKeyOnALockedKeyboardUnlocksBeforeAnythingIsWritten)
{
    SimConnection link(locked_keyboard());
    const auto keyboard = link.open();
    // Opening the keyboard sends many requests of its own; without this they would stand in front
    // of the expected sequence.
    link.sim->clear_request_log();
    auto form = std::make_shared<HoldingForm>(*link.sim);
    // Puts the form in place for set_key, which takes no form argument. It has to be a named
    // variable, as a temporary would be destroyed before the write.
    ScopedUnlockForm installed(form);

    keyboard->set_key(1, 0, 2, RESET_KEYCODE);

    // Status, status again for the keys, start, five polls while the keys
    // are held, and only then the write.
    std::vector<int> expected = {STATUS, STATUS, START, POLL, POLL, POLL, POLL, POLL, CMD_VIA_SET_KEYCODE};
    EXPECT_EQ(sub_commands(*link.sim), expected);
    EXPECT_EQ(form->shown_keys, (std::vector<std::pair<int, int>>{{0, 1}, {1, 2}}));
    const sim::SimState& state = link.sim->state();
    EXPECT_TRUE(state.unlocked);
    EXPECT_EQ(state.keymap[state.keymap_index(1, 0, 2)], state.reset_keycode());
    EXPECT_EQ(keyboard->layout().at({1, 0, 2}), RESET_KEYCODE);
    // The first poll (counter 4) set the scale; the bar is full at the end.
    EXPECT_EQ(form->progress.front(), std::make_pair(0, 4));
    EXPECT_EQ(form->progress.back(), std::make_pair(4, 4));
}

TEST(KeyboardUnlock, ResetAmongManyKeysUnlocksBeforeTheFirstBufferWrite)
{
    SimConnection link(locked_keyboard());
    const auto keyboard = link.open();
    link.sim->clear_request_log();
    auto form = std::make_shared<HoldingForm>(*link.sim);
    ScopedUnlockForm installed(form);

    keyboard->set_keys({{{0, 0, 0}, "KC_Z"}, {{1, 0, 2}, RESET_KEYCODE}});

    // RESET_KEYCODE is second in the list, yet the KC_Z before it also waits for the unlock. The
    // two keys are entries 0 and 1 * 6 + 2 = 8 of the keymap, a span of nine entries or 18 bytes,
    // so one buffer write carries both.
    std::vector<int> expected = {STATUS, STATUS, START, POLL, POLL, POLL, POLL, POLL, CMD_VIA_KEYMAP_SET_BUFFER};
    EXPECT_EQ(sub_commands(*link.sim), expected);
    const sim::SimState& state = link.sim->state();
    EXPECT_EQ(state.keymap[state.keymap_index(1, 0, 2)], state.reset_keycode());
    // 0x1D is the HID usage of the Z key: the ordinary key of the same call arrived as well.
    EXPECT_EQ(state.keymap[0], 0x1D);
    EXPECT_EQ(keyboard->layout().at({1, 0, 2}), RESET_KEYCODE);
}

TEST(KeyboardUnlock, ResetEncoderOnALockedKeyboardUnlocksFirstToo)
{
    SimConnection link(locked_keyboard());
    const auto keyboard = link.open();
    link.sim->clear_request_log();
    auto form = std::make_shared<HoldingForm>(*link.sim);
    ScopedUnlockForm installed(form);

    keyboard->set_encoder(0, 0, 1, RESET_KEYCODE);

    const std::vector<int> kinds = sub_commands(*link.sim);
    // front() and back() on an empty vector are undefined, so the test must stop here if nothing
    // was sent.
    ASSERT_FALSE(kinds.empty());
    EXPECT_EQ(kinds.front(), STATUS);
    EXPECT_EQ(kinds.back(), SET_ENCODER);
    // Together with the check on the last command, this rules out an encoder write sent before or
    // during the unlock.
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), SET_ENCODER), 1);
    EXPECT_EQ(form->runs, 1);
    const sim::SimState& state = link.sim->state();
    EXPECT_EQ(state.encoders[state.encoder_index(0, 0)][1], state.reset_keycode());
}

TEST(KeyboardUnlock, WithNobodyToAskNothingIsWritten)
{
    SimConnection link(locked_keyboard());
    const auto keyboard = link.open();
    const QString before = keyboard->layout().at({0, 0, 0});
    link.sim->clear_request_log();
    // With no form installed there is no way to start an unlock, so set_key has to throw after the
    // one status request that finds the keyboard locked.
    ScopedUnlockForm none(nullptr);

    EXPECT_THROW(keyboard->set_key(0, 0, 0, RESET_KEYCODE), Error);

    EXPECT_EQ(sub_commands(*link.sim), std::vector<int>{STATUS});
    EXPECT_EQ(keyboard->layout().at({0, 0, 0}), before);
}

// An unlock that ends without the keyboard unlocked: the user gave up before
// the counter ran out (the keys are never held), or the form refused at once.
class GivingUpForm : public UnlockForm {
public:
    explicit GivingUpForm(bool start) : start_(start) {}
    int run(UnlockSession& session) override
    {
        ++runs;
        if (start_) {
            session.start();
            // Three polls are fewer than the counter of 5, and no key is pressed, so the keyboard
            // stays locked for both reasons.
            for (int i = 0; i < 3; ++i)
                session.poll();
        }
        return 0;
    }
    int runs = 0;

private:
    bool start_;
};

struct RefusedWriteRow {
    const char* name;
    std::function<void(Keyboard&)> write;
};

// The bool goes to GivingUpForm: true starts the unlock and gives up while polling, false returns
// without starting it.
class KeyboardUnlockRefused : public testing::TestWithParam<std::tuple<RefusedWriteRow, bool>> {};

TEST_P(KeyboardUnlockRefused, AWriteAfterAnUnlockThatEndedLockedSendsNothingAndKeepsTheCopy)
{
    const auto& [row, started] = GetParam();
    sim::SimOptions options = locked_keyboard();
    // The rows below edit tap dance 1, combo 0 and key override 1, so the keyboard needs dynamic
    // entries at those indices.
    options.dynamic = sim::dynamic_entries_pattern(2, 2, 2);
    SimConnection link(options);
    const auto keyboard = link.open();
    const test::FirmwareState firmware_before(link.sim->state());
    // make_tuple stores copies even where a getter returns a reference, so the tuple taken before
    // the write stays as it was if Keyboard's copy changes.
    const auto copy_before = [&] {
        return std::make_tuple(keyboard->layout(), keyboard->encoder_layout(), keyboard->save_tap_dance(),
                               keyboard->save_combo(), keyboard->save_key_override(), keyboard->macros().macro());
    };
    const auto before = copy_before();
    link.sim->clear_request_log();
    auto form = std::make_shared<GivingUpForm>(started);
    ScopedUnlockForm installed(form);

    // A try block in place of EXPECT_THROW, because the message is checked too. Without the
    // failure after the write, a call that throws nothing would pass unnoticed.
    try {
        row.write(*keyboard);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "the keyboard was not unlocked, so nothing was written to it");
    }

    // The form is run once and not offered again after it ends without an unlock.
    EXPECT_EQ(form->runs, 1);
    // Only the unlock itself reached the keyboard.
    for (const int command : sub_commands(*link.sim))
        EXPECT_TRUE(command == STATUS || command == START || command == POLL) << std::hex << command;
    EXPECT_TRUE(test::FirmwareState(link.sim->state()) == firmware_before);
    EXPECT_FALSE(link.sim->state().unlocked);
    EXPECT_TRUE(copy_before() == before);
}

// Seven kinds of write times two ways of ending the unlock give 14 tests. A new kind of guarded
// write needs just one more row here.
INSTANTIATE_TEST_SUITE_P(
    Writes, KeyboardUnlockRefused,
    testing::Combine(testing::Values(RefusedWriteRow{"key", [](Keyboard& k) { k.set_key(1, 0, 2, RESET_KEYCODE); }},
                                     RefusedWriteRow{"keys",
                                                     [](Keyboard& k) {
                                                         k.set_keys({{{0, 0, 0}, "KC_Z"}, {{1, 0, 2}, RESET_KEYCODE}});
                                                     }},
                                     RefusedWriteRow{"encoder",
                                                     [](Keyboard& k) { k.set_encoder(0, 0, 1, RESET_KEYCODE); }},
                                     RefusedWriteRow{"tap_dance",
                                                     [](Keyboard& k) {
                                                         // The entry is read, changed in one field and
                                                         // written back whole, so RESET_KEYCODE is the one
                                                         // difference that can call for the unlock.
                                                         TapDanceEntry entry = k.tap_dance_get(1);
                                                         entry.on_double_tap = RESET_KEYCODE;
                                                         k.tap_dance_set(1, entry);
                                                     }},
                                     RefusedWriteRow{"combo",
                                                     [](Keyboard& k) {
                                                         ComboEntry entry = k.combo_get(0);
                                                         entry.output = RESET_KEYCODE;
                                                         k.combo_set(0, entry);
                                                     }},
                                     RefusedWriteRow{"key_override",
                                                     [](Keyboard& k) {
                                                         KeyOverrideEntry entry = k.key_override_get(1);
                                                         entry.replacement = RESET_KEYCODE;
                                                         k.key_override_set(1, entry);
                                                     }},
                                     RefusedWriteRow{"macros",
                                                     [](Keyboard& k) {
                                                         // This row holds plain text and no RESET_KEYCODE:
                                                         // writing macros needs the unlock whatever they
                                                         // contain.
                                                         k.restore_macros(nlohmann::ordered_json::parse(
                                                             R"([[["text", "changed"]]])"));
                                                     }}),
                     testing::Bool()),
    [](const testing::TestParamInfo<std::tuple<RefusedWriteRow, bool>>& info) {
        // Test names have to be unique and free of spaces, so both parameters go in, as in
        // "tap_dance_Cancelled".
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) ? "_GivenUpWhileHolding" : "_Cancelled");
    });

TEST(KeyboardUnlock, AnUnlockedKeyboardCostsOneStatusRequest)
{
    sim::SimOptions options = locked_keyboard();
    options.unlocked = true;
    SimConnection link(options);
    const auto keyboard = link.open();
    link.sim->clear_request_log();
    auto form = std::make_shared<HoldingForm>(*link.sim);
    ScopedUnlockForm installed(form);

    // The result is 1 for a keyboard that is already unlocked, and the form is not run.
    EXPECT_EQ(Unlocker::unlock(*keyboard), 1);

    EXPECT_EQ(sub_commands(*link.sim), std::vector<int>{STATUS});
    EXPECT_EQ(form->runs, 0);
}

TEST(KeyboardUnlock, AKeyboardWithoutTheExtensionIsNeverAsked)
{
    sim::SimOptions options = locked_keyboard();
    options.extension = false;
    SimConnection link(options);
    // Without the extension the firmware cannot supply its definition, so the test passes one in.
    const auto keyboard = link.open(grid_definition(2, 3, test::all_positions(2, 3)));
    link.sim->clear_request_log();
    ScopedUnlockForm none(nullptr);

    // These calls answer as if the keyboard were unlocked, without sending anything. That is why
    // the RESET_KEYCODE write at the end goes straight out although no form is installed.
    EXPECT_EQ(Unlocker::unlock(*keyboard), 1);
    EXPECT_EQ(keyboard->get_unlock_status(), 1);
    EXPECT_EQ(keyboard->get_unlock_in_progress(), 0);
    EXPECT_TRUE(keyboard->get_unlock_keys().empty());
    keyboard->unlock_start();
    EXPECT_TRUE(keyboard->unlock_poll().isEmpty());
    keyboard->lock();
    keyboard->set_key(0, 0, 0, RESET_KEYCODE);

    // Only the key write went out.
    EXPECT_EQ(sub_commands(*link.sim), std::vector<int>{CMD_VIA_SET_KEYCODE});
}

TEST(KeyboardUnlock, KeyPairsWithA255NameNoKey)
{
    sim::SimOptions options = locked_keyboard();
    // A 255 in either half, row or column, drops the pair, and the rest keep their order. The pair
    // (4, 5) lies outside the 2 × 3 matrix and is still returned, so positions are not checked
    // against the matrix.
    options.unlock_keys = {{1, 2}, {255, 0}, {3, 255}, {4, 5}};
    SimConnection link(options);
    const auto keyboard = link.open();

    EXPECT_EQ(keyboard->get_unlock_keys(), (std::vector<std::pair<int, int>>{{1, 2}, {4, 5}}));
}

TEST(KeyboardUnlock, ProgressFillsAsTheCounterFalls)
{
    SimConnection link(locked_keyboard());
    const auto keyboard = link.open();
    sim::SimState& state = link.sim->state();
    state.pressed = {{0, 1}, {1, 2}};
    UnlockSession session(*keyboard);
    session.start();

    // The firmware's counter falls by one per poll while the keys are held;
    // setting it one above makes it report 50, 40, 10 and 0.
    std::vector<std::pair<int, int>> seen;
    for (const int counter : {50, 40, 10, 0}) {
        state.unlock_counter = counter + 1;
        const bool unlocked = session.poll();
        seen.emplace_back(session.value(), session.maximum());
        EXPECT_EQ(unlocked, counter == 0);
    }

    // The first poll fixes the maximum at 50, and the value is the maximum less the counter: 50 -
    // 40 = 10, 50 - 10 = 40, 50 - 0 = 50.
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{0, 50}, {10, 50}, {40, 50}, {50, 50}}));
}

TEST(KeyboardUnlock, TheCounterStandsStillWhileAKeyIsReleased)
{
    SimConnection link(locked_keyboard());
    const auto keyboard = link.open();
    sim::SimState& state = link.sim->state();
    UnlockSession session(*keyboard);
    session.start();
    // Both unlock keys must be down for a poll to count, so with (0, 1) alone the counter stays at
    // 5.
    state.pressed = {{0, 1}}; // the second key is not held

    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(session.poll());
        EXPECT_EQ(session.counter(), 5);
    }
    state.pressed.insert({1, 2});
    // With both keys held the next poll takes the counter from 5 to 4, which is progress but not
    // yet an unlock.
    EXPECT_FALSE(session.poll());
    EXPECT_EQ(session.counter(), 4);
}

TEST(KeyboardUnlock, StatusInProgressAndLock)
{
    sim::SimOptions options = locked_keyboard();
    SimConnection link(options);
    const auto keyboard = link.open();

    EXPECT_EQ(keyboard->get_unlock_status(), 0);
    EXPECT_EQ(keyboard->get_unlock_in_progress(), 0);
    keyboard->unlock_start();
    EXPECT_NE(keyboard->get_unlock_in_progress(), 0);

    // Set directly in the simulator to skip the polling, so that lock() has an unlocked keyboard
    // to act on.
    link.sim->state().unlocked = true;
    EXPECT_EQ(keyboard->get_unlock_status(1), 1);
    keyboard->lock();
    EXPECT_EQ(keyboard->get_unlock_status(), 0);
    EXPECT_FALSE(link.sim->state().unlocked);
}

TEST(KeyboardUnlock, AFormThatNeverSeesTheKeyboardUnlockGivesUpAtItsBound)
{
    SimConnection link(locked_keyboard());
    const auto keyboard = link.open();
    // Nobody presses a key here, so the counter never falls and the bound of 3 is what ends the
    // polling. The unlock then throws instead of returning a status the caller might overlook.
    ScopedUnlockForm installed(std::make_shared<PollingUnlockForm>(0, 3));

    EXPECT_THROW(Unlocker::unlock(*keyboard), Error);
    EXPECT_FALSE(link.sim->state().unlocked);
}

} // namespace
} // namespace kelo
