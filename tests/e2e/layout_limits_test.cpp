// The edges of what a keyboard holds, each on both sides: macros that just
// fit its memory or just do not, the largest layout-options word and the
// first one past it, and an unlock that ends on the last poll allowed or
// one poll after it.

#include "core/protocol/constants.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/layout_restore_plan.h"
#include "core/protocol/unlocker.h"
#include "core/util/error.h"
#include "support/sim_connection.h"
#include "support/test_definitions.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>

namespace kelo {
namespace {

using test::SimConnection;
using Json = nlohmann::ordered_json;

// Each suite starts from the keyboard built here, one layer of two keys that is already unlocked,
// and changes just the options its edge depends on. A test finishes those options before it builds
// the simulated link from them, opens the keyboard over that link and runs the real restore or
// unlock code on it. Results are read from what that code reports and from the simulator's own
// state or request log, which shows what really reached the device. The rows live in tables, and
// their values or names become the test names.
sim::SimOptions small_keyboard()
{
    sim::SimOptions options;
    options.definition = QByteArray::fromStdString(test::grid_definition(1, 2, test::all_positions(1, 2), true).dump());
    options.layers = 1;
    options.unlocked = true;
    options.qmk_settings = std::vector<sim::SimQmkSetting>{};
    return options;
}

// ---- Macro memory: two macros "aaa" and "bbb" take 8 bytes with their ends.

struct MemoryRow {
    // In bytes. It is cast to `uint16_t` below, so a row has to stay within 0 to 65535.
    int memory;
    // The macro the keyboard's memory ends in; absent when everything fits.
    std::optional<int> cut;
};

class MacroMemoryEdge : public testing::TestWithParam<MemoryRow> {};

TEST_P(MacroMemoryEdge, IsReportedAsCutExactlyWhenTheMacrosDoNotFit)
{
    const MemoryRow row = GetParam();
    sim::SimOptions options = small_keyboard();
    options.macro_count = 2;
    options.macro_memory = static_cast<uint16_t>(row.memory);
    SimConnection link(options);
    const auto keyboard = link.open();
    const Json document = Json::parse(save_layout(*keyboard).toStdString());
    // Starting from the keyboard's own saved layout leaves the macros as the only difference, so
    // no other notice should turn up.
    Json file = document;
    file["macro"] = Json::parse(R"([[["text", "aaa"]], [["text", "bbb"]]])");

    const QStringList notices = layout_restore_notices(*keyboard, file);

    if (row.cut) {
        // The whole list is compared, so an extra notice fails the row as well. Macro numbers
        // count from 0.
        EXPECT_EQ(notices, QStringList{QStringLiteral("macro: the macros take 8 bytes and this keyboard holds %1; "
                                                      "they are cut there: macro %2 loses its end and the macros "
                                                      "after it are lost")
                                           .arg(row.memory)
                                           .arg(*row.cut)});
    } else {
        EXPECT_EQ(notices, QStringList{});
        // And the keyboard takes them whole.
        restore_layout_document(*keyboard, file);
        // The explicit length is needed because the literal holds zero bytes; without it the array
        // would end after "aaa". `left(8)` drops the spare byte of the 9-byte row.
        EXPECT_EQ(link.sim->state().macro_buffer.left(8), QByteArray("aaa\0bbb\0", 8));
    }
}

// "aaa" and its end fill bytes 0 to 3, "bbb" and its end bytes 4 to 7. With 7 bytes only the last
// end is missing, so macro 1 is cut; with 4, macro 0 is whole and macro 1 has no room at all, yet
// is still the one named; with 3, macro 0 itself loses its end.
INSTANTIATE_TEST_SUITE_P(Table, MacroMemoryEdge,
                         testing::Values(MemoryRow{9, std::nullopt}, MemoryRow{8, std::nullopt}, MemoryRow{7, 1},
                                         MemoryRow{5, 1}, MemoryRow{4, 1}, MemoryRow{3, 0}),
                         [](const testing::TestParamInfo<MemoryRow>& info) {
                             return "memory" + std::to_string(info.param.memory);
                         });

// ---- Layout options: a 32-bit word, or -1 for a keyboard without any.

struct OptionsRow {
    // Becomes part of the test name, so it must be unique and use only letters, digits and
    // underscores.
    const char* name;
    Json value;
    // What the keyboard holds afterwards; absent: the file is refused.
    std::optional<uint32_t> held;
};

class LayoutOptionsEdge : public testing::TestWithParam<OptionsRow> {};

TEST_P(LayoutOptionsEdge, EveryThirtyTwoBitWordIsTakenAndNothingPastIt)
{
    const OptionsRow& row = GetParam();
    sim::SimOptions options = small_keyboard();
    // No row writes 5, so finding it afterwards means the old word was left alone.
    options.layout_options = 5;
    SimConnection link(options);
    const auto keyboard = link.open();
    Json file = Json::parse(save_layout(*keyboard).toStdString());
    file["layout_options"] = row.value;

    if (!row.held) {
        EXPECT_THROW(restore_layout_document(*keyboard, file), Error);
        // A refusal must also come before anything is written.
        EXPECT_EQ(link.sim->state().layout_options, 5u);
        return;
    }
    restore_layout_document(*keyboard, file);
    EXPECT_EQ(link.sim->state().layout_options, *row.held);
    // Compared in 64 bits, since 4294967295 squeezed into a signed 32-bit number would read as -1,
    // the mark for no options.
    EXPECT_EQ(keyboard->layout_options(), static_cast<int64_t>(*row.held));
}

// The JSON library keeps parsed non-negative numbers as unsigned and `int64_t` values as signed,
// so both limits are tried in both forms. Cutting to 32 bits would turn 4294967296 into 0, which
// is why it has to be refused; -1 is accepted but leaves the 5 in place.
INSTANTIATE_TEST_SUITE_P(
    Table, LayoutOptionsEdge,
    testing::Values(OptionsRow{"minus_two", Json(-2), std::nullopt}, OptionsRow{"minus_one", Json(-1), 5u},
                    OptionsRow{"zero", Json(0), 0u}, OptionsRow{"largest", Json::parse("4294967295"), 0xFFFFFFFFu},
                    OptionsRow{"largest_as_signed", Json(int64_t{0xFFFFFFFF}), 0xFFFFFFFFu},
                    OptionsRow{"past_largest", Json::parse("4294967296"), std::nullopt},
                    OptionsRow{"past_largest_as_signed", Json(int64_t{0x100000000}), std::nullopt}),
    [](const testing::TestParamInfo<OptionsRow>& info) { return std::string(info.param.name); });

// ---- The unlock's poll limit: the keyboard unlocks on poll `counter`.

struct PollRow {
    int counter;
    int max_polls;
    bool unlocks;
};

class UnlockPollEdge : public testing::TestWithParam<PollRow> {};

TEST_P(UnlockPollEdge, AnUnlockOnTheLastPollAllowedCountsAndNoPollGoesPastIt)
{
    const PollRow row = GetParam();
    sim::SimOptions options = small_keyboard();
    options.unlocked = false;
    options.unlock_keys = {{0, 0}};
    // The one unlock key is already held down, so the poll count alone decides the outcome.
    options.pressed = {{0, 0}};
    options.unlock_counter = row.counter;
    SimConnection link(options);
    const auto keyboard = link.open();
    // Drops the traffic of opening the keyboard, leaving only what the unlock sends to be counted.
    link.sim->clear_request_log();
    // It needs a name to live until the test ends; a temporary would be gone before `unlock` runs.
    ScopedUnlockForm installed(std::make_shared<PollingUnlockForm>(0, row.max_polls));

    if (row.unlocks)
        EXPECT_EQ(Unlocker::unlock(*keyboard), 1);
    else
        EXPECT_THROW(Unlocker::unlock(*keyboard), Error);

    int polls = 0;
    // Bytes 1 and 2 of a report identify the poll. The casts keep values of 0x80 and up from
    // comparing as negative, and each match adds 1.
    for (const auto& request : link.sim->request_log())
        polls += static_cast<uint8_t>(request.report[1]) == CMD_VIA_KELO_PREFIX &&
                 static_cast<uint8_t>(request.report[2]) == CMD_KELO_UNLOCK_POLL;
    // Polling stops at whichever comes first: counter 2 with limit 3 gives 2 polls, counter 4 with
    // limit 3 gives 3 and stays locked.
    EXPECT_EQ(polls, row.unlocks ? row.counter : row.max_polls);
    EXPECT_EQ(link.sim->state().unlocked, row.unlocks);
}

INSTANTIATE_TEST_SUITE_P(Table, UnlockPollEdge,
                         testing::Values(PollRow{1, 1, true}, PollRow{2, 1, false}, PollRow{3, 3, true},
                                         PollRow{4, 3, false}, PollRow{2, 3, true}),
                         [](const testing::TestParamInfo<PollRow>& info) {
                             return "counter" + std::to_string(info.param.counter) + "_limit" +
                                    std::to_string(info.param.max_polls);
                         });

} // namespace
} // namespace kelo
