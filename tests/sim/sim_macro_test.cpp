/*
 * Checks the macro memory of SimKeyboard: its reported count and size, its initial content, and
 * reads and writes at and beyond its end. macro_options sets the memory up, read_request and
 * write_request build the messages, and ask frames and sends them. Offsets and the memory size
 * travel high byte first.
 */
#include "core/hid/transport.h"
#include "sim/sim_keyboard.h"
#include "support/bytes.h"

#include <gtest/gtest.h>

namespace kelo::sim {
namespace {

using test::bytes;
using test::padded;

QByteArray report(const QByteArray& message)
{
    return QByteArray(1, '\0') + padded(message, MSG_LEN);
}

// The casts keep 8 bits of the count and 16 of the size, so larger arguments would wrap.
SimOptions macro_options(int count, int size, const QByteArray& content = {})
{
    SimOptions options;
    options.definition = R"({"name":"Pad","matrix":{"rows":1,"cols":2}})";
    options.macro_count = static_cast<uint8_t>(count);
    options.macro_memory = static_cast<uint16_t>(size);
    options.macro_buffer = content;
    return options;
}

// A missing reply is recorded as a failure here, so tests that ignore the result still check that
// one came.
QByteArray ask(SimKeyboard& keyboard, const QByteArray& message)
{
    const std::optional<QByteArray> reply = keyboard.receive(report(message));
    EXPECT_TRUE(reply.has_value());
    return reply.value_or(QByteArray());
}

QByteArray read_request(int offset, int size)
{
    return bytes({0x0E, offset >> 8, offset & 0xFF, size});
}

// The length takes one byte and the data starts at byte 4, so at most 28 bytes fit a 32-byte
// message; padded would not cut more.
QByteArray write_request(int offset, const QByteArray& data)
{
    return bytes({0x0F, offset >> 8, offset & 0xFF, static_cast<int>(data.size())}) + data;
}

TEST(SimMacroTest, ReportsCountAndSize)
{
    SimKeyboard keyboard(macro_options(7, 0x0384));
    EXPECT_EQ(ask(keyboard, bytes({0x0C})).left(2).toHex(), "0c07");
    EXPECT_EQ(ask(keyboard, bytes({0x0D})).left(3).toHex(), "0d0384");
}

TEST(SimMacroTest, InitialContentIsFilledOrCutToTheSize)
{
    // The explicit length is needed because a plain literal would end at its first zero.
    EXPECT_EQ(SimKeyboard(macro_options(2, 6, "ab")).state().macro_buffer, QByteArray("ab\0\0\0\0", 6));
    EXPECT_EQ(SimKeyboard(macro_options(2, 3, "abcdef")).state().macro_buffer, QByteArray("abc"));
    EXPECT_TRUE(SimKeyboard(macro_options(0, 0)).state().macro_buffer.isEmpty());
}

struct ReadCase {
    const char* what;
    int offset;
    int size;
    QByteArray data; // the bytes from reply byte 4 on, up to the report end
};

TEST(SimMacroTest, ReadsWithinTheBufferAndZerosPastItsEnd)
{
    const QByteArray content = "0123456789abcdefghijklmnopqrstuvwxyzABCDEF"; // 42 bytes
    // In the straddling case 14 of the 42 bytes remain after offset 28, and 14 zeros follow them.
    const ReadCase cases[] = {
        {"first chunk", 0, 28, content.left(28)},
        {"straddles the end", 28, 28, padded(content.mid(28), 28)},
        {"wholly past the end", 100, 28, QByteArray(28, '\0')},
        {"short read", 2, 3, "234"},
        {"size above a report is cut to 28", 0, 200, content.left(28)},
    };
    for (const ReadCase& c : cases) {
        SimKeyboard keyboard(macro_options(4, 42, content));
        const QByteArray reply = ask(keyboard, read_request(c.offset, c.size));
        // The header echoes the size as asked, so 200 comes back although 28 bytes are delivered.
        EXPECT_EQ(reply.left(4), read_request(c.offset, c.size)) << c.what;
        EXPECT_EQ(reply.mid(4, c.data.size()), c.data) << c.what;
    }
}

TEST(SimMacroTest, WritesInsideTheBufferOnly)
{
    SimKeyboard keyboard(macro_options(2, 10));
    ask(keyboard, write_request(2, "xyz"));
    EXPECT_EQ(keyboard.state().macro_buffer, QByteArray("\0\0xyz\0\0\0\0\0", 10));

    // A write across the end keeps the part inside and never grows the buffer.
    ask(keyboard, write_request(8, "ABCD"));
    // Offset 8 leaves room for two of the four bytes: A and B are stored, C and D dropped.
    EXPECT_EQ(keyboard.state().macro_buffer, QByteArray("\0\0xyz\0\0\0AB", 10));
    ask(keyboard, write_request(500, "Q"));
    EXPECT_EQ(keyboard.state().macro_buffer.size(), 10);

    // Command 0x10 zeroes the content but keeps the length.
    ask(keyboard, bytes({0x10}));
    EXPECT_EQ(keyboard.state().macro_buffer, QByteArray(10, '\0'));
}

} // namespace
} // namespace kelo::sim
