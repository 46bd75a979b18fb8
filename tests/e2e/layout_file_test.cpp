/*
 * Saves a simulated keyboard's layout to the JSON file format and restores such files, checking
 * both the resulting firmware state and the requests it took. A typical case configures a
 * simulator, opens a keyboard on it, clears the request log so that the reads made while opening
 * do not count, and then saves or restores. Exact request counts matter because a restore compares
 * the file with the held copy and sends the differences, except for settings, which it sends
 * regardless. The later cases cover malformed files, which must cause no request at all,
 * interrupted restores, and the automatic backups and their pruning.
 */
#include "core/keycodes/keycode.h"
#include "core/macro/macro_buffer.h"
#include "core/protocol/constants.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/layout_backup.h"
#include "core/util/error.h"
#include "support/firmware_state.h"
#include "support/keyboard_test_access.h"
#include "support/log_capture.h"
#include "support/qt_print.h"
#include "support/sim_connection.h"
#include "support/test_definitions.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kelo {
namespace {

using test::grid_definition;
using test::SimConnection;
using Json = nlohmann::ordered_json;

sim::SimOptions grid_options(const Json& definition, uint8_t layers)
{
    sim::SimOptions options;
    options.definition = QByteArray::fromStdString(definition.dump());
    options.layers = layers;
    // Settings are sent on every restore; the tests that count requests
    // start without any, those about settings add them.
    options.qmk_settings = std::vector<sim::SimQmkSetting>{};
    return options;
}

// A grid whose layout names the encoders given (their two direction keys
// each), not necessarily all numbers below the largest.
Json grid_with_encoders(int rows, int cols, const std::vector<int>& encoders)
{
    // Each direction is a key labelled "encoder,direction", with an "e" after nine line breaks to
    // mark it as an encoder rather than a matrix position. For encoders 0 and 2 this adds 0,0 0,1
    // 2,0 and 2,1 and leaves number 1 out.
    Json definition = grid_definition(rows, cols, test::all_positions(rows, cols));
    for (const int e : encoders) {
        for (int direction = 0; direction < 2; ++direction) {
            definition["layouts"]["keymap"][0].push_back(std::to_string(e) + "," + std::to_string(direction) +
                                                         "\n\n\n\n\n\n\n\n\ne");
        }
    }
    return definition;
}

// Requests the firmware received whose first message byte is `command`.
int requests_with_command(const sim::SimKeyboard& keyboard, uint8_t command)
{
    int count = 0;
    for (const auto& request : keyboard.request_log()) {
        // Byte 0 of a report comes before the message, so the command is byte 1 and a subcommand,
        // where there is one, byte 2.
        count += static_cast<uint8_t>(request.report[1]) == command ? 1 : 0;
    }
    return count;
}

TEST(LayoutFileSave, WritesEveryMatrixPositionWithMinusOneWhereTheLayoutHasNoKey)
{
    auto options = grid_options(grid_definition(2, 3, {{0, 0}, {1, 2}}, true), 2);
    options.layout_options = 1;
    SimConnection link(options);
    auto keyboard = link.open();
    link.sim->clear_request_log();

    const QByteArray file = save_layout(*keyboard);

    // The default keymap holds KC_A + i at entry i of layer 0, counted row
    // by row, and on layer 1 MO(1), TG(2), TO(1), LCTL_T(KC_A), KC_GESC,
    // BL_TOGG, ...: (0,0) is entry 0 and (1,2) entry 5 of each layer.
    const Json document = Json::parse(file.toStdString());
    // Positions without a key still take their place in the row as -1, so that an index in the
    // file is always the matrix column. Entry 5 on layer 0 is KC_A + 5, which is KC_F.
    EXPECT_EQ(document["layout"], Json::parse(R"j([[["KC_A", -1, -1], [-1, -1, "KC_F"]],
                                                    [["MO(1)", -1, -1], [-1, -1, "BL_TOGG"]]])j"));
    std::vector<std::string> members;
    for (const auto& [name, value] : document.items()) {
        members.push_back(name);
    }
    // The order is compared too, which works because Json here is the ordered variant and keeps
    // the members as they stand in the file.
    EXPECT_EQ(members, (std::vector<std::string>{"version", "uid", "layout", "encoder_layout", "layout_options",
                                                 "macro", "kelo_protocol", "via_protocol", "tap_dance", "combo",
                                                 "key_override", "settings"}));
    EXPECT_EQ(document["version"], 1);
    // One empty list per layer: a keyboard without encoders still gets its layers written.
    EXPECT_EQ(document["encoder_layout"], Json::parse("[[], []]"));
    EXPECT_EQ(document["layout_options"], 1);
    EXPECT_EQ(document["kelo_protocol"], 6);
    EXPECT_EQ(document["via_protocol"], 9);
    EXPECT_FALSE(file.contains('\n'));
    EXPECT_EQ(link.sim->request_count(), 0u) << "saving reads only the held copy";
}

TEST(LayoutFileSave, WritesTheIdExactlyBeyondTheRangeOfDoubles)
{
    auto options = grid_options(grid_definition(1, 1, {{0, 0}}), 1);
    options.keyboard_id = 0xFEDCBA9876543211ULL;
    SimConnection link(options);
    auto keyboard = link.open();

    const QByteArray file = save_layout(*keyboard);

    // Compared as text first, so that a parser which itself rounded large numbers could not hide a
    // wrong one.
    EXPECT_TRUE(file.contains("\"uid\":18364758544493064721,")) << file.toStdString();
    const Json document = parse_layout_file(file);
    EXPECT_EQ(document["uid"].get<uint64_t>(), 0xFEDCBA9876543211ULL);
    EXPECT_TRUE(layout_document_matches(*keyboard, document));
    Json other = document;
    // Differs by one in the last digit. Doubles of this size are 2048 apart, so the two ids would
    // compare equal if either side went through a double.
    other["uid"] = 0xFEDCBA9876543210ULL;
    EXPECT_FALSE(layout_document_matches(*keyboard, other));
    other.erase("uid");
    EXPECT_FALSE(layout_document_matches(*keyboard, other));
}

TEST(LayoutFileSave, ASideloadedKeyboardHasNoIdAndNoExtensionVersion)
{
    const Json definition = grid_definition(1, 2, test::all_positions(1, 2));
    SimConnection link(grid_options(definition, 1));
    // The definition is handed in rather than read from the keyboard, which makes this the
    // sideloaded case.
    auto keyboard = link.open(definition);

    const Json document = Json::parse(save_layout(*keyboard).toStdString());

    EXPECT_EQ(document["uid"], -1);
    EXPECT_EQ(document["kelo_protocol"], -1);
    EXPECT_EQ(document["layout_options"], -1);
    EXPECT_TRUE(layout_document_matches(*keyboard, document)) << "-1 matches a keyboard without id";
}

TEST(LayoutFileSave, NonAsciiKeycodeTextIsEscaped)
{
    // A hexadecimal form is all a keyboard ever sends; the escape matters
    // for text that came from elsewhere, such as a custom keycode name.
    SimConnection link(grid_options(grid_definition(1, 1, {{0, 0}}), 1));
    auto keyboard = link.open();
    // Written into the held copy directly, past set_key, so that the text stays as it is instead
    // of being turned into a keycode first.
    KeyboardTestAccess::layout(*keyboard)[{0, 0, 0}] = QStringLiteral("K\u00c9Y");

    const QByteArray file = save_layout(*keyboard);

    // In this raw string the backslash is literal: the file must hold the six characters of the
    // escape, not the letter.
    EXPECT_TRUE(file.contains(R"("K\u00c9Y")")) << file.toStdString();
    for (const char c : file) {
        // Where char is signed, a byte such as 0xC3 is negative and would pass the test without
        // the cast.
        EXPECT_LT(static_cast<unsigned char>(c), 0x80);
    }
}

TEST(LayoutFileEncoders, MissingEncoderNumbersAreWrittenAsMinusOneAndSkippedOnRestore)
{
    SimConnection link(grid_options(grid_with_encoders(1, 1, {0, 2}), 2));
    auto keyboard = link.open();
    // The count is the highest encoder number plus one, not how many encoders there are, so the
    // file has a slot for number 1 too.
    ASSERT_EQ(keyboard->encoder_count(), 3);

    const QByteArray file = save_layout(*keyboard);
    const Json document = Json::parse(file.toStdString());
    ASSERT_EQ(document["encoder_layout"].size(), 2u);
    EXPECT_EQ(document["encoder_layout"][0][1], Json::parse("[-1, -1]"));
    EXPECT_EQ(document["encoder_layout"][1][1], Json::parse("[-1, -1]"));
    EXPECT_TRUE(document["encoder_layout"][0][2][0].is_string());

    // Change encoder 2 of layer 1 and the unheld encoder 1 in the file: only
    // the held one is written.
    Json changed = document;
    changed["encoder_layout"][1][1] = Json::parse(R"(["KC_VOLU", "KC_VOLD"])");
    changed["encoder_layout"][1][2] = Json::parse(R"(["KC_VOLU", "KC_VOLD"])");
    link.sim->clear_request_log();
    restore_layout(*keyboard, QByteArray::fromStdString(changed.dump()));

    // One request per direction of encoder 2. Encoder 1 now has valid keycodes in the file, but
    // the keyboard has no such encoder and nothing is sent for it.
    EXPECT_EQ(requests_with_command(*link.sim, CMD_VIA_KELO_PREFIX), 2);
    EXPECT_EQ(link.sim->request_count(), 2u);
    const auto& slot = link.sim->state().encoders[static_cast<size_t>(link.sim->state().encoder_index(1, 2))];
    EXPECT_EQ(keyboard->keycodes()->serialize(slot[0]), "KC_VOLU");
    EXPECT_EQ(keyboard->keycodes()->serialize(slot[1]), "KC_VOLD");
}

TEST(LayoutFileRestore, AFileJustSavedSendsOnlyTheSettings)
{
    auto options = grid_options(grid_definition(2, 3, test::all_positions(2, 3), true, 2), 3);
    options.layout_options = 3;
    // Drops the empty list from grid_options, so the simulator comes with settings of its own; the
    // assertion below makes sure there are some, as the counts would otherwise prove nothing.
    options.qmk_settings.reset();
    options.macro_count = 3;
    options.macro_memory = 64;
    // The length is given because the data contains zero bytes; without it the array would end
    // after "ab".
    options.macro_buffer = QByteArray("ab\0\x01\x01\x04\0", 7);
    options.dynamic = sim::dynamic_entries_pattern(2, 2, 2);
    SimConnection link(options);
    auto keyboard = link.open();
    ASSERT_FALSE(keyboard->qmk_settings().settings().empty());
    const QByteArray file = save_layout(*keyboard);
    link.sim->clear_request_log();

    restore_layout(*keyboard, file);

    // Keys, encoders, options, macros and dynamic entries equal the held copy and cost nothing.
    // Settings are sent without comparing, one request each.
    EXPECT_EQ(link.sim->request_count(), keyboard->qmk_settings().settings().size());
    EXPECT_EQ(requests_with_command(*link.sim, CMD_VIA_KELO_PREFIX),
              static_cast<int>(keyboard->qmk_settings().settings().size()));
    for (const auto& request : link.sim->request_log()) {
        EXPECT_EQ(static_cast<uint8_t>(request.report[2]), CMD_KELO_QMK_SETTINGS_SET);
    }
}

TEST(LayoutFileRestore, AKeyboardWithoutLayoutOptionsIsNotSentAny)
{
    SimConnection link(grid_options(grid_definition(1, 2, test::all_positions(1, 2)), 1));
    auto keyboard = link.open();
    Json document = Json::parse(save_layout(*keyboard).toStdString());
    ASSERT_EQ(document["layout_options"], -1);
    link.sim->clear_request_log();

    // Restored twice: once with the -1 that the keyboard itself saved, and once with a real value,
    // as a file from another keyboard might have. Neither may reach a keyboard that has no layout
    // options.
    restore_layout(*keyboard, QByteArray::fromStdString(document.dump()));
    document["layout_options"] = 5;
    restore_layout(*keyboard, QByteArray::fromStdString(document.dump()));

    EXPECT_EQ(link.sim->request_count(), 0u);
    EXPECT_EQ(keyboard->layout_options(), -1);
}

TEST(LayoutFileRestore, AFileWithoutLayoutOptionsLeavesTheKeyboardsOptionsAlone)
{
    auto options = grid_options(grid_definition(1, 1, {{0, 0}}, true), 1);
    options.layout_options = 1;
    SimConnection link(options);
    auto keyboard = link.open();
    link.sim->clear_request_log();

    // The three members have to be present, but empty lists are valid and change nothing, and -1
    // says that the file has no options to restore.
    restore_layout(*keyboard, R"({"layout": [], "encoder_layout": [], "layout_options": -1})");

    EXPECT_EQ(link.sim->request_count(), 0u);
    EXPECT_EQ(link.sim->state().layout_options, 1u);
    EXPECT_EQ(keyboard->layout_options(), 1);
}

TEST(LayoutFileRestore, AFileOfALargerKeyboardAppliesTheOverlapOnly)
{
    // 3 layers, 3 x 4 matrix, 3 encoders ...
    auto big_options = grid_options(grid_definition(3, 4, test::all_positions(3, 4), true, 3), 3);
    big_options.layout_options = 2;
    SimConnection big(big_options);
    const QByteArray file = save_layout(*big.open());

    // ... onto 2 layers, 2 x 2 matrix with (1,1) missing, 1 encoder.
    auto small_options = grid_options(grid_definition(2, 2, {{0, 0}, {0, 1}, {1, 0}}, true, 1), 2);
    small_options.keymap = std::vector<uint16_t>(8, 0);
    small_options.encoders = std::vector<std::array<uint16_t, 2>>(2, {0, 0});
    SimConnection small(small_options);
    auto keyboard = small.open();
    small.sim->clear_request_log();

    restore_layout(*keyboard, file);

    // Big keymap entry (0, r, c) holds KC_A + r * 4 + c; layer 1 starts
    // MO(1), TG(2), TO(1), LCTL_T(KC_A), KC_GESC (generation 6 numbers).
    const auto& state = small.sim->state();
    // Four entries for each of two layers. In the file's 4-column rows, (1,0) is KC_A + 4 = 0x08
    // on layer 0 and the fifth entry, KC_GESC, on layer 1. The zeros are (1,1), which this
    // keyboard lacks, and stay as they were although the file has a keycode there. Column 2
    // onwards, row 2 and layer 2 of the file are dropped.
    const std::vector<uint16_t> expected = {0x04, 0x05, 0x08, 0, 0x5221, 0x5262, 0x7C16, 0};
    EXPECT_EQ(state.keymap, expected);
    // Encoder slot i of the big keyboard: KC_1 + 2i % 10, KC_1 + (2i+1) % 10;
    // layer 1 encoder 0 is slot 3.
    EXPECT_EQ(state.encoders[0], (std::array<uint16_t, 2>{0x1E, 0x1F}));
    // Three encoders per layer put layer 1's first one in slot 3, so its keycodes are KC_1 + 6 and
    // KC_1 + 7.
    EXPECT_EQ(state.encoders[1], (std::array<uint16_t, 2>{0x1E + 6, 0x1E + 7}));
    EXPECT_EQ(state.layout_options, 2u);
    // Six keys in two buffer writes (the key the layout lacks parts the
    // layers), two encoder slots of two directions, the options.
    EXPECT_EQ(requests_with_command(*small.sim, CMD_VIA_KEYMAP_SET_BUFFER), 2);
    EXPECT_EQ(small.sim->request_count(), 2u + 4u + 1u);
}

TEST(LayoutFileRestore, NamesTravelBetweenKeycodeGenerations)
{
    // Keycodes whose numbers differ between the generations.
    const std::vector<QString> codes = {"MO(1)", "TG(2)", "LSFT(KC_A)", "KC_TRNS"};
    const Json definition = grid_definition(1, 4, test::all_positions(1, 4));

    auto old_options = grid_options(definition, 3);
    old_options.kelo_protocol = 5;
    SimConnection old_link(old_options);
    auto old_keyboard = old_link.open();
    for (int c = 0; c < 4; ++c) {
        old_keyboard->set_key(0, 0, c, codes[static_cast<size_t>(c)]);
    }
    // The numbers as generation 5 stores them, kept for the comparison at the end.
    std::vector<uint16_t> old_numbers(old_link.sim->state().keymap.begin(), old_link.sim->state().keymap.begin() + 4);
    const QByteArray file = save_layout(*old_keyboard);

    auto new_options = grid_options(definition, 3);
    new_options.kelo_protocol = 6;
    SimConnection new_link(new_options);
    auto new_keyboard = new_link.open();
    restore_layout(*new_keyboard, file);

    const auto& keymap = new_link.sim->state().keymap;
    for (int c = 0; c < 4; ++c) {
        // Reads the raw number from the new firmware and turns it back into a name with that
        // keyboard's own table, so the test checks the meaning of what was stored.
        EXPECT_EQ(new_keyboard->keycodes()->serialize(keymap[static_cast<size_t>(c)]), codes[static_cast<size_t>(c)]);
    }
    // Without these two checks the test would also pass if both simulators used the same
    // numbering, and nothing would have been translated.
    EXPECT_NE(keymap[0], old_numbers[0]) << "MO(1) has another number in generation 6";
    EXPECT_NE(keymap[1], old_numbers[1]) << "TG(2) has another number in generation 6";
}

TEST(LayoutFileRestore, KeycodesAreNormalisedBeforeTheyAreCompared)
{
    auto options = grid_options(grid_definition(1, 3, test::all_positions(1, 3)), 1);
    options.keymap = std::vector<uint16_t>{0x04, 0x29, 0x00};
    SimConnection link(options);
    auto keyboard = link.open();
    link.sim->clear_request_log();

    // Another spelling of the held KC_A and KC_ESCAPE, and an expression.
    restore_layout(*keyboard, R"j({"layout": [[["0x0004", "KC_ESC", "LCTL(KC_B)"]]], "encoder_layout": [],
                                 "layout_options": -1})j");

