/*
 * Runs kelo-cli commands in process against simulated keyboards and checks the exit status, both
 * output streams and, where a command writes, the simulator's state afterwards. The fixture
 * installs its simulator as the HID backend before a test plugs anything, and the commands then
 * find their keyboard through that backend. Refused commands are also checked for what they leave
 * undone, by an empty request log or an unchanged keymap. One test skips the command line and
 * dumps an offline keyboard directly.
 */
#include "cli/dump_sections.h"
#include "core/hid/transport.h"
#include "core/keycodes/keycode.h"
#include "core/protocol/dummy_keyboard.h"
#include "sim/sim_backend.h"
#include "support/cli_capture.h"
#include "support/keyboard_test_access.h"
#include "support/test_definitions.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace kelo {
namespace {

using test::run_cli_captured;
using Json = nlohmann::ordered_json;

// kelo-cli against keyboards of the in-process simulator.
class KeyboardCommands : public testing::Test {
protected:
    // backend_ has a default initializer, which runs before this body although the member is
    // declared further down, so the pointer is already set here.
    KeyboardCommands() { set_hid_backend(backend_); }
    ~KeyboardCommands() override { set_hid_backend(nullptr); }

    // Plugs a keyboard with two layers unless adjust says otherwise. The returned pointer lets a
    // test look at the state and the request log after a command has run.
    std::shared_ptr<sim::SimKeyboard> plug(const QByteArray& path, const Json& definition,
                                           const std::function<void(sim::SimOptions&)>& adjust = {})
    {
        sim::SimOptions options;
        options.path = path;
        options.definition = QByteArray::fromStdString(definition.dump());
        options.layers = 2;
        // Runs last, so a test can override the path, the definition and the layer count set
        // above. An empty function tests false and is skipped, since calling it would throw.
        if (adjust) {
            adjust(options);
        }
        return backend_->plug(options);
    }

    std::shared_ptr<sim::SimBackend> backend_ = std::make_shared<sim::SimBackend>();
};

TEST_F(KeyboardCommands, DumpPrintsTheLoadedState)
{
    // Row 1 names only column 0; encoder 0 only.
    const auto sim =
        plug("/sim/a", test::grid_definition(2, 2, {{0, 0}, {0, 1}, {1, 0}}, true, 1), [](sim::SimOptions& options) {
            options.keyboard_id = 0xFEDCBA9876543210ULL;
            options.layout_options = 6;
            // Ordered by layer, then row, then column, so entry 4 (0x0204) is the first key of
            // layer 1, LSFT(KC_A). Entry 3 (0x07) lies at row 1, column 1, where the definition
            // has no key, so the dump shows null there and not KC_D.
            options.keymap = std::vector<uint16_t>{0x04, 0x05, 0x06, 0x07, 0x0204, 0, 0, 0};
            options.encoders = std::vector<std::array<uint16_t, 2>>{{0x1E, 0x1F}, {0x20, 0x21}};
            // Tapping term, a bit field and an id the settings definition
            // does not know, which is listed but never read.
            options.qmk_settings = std::vector<sim::SimQmkSetting>{{7, 2, 180}, {21, 4, 0x10001}, {300, 2, 5}};
            options.dynamic.tap_dance = {{0x0204, 0x29, 0, 0x05, 200}};
            options.dynamic.combo = {{{0x04, 0x05, 0, 0}, 0x29}, {{0, 0, 0, 0}, 0}};
            // The options byte 0xC1 is 193, but the dump is expected to show 129, which is 0x81:
            // bit 0x40 does not come through.
            options.dynamic.key_override = {{0x04, 0x05, 0x0003, 0x02, 0x01, 0x02, 0xC1}};
            options.macro_count = 3;
            options.macro_memory = 16;
            // Each macro ends in a zero byte. 01 01 04 00 is a tap of KC_A, 68 69 00 is the text
            // "hi", and the last 00 is an empty third macro.
            options.macro_buffer = QByteArray::fromHex("0101040068690000");
        });

    const auto result = run_cli_captured({"dump"});

    ASSERT_EQ(result.rc, 0) << result.err.toStdString();
    const Json dump = Json::parse(result.out.toStdString());
    const Json expected = Json::parse(R"json({
        "via_protocol": 9, "kelo_protocol": 6, "keyboard_id": 18364758544493064720,
        "layers": 2, "rows": 2, "cols": 2,
        "keymap": [[["KC_A", "KC_B"], ["KC_C", null]], [["LSFT(KC_A)", "KC_NO"], ["KC_NO", null]]],
        "encoders": [[["KC_1", "KC_2"]], [["KC_3", "KC_4"]]],
        "layout_options": 6,
        "macros": [[["tap", "KC_A"]], [["text", "hi"]], []],
        "tap_dance": [["LSFT(KC_A)", "KC_ESCAPE", "KC_NO", "KC_B", 200]],
        "combo": [["KC_A", "KC_B", "KC_NO", "KC_NO", "KC_ESCAPE"], ["KC_NO", "KC_NO", "KC_NO", "KC_NO", "KC_NO"]],
        "key_override": [{"trigger": "KC_A", "replacement": "KC_B", "layers": 3, "trigger_mods": 2,
                          "negative_mod_mask": 1, "suppressed_mods": 2, "options": 129}],
        "lighting": {"lighting_qmk_rgblight": false, "lighting_qmk_backlight": false,
                     "lighting_qmk_rgb_matrix": false, "lighting_qmk_led_matrix": false,
        "lighting_qmk_audio": false, "lighting_kelorgb": false,
                     "underglow_brightness": -1, "underglow_effect": -1, "underglow_effect_speed": -1,
                     "underglow_color": [0, 0], "backlight_brightness": -1, "backlight_effect": -1,
                     "rgb_matrix_brightness": -1, "rgb_matrix_effect": -1, "rgb_matrix_effect_speed": -1,
                     "rgb_matrix_color": [0, 0],
        "led_matrix_brightness": -1, "led_matrix_effect": -1, "led_matrix_effect_speed": -1,
        "audio_enabled": -1, "audio_clicky": -1, "missing_in_firmware": [],
                     "rgb_version": -1, "rgb_maximum_brightness": -1, "rgb_supported_effects": [],
                     "rgb_mode": -1, "rgb_speed": -1, "rgb_hsv": [0, 0, 0]},
        "settings": {"7": 180, "21": 65537}})json");
    EXPECT_EQ(dump, expected) << dump.dump(2);
    // The ID is larger than a signed 64-bit number can hold, so this checks that it was printed
    // and parsed as unsigned.
    EXPECT_EQ(dump["keyboard_id"].get<uint64_t>(), 0xFEDCBA9876543210ULL);
}

