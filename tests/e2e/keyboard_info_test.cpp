/*
 * Checks the plain text that keyboard_info_text() builds about a keyboard, by comparing it with
 * literal strings. Most tests fill simulator options with info_options(), connect through a
 * SimConnection, open the keyboard and pass it on together with the simulated device's descriptor;
 * two use dummy keyboards and no link. The variations are the protocol versions, the number of
 * entries the firmware reports and where the definition came from. The wording, the order and the
 * blank lines all count, because tests pick lines by their index or compare to the end of the
 * text.
 */
#include "core/devices/kelo_device.h"
#include "core/devices/keyboard_info.h"
#include "core/protocol/dummy_keyboard.h"
#include "core/protocol/keyboard.h"
#include "support/keyboard_test_access.h"
#include "support/qt_print.h"
#include "support/sim_connection.h"
#include "support/test_definitions.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace kelo {
namespace {

using test::SimConnection;
using Json = nlohmann::ordered_json;

// Lines 12 to 21 of the text: macros and the extension features.
QStringList feature_lines(const QString& text)
{
    // The macro lines start at index 10: five identity lines, a blank, three protocol lines and
    // another blank come first. When the extension is disabled, a note and its blank line push
    // them to 12. No length is given, so the result runs to the end and closes with the empty
    // string that follows the final newline; expected lists need that last "" too.
    return text.split('\n').mid(text.contains("functionality is disabled") ? 12 : 10);
}

HidDescriptor descriptor_of(const SimConnection& link)
{
    return link.sim->descriptor();
}

// Describes one key on one layer with fixed identity values, so that expected texts can be written
// as literals. Tests change the returned options before they construct the SimConnection. The ID
// has zeros in its upper half and is expected as the eight digits ABCDEF01.
sim::SimOptions info_options(uint32_t kelo_protocol)
{
    sim::SimOptions options;
    options.definition = QByteArray::fromStdString(test::grid_definition(1, 1, {{0, 0}}).dump());
    options.layers = 1;
    options.kelo_protocol = kelo_protocol;
    options.keyboard_id = 0x00000000ABCDEF01ULL;
    options.vendor_id = 0x04D8;
    options.product_id = 0xEB2D;
    options.manufacturer = "Maker";
    options.product = "Board";
    options.macro_count = 8;
    options.macro_memory = 512;
    return options;
}

TEST(KeyboardInfo, AProtocolFourKeyboardWithoutCombosOrSettings)
{
    auto options = info_options(4);
    // Three tap dances give a supported feature with a count. Combos stay unset and the settings
    // list is present but empty, and both must read as disabled in firmware. That differs from
    // "too old", which protocol 4 gives for key overrides.
    options.dynamic.tap_dance.resize(3);
    options.qmk_settings = std::vector<sim::SimQmkSetting>{};
    SimConnection link(options);
    auto keyboard = link.open();

    // Comparing the whole text also fixes the order of the lines, the blank lines between groups
    // and the final newline, which the other tests rely on when they cut out parts.
    EXPECT_EQ(keyboard_info_text(descriptor_of(link), *keyboard), "Manufacturer: Maker\n"
                                                                  "Product: Board\n"
                                                                  "VID: 04D8\n"
                                                                  "PID: EB2D\n"
                                                                  "Device: /sim/keyboard\n"
                                                                  "\n"
                                                                  "VIA protocol: 9\n"
                                                                  "Kelo protocol: 4\n"
                                                                  "Kelo keyboard ID: ABCDEF01\n"
                                                                  "\n"
                                                                  "Macro entries: 8\n"
                                                                  "Macro memory: 512 bytes\n"
                                                                  "Macro delays: yes\n"
                                                                  "Complex (2-byte) macro keycodes: unsupported - "
                                                                  "Kelo firmware too old\n"
                                                                  "\n"
                                                                  "Tap Dance entries: 3\n"
                                                                  "Combo entries: unsupported - disabled in firmware\n"
                                                                  "Key Override entries: unsupported - Kelo firmware "
                                                                  "too old\n"
                                                                  "\n"
                                                                  "QMK Settings: disabled in firmware\n");
}

TEST(KeyboardInfo, FeaturesByProtocolVersion)
{
    struct Case {
        uint32_t kelo_protocol;
        QStringList lines;
    };
    // Version 1 must refuse everything but the macro count and memory, while version 6 shows all
    // features. Both lists leave out the identity and protocol lines, which feature_lines() cuts
    // off.
    const std::vector<Case> cases = {
        {1,
         {"Macro entries: 8", "Macro memory: 512 bytes", "Macro delays: unsupported - Kelo firmware too old",
          "Complex (2-byte) macro keycodes: unsupported - Kelo firmware too old", "",
          "Tap Dance entries: unsupported - Kelo firmware too old",
          "Combo entries: unsupported - Kelo firmware too old",
          "Key Override entries: unsupported - Kelo firmware too old", "",
          "QMK Settings: unsupported - Kelo firmware too old", ""}},
        {6,
         {"Macro entries: 8", "Macro memory: 512 bytes", "Macro delays: yes", "Complex (2-byte) macro keycodes: yes",
          "", "Tap Dance entries: 2", "Combo entries: 3", "Key Override entries: 4", "", "QMK Settings: yes", ""}},
    };
    for (const Case& c : cases) {
        auto options = info_options(c.kelo_protocol);
        // Both versions get the same entries, so the refusals under version 1 can only come from
        // the version and not from an entry count of zero. The counts 2, 3 and 4 differ so that a
        // mix-up between the features would show.
        options.dynamic.tap_dance.resize(2);
        options.dynamic.combo.resize(3);
        options.dynamic.key_override.resize(4);
        SimConnection link(options);
        auto keyboard = link.open();

        EXPECT_EQ(feature_lines(keyboard_info_text(descriptor_of(link), *keyboard)), c.lines) << c.kelo_protocol;
    }
}

TEST(KeyboardInfo, TheDummyKeyboardIsSideloadedAndHasNoId)
{
    KeloDummyKeyboard dummy;
    dummy.open(Json(test::grid_definition(1, 1, {{0, 0}})));

    const QString text = keyboard_info_text(dummy);

    const QStringList lines = text.split('\n');
    // Nine lines from index 4 skip the manufacturer, product, VID and PID. The missing ID is -1,
    // padded with zeros to eight characters including the sign, which gives -0000001.
    EXPECT_EQ(
        lines.mid(4, 9),
        (QStringList{"Device: /dummy/keyboard", "", "Sideloaded JSON, Kelo functionality is disabled", "",
                     "VIA protocol: -1", "Kelo protocol: -1", "Kelo keyboard ID: -0000001", "", "Macro entries: 16"}));
    EXPECT_TRUE(text.contains("Macro memory: 900 bytes\n"));
    // The six are macro delays, 2-byte macro keycodes, tap dance, combos, key overrides and QMK
    // settings. The macro count and memory still show numbers.
    EXPECT_EQ(text.count("unsupported - sideloaded keyboard"), 6);
    EXPECT_FALSE(text.contains(": yes"));
}

TEST(KeyboardInfo, AKeyboardFromTheCollectionCountsAsSideloaded)
{
    auto options = info_options(0);
    // Without the extension the firmware cannot supply the definition, so it is passed to open()
    // instead. The VIA version is still asked from the device and shows as 9, unlike the dummy's
    // -1.
    options.extension = false;
    SimConnection link(options);
    auto keyboard = link.open(test::grid_definition(1, 1, {{0, 0}}));

    const QString text = keyboard_info_text(descriptor_of(link), *keyboard);

    EXPECT_TRUE(text.contains("\n\nSideloaded JSON, Kelo functionality is disabled\n\nVIA protocol: 9\n"));
    EXPECT_EQ(text.count("unsupported - sideloaded keyboard"), 6);
}

// Stock firmware: the lines after the extension features say which VIA
// version the keyboard speaks and what it brings.
TEST(KeyboardInfo, AStockFirmwareKeyboardNamesItsViaVersionAndFeatures)
{
    // The delay text is kept apart from the lines because it stands in the macro group, above the
    // VIA block. The cases sit on both sides of the limits: encoders change at 10, delays and RGB
    // matrix are present at 12, and 13 adds the QMK keycodes line.
    const struct {
        uint16_t via;
        const char* delays;
        QStringList lines;
    } cases[] = {
        {9,
         "unsupported - sideloaded keyboard",
         {"VIA keyboard (protocol 9)", "Keycodes: numbered as QMK before 2022",
          "Encoders: unsupported - needs VIA protocol 10",
          "Macros: basic keycodes, no delays (unsupported - needs VIA protocol 11)",
          "Lighting: backlight and underglow; RGB matrix unsupported - needs VIA protocol 12",
          "Switch matrix: read in one request", ""}},
        {10,
         "unsupported - sideloaded keyboard",
         {"VIA keyboard (protocol 10)", "Keycodes: numbered as QMK before 2022", "Encoders: yes",
          "Macros: basic keycodes, no delays (unsupported - needs VIA protocol 11)",
          "Lighting: backlight and underglow; RGB matrix unsupported - needs VIA protocol 12",
          "Switch matrix: read in one request", ""}},
        {12,
         "yes",
         {"VIA keyboard (protocol 12)", "Keycodes: numbered as QMK since 2022", "Encoders: yes",
          "Macros: basic keycodes, delays", "Lighting: backlight, underglow and RGB matrix through channels",
          "Switch matrix: read in rows from an offset", ""}},
        {13,
         "yes",
         {"VIA keyboard (protocol 13)", "Keycodes: numbered as QMK since 2022", "Encoders: yes",
          "Macros: basic keycodes, delays", "Lighting: backlight, underglow and RGB matrix through channels",
          "Switch matrix: read in rows from an offset", "QMK keycodes 0.0.8", ""}},
    };
    for (const auto& c : cases) {
        auto options = info_options(0);
        options.extension = false;
        options.via_protocol = c.via;
        SimConnection link(options);
        auto keyboard = link.open(test::grid_definition(1, 1, {{0, 0}}));

        const QString text = keyboard_info_text(descriptor_of(link), *keyboard);

        EXPECT_TRUE(text.contains(QStringLiteral("\nMacro delays: %1\n").arg(c.delays))) << c.via;
        EXPECT_TRUE(text.contains("\nQMK Settings: unsupported - sideloaded keyboard\n\nVIA keyboard")) << c.via;
        // The heading is looked up as a complete list element, so the note about sideloaded JSON
        // cannot match. From there the comparison runs to the end of the text, which also catches
        // extra lines after the block.
        EXPECT_EQ(text.split('\n').mid(text.split('\n').indexOf(c.lines[0])), c.lines) << c.via;
    }
}

TEST(KeyboardInfo, AWideIdShowsAllItsDigits)
{
    auto options = info_options(6);
    // Sixteen digits with the top bit set: the ID must be neither cut to eight digits nor printed
    // as a negative number.
    options.keyboard_id = 0xFEDCBA9876543210ULL;
    SimConnection link(options);
    auto keyboard = link.open();

    EXPECT_TRUE(keyboard_info_text(descriptor_of(link), *keyboard).contains("\nKelo keyboard ID: FEDCBA9876543210\n"));
}

TEST(KeyboardInfo, AKeyboardWithItsOwnDefinitionButNoExtensionIsAViaKeyboard)
{
    // Not sideloaded, yet without the extension's version.
    DummyKeyboard keyboard;
    keyboard.reload(test::grid_definition(1, 1, {{0, 0}}));
    KeyboardTestAccess::set_sideload(keyboard, false);

    // No device is behind this keyboard, so an empty descriptor is passed. With sideload off, the
    // note and the reason in the same six feature lines must say "VIA keyboard" instead.
    const QString text = keyboard_info_text(HidDescriptor{}, keyboard);

    EXPECT_TRUE(text.contains("\n\nVIA keyboard, Kelo functionality is disabled\n\nVIA protocol: -1\n"));
    EXPECT_EQ(text.count("unsupported - VIA keyboard"), 6);
}

} // namespace
} // namespace kelo
