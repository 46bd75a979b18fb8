/*
 * Checks how a keyboard layout written as JSON rows of labels and property maps turns into a list
 * of keys with positions, sizes, labels and colours. Layouts go through a newly built Serial, so
 * no call reuses the reader object of an earlier one. One test replays stored reference cases from
 * the corpus and compares the keys as JSON, field by field; the others use short inline layouts
 * with the expected values beside them. Refusals are checked through the text of kelo::Error, so
 * changing the wording of a message can break tests here.
 */
#include "core/definition/key_json.h"
#include "core/definition/kle_serial.h"
#include "core/util/error.h"

#include "support/test_data.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using kelo::Key;
using kelo::kle::Serial;
using nlohmann::ordered_json;

// Parses into ordered_json because it keeps the members of a map in written order. Error messages
// quote the offending map, and the expected texts, such as {"x":1,"r":1}, depend on that order.
kelo::kle::Keyboard parse(const char* json_text)
{
    return Serial().deserialize(ordered_json::parse(json_text));
}

// Turns a refusal into a plain string, so that a test can compare messages without its own try
// block. Only kelo::Error is caught: text that is not valid JSON throws nlohmann's own exception,
// which escapes and fails the test. An accepted layout gives "(no error)", which matches none of
// the expected messages.
std::string parse_error(const char* json_text)
{
    try {
        parse(json_text);
    } catch (const kelo::Error& e) {
        return e.what();
    }
    return "(no error)";
}

// The reference cases store label, colour and size lists with their trailing
// absent entries cut off; ours always have 12.
ordered_json padded(ordered_json list)
{
    // Nulls stand for absent entries, so a stored list of 3 gains 9 of them before it is compared.
    // A list already at full length is returned unchanged.
    while (list.size() < kelo::KEY_LABEL_COUNT)
        list.push_back(nullptr);
    return list;
}

// Walks the fields of the expected key only, so a field that exists just in the actual key goes
// unnoticed. The ASSERT inside ends this helper, not the calling test, which goes on with the next
// key.
void expect_same_key(const ordered_json& expected, const ordered_json& actual)
{
    for (const auto& [field, want] : expected.items()) {
        SCOPED_TRACE(field);
        ASSERT_TRUE(actual.contains(field));
        const ordered_json& got = actual[field];
        // These three lists need padding before an exact comparison. Other numbers are compared
        // with a tolerance, since sums such as 0 + -0.1 need not match the stored decimal bit for
        // bit.
        if (field == "labels" || field == "textColor" || field == "textSize")
            EXPECT_EQ(padded(want), got) << "got " << got.dump();
        else if (want.is_number())
            EXPECT_NEAR(want.get<double>(), got.get<double>(), 1e-9);
        else
            EXPECT_EQ(want, got);
    }
}

// Where the reference library differs from this program's rules (see the
// corpus README): an "rx"/"ry" moves the position to the cluster origin
// before the "x"/"y" of the same map is added.
const std::map<std::string, std::vector<std::pair<double, double>>> ROTATION_POSITIONS = {
    {"rot_rx_first_ok", {{45, 0}, {46, 0}}},
    {"rot_ry_first_ok", {{0, 45}, {1, 45}}},
    {"rot_center_pr1", {{3, -0.1}}},
    {"rot_issue7", {{0, 0}, {2, 0}, {3, 0}}},
};