TEST(KeyboardDump, AKeyboardWithoutIdOrEncoderReadsShowsMinusOneAndNulls)
{
    // The offline keyboard has no id; a keyboard whose encoders were never
    // read shows null pairs.
    DummyKeyboard keyboard;
    keyboard.reload(test::grid_definition(1, 1, {{0, 0}}, false, 1));
    // Emptied after the reload, so the definition still names one encoder but there are no
    // keycodes for it. The dump has to keep the entry and fill it with nulls.
    KeyboardTestAccess::encoder_layout(keyboard).clear();

    const Json dump = cli::dump_keyboard(keyboard);

    EXPECT_EQ(dump["keyboard_id"], -1);
    EXPECT_EQ(dump["via_protocol"], -1);
    EXPECT_EQ(dump["layout_options"], -1);
    EXPECT_EQ(dump["encoders"][3], Json::parse("[[null, null]]"));
    EXPECT_EQ(dump["keymap"][0], Json::parse(R"([["KC_NO"]])"));
    // Without the extension there are no dynamic tables.
    EXPECT_EQ(dump["tap_dance"], Json::array());
    EXPECT_EQ(dump["combo"], Json::array());
    EXPECT_EQ(dump["key_override"], Json::array());
}

TEST_F(KeyboardCommands, DeviceOptionPicksTheKeyboard)
{
    plug("/sim/a", test::grid_definition(1, 1, {{0, 0}}));
    // The two keyboards differ in their number of columns, 1 and 3, which is how the dumps below
    // show which one was read. Without --device the first one plugged is used.
    plug("/sim/b", test::grid_definition(1, 3, {{0, 0}}));

    const auto first = run_cli_captured({"dump"});
    const auto second = run_cli_captured({"dump", "--device", "/sim/b"});
    const auto missing = run_cli_captured({"dump", "--device", "/sim/c"});

    EXPECT_EQ(Json::parse(first.out.toStdString())["cols"], 1);
    EXPECT_EQ(Json::parse(second.out.toStdString())["cols"], 3);
    EXPECT_EQ(missing.rc, 1);
    EXPECT_EQ(missing.err, "kelo-cli dump: no keyboard at /sim/c\n");
}