    // "0x0004" is the held KC_A and KC_ESC another name of the held KC_ESCAPE, so neither counts
    // as a change. The third key does: LCTL adds 0x0100 to KC_B's 0x05, giving 0x0105.
    EXPECT_EQ(link.sim->request_count(), 1u);
    EXPECT_EQ(link.sim->state().keymap[2], 0x0105);
    EXPECT_EQ(keyboard->layout().at(std::make_tuple(0, 0, 1)), "KC_ESCAPE");
}

// `name` becomes the end of the test's name, so it has to be unique and made of letters and
// digits. `message` is the whole error text, not a part of it.
struct BadFile {
    const char* name;
    QByteArray data;
    const char* message;
};

class LayoutFileBadFiles : public testing::TestWithParam<BadFile> {};

TEST_P(LayoutFileBadFiles, AreRefusedBeforeAnythingIsWritten)
{
    // Gives the keyboard layout options, an encoder, dynamic entries and settings, so that most
    // members of a file have something they could be written to. The two keys hold 0, unlike the
    // KC_A and KC_B of GOOD_LAYOUT.
    auto options = grid_options(grid_definition(1, 2, test::all_positions(1, 2), true, 1), 1);
    options.keymap = std::vector<uint16_t>{0, 0};
    options.dynamic = sim::dynamic_entries_pattern(1, 1, 1);
    options.qmk_settings.reset();
    SimConnection link(options);
    auto keyboard = link.open();
    link.sim->clear_request_log();

    try {
        restore_layout(*keyboard, GetParam().data);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message().toStdString(), GetParam().message);
    }
    EXPECT_EQ(link.sim->request_count(), 0u);
}