// Sorts the corpus into three groups: two cases picked out by name, cases that must throw, and
// cases whose keys are compared. The first two groups leave the loop early and are not counted, so
// the total at the end shows that no case slipped out of the comparison.
TEST(KleSerial, ReferenceCases)
{
    const ordered_json corpus =
        ordered_json::parse(kelo::test::read_data("corpus/kle/kle-serial-cases.json").toStdString());
    const ordered_json& cases = corpus.at("cases");
    // A fixed size makes a shortened or extended corpus fail here, before the count of compared
    // cases would be off for a less obvious reason.
    ASSERT_EQ(cases.size(), 73u);
    int compared = 0;
    for (const ordered_json& c : cases) {
        const std::string name = c.at("name").get<std::string>();
        SCOPED_TRACE(name);
        const ordered_json& input = c.at("input");

        if (name == "err_non_array_data") {
            // Outer elements that are neither rows nor maps are skipped.
            EXPECT_TRUE(Serial().deserialize(input).keys.empty());
            continue;
        }
        if (name == "fa_delete_default") {
            // "fa" given as a string instead of a list is refused by name.
            try {
                Serial().deserialize(input);
                ADD_FAILURE() << "expected an error";
            } catch (const kelo::Error& e) {
                // Looks for the property name with its quotes anywhere in the message, so the rest
                // of the wording is left open.
                EXPECT_NE(std::string(e.what()).find("\"fa\""), std::string::npos) << e.what();
            }
            continue;
        }
        if (c.contains("throws")) {
            // The reference message is "Error: <reason>:\n  <map>"; ours is
            // "<reason> <map>", since error displays name the type "Error"
            // themselves.
            const std::string reference = c.at("throws").get<std::string>();
            ASSERT_EQ(reference.rfind("Error: ", 0), 0u) << reference;
            // Skips the 7 characters of "Error: " and takes the text up to the next colon. From
            // "Error: some reason:\n  {...}" this leaves "some reason".
            const std::string reason = reference.substr(7, reference.find(':', 7) - 7);
            try {
                Serial().deserialize(input);
                ADD_FAILURE() << "expected an error";
            } catch (const kelo::Error& e) {
                // rfind with start position 0 can only match at the beginning, so this is a
                // "starts with" test. The added " {" makes sure that the map follows the reason
                // directly.
                EXPECT_EQ(std::string(e.what()).rfind(reason + " {", 0), 0u) << e.what();
            }
            continue;
        }

        const kelo::kle::Keyboard keyboard = Serial().deserialize(input);
        const ordered_json& expected_keys = c.at("expected").at("keys");
        ASSERT_EQ(keyboard.keys.size(), expected_keys.size());
        const auto positions = ROTATION_POSITIONS.find(name);
        for (size_t i = 0; i < keyboard.keys.size(); ++i) {
            SCOPED_TRACE(i);
            // A copy, so that the position can be replaced for the cases in ROTATION_POSITIONS
            // without touching the corpus. Fields other than x and y are still held to the
            // reference values.
            ordered_json want = expected_keys[i];
            if (positions != ROTATION_POSITIONS.end()) {
                want["x"] = positions->second.at(i).first;
                want["y"] = positions->second.at(i).second;
            }
            expect_same_key(want, kelo::key_to_json(keyboard.keys[i]));
        }
        ++compared;
    }
    EXPECT_EQ(compared, 67); // the other six are the refusals and the skipped outer string above
}

// Follows the position through widths, offsets and a rotation. K4 is at x 4 because K3 starts at 2
// and is 2 wide. K5 is at y 1 + 0.25, and the offset stays for later rows, so K7 is at 2.25. For
// K8 the origin (1, 4) replaces the running position before y -0.5 is added, giving 3.5; K10 then
// starts one row lower, at x 1 again.
TEST(KleSerial, FiveRowLayoutPositions)
{
    const auto kb = parse(R"([
        ["K1", "K2", {"w": 2}, "K3", "K4"],
        [{"x": 0.5, "y": 0.25}, "K5", {"w": 1.25, "h": 2, "w2": 1.5, "h2": 1, "x2": -0.25}, "K6"],
        ["K7"],
        [{"r": 15, "rx": 1, "ry": 4, "y": -0.5}, "K8", "K9"],
        ["K10"]
    ])");
    struct Want {
        const char* label;
        double x, y, width, rotation;
    };
    const Want want[] = {
        {"K1", 0, 0, 1, 0},      {"K2", 1, 0, 1, 0},         {"K3", 2, 0, 2, 0},    {"K4", 4, 0, 1, 0},
        {"K5", 0.5, 1.25, 1, 0}, {"K6", 1.5, 1.25, 1.25, 0}, {"K7", 0, 2.25, 1, 0}, {"K8", 1, 3.5, 1, 15},
        {"K9", 2, 3.5, 1, 15},   {"K10", 1, 4.5, 1, 15},
    };
    // Must stop the test on a mismatch, because the loop below uses the same index for both lists.
    ASSERT_EQ(kb.keys.size(), std::size(want));
    for (size_t i = 0; i < kb.keys.size(); ++i) {
        const Key& k = kb.keys[i];
        SCOPED_TRACE(want[i].label);
        EXPECT_EQ(k.labels[0], QString::fromLatin1(want[i].label));
        EXPECT_DOUBLE_EQ(k.x, want[i].x);
        EXPECT_DOUBLE_EQ(k.y, want[i].y);
        EXPECT_DOUBLE_EQ(k.width, want[i].width);
        EXPECT_DOUBLE_EQ(k.rotation_angle, want[i].rotation);
        if (want[i].rotation != 0) {
            EXPECT_DOUBLE_EQ(k.rotation_x, 1);
            EXPECT_DOUBLE_EQ(k.rotation_y, 4);
        }
    }
    const Key& k6 = kb.keys[5];
    EXPECT_DOUBLE_EQ(k6.height, 2);
    EXPECT_DOUBLE_EQ(k6.width2, 1.5);
    EXPECT_DOUBLE_EQ(k6.height2, 1);
    EXPECT_DOUBLE_EQ(k6.x2, -0.25);
    EXPECT_DOUBLE_EQ(k6.y2, 0);
    // The key after a wide one falls back to a plain 1 x 1 rectangle.
    EXPECT_DOUBLE_EQ(kb.keys[3].width2, 1);
    // K3 was given only "w": 2, yet its second rectangle is 2 wide as well: without a "w2" it
    // follows the first one.
    EXPECT_DOUBLE_EQ(kb.keys[2].width2, 2);
    EXPECT_DOUBLE_EQ(kb.keys[2].height2, 1);
}

