// Keyboards of stock QMK firmware, VIA protocols 9 to 13, end to end against
// the simulator running as stock firmware of that version.

#include "cli/dump_sections.h"
#include "core/hid/transport.h"
#include "core/keycodes/keycode.h"
#include "core/macro/macro_action.h"
#include "core/protocol/keyboard.h"
#include "core/util/error.h"
#include "sim/macro_playback.h"
#include "support/qt_print.h"
#include "support/sim_connection.h"
#include "support/test_definitions.h"

#include <nlohmann/json.hpp>

#include <QStringList>
#include <gtest/gtest.h>

namespace kelo {
namespace {

using Json = nlohmann::ordered_json;
using test::SimConnection;

constexpr int MACRO_MEMORY = 96;

// Two rows of three keys, one encoder, a layout option. Up to VIA 11 the
// definition is a v2 one with backlight and underglow; from VIA 12 on it is a
// v3 one that adds the RGB matrix and a menu of its own.
Json definition_for(int via)
{
    Json definition = test::grid_definition(2, 3, test::all_positions(2, 3), true, 1);
    if (via < 12) {
        definition["lighting"] = "qmk_backlight_rgblight";
    } else {
        definition["menus"] = Json::array(
            {"qmk_backlight_rgblight", "qmk_rgb_matrix", Json{{"label", "Indicators"}, {"content", Json::array()}}});
    }
    return definition;
}

sim::SimOptions stock_firmware(int via)
{
    sim::SimOptions options;
    options.definition = QByteArray::fromStdString(definition_for(via).dump());
    options.via_protocol = static_cast<uint16_t>(via);
    options.extension = false;
    options.serial_number = QStringLiteral("vial:not-a-marker");
    options.layers = 2;
    options.macro_count = 3;
    options.macro_memory = MACRO_MEMORY;
    return options;
}

QStringList played(sim::SimKeyboard& keyboard, int macro)
{
    QStringList events;
    for (const sim::SimKeyEvent& event : sim::play_macro(keyboard.state(), macro))
        events << event.text();
    return events;
}

// Every request the keyboard got was one its firmware knows: nothing was
// answered as unknown, and no extension command was sent.
void expect_only_known_requests(const sim::SimKeyboard& keyboard)
{
    const std::vector<sim::SimRequest> log = keyboard.request_log();
    ASSERT_FALSE(log.empty());
    for (const sim::SimRequest& request : log) {
        EXPECT_NE(static_cast<uint8_t>(request.report[1]), 0xFE) << request.report.toHex(' ').toStdString();
        ASSERT_TRUE(request.reply.has_value());
        EXPECT_NE(static_cast<uint8_t>(request.reply->at(0)), 0xFF) << request.report.toHex(' ').toStdString();
    }
}

struct VersionCase {
    int via;
    // MO(1) as the firmware numbers it.
    uint16_t mo1;
    bool encoders;
    bool delays;
};

class StockFirmware : public testing::TestWithParam<VersionCase> {
protected:
    StockFirmware() : link_(stock_firmware(GetParam().via)) {}

    std::unique_ptr<Keyboard> open() { return link_.open(definition_for(GetParam().via)); }
    sim::SimState& firmware() { return link_.sim->state(); }

