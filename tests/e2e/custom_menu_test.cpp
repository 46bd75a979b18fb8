// The keyboard-specific menus of VIA v3 definitions end to end: values read
// when the keyboard opens, written, saved once per channel, dumped and
// restored through layout files, against the simulator serving the
// definition's menus as stock firmware does.

#include "cli/dump_sections.h"
#include "core/devices/keyboard_info.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/layout_restore_plan.h"
#include "core/util/error.h"
#include "support/qt_print.h"
#include "support/sim_connection.h"
#include "support/test_data.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace kelo {
namespace {

using Json = nlohmann::ordered_json;
using test::SimConnection;

// A magnetic-switch keyboard: actuation settings, indicators, SOCD, and
// keycode menus with extra bytes.
const QString EC60 = QStringLiteral("corpus/definitions-v3/cipulot__ec_60x__ec_60x_matrix.json");

// Reads and parses the file on each call, so a test may change its copy without affecting the
// others.
Json ec60_definition()
{
    return Json::parse(test::read_data(EC60).toStdString());
}

// The simulator gets the same definition that the tests hand to open(), so both sides agree on the
// menus. The via argument sets the protocol version, on which the availability of the menus
// depends.
sim::SimOptions stock_firmware(int via, const Json& definition = ec60_definition())
{
    sim::SimOptions options;
    options.definition = QByteArray::fromStdString(definition.dump());
    options.via_protocol = static_cast<uint16_t>(via);
    options.extension = false;
    options.serial_number = QStringLiteral("0001");
    return options;
}

// Builds the key under which the simulator stores a value: channel, id, then any extra bytes.
// address(0, 14) is the two bytes 00 0E.
QByteArray address(int channel, int id, const QByteArray& extra = {})
{
    QByteArray bytes;
    bytes.append(static_cast<char>(channel));
    bytes.append(static_cast<char>(id));
    return bytes + extra;
}

// Throws for an unknown name, so a misspelt control fails its test with a message instead of a
// null pointer being used. The result belongs to the keyboard's menus and must not be used after
// the keyboard is gone.
const CustomControl& control(const Keyboard& keyboard, const char* name)
{
    const CustomControl* found = keyboard.custom_menus().menus().find(QString::fromLatin1(name));
    if (!found)
        throw Error(QStringLiteral("no control %1").arg(QString::fromLatin1(name)));
    return *found;
}

// The custom-value requests (commands 7 to 9) that reached the firmware.
std::vector<QByteArray> custom_requests(const sim::SimKeyboard& sim)
{
    std::vector<QByteArray> requests;
    for (const sim::SimRequest& request : sim.request_log()) {
        // Byte 0 of a report is its leading zero and the command follows it. The copies returned
        // here drop that byte, so callers find the command at index 0, the channel at 1 and the id
        // at 2.
        const auto command = static_cast<uint8_t>(request.report[1]);
        if (command >= 0x07 && command <= 0x09)
            requests.push_back(request.report.mid(1));
    }
    return requests;
}

// Runs each test once per VIA protocol version, given as the parameter. The simulator lives as
// long as the fixture, so values written through one keyboard object are still there when open()
// is called again.
class CustomMenus : public testing::TestWithParam<int> {
protected:
    CustomMenus() : link_(stock_firmware(GetParam())) {}
    std::unique_ptr<Keyboard> open() { return link_.open(ec60_definition()); }
    sim::SimCustomValues& store() { return link_.sim->state().custom; }

