#include "support/test_definitions.h"
#include "ui/accessibility/active_window_fixture.h"
#include "ui/editor_container.h"
#include "ui/editors/keymap/keymap_editor.h"
#include "ui/editors/lighting/lighting_handlers.h"
#include "ui/editors/lighting/rgb_configurator.h"
#include "ui/editors/macro/macro_action_ui.h"
#include "ui/editors/macro/macro_line.h"
#include "ui/editors/macro/macro_recorder.h"
#include "ui/editors/macro/macro_tab.h"
#include "ui/editors/qmk_settings/qmk_settings.h"
#include "ui/main_window.h"
#include "ui/support/editor_fixture.h"
#include "ui/support/main_window_fixture.h"
#include "ui/widgets/drawn_key.h"
#include "ui/widgets/keyboard_widget.h"
#include "ui/widgets/tab_widget_with_keycodes.h"
#include "ui/widgets/tabbed_keycodes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <map>

using kelo::test::named;

namespace {

using kelo::MainWindow;

// Whole tasks done with key events only, as a user without a mouse does them, and checked in the keyboard.
class KeyboardOnlyTest : public kelo::test::ActiveWindowFixture {
protected:
    MainWindow& open_demo()
    {
        // Unlocked, so that Save asks no unlock of its own.
        kelo::sim::SimOptions options = kelo::test::EditorFixture::demo_keyboard();
        options.unlocked = true;
        return open_active(options);
    }

    static QWidget* focus() { return QApplication::focusWidget(); }

    static void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* target = focus() ? focus() : QApplication::activeWindow();
        QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
        // A user's keys come one by one through the event loop, which shows what the last one added.
        QApplication::processEvents();
    }

    // Presses Tab until `target` has the focus; false when a whole round of the window's Tab stops never reached
    // it.
    static bool tab_to(const QWidget* target)
    {
        for (int i = 0; i < 400 && focus() != target; ++i)
            press(Qt::Key_Tab);
        return focus() == target;
    }

    // Alt and the tab's number.
    static void open_tab(MainWindow& window, const QString& title)
    {
        for (int i = 0; i < window.tabs()->count(); ++i)
            if (window.tabs()->tabText(i) == title) {
                ASSERT_LT(i, 9) << title.toStdString();
                press(Qt::Key_1 + i, Qt::AltModifier);
                ASSERT_EQ(window.tabs()->currentIndex(), i) << title.toStdString();
                return;
            }
        FAIL() << "no tab " << title.toStdString();
    }
};

