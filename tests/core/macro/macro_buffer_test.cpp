/*
 * Checks how macros become the bytes of the keyboard's macro buffer and how those bytes are read
 * back, in both formats. Each action encodes itself for a protocol number, macro_serialize() joins
 * the actions of one macro, and macros_serialize() puts a zero byte after each macro. Reading goes
 * the other way: the buffer is split at the zero bytes, then each piece is scanned by the rules of
 * its format. A zero byte inside a macro would therefore shift the macros after it, and several
 * tests guard that rule.
 */
#include "core/keycodes/registry_fixture.h"
#include "core/macro/macro_buffer.h"
#include "core/protocol/constants.h"
#include "core/util/error.h"
#include "macro_test_print.h"
#include "support/bytes.h"
#include "support/qt_print.h"

#include <gtest/gtest.h>

namespace kelo::test {
namespace {

constexpr int64_t V1 = 1; // any extension protocol below the advanced macros
// The first protocol number that selects format 2; the encoding and round-trip tests use V1 and V2
// as the two sides of that border.
constexpr int64_t V2 = KELO_PROTOCOL_ADVANCED_MACROS;

// Bytes are compared as spaced hex text, so a failed check prints them readably.
std::string hex(const QByteArray& data)
{
    return data.toHex(' ').toStdString();
}

using MacroBufferTest = RegistryTest;

struct EncodeCase {
    const char* what;
    MacroAction action;
    int kelo_protocol;
    QByteArray bytes;
};

// Format 2 puts 0x01 before an action code and format 1 does not. Two-byte keycodes have codes of
// their own and go low byte first: LCTL(KC_A), 0x0104, becomes 04 01. A delay is written as two
// base-255 digits, low first, each raised by one so that neither is zero: 1000 = 3 * 255 + 235
// gives 236 and 4, which is EC 04.
TEST_F(MacroBufferTest, ActionsEncodeToTheirBytes)
{
    const EncodeCase cases[] = {
        {"tap below 256", ActionTap({"KC_A"}), V2, bytes({0x01, 0x01, 0x04})},
        {"tap of two-byte keycode", ActionTap({"LCTL(KC_A)"}), V2, bytes({0x01, 0x05, 0x04, 0x01})},
        {"zero low byte substituted", ActionTap({"LSFT(KC_NO)"}), V2, bytes({0x01, 0x05, 0x02, 0xFF})},
        {"down and up codes", ActionDown({"KC_A", "LCTL(KC_A)"}), V2,
         bytes({0x01, 0x02, 0x04, 0x01, 0x06, 0x04, 0x01})},
        {"up codes", ActionUp({"KC_B", "LCTL(KC_A)"}), V2, bytes({0x01, 0x03, 0x05, 0x01, 0x07, 0x04, 0x01})},
        {"delay 1000", ActionDelay(1000), V2, bytes({0x01, 0x04, 0xEC, 0x04})},
        {"delay 0", ActionDelay(0), V2, bytes({0x01, 0x04, 0x01, 0x01})},
        {"delay 254", ActionDelay(254), V2, bytes({0x01, 0x04, 0xFF, 0x01})},
        {"delay 255", ActionDelay(255), V2, bytes({0x01, 0x04, 0x01, 0x02})},
        {"longest delay", ActionDelay(65024), V2, bytes({0x01, 0x04, 0xFF, 0xFF})},
        {"text", ActionText("hi"), V2, QByteArray("hi")},
        {"non-ASCII text as UTF-8", ActionText(QString::fromUtf8("é")), V2, bytes({0xC3, 0xA9})},
        {"empty text", ActionText(""), V2, QByteArray()},
        {"empty sequence", ActionTap(), V2, QByteArray()},
        {"v1 tap without prefix", ActionTap({"KC_A", "KC_B"}), V1, bytes({0x01, 0x04, 0x01, 0x05})},
        {"v1 down", ActionDown({"KC_A"}), V1, bytes({0x02, 0x04})},
        {"v1 two-byte up", ActionUp({"LSFT(KC_NO)"}), V1, bytes({0x07, 0x02, 0xFF})},
        {"v1 text", ActionText("ab"), V1, QByteArray("ab")},
        {"protocol -1 is format 1", ActionTap({"KC_A"}), -1, bytes({0x01, 0x04})},
        {"protocol 6 is format 2", ActionTap({"KC_A"}), 6, bytes({0x01, 0x01, 0x04})},
    };
    for (const EncodeCase& c : cases)
        EXPECT_EQ(hex(as_basic(c.action).serialize(c.kelo_protocol)), hex(c.bytes)) << c.what;
}

TEST_F(MacroBufferTest, DelaysOutsideTheFormatAreRefused)
{
    try {
        ActionDelay(10).serialize(V1);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "ActionDelay can only be used with kelo_protocol>=2");
    }
    // 65024 = 254 * 255 + 254 fills both bytes with 0xFF. One more would need a high digit of 255,
    // which raised by one no longer fits a byte.
    EXPECT_THROW(ActionDelay(65025).serialize(V2), Error);
    EXPECT_THROW(ActionDelay(-1).serialize(V2), Error);
}

TEST_F(MacroBufferTest, TwoByteKeycodeWithZeroLowByteReadsBack)
{
    // A keycode whose low byte is zero is stored with its high byte first and 0xFF second: 0x5C00
    // goes out as 5C FF. Read low byte first that is 0xFF5C, and a value above 0xFF00 is turned
    // back by moving its low byte up, giving 0x5C00 again.
    for (int kc : {0x0100, 0x0200, 0x5C00, 0x7E00}) {
        const QString name = Keycode::serialize(kc);
        const Macro back = macro_deserialize(ActionTap({name}).serialize(V2), V2);
        ASSERT_EQ(back.size(), 1u) << kc;
        EXPECT_EQ(back[0], MacroAction(ActionTap({name}))) << kc;
        // The equality above compares names only; this makes sure the name also stands for the
        // number the loop began with. value(0) gives an empty string if the sequence is empty,
        // where an index would be out of range.
        EXPECT_EQ(Keycode::deserialize(std::get<ActionTap>(back[0]).sequence.value(0)), kc);
    }
}

struct DecodeCase {
    const char* what;
    QByteArray bytes;
    Macro expected;
};

// The scan never fails. An action cut off by the end of the data is dropped, and what was read
// before it is kept. Neighbouring keycodes under the same kind of action collect in one action,
// whether they take one byte or two, while delays stay separate. An unknown code is skipped
// together with its prefix, and text on both sides of it joins: 01 09 61 01 00 62 reads as "ab".
TEST_F(MacroBufferTest, Version2ScanKeepsWhatIsComplete)
{
    const DecodeCase cases[] = {
        {"two-byte tap missing its last byte", bytes({0x01, 0x01, 0x04, 0x01, 0x05, 0x05}), {ActionTap({"KC_A"})}},
        {"prefix alone", bytes({0x01}), {}},
        {"text then prefix alone", bytes({0x61, 0x01}), {ActionText("a")}},
        {"code without keycode", bytes({0x01, 0x02}), {}},
        {"two-byte code with one byte", bytes({0x01, 0x06, 0x04}), {}},
        {"delay missing a byte", bytes({0x68, 0x01, 0x04, 0x05}), {ActionText("h")}},
        {"unknown code skips two bytes", bytes({0x01, 0x09, 0x61, 0x01, 0x00, 0x62}), {ActionText("ab")}},
        {"same code merges",
         bytes({0x01, 0x02, 0x04, 0x01, 0x06, 0x04, 0x01, 0x01, 0x02, 0x05}),
         {ActionDown({"KC_A", "LCTL(KC_A)", "KC_B"})}},
        {"another code does not merge",
         bytes({0x01, 0x01, 0x04, 0x01, 0x02, 0x04, 0x01, 0x01, 0x05}),
         {ActionTap({"KC_A"}), ActionDown({"KC_A"}), ActionTap({"KC_B"})}},
        {"a delay splits taps and delays never merge",
         bytes({0x01, 0x01, 0x04, 0x01, 0x04, 0x01, 0x01, 0x01, 0x04, 0xEC, 0x04, 0x01, 0x01, 0x05}),
         {ActionTap({"KC_A"}), ActionDelay(0), ActionDelay(1000), ActionTap({"KC_B"})}},
        {"text around keys",
         bytes({0x68, 0x69, 0x01, 0x01, 0x04, 0x21}),
         {ActionText("hi"), ActionTap({"KC_A"}), ActionText("!")}},
        {"high-byte form above 0xFF00", bytes({0x01, 0x05, 0x5C, 0xFF}), {ActionTap({"RESET"})}},
        {"0xFF00 itself is kept", bytes({0x01, 0x05, 0x00, 0xFF}), {ActionTap({Keycode::serialize(0xFF00)})}},
        {"text bytes are UTF-8", bytes({0xC3, 0xA9}), {ActionText(QString::fromUtf8("é"))}},
        {"empty", QByteArray(), {}},
    };
    for (const DecodeCase& c : cases)
        EXPECT_EQ(macro_deserialize_v2(c.bytes), c.expected) << c.what;
}

// Without a prefix, bytes 1 to 3 are actions wherever a code may stand, and each takes the next
// byte as its keycode. That is why 01 04 01 05 is two taps, while a 04 standing where a code is
// expected is text.
TEST_F(MacroBufferTest, Version1ScanHasNoPrefixAndNoDelays)
{
    const DecodeCase cases[] = {
        {"one tap holding two keycodes", bytes({0x01, 0x04, 0x01, 0x05}), {ActionTap({"KC_A", "KC_B"})}},
        {"code alone at the end", bytes({0x61, 0x02}), {ActionText("a")}},
        {"codes 4 to 7 are text",
         bytes({0x04, 0x05, 0x06, 0x07}),
         {ActionText(QString::fromLatin1("\x04\x05\x06\x07"))}},
        {"down then up", bytes({0x02, 0x04, 0x03, 0x04}), {ActionDown({"KC_A"}), ActionUp({"KC_A"})}},
        {"text between keys",
         bytes({0x01, 0x04, 0x78, 0x01, 0x05}),
         {ActionTap({"KC_A"}), ActionText("x"), ActionTap({"KC_B"})}},
    };
    for (const DecodeCase& c : cases)
        EXPECT_EQ(macro_deserialize_v1(c.bytes), c.expected) << c.what;
}

TEST_F(MacroBufferTest, EveryActionKindSurvivesBothFormats)
{
    // For a macro to come back equal, no two neighbours may be of one mergeable kind, since two
    // taps in a row would return as one. The keycode names must also be the ones the reader gives,
    // because sequences are compared by name.
    const Macro v2_macro = {ActionText("hello, world"),   ActionDown({"KC_LSHIFT", "LCTL(KC_A)"}),
                            ActionTap({"KC_A", "RESET"}), ActionUp({"KC_LSHIFT", "LSFT(KC_NO)"}),
                            ActionDelay(65024),           ActionText("!")};
    EXPECT_EQ(macro_deserialize(macro_serialize(v2_macro, V2), V2), v2_macro);

    // Format 1 carries basic keycodes and text only.
    const Macro v1_macro = {ActionText("hi"), ActionDown({"KC_LCTRL"}), ActionTap({"KC_C", "KC_V"}),
                            ActionUp({"KC_LCTRL"}), ActionText("bye")};
    // Two-byte keycodes are left out here: format 1 writes them with codes such as 0x07, but its
    // reader takes the codes 4 to 7 as text.
    EXPECT_EQ(macro_deserialize(macro_serialize(v1_macro, V1), V1), v1_macro);
}

TEST_F(MacroBufferTest, NonAsciiTextReadsBackAsItself)
{
    // The bytes of a multi-byte UTF-8 character are all 0x80 or above, so none can be mistaken for
    // an action code or for a macro's end.
    for (const int64_t protocol : {V1, V2}) {
        const Macro macro = {ActionText(QString::fromUtf8("é€ 😀")), ActionTap({"KC_A"}), ActionText("ß")};
        EXPECT_EQ(macro_deserialize(macro_serialize(macro, protocol), protocol), macro) << protocol;
    }
}

// Builds the text expected for bytes that are not valid UTF-8. Each such byte is held as one
// character of the private use area, 0xEF00 plus the byte: 0xE9 becomes U+EFE9. The byte can then
// be found again when the text is written.
QString raw(std::initializer_list<int> bytes_held)
{
    QString text;
    for (const int b : bytes_held)
        text.append(QChar(static_cast<char16_t>(0xEF00 + b)));
    return text;
}

// Whatever bytes a macro holds, reading and writing them again gives the same bytes, so an unchanged backup restores
// without a write and never grows.
TEST_F(MacroBufferTest, TextBytesSurviveReadingAndWritingExactly)
{
    // EE BE 80 is valid UTF-8 for U+EF80, the very character that stands for the raw byte 0x80.
    // Read as that character it would be written back as the single byte 80, so its three bytes
    // are kept as three raw ones instead.
    const struct {
        const char* what;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"two-byte character", bytes({0xC3, 0xA9}), QString::fromUtf8("é")},
        {"four-byte character", bytes({0xF0, 0x9F, 0x98, 0x80}), QString::fromUtf8("😀")},
        {"Latin-1 byte alone", bytes({0x61, 0xE9, 0x62}), "a" + raw({0xE9}) + "b"},
        {"character cut short", bytes({0xE2, 0x82}), raw({0xE2, 0x82})},
        {"stray continuation byte", bytes({0x80, 0xC3, 0xA9}), raw({0x80}) + QString::fromUtf8("é")},
        {"overlong form", bytes({0xC0, 0xAF}), raw({0xC0, 0xAF})},
        {"encoded surrogate", bytes({0xED, 0xA0, 0x80}), raw({0xED, 0xA0, 0x80})},
        {"beyond U+10FFFF", bytes({0xF4, 0x90, 0x80, 0x80}), raw({0xF4, 0x90, 0x80, 0x80})},
        {"UTF-8 of a raw-byte character", bytes({0xEE, 0xBE, 0x80}), raw({0xEE, 0xBE, 0x80})},
        {"every high byte", QByteArray(), QString()},
    };
    // Taken by copy, because the last row gets its bytes here.
    for (auto c : cases) {
        if (QLatin1String(c.what) == QLatin1String("every high byte")) {
            // The counter is an int so that it can pass 0xFF and end the loop; an unsigned char
            // would wrap to zero.
            for (int b = 0x80; b <= 0xFF; ++b)
                c.bytes.append(static_cast<char>(b));
        }
        for (const int64_t protocol : {V1, V2}) {
            const Macro read = macro_deserialize(c.bytes, protocol);
            // The row with every high byte gives no expected text; for it only the bytes written
            // back are compared.
            if (!c.text.isEmpty()) {
                EXPECT_EQ(read, Macro{ActionText(c.text)}) << c.what;
            }
            EXPECT_EQ(hex(macro_serialize(read, protocol)), hex(c.bytes)) << c.what << " " << protocol;
            // Through the layout-file form as well, as a backup and a restore carry it.
            Macro restored;
            for (const MacroAction& action : read) {
                ActionText text;
                // restore() throws on any tag but "text", so this also fails if a high byte was
                // read as a key or a delay.
                text.restore(as_basic(action).save());
                restored.push_back(text);
            }
            EXPECT_EQ(hex(macro_serialize(restored, protocol)), hex(c.bytes)) << c.what << " " << protocol;
        }
    }
}

