// Lighting on every channel of stock firmware from VIA 12 on (backlight,
// underglow, RGB matrix, audio, LED matrix), end to end against the
// simulator, and the systems a definition names that the firmware was built
// without.

#include "cli/dump_sections.h"
#include "core/definition/definition_document.h"
#include "core/protocol/dummy_keyboard.h"
#include "core/protocol/keyboard.h"
#include "sim/sim_lighting.h"
#include "support/log_capture.h"
#include "support/qt_print.h"
#include "support/sim_connection.h"
#include "support/test_data.h"
#include "support/test_definitions.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace kelo {
namespace {

using Json = nlohmann::ordered_json;
using test::SimConnection;

// The four menu entries name five systems, because qmk_backlight_rgblight covers both backlight
// and underglow. Tests hand the same definition to the simulator and to the connection, so both
// sides agree on what the keyboard claims to have.
Json every_channel()
{
    Json definition = test::grid_definition(2, 3, test::all_positions(2, 3), false, 0);
    definition["menus"] = Json::array({"qmk_backlight_rgblight", "qmk_rgb_matrix", "qmk_led_matrix", "qmk_audio"});
    return definition;
}

// Stock firmware of `via` serving `definition`; `lacks` are the systems its
// build left out although the definition names them.
sim::SimOptions stock_firmware(const Json& definition, int via, std::initializer_list<QmkLighting> lacks = {})
{
    sim::SimOptions options;
    options.definition = QByteArray::fromStdString(definition.dump());
    options.via_protocol = static_cast<uint16_t>(via);
    options.extension = false;
    options.serial_number = QStringLiteral("not-a-marker");
    // Derived from options.definition, so the definition has to be set first. The result switches
    // on what the definition names, and the loop below takes the systems in `lacks` out again.
    sim::SimLighting lighting = sim::lighting_for_definition(options.definition);
    for (const QmkLighting system : lacks) {
        // The enum value is the index into this array, so the order here has to follow
        // QmkLighting: Audio is 3 and reaches lighting.audio. An entry out of place would switch
        // off another system than the one asked for.
        bool* flags[] = {&lighting.backlight, &lighting.rgblight, &lighting.rgb_matrix, &lighting.audio,
                         &lighting.led_matrix};
        *flags[static_cast<int>(system)] = false;
    }
    options.lighting = lighting;
    return options;
}

// Requests to one channel: (get, set, save) counts.
struct ChannelTraffic {
    int gets = 0;
    int sets = 0;
    int saves = 0;
};

// Counts from the simulator's request log. Byte 1 of a report is the command and byte 2 the
// channel. Another command whose byte 2 happens to equal the channel passes the filter, but
// matches none of the three command numbers and adds nothing.
ChannelTraffic traffic_of(const sim::SimKeyboard& keyboard, uint8_t channel)
{
    ChannelTraffic traffic;
    for (const sim::SimRequest& request : keyboard.request_log()) {
        const auto command = static_cast<uint8_t>(request.report[1]);
        // The size is tested first, so byte 2 is not read from a report too short to have one.
        if (request.report.size() < 3 || static_cast<uint8_t>(request.report[2]) != channel)
            continue;
        // Each comparison adds 1 or 0, and at most one of the three can hold for a request.
        traffic.gets += command == 0x08;
        traffic.sets += command == 0x07;
        traffic.saves += command == 0x09;
    }
    return traffic;
}

TEST(StockLighting, EveryChannelIsReadWrittenAndSaved)
{
    SimConnection link(stock_firmware(every_channel(), 12));
    const auto keyboard = link.open(every_channel());
    const ProtocolLighting& lighting = keyboard->lighting();
    // A reference into the simulator's live state: the checks below see each write without
    // fetching the state again.
    sim::SimLighting& firmware = link.sim->state().lighting;

    for (const QmkLighting system : {QmkLighting::Backlight, QmkLighting::Rgblight, QmkLighting::RgbMatrix,
                                     QmkLighting::Audio, QmkLighting::LedMatrix}) {
        // Being named comes from the definition, being missing from the firmware's answers; here
        // the two agree for all five systems.
        EXPECT_TRUE(lighting.named(system));
        EXPECT_FALSE(lighting.missing_in_firmware(system));
    }
    // The simulator's starting values.
    EXPECT_EQ(lighting.underglow_effect_speed(), 2);
    EXPECT_EQ(lighting.rgb_matrix_effect(), 4);
    EXPECT_EQ(lighting.rgb_matrix_effect_speed(), 127);
    EXPECT_EQ(lighting.led_matrix_brightness(), 90);
    EXPECT_EQ(lighting.led_matrix_effect(), 3);
    EXPECT_EQ(lighting.led_matrix_effect_speed(), 64);
    EXPECT_EQ(lighting.audio_enabled(), 1);
    EXPECT_EQ(lighting.audio_clicky(), 0);

    // Each value written differs from the starting value checked above (speed 2 becomes 3,
    // brightness 90 becomes 11), so a setter that sent nothing would be noticed.
    keyboard->set_qmk_rgblight_effect_speed(3);
    keyboard->lighting().set_qmk_rgb_matrix_effect_speed(200);
    keyboard->lighting().set_qmk_led_matrix_brightness(11);
    keyboard->lighting().set_qmk_led_matrix_effect(5);
    keyboard->lighting().set_qmk_led_matrix_effect_speed(33);
    keyboard->lighting().set_qmk_audio_enabled(0);
    keyboard->lighting().set_qmk_audio_clicky(1);
    // Checked before save_rgb: a setter reaches the firmware at once, and saving is a separate
    // step.
    EXPECT_EQ(firmware.rgblight_effect_speed, 3);
    EXPECT_EQ(firmware.rgb_matrix_effect_speed, 200);
    EXPECT_EQ(firmware.led_matrix_brightness, 11);
    EXPECT_EQ(firmware.led_matrix_effect, 5);
    EXPECT_EQ(firmware.led_matrix_effect_speed, 33);
    EXPECT_FALSE(firmware.audio_enabled);
    EXPECT_TRUE(firmware.audio_clicky);

    keyboard->save_rgb();
    // One save for each of the five channels.
    EXPECT_EQ(firmware.saves, 5);
    const Json dump = cli::dump_keyboard(*keyboard)["lighting"];
    EXPECT_EQ(dump["lighting_qmk_led_matrix"], true);
    EXPECT_EQ(dump["led_matrix_effect"], 5);
    EXPECT_EQ(dump["audio_clicky"], 1);
    // With nothing missing the dump holds an empty array, not null.
    EXPECT_EQ(dump["missing_in_firmware"], Json::array());
    for (const sim::SimRequest& request : link.sim->request_log()) {
        // Stops the test before an absent reply is dereferenced on the next line.
        ASSERT_TRUE(request.reply.has_value());
        EXPECT_NE(static_cast<uint8_t>(request.reply->at(0)), 0xFF) << request.report.toHex(' ').toStdString();
    }
}

// A system the firmware lacks answers 0xFF: it is kept as missing, its
// values stay unread (never zeros), the log says so once, and it is asked
// nothing more: neither again at the next read nor at the save.
TEST(StockLighting, ASystemTheFirmwareLacksIsMissingNotZero)
{
    // The channel is the enum value plus one: Audio is 3 and uses channel 4. `name` is the wording
    // of the log message, `dump_name` the spelling in the dump.
    const struct {
        QmkLighting system;
        uint8_t channel;
        const char* name;
        const char* dump_name;
    } cases[] = {
        {QmkLighting::Backlight, 1, "backlight", "backlight"},
        {QmkLighting::Rgblight, 2, "underglow (rgblight)", "rgblight"},
        {QmkLighting::RgbMatrix, 3, "RGB matrix", "rgb_matrix"},
        {QmkLighting::Audio, 4, "audio", "audio"},
        {QmkLighting::LedMatrix, 5, "LED matrix", "led_matrix"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimConnection link(stock_firmware(every_channel(), 12, {c.system}));
        // Set up before the keyboard is opened, because the message about the missing system is
        // logged while opening.
        test::LogCapture log;
        const auto keyboard = link.open(every_channel());
        const ProtocolLighting& lighting = keyboard->lighting();

        EXPECT_TRUE(lighting.named(c.system));
        EXPECT_TRUE(lighting.missing_in_firmware(c.system));
        // One value per system, in the order of QmkLighting so that the enum value picks it. Audio
        // has no brightness here, so its enabled state is used. The values are copied before the
        // reload below.
        const int values[] = {lighting.backlight_brightness(), lighting.underglow_brightness(),
                              lighting.rgb_matrix_brightness(), lighting.audio_enabled(),
                              lighting.led_matrix_brightness()};
        // -1 marks a value that was never read, which keeps it apart from a real 0 such as audio
        // switched off.
        EXPECT_EQ(values[static_cast<int>(c.system)], -1);
        // The others are read as ever.
        EXPECT_NE(values[(static_cast<int>(c.system) + 1) % 5], -1);
        EXPECT_EQ(log.texts().filter(QStringLiteral("it was built without %1").arg(QLatin1String(c.name))).size(), 1);

        // Both run before the traffic is counted, so a repeated question or a save to the missing
        // channel would show up in the counts.
        keyboard->reload_rgb();
        keyboard->save_rgb();
        const ChannelTraffic traffic = traffic_of(*link.sim, c.channel);
        // The single get is the one from opening. The LED matrix has brightness, effect and speed
        // to read, yet the first 0xFF ends the questions to its channel.
        EXPECT_EQ(traffic.gets, 1);
        EXPECT_EQ(traffic.saves, 0);
        // Five named systems less the missing one leave four saves.
        EXPECT_EQ(link.sim->state().lighting.saves, 4);
        EXPECT_EQ(cli::dump_keyboard(*keyboard)["lighting"]["missing_in_firmware"], Json::array({c.dump_name}));
    }
}

// A real definition naming the RGB matrix, at VIA 12.
TEST(StockLighting, ACorpusDefinitionsRgbMatrix)
{
    const Json definition = read_definition_bytes(test::read_data("corpus/definitions-v3/drop__sense75__sense75.json"));
    SimConnection link(stock_firmware(definition, 12));
    const auto keyboard = link.open(definition);
    EXPECT_TRUE(keyboard->lighting().lighting_qmk_rgb_matrix());
    EXPECT_FALSE(keyboard->lighting().lighting_qmk_rgblight());
    EXPECT_EQ(keyboard->lighting().rgb_matrix_brightness(), 120);
    // The simulator starts this effect at 4, so 9 can only come from this write.
    keyboard->lighting().set_qmk_rgb_matrix_effect(9);
    EXPECT_EQ(link.sim->state().lighting.rgb_matrix_effect, 9);
}

// Before VIA 12 there are no channels: the systems that have only that form
// are not offered, and never asked for.
TEST(StockLighting, OlderFirmwareOffersNoChannelOnlySystem)
{
    // The definition still names all five systems; only the protocol version differs from the
    // tests above. Underglow stays on offer because it also has a form older than the channels.
    SimConnection link(stock_firmware(every_channel(), 11));
    const auto keyboard = link.open(every_channel());
    EXPECT_TRUE(keyboard->lighting().lighting_qmk_rgblight());
    EXPECT_FALSE(keyboard->lighting().lighting_qmk_rgb_matrix());
    EXPECT_FALSE(keyboard->lighting().lighting_qmk_led_matrix());
    EXPECT_FALSE(keyboard->lighting().lighting_qmk_audio());
    for (const sim::SimRequest& request : link.sim->request_log()) {
        ASSERT_TRUE(request.reply.has_value());
        EXPECT_NE(static_cast<uint8_t>(request.reply->at(0)), 0xFF) << request.report.toHex(' ').toStdString();
    }
}

// The offline keyboard keeps every channel in memory.
TEST(StockLighting, TheOfflineKeyboardHoldsEveryChannel)
{
    DummyKeyboard offline;
    offline.reload(every_channel());
    EXPECT_TRUE(offline.lighting().lighting_qmk_led_matrix());
    EXPECT_TRUE(offline.lighting().lighting_qmk_audio());
    offline.lighting().set_qmk_led_matrix_effect(7);
    offline.lighting().set_qmk_audio_clicky(1);
    // A reload has no device to read from here, so it must leave the values set above as they are:
    // effect 7 and clicky 1.
    offline.reload_rgb();
    EXPECT_EQ(offline.lighting().led_matrix_effect(), 7);
    EXPECT_EQ(offline.lighting().audio_clicky(), 1);
    // With no firmware to answer 0xFF, a named system does not count as missing.
    EXPECT_FALSE(offline.lighting().missing_in_firmware(QmkLighting::LedMatrix));
}

} // namespace
} // namespace kelo