// Valid up to the member a case breaks; the first key differs from the
// keyboard's, so a restore that went ahead would send it.
const char* const GOOD_LAYOUT = R"("layout": [[["KC_A", "KC_B"]]])";

QByteArray with_good_layout(const char* rest)
{
    // `rest` supplies the remaining members without the outer braces; leaving out a required one
    // is how the "No..." cases are made.
    return QByteArray("{") + GOOD_LAYOUT + ", " + rest + "}";
}

// The cases go from the outside in: encoding, JSON syntax, nesting, required members, then the
// values inside each member. Columns and levels can be counted: the text of NotJson has 11
// characters, so its end is reported at column 12, and in NestedJustTooDeep the object is level 1
// and its 64 lists reach level 65. The width cases sit just past the limit, 4294967296 being 2^32
// and 65536 being 2^16. In the second macro case the first macro is empty, which shows that the
// number in the message is the macro's index.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutFileBadFiles,
    testing::Values(
        BadFile{"NotUtf8", QByteArray("{\"layout\": [[[\"KC_\xff\"]]]}"), "the layout file is not UTF-8 text"},
        BadFile{"TruncatedUtf8", QByteArray("{\"a\": \"\xc3"), "the layout file is not UTF-8 text"},
        BadFile{"NotJson", QByteArray("{\"layout\": "),
                "the layout file is not valid JSON: parse error at line 1, column 12: syntax error while parsing "
                "value - unexpected end of input; expected '[', '{', or a literal"},
        BadFile{"Empty", QByteArray(),
                "the layout file is not valid JSON: parse error at line 1, column 1: syntax error while parsing "
                "value - unexpected end of input; expected '[', '{', or a literal"},
        BadFile{"NotAnObject", QByteArray("[1, 2]"), "the layout file does not hold a JSON object"},
        BadFile{"DeeplyNested", QByteArray(R"({"layout": )") + QByteArray(100000, '[') + QByteArray(100000, ']') + "}",
                "the layout file nests deeper than 64 levels"},
        BadFile{"NestedJustTooDeep",
                QByteArray(R"({"encoder_layout": [], "layout_options": -1, "layout": )") + QByteArray(64, '[') +
                    QByteArray(64, ']') + "}",
                "the layout file nests deeper than 64 levels"},

        BadFile{"NoLayout", QByteArray(R"({"encoder_layout": [], "layout_options": -1})"),
                "the layout file has no \"layout\""},
        BadFile{"NoEncoderLayout", with_good_layout(R"("layout_options": -1)"),
                "the layout file has no \"encoder_layout\""},
        BadFile{"NoLayoutOptions", with_good_layout(R"("encoder_layout": [])"),
                "the layout file has no \"layout_options\""},
        BadFile{"LayoutNotAList", QByteArray(R"({"layout": {"0": 1}, "encoder_layout": [], "layout_options": -1})"),
                "layout in the layout file must be a list of layers, not {\"0\":1}"},
        BadFile{"RowNotAList", QByteArray(R"({"layout": [["KC_A"]], "encoder_layout": [], "layout_options": -1})"),
                "layout[0][0] in the layout file must be a list of keycodes, not \"KC_A\""},
        BadFile{"KeycodeANumber",
                QByteArray(R"({"layout": [[["KC_A", 4]]], "encoder_layout": [], "layout_options": -1})"),
                "layout[0][0][1] in the layout file must be a keycode string or -1, not 4"},
        BadFile{"EncoderPairOfThree",
                with_good_layout(R"("encoder_layout": [[["KC_A", "KC_B", "KC_C"]]], "layout_options": -1)"),
                "encoder_layout[0][0] in the layout file must be a pair [clockwise, counter-clockwise], not "
                "[\"KC_A\",\"KC_B\",\"KC_C\"]"},
        BadFile{"EncoderKeycodeNull", with_good_layout(R"("encoder_layout": [[["KC_A", null]]], "layout_options": -1)"),
                "encoder_layout[0][0][1] in the layout file must be a keycode string or -1, not null"},
        BadFile{"OptionsAString", with_good_layout(R"("encoder_layout": [], "layout_options": "1")"),
                "layout_options in the layout file must be a 32-bit unsigned integer or -1, not \"1\""},
        BadFile{"OptionsTooWide", with_good_layout(R"("encoder_layout": [], "layout_options": 4294967296)"),
                "layout_options in the layout file must be a 32-bit unsigned integer or -1, not 4294967296"},
        BadFile{"MacroDelayNotANumber",
                with_good_layout(R"("encoder_layout": [], "layout_options": -1, "macro": [[["delay", "x"]]])"),
                "macro 0 in the layout file: cannot restore ActionDelay(0): the delay must be a whole number of "
                "milliseconds"},
        BadFile{"MacroTapNotKeycodes",
                with_good_layout(R"("encoder_layout": [], "layout_options": -1, "macro": [[], [["tap", 4]]])"),
                "macro 1 in the layout file: cannot restore ActionTap(): keycode 4 is not a keycode string"},
        BadFile{
            "MacroTapDeepValue",
            with_good_layout(R"("encoder_layout": [], "layout_options": -1, "macro": [[["tap", [[[[[[[[1]]]]]]]]]]])"),
            "macro 0 in the layout file: cannot restore ActionTap(): keycode [[[[[...]]]]] is not a keycode "
            "string"},
        BadFile{"TapDanceNotAList",
                with_good_layout(R"("encoder_layout": [], "layout_options": -1, "tap_dance": {"0": 1})"),
                "tap_dance in the layout file must be a list"},
        BadFile{"TapDanceElementShort",
                with_good_layout(R"("encoder_layout": [], "layout_options": -1, "tap_dance": [["KC_A"]])"),
                "tap_dance entry 0 in the layout file is malformed: expected a list of four keycode strings and a "
                "tapping term from 0 to 65535: [on tap, on hold, on double tap, on tap + hold, tapping term]"},
        BadFile{"ComboElementNotAList",
                with_good_layout(R"("encoder_layout": [], "layout_options": -1, "combo": ["KC_A"])"),
                "combo entry 0 in the layout file is malformed: expected a list of five keycode strings: [key 1, "
                "key 2, key 3, key 4, output]"},
        BadFile{"KeyOverrideElementNotAnObject",
                with_good_layout(R"("encoder_layout": [], "layout_options": -1, "key_override": [5])"),
                "key_override entry 0 in the layout file is malformed: expected an object with the keycode strings "
                "trigger and replacement, layers from 0 to 65535, and trigger_mods, negative_mod_mask, "
                "suppressed_mods and options from 0 to 255"},
        BadFile{"SettingsNotAnObject",
                with_good_layout(R"("encoder_layout": [], "layout_options": -1, "settings": [7, 1])"),
                "settings in the layout file must be an object, not [7,1]"},
        BadFile{"SettingNameNotAnId",
                with_good_layout(R"("encoder_layout": [], "layout_options": -1, "settings": {"seven": 1})"),
                "settings member \"seven\" in the layout file is not a setting id"},
        BadFile{"SettingValueNotAnInteger",
                with_good_layout(R"("encoder_layout": [], "layout_options": -1, "settings": {"7": 1.5})"),
                "settings member \"7\" in the layout file must be an integer, not 1.5"},
        BadFile{"SettingValueTooWide",
                with_good_layout(R"("encoder_layout": [], "layout_options": -1, "settings": {"7": 65536})"),
                "settings member \"7\" in the layout file: value 65536 does not fit the 2 byte(s) of QMK setting 7"}),
    [](const testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

TEST(LayoutFileRestore, AHugeWrongValueIsShownShortInTheMessage)
{
    SimConnection link(grid_options(grid_definition(1, 1, {{0, 0}}), 1));
    auto keyboard = link.open();
    // About 1.4 million bytes of list inside an object, where a list of layers is expected. The
    // final 4 is needed because JSON allows no comma before the closing bracket.
    const QByteArray file = QByteArray(R"({"encoder_layout": [], "layout_options": -1, "layout": {"0": [)") +
                            QByteArray(R"("KC_A",)").repeated(200000) + R"(4]}})";

    try {
        restore_layout(*keyboard, file);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().startsWith(R"(layout in the layout file must be a list of layers, not {"0":["KC_A",)"))
            << e.message().left(200).toStdString();
        // The message quotes the start of the wrong value and must then stop, whatever the size of
        // the file.
        EXPECT_LT(e.message().size(), 300);
    }
}

