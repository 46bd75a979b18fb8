// The simulator as stock QMK firmware (no extension) of VIA 9 to 12: each
// version answers what it knows and nothing later.

#include "core/hid/transport.h"
#include "sim/macro_playback.h"
#include "sim/sim_keyboard.h"

#include "support/bytes.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace kelo::sim {
namespace {

using test::bytes;
using test::padded;

SimOptions stock(int via, bool extension = false)
{
    SimOptions options;
    options.definition = R"({"name":"Pad","matrix":{"rows":12,"cols":20},"menus":["qmk_backlight_rgblight",)"
                         R"("qmk_rgb_matrix"]})";
    options.via_protocol = static_cast<uint16_t>(via);
    options.extension = extension;
    options.layers = 2;
    options.encoder_count = 2;
    options.encoders = std::vector<std::array<uint16_t, 2>>{{0x0A, 0x0B}, {0x0C, 0x0D}, {0x0E, 0x0F}, {0x10, 0x11}};
    return options;
}

// The reply to one message, as hexadecimal text of all 32 bytes.
std::string answer(SimKeyboard& keyboard, std::initializer_list<int> message)
{
    const std::optional<QByteArray> reply = keyboard.receive(QByteArray(1, '\0') + padded(bytes(message), MSG_LEN));
    return reply ? reply->toHex(' ').toStdString() : "(no reply)";
}

std::string expected(std::initializer_list<int> reply)
{
    return padded(bytes(reply), MSG_LEN).toHex(' ').toStdString();
}

// A reply starting with `head`, zero elsewhere except the bytes at the
// given places.
std::string expected_with(std::initializer_list<int> head, std::initializer_list<std::pair<int, int>> bytes_at)
{
    QByteArray reply = padded(bytes(head), MSG_LEN);
    for (const auto& [at, value] : bytes_at)
        reply[at] = static_cast<char>(value);
    return reply.toHex(' ').toStdString();
}

TEST(StockFirmware, EncoderCommandsArriveWithVia10)
{
    SimKeyboard via9(stock(9));
    SimKeyboard via10(stock(10));
    SimKeyboard product(stock(9, true));

    // Layer 1, encoder 0, clockwise (1) and counter-clockwise (0).
    EXPECT_EQ(answer(via10, {0x14, 1, 0, 1}), expected({0x14, 1, 0, 1, 0x00, 0x0E}));
    EXPECT_EQ(answer(via10, {0x14, 1, 0, 0}), expected({0x14, 1, 0, 0, 0x00, 0x0F}));
    EXPECT_EQ(answer(via10, {0x14, 9, 0, 0}), expected({0x14, 9, 0, 0, 0, 0}));
    EXPECT_EQ(answer(via10, {0x15, 0, 1, 0, 0x52, 0x21}), expected({0x15, 0, 1, 0, 0x52, 0x21}));
    EXPECT_EQ(via10.state().encoders[1], (std::array<uint16_t, 2>{0x0C, 0x5221}));

    EXPECT_EQ(answer(via9, {0x14, 1, 0, 1}), expected({0xFF, 1, 0, 1}));
    EXPECT_EQ(answer(product, {0x15, 0, 1, 0, 0x52, 0x21}), expected({0xFF, 0, 1, 0, 0x52, 0x21}));
    EXPECT_EQ(product.state().encoders[1], (std::array<uint16_t, 2>{0x0C, 0x0D}));
}

TEST(StockFirmware, LightingMovesToChannelsWithVia12)
{
    SimKeyboard via11(stock(11));
    SimKeyboard via12(stock(12));

    // Up to VIA 11: value ids behind the command; the RGB matrix is not
    // reachable.
    EXPECT_EQ(answer(via11, {0x08, 0x80}), expected({0x08, 0x80, 150}));
    EXPECT_EQ(answer(via11, {0x08, 0x03, 0x01}), expected({0xFF, 0x03, 0x01}));

    // VIA 12: channel and value id; the old ids are unknown channels.
    EXPECT_EQ(answer(via12, {0x08, 0x02, 0x04}), expected({0x08, 0x02, 0x04, 85, 200}));
    EXPECT_EQ(answer(via12, {0x08, 0x01, 0x01}), expected({0x08, 0x01, 0x01, 170}));
    EXPECT_EQ(answer(via12, {0x08, 0x03, 0x02}), expected({0x08, 0x03, 0x02, 4}));
    EXPECT_EQ(answer(via12, {0x08, 0x80}), expected({0xFF, 0x80}));
    EXPECT_EQ(answer(via12, {0x08, 0x01, 0x03}), expected({0xFF, 0x01, 0x03}));

    EXPECT_EQ(answer(via12, {0x07, 0x03, 0x04, 9, 8}), expected({0x07, 0x03, 0x04, 9, 8}));
    EXPECT_EQ(via12.state().lighting.rgb_matrix_hue, 9);
    EXPECT_EQ(via12.state().lighting.rgb_matrix_saturation, 8);
    // An effect the firmware lacks keeps the current one.
    answer(via12, {0x07, 0x03, 0x02, 200});
    EXPECT_EQ(via12.state().lighting.rgb_matrix_effect, 4);

    EXPECT_EQ(answer(via12, {0x09, 0x03}), expected({0x09, 0x03}));
    EXPECT_EQ(answer(via12, {0x09, 0x05}), expected({0xFF, 0x05}));
    EXPECT_EQ(via12.state().lighting.saves, 1);
}

TEST(StockFirmware, SwitchMatrixRowsFromAnOffsetWithVia12)
{
    // 20 columns take 3 bytes a row: 9 rows fit one reply from VIA 12 on.
    SimOptions options = stock(12);
    options.pressed = {{0, 0}, {8, 9}, {10, 19}};
    SimKeyboard via12(options);

    EXPECT_EQ(answer(via12, {0x02, 0x03, 0}), expected_with({0x02, 0x03, 0}, {{5, 0x01}, {28, 0x02}}));
    EXPECT_EQ(answer(via12, {0x02, 0x03, 9}), expected_with({0x02, 0x03, 9}, {{6, 0x08}}));

    options.via_protocol = 11;
    SimKeyboard via11(options);
    // Rows from byte 2; only the first ten rows fit.
    EXPECT_EQ(answer(via11, {0x02, 0x03}), expected_with({0x02, 0x03}, {{4, 0x01}, {27, 0x02}}));
}

TEST(StockFirmware, NumbersTheResetKeycodeByItsVersion)
{
    EXPECT_EQ(SimKeyboard(stock(10)).state().reset_keycode(), 0x5C00);
    EXPECT_EQ(SimKeyboard(stock(11)).state().reset_keycode(), 0x7C00);
}

QStringList played(const SimOptions& options, int index = 0)
{
    SimKeyboard keyboard(options);
    QStringList events;
    for (const SimKeyEvent& event : play_macro(keyboard.state(), index))
        events << event.text();
    return events;
}

TEST(StockFirmware, PlaysMacrosInTheFormatOfItsVersion)
{
    // "a!", then tap, press and release of KC_B, and a delay.
    SimOptions via11 = stock(11);
    via11.macro_count = 2;
    via11.macro_memory = 32;
    via11.macro_buffer = QByteArray("a!\x01\x01\x05\x01\x02\x05\x01\x03\x05\x01\x04"
                                    "120|\0",
                                    19);
    const QStringList typed = {"press 0x04",   "release 0x04", "press 0xe1",   "press 0x1e", "release 0x1e",
                               "release 0xe1", "press 0x05",   "release 0x05", "press 0x05", "release 0x05"};
    EXPECT_EQ(played(via11), typed + QStringList{"delay 120"});
    EXPECT_TRUE(played(via11, 1).isEmpty());
    EXPECT_TRUE(played(via11, 2).isEmpty());

    // Before VIA 11 the codes come without prefix, and there is no delay.
    SimOptions via10 = stock(10);
    via10.macro_buffer = QByteArray("a!\x01\x05\x02\x05\x03\x05\0", 9);
    EXPECT_EQ(played(via10), typed);

    // The product's format: prefix, two-byte keycodes and two-byte delays.
    SimOptions product = stock(9, true);
    product.kelo_protocol = 6;
    product.macro_buffer = QByteArray("\x01\x05\x21\x52\x01\x04\xEC\x04\0", 9);
    EXPECT_EQ(played(product), (QStringList{"press 0x5221", "release 0x5221", "delay 1000"}));

    // Nothing plays while the last byte of the buffer is not zero.
    via11.macro_buffer = via11.macro_buffer.leftJustified(32, '\0');
    via11.macro_buffer[31] = '\x01';
    EXPECT_TRUE(played(via11).isEmpty());
}

} // namespace
} // namespace kelo::sim