    SimConnection link_;
};

// The store has to be filled before open(), since that is when the values are read. Values of two
// bytes are stored high byte first: 02 BC is 700.
TEST_P(CustomMenus, ValuesAreReadWhenTheKeyboardOpens)
{
    store().values[address(0, 13)] = QByteArray::fromHex("01");   // actuation mode: rapid trigger
    store().values[address(0, 14)] = QByteArray::fromHex("02bc"); // actuation threshold 700
    store().values[address(0, 1)] = QByteArray::fromHex("01");    // left indicator on
    store().values[address(0, 3)] = QByteArray::fromHex("552a");  // its colour
    // The firmware does not serve the release threshold.
    store().values.erase(address(0, 15));
    const auto keyboard = open();
    const ProtocolCustomMenus& menus = keyboard->custom_menus();
    ASSERT_TRUE(menus.available());
    EXPECT_EQ(menus.value(control(*keyboard, "id_actuation_mode")), QByteArray::fromHex("01"));
    EXPECT_EQ(menus.value(control(*keyboard, "id_apc_actuation_threshold")), QByteArray::fromHex("02bc"));
    EXPECT_EQ(menus.value(control(*keyboard, "id_ind1_color")), QByteArray::fromHex("552a"));
    // An address the firmware does not answer for yields no value, which is different from a value
    // of zero.
    EXPECT_EQ(menus.value(control(*keyboard, "id_apc_release_threshold")), std::nullopt);
    // Conditions read the values: rapid trigger settings are shown, APC ones not.
    EXPECT_TRUE(menus.shown(control(*keyboard, "id_rt_actuation_offset")));
    // Hidden by its condition, yet its value was read above: showing a control and reading it are
    // independent.
    EXPECT_FALSE(menus.shown(control(*keyboard, "id_apc_actuation_threshold")));
    EXPECT_TRUE(menus.shown(control(*keyboard, "id_ind1_brightness")));

    // Each address is asked once, however many controls show it, and
    // buttons and labels are never read.
    std::set<QByteArray> asked;
    for (const QByteArray& request : custom_requests(*link_.sim)) {
        // Command 0x08 reads a value, so opening a keyboard must neither write (0x07) nor save
        // (0x09).
        ASSERT_EQ(static_cast<uint8_t>(request[0]), 0x08) << request.toHex().toStdString();
        // Compares the command, the channel, the id and the next five bytes, so addresses that
        // differ only in their extra bytes count as different requests.
        EXPECT_TRUE(asked.insert(request.left(8)).second) << request.toHex().toStdString();
        EXPECT_NE(request.mid(1, 2), address(0, 16)) << "the save button was read";
    }
    // Without this the loop above would also pass if nothing had been asked.
    EXPECT_FALSE(asked.empty());
}

TEST_P(CustomMenus, ChangesAreWrittenAndSavedOncePerChannel)
{
    const auto keyboard = open();
    // Drops the reads made while opening, so the count of three below covers only the writes and
    // the save.
    link_.sim->clear_request_log();
    keyboard->set_custom_value(control(*keyboard, "id_apc_actuation_threshold"), QByteArray::fromHex("0320"));
    keyboard->set_custom_value(control(*keyboard, "id_ind1_brightness"), QByteArray::fromHex("80"));
    // The value already held sends nothing.
    keyboard->set_custom_value(control(*keyboard, "id_ind1_brightness"), QByteArray::fromHex("80"));
    keyboard->custom_menus().save_custom_values();
    // The first save clears what was pending. A second request would show up in the saves counter
    // and in the log below.
    keyboard->custom_menus().save_custom_values(); // nothing left to save
    EXPECT_EQ(store().values[address(0, 14)], QByteArray::fromHex("0320"));
    EXPECT_EQ(store().values[address(0, 2)], QByteArray::fromHex("80"));
    // Channel 0 is saved once although two of its values changed; the map goes from channel to
    // number of saves.
    EXPECT_EQ(store().saves, (std::map<int, int>{{0, 1}}));
    const std::vector<QByteArray> requests = custom_requests(*link_.sim);
    ASSERT_EQ(requests.size(), 3u);
    // Command 07, channel 00, id 0E (14), then the value 0320, which is 800. The rest of the
    // report is not compared.
    EXPECT_EQ(requests[0].left(5), QByteArray::fromHex("07000e0320"));
    EXPECT_EQ(requests[1].left(4), QByteArray::fromHex("07000280"));
    EXPECT_EQ(requests[2].left(2), QByteArray::fromHex("0900"));

    // Read back by a new connection.
    const auto reread = open();
    EXPECT_EQ(reread->custom_menus().value(control(*reread, "id_apc_actuation_threshold")),
              QByteArray::fromHex("0320"));
}

TEST_P(CustomMenus, KeycodesTravelAfterTheirExtraBytes)
{
    const auto keyboard = open();
    // The first keycode of the tap dance menu carries extra bytes before the value.
    const CustomControl* keycode = nullptr;
    // Searches by type and extra bytes instead of by name, so the test does not rely on one
    // particular control of the definition.
    for (const CustomControl& c : keyboard->custom_menus().menus().controls) {
        if (c.type == CustomControlType::Keycode && !c.extra.isEmpty()) {
            keycode = &c;
            break;
        }
    }
    ASSERT_NE(keycode, nullptr);
    keyboard->set_custom_value(*keycode, QByteArray::fromHex("0004"));
    // The store is keyed by the full address, extra bytes included. If they were left out or sent
    // after the value, the keycode would not be found under this key.
    EXPECT_EQ(store().values[keycode->address()], QByteArray::fromHex("0004"));
    EXPECT_EQ(store().writes.back().left(keycode->address().size() + 2),
              keycode->address() + QByteArray::fromHex("0004"));
    // The saved form of a keycode is its name and not its number: 0x0004 appears as KC_A.
    EXPECT_EQ(keyboard->custom_menus().save_custom()[keycode->name.toStdString()], "KC_A");
}

TEST_P(CustomMenus, AButtonSendsItsValueAndAnUnservedValueIsNeverWritten)
{
    // Removed before opening, so the keyboard learns that the release threshold is not served and
    // later refuses to write it.
    store().values.erase(address(0, 15));
    const auto keyboard = open();
    keyboard->custom_menus().press_custom_button(control(*keyboard, "id_save_threshold_data"));
    // Channel 0, id 0x10 (16) and the button's value 0. The simulator records writes without the
    // command byte.
    EXPECT_EQ(store().writes.back().left(3), QByteArray::fromHex("001000"));
    link_.sim->clear_request_log();
    EXPECT_THROW(
        keyboard->set_custom_value(control(*keyboard, "id_apc_release_threshold"), QByteArray::fromHex("0100")), Error);
    // A value of the wrong size is refused too.
    EXPECT_THROW(
        keyboard->set_custom_value(control(*keyboard, "id_apc_actuation_threshold"), QByteArray::fromHex("01")), Error);
    // Both refusals have to happen before anything is sent, so the log that was cleared above
    // stays empty.
    EXPECT_TRUE(custom_requests(*link_.sim).empty());
}

TEST_P(CustomMenus, DumpAndLayoutFilesHoldTheValuesByName)
{
    store().values[address(0, 13)] = QByteArray::fromHex("01");
    store().values[address(0, 3)] = QByteArray::fromHex("552a");
    const auto keyboard = open();
    // Each control type has its own form in the dump: a choice or a range is a number, a colour an
    // array of its two bytes, and a toggle a boolean.
    const Json dumped = cli::dump_keyboard(*keyboard)["via_custom"];
    EXPECT_EQ(dumped["id_actuation_mode"], 1);
    EXPECT_EQ(dumped["id_ind1_color"], Json::array({0x55, 0x2a}));
    EXPECT_EQ(dumped["id_ind1_enabled"], false);
    EXPECT_EQ(dumped["id_apc_actuation_threshold"], 1);
    EXPECT_FALSE(dumped.contains("id_save_threshold_data"));   // a button holds no value
    EXPECT_FALSE(dumped.contains("id_firmware_version_text")); // nor does a label

    const Json file = Json::parse(save_layout(*keyboard).toStdString());
    // The layout file and the dump must agree member for member, so a change of format has to
    // reach both.
    EXPECT_EQ(file["via_custom"], dumped);

    // Onto a keyboard holding other values: what differs is written, then
    // saved once; names the keyboard's menus do not have are left out and
    // said so.
    SimConnection other(stock_firmware(GetParam()));
    // A second simulator with its own store; nothing written to the first keyboard is present
    // here.
    const auto target = other.open(ec60_definition());
    Json changed = file;
    changed["via_custom"]["id_apc_actuation_threshold"] = 900;
    changed["via_custom"]["id_no_such_value"] = 3;
    // The notices are worked out from the document before anything is restored, and an unknown
    // name is reported there instead of being an error.
    EXPECT_EQ(layout_restore_notices(*target, changed),
              QStringList{"via_custom: 1 values this keyboard's menus do not offer left out (id_no_such_value)"});
    other.sim->clear_request_log();
    restore_layout_document(*target, changed);
    sim::SimCustomValues& values = other.sim->state().custom;
    EXPECT_EQ(values.values[address(0, 13)], QByteArray::fromHex("01"));
    EXPECT_EQ(values.values[address(0, 3)], QByteArray::fromHex("552a"));
    // 900 is 0x0384, stored high byte first.
    EXPECT_EQ(values.values[address(0, 14)], QByteArray::fromHex("0384"));
    EXPECT_EQ(values.saves, (std::map<int, int>{{0, 1}}));
    // Three writes: the mode, the colour and the threshold. The other values already match and are
    // not sent again.
    EXPECT_EQ(values.writes.size(), 3u);
    Json expected = changed["via_custom"];
    expected.erase("id_no_such_value");
    EXPECT_EQ(Json::parse(save_layout(*target).toStdString())["via_custom"], expected);
}

TEST_P(CustomMenus, ALayoutFileWithoutTheMemberLeavesTheValuesAlone)
{
    const auto keyboard = open();
    keyboard->set_custom_value(control(*keyboard, "id_ind2_brightness"), QByteArray::fromHex("40"));
    Json file = Json::parse(save_layout(*keyboard).toStdString());
    file.erase("via_custom");
    keyboard->set_custom_value(control(*keyboard, "id_ind2_brightness"), QByteArray::fromHex("41"));
    // Saves the pending change first, so that the restore below has no left-over save to send and
    // the log can be expected to stay empty.
    keyboard->custom_menus().save_custom_values();
    link_.sim->clear_request_log();
    restore_layout_document(*keyboard, file);
    // Id 6 is the brightness of the second indicator. It keeps 41, the value set after the file
    // was made; the 40 held at that time does not return.
    EXPECT_EQ(store().values[address(0, 6)], QByteArray::fromHex("41"));
    EXPECT_TRUE(custom_requests(*link_.sim).empty());
}

TEST_P(CustomMenus, MalformedValuesInALayoutFileStopTheRestoreBeforeAnyWrite)
{
    const auto keyboard = open();
    const Json base = Json::parse(save_layout(*keyboard).toStdString());
    // The same name may occur more than once, so this is a list of pairs and not a map. Each row
    // breaks a single rule for its control.
    const std::pair<const char*, Json> cases[] = {
        {"id_apc_actuation_threshold", 5000},      // past the range
        {"id_apc_actuation_threshold", "high"},    // not a number
        {"id_ind1_enabled", 1},                    // a toggle takes true or false
        {"id_actuation_mode", 7},                  // no such choice
        {"id_ind1_color", Json::array({1, 2, 3})}, // hue and saturation only
    };
    for (const auto& [name, value] : cases) {
        SCOPED_TRACE(name);
        // Starts again from the untouched file, so a case contains only its own bad value.
        Json file = base;
        file["via_custom"][name] = value;
        link_.sim->clear_request_log();
        EXPECT_THROW(restore_layout_document(*keyboard, file), Error);
        // Looks at the whole log and not just at the custom-value requests: one bad menu value
        // also keeps the other parts of the layout from being sent.
        EXPECT_TRUE(link_.sim->request_log().empty());
    }
    Json not_object = base;
    not_object["via_custom"] = Json::array();
    EXPECT_THROW(restore_layout_document(*keyboard, not_object), Error);
}

// Names the two runs Via12 and Via13, after the protocol version handed to the simulator.
INSTANTIATE_TEST_SUITE_P(Versions, CustomMenus, testing::Values(12, 13),
                         [](const testing::TestParamInfo<int>& info) { return "Via" + std::to_string(info.param); });

TEST(CustomMenusOlderFirmware, MenusNeedCustomValuesAndNothingIsSentBefore)
{
    SimConnection link(stock_firmware(11));
    const auto keyboard = link.open(ec60_definition());
    EXPECT_FALSE(keyboard->custom_menus().available());
    // The menus are parsed from the definition even though the firmware cannot serve them, which
    // is how the information text can still count 225 controls.
    EXPECT_FALSE(keyboard->custom_menus().menus().empty());
    // Only the older lighting values travel with these command numbers there.
    for (const QByteArray& request : custom_requests(*link.sim)) {
        // Index 1 is the channel. Channels from 0x80 upwards are let through as lighting; anything
        // lower would be a menu value sent to firmware that does not know it.
        if (static_cast<uint8_t>(request[1]) < 0x80)
            ADD_FAILURE() << "sent " << request.toHex().toStdString();
    }
    EXPECT_FALSE(cli::dump_keyboard(*keyboard).contains("via_custom"));
    EXPECT_FALSE(Json::parse(save_layout(*keyboard).toStdString()).contains("via_custom"));
    EXPECT_TRUE(keyboard_info_text(link.sim->descriptor(), *keyboard)
                    .contains("\nMenu controls: 225, unsupported - needs VIA protocol 12\n"));
}

TEST(CustomMenusStockLighting, AMenuOfAStockChannelKeepsTheLightingCopyInStep)
{
    Json definition = ec60_definition();
    // Replaces the menus with two entries, the name qmk_rgblight and an object that holds a single
    // range control. The control's content gives its name, its channel 2 and its id 1.
    definition["menus"] = Json::array(
        {"qmk_rgblight",
         Json{{"label", "Lighting"},
              {"content",
               Json::array({Json{{"label", "Underglow"},
                                 {"content", Json::array({Json{{"label", "Brightness"},
                                                               {"type", "range"},
                                                               {"options", Json::array({0, 255})},
                                                               {"content", Json::array({"id_qmk_rgblight_brightness", 2,
                                                                                        1})}}})}}})}}});
    SimConnection link(stock_firmware(12, definition));
    const auto keyboard = link.open(definition);
    // The firmware's own underglow value, served by its lighting.
    EXPECT_EQ(keyboard->custom_menus().value(control(*keyboard, "id_qmk_rgblight_brightness")),
              QByteArray(1, static_cast<char>(link.sim->state().lighting.rgblight_brightness)));
    keyboard->set_custom_value(control(*keyboard, "id_qmk_rgblight_brightness"), QByteArray::fromHex("40"));
    EXPECT_EQ(link.sim->state().lighting.rgblight_brightness, 0x40);
    // The keyboard's own lighting object must show the new brightness as well; otherwise the two
    // views of the same setting would disagree until the next read.
    EXPECT_EQ(keyboard->lighting().underglow_brightness(), 0x40);
    keyboard->custom_menus().save_custom_values();
    // Saving the menu value counts as a save of the firmware's lighting, and it happens once.
    EXPECT_EQ(link.sim->state().lighting.saves, 1);
}

TEST(CustomMenusBroken, NothingIsSentForAControlThatWasNotUnderstood)
{
    Json definition = ec60_definition();
    // This is the list of controls under Indicators / Left indicator, which is why the problem
    // messages below begin with that path.
    Json& section = definition["menus"][1]["content"][0]["content"];
    section.push_back(Json{{"label", "Odd"}, {"type", "slider"}, {"content", Json::array({"id_odd", 0, 200})}});
    section.push_back(Json{{"label", "Odd 2"},
                           {"type", "toggle"},
                           {"showIf", "{id_x} =="},
                           {"content", Json::array({"id_odd2", 0, 201})}});
    sim::SimOptions options = stock_firmware(12, definition);
    SimConnection link(options);
    // The firmware serves both addresses, so only Kelo can keep from asking.
    link.sim->state().custom.values[address(0, 200)] = QByteArray(1, '\1');
    link.sim->state().custom.values[address(0, 201)] = QByteArray(1, '\1');
    const auto keyboard = link.open(definition);
    EXPECT_EQ(keyboard->custom_menus().menus().problems,
              (QStringList{"Indicators / Left indicator / Odd: its type \"slider\" is unknown",
                           "Indicators / Left indicator / Odd 2: its showIf does not parse (the condition ends where a "
                           "value was expected)"}));
    // The same count as for the unchanged definition: the two odd controls are left out and none
    // of their neighbours is lost with them.
    EXPECT_EQ(keyboard->custom_menus().menus().controls.size(), 225u);
    for (const QByteArray& request : custom_requests(*link.sim)) {
        // Index 2 is the id. It is checked on every channel, which is stricter than needed but
        // holds for this definition.
        EXPECT_NE(static_cast<uint8_t>(request[2]), 200);
        EXPECT_NE(static_cast<uint8_t>(request[2]), 201);
    }
    // The information dialog lists what was left out.
    const QString info = keyboard_info_text(link.sim->descriptor(), *keyboard);
    EXPECT_TRUE(info.endsWith(
        "\nKeyboard menus: Indicators, Switch Configuration, Gaming Features, Tap Dance, Combos, QMK Settings, System\n"
        "Menu controls: 225, offered\n"
        "Menu parts left out (2):\n"
        "  Indicators / Left indicator / Odd: its type \"slider\" is unknown\n"
        "  Indicators / Left indicator / Odd 2: its showIf does not parse (the condition ends where a value was "
        "expected)\n"))
        << info.toStdString();
}

} // namespace
} // namespace kelo