TEST(LayoutFileRestore, DynamicEntryKeycodesAreNormalisedToo)
{
    auto options = grid_options(grid_definition(1, 1, {{0, 0}}), 1);
    options.dynamic = sim::dynamic_entries_pattern(1, 2, 1);
    SimConnection link(options);
    auto keyboard = link.open();
    link.sim->clear_request_log();

    // The held entries in other spellings, and a name no table knows.
    restore_layout(*keyboard, R"({"layout": [], "encoder_layout": [], "layout_options": -1,
        "tap_dance": [["0x0004", "KC_1", "KC_NO", "0", 200]],
        "combo": [["KC_A", "KC_B", "KC_NO", "KC_NO", "KC_ESC"], ["KC_B", "KC_C", "KC_NO", "KC_NO", "KC_BOGUS"]],
        "key_override": [{"trigger": "KC_A", "replacement": "0x05", "layers": 65535, "trigger_mods": 2,
                          "negative_mod_mask": 0, "suppressed_mods": 0, "options": 128}]})");

    // The tap dance, the first combo and the override mean the same as what is held, once the
    // other spellings and the plain numbers are normalized; comparing the raw text would have sent
    // them as well.
    ASSERT_EQ(link.sim->request_count(), 1u) << "only the changed combo";
    // The unknown name turns into KC_NO, number 0, rather than stopping the restore. That replaces
    // the output this combo had, hence the one request.
    EXPECT_EQ(link.sim->state().dynamic.combo[1].output, 0);
    EXPECT_EQ(keyboard->combos().entries()[1].output, "KC_NO");
    EXPECT_EQ(keyboard->combos().entries()[0].output, "KC_ESCAPE");
    EXPECT_EQ(keyboard->tap_dance().entries()[0].on_tap, "KC_A");
    EXPECT_EQ(keyboard->key_overrides().entries()[0].replacement, "KC_B");
}