TEST_F(KeyboardCommands, NoKeyboardIsAClearError)
{
    const auto result = run_cli_captured({"dump"});

    EXPECT_EQ(result.rc, 1);
    EXPECT_EQ(result.err, "kelo-cli dump: no keyboard found\n");
}

// Arguments a command cannot take are refused before any keyboard is looked for or opened: the plugged keyboard
// hears nothing, and with none plugged the answer is still about the arguments.
TEST_F(KeyboardCommands, BadArgumentsAreRefusedBeforeAnyKeyboardIsOpened)
{
    // err_starts is only the beginning of the message. It is empty for the lock row, where every
    // text matches and just the exit status counts.
    struct Row {
        QStringList args;
        int rc;
        QString err_starts;
    };
    // A folder that does not exist, so restore fails on the file itself, with status 1 and not the
    // usage status 2.
    const QString missing = QStringLiteral("/nonexistent/kelo-test/layout.json");
    const std::vector<Row> rows = {
        {{"dump", "extra"}, 2, "kelo-cli dump: unknown argument 'extra'"},
        {{"info", "extra"}, 2, "usage: kelo-cli info"},
        {{"set-key", "0", "0"}, 2, "usage: kelo-cli set-key"},
        {{"backup"}, 2, "usage: kelo-cli backup"},
        {{"restore", "a", "b"}, 2, "usage: kelo-cli restore"},
        {{"restore", missing}, 1, "kelo-cli restore: "},
        {{"lock", "extra"}, 2, ""},
        {{"reboot-bootloader", "extra"}, 2, "usage: kelo-cli reboot-bootloader"},
    };
    // The round without a keyboard has to come first, because one that is plugged stays in the
    // backend until the test ends.
    for (bool plugged : {false, true}) {
        std::shared_ptr<sim::SimKeyboard> sim;
        if (plugged)
            sim = plug("/sim/a", test::grid_definition(1, 1, {{0, 0}}));
        for (const Row& row : rows) {
            const auto result = run_cli_captured(row.args);
            EXPECT_EQ(result.rc, row.rc) << row.args.join(' ').toStdString() << " plugged " << plugged;
            EXPECT_TRUE(result.err.startsWith(row.err_starts)) << result.err.toStdString();
            // This message would mean that the command had looked for a keyboard before checking
            // its arguments.
            EXPECT_FALSE(result.err.contains("no keyboard")) << result.err.toStdString();
            if (sim) {
                EXPECT_TRUE(sim->request_log().empty()) << row.args.join(' ').toStdString();
            }
        }
    }
}

TEST_F(KeyboardCommands, UnsupportedProtocolIsNamed)
{
    plug("/sim/a", test::grid_definition(1, 1, {{0, 0}}), [](sim::SimOptions& options) { options.kelo_protocol = 9; });

    const auto result = run_cli_captured({"dump"});

    EXPECT_EQ(result.rc, 1);
    EXPECT_EQ(result.err, "kelo-cli dump: Unsupported protocol version! The keyboard speaks Kelo protocol 9; this Kelo "
                          "knows Kelo protocols up to 6.\n");
}

TEST_F(KeyboardCommands, SetKeyWritesOneKey)
{
    const auto sim = plug("/sim/a", test::grid_definition(1, 2, {{0, 0}, {0, 1}}));

    const auto result = run_cli_captured({"set-key", "1", "0", "1", "LCTL(KC_Z)"});

    ASSERT_EQ(result.rc, 0) << result.err.toStdString();
    // The simulator's second key of layer 1 is TG(2), numbered 0x5262 in generation 6; two layers have no name for it.
    EXPECT_EQ(result.out, "layer 1 row 0 col 1: 0x5262 -> LCTL(KC_Z)\n");
    // 0x011D is LCTL (0x0100) added to KC_Z (0x1D). keymap_index turns layer 1, row 0, column 1
    // into the place in the flat keymap.
    EXPECT_EQ(sim->state().keymap[static_cast<size_t>(sim->state().keymap_index(1, 0, 1))], 0x011D);
}

