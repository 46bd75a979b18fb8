/*
 * Plugs a simulated keyboard whose firmware reports chosen lighting values, runs the dump command
 * in process and compares the lighting object it prints with expected JSON. The fixture installs
 * its simulator as the HID backend for the life of a test, so the command finds the keyboard
 * there; plugging has to come before dumping. Lighting groups that the keyboard does not have are
 * expected to show as -1, zeros or empty lists.
 */
#include "core/hid/hid_backend.h"
#include "sim/sim_backend.h"
#include "support/cli_capture.h"
#include "support/test_definitions.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace kelo {
namespace {

using test::run_cli_captured;
using Json = nlohmann::ordered_json;

class DumpLighting : public testing::Test {
protected:
    DumpLighting() { set_hid_backend(backend_); }
    // The destructor body runs before the members are destroyed, so the simulator is taken out of
    // use while backend_ still holds it.
    ~DumpLighting() override { set_hid_backend(nullptr); }

    void plug(const char* lighting, const sim::SimLighting& firmware)
    {
        Json definition = test::grid_definition(1, 1, {{0, 0}});
        // The definition names the lighting type and options.lighting holds what the firmware
        // answers, so a test has to choose the two to match.
        definition["lighting"] = lighting;
        sim::SimOptions options;
        options.definition = QByteArray::fromStdString(definition.dump());
        options.lighting = firmware;
        backend_->plug(options);
    }

    Json dumped_lighting()
    {
        const auto result = run_cli_captured({"dump"});
        // The ASSERT macros return without a value, so they cannot be used in a function that
        // returns Json. After a failed run the parse still happens and throws if the output is not
        // JSON, which fails the test as well.
        EXPECT_EQ(result.rc, 0) << result.err.toStdString();
        return Json::parse(result.out.toStdString())["lighting"];
    }

    std::shared_ptr<sim::SimBackend> backend_ = std::make_shared<sim::SimBackend>();
};

TEST_F(DumpLighting, ShowsTheQmkValuesReadFromTheKeyboard)
{
    sim::SimLighting firmware;
    firmware.rgblight = firmware.backlight = true;
    // The numbers all differ, so two fields swapped on the way to the dump would show.
    firmware.rgblight_brightness = 11;
    firmware.rgblight_effect = 12;
    firmware.rgblight_effect_speed = 13;
    firmware.rgblight_hue = 14;
    firmware.rgblight_saturation = 15;
    firmware.backlight_brightness = 21;
    firmware.backlight_breathing = true;
    plug("qmk_backlight_rgblight", firmware);

    // Both sides are ordered_json, which compares objects member by member in order, so the order
    // of the keys is checked too. The breathing flag comes out as backlight_effect 1.
    EXPECT_EQ(dumped_lighting(), Json::parse(R"({
        "lighting_qmk_rgblight": true, "lighting_qmk_backlight": true,
        "lighting_qmk_rgb_matrix": false, "lighting_qmk_led_matrix": false,
        "lighting_qmk_audio": false, "lighting_kelorgb": false,
        "underglow_brightness": 11, "underglow_effect": 12, "underglow_effect_speed": 13,
        "underglow_color": [14, 15], "backlight_brightness": 21, "backlight_effect": 1,
        "rgb_matrix_brightness": -1, "rgb_matrix_effect": -1, "rgb_matrix_effect_speed": -1,
        "rgb_matrix_color": [0, 0],
        "led_matrix_brightness": -1, "led_matrix_effect": -1, "led_matrix_effect_speed": -1,
        "audio_enabled": -1, "audio_clicky": -1, "missing_in_firmware": [],
        "rgb_version": -1, "rgb_maximum_brightness": -1, "rgb_supported_effects": [],
        "rgb_mode": -1, "rgb_speed": -1, "rgb_hsv": [0, 0, 0]})"));
}

TEST_F(DumpLighting, ShowsTheKelorgbValuesReadFromTheKeyboard)
{
    sim::SimLighting firmware;
    firmware.kelorgb = true;
    firmware.kelorgb_maximum_brightness = 120;
    // Effect 300 does not fit in one byte, so a read cut to 8 bits would show 44. The dump also
    // lists effect 0, which is not set here.
    firmware.kelorgb_effects = {2, 9, 300};
    firmware.kelorgb_mode = 300;
    firmware.kelorgb_speed = 31;
    firmware.kelorgb_hue = 32;
    firmware.kelorgb_saturation = 33;
    firmware.kelorgb_value = 34;
    plug("kelorgb", firmware);

    EXPECT_EQ(dumped_lighting(), Json::parse(R"({
        "lighting_qmk_rgblight": false, "lighting_qmk_backlight": false,
        "lighting_qmk_rgb_matrix": false, "lighting_qmk_led_matrix": false,
        "lighting_qmk_audio": false, "lighting_kelorgb": true,
        "underglow_brightness": -1, "underglow_effect": -1, "underglow_effect_speed": -1,
        "underglow_color": [0, 0], "backlight_brightness": -1, "backlight_effect": -1,
        "rgb_matrix_brightness": -1, "rgb_matrix_effect": -1, "rgb_matrix_effect_speed": -1,
        "rgb_matrix_color": [0, 0],
        "led_matrix_brightness": -1, "led_matrix_effect": -1, "led_matrix_effect_speed": -1,
        "audio_enabled": -1, "audio_clicky": -1, "missing_in_firmware": [],
        "rgb_version": 1, "rgb_maximum_brightness": 120, "rgb_supported_effects": [0, 2, 9, 300],
        "rgb_mode": 300, "rgb_speed": 31, "rgb_hsv": [32, 33, 34]})"));
}

} // namespace
} // namespace kelo