TEST(LayoutFileRestore, MacroActionsOfUnknownKindsAreSkipped)
{
    auto options = grid_options(grid_definition(1, 1, {{0, 0}}), 1);
    options.macro_count = 2;
    options.macro_memory = 32;
    options.unlocked = true;
    SimConnection link(options);
    auto keyboard = link.open();

    restore_layout(*keyboard, R"({"layout": [], "encoder_layout": [], "layout_options": -1,
                               "macro": [[["beep", 1], ["text", "hi"], ["tap"]], [["text", "yo"]]]})");

    // Each macro ends with a zero byte. The unknown "beep" is left out while the rest of its macro
    // is kept, so the buffer begins with "hi", 0, "yo", 0; the seventh byte is the still empty
    // remainder.
    EXPECT_EQ(link.sim->state().macro_buffer.left(7), QByteArray("hi\0yo\0\0", 7));
    // An empty tap writes no bytes.
    EXPECT_EQ(keyboard->save_macro(), Json::parse(R"([[["text", "hi"]], [["text", "yo"]]])"));
}

TEST(LayoutFileRestore, SettingsAreWrittenWhenTheDefinitionKnowsThemAndTheKeyboardHasThem)
{
    auto options = grid_options(grid_definition(1, 1, {{0, 0}}), 1);
    // 7 and 2 are known to the settings definition, 99 is not; the keyboard
    // has no setting 22.
    options.qmk_settings = std::vector<sim::SimQmkSetting>{{2, 2, 50}, {7, 2, 200}, {99, 1, 0}};
    SimConnection link(options);
    auto keyboard = link.open();
    link.sim->clear_request_log();

    restore_layout(*keyboard, R"({"layout": [], "encoder_layout": [], "layout_options": -1,
                               "settings": {"7": 300, "99": 5, "22": 150, "2": 50}})");

    const auto log = link.sim->request_log();
    // Both conditions are needed: 99 exists on the keyboard but not in the definition, 22 is in
    // the definition but not on the keyboard, and neither is sent.
    ASSERT_EQ(log.size(), 2u) << "7 and then 2 (unchanged, sent all the same)";
    // After the command and subcommand bytes come the setting's id and its value, two bytes each
    // with the low byte first: 07 00 is setting 7 and 2c 01 is 0x012C, or 300.
    EXPECT_EQ(log[0].report.mid(1, 6), QByteArray::fromHex("fe0b07002c01"));
    EXPECT_EQ(log[1].report.mid(1, 6), QByteArray::fromHex("fe0b02003200"));
    const auto& entries = link.sim->state().qmk_settings.entries;
    EXPECT_EQ(entries.at(7).value, 300u);
    EXPECT_EQ(entries.at(99).value, 0u);
    EXPECT_EQ(keyboard->qmk_settings().settings().count(22), 0u);
}