TEST_F(KeyboardCommands, SetKeyRefusesBadInputBeforeSending)
{
    const auto sim = plug("/sim/a", test::grid_definition(1, 2, {{0, 0}, {0, 1}}));
    // A copy, not a reference, so it keeps the old values if a command does change the keymap.
    const std::vector<uint16_t> before = sim->state().keymap;

    const struct {
        QStringList args;
        int rc;
        // Null when the exact wording is not fixed by this test; the loop then only asks for some
        // message.
        const char* err;
    } cases[] = {
        {{"set-key", "0", "0", "0", "NOT_A_KEYCODE("}, 1, nullptr},
        {{"set-key", "0", "0", "5", "KC_A"}, 1, "kelo-cli set-key: the keyboard has no key at layer 0, row 0, col 5\n"},
        {{"set-key", "0", "x", "0", "KC_A"}, 1, "kelo-cli set-key: ROW must be a number from 0 to 255, got 'x'\n"},
        {{"set-key", "0", "0", "0"},
         2,
         "usage: kelo-cli set-key [--device PATH] [--via-definitions FILE] [--sideload FILE] LAYER ROW COL KEYCODE\n"},
    };
    for (const auto& c : cases) {
        const auto result = run_cli_captured(c.args);
        EXPECT_EQ(result.rc, c.rc) << c.args.join(' ').toStdString();
        if (c.err) {
            EXPECT_EQ(result.err, c.err);
        } else {
            EXPECT_FALSE(result.err.isEmpty());
        }
    }
    // Checked once after all the cases, since a write by any of them would still show here.
    EXPECT_EQ(sim->state().keymap, before);
}

TEST_F(KeyboardCommands, UnlockShowsTheKeysAndTheCounterFalling)
{
    const auto sim = plug("/sim/a", test::grid_definition(1, 2, {{0, 0}, {0, 1}}), [](sim::SimOptions& options) {
        options.unlock_keys = {{0, 1}};
        options.unlock_counter = 3;
        // The keys held are the very ones the unlock asks for, so the counter can fall without
        // anyone at the keyboard: from 3 it shows 2, 1 and 0, and then the keyboard is unlocked.
        options.pressed = {{0, 1}};
    });

    const auto result = run_cli_captured({"unlock"});

    ASSERT_EQ(result.rc, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, "The keyboard is locked. Hold these keys (row,col) until it unlocks: (0,1)\n"
                          "counter 2\ncounter 1\ncounter 0\nunlocked\n");
    EXPECT_TRUE(sim->state().unlocked);
}

TEST_F(KeyboardCommands, LockLocksAnUnlockedKeyboard)
{
    // Starts unlocked, so that the final check shows a change made by the command and not the
    // state it began with.
    const auto sim = plug("/sim/a", test::grid_definition(1, 1, {{0, 0}}),
                          [](sim::SimOptions& options) { options.unlocked = true; });

    const auto result = run_cli_captured({"lock"});

    ASSERT_EQ(result.rc, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, "locked\n");
    EXPECT_FALSE(sim->state().unlocked);
}

TEST_F(KeyboardCommands, SetKeyResetUnlocksFirst)
{
    const auto sim = plug("/sim/a", test::grid_definition(1, 1, {{0, 0}}), [](sim::SimOptions& options) {
        options.unlock_counter = 1;
        // unlock_keys is not set here, so the simulator's own pair applies, (0,0) and (0,1), as
        // the message below shows. Both must be held, even though the definition has only the
        // first.
        options.pressed = {{0, 0}, {0, 1}};
    });

    const auto result = run_cli_captured({"set-key", "0", "0", "0", "RESET"});

    ASSERT_EQ(result.rc, 0) << result.err.toStdString();
    EXPECT_TRUE(
        result.out.startsWith("The keyboard is locked. Hold these keys (row,col) until it unlocks: (0,0) (0,1)\n"));
    // Only the start and the end of the output are compared, which leaves out the unlock progress
    // in between. The order still shows that the unlock came before the write.
    EXPECT_TRUE(result.out.endsWith("layer 0 row 0 col 0: KC_A -> RESET\n"));
    // Asks the simulator for its RESET number instead of writing it out here, so the test does not
    // depend on how keycodes are numbered.
    EXPECT_EQ(sim->state().keymap[0], sim->state().reset_keycode());
}

} // namespace
} // namespace kelo
