// A keyboard-specific menu as a tab, driven through its widgets against the
// simulator serving the menus of a magnetic-switch keyboard.

#include "ui/editors/custom_menu/custom_menu_editor.h"

#include "core/definition/custom_menu.h"
#include "core/protocol/keyboard.h"
#include "support/test_data.h"
#include "ui/editor_container.h"
#include "ui/support/editor_fixture.h"
#include "ui/widgets/color_dialog.h"
#include "ui/widgets/single_key_widget.h"
#include "ui/widgets/tab_widget_with_keycodes.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

namespace {

using kelo::CustomMenuEditor;
using kelo::test::EditorFixture;
using Json = nlohmann::ordered_json;

// Parsed anew on each call, so a test can replace the menus in its own copy without touching the
// others. The ordered JSON type keeps members in the order of the source.
Json ec60()
{
    return Json::parse(
        kelo::test::read_data(QStringLiteral("corpus/definitions-v3/cipulot__ec_60x__ec_60x_matrix.json"))
            .toStdString());
}

// Puts the definition into the simulated firmware. The tests pass the same JSON to the fixture as
// well, so the keyboard and the editor agree on the menus.
kelo::sim::SimOptions stock(const Json& definition)
{
    kelo::sim::SimOptions options;
    options.definition = QByteArray::fromStdString(definition.dump());
    options.via_protocol = 12;
    options.extension = false;
    options.serial_number = QStringLiteral("0001");
    options.layers = 1;
    return options;
}

// Key of a value in the simulator's store: the channel byte, then the id byte. address(0, 14) is
// 00 0e. A value with an extra byte has a three-byte key, which this does not build.
QByteArray address(int channel, int id)
{
    return QByteArray(1, static_cast<char>(channel)) + QByteArray(1, static_cast<char>(id));
}

// Opens the keyboard and places one menu's editor before each test body runs. The fixture must
// stay declared ahead of the editor reference, because members are initialised in declaration
// order and the reference comes out of fixture_.place().
class CustomMenuTab : public testing::Test {
protected:
    explicit CustomMenuTab(int menu = 1)
        : fixture_(stock(ec60()), ec60()), editor_(fixture_.place(new CustomMenuEditor(menu)))
    {
    }

    // Throws instead of returning null, because the fatal ASSERT macros cannot be used in a
    // function that returns a value. GoogleTest reports the exception as a failure of the running
    // test. Control names are not unique, so a row that shares its name has to be picked from
    // rows() instead.
    const CustomMenuEditor::Row& row(const char* name)
    {
        const CustomMenuEditor::Row* found = editor_.row(QString::fromLatin1(name));
        if (!found)
            throw std::runtime_error(std::string("no row ") + name);
        return *found;
    }
    // Asks whether the row would show if the container did, so the answer depends on the menu's
    // conditions and not on a window being open.
    bool visible(const char* name) { return row(name).editor->isVisibleTo(&fixture_.container()); }
    kelo::sim::SimCustomValues& store() { return fixture_.sim().state().custom; }