using test::FirmwareState;

template <typename T>
int differing(const std::vector<T>& a, const std::vector<T>& b)
{
    int count = 0;
    // Runs over the length of `a`, so `b` must be at least as long. The callers compare two
    // keyboards with equal numbers of keys and entries.
    for (size_t i = 0; i < a.size(); ++i) {
        count += a[i] == b[i] ? 0 : 1;
    }
    return count;
}

TEST(LayoutFileRestore, AFullBackupRestoredOntoABlankKeyboardMakesTheTwoEqual)
{
    const Json definition = grid_definition(3, 4, test::all_positions(3, 4), true, 2);
    auto configured = grid_options(definition, 4);
    configured.layout_options = 1;
    configured.macro_count = 4;
    configured.macro_memory = 200;
    const std::vector<Macro> macros = {
        {ActionText("Hello"), ActionTap({"KC_ENTER"})},
        {ActionDown({"KC_LSHIFT"}), ActionTap({"KC_A", "LCTL(KC_B)"}), ActionUp({"KC_LSHIFT"}), ActionDelay(250)},
        {},
        {ActionText(QString(40, 'x'))}};
    // Serialized for generation 6, the numbering both keyboards use. The empty third macro keeps
    // its place, or the fourth would move down by one.
    configured.macro_buffer = macros_serialize(macros, 6, 4);
    configured.dynamic = sim::dynamic_entries_pattern(5, 4, 3);
    configured.qmk_settings.reset();
    configured.unlocked = true;
    SimConnection source(configured);
    {
        // The values are changed in the simulator's own state under its lock, and the block
        // releases the lock before the keyboard is opened and reads them.
        auto lock = source.sim->lock();
        source.sim->state().qmk_settings.entries[7].value = 250;
        source.sim->state().qmk_settings.entries[21].value = 0x1003;
    }
    const QByteArray file = save_layout(*source.open());

    auto blank = grid_options(definition, 4);
    blank.keymap = std::vector<uint16_t>(4 * 12, 0);
    blank.encoders = std::vector<std::array<uint16_t, 2>>{};
    blank.macro_count = 4;
    blank.macro_memory = 200;
    blank.dynamic.tap_dance.resize(5);
    blank.dynamic.combo.resize(4);
    blank.dynamic.key_override.resize(3);
    blank.qmk_settings.reset();
    blank.unlocked = true;
    // Two keys already hold what the source has.
    (*blank.keymap)[0] = 0x04;    // KC_A on layer 0
    (*blank.keymap)[13] = 0x5262; // TG(2), the second key of layer 1 in generation 6
    SimConnection target(blank);
    auto keyboard = target.open();
    // Taken before the restore, because the expected request count is worked out from what
    // differed then.
    const FirmwareState before(target.sim->state());
    const FirmwareState wanted(source.sim->state());
    target.sim->clear_request_log();

    restore_layout(*keyboard, file);

    // The main check; the counts that follow show that it was reached without unnecessary writes.
    EXPECT_TRUE(FirmwareState(target.sim->state()) == wanted);
    const QByteArray image = macros_serialize(macros, 6, 4);
    int encoder_directions = 0;
    for (size_t i = 0; i < wanted.encoders.size(); ++i) {
        encoder_directions += (wanted.encoders[i][0] != before.encoders[i][0] ? 1 : 0) +
                              (wanted.encoders[i][1] != before.encoders[i][1] ? 1 : 0);
    }
    const int keys = differing(wanted.keymap, before.keymap);
    // The source has a keycode other than 0 at each of its 48 positions, so the two keys set in
    // advance are the only ones that already agree.
    EXPECT_EQ(keys, 4 * 12 - 2);
    // The keys go through the keymap buffer: entries 1 to 47 (entry 13
    // rides along unchanged) in reports of 14 entries.
    const int keymap_writes = (47 + 13) / 14;
    EXPECT_EQ(requests_with_command(*target.sim, CMD_VIA_KEYMAP_SET_BUFFER), keymap_writes);
    // Encoder directions and dynamic entries cost one request for each that differs, settings one
    // each whether they differ or not. The macro image is sent in chunks, rounded up like the
    // keymap writes, and is preceded by one question about the unlock status.
    const int expected = keymap_writes + encoder_directions + 1 /* layout options */ + 1 /* unlock status */ +
                         (static_cast<int>(image.size()) + BUFFER_FETCH_CHUNK - 1) / BUFFER_FETCH_CHUNK +
                         differing(wanted.tap_dance, before.tap_dance) + differing(wanted.combo, before.combo) +
                         differing(wanted.key_override, before.key_override) + static_cast<int>(wanted.settings.size());
    EXPECT_EQ(static_cast<int>(target.sim->request_count()), expected);
}