    SimConnection link_;
};

TEST_P(StockFirmware, OpensAndDumpsInItsOwnNumbering)
{
    const auto keyboard = open();

    EXPECT_EQ(keyboard->via_protocol(), GetParam().via);
    EXPECT_EQ(keyboard->kelo_protocol(), -1);
    // Only VIA 13 names its keycode table; older firmware is never asked.
    EXPECT_EQ(keyboard->keycodes_version(),
              GetParam().via >= 13 ? std::optional<uint32_t>(0x00000008) : std::optional<uint32_t>());
    const Json dump = cli::dump_keyboard(*keyboard);
    EXPECT_EQ(dump["keymap"][0], Json::parse(R"([["KC_A", "KC_B", "KC_C"], ["KC_D", "KC_E", "KC_F"]])"));
    EXPECT_EQ(dump["layout_options"], 0);
    // The simulator's first encoder holds KC_1 clockwise and KC_2 the other
    // way; a firmware without encoder commands is never asked.
    EXPECT_EQ(dump["encoders"][0][0],
              GetParam().encoders ? Json::parse(R"(["KC_1", "KC_2"])") : Json::parse("[null, null]"));
    expect_only_known_requests(*link_.sim);
}

TEST_P(StockFirmware, WritesALayerKeyAndAnEncoderInTheFirmwaresNumbering)
{
    const auto keyboard = open();

    keyboard->set_key(0, 0, 1, "MO(1)");
    EXPECT_EQ(firmware().keymap[1], GetParam().mo1);
    keyboard->set_key(1, 1, 2, "KC_ESCAPE");
    EXPECT_EQ(firmware().keymap[6 + 5], 0x29);

    if (GetParam().encoders) {
        keyboard->set_encoder(1, 0, 1, "KC_PGUP");
        keyboard->set_encoder(1, 0, 0, "MO(1)");
        // Encoder slot 1 is encoder 0 of layer 1: [clockwise, counter-clockwise].
        EXPECT_EQ(firmware().encoders[1][1], 0x4B);
        EXPECT_EQ(firmware().encoders[1][0], GetParam().mo1);
    } else {
        EXPECT_THROW(keyboard->set_encoder(1, 0, 1, "KC_PGUP"), Error);
    }
    expect_only_known_requests(*link_.sim);
}

TEST_P(StockFirmware, StoresAMacroTheFirmwarePlaysBack)
{
    const auto keyboard = open();
    Json macro = Json::parse(R"([["text", "Hi"], ["tap", "KC_ENTER"], ["down", "KC_LSHIFT"], ["tap", "KC_1"],
                                 ["up", "KC_LSHIFT"]])");
    QStringList expected = {"press 0xe1", "press 0x0b",   "release 0x0b", "release 0xe1",
                            "press 0x0c", "release 0x0c", "press 0x28",   "release 0x28",
                            "press 0xe1", "press 0x1e",   "release 0x1e", "release 0xe1"};
    if (GetParam().delays) {
        macro.push_back(Json::parse(R"(["delay", 250])"));
        expected << "delay 250";
    }

    keyboard->restore_macros(Json::array({Json::array(), macro}));