    EditorFixture fixture_;
    CustomMenuEditor& editor_;
};

TEST_F(CustomMenuTab, ShowsTheMenuWithItsTitleAndSections)
{
    ASSERT_TRUE(editor_.valid());
    EXPECT_EQ(editor_.tab_title(), QStringLiteral("Switch Configuration"));
    QStringList titles;
    // The search goes through the whole container, so a group box from anywhere in the tab, and
    // not just a section, would turn up in this list and fail the comparison.
    for (const QGroupBox* box : fixture_.container().findChildren<QGroupBox*>())
        titles << box->title();
    EXPECT_EQ(titles, (QStringList{"Actuation", "Calibration"}));
    // A range shows its number beside the slider; the firmware's minimum to start with.
    EXPECT_EQ(row("id_apc_actuation_threshold").number->text(), QStringLiteral("1"));
    EXPECT_EQ(qobject_cast<QSlider*>(row("id_apc_actuation_threshold").editor)->maximum(), 1023);
}

TEST_F(CustomMenuTab, ARangeIsWrittenWhileDraggedAndSavedWhenLetGo)
{
    auto* slider = qobject_cast<QSlider*>(row("id_apc_actuation_threshold").editor);
    ASSERT_NE(slider, nullptr);
    // Marks the slider as held, which is how a drag looks to the editor. The two values that
    // follow then count as steps of one drag.
    slider->setSliderDown(true);
    slider->setValue(600);
    slider->setValue(700);
    // Two bytes, high byte first: 700 is 2 * 256 + 188, so 02 bc. The last value of the drag has
    // already reached the firmware while the slider is still held.
    EXPECT_EQ(store().values[address(0, 14)], QByteArray::fromHex("02bc"));
    EXPECT_TRUE(store().saves.empty());
    EXPECT_EQ(row("id_apc_actuation_threshold").number->text(), QStringLiteral("700"));
    slider->setSliderDown(false);
    // The second number counts saves: the whole drag costs one, although it passed through two
    // values. The single step below raises it to two.
    EXPECT_EQ(store().saves, (std::map<int, int>{{0, 1}}));
    // A step from the keyboard (no drag) is written and saved at once.
    slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(store().values[address(0, 14)], QByteArray::fromHex("02bd"));
    EXPECT_EQ(store().saves, (std::map<int, int>{{0, 2}}));
}

TEST_F(CustomMenuTab, ChoosingRapidTriggerShowsItsSettingsInsteadOfTheThresholds)
{
    EXPECT_TRUE(visible("id_apc_actuation_threshold"));
    EXPECT_FALSE(visible("id_rt_actuation_offset"));
    auto* mode = qobject_cast<QComboBox*>(row("id_actuation_mode").editor);
    ASSERT_NE(mode, nullptr);
    mode->setCurrentIndex(1);
    EXPECT_EQ(store().values[address(0, 13)], QByteArray::fromHex("01"));
    EXPECT_FALSE(visible("id_apc_actuation_threshold"));
    EXPECT_TRUE(visible("id_rt_actuation_offset"));
    // Two "Apply" buttons share a value id: the one of the mode shown sends its own value.
    const CustomMenuEditor::Row* rapid_apply = nullptr;
    // A lookup by name could return the button of the hidden mode, so the loop also asks for
    // visibility and keeps the row that is shown.
    for (const CustomMenuEditor::Row& r : editor_.rows()) {
        if (r.control->name == QStringLiteral("id_save_threshold_data") && r.editor->isVisibleTo(&fixture_.container()))
            rapid_apply = &r;
    }
    ASSERT_NE(rapid_apply, nullptr);
    qobject_cast<QPushButton*>(rapid_apply->editor)->click();
    // The id alone cannot tell the two buttons apart, so the value is compared too: channel 00, id
    // 10 in hex, then the value 01. Anything after these three bytes is left out of the
    // comparison.
    EXPECT_EQ(store().writes.back().left(3), QByteArray::fromHex("001001"));
}

// The same set-up on the first menu of the definition.
class IndicatorTab : public CustomMenuTab {
protected:
    IndicatorTab() : CustomMenuTab(0) {}
};

TEST_F(IndicatorTab, AToggleIsWrittenAndShowsWhatItEnables)
{
    EXPECT_EQ(editor_.tab_title(), QStringLiteral("Indicators"));
    EXPECT_FALSE(visible("id_ind1_brightness"));
    auto* enable = qobject_cast<QCheckBox*>(row("id_ind1_enabled").editor);
    ASSERT_NE(enable, nullptr);
    // A toggle has no drag to wait for, so the write and the save both follow from this one
    // change.
    enable->setChecked(true);
    EXPECT_EQ(store().values[address(0, 1)], QByteArray::fromHex("01"));
    EXPECT_EQ(store().saves, (std::map<int, int>{{0, 1}}));
    EXPECT_TRUE(visible("id_ind1_brightness"));
    EXPECT_TRUE(visible("id_ind1_color"));
    // The second indicator has its own condition, so switching on the first must leave its rows
    // hidden.
    EXPECT_FALSE(visible("id_ind2_brightness"));
    enable->setChecked(false);
    EXPECT_EQ(store().values[address(0, 1)], QByteArray::fromHex("00"));
    EXPECT_FALSE(visible("id_ind1_brightness"));
}

TEST_F(IndicatorTab, AColourComesFromTheColourDialog)
{
    // The colour row is hidden until its indicator is enabled, so this brings the tab into the
    // state in which a user could reach the swatch.
    qobject_cast<QCheckBox*>(row("id_ind1_enabled").editor)->setChecked(true);
    // Has to exist before the click, because the click is what asks for a colour. That no answer
    // is left unused afterwards shows that the dialog was really asked.
    kelo::ColorDialogAnswers answers{QColor::fromHsv(120, 255, 255)};
    auto* swatch = qobject_cast<kelo::SwatchButton*>(row("id_ind1_color").editor);
    ASSERT_NE(swatch, nullptr);
    emit swatch->clicked();
    EXPECT_EQ(answers.unused(), 0);
    // Hue 120 of 359 is 85 of 255; full saturation.
    EXPECT_EQ(store().values[address(0, 3)], QByteArray::fromHex("55ff"));
}

TEST(CustomMenuTabs, ValuesTheFirmwareDoesNotServeAreShownDisabledAndNotWritten)
{
    kelo::sim::SimOptions options = stock(ec60());
    EditorFixture fixture(options, ec60());
    fixture.sim().state().custom.values.erase(address(0, 14));
    // The keyboard was already open when the value was removed. Opening it again, before the
    // editor is placed, lets the missing value be noticed.
    fixture.reopen();
    auto& editor = fixture.place(new CustomMenuEditor(1));
    const CustomMenuEditor::Row* threshold = editor.row(QStringLiteral("id_apc_actuation_threshold"));
    ASSERT_NE(threshold, nullptr);
    EXPECT_FALSE(threshold->editor->isEnabled());
    // One value that is not served disables its own row and leaves its neighbour usable.
    EXPECT_TRUE(editor.row(QStringLiteral("id_apc_release_threshold"))->editor->isEnabled());
}

TEST(CustomMenuTabs, MenusPastTheKeyboardsAndHiddenMenusHaveNoTab)
{
    EditorFixture fixture(stock(ec60()), ec60());
    // Seven menus: Tap Dance (the fourth) asks for a firmware version no control reads.
    auto& tap_dance = fixture.place(new CustomMenuEditor(3));
    EXPECT_FALSE(tap_dance.valid());
    // Menus are counted from 0, so 6 is the last of the seven and 7 the first index past the end.
    // An index past the end gives an editor that is not valid, not an error.
    auto& system = fixture.place(new CustomMenuEditor(6));
    EXPECT_TRUE(system.valid());
    EXPECT_EQ(system.tab_title(), QStringLiteral("System"));
    auto& past = fixture.place(new CustomMenuEditor(7));
    EXPECT_FALSE(past.valid());
}

TEST(CustomMenuTabs, AMenuWithNothingUnderstoodHasNoTab)
{
    Json definition = ec60();
    // Two ways to end up with nothing to show: a menu without content, and one whose single
    // control has the type "slider", which is not understood; the type that gives a slider is
    // "range". Both must leave the editor invalid.
    definition["menus"] = Json::array(
        {Json{{"label", "Empty"}, {"content", Json::array()}},
         Json{{"label", "Odd"},
              {"content",
               Json::array({Json{{"label", "S"},
                                 {"content", Json::array({Json{{"label", "X"},
                                                               {"type", "slider"},
                                                               {"content", Json::array({"id_x", 0, 1})}}})}}})}}});
    EditorFixture fixture(stock(definition), definition);
    EXPECT_FALSE(fixture.place(new CustomMenuEditor(0)).valid());
    EXPECT_FALSE(fixture.place(new CustomMenuEditor(1)).valid());
}

} // namespace