TEST(LayoutFileRestore, WhatWasWrittenStaysWrittenAndTheAutomaticBackupUndoesIt)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    auto options = grid_options(grid_definition(2, 2, test::all_positions(2, 2), true), 2);
    options.layout_options = 1;
    SimConnection link(options);
    auto keyboard = link.open();
    const std::vector<uint16_t> original = link.sim->state().keymap;

    Json document = Json::parse(save_layout(*keyboard).toStdString());
    // Each matrix position has a key here, so there is no -1 to preserve and the whole layout can
    // be overwritten.
    for (auto& layer : document["layout"]) {
        for (auto& row : layer) {
            for (auto& entry : row) {
                entry = "KC_Z";
            }
        }
    }
    document["layout_options"] = 0;
    QString backup;
    try {
        restore_layout_with_backup(
            *keyboard, document, QStringLiteral("Grid"),
            [&](const QString& path) {
                backup = path;
                // The device goes away after one more report: the keymap's
                // buffer write.
                link.sim->faults().vanish_after = static_cast<int>(link.sim->request_log().back().number) + 1;
            },
            folder.path());
        FAIL() << "no error";
    } catch (const RestoreInterruptedError& e) {
        // The transport error, then where the layout from before the restore
        // is and the command that puts it back.
        EXPECT_EQ(e.cause(), "failed to communicate with the device");
        EXPECT_EQ(e.backup_path(), backup);
        EXPECT_EQ(e.message(), "failed to communicate with the device\nThe restore stopped part-way: the keyboard "
                               "holds part of the layout file. The automatic backup " +
                                   backup +
                                   " holds its layout from before the restore; to put it back, load that file with "
                                   "\"Load saved layout...\" or run: kelo-cli restore " +
                                   backup);
    }

    // The whole keymap (one report) was written before the device went, the
    // layout options were not.
    EXPECT_EQ(link.sim->state().keymap, std::vector<uint16_t>(original.size(), 0x1D));
    EXPECT_EQ(link.sim->state().layout_options, 1u);
    ASSERT_TRUE(QFile::exists(backup));

    // Plugged in again, the backup puts everything back.
    link.sim->faults().vanish_after = 0;
    link.backend->plug(link.sim);
    link.handle->open_path(link.sim->options().path);
    auto again = link.open();
    QFile file(backup);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    restore_layout(*again, file.readAll());
    EXPECT_EQ(link.sim->state().keymap, original);
    EXPECT_EQ(link.sim->state().layout_options, 1u);
}

