/*
 * Checks parse_bounded_json, which reads JSON text under limits on size, nesting depth and members
 * per object. Two helpers generate nested and wide documents, which are then tried just beyond the
 * limits and exactly at them. For input within the limits the result has to equal that of the
 * library's own ordered parser, in values as well as in member order. Refusals are compared by
 * their full message, in which the caller's name for the text appears.
 */
#include "core/util/error.h"
#include "core/util/json_bounds.h"

#include "support/error_text.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <functional>

namespace {

using nlohmann::ordered_json;

using kelo::test::error_of;

// Builds balanced text with the given number of open brackets: deep(2) is [[]] and deep(2, '{') is
// {"a":{"a":0}}. Objects need the default 0 in the middle, because a name without a value would
// not be valid JSON.
QByteArray deep(int levels, char open = '[', const QByteArray& inner = {})
{
    const char close = open == '[' ? ']' : '}';
    QByteArray text;
    for (int i = 0; i < levels; ++i)
        text += open == '[' ? QByteArray("[") : QByteArray("{\"a\":");
    text += inner.isEmpty() ? QByteArray(open == '[' ? "" : "0") : inner;
    text += QByteArray(levels, close);
    return text;
}

// Gives members k0, k1 and so on, each holding its own index: wide(2) is {"k0":0,"k1":1}. The text
// in extra follows a comma, so it starts with a member and may end with a comma of its own.
QByteArray wide(int members, const char* extra = "")
{
    QByteArray text = "{";
    for (int i = 0; i < members; ++i)
        text += "\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i) + ",";
    text += extra;
    // Drops the comma left by the last member. With no members and no extra there is none, and the
    // result is {}.
    if (text.endsWith(','))
        text.chop(1);
    return text + "}";
}

TEST(BoundedJson, RefusesWhatExceedsItsBoundsOrIsNotJson)
{
    // Each of these changes one limit and keeps the defaults for the others, so the message shows
    // which limit was hit.
    kelo::JsonBounds small;
    small.max_bytes = 10;
    kelo::JsonBounds few;
    few.max_members = 3;
    struct Case {
        const char* what;
        QByteArray text;
        kelo::JsonBounds bounds;
        const char* message;
    };
    // Empty braces stand for the default bounds, whose depth limit is 64. The text that is cut
    // short is also invalid JSON, yet the nesting is what gets reported, so depth is checked
    // before the end of the text is reached.
    const Case cases[] = {
        {"nested 200000 levels", deep(200000), {}, "the text nests deeper than 64 levels"},
        {"objects nested 200000 levels", deep(200000, '{'), {}, "the text nests deeper than 64 levels"},
        {"one level too deep", deep(65), {}, "the text nests deeper than 64 levels"},
        {"deep but cut short", QByteArray(200000, '['), {}, "the text nests deeper than 64 levels"},
        {"larger than allowed", "[1, 2, 3, 4]", small, "the text is larger than 10 bytes"},
        {"one member too many", wide(4), few, "the text has an object of more than 3 members"},
        {"not JSON",
         "{\"a\": }",
         {},
         "the text is not valid JSON: parse error at line 1, column 7: syntax error while parsing value - unexpected "
         "'}'; expected '[', '{', or a literal"},
        {"nothing",
         "",
         {},
         "the text is not valid JSON: parse error at line 1, column 1: syntax error while parsing value - unexpected "
         "end of input; expected '[', '{', or a literal"},
        {"zero bytes",
         QByteArray(64, '\0'),
         {},
         "the text is not valid JSON: parse error at line 1, column 1: syntax error while parsing value - unexpected "
         "end of input; expected '[', '{', or a literal"},
        {"text after the document",
         "[1] [2]",
         {},
         "the text is not valid JSON: parse error at line 1, column 5: syntax error while parsing value - unexpected "
         "'['; expected end of input"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(error_of([&] { kelo::parse_bounded_json(c.text, QStringLiteral("the text"), c.bounds); }), c.message);
    }
}

// Limits are inclusive: 64 levels, 12 bytes and 3 members pass where 65 levels or 4 members fail
// above. The string in the last check holds 100 brackets, one escaped quote and 2000 commas, hence
// 2101 characters; counted as structure, the brackets alone would exceed the depth limit.
TEST(BoundedJson, TakesWhatIsAtItsBounds)
{
    kelo::JsonBounds exact;
    exact.max_bytes = 12;
    kelo::JsonBounds few;
    few.max_members = 3;
    EXPECT_EQ(kelo::parse_bounded_json(deep(64), "t").dump(), std::string(64, '[') + std::string(64, ']'));
    EXPECT_EQ(kelo::parse_bounded_json("[1, 2, 3, 4]", "t", exact), ordered_json({1, 2, 3, 4}));
    EXPECT_EQ(kelo::parse_bounded_json(wide(3), "t", few).size(), 3u);
    // Brackets and commas inside strings are text, not structure.
    EXPECT_EQ(kelo::parse_bounded_json("[\"" + QByteArray(100, '[') + "\\\"" + QByteArray(2000, ',') + "\"]", "t")
                  .at(0)
                  .get<std::string>()
                  .size(),
              2101u);
}

TEST(BoundedJson, BuildsTheSameDocumentAsTheLibrary)
{
    // Member order, exact integers, every kind of value, a byte-order mark,
    // and names given twice (the last value in the first place), in small
    // objects and in objects wide enough to be indexed.
    const QByteArray texts[] = {
        R"({"z": 1, "a": 18446744073709551615, "m": -9007199254740993, "f": 1.5e300, "n": null, "t": true,
            "s": "\u00e9\n", "e": {}, "l": [], "o": {"b": [1, {"c": false}], "a": "x"}})",
        "\xEF\xBB\xBF [1, \"two\", [3]]",
        R"({"a": 1, "b": 2, "a": 3})",
        wide(40, R"("k3": "again", "k39": {"x": 1}, "new": 0,)"),
        "17",
        "\"text\"",
    };
    for (const QByteArray& text : texts) {
        SCOPED_TRACE(text.toStdString());
        // The library's parser gives the expected result, so no document has to be written out
        // twice.
        const ordered_json expected = ordered_json::parse(text.constData(), text.constData() + text.size());
        const ordered_json got = kelo::parse_bounded_json(text, "t");
        EXPECT_EQ(got, expected);
        // The library treats 1 and 1.0 as equal, so the printed text is compared too, which tells
        // an integer from a floating-point number.
        EXPECT_EQ(got.dump(), expected.dump());
    }
}

TEST(BoundedJson, ReadsAnObjectOfManyMembers)
{
    // The library's ordered parse searches every member for each new name:
    // its time grows with the square of the members. Here it is linear (the
    // figures are in bench/definition_bench).
    const ordered_json doc = kelo::parse_bounded_json(wide(100000), "t");
    ASSERT_EQ(doc.size(), 100000u);
    // The first and last keys show that document order survives, and the lookups by name show that
    // each member kept its own value.
    EXPECT_EQ(doc.begin().key(), "k0");
    EXPECT_EQ(doc.at("k99999"), 99999);
    EXPECT_EQ(doc.at("k54321"), 54321);
    EXPECT_EQ(std::prev(doc.end()).key(), "k99999");
}

} // namespace
