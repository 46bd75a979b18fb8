/*
 * Tests the lighting editor, RGBConfigurator, from the controls down to the bytes the simulated
 * keyboard receives. A test builds a definition naming a lighting system, opens it in an
 * EditorFixture, places the editor and then works its sliders, lists and colour buttons. Effects
 * are checked in three places: the simulator's lighting state, the request log and the controls
 * after they were read back. Tests that look at the log clear it first, so that requests from
 * opening do not count. The colour dialog is answered by a ColorDialogAnswers object, which must
 * exist before the button is clicked.
 */
#include "ui/editors/lighting/rgb_configurator.h"

#include "core/devices/kelo_device.h"
#include "core/protocol/keyboard.h"
#include "support/test_definitions.h"
#include "ui/editor_container.h"
#include "ui/editors/lighting/lighting_handlers.h"
#include "ui/support/editor_fixture.h"
#include "ui/widgets/color_dialog.h"
#include "ui/widgets/tab_widget_with_keycodes.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <functional>
#include <vector>

namespace {

using kelo::RGBConfigurator;
using kelo::test::EditorFixture;

// Two keys are enough, as the lighting rows depend on the definition's lighting entry and not on
// its keys.
QByteArray definition_with_lighting(const char* lighting)
{
    auto definition = kelo::test::grid_definition(1, 2, kelo::test::all_positions(1, 2));
    definition["lighting"] = lighting;
    return QByteArray::fromStdString(definition.dump());
}

kelo::sim::SimOptions lit(const char* lighting)
{
    kelo::sim::SimOptions options;
    options.definition = definition_with_lighting(lighting);
    options.layers = 1;
    return options;
}

// A KeloRGB keyboard supporting `effects` (0 is always there) with the given brightness limit.
kelo::sim::SimOptions kelorgb(std::set<uint16_t> effects, uint8_t maximum_brightness = 200)
{
    kelo::sim::SimOptions options = lit("kelorgb");
    // Starts from the values that suit the definition and changes only what the tests need, so the
    // remaining fields stay consistent with the lighting named.
    kelo::sim::SimLighting lighting = kelo::sim::lighting_for_definition(options.definition);
    lighting.kelorgb_effects = std::move(effects);
    lighting.kelorgb_maximum_brightness = maximum_brightness;
    // Lies below the limits the tests use, so that moving the slider to its maximum is still a
    // change and sends something.
    lighting.kelorgb_value = 100;
    options.lighting = lighting;
    return options;
}

// The lighting changes the keyboard received (set value, command 7), each without its report id, cut to `size`.
std::vector<QByteArray> lighting_writes(const kelo::sim::SimKeyboard& sim, int size)
{
    std::vector<QByteArray> out;
    // Byte 0 of a report is the report id and byte 1 the command, so the copied bytes start with
    // 07. Requests that only read have another command and are left out.
    for (const auto& request : sim.request_log())
        if (request.report[1] == 0x07)
            out.push_back(request.report.mid(1, size));
    return out;
}

// The texts of the row labels shown, top to bottom.
QStringList shown_rows(const RGBConfigurator& editor, QWidget* page)
{
    // Labels sit in column 0 of the grid. A cell may be empty, and rows of lighting systems not in
    // use stay in the grid hidden, hence both checks.
    QStringList rows;
    QGridLayout* grid = editor.container();
    for (int row = 0; row < grid->rowCount(); ++row) {
        QLayoutItem* item = grid->itemAtPosition(row, 0);
        auto* label = item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
        // Visibility is asked relative to the page, so the answer does not depend on the page's
        // window being on screen.
        if (label && label->isVisibleTo(page))
            rows << label->text();
    }
    return rows;
}

TEST(LightingEditor, RowsFollowTheLightingTheDefinitionNames)
{
    struct Case {
        const char* lighting;
        QStringList rows;
    };
    const Case cases[] = {
        {"qmk_backlight", {"Backlight Brightness", "Backlight Breathing"}},
        {"qmk_backlight_rgblight",
         {"Backlight Brightness", "Backlight Breathing", "Underglow Effect", "Underglow Speed", "Underglow Brightness",
          "Underglow Color"}},
        {"qmk_rgblight", {"Underglow Effect", "Underglow Speed", "Underglow Brightness", "Underglow Color"}},
        {"kelorgb", {"RGB Effect", "RGB Color", "RGB Brightness", "RGB Speed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lighting);
        EditorFixture fixture(lit(c.lighting));
        auto& editor = fixture.place(new RGBConfigurator());
        EXPECT_TRUE(editor.valid());
        // The whole list is compared, so a row too many or in the wrong order fails as well as one
        // that is absent.
        EXPECT_EQ(shown_rows(editor, &fixture.container()), c.rows);
    }
}

// Stock firmware of VIA 12 serving a v3 definition with these stock menus;
// its build leaves out the systems `lacks` names.
kelo::sim::SimOptions stock(const nlohmann::ordered_json& menus,
                            std::function<void(kelo::sim::SimLighting&)> lacks = {})
{
    auto definition = kelo::test::grid_definition(1, 2, kelo::test::all_positions(1, 2));
    definition["menus"] = menus;
    kelo::sim::SimOptions options;
    options.definition = QByteArray::fromStdString(definition.dump());
    options.layers = 1;
    options.extension = false;
    options.via_protocol = 12;
    options.serial_number = QStringLiteral("not-a-marker");
    // Has to be filled before lacks runs, which is handed a reference to the value inside this
    // optional.
    options.lighting = kelo::sim::lighting_for_definition(options.definition);
    if (lacks)
        lacks(*options.lighting);
    return options;
}

// Stock firmware hands over no definition: the entry is opened with the one
// the simulator serves, as a user loads it by hand.
nlohmann::ordered_json sideload_of(const kelo::sim::SimOptions& options)
{
    // The ordered type keeps the definition's keys in the order they were written.
    return nlohmann::ordered_json::parse(options.definition.toStdString());
}

const QString LACKS_RGB_MATRIX = QStringLiteral("The keyboard's firmware lacks the RGB matrix its definition names.");

TEST(LightingEditor, StockChannelsHaveTheirRows)
{
    using Json = nlohmann::ordered_json;
    struct Case {
        Json menus;
        QStringList rows;
    };
    // An LED matrix has no colour row. The last case shows that two menus add their rows one after
    // the other, in a single list.
    const Case cases[] = {
        {Json{"qmk_rgb_matrix"},
         {"RGB Matrix Effect", "RGB Matrix Speed", "RGB Matrix Brightness", "RGB Matrix Color"}},
        {Json{"qmk_led_matrix"}, {"LED Matrix Effect", "LED Matrix Speed", "LED Matrix Brightness"}},
        {Json{"qmk_audio"}, {"Audio", "Audio Clicky"}},
        {Json{"qmk_rgblight", "qmk_audio"},
         {"Underglow Effect", "Underglow Speed", "Underglow Brightness", "Underglow Color", "Audio", "Audio Clicky"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.menus.dump());
        const auto stock_options = stock(c.menus);
        EditorFixture fixture(stock_options, sideload_of(stock_options));
        auto& editor = fixture.place(new RGBConfigurator());
        EXPECT_TRUE(editor.valid());
        EXPECT_EQ(shown_rows(editor, &fixture.container()), c.rows);
    }
}

// A system the firmware was built without is one line, not rows of zeros;
// the others keep their rows.
TEST(LightingEditor, ASystemTheFirmwareLacksIsOneLine)
{
    // The definition still names both systems; only the simulated firmware drops the RGB matrix,
    // so the editor has to find out by asking.
    const auto stock_options = stock(nlohmann::ordered_json{"qmk_rgblight", "qmk_rgb_matrix"},
                                     [](kelo::sim::SimLighting& lighting) { lighting.rgb_matrix = false; });
    EditorFixture fixture(stock_options, sideload_of(stock_options));
    auto& editor = fixture.place(new RGBConfigurator());
    EXPECT_TRUE(editor.valid());
    EXPECT_EQ(shown_rows(editor, &fixture.container()),
              (QStringList{"Underglow Effect", "Underglow Speed", "Underglow Brightness", "Underglow Color",
                           LACKS_RGB_MATRIX}));
    QLabel* line = editor.handler_rgb_matrix()->missing_line();
    EXPECT_TRUE(line->isVisibleTo(&fixture.container()));
    // Shown whole, on one line.
    QApplication::processEvents();
    // At least as wide as the text means nothing is cut off, and less than two line heights means
    // the text did not wrap.
    EXPECT_GE(line->width(), line->fontMetrics().horizontalAdvance(LACKS_RGB_MATRIX));
    EXPECT_LT(line->height(), 2 * line->fontMetrics().height());
    EXPECT_FALSE(editor.handler_rgb_matrix()->brightness()->isVisibleTo(&fixture.container()));

    // Reading again (after an underglow change) keeps it so, and asks the
    // firmware nothing of it.
    fixture.sim().clear_request_log();
    editor.handler_rgblight()->brightness()->setValue(40);
    for (const auto& request : fixture.sim().request_log())
        EXPECT_NE(static_cast<uint8_t>(request.report[2]), 3) << request.report.toHex(' ').toStdString();
    EXPECT_EQ(shown_rows(editor, &fixture.container()).last(), LACKS_RGB_MATRIX);
}

// The list has 50 named effects, 0 to 49. When the firmware runs number 60, the list grows to 61
// entries, 0 to 60, and the entry is called by its number.
TEST(LightingEditor, RgbMatrixEffectsAreQmksAndTheRestByNumber)
{
    const struct {
        int firmware_effect;
        const char* shown;
        int entries;
    } cases[] = {
        {0, "Off", 50}, {1, "Solid Color", 50}, {5, "Breathing", 50}, {49, "Riverflow", 50}, {60, "Effect 60", 61},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firmware_effect);
        auto options = stock(nlohmann::ordered_json{"qmk_rgb_matrix"});
        options.lighting->rgb_matrix_effect = static_cast<uint8_t>(c.firmware_effect);
        // Sixty-one effects are numbered 0 to 60, which puts the last case's effect 60 within the
        // firmware's range.
        options.lighting->rgb_matrix_effect_count = 61;
        EditorFixture fixture(options, sideload_of(options));
        auto& editor = fixture.place(new RGBConfigurator());
        EXPECT_EQ(editor.handler_rgb_matrix()->effect()->currentText(), QString::fromLatin1(c.shown));
        EXPECT_EQ(editor.handler_rgb_matrix()->effect()->count(), c.entries);
    }
}

TEST(LightingEditor, RgbMatrixChangesReachTheFirmware)
{
    const auto stock_options = stock(nlohmann::ordered_json{"qmk_rgb_matrix"});
    EditorFixture fixture(stock_options, sideload_of(stock_options));
    auto& editor = fixture.place(new RGBConfigurator());
    auto& firmware = fixture.sim().state().lighting;
    // Opening and placing have already exchanged reports with the keyboard; from here on the log
    // holds just what the changes below cause.
    fixture.sim().clear_request_log();

    QComboBox* effect = editor.handler_rgb_matrix()->effect();
    // findText gives -1 when the text is not in the list, which would clear the selection, so the
    // name has to match an entry exactly.
    effect->setCurrentIndex(effect->findText(QStringLiteral("Cycle All")));
    editor.handler_rgb_matrix()->speed()->setValue(77);
    editor.handler_rgb_matrix()->brightness()->setValue(99);
    kelo::ColorDialogAnswers answers{QColor(0xff, 0x00, 0x00)};
    // Emits the button's signal directly. The dialog is answered from the object above, and the
    // handler has finished when this returns.
    editor.handler_rgb_matrix()->color()->clicked();

    EXPECT_EQ(firmware.rgb_matrix_effect, 12);
    EXPECT_EQ(firmware.rgb_matrix_effect_speed, 77);
    EXPECT_EQ(firmware.rgb_matrix_hue, 0);
    EXPECT_EQ(firmware.rgb_matrix_saturation, 255);
    EXPECT_EQ(firmware.rgb_matrix_brightness, 255);
    // Each entry is command, channel, value id and first data byte: 0c is effect 12, 4d speed 77,
    // 63 brightness 99. Picking red then sends brightness ff and the colour, whose saturation byte
    // is cut off by the size of 4.
    EXPECT_EQ(lighting_writes(fixture.sim(), 4),
              (std::vector<QByteArray>{QByteArray::fromHex("0703020c"), QByteArray::fromHex("0703034d"),
                                       QByteArray::fromHex("07030163"), QByteArray::fromHex("070301ff"),
                                       QByteArray::fromHex("07030400")}));
    // The slider was set to 99, but pure red has a value of 255, which replaces it; the control is
    // updated to match.
    EXPECT_EQ(editor.handler_rgb_matrix()->brightness()->value(), 255);
    editor.save();
    EXPECT_EQ(firmware.saves, 1);
}

TEST(LightingEditor, LedMatrixAndAudioChangesReachTheFirmware)
{
    const auto stock_options = stock(nlohmann::ordered_json{"qmk_led_matrix", "qmk_audio"});
    EditorFixture fixture(stock_options, sideload_of(stock_options));
    auto& editor = fixture.place(new RGBConfigurator());
    auto& firmware = fixture.sim().state().lighting;
    // The simulator's starting values.
    EXPECT_EQ(editor.handler_led_matrix()->effect()->currentText(), QStringLiteral("Breathing"));
    EXPECT_TRUE(editor.handler_audio()->enabled()->isChecked());
    EXPECT_FALSE(editor.handler_audio()->clicky()->isChecked());

    editor.handler_led_matrix()->effect()->setCurrentIndex(20);
    editor.handler_led_matrix()->speed()->setValue(9);
    editor.handler_led_matrix()->brightness()->setValue(8);
    editor.handler_audio()->clicky()->click();
    editor.handler_audio()->enabled()->click();
    EXPECT_EQ(firmware.led_matrix_effect, 20);
    EXPECT_EQ(firmware.led_matrix_effect_speed, 9);
    EXPECT_EQ(firmware.led_matrix_brightness, 8);
    EXPECT_TRUE(firmware.audio_clicky);
    EXPECT_FALSE(firmware.audio_enabled);
    editor.save();
    // One save for each of the two channels, the LED matrix and audio.
    EXPECT_EQ(firmware.saves, 2);
}

TEST(LightingEditor, UnderglowSpeedIsSentAtOnce)
{
    EditorFixture fixture(lit("qmk_rgblight"));
    auto& editor = fixture.place(new RGBConfigurator());
    EXPECT_EQ(editor.handler_rgblight()->speed()->value(), 2);
    fixture.sim().clear_request_log();
    editor.handler_rgblight()->speed()->setValue(4);
    // Checked without running the event loop, so a speed that was sent with a delay would not be
    // in the log yet.
    EXPECT_EQ(lighting_writes(fixture.sim(), 3), (std::vector<QByteArray>{QByteArray::fromHex("078204")}));
    EXPECT_EQ(fixture.sim().state().lighting.rgblight_effect_speed, 4);
}

// Neither a definition without lighting nor one naming a system this editor has no rows for makes
// it valid, and no row may be left showing.
TEST(LightingEditor, NotValidWithoutLighting)
{
    for (const char* lighting : {"none", "wt_rgb_backlight"}) {
        SCOPED_TRACE(lighting);
        EditorFixture fixture(lit(lighting));
        auto& editor = fixture.place(new RGBConfigurator());
        EXPECT_FALSE(editor.valid());
        EXPECT_TRUE(shown_rows(editor, &fixture.container()).isEmpty());
    }
}

TEST(LightingEditor, ShowsTheKeyboardsValuesWithoutSendingAnything)
{
    kelo::sim::SimOptions options = lit("qmk_backlight_rgblight");
    options.lighting = kelo::sim::lighting_for_definition(options.definition);
    options.lighting->backlight_brightness = 33;
    options.lighting->backlight_breathing = true;
    options.lighting->rgblight_brightness = 255;
    options.lighting->rgblight_effect = 24;
    options.lighting->rgblight_hue = 0;
    options.lighting->rgblight_saturation = 255;
    EditorFixture fixture(options);
    // Cleared before the editor is placed, so that a write caused by filling the controls would be
    // caught. Setting a slider or list from code emits the same signals as a user's change.
    fixture.sim().clear_request_log();
    auto& editor = fixture.place(new RGBConfigurator());

    EXPECT_TRUE(lighting_writes(fixture.sim(), 3).empty());
    EXPECT_EQ(editor.handler_backlight()->brightness()->value(), 33);
    EXPECT_TRUE(editor.handler_backlight()->breathing()->isChecked());
    EXPECT_EQ(editor.handler_rgblight()->effect()->currentText(), QStringLiteral("Christmas"));
    EXPECT_EQ(editor.handler_rgblight()->brightness()->value(), 255);
    // Hue 0 with saturation 255 and brightness 255 is pure red.
    EXPECT_EQ(kelo::swatch_color(editor.handler_rgblight()->color()).name(), QStringLiteral("#ff0000"));
    // The swatch is painted in the colour it holds (under the button's own shading).
    const QImage swatch = editor.handler_rgblight()->color()->grab().toImage();
    ASSERT_FALSE(swatch.isNull());
    const QColor painted = swatch.pixelColor(swatch.rect().center());
    // Shading changes how light the pixel is, so the hue is compared exactly and the saturation
    // only has to be clearly above grey.
    EXPECT_EQ(painted.hsvHue(), 0) << painted.name().toStdString();
    EXPECT_GT(painted.hsvSaturation(), 100) << painted.name().toStdString();
}

TEST(LightingEditor, BreathingOnSendsOneAndOffSendsZero)
{
    EditorFixture fixture(lit("qmk_backlight"));
    auto& editor = fixture.place(new RGBConfigurator());
    fixture.sim().clear_request_log();
    QCheckBox* breathing = editor.handler_backlight()->breathing();
    breathing->click();
    EXPECT_TRUE(fixture.sim().state().lighting.backlight_breathing);
    breathing->click();
    EXPECT_FALSE(fixture.sim().state().lighting.backlight_breathing);
    // Command 07, then 0a for breathing, then the new state. Two clicks make exactly two writes,
    // in the order they were made.
    EXPECT_EQ(lighting_writes(fixture.sim(), 3),
              (std::vector<QByteArray>{QByteArray::fromHex("070a01"), QByteArray::fromHex("070a00")}));
}

TEST(LightingEditor, SlidersSendTheFirstValueAtOnceAndTheLastOneSoonAfter)
{
    EditorFixture fixture(lit("qmk_backlight"));
    auto& editor = fixture.place(new RGBConfigurator());
    fixture.sim().clear_request_log();
    editor.handler_backlight()->brightness()->setValue(10);
    // No event loop has run yet, so the first value cannot have waited for a timer.
    EXPECT_EQ(fixture.sim().state().lighting.backlight_brightness, 10);
    editor.handler_backlight()->brightness()->setValue(11);
    // The second value is held back and goes out from the event loop, which this wait keeps
    // running. It ends as soon as the value arrives, and after five seconds at the latest.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fixture.sim().state().lighting.backlight_brightness == 11; }, 5000));
    EXPECT_EQ(lighting_writes(fixture.sim(), 3),
              (std::vector<QByteArray>{QByteArray::fromHex("07090a"), QByteArray::fromHex("07090b")}));
    EXPECT_EQ(fixture.sim().state().lighting.backlight_brightness, 11);
}

TEST(LightingEditor, ADragOnASlowKeyboardSendsFewValuesAndAlwaysTheLast)
{
    // Each row: the keyboard's latency per report, and after how many
    // changes the event loop gets a turn (as mouse moves come in bursts).
    struct Row {
        int latency_ms;
        int burst;
    };
    // The rows cover a turn of the event loop after each change, after every tenth, and a single
    // one after all 200 changes.
    for (const Row row : {Row{3, 1}, Row{3, 10}, Row{1, 200}}) {
        EditorFixture fixture(lit("qmk_backlight"));
        auto& editor = fixture.place(new RGBConfigurator());
        QSlider* brightness = editor.handler_backlight()->brightness();
        // Set after the editor is placed, so that opening stays quick and just the drag is slowed
        // down.
        fixture.sim().faults().latency_ms = row.latency_ms;
        fixture.sim().clear_request_log();

        constexpr int CHANGES = 200;
        // Starting at 1 and rising makes every step a real change; a slider emits nothing when it
        // is set to the value it already has.
        for (int value = 1; value <= CHANGES; ++value) {
            brightness->setValue(value);
            if (value % row.burst == 0)
                QCoreApplication::processEvents();
        }
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return fixture.sim().state().lighting.backlight_brightness == CHANGES; }, 5000))
            << row.latency_ms << " " << row.burst;

        const std::vector<QByteArray> writes = lighting_writes(fixture.sim(), 3);
        // front and back below must not be called on an empty vector, so an empty log has to end
        // the test here.
        ASSERT_FALSE(writes.empty());
        // The first change goes out at once, the last is the last written.
        EXPECT_EQ(writes.front(), QByteArray::fromHex("070901"));
        // 200 is c8 in hexadecimal.
        EXPECT_EQ(writes.back(), QByteArray::fromHex("0709c8"));
        // Fewer than 200 / 4 = 50 writes: values that were overtaken while a write was under way
        // are skipped, not queued.
        EXPECT_LT(writes.size(), static_cast<size_t>(CHANGES / 4)) << row.latency_ms << " " << row.burst;
        EXPECT_EQ(fixture.keyboard().lighting().backlight_brightness(), CHANGES);
        EXPECT_EQ(brightness->value(), CHANGES);
    }
}