TEST_F(MacroBufferTest, BufferImageHoldsEveryMacroWithItsEnd)
{
    const std::vector<Macro> macros = {{ActionTap({"KC_A"})}, {}, {ActionText("hi")}};
    const QByteArray image = macros_serialize(macros, V2, 3);
    // The empty second macro is nothing but its end, hence the two zeros in a row: 01 01 04 00,
    // then 00, then 68 69 00.
    EXPECT_EQ(hex(image), hex(bytes({0x01, 0x01, 0x04, 0x00, 0x00, 0x68, 0x69, 0x00})));
    EXPECT_EQ(macros_deserialize(image, V2, 3), macros);

    try {
        // The count must match the list exactly; a short list is refused rather than filled up
        // with empty macros.
        macros_serialize(macros, V2, 4);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "expected array with 4 macros, got 3 macros");
    }
}

TEST_F(MacroBufferTest, SplittingPadsAndCutsToTheMacroCount)
{
    // Fewer ends than macros: the missing ones are empty.
    EXPECT_EQ(split_macros(bytes({0x61, 0x00, 0x62}), 4), (QList<QByteArray>{"a", "b", "", ""}));
    // More ends than macros: the rest of the buffer is not a macro.
    EXPECT_EQ(split_macros(bytes({0x61, 0x00, 0x62, 0x00, 0x63, 0x00}), 2), (QList<QByteArray>{"a", "b"}));
    // The number of pieces follows the macro count and not the data, so callers may index up to
    // the count even with an empty buffer.
    EXPECT_EQ(split_macros(QByteArray(), 2), (QList<QByteArray>{"", ""}));
    EXPECT_TRUE(split_macros(QByteArray("abc"), 0).isEmpty());

    // The last macro needs no zero byte after it: "x" is taken as the whole first macro.
    const std::vector<Macro> macros = macros_deserialize(QByteArray("x"), V1, 3);
    EXPECT_EQ(macros, (std::vector<Macro>{{ActionText("x")}, {}, {}}));
}

