#include "core/hid/transport.h"
#include "sim/sim_keyboard.h"
#include "support/bytes.h"

#include <gtest/gtest.h>

namespace kelo::sim {
namespace {

using test::padded;

// 2 layers of 2 × 3 keys, one encoder, keymap entry i = 0x0100 + i.
SimOptions small_keyboard()
{
    SimOptions options;
    options.definition = R"({"name":"Pad","matrix":{"rows":2,"cols":3}})";
    options.layers = 2;
    options.encoder_count = 1;
    std::vector<uint16_t> keymap;
    for (int i = 0; i < 12; ++i)
        keymap.push_back(static_cast<uint16_t>(0x0100 + i));
    options.keymap = keymap;
    options.encoders = std::vector<std::array<uint16_t, 2>>{{0x0A0B, 0x0C0D}, {0x0E0F, 0x1011}};
    options.layout_options = 0x11223344;
    options.unlock_keys = {{1, 2}, {0, 0}};
    return options;
}

QByteArray message(const std::vector<int>& values)
{
    QByteArray out;
    for (const int v : values)
        out.append(static_cast<char>(v));
    return padded(out, MSG_LEN);
}

QByteArray send(SimKeyboard& keyboard, const std::vector<int>& values)
{
    const std::optional<QByteArray> reply = keyboard.receive(QByteArray(1, '\0') + message(values));
    EXPECT_TRUE(reply.has_value());
    return reply.value_or(QByteArray());
}

struct ReadCase {
    const char* name;
    std::vector<int> request;
    int from;                  // first reply byte compared
    std::vector<int> expected; // reply bytes from `from` on
};

class SimKeyboardReads : public testing::TestWithParam<ReadCase> {};

TEST_P(SimKeyboardReads, AnswersByteForByte)
{
    SimKeyboard keyboard(small_keyboard());

    const QByteArray reply = send(keyboard, GetParam().request);

    QByteArray expected;
    for (const int v : GetParam().expected)
        expected.append(static_cast<char>(v));
    EXPECT_EQ(reply.mid(GetParam().from, expected.size()).toHex(' '), expected.toHex(' '));
}

INSTANTIATE_TEST_SUITE_P(
    Commands, SimKeyboardReads,
    testing::Values(ReadCase{"buffer_start", {0x12, 0, 0, 4}, 0, {0x12, 0, 0, 4, 0x01, 0x00, 0x01, 0x01}},
                    ReadCase{"buffer_odd_offset", {0x12, 0, 3, 3}, 4, {0x01, 0x01, 0x02}},
                    // 24 bytes in all: the last 4 and then zeros, never outside.
                    ReadCase{"buffer_past_end", {0x12, 0, 20, 8}, 4, {0x01, 0x0A, 0x01, 0x0B, 0, 0, 0, 0}},
                    ReadCase{"buffer_far_past_end", {0x12, 0xFF, 0xF0, 28}, 4, {0, 0, 0, 0}},
                    // A size beyond the reply is cut to what fits: the echo stays.
                    ReadCase{"buffer_size_too_big", {0x12, 0, 0, 200}, 0, {0x12, 0, 0, 200, 0x01, 0x00}},
                    ReadCase{"encoder", {0xFE, 3, 1, 0}, 0, {0x0E, 0x0F, 0x10, 0x11}},
                    ReadCase{"encoder_outside", {0xFE, 3, 0, 1}, 0, {0, 0, 0, 0}},
                    ReadCase{"encoder_layer_outside", {0xFE, 3, 2, 0}, 0, {0, 0, 0, 0}},
                    ReadCase{"layout_options", {0x02, 0x02}, 0, {0x02, 0x02, 0x11, 0x22, 0x33, 0x44}},
                    ReadCase{"unknown_value", {0x02, 0x09}, 0, {0xFF, 0x09}},
                    // Locked: the matrix stays the keyboard's secret.
                    ReadCase{"matrix_locked", {0x02, 0x03}, 0, {0xFF, 0x03, 0, 0}},
                    ReadCase{"unlock_status", {0xFE, 5}, 0, {0, 0, 1, 2, 0, 0, 0xFF, 0xFF}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SimKeyboardWrites, KeycodesLandOnlyInsideTheMatrix)
{
    SimKeyboard keyboard(small_keyboard());
    const std::vector<uint16_t> before = keyboard.state().keymap;

    send(keyboard, {0x05, 1, 1, 2, 0x12, 0x34});
    send(keyboard, {0x05, 2, 0, 0, 0x12, 0x34}); // no layer 2
    send(keyboard, {0x05, 0, 2, 0, 0x12, 0x34}); // no row 2
    send(keyboard, {0x05, 0, 0, 3, 0x12, 0x34}); // no col 3

    std::vector<uint16_t> expected = before;
    expected[11] = 0x1234;
    EXPECT_EQ(keyboard.state().keymap, expected);
}

TEST(SimKeyboardWrites, TheBootloaderKeycodeNeedsAnUnlockedKeyboard)
{
    SimKeyboard keyboard(small_keyboard());
    const uint16_t reset = keyboard.state().reset_keycode();
    ASSERT_EQ(reset, 0x7C00); // extension 6 numbers it the newer way

    send(keyboard, {0x05, 0, 0, 0, reset >> 8, reset & 0xFF});
    send(keyboard, {0xFE, 4, 0, 0, 0, reset >> 8, reset & 0xFF});
    EXPECT_EQ(keyboard.state().keymap[0], 0x0100);
    EXPECT_EQ(keyboard.state().encoders[0][0], 0x0A0B);

    keyboard.state().unlocked = true;
    send(keyboard, {0x05, 0, 0, 0, reset >> 8, reset & 0xFF});
    send(keyboard, {0xFE, 4, 0, 0, 0, reset >> 8, reset & 0xFF});
    EXPECT_EQ(keyboard.state().keymap[0], reset);
    EXPECT_EQ(keyboard.state().encoders[0][0], reset);
}

TEST(SimKeyboardWrites, EncodersAndLayoutOptions)
{
    SimKeyboard keyboard(small_keyboard());

    send(keyboard, {0xFE, 4, 1, 0, 1, 0xAB, 0xCD});
    send(keyboard, {0xFE, 4, 1, 0, 2, 0xAB, 0xCD}); // no direction 2
    send(keyboard, {0xFE, 4, 0, 1, 0, 0xAB, 0xCD}); // no encoder 1
    send(keyboard, {0x03, 0x02, 0xDE, 0xAD, 0xBE, 0xEF});

    EXPECT_EQ(keyboard.state().encoders, (std::vector<std::array<uint16_t, 2>>{{0x0A0B, 0x0C0D}, {0x0E0F, 0xABCD}}));
    EXPECT_EQ(keyboard.state().layout_options, 0xDEADBEEFu);
}

TEST(SimKeyboardUnlock, CounterFallsOnlyWhileEveryKeyIsHeld)
{
    SimOptions options = small_keyboard();
    options.unlock_counter = 2;
    SimKeyboard keyboard(options);

    send(keyboard, {0xFE, 6});
    EXPECT_EQ(send(keyboard, {0xFE, 7}).left(3).toHex(' '), "00 01 02");
    keyboard.state().pressed = {{1, 2}};
    EXPECT_EQ(send(keyboard, {0xFE, 7}).left(3).toHex(' '), "00 01 02");
    keyboard.state().pressed.insert({0, 0});
    EXPECT_EQ(send(keyboard, {0xFE, 7}).left(3).toHex(' '), "00 01 01");
    EXPECT_EQ(send(keyboard, {0xFE, 7}).left(3).toHex(' '), "01 00 00");
    EXPECT_TRUE(keyboard.state().unlocked);
    EXPECT_EQ(send(keyboard, {0xFE, 5}).left(2).toHex(' '), "01 00");

    send(keyboard, {0xFE, 8});
    EXPECT_FALSE(keyboard.state().unlocked);
}

TEST(SimKeyboardMatrix, PressedSwitchesOfAnUnlockedKeyboard)
{
    SimOptions options = small_keyboard();
    options.unlocked = true;
    options.pressed = {{0, 0}, {1, 2}, {2, 0}, {0, 9}}; // the last two lie outside
    SimKeyboard keyboard(options);

    EXPECT_EQ(send(keyboard, {0x02, 0x03}).left(5).toHex(' '), "02 03 01 04 00");
}

TEST(SimKeyboardSetup, DefaultsFollowTheDefinitionAndThePatterns)
{
    SimOptions options;
    options.definition = R"({"name":"Pad","matrix":{"rows":2,"cols":2},
        "layouts":{"keymap":[["0,0","0,1","1,0","0,0\n\n\n\n\n\n\n\n\ne","0,1\n\n\n\n\n\n\n\n\ne"]]}})";
    options.layers = 2;
    SimKeyboard keyboard(options);

    EXPECT_EQ(keyboard.state().rows, 2);
    EXPECT_EQ(keyboard.state().cols, 2);
    EXPECT_EQ(keyboard.state().encoder_count, 1);
    ASSERT_EQ(keyboard.state().keymap.size(), 8u);
    // Layer 0 holds KC_A, KC_B, ...; layer 1 starts the keys numbered differently in each generation, here
    // generation 6: MO(1), TG(2), TO(1), LCTL_T(KC_A).
    EXPECT_EQ(keyboard.state().keymap, (std::vector<uint16_t>{0x04, 0x05, 0x06, 0x07, 0x5221, 0x5262, 0x5201, 0x2104}));
    EXPECT_EQ(keyboard.state().encoders[1], encoder_pattern(1));
}

// The default keymap above layer 0 is numbered in the firmware's own generation, written here as numbers so that a
// client reading it with the wrong table cannot agree by accident.
TEST(SimKeyboardSetup, DefaultKeymapAboveLayerZeroFollowsTheFirmwaresGeneration)
{
    const std::vector<uint16_t> generation5 = {0x5101, 0x5302, 0x5011, 0x6104, 0x5C16,
                                               0x5CBF, 0x5CC2, 0x00F0, 0x5502, 0x5801};
    const std::vector<uint16_t> generation6 = {0x5221, 0x5262, 0x5201, 0x2104, 0x7C16,
                                               0x7802, 0x7820, 0x00CD, 0x52A2, 0x52C1};
    const struct {
        uint32_t kelo_protocol;
        bool extension;
        const std::vector<uint16_t>& expected;
    } cases[] = {{6, true, generation6}, {5, true, generation5}, {1, true, generation5}, {6, false, generation5}};
    for (const auto& c : cases) {
        SimOptions options;
        options.definition = R"({"matrix":{"rows":2,"cols":5}})";
        options.layers = 3;
        options.kelo_protocol = c.kelo_protocol;
        options.extension = c.extension;
        SimKeyboard keyboard(options);
        const std::vector<uint16_t>& keymap = keyboard.state().keymap;
        ASSERT_EQ(keymap.size(), 30u);
        EXPECT_EQ(std::vector<uint16_t>(keymap.begin() + 10, keymap.begin() + 20), c.expected) << c.kelo_protocol;
        EXPECT_EQ(std::vector<uint16_t>(keymap.begin() + 20, keymap.end()), c.expected) << c.kelo_protocol;
        EXPECT_EQ(keymap[9], 0x04 + 9);
    }
}

// The firmware counts its encoders from the layout by its own reading, not through the program's definition reader:
// a definition the program refuses still serves its encoders, and the explicit option wins.
TEST(SimKeyboardSetup, EncodersAreCountedFromTheLayoutByTheFirmwaresOwnReading)
{
    const auto count = [](const QByteArray& definition, std::optional<int> option = std::nullopt) {
        SimOptions options;
        options.definition = definition;
        options.encoder_count = option;
        return SimKeyboard(options).state().encoder_count;
    };
    // Encoders 0 and 2: three slots. A label whose tenth line is "e" without a number names none.
    EXPECT_EQ(count(R"({"matrix":{"rows":1,"cols":1},"layouts":{"keymap":[["0,0\n\n\n\n\n\n\n\n\ne",
        "2,1\n\n\n\n\n\n\n\n\ne","x\n\n\n\n\n\n\n\n\ne","0,0"]]}})"),
              3);
    // No "matrix": the program cannot use it, the firmware still has its encoder.
    EXPECT_EQ(count(R"({"layouts":{"keymap":[["1,0\n\n\n\n\n\n\n\n\ne"]]}})"), 2);
    // A label of 13 lines is refused by the program's reader; the firmware reads its tenth line all the same.
    EXPECT_EQ(count(R"({"matrix":{"rows":1,"cols":1},"layouts":{"keymap":[["4,0\n\n\n\n\n\n\n\n\ne\n\n\n"]]}})"), 5);
    EXPECT_EQ(count(R"({"matrix":{"rows":1,"cols":1},"layouts":{"keymap":[["0,0"]]}})"), 0);
    EXPECT_EQ(count("not json"), 0);
    EXPECT_EQ(count(R"({"layouts":{"keymap":[["1,0\n\n\n\n\n\n\n\n\ne"]]}})", 7), 7);
}

} // namespace
} // namespace kelo::sim