TEST(KleSerial, LabelLinesLandOnTheirPositions)
{
    struct Case {
        const char* layout;
        std::map<int, QString> labels; // every other position absent
    };
    // In these raw strings \n is a JSON escape, which becomes a line break only when the layout is
    // parsed.
    const Case cases[] = {
        {R"([["0,0\n\n\n0,1"]])", {{0, "0,0"}, {8, "0,1"}}},
        {R"([["0,0\n\n\n\n\n\n\n\n\ne"]])", {{0, "0,0"}, {4, "e"}}},
        {R"([[{"a": 7}, "one\ntwo\nthree"]])", {{4, "one"}}},
        // The default alignment has no place for lines 5 and 11.
        {R"([["0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11"]])",
         {{0, "0"}, {6, "1"}, {2, "2"}, {8, "3"}, {10, "4"}, {3, "6"}, {5, "7"}, {1, "8"}, {4, "9"}, {7, "10"}}},
        {R"([["\nB\n\nD"]])", {{6, "B"}, {8, "D"}}},
        // The last line wins where two lines share a position (alignment 1:
        // lines 0 and 6 both have places, 2 has none).
        {R"([[{"a": 1}, "a\nb\nc\n\n\n\nd"]])", {{1, "a"}, {7, "b"}, {4, "d"}}},
        {R"([[""]])", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        const auto kb = parse(c.layout);
        ASSERT_EQ(kb.keys.size(), 1u);
        for (int i = 0; i < kelo::KEY_LABEL_COUNT; ++i) {
            const auto it = c.labels.find(i);
            // Checks the positions that should be empty too, so a label landing in an extra place
            // fails as well.
            EXPECT_EQ(kb.keys[0].labels[static_cast<size_t>(i)],
                      it == c.labels.end() ? std::nullopt : std::optional<QString>(it->second))
                << "position " << i;
        }
    }
}

// Calls the reordering directly, for strings and for numbers. An empty string, an absent entry and
// the number 0 all come out as absent, while 5.0 as entry 1 still moves to position 6. Alignment 8
// is just past the permitted 0 to 7, and 13 entries are one more than fit.
TEST(KleSerial, ReorderLabelsInDropsEmptyValues)
{
    const auto labels = Serial::reorderLabelsIn({QString("a"), QString(), std::nullopt, QString("0")}, 0);
    EXPECT_EQ(labels[0], QString("a"));
    EXPECT_EQ(labels[6], std::nullopt);
    EXPECT_EQ(labels[8], QString("0")); // the string "0" is a label, the number 0 is not
    const auto sizes = Serial::reorderLabelsIn(std::vector<std::optional<double>>{0.0, 5.0}, 0);
    EXPECT_EQ(sizes[0], std::nullopt);
    EXPECT_EQ(sizes[6], 5.0);
    EXPECT_THROW(Serial::reorderLabelsIn({QString("a")}, 8), kelo::Error);
    EXPECT_THROW(Serial::reorderLabelsIn(std::vector<std::optional<QString>>(13, QString("a")), 0), kelo::Error);
}

// Ghost, colour and profile stay in force for later keys and rows. The {"g": false} before "c"
// does not end the ghost state: all five keys are expected to have it.
TEST(KleSerial, PropertiesCarryOverOrReset)
{
    const auto kb = parse(R"([
        [{"g": true, "c": "#123456", "p": "SA", "n": true, "l": true, "d": true}, "a", "b"],
        [{"g": false}, "c"],
        [{"r": 10, "rx": 2}, "d"],
        ["e"]
    ])");
    ASSERT_EQ(kb.keys.size(), 5u);
    for (const Key& k : kb.keys) {
        EXPECT_TRUE(k.ghost);
        EXPECT_EQ(k.color, "#123456");
        EXPECT_EQ(k.profile, "SA");
    }
    // Nub, stepped and decal apply only to the key right after the map, so "b" in the same row is
    // already without them.
    EXPECT_TRUE(kb.keys[0].nub && kb.keys[0].stepped && kb.keys[0].decal);
    EXPECT_FALSE(kb.keys[1].nub || kb.keys[1].stepped || kb.keys[1].decal);
    // A row restarts at the rotation origin's x, rotation stays in force.
    EXPECT_DOUBLE_EQ(kb.keys[4].x, 2);
    // The map before "d" moves the position to the origin (2, 0), dropping the y of 2 reached by
    // then. The end of that row adds 1.
    EXPECT_DOUBLE_EQ(kb.keys[4].y, 1);
    EXPECT_DOUBLE_EQ(kb.keys[4].rotation_angle, 10);
}