TEST_F(MacroBufferTest, ZeroBytesNeverReachTheBufferFromOneMacro)
{
    // A KC_NO key or a NUL character would end the first macro early and shift the second one out of place.
    const std::vector<Macro> macros = {
        {ActionTap({"KC_A", "KC_NO", "KC_B"}), ActionText(QString("x") + QChar(0) + "y")},
        {ActionText("second")},
    };
    for (int protocol : {V1, V2}) {
        const QByteArray image = macros_serialize(macros, protocol, 2);
        // Exactly one zero for each of the two macros; a third would mean that KC_NO or the NUL
        // character was written.
        EXPECT_EQ(image.count('\0'), 2) << protocol;
        const std::vector<Macro> back = macros_deserialize(image, protocol, 2);
        // With KC_NO left out, KC_A and KC_B stand side by side and stay in one tap.
        EXPECT_EQ(back[0], (Macro{ActionTap({"KC_A", "KC_B"}), ActionText("xy")})) << protocol;
        EXPECT_EQ(back[1], Macro{ActionText("second")}) << protocol;
    }
}

// A text character with the value of an action code would make the keyboard read the bytes after it as an action:
// at the end of a macro it takes the macro's end as its argument and plays on into the next macro. Such characters
// cannot be stored as text, so they are left out; every other control character is text.
TEST_F(MacroBufferTest, TextNeverCarriesTheFormatsActionCodes)
{
    struct Row {
        int64_t protocol;
        QString text;
        QByteArray stored;
    };
    const QString codes = QString(QChar(1)) + QChar(2) + QChar(3) + QChar(4) + QChar(5);
    // Format 1 loses the characters 1 to 3 and keeps 4 and 5, which are text to its reader. Format
    // 2 loses only 1, its prefix, since 2 to 5 mean an action only after that prefix. The rows
    // ending in character 1 put the code right before the macro's end.
    for (const Row& row :
         {Row{V1, "a" + codes, QByteArray("a\x04\x05")}, Row{V2, "a" + codes, QByteArray("a\x02\x03\x04\x05")},
          Row{V1, QString("z") + QChar(1), QByteArray("z")}, Row{V2, QString("z") + QChar(1), QByteArray("z")}}) {
        const std::vector<Macro> macros = {{ActionText(row.text)}, {ActionText("next")}};
        const QByteArray image = macros_serialize(macros, row.protocol, 2);
        EXPECT_EQ(image, row.stored + '\0' + QByteArray("next") + '\0') << row.protocol;
        const std::vector<Macro> back = macros_deserialize(image, row.protocol, 2);
        // The second macro shows whether the first one ended where it should.
        EXPECT_EQ(back[1], Macro{ActionText("next")}) << row.protocol;
    }
}

} // namespace
} // namespace kelo::test