namespace {

// A menu of a keycode with an extra byte, a text and a list whose keyboard
// value no choice names.
Json small_menu()
{
    // Takes the place of all menus of the definition, so this one has index 0. In a control's
    // content the name comes first, then channel and id, then any extra bytes: "id_cw" with 0, 5,
    // 1 is stored under 00 05 01.
    Json definition = ec60();
    definition["menus"] = Json::array({Json{
        {"label", "Knob"},
        {"content",
         Json::array({Json{
             {"label", "Turn"},
             {"content",
              Json::array(
                  {Json{{"label", "Clockwise"}, {"type", "keycode"}, {"content", Json::array({"id_cw", 0, 5, 1})}},
                   Json{{"label", "Hold it to change"}, {"type", "label"}, {"content", Json::array({"id_text", 0, 6})}},
                   Json{{"label", "Speed"},
                        {"type", "dropdown"},
                        {"options", Json::array({"Slow", "Fast"})},
                        {"content", Json::array({"id_speed", 0, 7})}}})}}})}}});
    return definition;
}

TEST(CustomMenuTabs, AKeycodeIsChosenAsAnyKeyAndWrittenAfterItsExtraByte)
{
    EditorFixture fixture(stock(small_menu()), small_menu());
    // The list has two choices, 0 and 1, so 5 matches neither. It is put into the store before
    // reopening so that the editor is built from it.
    fixture.sim().state().custom.values[address(0, 7)] = QByteArray(1, '\5');
    fixture.reopen();
    auto& editor = fixture.place(new CustomMenuEditor(0));
    ASSERT_TRUE(editor.valid());
    auto* key = qobject_cast<kelo::SingleKeyWidget*>(editor.row(QStringLiteral("id_cw"))->editor);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->keycode(), QStringLiteral("KC_NO"));
    // Stands in for picking a key in the keycode tabs, so the test needs no clicks there.
    key->on_keycode_changed(QStringLiteral("KC_VOLU"));
    // Were nothing stored under this key, the lookup would give an empty array and the comparison
    // below would fail.
    const QByteArray written = fixture.sim().state().custom.values[QByteArray::fromHex("000501")];
    EXPECT_EQ(written, QByteArray::fromHex("00a9")); // KC_VOLU
    EXPECT_EQ(fixture.sim().state().custom.saves, (std::map<int, int>{{0, 1}}));
    // The text holds no value and sends nothing; it is shown as its label.
    EXPECT_EQ(editor.row(QStringLiteral("id_text"))->label->text(), QStringLiteral("Hold it to change"));
    // Asks with count() because the [] operator would itself create the entry whose absence is
    // being checked.
    EXPECT_FALSE(fixture.sim().state().custom.values.count(address(0, 6)));
    // A value the list does not name is shown as it is.
    auto* speed = qobject_cast<QComboBox*>(editor.row(QStringLiteral("id_speed"))->editor);
    EXPECT_EQ(speed->currentText(), QStringLiteral("Value 5"));
    // The one write is the keycode. Building the tab sent nothing, and showing the unnamed 5 did
    // not replace it with one of the listed choices.
    EXPECT_EQ(fixture.sim().state().custom.writes.size(), 1u);
}

} // namespace