TEST(LayoutFileBackup, KeepsTheLastTwentyAndLogsWhereEachWent)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Not a backup of ours: never removed.
    QFile mine(QDir(folder.path()).filePath("mine.klt"));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.close();
    auto options = grid_options(grid_definition(1, 1, {{0, 0}}), 1);
    options.keyboard_id = 0x0123456789ABCDEFULL;
    SimConnection link(options);
    auto keyboard = link.open();

    test::LogCapture log;
    QStringList paths;
    // Five more than are kept, so the first five must be gone at the end. The key alternates
    // between KC_C and KC_B, which makes each layout differ from the one just saved.
    for (int i = 0; i < AUTOMATIC_BACKUPS_KEPT + 5; ++i) {
        // A layout the newest backup already holds adds none.
        keyboard->set_key(0, 0, 0, i % 2 ? QStringLiteral("KC_B") : QStringLiteral("KC_C"));
        paths << save_automatic_backup(*keyboard, QStringLiteral("Grid / Test"), folder.path());
    }

    for (int i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(QFile::exists(paths[i]), i >= 5) << paths[i].toStdString();
    }
    EXPECT_TRUE(mine.exists());
    // The one extra file is mine.klt.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), AUTOMATIC_BACKUPS_KEPT + 1);
    // The name ends with the keyboard's title, where " / " has become a hyphen, and the id in
    // upper-case hexadecimal without its leading zero.
    EXPECT_TRUE(QFileInfo(paths.back()).fileName().endsWith("Z_Grid-Test_123456789ABCDEF.klt"))
        << paths.back().toStdString();
    EXPECT_TRUE(log.texts(QtInfoMsg).contains("saved automatic backup of the current layout to " + paths.back()));
    QFile last(paths.back());
    ASSERT_TRUE(last.open(QIODevice::ReadOnly));
    EXPECT_EQ(last.readAll(), save_layout(*keyboard));
}

TEST(LayoutFileBackup, BackupsNamedWithTheIdInItsEarlierFormBelongToTheSameKeyboard)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Backups made before the id was written as the keyboard information
    // shows it: 16 lower-case digits.
    QStringList earlier;
    // Makes as many files as are kept, so that one more backup pushes one out, provided the old
    // names are recognised as this keyboard's. The two-digit seconds run from 00 to 19, so the
    // first name is the oldest.
    for (int i = 0; i < AUTOMATIC_BACKUPS_KEPT; ++i) {
        earlier << QDir(folder.path())
                       .filePath(QStringLiteral("20260101T0000%1.000Z_Grid-Test_0123456789abcdef.klt")
                                     .arg(i, 2, 10, QLatin1Char('0')));
        QFile file(earlier.back());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    auto options = grid_options(grid_definition(1, 1, {{0, 0}}), 1);
    options.keyboard_id = 0x0123456789ABCDEFULL;
    SimConnection link(options);
    auto keyboard = link.open();

    // The existing files are empty, so none of them holds the current layout already and a new
    // backup is written.
    const QString path = save_automatic_backup(*keyboard, QStringLiteral("Grid / Test"), folder.path());

    EXPECT_TRUE(QFileInfo(path).fileName().endsWith("Z_Grid-Test_123456789ABCDEF.klt")) << path.toStdString();
    // Twenty are kept in all: the oldest of the earlier ones went.
    EXPECT_FALSE(QFile::exists(earlier.front()));
    for (int i = 1; i < earlier.size(); ++i)
        EXPECT_TRUE(QFile::exists(earlier[i])) << earlier[i].toStdString();
}

TEST(LayoutFileBackup, AMalformedFileMakesNoBackup)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    SimConnection link(grid_options(grid_definition(1, 1, {{0, 0}}), 1));
    auto keyboard = link.open();

    // The document is valid JSON but lacks "encoder_layout" and "layout_options". It has to be
    // checked before the backup is made, or each attempt with a bad file would add a backup and
    // could push out an older one.
    EXPECT_THROW(restore_layout_with_backup(*keyboard, Json::parse(R"({"layout": []})"), "Grid", {}, folder.path()),
                 Error);

    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());
}

} // namespace
} // namespace kelo
