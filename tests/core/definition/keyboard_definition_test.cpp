/*
 * Checks how a JSON document becomes a KeyboardDefinition: the matrix size, the keys and encoders
 * drawn by the layout, the layout options and the optional members. Small documents are built from
 * text by the helpers and pin down single rules and the exact error messages, while real
 * definitions show that the rules hold together. A definition is either loaded or refused with a
 * kelo::Error, so most tests compare the loaded fields or the message.
 */
#include "core/definition/definition_document.h"
#include "core/definition/keyboard_definition.h"
#include "core/util/error.h"

#include "support/test_data.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QDir>

#include <set>

namespace {

using kelo::KeyboardDefinition;
using nlohmann::ordered_json;
using RowCol = std::pair<int, int>;

// Parses with nlohmann directly and not through parse_definition_text, so the tests built on it
// exercise load_definition alone.
KeyboardDefinition load_text(const std::string& text)
{
    return kelo::load_definition(ordered_json::parse(text));
}

// A minimal document around a layout.
KeyboardDefinition load_keymap(const std::string& keymap, const std::string& extra = "")
{
    // The extra text goes in front of "layouts" and must therefore end with a comma. The closing
    // braces end "layouts" and the document.
    return load_text(R"({"matrix": {"rows": 8, "cols": 8}, )" + extra + R"("layouts": {"keymap": )" + keymap + "}}");
}

// Turns the outcome into a string, so that a table of cases can compare it directly. Only
// kelo::Error is caught; another exception escapes and fails the test.
std::string load_error(const std::string& text)
{
    try {
        load_text(text);
    } catch (const kelo::Error& e) {
        return e.what();
    }
    // Differs from the expected messages, so a document that loads when it should not shows up as
    // a plain mismatch.
    return "(no error)";
}

// Loads one small definition from its xz file and checks every field that comes out of it, down to
// the place of each key.
TEST(KeyboardDefinition, ReadsMembersAndClassifiesKeys)
{
    const KeyboardDefinition def =
        kelo::load_definition(kelo::read_definition_bytes(kelo::test::read_data("definition/small.json.xz")));
    EXPECT_EQ(def.rows, 3);
    EXPECT_EQ(def.cols, 4);
    EXPECT_EQ(def.lighting, QString("qmk_backlight_rgblight"));
    EXPECT_TRUE(def.kebl);
    EXPECT_EQ(def.midi, QString("basic"));
    ASSERT_TRUE(def.layout_labels);
    // A label given as a title alone has no list of choices, which differs from an empty list.
    // Otherwise the first text is the title and the rest are the choices.
    EXPECT_EQ(*def.layout_labels,
              (std::vector<kelo::LayoutLabel>{{"Split backspace", std::nullopt},
                                              {"Bottom row", QStringList{"Standard", "Tsangan", "HHKB"}}}));
    ASSERT_TRUE(def.custom_keycodes);
    // The second keycode has no short name, and that stays an empty optional rather than an empty
    // text.
    EXPECT_EQ(*def.custom_keycodes, (std::vector<kelo::CustomKeycode>{{"MACRO_A", "First macro", "MA"},
                                                                      {"MACRO_B", "Second macro", std::nullopt}}));
    EXPECT_EQ(def.document.at("name"), "Small board");

    // Matrix positions once each, in order of first appearance; the decal
    // without labels is 0,0 and the key with a legend but no comma is gone.
    EXPECT_EQ(def.rowcol, (std::vector<RowCol>{{0, 0}, {0, 1}, {0, 2}, {0, 3}, {2, 3}, {1, 0}, {1, 1}, {1, 2}}));
    // The expected values of one key. A layout index and option of -1 mark a key that belongs to
    // no layout option and is shown in each of them.
    struct Want {
        int row, col, layout_index, layout_option;
        double x, y;
        bool decal;
    };
    // The keys stand in drawing order and a position may repeat: 1,1 is drawn once for each of two
    // choices, and 0,0 and 0,1 come up again at the end. That makes 11 keys but only 8 entries in
    // rowcol.
    const Want want[] = {
        {0, 0, -1, -1, 0, 0, false}, {0, 1, -1, -1, 1, 0, false}, {0, 2, 0, 0, 2, 0, false},
        {0, 3, 0, 1, 3, 0, false},   {2, 3, 0, 1, 4, 0, false},   {1, 0, -1, -1, 0, 1, false},
        {1, 1, 1, 0, 1, 1, false},   {1, 1, 1, 1, 3, 1, false},   {1, 2, 1, 1, 4.5, 1, false},
        {0, 0, -1, -1, 0, 2, true},  {0, 1, 1, 2, 0, 3.5, false},
    };
    // Both arrays are indexed together below, so their sizes must agree first.
    ASSERT_EQ(def.keys.size(), std::size(want));
    for (size_t i = 0; i < def.keys.size(); ++i) {
        SCOPED_TRACE(i);
        const kelo::Key& k = def.keys[i];
        EXPECT_EQ(k.row, want[i].row);
        EXPECT_EQ(k.col, want[i].col);
        EXPECT_EQ(k.layout_index, want[i].layout_index);
        EXPECT_EQ(k.layout_option, want[i].layout_option);
        EXPECT_DOUBLE_EQ(k.x, want[i].x);
        EXPECT_DOUBLE_EQ(k.y, want[i].y);
        EXPECT_EQ(k.decal, want[i].decal);
        // Matrix keys have no encoder fields; the encoders below are the reverse and have no row
        // or column.
        EXPECT_FALSE(k.encoder_idx || k.encoder_dir);
    }

    // Encoders 2 and 0 in that order; the count covers the missing 1.
    EXPECT_EQ(def.encoderpos, (std::vector<int>{2, 0}));
    // The count is the highest encoder index plus one, 2 + 1 = 3, so that an encoder can be used
    // directly as an index below it.
    EXPECT_EQ(def.encoder_count, 3);
    // Two encoders with two directions each, as every turn is drawn as an entry of its own.
    ASSERT_EQ(def.encoders.size(), 4u);
    const RowCol encoder_dirs[] = {{2, 0}, {2, 1}, {0, 0}, {0, 1}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(def.encoders[i].encoder_idx, encoder_dirs[i].first);
        EXPECT_EQ(def.encoders[i].encoder_dir, encoder_dirs[i].second);
        EXPECT_FALSE(def.encoders[i].row || def.encoders[i].col);
    }
}

// Only the matrix and the layout are required. The absent members must come out empty, false or 0
// and not as an error.
TEST(KeyboardDefinition, OptionalMembersMayBeAbsent)
{
    const KeyboardDefinition def = load_keymap(R"([["0,0"]])");
    EXPECT_FALSE(def.layout_labels);
    EXPECT_FALSE(def.custom_keycodes);
    EXPECT_FALSE(def.lighting);
    EXPECT_FALSE(def.kebl);
    EXPECT_FALSE(def.midi);
    EXPECT_EQ(def.encoder_count, 0);
    // Lighting other than a string, and MIDI other than a string, offer none.
    const KeyboardDefinition odd =
        load_keymap(R"([["0,0"]])", R"("lighting": {"extends": "qmk_rgblight"}, "kelo": {"midi": 3}, )");
    EXPECT_FALSE(odd.lighting);
    EXPECT_FALSE(odd.midi);
    // The "kelo" map is present here but has no "kebl", which counts as false.
    EXPECT_FALSE(odd.kebl);
    // An unknown member is ignored, and a layout without rows is valid and has no keys.
    EXPECT_EQ(load_keymap("[]", R"("layouts_unused": 1, )").keys.size(), 0u);
}

// Each message must name the member by its full path and quote the value found, so that the writer
// of a definition can find it.
TEST(KeyboardDefinition, MalformedDocumentsAreRefusedByName)
{
    // The two valid halves of a document. A case joins them with one broken member, so that only
    // one thing can be refused.
    const std::string keymap = R"("layouts": {"keymap": [["0,0"]]})";
    const std::string matrix = R"("matrix": {"rows": 2, "cols": 2})";
    struct Case {
        std::string document;
        std::string message;
    };
    // Entries are counted from 0 in these messages, so "entry 1" is the second keycode and "layout
    // option 1" the second label. Rows and columns may go up to 256, because the positions
    // themselves run from 0 to 255.
    const Case cases[] = {
        {"[]", "malformed kelo.json: the definition must be a JSON object, got []"},
        {"{" + keymap + "}", "malformed kelo.json: missing \"matrix\""},
        {"{" + matrix + "}", "malformed kelo.json: missing \"layouts\""},
        {"{" + matrix + R"(, "layouts": {"labels": []}})", "malformed kelo.json: missing \"layouts.keymap\""},
        {"{" + keymap + R"(, "matrix": {"cols": 2}})", "malformed kelo.json: missing \"matrix.rows\""},
        {"{" + keymap + R"(, "matrix": {"rows": 2}})", "malformed kelo.json: missing \"matrix.cols\""},
        {"{" + keymap + R"(, "matrix": [2, 2]})", "malformed kelo.json: \"matrix\" must be a map, got [2,2]"},
        {"{" + keymap + R"(, "matrix": {"rows": "2", "cols": 2}})",
         "malformed kelo.json: \"matrix.rows\" must be a whole number from 0 to 256, got \"2\""},
        {"{" + keymap + R"(, "matrix": {"rows": 2, "cols": -1}})",
         "malformed kelo.json: \"matrix.cols\" must be a whole number from 0 to 256, got -1"},
        {"{" + keymap + R"(, "matrix": {"rows": 100000, "cols": 2}})",
         "malformed kelo.json: \"matrix.rows\" must be a whole number from 0 to 256, got 100000"},
        {"{" + matrix + R"(, "layouts": []})", "malformed kelo.json: \"layouts\" must be a map, got []"},
        {"{" + matrix + R"(, "layouts": {"keymap": {}}})",
         "malformed kelo.json: \"layouts.keymap\" must be a list of rows, got {}"},
        {"{" + matrix + R"(, "layouts": {"keymap": [], "labels": "Split"}})",
         "malformed kelo.json: \"layouts.labels\" must be a list, got \"Split\""},
        {"{" + matrix + R"(, "layouts": {"keymap": [], "labels": ["a", []]}})",
         "malformed kelo.json: layout option 1 of \"layouts.labels\" must be a title or a list of a title and choice "
         "names, got []"},
        {"{" + matrix + R"(, "layouts": {"keymap": [], "labels": [["Row", 1]]}})",
         "malformed kelo.json: layout option 0 of \"layouts.labels\" must be a title or a list of a title and choice "
         "names, got [\"Row\",1]"},
        {"{" + matrix + ", " + keymap + R"(, "customKeycodes": {}})",
         "malformed kelo.json: \"customKeycodes\" must be a list, got {}"},
        {"{" + matrix + ", " + keymap + R"(, "customKeycodes": [{"name": "A"}, {"title": 5}]})",
         "malformed kelo.json: entry 1 of \"customKeycodes\" must be a map of the strings \"name\", \"title\" and "
         "\"shortName\", got {\"title\":5}"},
        {"{" + matrix + ", " + keymap + R"(, "kelo": true})", "malformed kelo.json: \"kelo\" must be a map, got true"},
        {"{" + matrix + ", " + keymap + R"(, "kelo": {"kebl": "yes"}})",
         "malformed kelo.json: \"kelo.kebl\" must be true or false, got \"yes\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        EXPECT_EQ(load_error(c.document), c.message);
    }
}

// Covers the labels that carry numbers: row and column, encoder and direction, and the layout
// option with its choice. Each must be two whole numbers from 0 to 255.
TEST(KeyboardDefinition, LabelsThatDoNotNameTwoNumbersAreRefused)
{
    struct Case {
        const char* keymap;
        const char* message;
    };
    // The lines of a key's text do not map to label numbers in order: the text after three line
    // breaks is label 8, the layout option. An "e" after nine line breaks marks an encoder, which
    // changes the meaning of label 0 from "row,col" to "encoder,direction". Keys count from 1 and
    // labels from 0.
    const Case cases[] = {
        {R"([["a,b"]])", "key 1 at x=0 y=0 has label 0 \"a,b\"; expected row,col"},
        {R"([["1,2,3"]])", "key 1 at x=0 y=0 has label 0 \"1,2,3\"; expected row,col"},
        {R"([["0,0", "1,"]])", "key 2 at x=1 y=0 has label 0 \"1,\"; expected row,col"},
        {R"([["-1,0"]])", "key 1 at x=0 y=0 has label 0 \"-1,0\"; expected row,col"},
        {R"([["256,0"]])", "key 1 at x=0 y=0 has label 0 \"256,0\"; expected row,col"},
        {R"([["99999999999999999999,0"]])",
         "key 1 at x=0 y=0 has label 0 \"99999999999999999999,0\"; expected row,col"},
        {R"([[{"d": true}, "x,1"]])", "key 1 at x=0 y=0 has label 0 \"x,1\"; expected row,col"},
        {R"([["0,0\n\n\n1"]])", "key 1 at x=0 y=0 has label 8 \"1\"; expected option,choice"},
        // Label 8 is read on every key, also one that is not used.
        {R"([["legend\n\n\nx,y"]])", "key 1 at x=0 y=0 has label 8 \"x,y\"; expected option,choice"},
        {R"([["\n\n\n\n\n\n\n\n\ne"]])", "key 1 at x=0 y=0 has label 0 \"\"; expected encoder,direction"},
        {R"([["3\n\n\n\n\n\n\n\n\ne"]])", "key 1 at x=0 y=0 has label 0 \"3\"; expected encoder,direction"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keymap);
        const std::string error =
            load_error(R"({"matrix": {"rows": 2, "cols": 2}, "layouts": {"keymap": )" + std::string(c.keymap) + "}}");
        // rfind with position 0 tests for a prefix. The messages share a longer ending, which is
        // checked once below.
        EXPECT_EQ(error.rfind(std::string("malformed kelo.json: ") + c.message, 0), 0u) << error;
        EXPECT_NE(error.find("two whole numbers from 0 to 255 joined by a comma"), std::string::npos) << error;
    }
    // Both numbers are well formed here, so the label passes and the direction is refused by a
    // message of its own.
    EXPECT_EQ(load_error(R"({"matrix": {"rows": 2, "cols": 2}, "layouts": {"keymap": [["0,2\n\n\n\n\n\n\n\n\ne"]]}})"),
              "malformed kelo.json: key 1 at x=0 y=0 is an encoder with direction 2; expected 0 (clockwise) or 1 "
              "(counter-clockwise)");
    // White space around the numbers and leading zeros are accepted.
    const KeyboardDefinition spaced = load_keymap(R"([[" 1 , 2\n\n\n 0 ,1 ", "0007,000255"]])");
    // The bound is that of the label, 0 to 255, not the 8 by 8 matrix of load_keymap, so column
    // 255 is read as it stands.
    EXPECT_EQ(spaced.rowcol, (std::vector<RowCol>{{1, 2}, {7, 255}}));
    EXPECT_EQ(spaced.keys[0].layout_option, 1);
}

// The property {"d": true} holds for the next key only, so "no comma" is an ordinary key and goes,
// while "deco" has its own and stays.
TEST(KeyboardDefinition, UnusedAndDecalKeys)
{
    const KeyboardDefinition def =
        load_keymap(R"([[{"d": true}, "", "no comma", {"d": true}, "deco", "1,1\n\n\n2,0"]])");
    // Decals without a matrix label become 0,0; the key without a comma is dropped.
    ASSERT_EQ(def.keys.size(), 3u);
    EXPECT_TRUE(def.keys[0].decal && def.keys[1].decal);
    // A decal keeps its text, although its position falls back to 0,0.
    EXPECT_EQ(def.keys[1].labels[0], QString("deco"));
    EXPECT_EQ(def.keys[1].row, 0);
    EXPECT_EQ(def.keys[2].row, 1);
    EXPECT_EQ(def.keys[2].layout_index, 2);
    EXPECT_EQ(def.keys[2].layout_option, 0);
    // Both decals share 0,0, which is listed once.
    EXPECT_EQ(def.rowcol, (std::vector<RowCol>{{0, 0}, {1, 1}}));
}

// The ids are read as hexadecimal with or without the prefix: "6060" is 0x6060 and not the decimal
// number. A missing id gives no value, but one that is there and malformed throws.
TEST(KeyboardDefinition, UsbIdsOfHandLoadedFiles)
{
    const ordered_json doc = {
        {"vendorId", "0xFEED"}, {"productId", "6060"}, {"bad", "0xG1"}, {"big", "0x10000"}, {"number", 5}};
    EXPECT_EQ(kelo::definition_usb_id(doc, "vendorId"), 0xFEED);
    EXPECT_EQ(kelo::definition_usb_id(doc, "productId"), 0x6060);
    EXPECT_EQ(kelo::definition_usb_id(doc, "missing"), std::nullopt);
    // One id with a character that is no hexadecimal digit, one past 16 bits, and one that is a
    // number instead of a text.
    for (const char* bad : {"bad", "big", "number"})
        EXPECT_THROW(kelo::definition_usb_id(doc, bad), kelo::Error) << bad;
}

// A layout far beyond any keyboard is refused before its keys are built, with a message that says why.
TEST(KeyboardDefinition, LayoutsBeyondTheBoundsOfKeysAndEntriesAreRefused)
{
    // Builds a layout of one row with empty property maps followed by keys. The keys get distinct
    // positions, key 4096 being "16,0", which fit the 256 by 256 matrix, so only the bounds under
    // test can refuse the document.
    const auto definition = [](size_t keys, size_t maps) {
        nlohmann::ordered_json row = nlohmann::ordered_json::array();
        for (size_t i = 0; i < maps; ++i)
            row.push_back(nlohmann::ordered_json::object());
        for (size_t i = 0; i < keys; ++i)
            row.push_back(std::to_string(i / 256 % 256) + "," + std::to_string(i % 256));
        return nlohmann::ordered_json{{"matrix", {{"rows", 256}, {"cols", 256}}},
                                      {"layouts", {{"keymap", nlohmann::ordered_json::array({row})}}}};
    };
    // Returns an empty text when the document loads, which is how the case at the limit shows
    // success.
    const auto error = [](const nlohmann::ordered_json& document) {
        try {
            kelo::load_definition(document);
        } catch (const kelo::Error& e) {
            return e.message();
        }
        return QString();
    };
    EXPECT_EQ(kelo::load_definition(definition(4096, 0)).keys.size(), 4096u);
    EXPECT_EQ(error(definition(4097, 0)),
              R"(malformed kelo.json: "layouts.keymap" holds 4097 keys; a keyboard definition may hold at most 4096)");
    // One row plus 16383 entries in it is the most; one more map is too many.
    EXPECT_EQ(error(definition(10, 16373)), QString());
    // The row counts as an entry too: 1 + 10 + 16374 = 16385, one above the limit.
    EXPECT_EQ(error(definition(10, 16374)),
              R"(malformed kelo.json: "layouts.keymap" holds 16385 entries (rows, keys and property maps); a keyboard )"
              "definition may hold at most 16384");
}

// Text taken from the definition goes into messages as it is: a label holding "%1" is not a placeholder.
TEST(KeyboardDefinition, LabelTextInAMessageIsNeverTakenAsAPlaceholder)
{
    // Takes the label as JSON text with its quotes. The callers use raw strings, so "\n" reaches
    // the JSON parser as an escape and becomes a line break there.
    const auto error = [](const char* label) {
        const std::string text =
            std::string(R"({"matrix": {"rows": 1, "cols": 1}, "layouts": {"keymap": [[)") + label + "]]}}";
        try {
            kelo::load_definition(kelo::read_definition_bytes(QByteArray::fromStdString(text)));
        } catch (const kelo::Error& e) {
            return e.message();
        }
        return QString();
    };
    // QString::arg fills the lowest numbered placeholder left in the text. If the label were
    // inserted first and another argument after it, the "%1" of the label would be replaced as
    // well.
    EXPECT_EQ(error(R"("%1%2,%3")"), R"(malformed kelo.json: key 1 at x=0 y=0 has label 0 "%1%2,%3"; expected row,col )"
                                     "as two whole numbers from 0 to 255 joined by a comma");
    // Label 0 is no pair of numbers either, yet the message is about label 8, so the layout option
    // is checked before the position.
    EXPECT_EQ(error(R"("%7,1\n\n\n%1,%2")"),
              R"(malformed kelo.json: key 1 at x=0 y=0 has label 8 "%1,%2"; expected option,choice as two whole )"
              "numbers from 0 to 255 joined by a comma");
    // The same for an encoder, where label 0 stands for the encoder and its direction.
    EXPECT_EQ(error(R"("%1,9\n\n\n\n\n\n\n\n\ne")"),
              R"(malformed kelo.json: key 1 at x=0 y=0 has label 0 "%1,9"; expected encoder,direction as two whole )"
              "numbers from 0 to 255 joined by a comma");
}

// The real definitions of the corpus: all load except three whose labels
// have 13 lines.
TEST(KeyboardDefinition, CorpusDefinitions)
{
    // These files must keep failing. One that starts to load is reported by the ADD_FAILURE below.
    const std::set<QString> refused = {"rart__rart75__rart75.json", "rart__rart75hs__rart75hs.json",
                                       "rart__rartpad__rartpad.json"};
    const QDir dir(kelo::test::data_path("corpus/definitions"));
    const QStringList files = dir.entryList({"*.json"}, QDir::Files, QDir::Name);
    // The exact number keeps the test from passing over an empty or partial folder.
    ASSERT_EQ(files.size(), 119);
    int loaded = 0;
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        const QByteArray bytes = kelo::test::read_data("corpus/definitions/" + file);
        if (refused.count(file)) {
            try {
                kelo::load_definition(kelo::read_definition_bytes(bytes));
                ADD_FAILURE() << "expected an error";
            } catch (const kelo::Error& e) {
                // Compares the start of the message only, because the text of the label follows
                // the colon.
                EXPECT_EQ(std::string(e.what()).rfind("a key label may have at most 12 lines, this one has 13:", 0), 0u)
                    << e.what();
            }
            continue;
        }
        const KeyboardDefinition def = kelo::load_definition(kelo::read_definition_bytes(bytes));
        ++loaded;
        EXPECT_FALSE(def.keys.empty());
        std::set<RowCol> named;
        for (const kelo::Key& k : def.keys) {
            // Row and column are optional and are dereferenced next, so a key without them has to
            // end the test here.
            ASSERT_TRUE(k.row && k.col);
            EXPECT_LT(*k.row, def.rows);
            EXPECT_LT(*k.col, def.cols);
            named.insert({*k.row, *k.col});
        }
        // The same size as the set of positions means that rowcol has no duplicates; the next
        // comparison shows that it misses none and adds none.
        EXPECT_EQ(named.size(), def.rowcol.size());
        EXPECT_EQ(std::set<RowCol>(def.rowcol.begin(), def.rowcol.end()), named);
        // Their encoders are VIA's knobs: matrix keys marked "eN", each
        // knob's two turns drawn beside it (in each layout choice that
        // shows the knob), never a matrix position.
        EXPECT_GE(def.encoders.size(), 2 * def.encoderpos.size());
        for (const kelo::Key& turn : def.encoders) {
            EXPECT_FALSE(turn.row.has_value());
        }
        for (const kelo::Key& k : def.keys) {
            if (k.layout_index >= 0) {
                // A definition without labels counts as having 0 options, so a key that names an
                // option there fails as well.
                EXPECT_LT(k.layout_index, static_cast<int>(def.layout_labels ? def.layout_labels->size() : 0));
            }
        }
    }
    // The 119 files less the 3 refused ones.
    EXPECT_EQ(loaded, 116);
}

// Definitions at the edge of the format: a valid one, one without a matrix, and two whose label
// alignment moves the texts to other positions.
TEST(KeyboardDefinition, CorpusEdgeDefinitions)
{
    const auto load = [](const char* name) {
        return kelo::load_definition(
            kelo::read_definition_bytes(kelo::test::read_data(QString("corpus/definitions-edge/") + name)));
    };
    const KeyboardDefinition valid = load("v2_valid_definition.json");
    EXPECT_EQ(valid.rows, 5);
    EXPECT_EQ(valid.cols, 14);
    EXPECT_EQ(valid.lighting, QString("wt_rgb_backlight"));
    EXPECT_GT(valid.keys.size(), 60u);

    try {
        load("v2_invalid_definition.json");
        ADD_FAILURE() << "expected an error";
    } catch (const kelo::Error& e) {
        EXPECT_STREQ(e.what(), "malformed kelo.json: missing \"matrix\"");
    }

    // Alignment 1 on the first key moves every later "row,col" line off
    // position 0 (and drops the fourth line), so only the three decals stay,
    // each as matrix key 0,0.
    const KeyboardDefinition realigned = load("v2_invalid_label_map.json");
    ASSERT_EQ(realigned.keys.size(), 3u);
    for (const kelo::Key& k : realigned.keys) {
        EXPECT_TRUE(k.decal);
        EXPECT_EQ(k.layout_index, -1);
    }
    // With alignment 1 the text "0,0" lands in label 1, where it is kept but not read as a
    // position.
    EXPECT_EQ(realigned.keys[0].labels[1], QString("0,0"));
    EXPECT_EQ(realigned.rowcol, (std::vector<RowCol>{{0, 0}}));

    // Its encoder is written "e0" at alignment 7 (label 4 without label 0),
    // which is neither an encoder nor a matrix key here.
    const KeyboardDefinition encoder = load("v2_has_simple_encoder.json");
    EXPECT_TRUE(encoder.encoders.empty());
    EXPECT_EQ(encoder.encoder_count, 0);
    EXPECT_EQ(encoder.rows, 10);
    // The key with the "e0" text has no position in label 0, so it must be gone from the keys and
    // not only missing among the encoders.
    for (const kelo::Key& k : encoder.keys)
        EXPECT_NE(k.labels[4], QString("e0"));
}

} // namespace