namespace {

TEST(CustomMenuTabs, AStockLightingValueFollowsTheLightingTab)
{
    Json definition = ec60();
    // The plain string names a built-in menu and is not counted, so index 0 below is "Glow". Its
    // control points at channel 2, id 1, which the checks tie to the rgblight brightness.
    definition["menus"] = Json::array(
        {"qmk_rgblight",
         Json{{"label", "Glow"},
              {"content",
               Json::array({Json{{"label", "Underglow"},
                                 {"content", Json::array({Json{{"label", "Brightness"},
                                                               {"type", "range"},
                                                               {"options", Json::array({0, 255})},
                                                               {"content", Json::array({"id_glow", 2, 1})}}})}}})}}});
    EditorFixture fixture(stock(definition), definition);
    auto& editor = fixture.place(new CustomMenuEditor(0));
    auto* slider = qobject_cast<QSlider*>(editor.row(QStringLiteral("id_glow"))->editor);
    ASSERT_NE(slider, nullptr);
    // The starting value is compared with the simulator's lighting state and not with its store of
    // custom values.
    EXPECT_EQ(slider->value(), fixture.sim().state().lighting.rgblight_brightness);
    // What the Lighting tab writes, the menu shows.
    fixture.keyboard().set_qmk_rgblight_brightness(0x33);
    EXPECT_EQ(slider->value(), 0x33);
    EXPECT_EQ(editor.row(QStringLiteral("id_glow"))->number->text(), QStringLiteral("51"));
}

} // namespace