    EXPECT_EQ(played(*link_.sim, 1), expected);
    EXPECT_TRUE(played(*link_.sim, 0).isEmpty());
    // A new connection reads the same macro back.
    EXPECT_EQ(open()->save_macro()[1], macro);
    expect_only_known_requests(*link_.sim);
}

TEST_P(StockFirmware, RefusesMacroActionsTheFirmwareCannotPlay)
{
    const auto keyboard = open();
    const QByteArray before = firmware().macro_buffer;

    // Stock firmware plays one-byte keycodes only.
    EXPECT_THROW(keyboard->restore_macros(Json::parse(R"json([[["tap", "LSFT(KC_A)"]]])json")), Error);
    if (!GetParam().delays) {
        EXPECT_THROW(keyboard->restore_macros(Json::parse(R"([[["delay", 10]]])")), Error);
    }
    EXPECT_EQ(firmware().macro_buffer, before);
}

TEST_P(StockFirmware, ReadsAndWritesItsLighting)
{
    const auto keyboard = open();
    const bool channels = GetParam().via >= 12;

    EXPECT_TRUE(keyboard->lighting().lighting_qmk_rgblight());
    EXPECT_TRUE(keyboard->lighting().lighting_qmk_backlight());
    EXPECT_EQ(keyboard->lighting().lighting_qmk_rgb_matrix(), channels);
    // The simulator's starting values.
    EXPECT_EQ(keyboard->lighting().underglow_brightness(), 150);
    EXPECT_EQ(keyboard->lighting().underglow_color(), std::make_pair(85, 200));
    EXPECT_EQ(keyboard->lighting().backlight_brightness(), 170);

    keyboard->set_qmk_rgblight_color(10, 20, 30);
    keyboard->set_qmk_backlight_effect(1);
    EXPECT_EQ(firmware().lighting.rgblight_hue, 10);
    EXPECT_EQ(firmware().lighting.rgblight_saturation, 20);
    EXPECT_EQ(firmware().lighting.rgblight_brightness, 30);
    EXPECT_TRUE(firmware().lighting.backlight_breathing);
    if (channels) {
        EXPECT_EQ(keyboard->lighting().rgb_matrix_brightness(), 120);
        EXPECT_EQ(keyboard->lighting().rgb_matrix_effect(), 4);
        keyboard->lighting().set_qmk_rgb_matrix_effect(7);
        keyboard->lighting().set_qmk_rgb_matrix_color(40, 50, 60);
        EXPECT_EQ(firmware().lighting.rgb_matrix_effect, 7);
        EXPECT_EQ(firmware().lighting.rgb_matrix_hue, 40);
        EXPECT_EQ(firmware().lighting.rgb_matrix_brightness, 60);
    }
    keyboard->save_rgb();
    // One save per channel (backlight, underglow, RGB matrix), or one for all.
    EXPECT_EQ(firmware().lighting.saves, channels ? 3 : 1);

    keyboard->reload_rgb();
    EXPECT_EQ(keyboard->lighting().underglow_color(), std::make_pair(10, 20));
    expect_only_known_requests(*link_.sim);
}

TEST_P(StockFirmware, BackupBlankRestoreLeavesTheSameState)
{
    {
        const auto keyboard = open();
        keyboard->set_key(0, 0, 0, "MO(1)");
        keyboard->set_key(1, 0, 2, "LSFT(KC_A)");
        keyboard->set_layout_options(1);
        if (GetParam().encoders)
            keyboard->set_encoder(0, 0, 0, "KC_PGUP");
        keyboard->restore_macros(Json::parse(R"([[["text", "ok"], ["tap", "KC_ENTER"]], [["tap", "KC_A"]]])"));
    }
    const std::vector<uint16_t> keymap = firmware().keymap;
    const std::vector<std::array<uint16_t, 2>> encoders = firmware().encoders;
    const QByteArray macros = firmware().macro_buffer;
    const QByteArray file = save_layout(*open());

    firmware().keymap.assign(firmware().keymap.size(), 0);
    // A version without encoder commands can neither save nor restore them.
    if (GetParam().encoders)
        for (auto& slot : firmware().encoders)
            slot = {0, 0};
    firmware().macro_buffer.fill('\0');
    firmware().layout_options = 0;

    restore_layout(*open(), file);

    EXPECT_NE(keymap, std::vector<uint16_t>(keymap.size(), 0));
    EXPECT_EQ(firmware().keymap, keymap);
    EXPECT_EQ(firmware().encoders, encoders);
    EXPECT_EQ(firmware().macro_buffer, macros);
    EXPECT_EQ(firmware().layout_options, 1u);
    expect_only_known_requests(*link_.sim);
}

INSTANTIATE_TEST_SUITE_P(Versions, StockFirmware,
                         testing::Values(VersionCase{9, 0x5101, false, false}, VersionCase{10, 0x5101, true, false},
                                         VersionCase{11, 0x5221, true, true}, VersionCase{12, 0x5221, true, true},
                                         VersionCase{13, 0x5221, true, true}),
                         [](const auto& info) { return "via" + std::to_string(info.param.via); });

// From VIA 12 on the switch matrix comes in rows from an offset: a matrix of
// 12 rows of 20 columns (3 bytes a row, 9 rows a reply) takes two requests,
// put together in the layout of one older reply.
TEST(StockFirmwareMatrix, RowsFromAnOffsetAreJoinedIntoOneState)
{
    for (const int via : {11, 12}) {
        sim::SimOptions options = stock_firmware(via);
        Json definition = test::grid_definition(12, 20, {{0, 0}, {8, 9}, {10, 19}, {11, 0}});
        options.definition = QByteArray::fromStdString(definition.dump());
        options.pressed = {{0, 0}, {8, 9}, {10, 19}, {11, 0}};
        SimConnection link(options);
        const auto keyboard = link.open(definition);
        link.sim->clear_request_log();

        const std::optional<QByteArray> state = keyboard->matrix_poll();

        ASSERT_TRUE(state.has_value());
        QByteArray expected = QByteArray::fromHex("0203").leftJustified(2 + 12 * 3, '\0');
        expected[2 + 0 * 3 + 2] = '\x01';
        expected[2 + 8 * 3 + 1] = '\x02';
        expected[2 + 10 * 3 + 0] = '\x08';
        expected[2 + 11 * 3 + 2] = '\x01';
        std::vector<int> offsets;
        for (const sim::SimRequest& request : link.sim->request_log())
            offsets.push_back(static_cast<uint8_t>(request.report[3]));
        if (via == 12) {
            EXPECT_EQ(state->toHex(' '), expected.toHex(' '));
            EXPECT_EQ(offsets, (std::vector<int>{0, 9}));
        } else {
            // One reply of 32 bytes: rows 10 and 11 do not fit in it.
            EXPECT_EQ(state->toHex(' '), expected.left(MSG_LEN).toHex(' '));
            EXPECT_EQ(offsets.size(), 1u);
        }
    }
}

// Layout files hold keycodes by name: one saved from a VIA 9 keyboard
// (QMK's numbering before 2022) restores onto VIA 12 (the numbering of
// 2022) with the same keycodes, and back.
TEST(StockFirmwareLayoutFiles, RestoreByNameAcrossTheRenumbering)
{
    const QStringList keys = {"MO(1)", "TO(1)", "M0", "LSFT(KC_A)"};
    SimConnection via9(stock_firmware(9));
    SimConnection via12(stock_firmware(12));

    const auto old_keyboard = via9.open(definition_for(9));
    for (int col = 0; col < keys.size() - 1; ++col)
        old_keyboard->set_key(0, 0, col, keys[col]);
    old_keyboard->set_key(0, 1, 0, keys.back());
    EXPECT_EQ(via9.sim->state().keymap[0], 0x5101);
    const QByteArray old_file = save_layout(*old_keyboard);

    const auto new_keyboard = via12.open(definition_for(12));
    restore_layout(*new_keyboard, old_file);
    // QMK's numbers of 2022 for MO(1), TO(1) and M0; LSFT(KC_A) kept its number.
    EXPECT_EQ(via12.sim->state().keymap[0], 0x5221);
    EXPECT_EQ(via12.sim->state().keymap[1], 0x5201);
    EXPECT_EQ(via12.sim->state().keymap[2], 0x7700);
    EXPECT_EQ(via12.sim->state().keymap[3], 0x0204);
    const auto reread = via12.open(definition_for(12));
    for (int col = 0; col < keys.size() - 1; ++col)
        EXPECT_EQ(reread->layout().at({0, 0, col}), keys[col]);
    EXPECT_EQ(reread->layout().at({0, 1, 0}), keys.back());

    // And back: the VIA 9 keyboard is blanked, then restored from VIA 12.
    const QByteArray new_file = save_layout(*reread);
    const std::vector<uint16_t> old_numbers = via9.sim->state().keymap;
    via9.sim->state().keymap.assign(old_numbers.size(), 0);
    restore_layout(*via9.open(definition_for(9)), new_file);
    EXPECT_EQ(via9.sim->state().keymap, old_numbers);
    const auto old_reread = via9.open(definition_for(9));
    for (int col = 0; col < keys.size() - 1; ++col)
        EXPECT_EQ(old_reread->layout().at({0, 0, col}), keys[col]);
}

// QMK's current keycode names on VIA 12 and 13: a layout file that holds
// them writes their numbers, an old name beside them keeps its own, and the
// keyboard read again shows each number by a name (old names stay).
TEST(StockFirmwareLayoutFiles, QmksCurrentNamesRestoreAndReadBack)
{
    const struct {
        const char* written;
        uint16_t number;
        const char* shown;
    } keys[] = {
        {"CW_TOGG", 0x7C73, "CW_TOGG"}, {"QK_BOOT", 0x7C00, "RESET"},   {"QK_LLCK", 0x7C7B, "QK_LLCK"},
        {"UG_TOGG", 0x7820, "RGB_TOG"}, {"MS_BTN6", 0x00D6, "MS_BTN6"}, {"KC_LEFT_CTRL", 0x00E0, "KC_LCTRL"},
    };
    for (const int via : {12, 13}) {
        SimConnection link(stock_firmware(via));
        const auto keyboard = link.open(definition_for(via));
        Json file = Json::parse(save_layout(*keyboard).toStdString());
        for (size_t i = 0; i < std::size(keys); ++i)
            file["layout"][1][i / 3][i % 3] = keys[i].written;

        restore_layout(*keyboard, QByteArray::fromStdString(file.dump()));

        const auto reread = link.open(definition_for(via));
        for (size_t i = 0; i < std::size(keys); ++i) {
            const int row = static_cast<int>(i / 3);
            const int col = static_cast<int>(i % 3);
            EXPECT_EQ(link.sim->state().keymap[static_cast<size_t>(6 + row * 3 + col)], keys[i].number)
                << keys[i].written << " VIA " << via;
            EXPECT_EQ(reread->layout().at({1, row, col}), keys[i].shown) << keys[i].written << " VIA " << via;
        }
        expect_only_known_requests(*link.sim);
    }
}

// The buffer's last byte is set before the macros are written and cleared
// after them, so a write cut short leaves macros the firmware never plays.
TEST(StockFirmwareMacros, TheLastByteGuardsEveryWrite)
{
    SimConnection link(stock_firmware(11));
    const auto keyboard = link.open(definition_for(11));
    link.sim->clear_request_log();

    keyboard->restore_macros(Json::parse(R"([[["text", "a"]]])"));

    std::vector<std::pair<int, QByteArray>> writes;
    for (const sim::SimRequest& request : link.sim->request_log()) {
        if (static_cast<uint8_t>(request.report[1]) == CMD_VIA_MACRO_SET_BUFFER) {
            const int offset = static_cast<uint8_t>(request.report[2]) << 8 | static_cast<uint8_t>(request.report[3]);
            writes.emplace_back(offset, request.report.mid(5, static_cast<uint8_t>(request.report[4])));
        }
    }
    const std::vector<std::pair<int, QByteArray>> expected = {{MACRO_MEMORY - 1, QByteArray("\x01", 1)},
                                                              {0, QByteArray("a\0\0\0", 4)},
                                                              {MACRO_MEMORY - 1, QByteArray(1, '\0')}};
    EXPECT_EQ(writes, expected);
    EXPECT_EQ(played(*link.sim, 0), (QStringList{"press 0x04", "release 0x04"}));

    // Cut short after the first write, the firmware plays nothing.
    link.sim->state().macro_buffer[MACRO_MEMORY - 1] = '\x01';
    EXPECT_TRUE(played(*link.sim, 0).isEmpty());
}

TEST(StockFirmwareMacros, AnImageFillingTheBufferMustLeaveTheLastByteZero)
{
    sim::SimOptions options = stock_firmware(12);
    options.macro_count = 1;
    options.macro_memory = 4;
    SimConnection link(options);
    const auto keyboard = link.open(definition_for(12));

    EXPECT_THROW(keyboard->set_macro(QByteArray("abcd")), Error);
    keyboard->set_macro(QByteArray("abc\0", 4));
    EXPECT_EQ(link.sim->state().macro_buffer, QByteArray("abc\0", 4));
    // A restore cuts an image that is too long and keeps the last byte zero.
    keyboard->restore_macros(Json::parse(R"([[["text", "wxyz"]]])"));
    EXPECT_EQ(link.sim->state().macro_buffer, QByteArray("wxy\0", 4));
    EXPECT_EQ(played(*link.sim, 0),
              (QStringList{"press 0x1a", "release 0x1a", "press 0x1b", "release 0x1b", "press 0x1c", "release 0x1c"}));
}

} // namespace
} // namespace kelo