TEST(KleSerial, MetadataOnlyFirstAndEmptyInput)
{
    EXPECT_TRUE(parse("[]").keys.empty());
    const auto with_meta = parse(R"([{"name": "board", "author": "me"}, ["a"]])");
    ASSERT_EQ(with_meta.keys.size(), 1u);
    // A map is accepted as the first outer element and does not count as a row, but the metadata
    // returned still equals a default-constructed one.
    EXPECT_EQ(with_meta.meta, kelo::kle::KeyboardMetadata{});
    EXPECT_EQ(parse(R"([["a"]])").keys.size(), 1u);
    EXPECT_EQ(parse_error(R"([["a"], {"name": "late"}])"),
              R"(keyboard metadata must the be first element {"name":"late"})");
}

// Compares only the start of each message, as several go on to quote the input. The alignment
// cases cover a value above the range, one below it and a fraction; the lists of 13 are one entry
// over the limit.
TEST(KleSerial, MalformedInputIsRefusedWithAClearMessage)
{
    struct Case {
        const char* layout;
        const char* message_start;
    };
    const Case cases[] = {
        {R"([["a", {"ry": 1}]])", R"(rotation can only be specified on the first key in a row {"ry":1})"},
        {R"([["a", {"x": 1, "r": 1}]])", R"(rotation can only be specified on the first key in a row {"x":1,"r":1})"},
        {R"([[{"a": 8}, "a"]])", "label alignment \"a\" must be a whole number from 0 to 7"},
        {R"([[{"a": -1}, "a"]])", "label alignment \"a\" must be a whole number from 0 to 7"},
        {R"([[{"a": 2.5}, "a"]])", "label alignment \"a\" must be a whole number from 0 to 7"},
        {R"([["1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13"]])",
         "a key label may have at most 12 lines, this one has 13:"},
        {R"([[{"w": "2"}, "a"]])", "property \"w\" must be a number:"},
        {R"([[{"c": 5}, "a"]])", "property \"c\" must be a string:"},
        {R"([[{"d": 1}, "a"]])", "property \"d\" must be true or false:"},
        {R"([[{"fa": [1, "x"]}, "a"]])", "property \"fa\" must hold numbers:"},
        {R"([[{"fa": [1,1,1,1,1,1,1,1,1,1,1,1,1]}, "a"]])", "property \"fa\" must be a list of at most 12"},
        {R"([[{"t": "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13"}, "a"]])",
         "property \"t\" may hold at most 12 colours"},
        {R"({"rows": []})", "the layout must be a list of rows"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        EXPECT_EQ(parse_error(c.layout).rfind(c.message_start, 0), 0u) << parse_error(c.layout);
        // The error box and kelo-cli put the type "Error" before the message; it must not say it again.
        EXPECT_EQ(parse_error(c.layout).find("Error"), std::string::npos) << parse_error(c.layout);
    }
}

// The 5, the empty list and the null between the two keys take up no space, so "b" sits at x 1,
// directly after "a". The outer 7 and "text" add no keys either.
TEST(KleSerial, NullPropertiesAndStrayItemsAreIgnored)
{
    // A null value counts as an absent property, also for the rotation check.
    const auto kb = parse(R"([["a", {"r": null, "w": null}, 5, [], null, "b"], 7, "text"])");
    ASSERT_EQ(kb.keys.size(), 2u);
    EXPECT_DOUBLE_EQ(kb.keys[1].x, 1);
    EXPECT_DOUBLE_EQ(kb.keys[1].width, 1);
}

// Places a map with 100000 nested lists after a key, where "r" is refused. The message must still
// open with the reason and the beginning of the map, yet stay under 300 characters although the
// input has over 200000.
TEST(KleSerial, ErrorMessagesStayShortForHugeMaps)
{
    std::string deep = R"([["a", {"r": 1, "z": )";
    for (int i = 0; i < 100000; ++i)
        deep += '[';
    for (int i = 0; i < 100000; ++i)
        deep += ']';
    deep += "}]]";
    const std::string message = parse_error(deep.c_str());
    EXPECT_EQ(message.rfind("rotation can only be specified on the first key in a row {\"r\":1,\"z\":[[[", 0), 0u);
    EXPECT_LT(message.size(), 300u);
}

} // namespace
