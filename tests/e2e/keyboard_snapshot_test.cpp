/*
 * Checks that a keyboard can be put back to an earlier state from a snapshot, and that doing so
 * sends no more than what differs. A test opens a simulated keyboard, takes a snapshot, changes
 * something through Keyboard and compares a second snapshot with the first. The result names the
 * changed sections and carries a before and an after part, which are applied to go back and
 * forward. Effects are read from the simulator's own state, so a change that reached nothing but
 * Keyboard's copy would fail.
 */
#include "core/protocol/keyboard.h"
#include "core/protocol/keyboard_snapshot.h"
#include "support/sim_connection.h"
#include "support/test_data.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <functional>

namespace kelo {
namespace {

using test::SimConnection;
using Json = nlohmann::ordered_json;

// A small keyboard with underglow, backlight and the product's RGB, and the
// default QMK settings.
sim::SimOptions lit_keyboard()
{
    Json definition = Json::parse(test::read_data(QStringLiteral("definition/small.json")).toStdString());
    // The definition and the SimLighting below have to agree: one describes the lighting to the
    // host, the other gives the firmware the matching features.
    definition["lighting"] = "qmk_backlight_rgblight";
    sim::SimOptions options;
    options.definition = QByteArray::fromStdString(definition.dump());
    sim::SimLighting firmware;
    firmware.rgblight = true;
    firmware.backlight = true;
    options.lighting = firmware;
    options.unlocked = true;
    return options;
}

struct ChangeCase {
    const char* name;
    KeyboardSection section;
    std::function<void(Keyboard&)> change;
    // What the simulated firmware holds of the changed part.
    std::function<Json(sim::SimKeyboard&)> held;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the struct's
// raw bytes.
void PrintTo(const ChangeCase& c, std::ostream* os)
{
    *os << c.name;
}

class SnapshotChange : public testing::TestWithParam<ChangeCase> {};

// A change shows as its own section only, and writing the part from before
// it puts the keyboard (not only the copy) back.
TEST_P(SnapshotChange, WritesThePartBeforeTheChangeBackToTheKeyboard)
{
    const ChangeCase& c = GetParam();
    SimConnection link(lit_keyboard());
    const auto keyboard = link.open();
    const KeyboardSnapshot before = take_keyboard_snapshot(*keyboard);
    const Json held_before = c.held(*link.sim);

    c.change(*keyboard);
    // Asserted, not expected: if the change had done nothing, the comparisons after the restore
    // would pass without proving anything.
    ASSERT_NE(c.held(*link.sim), held_before) << "the change reached the keyboard";
    // Inside a TEST_P body the bare name SnapshotChange means the fixture, so the library's type
    // needs its kelo:: prefix.
    const kelo::SnapshotChange change = snapshot_change(before, take_keyboard_snapshot(*keyboard));
    EXPECT_EQ(change.sections, std::set<KeyboardSection>{c.section});

    apply_keyboard_snapshot(*keyboard, change.before);
    EXPECT_EQ(c.held(*link.sim), held_before);
    EXPECT_TRUE(snapshot_change(before, take_keyboard_snapshot(*keyboard)).sections.empty()) << "the copy is as it was";

    apply_keyboard_snapshot(*keyboard, change.after);
    EXPECT_NE(c.held(*link.sim), held_before) << "and forward again";
}

Json sim_keymap(sim::SimKeyboard& sim)
{
    // The lock lives until the function returns, so it is still held while the keymap is copied
    // into the Json.
    auto lock = sim.lock();
    return sim.state().keymap;
}

Json sim_setting(sim::SimKeyboard& sim, int qsid)
{
    auto lock = sim.lock();
    return sim.state().qmk_settings.entries.at(static_cast<uint16_t>(qsid)).value;
}

Json sim_lighting(sim::SimKeyboard& sim)
{
    auto lock = sim.lock();
    const sim::SimLighting& l = sim.state().lighting;
    return Json::array({l.rgblight_brightness, l.rgblight_effect, l.rgblight_effect_speed, l.rgblight_hue,
                        l.rgblight_saturation, l.backlight_brightness, l.backlight_breathing});
}

// Flipping bit 0 of the layout options gives a different value whatever the keyboard started with.
// The last row changes underglow and backlight together and still expects the single section
// Lighting.
INSTANTIATE_TEST_SUITE_P(
    EachPart, SnapshotChange,
    testing::Values(ChangeCase{"Key", KeyboardSection::Keymap,
                               [](Keyboard& kb) { kb.set_key(0, 0, 0, QStringLiteral("KC_Z")); }, sim_keymap},
                    ChangeCase{"LayoutOptions", KeyboardSection::LayoutOptions,
                               [](Keyboard& kb) { kb.set_layout_options(kb.layout_options() ^ 1); },
                               [](sim::SimKeyboard& sim) {
                                   auto lock = sim.lock();
                                   return Json(sim.state().layout_options);
                               }},
                    ChangeCase{"Setting", KeyboardSection::Settings, [](Keyboard& kb) { kb.qmk_settings_set(7, 321); },
                               [](sim::SimKeyboard& sim) { return sim_setting(sim, 7); }},
                    ChangeCase{"UnderglowColour", KeyboardSection::Lighting,
                               [](Keyboard& kb) { kb.set_qmk_rgblight_color(10, 20, 30); }, sim_lighting},
                    ChangeCase{"UnderglowEffectAndBacklight", KeyboardSection::Lighting,
                               [](Keyboard& kb) {
                                   kb.set_qmk_rgblight_effect(3);
                                   kb.set_qmk_backlight_brightness(9);
                                   kb.set_qmk_backlight_effect(1);
                               },
                               sim_lighting}),
    [](const testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

TEST(KeyboardSnapshot, WritesOnlyWhatDiffers)
{
    SimConnection link(lit_keyboard());
    const auto keyboard = link.open();
    const KeyboardSnapshot before = take_keyboard_snapshot(*keyboard);
    keyboard->set_key(0, 0, 1, QStringLiteral("KC_Y"));
    keyboard->qmk_settings_set(7, 300);
    const kelo::SnapshotChange change = snapshot_change(before, take_keyboard_snapshot(*keyboard));

    // Cleared after the edits and the second snapshot, so the log holds just what the restore
    // sends.
    link.sim->clear_request_log();
    apply_keyboard_snapshot(*keyboard, change.before);
    // One key and one setting: no other setting, key or lighting value is sent.
    std::vector<int> commands;
    for (const sim::SimRequest& request : link.sim->request_log())
        commands.push_back(static_cast<uint8_t>(request.report.at(1)));
    // The comparison is exact and ordered: the key goes out first as a buffer write, then the
    // setting as an extension command.
    EXPECT_EQ(commands, (std::vector<int>{CMD_VIA_KEYMAP_SET_BUFFER, CMD_VIA_KELO_PREFIX}));
}

} // namespace
} // namespace kelo