TEST_F(KeyboardOnlyTest, SelectLayerTwoAndSetAKey)
{
    MainWindow& window = open_demo();
    open_tab(window, QStringLiteral("Macros"));
    open_tab(window, QStringLiteral("Keymap"));
    kelo::KeymapEditor* editor = window.keymap_editor();
    press(Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(editor->current_layer(), 2);

    ASSERT_TRUE(tab_to(editor->container()));
    press(Qt::Key_Right);
    const kelo::KeyWidget* key = editor->container()->active_key();
    ASSERT_NE(key, nullptr);
    ASSERT_TRUE(key->desc().row.has_value());

    ASSERT_TRUE(tab_to(editor->tabbed_keycodes()->search_field()));
    QTest::keyClicks(focus(), QStringLiteral("KC_Z"));
    press(Qt::Key_Return);

    const int at = sim_->state().keymap_index(2, *key->desc().row, key->desc().col.value_or(0));
    ASSERT_GE(at, 0);
    // KC_Z is 0x1D in QMK's numbering.
    EXPECT_EQ(sim_->state().keymap[static_cast<size_t>(at)], 0x001D);
    const int layer0 = sim_->state().keymap_index(0, *key->desc().row, key->desc().col.value_or(0));
    EXPECT_NE(sim_->state().keymap[static_cast<size_t>(layer0)], 0x001D);
}

TEST_F(KeyboardOnlyTest, AddATapToAMacroChooseItsKeyAndSave)
{
    MainWindow& window = open_demo();
    open_tab(window, QStringLiteral("Macros"));
    kelo::MacroRecorder* recorder = window.macro_recorder();
    ASSERT_FALSE(recorder->macro_tabs().empty());
    kelo::MacroTab* macro = recorder->macro_tabs().front();
    ASSERT_TRUE(tab_to(macro->btn_tap_enter()));
    press(Qt::Key_Space);
    ASSERT_EQ(macro->lines().size(), 1u);
    auto* tap = dynamic_cast<kelo::ActionSequenceUI*>(macro->lines().front()->action_ui());
    ASSERT_NE(tap, nullptr);
    ASSERT_EQ(tap->key_widgets().size(), 1u);

    // The new row comes before the buttons below it, its key slot is a Tab stop, and arrows select its key for
    // the keycode tray.
    ASSERT_TRUE(tab_to(macro->lines().front()->btn_up()));
    ASSERT_TRUE(tab_to(tap->key_widgets().front()));
    press(Qt::Key_Right);
    ASSERT_TRUE(named<kelo::TabbedKeycodes>(window, "keycode_tray")->isVisible());
    ASSERT_TRUE(tab_to(named<kelo::TabbedKeycodes>(window, "keycode_tray")->search_field()));
    QTest::keyClicks(focus(), QStringLiteral("KC_A"));
    press(Qt::Key_Return);
    ASSERT_EQ(tap->key_widgets().size(), 1u);
    EXPECT_EQ(tap->key_widgets().front()->keycode(), QStringLiteral("KC_A"));

    ASSERT_TRUE(tab_to(recorder->btn_save()));
    press(Qt::Key_Space);
    // A tap of KC_A (0x04): the prefix, the tap code, the keycode, then the macro's end.
    EXPECT_TRUE(sim_->state().macro_buffer.startsWith(QByteArray("\x01\x01\x04\x00", 4)))
        << sim_->state().macro_buffer.left(8).toHex().toStdString();
}

TEST_F(KeyboardOnlyTest, ToggleASettingAndSaveIt)
{
    MainWindow& window = open_demo();
    open_tab(window, QStringLiteral("QMK Settings"));
    QWidget* page = window.tabs()->currentWidget();
    QCheckBox* box = nullptr;
    for (QCheckBox* candidate : page->findChildren<QCheckBox*>())
        if (candidate->isVisible()) {
            box = candidate;
            break;
        }
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->accessibleName().isEmpty());
    const bool was = box->isChecked();
    std::map<uint16_t, int64_t> before;
    for (const auto& [qsid, entry] : sim_->state().qmk_settings.entries)
        before[qsid] = static_cast<int64_t>(entry.value);

    ASSERT_TRUE(tab_to(box));
    press(Qt::Key_Space);
    EXPECT_NE(box->isChecked(), was);
    auto* settings = qobject_cast<kelo::QmkSettings*>(
        window.current_tab() ? static_cast<QObject*>(window.current_tab()->editor()) : nullptr);
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(tab_to(settings->save_button()));
    press(Qt::Key_Space);

    int changed = 0;
    for (const auto& [qsid, entry] : sim_->state().qmk_settings.entries)
        changed += before.at(qsid) != static_cast<int64_t>(entry.value);
    EXPECT_EQ(changed, 1) << "the one setting the user toggled reached the keyboard";
}

TEST_F(KeyboardOnlyTest, ChangeTheLightingColour)
{
    // An underglow keyboard: its lighting tab has a colour swatch.
    kelo::sim::SimOptions options;
    auto definition = kelo::test::grid_definition(1, 2, kelo::test::all_positions(1, 2));
    definition["lighting"] = "qmk_rgblight";
    options.definition = QByteArray::fromStdString(definition.dump());
    options.layers = 1;
    options.unlocked = true;
    MainWindow& window = open_active(options);
    open_tab(window, QStringLiteral("Lighting"));
    auto* lighting = qobject_cast<kelo::RGBConfigurator*>(
        window.current_tab() ? static_cast<QObject*>(window.current_tab()->editor()) : nullptr);
    ASSERT_NE(lighting, nullptr);
    kelo::SwatchButton* swatch = lighting->handler_rgblight()->color();
    ASSERT_TRUE(tab_to(swatch));
    press(Qt::Key_Space);

    // The colour dialog, and in it the field of the colour's HTML name.
    // Guarded: whoever opened the dialog may delete it as soon as it is answered.
    QPointer<QColorDialog> dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    QLineEdit* html = nullptr;
    for (QLineEdit* field : dialog->findChildren<QLineEdit*>())
        if (field->isVisible() && field->text().startsWith(QLatin1Char('#')))
            html = field;
    ASSERT_NE(html, nullptr);
    ASSERT_TRUE(tab_to(html));
    press(Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(focus(), QStringLiteral("#0000ff"));
    press(Qt::Key_Return);
    EXPECT_TRUE(dialog.isNull() || !dialog->isVisible());

    // Blue: QMK's hue 170 of 255, full saturation.
    const auto& firmware = sim_->state().lighting;
    EXPECT_EQ(firmware.rgblight_hue, 170);
    EXPECT_EQ(firmware.rgblight_saturation, 255);
    EXPECT_EQ(kelo::swatch_color(swatch).name(), QStringLiteral("#0000ff"));
}

} // namespace
