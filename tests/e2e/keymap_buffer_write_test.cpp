#include "core/keycodes/keycode.h"
#include "core/protocol/constants.h"
#include "core/protocol/keyboard.h"
#include "support/qt_print.h"
#include "support/sim_connection.h"
#include "support/test_definitions.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace kelo {
namespace {

using test::grid_definition;
using test::SimConnection;

// One request as the firmware got it: command, then for buffer writes the
// offset and size.
struct Sent {
    int command;
    int offset;
    int size;
    bool operator==(const Sent& other) const
    {
        return std::tie(command, offset, size) == std::tie(other.command, other.offset, other.size);
    }
};

void PrintTo(const Sent& sent, std::ostream* out)
{
    *out << "{" << sent.command << ", " << sent.offset << ", " << sent.size << "}";
}

std::vector<Sent> sent(const sim::SimKeyboard& keyboard)
{
    std::vector<Sent> out;
    for (const auto& request : keyboard.request_log()) {
        const QByteArray& report = request.report;
        const int command = static_cast<uint8_t>(report[1]);
        if (command == CMD_VIA_KEYMAP_SET_BUFFER)
            out.push_back({command, static_cast<uint8_t>(report[2]) << 8 | static_cast<uint8_t>(report[3]),
                           static_cast<uint8_t>(report[4])});
        else
            out.push_back({command, 0, 0});
    }
    return out;
}

constexpr int BUFFER = CMD_VIA_KEYMAP_SET_BUFFER;

// A 2-layer keyboard of 3 rows × 8 columns (24 entries a layer) whose
// layout leaves out (2,6) and (2,7); every entry starts as KC_NO.
sim::SimOptions blank_keyboard()
{
    std::vector<std::pair<int, int>> keys = test::all_positions(3, 8);
    keys.resize(keys.size() - 2);
    sim::SimOptions options;
    options.definition = QByteArray::fromStdString(grid_definition(3, 8, keys).dump());
    options.layers = 2;
    options.keymap = std::vector<uint16_t>(2 * 24, 0);
    options.qmk_settings = std::vector<sim::SimQmkSetting>{};
    options.unlocked = true;
    return options;
}

struct SpanCase {
    const char* name;
    // (layer, row, col, code) written in one call; entries not named keep
    // KC_NO, except those `held` gives.
    std::vector<std::tuple<int, int, int, const char*>> keys;
    std::vector<std::tuple<int, int, int, const char*>> held;
    std::vector<Sent> expected;
};

class KeymapBufferSpans : public testing::TestWithParam<SpanCase> {};

TEST_P(KeymapBufferSpans, WriteOnlyWhatDiffersInAsFewReportsAsItTakes)
{
    const SpanCase& row = GetParam();
    SimConnection link(blank_keyboard());
    sim::SimState& state = link.sim->state();
    for (const auto& [layer, r, c, code] : row.held)
        state.keymap[static_cast<size_t>(state.keymap_index(layer, r, c))] =
            code == RESET_KEYCODE ? state.reset_keycode()
                                  : static_cast<uint16_t>(Keycode::deserialize(QString::fromLatin1(code)));
    auto keyboard = link.open();
    link.sim->clear_request_log();

    std::vector<std::pair<KeymapKey, QString>> keys;
    for (const auto& [layer, r, c, code] : row.keys)
        keys.push_back({{layer, r, c}, QString::fromLatin1(code)});
    keyboard->set_keys(keys);

    EXPECT_EQ(sent(*link.sim), row.expected);
    // The keyboard holds what was asked, and the copy is what a fresh read
    // of the keyboard gives.
    std::map<KeymapKey, QString> wanted;
    for (const auto& [layer, r, c, code] : row.keys)
        wanted[{layer, r, c}] = QString::fromLatin1(code);
    for (const auto& [key, code] : wanted) {
        const auto [layer, r, c] = key;
        EXPECT_EQ(state.keymap[static_cast<size_t>(state.keymap_index(layer, r, c))], Keycode::deserialize(code))
            << layer << "," << r << "," << c;
    }
    const auto copy = keyboard->layout();
    EXPECT_EQ(link.open()->layout(), copy);
}

const std::vector<std::tuple<int, int, int, const char*>> ALL_OF_LAYER_0 = [] {
    std::vector<std::tuple<int, int, int, const char*>> keys;
    for (int i = 0; i < 22; ++i)
        keys.emplace_back(0, i / 8, i % 8, "KC_B");
    return keys;
}();

INSTANTIATE_TEST_SUITE_P(
    Cases, KeymapBufferSpans,
    testing::Values(
        SpanCase{"OneKeyIsOneWriteOfOneEntry", {{1, 2, 3, "KC_A"}}, {}, {{BUFFER, 2 * (24 + 19), 2}}},
        SpanCase{"NothingDiffersNothingIsSent", {{0, 0, 0, "KC_NO"}, {1, 1, 1, "KC_A"}}, {{1, 1, 1, "KC_A"}}, {}},
        SpanCase{"NeighboursShareOneWrite", {{0, 0, 1, "KC_A"}, {0, 0, 2, "KC_B"}}, {}, {{BUFFER, 2, 4}}},
        // Entries 0 and 9: the eight between ride along in the same report.
        SpanCase{"AShortGapIsCarriedAlong", {{0, 0, 0, "KC_A"}, {0, 1, 1, "KC_B"}}, {}, {{BUFFER, 0, 20}}},
        // Entries 0 and 20: carrying 19 would need a second report anyway.
        SpanCase{"ALongGapIsTwoWritesOfTheirOwn",
                 {{0, 0, 0, "KC_A"}, {0, 2, 4, "KC_B"}},
                 {},
                 {{BUFFER, 0, 2}, {BUFFER, 40, 2}}},
        // 22 entries: one report of 14, one of 8.
        SpanCase{"ALongRunIsCutIntoReports", ALL_OF_LAYER_0, {}, {{BUFFER, 0, 28}, {BUFFER, 28, 16}}},
        // Entry 21 of layer 0 and entry 0 of layer 1 lie on both sides of
        // the two positions the layout has no key for: never written.
        SpanCase{"PositionsWithoutAKeyAreNeverWritten",
                 {{0, 2, 5, "KC_A"}, {1, 0, 0, "KC_B"}},
                 {},
                 {{BUFFER, 42, 2}, {BUFFER, 48, 2}}},
        // An unchanged RESET between two changes is not written again.
        SpanCase{"AnUnchangedResetIsNotCarried",
                 {{0, 0, 0, "KC_A"}, {0, 0, 2, "KC_B"}},
                 {{0, 0, 1, "RESET"}},
                 {{BUFFER, 0, 2}, {BUFFER, 4, 2}}},
        // The last word on a position counts; a change taken back is none.
        SpanCase{"TheLastWordOnAPositionCounts",
                 {{0, 0, 0, "KC_A"}, {0, 0, 0, "KC_NO"}, {0, 0, 1, "KC_A"}, {0, 0, 1, "KC_C"}},
                 {},
                 {{BUFFER, 2, 2}}}),
    [](const testing::TestParamInfo<SpanCase>& info) { return std::string(info.param.name); });

TEST(KeymapBufferWrites, AKeyboardThatRefusesThemGetsEachKeyOnItsOwn)
{
    SimConnection link(blank_keyboard());
    link.sim->state().keymap_buffer_writes = false;
    auto keyboard = link.open();
    link.sim->clear_request_log();

    keyboard->set_keys({{{0, 0, 0}, "KC_A"}, {{0, 0, 1}, "KC_B"}, {{1, 0, 0}, "KC_C"}});
    keyboard->set_keys({{{0, 1, 0}, "KC_D"}});

    // One refused buffer write, then key by key; the second call does not
    // try the buffer again.
    const Sent set = {CMD_VIA_SET_KEYCODE, 0, 0};
    EXPECT_EQ(sent(*link.sim), (std::vector<Sent>{{BUFFER, 0, 4}, set, set, set, set}));
    const auto& state = link.sim->state();
    EXPECT_EQ(state.keymap[0], 0x04);
    EXPECT_EQ(state.keymap[1], 0x05);
    EXPECT_EQ(state.keymap[24], 0x06);
    EXPECT_EQ(state.keymap[8], 0x07);
    const auto copy = keyboard->layout();
    EXPECT_EQ(link.open()->layout(), copy);
}

TEST(KeymapBufferWrites, ProgressIsToldBeforeEachWriteWithTheKeysItCarries)
{
    SimConnection link(blank_keyboard());
    auto keyboard = link.open();
    std::vector<std::pair<KeymapKey, QString>> keys;
    for (int i = 0; i < 22; ++i)
        keys.push_back({{0, i / 8, i % 8}, i == 3 ? "KC_NO" : "KC_B"});
    std::vector<int> told;
    std::vector<uint64_t> requests_when_told;
    link.sim->clear_request_log();

    keyboard->set_keys(keys, [&](int changed) {
        told.push_back(changed);
        requests_when_told.push_back(link.sim->request_count());
    });

    EXPECT_EQ(told, (std::vector<int>{13, 8}));
    EXPECT_EQ(requests_when_told, (std::vector<uint64_t>{0, 1}));
}

TEST(KeymapBufferWrites, AnErrorBeforeAWriteLeavesTheCopyEqualToTheKeyboard)
{
    SimConnection link(blank_keyboard());
    auto keyboard = link.open();
    std::vector<std::pair<KeymapKey, QString>> keys;
    for (int i = 0; i < 22; ++i)
        keys.push_back({{0, i / 8, i % 8}, "KC_B"});
    int writes = 0;

    EXPECT_THROW(keyboard->set_keys(keys,
                                    [&](int) {
                                        if (++writes == 2)
                                            throw Error("stop");
                                    }),
                 Error);

    const auto copy = keyboard->layout();
    EXPECT_EQ(copy.at({0, 1, 5}), "KC_B");
    EXPECT_EQ(copy.at({0, 1, 6}), "KC_NO");
    EXPECT_EQ(link.open()->layout(), copy);
}

TEST(KeymapBufferWrites, APositionNotInTheKeymapIsRefusedBeforeAnythingIsSent)
{
    SimConnection link(blank_keyboard());
    auto keyboard = link.open();
    link.sim->clear_request_log();

    EXPECT_THROW(keyboard->set_keys({{{0, 0, 0}, "KC_A"}, {{0, 2, 7}, "KC_B"}}), Error);

    EXPECT_EQ(link.sim->request_count(), 0u);
    EXPECT_EQ(keyboard->layout().at({0, 0, 0}), "KC_NO");
}

// The simulated firmware's side of the buffer write.
TEST(SimKeymapBuffer, WritesStopAtTheEndOfTheKeymapAndKeepTheLockGuard)
{
    auto options = blank_keyboard();
    options.unlocked = false;
    SimConnection link(options);
    auto keyboard = link.open();
    const uint16_t reset = link.sim->state().reset_keycode();
    link.sim->state().keymap[43] = 0x0044;
    link.sim->state().keymap[44] = 0x0033;

    // The last entry and three bytes past the end.
    keyboard->send(Request{CMD_VIA_KEYMAP_SET_BUFFER}.u16_be(94).u8(5).u16_be(0x0104).u16_be(0x0506).u8(7));
    // An odd offset changes the low byte of entry 0 and the high of entry 1.
    keyboard->send(Request{CMD_VIA_KEYMAP_SET_BUFFER}.u16_be(1).u8(2).u8(0x11).u8(0x22));
    // The bootloader keycode is refused while locked, its neighbour is taken.
    keyboard->send(Request{CMD_VIA_KEYMAP_SET_BUFFER}.u16_be(4).u8(4).u16_be(reset).u16_be(0x0009));
    // A size beyond a report is cut to what a report holds.
    keyboard->send(Request{CMD_VIA_KEYMAP_SET_BUFFER}.u16_be(60).u8(200).u16_be(0x000A));

    const auto& keymap = link.sim->state().keymap;
    ASSERT_EQ(keymap.size(), 48u);
    EXPECT_EQ(keymap[47], 0x0104);
    EXPECT_EQ(keymap[0], 0x0011);
    EXPECT_EQ(keymap[1], 0x2200);
    EXPECT_EQ(keymap[2], 0x0000);
    EXPECT_EQ(keymap[3], 0x0009);
    EXPECT_EQ(keymap[30], 0x000A);
    EXPECT_EQ(keymap[31], 0x0000);
    EXPECT_EQ(keymap[43], 0x0000);
    EXPECT_EQ(keymap[44], 0x0033);
}

} // namespace
} // namespace kelo
