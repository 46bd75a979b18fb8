/*
 * Checks the lighting state that an offline keyboard builds from the "lighting" value of its
 * definition. A helper puts the value under test into a small stored definition, reload() takes
 * the result, and every reading then comes back through lighting(). The parameterized suite fixes
 * the starting values for each kind of lighting, and the last test drives the setters and reads
 * the state again after a re-read.
 */
#include "core/protocol/dummy_keyboard.h"
#include "support/test_data.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace kelo {
namespace {

using Json = nlohmann::ordered_json;

// Parses the stored definition anew on each call, so a value set for one case can't leak into the
// next. Assigning through operator[] replaces an existing "lighting" entry or adds a missing one.
Json definition_with(const Json& lighting)
{
    Json definition = Json::parse(test::read_data(QStringLiteral("definition/small.json")).toStdString());
    definition["lighting"] = lighting;
    return definition;
}

struct DummyCase {
    const char* name;
    // Held as Json rather than text so that a case can also pass an object.
    Json lighting;
    bool rgblight;
    bool backlight;
    bool kelorgb;
};

class DummyLighting : public testing::TestWithParam<DummyCase> {};

TEST_P(DummyLighting, StartsFromTheFixedStateOfEachSystem)
{
    const DummyCase& c = GetParam();
    DummyKeyboard keyboard;

    keyboard.reload(definition_with(c.lighting));

    EXPECT_EQ(keyboard.lighting().lighting_qmk_rgblight(), c.rgblight);
    EXPECT_EQ(keyboard.lighting().lighting_qmk_backlight(), c.backlight);
    EXPECT_EQ(keyboard.lighting().lighting_kelorgb(), c.kelorgb);
    // A system that is off reads as -1, but colors have no such marker and read as zeros, so a
    // zero color alone doesn't tell off from black.
    EXPECT_EQ(keyboard.lighting().underglow_brightness(), c.rgblight ? 128 : -1);
    EXPECT_EQ(keyboard.lighting().underglow_effect(), c.rgblight ? 1 : -1);
    EXPECT_EQ(keyboard.lighting().underglow_effect_speed(), c.rgblight ? 5 : -1);
    EXPECT_EQ(keyboard.lighting().underglow_color(), c.rgblight ? std::pair(32, 64) : std::pair(0, 0));
    EXPECT_EQ(keyboard.lighting().backlight_brightness(), c.backlight ? 42 : -1);
    EXPECT_EQ(keyboard.lighting().backlight_effect(), c.backlight ? 0 : -1);
    EXPECT_EQ(keyboard.lighting().rgb_version(), c.kelorgb ? 1 : -1);
    EXPECT_EQ(keyboard.lighting().rgb_maximum_brightness(), c.kelorgb ? 128 : -1);
    EXPECT_EQ(keyboard.lighting().rgb_supported_effects(), (c.kelorgb ? std::set<int>({0, 1, 2, 3}) : std::set<int>()));
    EXPECT_EQ(keyboard.lighting().rgb_mode(), c.kelorgb ? 2 : -1);
    EXPECT_EQ(keyboard.lighting().rgb_speed(), c.kelorgb ? 90 : -1);
    EXPECT_EQ(keyboard.lighting().rgb_hsv(), c.kelorgb ? std::tuple(16, 32, 64) : std::tuple(0, 0, 0));
}

// The last two cases must leave all three systems off: a string that selects none of them, and an
// object, even though it mentions qmk_backlight inside.
INSTANTIATE_TEST_SUITE_P(Kinds, DummyLighting,
                         testing::Values(DummyCase{"Rgblight", "qmk_rgblight", true, false, false},
                                         DummyCase{"Backlight", "qmk_backlight", false, true, false},
                                         DummyCase{"BacklightAndRgblight", "qmk_backlight_rgblight", true, true, false},
                                         DummyCase{"Kelorgb", "kelorgb", false, false, true},
                                         DummyCase{"UnknownName", "wt_mono_backlight", false, false, false},
                                         DummyCase{"NotAString", Json{{"extends", "qmk_backlight"}}, false, false,
                                                   false}),
                         [](const testing::TestParamInfo<DummyCase>& info) { return info.param.name; });

// Changes stay in memory (the offline keyboard's send function raises, so
// nothing may be sent) and survive the editor's re-reads.
TEST(DummyLightingChanges, StayInMemoryAcrossReReads)
{
    DummyKeyboard qmk;
    qmk.reload(definition_with("qmk_backlight_rgblight"));

    qmk.set_qmk_rgblight_effect(7);
    qmk.set_qmk_rgblight_effect_speed(8);
    qmk.set_qmk_rgblight_color(9, 10, 11);
    qmk.set_qmk_backlight_brightness(12);
    qmk.set_qmk_backlight_effect(1);
    qmk.save_rgb();
    qmk.reload_rgb();

    // The color setter's third value lands here: (9, 10, 11) splits into brightness 11 and color
    // (9, 10).
    EXPECT_EQ(qmk.lighting().underglow_brightness(), 11);
    EXPECT_EQ(qmk.lighting().underglow_effect(), 7);
    EXPECT_EQ(qmk.lighting().underglow_effect_speed(), 8);
    EXPECT_EQ(qmk.lighting().underglow_color(), std::pair(9, 10));
    EXPECT_EQ(qmk.lighting().backlight_brightness(), 12);
    EXPECT_EQ(qmk.lighting().backlight_effect(), 1);

    DummyKeyboard rgb;
    rgb.reload(definition_with("kelorgb"));

    rgb.set_kelorgb_mode(3);
    rgb.set_kelorgb_speed(4);
    rgb.set_kelorgb_color(5, 6, 7);
    // Must follow the color call: it overwrites only the third component, so (5, 6, 7) becomes (5,
    // 6, 8).
    rgb.set_kelorgb_brightness(8);
    rgb.reload_rgb();

    EXPECT_EQ(rgb.lighting().rgb_mode(), 3);
    EXPECT_EQ(rgb.lighting().rgb_speed(), 4);
    EXPECT_EQ(rgb.lighting().rgb_hsv(), std::tuple(5, 6, 8));
}

} // namespace
} // namespace kelo
