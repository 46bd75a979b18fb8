/*
 * Feeds keyboard layout files to the `kle` and `definition` commands and checks what they print.
 * The input is either written into a scratch folder or taken from the test data, and the commands
 * run in process through run_cli_captured(). Successful runs are parsed as JSON and compared by
 * value; failing ones are checked for exit code and message, and in the table of errors for an
 * empty standard output as well.
 */
#include "support/cli_capture.h"
#include "support/test_data.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QFile>
#include <QTemporaryDir>

namespace {

using kelo::test::run_cli_captured;
using nlohmann::ordered_json;

// Google Test makes a new fixture for each test, so every test has its own folder, which is
// removed with `dir`.
class DefinitionCommands : public testing::Test {
protected:
    // Returns the full path because the expected messages quote it. The QFile closes when it goes
    // out of scope, so the content is on disk before a command reads it. A failed open is reported
    // with EXPECT_TRUE because ASSERT_TRUE cannot be used in a function that returns a value.
    QString write(const QString& name, const QByteArray& content)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(DefinitionCommands, KlePrintsKeyRecordsOfALayoutList)
{
    // The first object describes the layout and is no key; the array after it is a row. An object
    // inside a row applies to the key that follows, so the width and colour belong to "B".
    const QString path =
        write("layout.json", R"([{"name": "x"}, ["A\n\n\n\n\n\n\n\n\ne", {"w": 2, "c": "#ff0000"}, "B"]])");
    const auto r = run_cli_captured({"kle", path});
    // Stops the test on failure, because parsing the empty output of a failed run would throw and
    // hide the message.
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty());
    // ordered_json keeps the fields in the order they were printed; the plain json type would sort
    // them and the comparison of field order below would mean nothing.
    const ordered_json keys = ordered_json::parse(r.out.toStdString());
    ASSERT_EQ(keys.size(), 2u);
    const ordered_json& b = keys[1];
    std::vector<std::string> fields;
    for (const auto& item : b.items())
        fields.push_back(item.key());
    EXPECT_EQ(fields,
              (std::vector<std::string>{
                  "color",  "labels", "textColor", "textSize", "default", "x",          "y",          "width",
                  "height", "x2",     "y2",        "width2",   "height2", "rotation_x", "rotation_y", "rotation_angle",
                  "decal",  "ghost",  "stepped",   "nub",      "profile", "sm",         "sb",         "st"}));
    // Twelve label positions are printed, null where unused. The lines of a label are not stored
    // in the order written: "e" follows nine line breaks, so it is at line index 9, and lands at
    // index 4.
    EXPECT_EQ(keys[0]["labels"], ordered_json::parse(R"(["A",null,null,null,"e",null,null,null,null,null,null,null])"));
    EXPECT_EQ(b["color"], "#ff0000");
    // "A" has the default width of 1, so "B" starts at x = 1. Its "w" of 2 sets both width and
    // width2.
    EXPECT_EQ(b["x"], 1);
    EXPECT_EQ(b["width"], 2);
    EXPECT_EQ(b["width2"], 2);
    EXPECT_EQ(b["default"], ordered_json::parse(R"({"textColor": "#000000", "textSize": 3})"));
}

TEST_F(DefinitionCommands, KleReadsTheLayoutOfADefinitionInAnyContainer)
{
    // The plain and the compressed file must give the same keys, so one set of expectations serves
    // both. The trace tells which file failed.
    for (const char* file : {"definition/small.json", "definition/small.json.xz"}) {
        SCOPED_TRACE(file);
        const auto r = run_cli_captured({"kle", kelo::test::data_path(file)});
        ASSERT_EQ(r.rc, 0) << r.err.toStdString();
        const ordered_json keys = ordered_json::parse(r.out.toStdString());
        ASSERT_EQ(keys.size(), 16u); // every key string, used or not
        EXPECT_EQ(keys[15]["labels"][0], "0,1");
        EXPECT_EQ(keys[15]["y"], 3.5);
    }
}

// Reads the same small definition from an LZMA file, so this test also covers unpacking on the way
// to the classification.
TEST_F(DefinitionCommands, DefinitionPrintsClassification)
{
    const auto r = run_cli_captured({"definition", kelo::test::data_path("definition/small.json.lzma")});
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    const ordered_json out = ordered_json::parse(r.out.toStdString());
    EXPECT_EQ(out["rows"], 3);
    EXPECT_EQ(out["cols"], 4);
    // A plain string is an option that is on or off; a list is a title followed by its choices,
    // here "Bottom row" with three.
    EXPECT_EQ(out["layout_labels"],
              ordered_json::parse(R"(["Split backspace", ["Bottom row", "Standard", "Tsangan", "HHKB"]])"));
    EXPECT_EQ(out["lighting"], "qmk_backlight_rgblight");
    EXPECT_EQ(out["kebl"], true);
    EXPECT_EQ(out["midi"], "basic");
    // A short name the definition leaves out is printed as null instead of being dropped, so every
    // field can be looked up.
    EXPECT_EQ(out["custom_keycodes"][1],
              ordered_json::parse(R"({"name": "MACRO_B", "title": "Second macro", "shortName": null})"));
    // The count follows the highest index, not the number of encoders drawn: indexes 2 and 0
    // appear, so it is 3. encoderpos keeps them in that order, unsorted.
    EXPECT_EQ(out["encoder_count"], 3);
    EXPECT_EQ(out["encoderpos"], ordered_json::parse("[2, 0]"));
    // The pairs are not sorted by matrix position either: [2,3] comes before [1,0].
    EXPECT_EQ(out["rowcol"], ordered_json::parse("[[0,0],[0,1],[0,2],[0,3],[2,3],[1,0],[1,1],[1,2]]"));
    ASSERT_EQ(out["keys"].size(), 11u);
    EXPECT_EQ(out["keys"][2], ordered_json::parse(R"({"x": 2, "y": 0, "width": 1, "height": 1, "x2": 0, "y2": 0,
        "width2": 1, "height2": 1, "rotation_x": 0, "rotation_y": 0, "rotation_angle": 0, "decal": false,
        "row": 0, "col": 2, "encoder_idx": null, "encoder_dir": null, "layout_index": 0, "layout_option": 0})"));
    // Two encoders with one entry for each direction make four.
    ASSERT_EQ(out["encoders"].size(), 4u);
    EXPECT_EQ(out["encoders"][1]["encoder_idx"], 2);
    EXPECT_EQ(out["encoders"][1]["encoder_dir"], 1);
    // Encoder entries have no matrix position, just as the matrix key above has null for its
    // encoder fields.
    EXPECT_EQ(out["encoders"][1]["row"], nullptr);
}

// VIA's knobs (matrix keys marked "eN") count as encoders: the split
// keyboard of the corpus has one on each half.
TEST_F(DefinitionCommands, DefinitionCountsTheKnobsOfAViaDefinition)
{
    const auto r =
        run_cli_captured({"definition", kelo::test::data_path("corpus/definitions-v3/tzarc__djinn__djinn.json")});
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    const ordered_json out = ordered_json::parse(r.out.toStdString());
    EXPECT_EQ(out["encoder_count"], 2);
    EXPECT_EQ(out["encoderpos"], ordered_json::parse("[0, 1]"));
    // Each of the two knobs gives two entries, one per direction; the first and the last are
    // checked, which covers both knobs and both directions.
    ASSERT_EQ(out["encoders"].size(), 4u);
    EXPECT_EQ(out["encoders"][0]["encoder_idx"], 0);
    EXPECT_EQ(out["encoders"][0]["encoder_dir"], 1);
    EXPECT_EQ(out["encoders"][3]["encoder_idx"], 1);
    EXPECT_EQ(out["encoders"][3]["encoder_dir"], 0);
    // Pressing a knob stays its matrix key.
    int presses = 0;
    // A count of 0 would mean the press was lost when the knob became an encoder, and 2 that it
    // was entered twice.
    for (const auto& key : out["keys"]) {
        if (key["row"] == 5 && key["col"] == 6)
            ++presses;
    }
    EXPECT_EQ(presses, 1);
}

TEST_F(DefinitionCommands, ErrorsGoToStandardErrorWithAFailingExitCode)
{
    struct Case {
        QStringList args;
        QString message;
        int rc;
    };
    // Code 1 is for a file that cannot be used, 2 for a wrong number of arguments, which brings
    // the usage line. The write() calls run while this table is built, so those files exist before
    // the loop starts; "missing.json" is never written. The limit in the decompression case,
    // 16777216 bytes, is 16 * 1024 * 1024.
    const Case cases[] = {
        {{"kle", write("rot.json", R"([["a", {"r": 5}]])")},
         "kelo-cli kle: " + dir.filePath("rot.json") +
             R"(: rotation can only be specified on the first key in a row {"r":5})",
         1},
        {{"kle", write("nokeymap.json", R"({"layouts": {}})")},
         dir.filePath("nokeymap.json") + ": it holds neither a layout list nor a definition",
         1},
        {{"kle", dir.filePath("missing.json")}, "kelo-cli kle: cannot read " + dir.filePath("missing.json"), 1},
        {{"kle"}, "usage: kelo-cli kle FILE", 2},
        {{"definition", kelo::test::data_path("corpus/definitions-edge/v2_invalid_definition.json")},
         "kelo-cli definition: " + kelo::test::data_path("corpus/definitions-edge/v2_invalid_definition.json") +
             R"(: malformed keyboard definition: missing "matrix")",
         1},
        {{"definition", kelo::test::data_path("corpus/definitions/rart__rartpad__rartpad.json")},
         "kelo-cli definition: " + kelo::test::data_path("corpus/definitions/rart__rartpad__rartpad.json") +
             ": a key label may have at most 12 lines, this one has 13:",
         1},
        {{"definition", kelo::test::data_path("definition/bomb.xz")},
         "kelo-cli definition: " + kelo::test::data_path("definition/bomb.xz") +
             ": the keyboard definition does not decompress: it is larger than 16777216 bytes",
         1},
        {{"definition", write("garbage.bin", "\x01\x02garbage")},
         "kelo-cli definition: " + dir.filePath("garbage.bin") +
             ": the file is not JSON text (nor an xz or LZMA stream)",
         1},
        {{"definition", "a", "b"}, "usage: kelo-cli definition FILE", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const auto r = run_cli_captured(c.args);
        EXPECT_EQ(r.rc, c.rc);
        // A failing command must not leave part of a result behind, since a reader of standard
        // output could take it for the whole.
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        // Looks for the message anywhere in the text, because several of the expected strings are
        // only the part that matters. The next test compares whole messages.
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
    }
}

// Each message names the file the user gave and says what is wrong with it, once, without "Error:" in front.
TEST_F(DefinitionCommands, MessagesNameTheFileGivenAndWhatIsWrongWithIt)
{
    // Little-endian with a byte order mark: FF FE, then each character followed by a zero byte, so
    // "{" is 7B 00.
    QByteArray utf16("\xFF\xFE");
    for (const char c : QByteArray(R"({"matrix": {}})"))
        utf16 += QByteArray(1, c) + QByteArray(1, '\0');
    QByteArray utf16_without_mark;
    // Big-endian without a mark, "{" being 00 7B, so the encoding can be told only from where the
    // zero bytes lie.
    for (const char c : QByteArray(R"({"matrix": {}})"))
        utf16_without_mark += QByteArray(1, '\0') + QByteArray(1, c);
    struct Case {
        const char* file;
        QByteArray content;
        QString problem;
    };
    // The UTF-32 case passes its length of 8 because the text contains zero bytes and would
    // otherwise end after "{"; it is two characters of four bytes each. In "broken.json" the text
    // is 11 characters long, so the parser reports column 12, just past its end.
    const Case cases[] = {
        {"empty.json", "", "the file is empty"},
        {"utf16.json", utf16, "the file is UTF-16 text; a keyboard definition must be UTF-8"},
        {"utf16be.json", utf16_without_mark, "the file is UTF-16 text; a keyboard definition must be UTF-8"},
        {"utf32.json", QByteArray("{\0\0\0}\0\0\0", 8), "the file is UTF-32 text; a keyboard definition must be UTF-8"},
        {"prose.json", "hello, this is not a definition\n", "the file is not JSON text (nor an xz or LZMA stream)"},
        {"nomatrix.json", R"({"layouts": {"keymap": []}})", R"(malformed keyboard definition: missing "matrix")"},
        {"rotated.json", R"({"matrix": {"rows": 1, "cols": 1}, "layouts": {"keymap": [["0,0", {"r": 10}, "a"]]}})",
         R"(rotation can only be specified on the first key in a row {"r":10})"},
        {"broken.json", R"({"matrix": )",
         "the keyboard definition is not valid JSON: parse error at line 1, column 12: syntax error while parsing "
         "value - unexpected end of input; expected '[', '{', or a literal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = write(QString::fromLatin1(c.file), c.content);
        const auto r = run_cli_captured({"definition", path});
        EXPECT_EQ(r.rc, 1);
        // Compares the complete output, line break included, so a repeated file name, an extra
        // prefix or a second line fails the test.
        EXPECT_EQ(r.err, "kelo-cli definition: " + path + ": " + c.problem + "\n");
    }
}

} // namespace
