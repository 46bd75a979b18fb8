/*
 * Checks the way from the bytes of a definition to a JSON document. Plain text and both compressed
 * containers must give the same document, with members in written order and integers exact. Bad
 * input must fail with one exact message, whichever entry point it came through. The last tests
 * push the bounds: nesting is limited to 64 levels, while the number of members may be very large.
 */
#include "core/definition/definition_document.h"
#include "core/definition/lzma_codec.h"
#include "core/util/error.h"

#include "support/error_text.h"
#include "support/test_data.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <functional>

namespace {

using nlohmann::ordered_json;

using kelo::test::error_of;

TEST(DefinitionDocument, ReadsPlainTextAndBothContainers)
{
    const QByteArray plain = kelo::test::read_data("definition/small.json");
    const ordered_json expected = kelo::parse_definition_text(plain);
    // Looks into the reference itself first, as the comparisons below only show that the other
    // readings equal it.
    EXPECT_EQ(expected.at("name"), "Small board");
    EXPECT_EQ(kelo::read_definition_bytes(plain), expected);
    // A UTF-8 byte order mark and white space before the first brace must not make the text look
    // like something else.
    EXPECT_EQ(kelo::read_definition_bytes("\xEF\xBB\xBF\r\n " + plain), expected);
    EXPECT_EQ(kelo::read_definition_bytes(kelo::test::read_data("definition/small.json.xz")), expected);
    EXPECT_EQ(kelo::read_definition_bytes(kelo::test::read_data("definition/small.json.lzma")), expected);
    EXPECT_EQ(kelo::decode_keyboard_definition(kelo::test::read_data("definition/small.json.lzma")), expected);
}

// A sorted map would put "a" first. The integers are 2^64 - 1 and -(2^53 + 1), and a double holds
// neither exactly.
TEST(DefinitionDocument, KeepsMemberOrderAndExactIntegers)
{
    const ordered_json doc =
        kelo::parse_definition_text(R"({"z": 1, "a": 18446744073709551615, "m": -9007199254740993})");
    EXPECT_EQ(doc.begin().key(), "z");
    EXPECT_EQ(doc.at("a").get<std::uint64_t>(), 18446744073709551615ull);
    EXPECT_EQ(doc.at("m").get<std::int64_t>(), -9007199254740993ll);
    EXPECT_EQ(doc.dump(), R"({"z":1,"a":18446744073709551615,"m":-9007199254740993})");
}

TEST(DefinitionDocument, RefusesWhatIsNotADefinitionText)
{
    // deep(3) gives "[[[]]]", so the argument is the exact nesting depth.
    const auto deep = [](int levels) { return QByteArray(levels, '[') + QByteArray(levels, ']'); };
    struct Case {
        const char* what;
        std::function<void()> run;
        const char* message;
    };
    // Columns count from 1: in {"a": } the stray brace is the seventh character. The cases of
    // 200000 levels must end in the ordinary message rather than exhaust the stack.
    const Case cases[] = {
        {"not JSON", [] { kelo::parse_definition_text("{\"a\": }"); },
         "the keyboard definition is not valid JSON: parse error at line 1, column 7: syntax error while parsing "
         "value - unexpected '}'; expected '[', '{', or a literal"},
        {"compressed text that is not JSON",
         [] { kelo::decode_keyboard_definition(kelo::lzma_compress("not json", kelo::LzmaContainer::Xz)); },
         "the keyboard definition is not valid JSON: parse error at line 1, column 2: syntax error while parsing "
         "value - invalid literal; last read: 'no'"},
        {"keyboard data that is not compressed", [] { kelo::decode_keyboard_definition("{}"); },
         "the keyboard definition does not decompress: the data is corrupt"},
        {"too deep", [&] { kelo::parse_definition_text(deep(65)); },
         "the keyboard definition nests deeper than 64 levels"},
        {"nested 200000 levels", [&] { kelo::parse_definition_text(deep(200000)); },
         "the keyboard definition nests deeper than 64 levels"},
        {"compressed and nested 200000 levels",
         [&] { kelo::decode_keyboard_definition(kelo::lzma_compress(deep(200000), kelo::LzmaContainer::Xz)); },
         "the keyboard definition nests deeper than 64 levels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(error_of(c.run), c.message);
    }
    // At the bounds, and with brackets and commas inside strings, which do
    // not count.
    EXPECT_NO_THROW(kelo::parse_definition_text(deep(64)));
    // The escaped quote does not end the string, so the 2000 commas after it are still text.
    EXPECT_NO_THROW(kelo::parse_definition_text("[\"" + QByteArray(100, '[') + "\\\"" + QByteArray(2000, ',') + "\"]"));
}

TEST(DefinitionDocument, ReadsADefinitionOfManyMembers)
{
    // A real definition with 100 000 members more: read whole, in the order
    // written (once refused, as ordered parsing took quadratic time).
    ordered_json doc = kelo::parse_definition_text(kelo::test::read_data("definition/small.json"));
    QByteArray text = QByteArray::fromStdString(doc.dump());
    // Takes off the closing brace so that members can be appended to the object; it is put back
    // after the loop.
    text.chop(1);
    for (int i = 0; i < 100000; ++i)
        text += ",\"x" + QByteArray::number(i) + "\":" + QByteArray::number(i);
    text += "}";
    const ordered_json wide = kelo::read_definition_bytes(text);
    // The names x0 to x99999 differ, so each must add one member.
    EXPECT_EQ(wide.size(), doc.size() + 100000);
    EXPECT_EQ(wide.at("name"), "Small board");
    EXPECT_EQ(wide.at("x99999"), 99999);
    EXPECT_EQ(std::prev(wide.end()).key(), "x99999");
}

} // namespace
