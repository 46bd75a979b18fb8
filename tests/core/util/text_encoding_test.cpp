/*
 * Covers two things: telling whether bytes are complete, valid UTF-8, and converting text to and
 * from a named encoding. The validity check is driven by a table of byte strings. The conversions
 * are compared with exact bytes and then run in both directions, including for an encoding name
 * that is not known.
 */
#include "core/util/text_encoding.h"

#include <gtest/gtest.h>

namespace {

struct Utf8Case {
    const char* name;
    QByteArray bytes;
    bool valid;
};

class Utf8Check : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Check, TellsCompleteValidUtf8FromTheRest)
{
    EXPECT_EQ(kelo::is_utf8(GetParam().bytes), GetParam().valid);
}

// The NUL case passes its length, because QByteArray would otherwise stop at the zero byte. C0 AF
// spells the slash, 0x2F, in two bytes where one is enough, and ED A0 80 would be U+D800, a
// surrogate; both follow the lead and continuation pattern but are not valid UTF-8.
INSTANTIATE_TEST_SUITE_P(Bytes, Utf8Check,
                         testing::Values(Utf8Case{"Empty", QByteArray(), true},
                                         Utf8Case{"Ascii", QByteArray("{\"a\": 1}"), true},
                                         Utf8Case{"TwoThreeAndFourByteSequences",
                                                  QByteArray("\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"), true},
                                         Utf8Case{"NulIsText", QByteArray("a\0b", 3), true},
                                         Utf8Case{"ByteThatNeverStartsASequence", QByteArray("KC_\xff"), false},
                                         Utf8Case{"ContinuationWithoutLead", QByteArray("a\x80"), false},
                                         Utf8Case{"SequenceCutOffAtTheEnd", QByteArray("\"\xe2\x82"), false},
                                         Utf8Case{"OverlongSlash", QByteArray("\xc0\xaf"), false},
                                         Utf8Case{"Surrogate", QByteArray("\xed\xa0\x80"), false}),
                         [](const testing::TestParamInfo<Utf8Case>& info) { return std::string(info.param.name); });

// The accented letters take two bytes each in UTF-8 (C3 A9) and one in ISO-8859-1 (E9). The text
// stays within Latin-1 so that the round trip loses nothing in any of the listed encodings.
TEST(TextEncoding, WritesAndReadsBackInTheNamedEncoding)
{
    const QString text = QStringLiteral("caf\u00e9 \u00fc");
    EXPECT_EQ(kelo::encode_text(text, QStringLiteral("utf-8")), QByteArray("caf\xc3\xa9 \xc3\xbc"));
    EXPECT_EQ(kelo::encode_text(text, QStringLiteral("ISO-8859-1")), QByteArray("caf\xe9 \xfc"));
    // Four bytes for two characters means that no byte-order mark is written.
    EXPECT_EQ(kelo::encode_text(QStringLiteral("ab"), QStringLiteral("UTF-16LE")), QByteArray("a\0b\0", 4));
    for (const char* encoding : {"utf-8", "ISO-8859-1", "UTF-16LE", "UTF-16BE", "UTF-32LE"}) {
        const QString name = QString::fromLatin1(encoding);
        EXPECT_EQ(kelo::decode_text(kelo::encode_text(text, name), name), text) << encoding;
    }
}

// An unknown name falls back to UTF-8 in both directions without an error, so text written under
// such a name can be read again under it.
TEST(TextEncoding, AnEncodingItDoesNotKnowIsUtf8)
{
    const QByteArray utf8("\xc3\xa9t\xc3\xa9");
    EXPECT_EQ(kelo::decode_text(utf8, QStringLiteral("no-such-encoding")), QStringLiteral("\u00e9t\u00e9"));
    EXPECT_EQ(kelo::encode_text(QStringLiteral("\u00e9t\u00e9"), QStringLiteral("no-such-encoding")), utf8);
}

} // namespace