TEST(LightingEditor, UnderglowColourConversions)
{
    struct Case {
        const char* what;
        QColor chosen;
        // Brightness request, then hue and saturation.
        std::vector<QByteArray> sent;
    };
    // Underglow takes a colour as two requests, 80 with the brightness and then 83 with hue and
    // saturation. Red gives ff, then 00 ff; the grey gives 80, then 00 00. Qt reports the hue of a
    // grey as -1, which has to go out as 0.
    const Case cases[] = {
        {"pure red", QColor(0xff, 0x00, 0x00), {QByteArray::fromHex("0780ff00"), QByteArray::fromHex("078300ff")}},
        {"grey: no hue", QColor(0x80, 0x80, 0x80), {QByteArray::fromHex("07808000"), QByteArray::fromHex("07830000")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditorFixture fixture(lit("qmk_rgblight"));
        auto& editor = fixture.place(new RGBConfigurator());
        fixture.sim().clear_request_log();
        kelo::ColorDialogAnswers answers{c.chosen};
        editor.handler_rgblight()->color()->clicked();

        ASSERT_EQ(answers.initial_colors().size(), 1u);
        EXPECT_EQ(lighting_writes(fixture.sim(), 4), c.sent);
        // The underglow swatch includes the brightness: the grey comes back as the same grey and
        // not as white.
        EXPECT_EQ(kelo::swatch_color(editor.handler_rgblight()->color()).name(), c.chosen.name());
        // Read back after the change: the slider shows the brightness the colour brought.
        EXPECT_EQ(editor.handler_rgblight()->brightness()->value(), c.chosen.value());
    }
}

TEST(LightingEditor, ACancelledColourDialogSendsNothingAndKeepsTheSwatch)
{
    EditorFixture fixture(lit("qmk_rgblight"));
    auto& editor = fixture.place(new RGBConfigurator());
    const QColor before = kelo::swatch_color(editor.handler_rgblight()->color());
    fixture.sim().clear_request_log();
    kelo::ColorDialogAnswers answers; // none: the user cancels
    editor.handler_rgblight()->color()->clicked();
    ASSERT_EQ(answers.initial_colors().size(), 1u);
    EXPECT_EQ(answers.initial_colors().front(), before) << "the dialog starts from the swatch's colour";
    // The whole log is empty, not just its writes: a cancelled dialog does not even cause the
    // values to be read again.
    EXPECT_TRUE(fixture.sim().request_log().empty());
    EXPECT_EQ(kelo::swatch_color(editor.handler_rgblight()->color()), before);
}

TEST(LightingEditor, EffectsWithoutColourHideTheColourRow)
{
    EditorFixture fixture(lit("qmk_rgblight"));
    auto& editor = fixture.place(new RGBConfigurator());
    fixture.sim().clear_request_log();
    QComboBox* effect = editor.handler_rgblight()->effect();
    ASSERT_EQ(effect->count(), 37);

    // The keyboard starts on "Rainbow Mood 1" (6), another effect without colour.
    ASSERT_EQ(effect->currentText(), QStringLiteral("Rainbow Mood 1"));
    // The first switch goes between two effects without colour, so the row has to stay hidden; the
    // second, to a plain colour, has to bring it back.
    effect->setCurrentIndex(effect->findText(QStringLiteral("Rainbow Swirl 1")));
    EXPECT_FALSE(editor.handler_rgblight()->color()->isVisibleTo(&fixture.container()));
    EXPECT_FALSE(editor.handler_rgblight()->color_label()->isVisibleTo(&fixture.container()));
    effect->setCurrentIndex(effect->findText(QStringLiteral("Solid Color")));
    EXPECT_TRUE(editor.handler_rgblight()->color()->isVisibleTo(&fixture.container()));
    // Request 81 carries the effect number, which here is 09 for the swirl and 01 for the solid
    // colour.
    EXPECT_EQ(lighting_writes(fixture.sim(), 3),
              (std::vector<QByteArray>{QByteArray::fromHex("078109"), QByteArray::fromHex("078101")}));
    EXPECT_EQ(fixture.sim().state().lighting.rgblight_effect, 1);
}

TEST(LightingEditor, KeloRGBOffersTheSupportedEffectsItKnows)
{
    // Effect 500 is supported by the keyboard but has no name in the editor, so it is left out.
    // With 0, which is there in any case, two entries remain.
    EditorFixture fixture(kelorgb({2, 500}));
    auto& editor = fixture.place(new RGBConfigurator());
    QComboBox* effect = editor.handler_kelorgb()->effect();
    ASSERT_EQ(effect->count(), 2);
    EXPECT_EQ(effect->itemText(0), QStringLiteral("Disable"));
    EXPECT_EQ(effect->itemText(1), QStringLiteral("Solid Color"));
    // List positions are not effect numbers: effect 2 is the second entry, at index 1.
    EXPECT_EQ(effect->currentIndex(), 1) << "the keyboard runs effect 2";

    fixture.sim().clear_request_log();
    effect->setCurrentIndex(0);
    EXPECT_EQ(fixture.sim().state().lighting.kelorgb_mode, 0);
    ASSERT_EQ(lighting_writes(fixture.sim(), 4).size(), 1u);
    // The effect number takes two bytes, so switching off is 41 followed by 00 00.
    EXPECT_EQ(lighting_writes(fixture.sim(), 4)[0], QByteArray::fromHex("07410000"));
}

TEST(LightingEditor, AKeloRGBModeTheListLacksShowsTheFirstEffectAndSendsNothing)
{
    EditorFixture fixture(kelorgb({2, 500}));
    // Changed in the simulator directly, so it leaves no request in the log.
    fixture.sim().state().lighting.kelorgb_mode = 500;
    fixture.sim().clear_request_log();
    auto& editor = fixture.place(new RGBConfigurator());
    EXPECT_EQ(editor.handler_kelorgb()->effect()->currentText(), QStringLiteral("Disable"));
    EXPECT_TRUE(lighting_writes(fixture.sim(), 2).empty());
    // The list falls back to its first entry for display only; if that reached the keyboard,
    // opening the editor would switch the lighting off.
    EXPECT_EQ(fixture.sim().state().lighting.kelorgb_mode, 500);
}

TEST(LightingEditor, KeloRGBBrightnessStopsAtTheKeyboardsMaximum)
{
    EditorFixture fixture(kelorgb({2}, 128));
    auto& editor = fixture.place(new RGBConfigurator());
    QSlider* brightness = editor.handler_kelorgb()->brightness();
    EXPECT_EQ(brightness->maximum(), 128);
    fixture.sim().clear_request_log();
    // The slider limits 200 to its maximum of 128 by itself, so the handler sees the limited value
    // only.
    brightness->setValue(200);
    EXPECT_EQ(brightness->value(), 128);
    // Mode 2, speed 128, hue 0, saturation 255, value 128.
    EXPECT_EQ(lighting_writes(fixture.sim(), 8), (std::vector<QByteArray>{QByteArray::fromHex("074102008000ff80")}));
}

TEST(LightingEditor, AKeloRGBColourKeepsTheBrightness)
{
    EditorFixture fixture(kelorgb({2}));
    auto& editor = fixture.place(new RGBConfigurator());
    // The first change of a slider goes out at once, so this write is over before the log is
    // cleared and does not mix with the colour's.
    editor.handler_kelorgb()->brightness()->setValue(40);
    fixture.sim().clear_request_log();
    kelo::ColorDialogAnswers answers{QColor(0x00, 0xff, 0x00)};
    // KeloRGB sends all its settings in one request, so the colour handler has to put the current
    // mode, speed and brightness in with the new hue and saturation.
    editor.handler_kelorgb()->color()->clicked();
    // Green is hue 1/3 (85), full saturation; the value byte stays 40, not the dialog's 255.
    EXPECT_EQ(lighting_writes(fixture.sim(), 8), (std::vector<QByteArray>{QByteArray::fromHex("074102008055ff28")}));
    EXPECT_EQ(fixture.sim().state().lighting.kelorgb_value, 40);
    EXPECT_EQ(editor.handler_kelorgb()->brightness()->value(), 40);
    // The swatch shows hue and saturation at full brightness: it is pure green although the
    // brightness is 40.
    EXPECT_EQ(kelo::swatch_color(editor.handler_kelorgb()->color()).name(), QStringLiteral("#00ff00"));
}

TEST(LightingEditor, SaveAsksTheKeyboardToKeepItsLighting)
{
    EditorFixture fixture(lit("qmk_backlight_rgblight"));
    auto& editor = fixture.place(new RGBConfigurator());
    editor.save_button()->click();
    // Backlight and underglow together take a single save.
    EXPECT_EQ(fixture.sim().state().lighting.saves, 1);
    EXPECT_TRUE(fixture.host.errors.empty());

    // Unanswered, the save is reported; the values shown stay, as nothing about them changed.
    fixture.sim().faults().never_answer = true;
    editor.save_button()->click();
    fixture.sim().faults().never_answer = false;
    EXPECT_EQ(fixture.host.errors.size(), 1u);
    // A lost answer to a change can leave the controls wrong, which is why they are disabled when
    // reading back fails; a lost save does not touch the values.
    EXPECT_TRUE(editor.handler_backlight()->brightness()->isEnabled());
}

// Goes through three failures in turn: a lost answer with a good read back, the same after the
// keyboard changed a value itself, and no answers at all. In each the editor reports one error and
// shows what it could read.
TEST(LightingEditor, AFailedWriteShowsTheErrorAndWhatTheKeyboardHolds)
{
    EditorFixture fixture(lit("qmk_backlight"));
    auto& editor = fixture.place(new RGBConfigurator());
    QSlider* brightness = editor.handler_backlight()->brightness();
    ASSERT_EQ(brightness->value(), 170);

    // The answer to the change is lost; the keyboard did take it, and reading it back shows so.
    fixture.sim().faults().drop_every = static_cast<int>(fixture.sim().request_count() + 1);
    brightness->setValue(50);
    fixture.sim().faults().drop_every = 0;
    ASSERT_EQ(fixture.host.errors.size(), 1u);
    EXPECT_EQ(brightness->value(), 50);
    EXPECT_EQ(fixture.keyboard().lighting().backlight_brightness(), 50);
    EXPECT_TRUE(brightness->isEnabled());

    // The keyboard firmware changes its brightness by itself (a lighting key); a lost answer now shows its value.
    fixture.sim().state().lighting.backlight_brightness = 90;
    fixture.sim().faults().drop_every = static_cast<int>(fixture.sim().request_count() + 1);
    editor.handler_backlight()->breathing()->click();
    fixture.sim().faults().drop_every = 0;
    ASSERT_EQ(fixture.host.errors.size(), 2u);
    // The click was on another control, yet the brightness moves to 90 as well, since the read
    // back refreshes all the backlight values.
    EXPECT_EQ(brightness->value(), 90);
    EXPECT_TRUE(editor.handler_backlight()->breathing()->isChecked());

    // Nothing answers: the read back fails too, and the controls say they may be wrong.
    fixture.sim().faults().never_answer = true;
    brightness->setValue(60);
    // A slider's value waits as long as its last write took, and that write's answer was lost: the keyboard stays
    // silent until this one has gone out.
    EXPECT_TRUE(QTest::qWaitFor([&] { return fixture.host.errors.size() >= 3u; }, 20000));
    fixture.sim().faults().never_answer = false;
    // The wait ends at three or more; this makes sure that the failed write and the failed read
    // back are reported together as one error.
    ASSERT_EQ(fixture.host.errors.size(), 3u);
    EXPECT_TRUE(fixture.host.errors[2].contains("as well")) << fixture.host.errors[2].toStdString();
    EXPECT_FALSE(brightness->isEnabled());
    EXPECT_TRUE(editor.failure_label()->isVisibleTo(&fixture.container()));

    // Reading the keyboard again is what clears the failed state, now that it answers.
    fixture.rebuild();
    EXPECT_TRUE(brightness->isEnabled());
    EXPECT_FALSE(editor.failure_label()->isVisibleTo(&fixture.container()));
    // The keyboard took the last write even though its answer never came, so reading it again
    // gives 60.
    EXPECT_EQ(brightness->value(), 60);
}

} // namespace

namespace {

// The offline keyboard keeps the lighting the user sets, so the re-reads after a change show it.
TEST(LightingEditor, TheOfflineKeyboardKeepsWhatTheUserSets)
{
    auto definition = kelo::test::grid_definition(1, 2, kelo::test::all_positions(1, 2));
    definition["lighting"] = "qmk_backlight_rgblight";
    // Stands in for a real keyboard without the simulator, so this test sets up by hand what
    // EditorFixture does in the others.
    auto offline = std::make_shared<kelo::KeloDummyKeyboard>();
    offline->open(definition);
    // Declared before the container, so it is destroyed after it and the editor's pointer to it
    // stays good for as long as the editor is used here.
    kelo::test::HostStandIn host;
    RGBConfigurator* editor = new RGBConfigurator();
    editor->set_host(&host);
    kelo::EditorContainer container(editor);
    editor->rebuild(offline);
    ASSERT_TRUE(editor->valid());

    editor->handler_rgblight()->brightness()->setValue(77);
    kelo::ColorDialogAnswers answers{QColor(0x00, 0x00, 0xff)};
    editor->handler_rgblight()->color()->clicked();
    editor->handler_backlight()->breathing()->click();
    editor->save();

    EXPECT_TRUE(host.errors.empty());
    EXPECT_EQ(kelo::swatch_color(editor->handler_rgblight()->color()).name(), QStringLiteral("#0000ff"));
    // The slider's 77 was replaced by the brightness of the chosen blue, 255.
    EXPECT_EQ(editor->handler_rgblight()->brightness()->value(), 255);
    EXPECT_TRUE(editor->handler_backlight()->breathing()->isChecked());
    // Blue is at 240 of 360 degrees, and 240 / 360 * 255 is 170.
    EXPECT_EQ(offline->keyboard()->lighting().underglow_color(), (std::pair<int, int>{170, 255}));
}

} // namespace

TEST(LightingEditor, TheColourDialogWearsTheWindowsColoursNotTheSwatchs)
{
    EditorFixture fixture(lit("qmk_rgblight"));
    auto& editor = fixture.place(new RGBConfigurator());
    // A strong colour on the button shows whether its styling spreads to the dialog opened from
    // it.
    kelo::set_swatch_color(editor.handler_rgblight()->color(), QColor(Qt::red));
    // The call returns with the dialog still open, which lets the test look for it among the
    // application's windows.
    editor.handler_rgblight()->color()->clicked(); // no answers given: the real dialog opens

    QColorDialog* dialog = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<QColorDialog*>(widget); found && found->isVisible())
            dialog = found;
    ASSERT_NE(dialog, nullptr);
    const QImage picture = dialog->grab().toImage();
    // A point just inside the corner lies in the dialog's margin, where its background shows and
    // no control is drawn.
    const QColor corner = picture.pixelColor(2, 2);
    // Closed before the comparisons, so that the dialog does not stay open if one of them fails.
    dialog->reject();
    EXPECT_NE(corner.name().toStdString(), "#ff0000");
    EXPECT_EQ(corner.name().toStdString(), fixture.container().palette().color(QPalette::Window).name().toStdString());
}
