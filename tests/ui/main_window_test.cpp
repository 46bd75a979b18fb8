#include "ui/main_window.h"

#include "box_watcher.h"
#include "core/devices/autorefresh.h"
#include "core/devices/autorefresh_thread_web.h"
#include "core/devices/device_timing.h"
#include "core/devices/kelo_device.h"
#include "core/hid/transport.h"
#include "core/keycodes/keycode.h"
#include "core/protocol/keyboard.h"
#include "sim/sim_backend.h"
#include "support/editor_fixture.h"
#include "support/log_capture.h"
#include "support/main_window_fixture.h"
#include "support/sim_connection.h"
#include "support/test_data.h"
#include "ui/app_context.h"
#include "ui/basic_editor.h"
#include "ui/constants.h"
#include "ui/editor_container.h"
#include "ui/editor_host.h"
#include "ui/editors/keymap/keymap_editor.h"
#include "ui/file_dialog.h"
#include "ui/message_box.h"
#include "ui/responsive_wait.h"
#include "ui/uncaught_hook.h"
#include "ui/widgets/keyboard_widget.h"
#include "ui/widgets/rich_text_label.h"
#include "ui/widgets/square_button.h"
#include "ui/widgets/tabbed_keycodes.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using kelo::test::named;

namespace {

using kelo::MainWindow;

// An editor that applies to keyboards and records what the window asks of it.
class RecordingEditor : public kelo::BasicEditor {
public:
    // With false the editor is valid even when no device is set, which lets a test have a tab
    // without a keyboard.
    explicit RecordingEditor(bool keyboards_only = true) : keyboards_only_(keyboards_only) {}

    bool valid() const override
    {
        // Casting a null device gives null again, so having no device makes the editor invalid
        // without a check of its own; a device of another type, such as a bootloader entry that is
        // not a KeloKeyboard, does the same.
        return !keyboards_only_ || dynamic_cast<kelo::KeloKeyboard*>(device().get()) != nullptr;
    }
    void rebuild(std::shared_ptr<kelo::KeloDevice> device) override
    {
        // The base call comes first because the move into the record below leaves the parameter
        // empty.
        BasicEditor::rebuild(device);
        rebuilt_for.push_back(std::move(device));
    }
    void activate() override { ++activations; }
    void deactivate() override { ++deactivations; }

    // One entry per rebuild, null when the window had no device. The shared pointers keep closed
    // devices alive, so a later comparison cannot mistake a new device at a reused address for an
    // old one.
    std::vector<std::shared_ptr<kelo::KeloDevice>> rebuilt_for;
    int activations = 0;
    int deactivations = 0;

private:
    bool keyboards_only_;
};

// A bootloader is listed without the raw HID test that would keep a device
// that cannot be opened out of the list; this one cannot be opened.
kelo::sim::SimOptions broken_bootloader_at(const char* path)
{
    kelo::sim::SimOptions options;
    options.path = path;
    options.bootloader = true;
    options.usage_page = 0xFF00;
    options.usage = 0x01;
    // The tests using this board look for the general "unable to open the device" ending in the
    // report, not for this text.
    options.faults.open_error = QStringLiteral("Permission denied");
    return options;
}

class MainWindowTest : public kelo::test::MainWindowFixture {};

using kelo::test::keyboard_at;

TEST_F(MainWindowTest, WithoutDevicesShowsTheMessageAndNoTabs)
{
    auto* editor = new RecordingEditor(false);
    MainWindow& window = open_window();
    window.add_editor(editor, "Always");
    window.on_click_refresh();

    EXPECT_EQ(window.combobox_devices()->count(), 0);
    EXPECT_TRUE(window.tabs()->isHidden());
    EXPECT_FALSE(named<kelo::RichTextLabel>(window, "no_devices_text")->isHidden());
    // An editor that is valid without a device still gets its tab; only the
    // tab widget is hidden.
    EXPECT_EQ(window.tabs()->count(), 1);
    EXPECT_EQ(window.autorefresh().current_device(), nullptr);
    EXPECT_FALSE(named<QMenu>(window, "security_menu")->menuAction()->isVisible());
    EXPECT_FALSE(named<QAction>(window, "about_keyboard")->isVisible());

    QString expected = QStringLiteral(
        "No devices detected. Connect a Kelo-compatible device and press \"Refresh\"<br>or select \"File\" \u2192 "
        "\"Download VIA definitions\" in order to enable support for VIA keyboards.");
#ifdef Q_OS_LINUX
    expected += QStringLiteral("<br><br>On Linux you need to set up a custom udev rule for keyboards to be detected. "
                               "Follow the instructions linked below:<br>"
                               "<a href=\"https://kelo.app/manual/udev\">https://kelo.app/manual/udev</a>");
#endif
    EXPECT_EQ(named<kelo::RichTextLabel>(window, "no_devices_text")->text(), expected);
    EXPECT_EQ(named<kelo::RichTextLabel>(window, "no_devices_text")->textFormat(), Qt::RichText);
}

// A single-key selector as the tray sees it: it only counts how often it loses its selection.
class CountingTrayTarget : public kelo::KeycodeTrayTarget {
public:
    void on_keycode_changed(const QString&) override {}
    void on_anykey() override {}
    void deselect() override { ++deselects; }
    int deselects = 0;
};

TEST_F(MainWindowTest, TheKeycodeTrayStartsHiddenAndClosesOnTabChange)
{
    backend_->plug(keyboard_at("/sim/a", "Board A"));
    MainWindow& window = open_window();
    window.add_editor(new RecordingEditor(), "First");
    window.add_editor(new RecordingEditor(), "Second");
    window.on_click_refresh();
    // The window's own Keymap, Macros, QMK Settings and Matrix tester tabs, then the two.
    ASSERT_EQ(window.tabs()->count(), 6);

    kelo::TabbedKeycodes* tray = named<kelo::TabbedKeycodes>(window, "keycode_tray");
    ASSERT_NE(tray, nullptr);
    EXPECT_TRUE(tray->is_tray());
    EXPECT_EQ(kelo::TabbedKeycodes::tray(), tray);
    EXPECT_TRUE(tray->isHidden());
    // Nobody has seen it yet: it has made no widgets.
    EXPECT_FALSE(tray->built());

    CountingTrayTarget selector;
    kelo::TabbedKeycodes::open_tray(&selector);
    EXPECT_FALSE(tray->isHidden());
    EXPECT_TRUE(tray->built());
    window.tabs()->setCurrentIndex(1);
    EXPECT_TRUE(tray->isHidden());
    EXPECT_EQ(selector.deselects, 1);
}

// No size, position or theme is stored here, so the values read are the ones the window falls back
// to.
TEST_F(MainWindowTest, FirstStartUsesTheDefaultSize)
{
    MainWindow& window = open_window();
    EXPECT_EQ(window.size(), QSize(1024, 768));
    EXPECT_EQ(window.get_theme(), QStringLiteral("Dark"));
}

struct GeometryCase {
    // Becomes the suffix of the test's name, so it has to be unique among the cases and consist of
    // letters, digits and underscores.
    const char* name;
    // Position relative to the desktop's bottom-right corner when `from_end`.
    QPoint pos;
    bool from_end;
    bool restored;
};

class MainWindowGeometry : public MainWindowTest, public testing::WithParamInterface<GeometryCase> {};

TEST_P(MainWindowGeometry, RestoresThePositionOnlyWhenTheWindowFitsOnTheDesktop)
{
    // The virtual geometry spans all screens and need not begin at (0, 0), so the positions are
    // worked out relative to its corners.
    QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    QSize size(300, 200);
    // QRect::bottomRight() is the last pixel inside the rectangle, not one past it. On an 800 by
    // 600 desktop at the origin it is (799, 599); less the window size that gives (499, 399), so
    // an offset of (1, 1) puts the window at (500, 400), where it covers columns 500 to 799 and
    // fits exactly. An offset of 2 in x pushes it one column out.
    QPoint pos = GetParam().from_end ? desktop.bottomRight() - QPoint(size.width(), size.height()) + GetParam().pos
                                     : desktop.topLeft() + GetParam().pos;
    {
        // The inner block ends this object's life before the window opens, and its destructor
        // writes out what is still pending.
        QSettings stored = settings();
        stored.setValue(QStringLiteral("size"), size);
        stored.setValue(QStringLiteral("pos"), pos);
    }

    MainWindow& window = open_window();

    // The size comes back in all the cases; the fit on the desktop decides about the position
    // alone.
    EXPECT_EQ(window.size(), size);
    if (GetParam().restored)
        EXPECT_EQ(window.pos(), pos);
    else
        EXPECT_NE(window.pos(), pos);
}

// The second and third cases lie one pixel apart and mark the exact limit on the right. The last
// two still overlap the desktop and are refused all the same, so being partly visible is not
// enough.
INSTANTIATE_TEST_SUITE_P(Positions, MainWindowGeometry,
                         testing::Values(GeometryCase{"inside", QPoint(20, 30), false, true},
                                         GeometryCase{"touching_bottom_right", QPoint(1, 1), true, true},
                                         GeometryCase{"one_pixel_past_the_right", QPoint(2, 1), true, false},
                                         GeometryCase{"partly_below", QPoint(1, 50), true, false},
                                         GeometryCase{"left_of_the_desktop", QPoint(-10, 30), false, false}),
                         [](const testing::TestParamInfo<GeometryCase>& info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, ClosingStoresTheGeometry)
{
    MainWindow& window = open_window();
    window.resize(500, 400);
    window.move(12, 34);
    window.close();

    // The geometry is written as the window closes, so the settings are opened after close() and
    // not before.
    QSettings stored = settings();
    EXPECT_EQ(stored.value(QStringLiteral("size")).toSize(), QSize(500, 400));
    EXPECT_EQ(stored.value(QStringLiteral("pos")).toPoint(), QPoint(12, 34));
    EXPECT_EQ(stored.value(QStringLiteral("maximized")).toBool(), false);
}

TEST_F(MainWindowTest, AStoredMaximizedWindowStartsMaximized)
{
    // The temporary settings object is destroyed at the end of this statement, which writes the
    // value out before the window is built.
    settings().setValue(QStringLiteral("maximized"), true);
    MainWindow& window = open_window();
    // The state is a set of flags, so the maximized bit is tested alone instead of comparing the
    // whole value.
    EXPECT_TRUE(window.windowState() & Qt::WindowMaximized);
}

TEST_F(MainWindowTest, NestedLocksDisableOnceAndEnableOnce)
{
    MainWindow& window = open_window();
    auto enabled = [&] {
        return std::vector<bool>{window.tabs()->isEnabled(), window.combobox_devices()->isEnabled(),
                                 named<QToolButton>(window, "refresh_devices")->isEnabled()};
    };
    const std::vector<bool> all_on{true, true, true}, all_off{false, false, false};

    window.lock_ui();
    window.lock_ui();
    EXPECT_EQ(window.ui_lock_count(), 2);
    EXPECT_EQ(enabled(), all_off);

    // No list update while locked, not even a hard one.
    backend_->plug(keyboard_at("/sim/a", "Board A"));
    window.on_click_refresh();
    EXPECT_EQ(window.combobox_devices()->count(), 0);

    window.unlock_ui();
    EXPECT_EQ(enabled(), all_off);
    window.on_click_refresh();
    EXPECT_EQ(window.combobox_devices()->count(), 0);

    window.unlock_ui();
    EXPECT_EQ(window.ui_lock_count(), 0);
    EXPECT_EQ(enabled(), all_on);
    window.on_click_refresh();
    EXPECT_EQ(window.combobox_devices()->count(), 1);

    // An unlock without a lock changes nothing.
    window.unlock_ui();
    EXPECT_EQ(window.ui_lock_count(), 0);
    EXPECT_EQ(enabled(), all_on);
}

// An editor does not know the window's type; it reaches the lock and the error box through host(),
// and both have to end up at this window.
TEST_F(MainWindowTest, IsTheHostOfItsEditors)
{
    auto* editor = new RecordingEditor(false);
    MainWindow& window = open_window();
    window.add_editor(editor, "Always");
    ASSERT_TRUE(editor->has_host());
    EXPECT_EQ(&editor->host(), &window);

    {
        // The destructor gives the lock back at the end of the block, which also covers an editor
        // whose work ends in an exception.
        kelo::ScopedUiLock lock(editor->host());
        EXPECT_EQ(window.ui_lock_count(), 1);
        EXPECT_FALSE(window.tabs()->isEnabled());
        EXPECT_FALSE(window.combobox_devices()->isEnabled());
    }
    EXPECT_EQ(window.ui_lock_count(), 0);
    EXPECT_TRUE(window.tabs()->isEnabled());

    // While this object lives, boxes are recorded and the call that shows one returns without a
    // user, so it has to exist before show_error().
    kelo::MessageBoxAnswers boxes;
    editor->host().show_error(QStringLiteral("the macro is too big: got 901 max 900"));
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(boxes.shown()[0].title.isEmpty());
    EXPECT_EQ(boxes.shown()[0].text, QStringLiteral("the macro is too big: got 901 max 900"));
}

TEST_F(MainWindowTest, FollowsTheDeviceListKeepingTheSelectionByPath)
{
    backend_->plug(keyboard_at("/sim/a", "Board A"));
    backend_->plug(keyboard_at("/sim/b", "Board B"));
    auto* editor = new RecordingEditor();
    MainWindow& window = open_window();
    window.add_editor(editor, "Recording");

    // Start-up opened the first device.
    ASSERT_EQ(current_path(), QByteArray("/sim/a"));
    auto board_a = window.autorefresh().current_device();
    EXPECT_NE(board_a->dev(), nullptr);
    EXPECT_FALSE(window.tabs()->isHidden());
    EXPECT_TRUE(named<kelo::RichTextLabel>(window, "no_devices_text")->isHidden());

    // The user picks the second one: the first is closed, the second opened.
    window.combobox_devices()->setCurrentIndex(1);
    ASSERT_EQ(current_path(), QByteArray("/sim/b"));
    auto board_b = window.autorefresh().current_device();
    EXPECT_EQ(board_a->dev(), nullptr);
    EXPECT_NE(board_b->dev(), nullptr);
    // The window's own Keymap tab (the board has no layout options, so no Layout tab), Macros, QMK Settings and
    // Matrix tester, then the test's editor after them.
    EXPECT_EQ(window.tabs()->count(), 5);
    EXPECT_EQ(window.tabs()->tabText(0), QStringLiteral("Keymap"));
    EXPECT_EQ(window.tabs()->tabText(1), QStringLiteral("Macros"));
    EXPECT_EQ(window.tabs()->tabText(2), QStringLiteral("QMK Settings"));
    EXPECT_EQ(window.tabs()->tabText(3), QStringLiteral("Matrix tester"));
    EXPECT_EQ(window.tabs()->tabText(4), QStringLiteral("Recording"));
    EXPECT_TRUE(named<QMenu>(window, "security_menu")->menuAction()->isVisible());
    EXPECT_TRUE(named<QAction>(window, "about_keyboard")->isVisible());
    EXPECT_EQ(named<QAction>(window, "about_keyboard")->text(), QStringLiteral("About %1...").arg(board_b->title()));
    ASSERT_FALSE(editor->rebuilt_for.empty());
    EXPECT_EQ(editor->rebuilt_for.back(), board_b);

    // A third keyboard is plugged in: the selector gains it, the selection
    // stays on B (not on the first item, where a refilled selector starts),
    // B stays open and nothing is rebuilt.
    backend_->plug(keyboard_at("/sim/c", "Board C"));
    size_t rebuilds = editor->rebuilt_for.size();
    window.autorefresh().update();
    ASSERT_EQ(window.combobox_devices()->count(), 3);
    EXPECT_EQ(window.combobox_devices()->currentIndex(), 1);
    EXPECT_EQ(window.autorefresh().current_device(), board_b);
    EXPECT_NE(board_b->dev(), nullptr);
    EXPECT_EQ(editor->rebuilt_for.size(), rebuilds);

    // Refresh with the same devices closes and reopens the current one.
    window.on_click_refresh();
    auto reopened = window.autorefresh().current_device();
    ASSERT_EQ(current_path(), QByteArray("/sim/b"));
    EXPECT_NE(reopened, board_b);
    EXPECT_EQ(board_b->dev(), nullptr);
    EXPECT_NE(reopened->dev(), nullptr);
    EXPECT_EQ(editor->rebuilt_for.back(), reopened);
    EXPECT_EQ(window.combobox_devices()->currentIndex(), 1);

    // The open keyboard goes away: the first remaining device is opened.
    backend_->unplug("/sim/b");
    window.autorefresh().update();
    ASSERT_EQ(current_path(), QByteArray("/sim/a"));
    EXPECT_NE(window.autorefresh().current_device()->dev(), nullptr);
    EXPECT_EQ(window.combobox_devices()->count(), 2);
    EXPECT_EQ(window.combobox_devices()->currentIndex(), 0);
    EXPECT_EQ(editor->rebuilt_for.back(), window.autorefresh().current_device());

    // The others go too: back to the message, editors rebuilt without a device.
    backend_->unplug("/sim/a");
    backend_->unplug("/sim/c");
    window.autorefresh().update();
    EXPECT_EQ(window.autorefresh().current_device(), nullptr);
    EXPECT_EQ(window.combobox_devices()->count(), 0);
    EXPECT_TRUE(window.tabs()->isHidden());
    EXPECT_FALSE(named<kelo::RichTextLabel>(window, "no_devices_text")->isHidden());
    EXPECT_EQ(window.tabs()->count(), 0);
    EXPECT_EQ(editor->rebuilt_for.back(), nullptr);
    EXPECT_FALSE(named<QMenu>(window, "security_menu")->menuAction()->isVisible());
    EXPECT_FALSE(named<QAction>(window, "about_keyboard")->isVisible());
}

TEST_F(MainWindowTest, TabsFollowValidityAndActivateTheirEditors)
{
    backend_->plug(keyboard_at("/sim/a", "Board A"));
    struct Never : RecordingEditor {
        // Overrides the rule of the base class for good, so this editor stays without a tab even
        // with a keyboard open.
        bool valid() const override { return false; }
    };
    auto* first = new RecordingEditor();
    auto* invalid = new Never();
    auto* second = new RecordingEditor(false);
    MainWindow& window = open_window();
    window.add_editor(first, "First");
    window.add_editor(invalid, "Never");
    window.add_editor(second, "Second");

    window.on_click_refresh();
    // The window's own tabs come first (the board has no layout options, so there is no Layout tab), the tabs
    // added without a place after them.
    ASSERT_EQ(window.tabs()->count(), 6);
    EXPECT_EQ(window.tabs()->tabText(0), QStringLiteral("Keymap"));
    EXPECT_EQ(window.tabs()->tabText(1), QStringLiteral("Macros"));
    EXPECT_EQ(window.tabs()->tabText(2), QStringLiteral("QMK Settings"));
    EXPECT_EQ(window.tabs()->tabText(3), QStringLiteral("Matrix tester"));
    EXPECT_EQ(window.tabs()->tabText(4), QStringLiteral("First"));
    EXPECT_EQ(window.tabs()->tabText(5), QStringLiteral("Second"));
    EXPECT_EQ(window.tabs()->currentIndex(), 0);
    ASSERT_NE(window.current_tab(), nullptr);
    EXPECT_EQ(window.current_tab()->editor(), window.keymap_editor());
    // Being given a tab is not being activated: just the editor of the current tab, here the
    // Keymap editor, is entered.
    EXPECT_EQ(first->activations, 0);
    EXPECT_EQ(second->activations, 0);
    // An editor that ends up without a tab is rebuilt all the same, since valid() can judge a new
    // device only once the editor has been given it.
    EXPECT_FALSE(invalid->rebuilt_for.empty());

    // Changing tabs deactivates the editor that is left and activates the one that is entered.
    // Going from 4 to 5 thus gives one deactivation for first and one activation for second.
    window.tabs()->setCurrentIndex(4);
    EXPECT_EQ(first->activations, 1);
    EXPECT_EQ(window.current_tab()->editor(), first);
    window.tabs()->setCurrentIndex(5);
    EXPECT_EQ(first->deactivations, 1);
    EXPECT_EQ(second->activations, 1);
    EXPECT_EQ(window.current_tab()->editor(), second);

    // A new refresh makes the first valid tab current again.
    window.refresh_tabs();
    // refresh_tabs() counts as leaving the tab, although second keeps its place. The current tab
    // goes back to index 0, which is Keymap, so first is not entered again and stays at 1.
    EXPECT_EQ(second->deactivations, 1);
    EXPECT_EQ(first->activations, 1);
    EXPECT_EQ(window.current_tab()->editor(), window.keymap_editor());
}

// Counts the times a widget is hidden.
class HideCounter : public QObject {
public:
    // Events for the widget pass through eventFilter() before the widget gets them. Qt drops a
    // filter by itself when the filter object is destroyed, so the counter can be a local that
    // dies before the widget.
    explicit HideCounter(QWidget* widget) { widget->installEventFilter(this); }
    int hides = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Hide is sent at the moment the widget disappears, so a page that is hidden and shown
        // again at once is still counted, which a look at isVisible() afterwards would miss.
        if (event->type() == QEvent::Hide)
            ++hides;
        // Returning false passes the event on; true would swallow it and change the behaviour
        // being measured.
        return false;
    }
};

TEST_F(MainWindowTest, LightingAndQmkSettingsTabsOnlyForKeyboardsWithTheFeature)
{
    struct Case {
        const char* what;
        const char* definition;
        uint32_t kelo_protocol;
        QStringList tabs;
    };
    const Case cases[] = {
        {"lighting and settings",
         R"({"matrix": {"rows": 1, "cols": 1}, "lighting": "qmk_backlight", "layouts": {"keymap": [["0,0"]]}})",
         6,
         {"Keymap", "Macros", "Lighting", "QMK Settings", "Matrix tester"}},
        {"firmware before the settings commands, no lighting",
         R"({"matrix": {"rows": 1, "cols": 1}, "lighting": "none", "layouts": {"keymap": [["0,0"]]}})",
         3,
         {"Keymap", "Macros", "Matrix tester"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kelo::sim::SimOptions options = keyboard_at("/sim/a", "Board A");
        options.definition = c.definition;
        options.kelo_protocol = c.kelo_protocol;
        backend_->plug(options);
        MainWindow& window = open_window();
        QStringList texts;
        for (int i = 0; i < window.tabs()->count(); ++i)
            texts << window.tabs()->tabText(i);
        EXPECT_EQ(texts, c.tabs);
        backend_->unplug(options.path);
    }
}

// Opening another keyboard keeps the tabs both keyboards have: the Keymap page stays on screen instead of being
// hidden and shown again with all its widgets, while the Layout tab comes and goes with the layout options and
// the first tab is entered anew each time.
TEST_F(MainWindowTest, AnotherKeyboardKeepsTheTabsBothHave)
{
    backend_->plug(keyboard_at("/sim/a", "Board A"));
    kelo::sim::SimOptions with_options = keyboard_at("/sim/b", "Board B");
    // In a raw string the \n stays two characters, which the JSON parser turns into a line break.
    // The legend after the third break ties a key to a layout option and a choice: "0,0" is choice
    // 0 of option 0 and "0,1" is choice 1. Together with the "Split" label this gives the board
    // its Layout tab.
    with_options.definition = R"({"matrix": {"rows": 1, "cols": 2},
        "layouts": {"labels": ["Split"], "keymap": [["0,0\n\n\n0,0", "0,1\n\n\n0,1"]]}})";
    backend_->plug(with_options);
    auto* editor = new RecordingEditor();
    MainWindow& window = open_window();
    window.add_editor(editor, "Recording");
    window.on_click_refresh();
    // Pages get their show and hide events only in a window that is on screen; without this the
    // hide count would stay at 0 whatever the window did.
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The page is remembered by pointer because the later checks are about this very widget, not
    // about whichever page is first by then.
    QWidget* keymap_page = window.tabs()->widget(0);
    ASSERT_EQ(window.tabs()->tabText(0), QStringLiteral("Keymap"));

    const auto tab_texts = [&] {
        QStringList texts;
        for (int i = 0; i < window.tabs()->count(); ++i)
            texts << window.tabs()->tabText(i);
        return texts;
    };
    // The user is on another tab: the next keyboard starts on the first one.
    window.tabs()->setCurrentIndex(window.tabs()->count() - 1);
    // Board A has five tabs, so the last one, at index 4, belongs to the recording editor.
    ASSERT_EQ(editor->activations, 1);
    window.combobox_devices()->setCurrentIndex(1);
    EXPECT_EQ(tab_texts(), (QStringList{"Keymap", "Layout", "Macros", "QMK Settings", "Matrix tester", "Recording"}));
    EXPECT_EQ(window.tabs()->currentIndex(), 0);
    EXPECT_EQ(window.current_tab()->editor(), window.keymap_editor());
    EXPECT_EQ(editor->deactivations, 1);
    // The page has to be showing before the counter starts, otherwise 0 hides would prove nothing.
    ASSERT_TRUE(keymap_page->isVisible());

    // From the Keymap tab, the Layout tab goes and comes back; the Keymap page stays on screen throughout.
    HideCounter keymap_hides(keymap_page);
    // Board A has no Layout tab, so the tab at index 1 is taken out here and put back by the next
    // switch. Both happen behind the current tab at index 0, which must not move or be left for a
    // moment.
    window.combobox_devices()->setCurrentIndex(0);
    EXPECT_EQ(tab_texts(), (QStringList{"Keymap", "Macros", "QMK Settings", "Matrix tester", "Recording"}));
    EXPECT_EQ(window.tabs()->currentIndex(), 0);
    EXPECT_EQ(window.current_tab()->editor(), window.keymap_editor());
    window.combobox_devices()->setCurrentIndex(1);
    EXPECT_EQ(tab_texts(), (QStringList{"Keymap", "Layout", "Macros", "QMK Settings", "Matrix tester", "Recording"}));
    EXPECT_EQ(window.current_tab()->editor(), window.keymap_editor());
    EXPECT_EQ(editor->activations, 1);
    EXPECT_EQ(keymap_hides.hides, 0);
    EXPECT_TRUE(keymap_page->isVisible());
}

TEST_F(MainWindowTest, AFailingSelectionEndsInTheErrorBoxAndTheWindowGoesOn)
{
    backend_->plug(keyboard_at("/sim/a", "Board A"));
    backend_->plug(broken_bootloader_at("/sim/b"));
    MainWindow& window = open_window();
    ASSERT_EQ(current_path(), QByteArray("/sim/a"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    kelo::UncaughtHook hook;
    QSignalSpy errors(&hook, &kelo::UncaughtHook::exception_raised);
    kelo::MessageBoxAnswers boxes;

    // The user picks the broken keyboard.
    window.combobox_devices()->setFocus();
    QTest::keyClick(window.combobox_devices(), Qt::Key_Down);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.texts()[0], QStringLiteral("Error: unable to open the device"));
    EXPECT_TRUE(boxes.shown()[0].detailed_text.contains(QStringLiteral("in MainWindow::on_device_selected")))
        << boxes.shown()[0].detailed_text.toStdString();
    EXPECT_EQ(errors.count(), 1);

    // And back to the working one, which opens.
    QTest::keyClick(window.combobox_devices(), Qt::Key_Up);
    EXPECT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(current_path(), QByteArray("/sim/a"));
    EXPECT_NE(window.autorefresh().current_device()->dev(), nullptr);
}

TEST_F(MainWindowTest, AFirstDeviceThatFailsToOpenDoesNotStopTheWindow)
{
    backend_->plug(broken_bootloader_at("/sim/a"));
    // The hook has to exist before open_window(), because the first device is opened while the
    // window is built.
    kelo::UncaughtHook hook(false);
    QSignalSpy errors(&hook, &kelo::UncaughtHook::exception_raised);

    MainWindow& window = open_window();

    ASSERT_EQ(errors.count(), 1);
    EXPECT_TRUE(errors.at(0).at(0).toString().endsWith(QStringLiteral("Error: unable to open the device")));
    // A device that failed to open stays in the selector, so the user can see it and pick it
    // again.
    EXPECT_EQ(selector_items(), QStringList{window.autorefresh().devices().front()->title()});
}

TEST_F(MainWindowTest, AnErrorOnTheRefreshThreadEndsInTheHook)
{
    MainWindow& window = open_window();
    kelo::UncaughtHook hook(false);
    QSignalSpy errors(&hook, &kelo::UncaughtHook::exception_raised);

    // Emitting the signal here gives the window a failed refresh without a real enumeration error.
    // It comes from the test's own thread and is handled before emit returns, so the count can be
    // read straight away.
    emit window.autorefresh().thread_failed(QStringLiteral("OSError: enumeration failed"));

    ASSERT_EQ(errors.count(), 1);
    // The window puts its own line about the thread ahead of the message it was given, in the
    // layout of the other traces.
    EXPECT_TRUE(errors.at(0).at(0).toString().endsWith(
        QStringLiteral("\n  on the device refresh thread\nOSError: enumeration failed")));
}

TEST_F(MainWindowTest, AStoredCollectionThatIsNotJsonIsLoggedAndIgnored)
{
    QString cache = scratch_.filePath(QStringLiteral("XDG_CACHE_HOME"));
    MainWindow& first = open_window();
    QString cache_path = first.cache_path();
    EXPECT_TRUE(cache_path.startsWith(cache)) << cache_path.toStdString();
    window_.reset();
    const QByteArray nested = QByteArray(200000, '[') + QByteArray(200000, ']');
    const struct {
        QByteArray content;
        QString warning;
    } cases[] = {
        {"{ not json", QStringLiteral("Failed to parse stored via_keyboards.json: the VIA definition collection is not "
                                      "valid JSON: parse error at line 1, column 4")},
        {"{\"definitions\": {\"1\": " + nested + "}}",
         QStringLiteral("Failed to parse stored via_keyboards.json: the VIA definition collection nests deeper than 64 "
                        "levels")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.warning.toStdString());
        QFile stored(cache_path + QStringLiteral("/via_keyboards.json"));
        ASSERT_TRUE(stored.open(QIODevice::WriteOnly | QIODevice::Truncate));
        stored.write(c.content);
        stored.close();

        kelo::test::LogCapture log;
        open_window();

        QStringList warnings = log.texts(QtWarningMsg);
        ASSERT_EQ(warnings.size(), 1) << warnings.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(warnings[0].startsWith(c.warning)) << warnings[0].toStdString();
        window_.reset();
    }
}

TEST_F(MainWindowTest, AnUnsupportedProtocolWarnsAndTheWindowGoesOn)
{
    kelo::sim::SimOptions options = keyboard_at("/sim/a", "Board A");
    options.kelo_protocol = 7;
    backend_->plug(options);
    kelo::MessageBoxAnswers boxes;

    MainWindow& window = open_window();

    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.texts()[0],
              QStringLiteral(
                  "Unsupported protocol version!\nThe keyboard speaks Kelo protocol 7; this Kelo knows Kelo protocols "
                  "up to 6.\nPlease download latest Kelo from https://kelo.app/download"));
    EXPECT_EQ(boxes.shown()[0].icon, QMessageBox::Warning);
    EXPECT_TRUE(boxes.shown()[0].title.isEmpty());
    // The keyboard stays selected with what was loaded before the check:
    // the versions, but no definition.
    EXPECT_EQ(current_path(), QByteArray("/sim/a"));
    const auto* entry = dynamic_cast<kelo::KeloKeyboard*>(window.autorefresh().current_device().get());
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->keyboard(), nullptr);
    EXPECT_EQ(entry->keyboard()->kelo_protocol(), 7);
    EXPECT_FALSE(entry->keyboard()->definition().has_value());
}

// Keycode names are looked up through static functions, so one numbering is in force for the whole
// program and has to follow the current keyboard. MO(1) is 0x5101 for generation 5 and 0x5221 for
// generation 6; with the wrong numbering in force, a board would be sent a number that means
// something else to it.
TEST_F(MainWindowTest, EachKeyboardWritesInItsOwnNumbering)
{
    kelo::sim::SimOptions older = keyboard_at("/sim/a", "Board A");
    older.kelo_protocol = 5;
    kelo::sim::SimOptions refused = keyboard_at("/sim/c", "Board C");
    refused.kelo_protocol = 7;
    backend_->plug(older);
    backend_->plug(keyboard_at("/sim/b", "Board B")); // generation 6
    backend_->plug(refused);
    kelo::MessageBoxAnswers boxes;
    MainWindow& window = open_window();
    auto write_mo = [&](const char* code) {
        window.autorefresh().current_device()->keyboard()->set_key(0, 0, 0, QString::fromLatin1(code));
    };
    // Reads the number from the simulated keyboard's own memory, so the check covers what was
    // really sent and not what the window believes. Entry 0 is the key that write_mo() sets at (0,
    // 0, 0).
    auto held = [&](const char* path) { return backend_->keyboard(path)->state().keymap[0]; };

    ASSERT_EQ(current_path(), QByteArray("/sim/a"));
    write_mo("MO(1)");
    EXPECT_EQ(held("/sim/a"), 0x5101);

    window.combobox_devices()->setCurrentIndex(1);
    ASSERT_EQ(current_path(), QByteArray("/sim/b"));
    write_mo("MO(1)");
    EXPECT_EQ(held("/sim/b"), 0x5221);

    // A keyboard refused in between leaves no other keyboard's names in force.
    window.combobox_devices()->setCurrentIndex(2);
    ASSERT_EQ(current_path(), QByteArray("/sim/c"));
    EXPECT_EQ(boxes.shown().size(), 1u);
    // After a refusal the name is unknown and the protocol is 0, instead of still resolving with
    // the numbering of Board B.
    EXPECT_FALSE(kelo::Keycode::find(QStringLiteral("MO(1)")));
    EXPECT_EQ(kelo::Keycode::protocol(), 0);

    // Back on the first keyboard: its own numbering again.
    window.combobox_devices()->setCurrentIndex(0);
    ASSERT_EQ(current_path(), QByteArray("/sim/a"));
    // The 0x5101 written at the start is read back as a name, which shows that the older numbering
    // holds for reading as well as for the write that follows.
    EXPECT_EQ(window.autorefresh().current_device()->keyboard()->layout().at({0, 0, 0}), QStringLiteral("MO(1)"));
    write_mo("MO(2)");
    EXPECT_EQ(held("/sim/a"), 0x5102);
}

TEST_F(MainWindowTest, AnExampleKeyboardIdWarns)
{
    struct Case {
        uint64_t id;
        bool warns;
    };
    // The third id is exactly one above the second (B00F to B010 at the end) and raises no
    // warning, so whole ids are compared and near ones are left alone.
    for (const Case c :
         {Case{0x32F62BC2EEF2237BULL, true}, Case{0x11A6867BDFD3B00FULL, true}, Case{0x11A6867BDFD3B010ULL, false}}) {
        kelo::sim::SimOptions options = keyboard_at("/sim/a", "Board A");
        options.keyboard_id = c.id;
        backend_->plug(options);
        // Created in each pass, so the count starts at 0 and a box from the case before cannot be
        // taken for a new one.
        kelo::MessageBoxAnswers boxes;

        open_window();

        ASSERT_EQ(boxes.shown().size(), c.warns ? 1u : 0u) << std::hex << c.id;
        if (c.warns) {
            EXPECT_EQ(boxes.texts()[0], QStringLiteral("An example keyboard UID was detected.\nPlease change your "
                                                       "keyboard UID to be unique before you ship!"));
        }
        // The window goes first, so it is not there to see its keyboard disappear when the path is
        // freed for the next case.
        window_.reset();
        backend_->unplug("/sim/a");
    }
}

TEST_F(MainWindowTest, AKeyboardThatDisappearsWhileLoadingEndsInTheErrorBox)
{
    // A lost reply costs a few milliseconds here instead of seconds.
    kelo::ScopedTransportTiming quick({5, 0, [](int) {}});
    backend_->plug(keyboard_at("/sim/a", "Board A"));
    kelo::sim::SimOptions vanishing = keyboard_at("/sim/b", "Board B");
    // Unlike the bootloader that cannot be opened, this board opens normally and is lost in the
    // middle of its load.
    vanishing.faults.vanish_after = 6; // inside the definition fetch
    backend_->plug(vanishing);
    MainWindow& window = open_window();
    ASSERT_EQ(current_path(), QByteArray("/sim/a"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    kelo::UncaughtHook hook;
    kelo::MessageBoxAnswers boxes;

    window.combobox_devices()->setFocus();
    QTest::keyClick(window.combobox_devices(), Qt::Key_Down);

    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_TRUE(boxes.texts()[0].endsWith(QStringLiteral("Error: failed to communicate with the device")))
        << boxes.texts()[0].toStdString();

    // The other keyboard still opens and loads.
    QTest::keyClick(window.combobox_devices(), Qt::Key_Up);
    EXPECT_EQ(boxes.shown().size(), 1u);
    const auto* entry = dynamic_cast<kelo::KeloKeyboard*>(window.autorefresh().current_device().get());
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->keyboard(), nullptr);
    EXPECT_EQ(entry->keyboard()->layout().size(), 4u); // one key on 4 layers
}

TEST_F(MainWindowTest, AKeyboardUnpluggedWhileItLoadsEndsAtOnceInOneReadableBox)
{
    // Production waits, but recorded instead of taken.
    std::vector<int> pauses;
    kelo::ScopedTransportTiming timing({500, 500, [&pauses](int ms) { pauses.push_back(ms); }});
    kelo::sim::SimOptions options = keyboard_at("/sim/a", "Board A");
    options.faults.vanish_after = 6; // inside the definition fetch
    backend_->plug(options);
    kelo::test::LogCapture log;
    kelo::UncaughtHook hook;
    QStringList logged_when_shown;
    // Another part of the window fails too while the box is open.
    kelo::test::BoxWatcher watcher([&] {
        logged_when_shown = log.texts(QtCriticalMsg);
        kelo::report_uncaught(QStringLiteral("Traceback (most recent call last):\n  elsewhere\nError: again"));
    });

    open_window();

    // The device is gone: no retry can reach it, so none is waited for.
    EXPECT_TRUE(pauses.empty()) << pauses.size() << " pauses";
    ASSERT_EQ(watcher.boxes.size(), 1u);
    const auto& box = watcher.boxes.front();
    EXPECT_EQ(box.first_text, QStringLiteral("Error: failed to communicate with the device"));
    EXPECT_EQ(box.last_text, QStringLiteral("Error: failed to communicate with the device\n\nError: again"));
    EXPECT_FALSE(box.details.contains(QStringLiteral("+0x"))) << box.details.toStdString();
    EXPECT_TRUE(box.details.contains(QStringLiteral("kelo::MainWindow::on_click_refresh()")))
        << box.details.toStdString();
    EXPECT_TRUE(box.details.endsWith(QStringLiteral("\n\nTraceback (most recent call last):\n  elsewhere\nError: "
                                                    "again")));
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(box.frame));
    // The log had the error before the box asked anything of the user.
    ASSERT_EQ(logged_when_shown.size(), 1);
    EXPECT_TRUE(logged_when_shown.front().startsWith(QStringLiteral("Uncaught error:\nTraceback")));
    EXPECT_TRUE(logged_when_shown.front().endsWith(QStringLiteral("\n") + box.first_text));
}

TEST_F(MainWindowTest, TheWindowKeepsRunningWhileAKeyboardThatDoesNotAnswerIsRetried)
{
    kelo::ScopedTransportTiming timing({5, 20, {}});
    // Given the current values, this changes nothing now but puts them back at the end of the
    // test. It has to come before keep_window_responsive_while_retrying(), which alters them.
    kelo::ScopedDeviceTiming restore_device_timing(kelo::device_timing());
    // As the program sets it up at start.
    kelo::keep_window_responsive_while_retrying();
    kelo::sim::SimOptions options = keyboard_at("/sim/a", "Board A");
    options.faults.never_answer = true;
    backend_->plug(options);
    kelo::UncaughtHook hook(false);
    // Turns false when the failure is reported, so that ticks are counted up to that point and not
    // after it.
    bool loading = true;
    QObject::connect(&hook, &kelo::UncaughtHook::exception_raised, [&loading] { loading = false; });
    int ticks_while_loading = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (loading)
            ++ticks_while_loading;
    });
    // A timer fires only when events are processed, and open_window() does not return until the
    // load has failed. Ticks counted before that can come only from event handling during the
    // retry pauses.
    ticker.start(1);

    // The first device opens while the window is built; its 20 attempts
    // fail after 19 pauses.
    open_window();

    // Shows that the load really ended in an error; without this the tick count could not be tied
    // to a finished attempt.
    EXPECT_FALSE(loading);
    EXPECT_GT(ticks_while_loading, 0);
}

TEST_F(MainWindowTest, AListThatArrivesWhileADeviceOpensWaitsUntilTheLoadIsOver)
{
    kelo::ScopedTransportTiming timing({5, 20, {}});
    kelo::ScopedDeviceTiming restore_device_timing(kelo::device_timing());
    kelo::keep_window_responsive_while_retrying();
    backend_->plug(keyboard_at("/sim/a", "Board A"));
    MainWindow& window = open_window();
    kelo::sim::SimOptions slow = keyboard_at("/sim/b", "Board B");
    slow.faults.drop_every = 2; // every second request needs a retry, with its pause
    backend_->plug(slow);
    window.on_click_refresh();
    kelo::UncaughtHook hook(false);
    QSignalSpy errors(&hook, &kelo::UncaughtHook::exception_raised);

    // While Board B loads, a list without Board A that asks to reopen the
    // selected device arrives (it is delivered during a retry pause).
    const kelo::DeviceList devices = window.autorefresh().devices();
    // The shot is armed before the selection changes but cannot fire until events are processed.
    // The window as context cancels it should the window go first.
    QTimer::singleShot(1, &window, [&] {
        kelo::DeviceList without_a;
        for (const auto& device : devices)
            if (device->desc().path != "/sim/a")
                without_a.push_back(device);
        // The list reuses the existing device objects and leaves out Board A; true is the request
        // to reopen the selected device.
        emit window.autorefresh().devices_updated(without_a, true);
    });
    // Returns once Board B has loaded, so the list arrives inside this call. Taken at once, it
    // would close the device under the load that is still running.
    window.combobox_devices()->setCurrentIndex(1);

    EXPECT_EQ(errors.count(), 0);
    // Board B finished loading; the list was taken afterwards.
    const auto* entry = dynamic_cast<kelo::KeloKeyboard*>(window.autorefresh().current_device().get());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->desc().path, QByteArray("/sim/b"));
    ASSERT_NE(entry->keyboard(), nullptr);
    // One key on 4 layers: the full count shows that the load ran to its end and was not cut short
    // by the list.
    EXPECT_EQ(entry->keyboard()->layout().size(), 4u);
    // Then the list is taken, and the device it asks to reopen is reopened.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.combobox_devices()->count() == 1; }, 10000));
    // Checked again because the postponed list is handled while qWaitFor() runs the event loop, so
    // an error from it could not have shown in the first check.
    EXPECT_EQ(errors.count(), 0);
}

// A keyboard's own menus become tabs of their own after Lighting, titled by
// the menus, while their conditions hold.
TEST_F(MainWindowTest, TheKeyboardsMenusAreTabsTitledByThem)
{
    auto options = kelo::test::stock_via_keyboard(keyboard_at("/sim/a", "Board A"), 12);
    options.definition =
        kelo::test::read_data(QStringLiteral("corpus/definitions-v3/cipulot__ec_60x__ec_60x_matrix.json"));
    options.vendor_id = 0x6369;
    options.product_id = 0x6C01;
    backend_->plug(options);
    MainWindow& window = open_window();
    window.autorefresh().load_via_stack(kelo::test::via_collection_for(options));
    window.on_click_refresh();
    QStringList texts;
    for (int i = 0; i < window.tabs()->count(); ++i)
        texts << window.tabs()->tabText(i);
    // Tap Dance, Combos and QMK Settings of this definition ask for a firmware version no control reads.
    EXPECT_EQ(texts, (QStringList{"Keymap", "Layout", "Macros", "Lighting", "Indicators", "Switch Configuration",
                                  "Gaming Features", "System", "Matrix tester"}));
}

// A second definition loaded while the offline keyboard is selected opens it on that definition at once, with no
// Refresh and no error: every editor draws the new keyboard.
TEST_F(MainWindowTest, ASecondDummyDefinitionReopensTheSelectedDummyOnIt)
{
    MainWindow& window = open_window();
    const auto key_count = [&] {
        const kelo::Keyboard* keyboard = window.autorefresh().current_device()->keyboard();
        return keyboard ? keyboard->keys().size() : size_t{0};
    };
    {
        kelo::FileDialogAnswers files{QStringLiteral(KELO_SOURCE_DIR "/resources/demo/demo_keyboard.json")};
        window.on_load_dummy();
    }
    ASSERT_NE(window.autorefresh().current_device(), nullptr);
    const size_t demo_keys = key_count();
    const std::shared_ptr<kelo::KeloDevice> first = window.autorefresh().current_device();

    kelo::MessageBoxAnswers boxes;
    {
        kelo::FileDialogAnswers files{QStringLiteral(KELO_TEST_DATA_DIR "/definition/small.json")};
        window.on_load_dummy();
    }
    ASSERT_NE(window.autorefresh().current_device(), nullptr);
    EXPECT_NE(window.autorefresh().current_device(), first) << "the entry was opened anew";
    EXPECT_NE(key_count(), demo_keys);
    EXPECT_TRUE(boxes.shown().empty());
}

// A small keyboard (listed first) and a full-size one with a number pad and an encoder.
void plug_small_and_full(kelo::sim::SimBackend& backend)
{
    kelo::sim::SimOptions small = kelo::test::sim_options_for("definition/small.json");
    small.path = "/sim/a-small";
    backend.plug(small);
    kelo::sim::SimOptions full = kelo::test::sim_options_for("corpus/definitions/keychron__q6__iso_encoder.json");
    full.path = "/sim/b-full";
    backend.plug(full);
}

// Every widget of a page where its layouts put it, as a map from the widget to its place in the window.
std::map<const QWidget*, QRect> placements(QWidget* page)
{
    std::map<const QWidget*, QRect> out;
    for (const QWidget* widget : page->findChildren<QWidget*>())
        if (widget->isVisible())
            out[widget] = QRect(widget->mapTo(page->window(), QPoint(0, 0)), widget->size());
    return out;
}

// Redoes every layout of a page from scratch, as a resize of the window would.
void lay_out_again(QWidget* page)
{
    for (QLayout* layout : page->findChildren<QLayout*>())
        layout->invalidate();
    if (page->layout())
        page->layout()->activate();
    for (QWidget* widget : page->findChildren<QWidget*>())
        if (widget->layout())
            widget->layout()->activate();
    QApplication::processEvents();
}

// A full-size keyboard selected while another tab is current: once the Keymap tab is shown, the drawing has the
// full keyboard's size (or scrolls) and every widget of the page, the picker's buttons included, is where a fresh
// layout would put it, so the first click lands where the user aims.
TEST_F(MainWindowTest, AKeyboardSelectedWhileAnotherTabIsCurrentIsLaidOutWhenShown)
{
    plug_small_and_full(*backend_);
    MainWindow& window = open_window();
    window.show();
    window.on_click_refresh();
    ASSERT_EQ(current_path(), QByteArray("/sim/a-small"));
    QApplication::processEvents();

    window.tabs()->setCurrentIndex(1);
    QApplication::processEvents();
    window.combobox_devices()->setCurrentIndex(1);
    ASSERT_EQ(current_path(), QByteArray("/sim/b-full"));
    ASSERT_EQ(window.tabs()->tabText(window.tabs()->currentIndex()), QStringLiteral("Keymap"));
    QApplication::processEvents();

    kelo::KeyboardWidget* drawing = window.keymap_editor()->container();
    const auto* area = qobject_cast<QScrollArea*>(drawing->parentWidget()->parentWidget());
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(drawing->size(), drawing->sizeHint());
    const bool scrolls = area->horizontalScrollBar()->isVisible() || area->verticalScrollBar()->isVisible();
    EXPECT_TRUE(scrolls ||
                (area->viewport()->width() >= drawing->width() && area->viewport()->height() >= drawing->height()))
        << "drawing " << drawing->width() << "x" << drawing->height() << " in a viewport of "
        << area->viewport()->width() << "x" << area->viewport()->height() << " without scroll bars";

    QWidget* page = window.tabs()->currentWidget();
    const auto shown = placements(page);
    lay_out_again(page);
    const auto fresh = placements(page);
    int moved = 0;
    for (const auto& [widget, place] : fresh) {
        const auto it = shown.find(widget);
        if (it == shown.end() || it->second != place)
            ++moved;
    }
    EXPECT_EQ(moved, 0) << "of " << fresh.size() << " widgets";
}

// The window stays within the screen whatever keyboard it shows, comes back to a smaller keyboard's size, and the
// keyboard scrolls (or shrinks) inside it instead; the tray opened at that size shows at least three rows of keys.
TEST_F(MainWindowTest, TheWindowStaysOnTheScreenAndShrinksBackForASmallerKeyboard)
{
    plug_small_and_full(*backend_);
    MainWindow& window = open_window();
    const QRect screen = window.screen()->availableGeometry();
    window.resize(screen.size() * 0.9);
    window.show();
    window.on_click_refresh();
    QApplication::processEvents();
    const QSize small_size = window.size();

    window.combobox_devices()->setCurrentIndex(1);
    ASSERT_EQ(current_path(), QByteArray("/sim/b-full"));
    QApplication::processEvents();
    EXPECT_LE(window.frameGeometry().width(), screen.width());
    EXPECT_LE(window.frameGeometry().height(), screen.height());
    EXPECT_LE(window.minimumSizeHint().width(), screen.width());
    EXPECT_LE(window.minimumSizeHint().height(), screen.height());
    EXPECT_EQ(window.size(), small_size) << "the keyboard scrolls in the window as it was";

    // The tray, opened over the full-size keyboard in a window of the default size, shows three whole rows of keys
    // at least, and the window does not grow for it.
    window.resize(kelo::WINDOW_WIDTH, kelo::WINDOW_HEIGHT);
    QApplication::processEvents();
    const QSize default_size = window.size();
    CountingTrayTarget selector;
    kelo::TabbedKeycodes::open_tray(&selector);
    QApplication::processEvents();
    std::set<int> rows;
    for (const kelo::SquareButton* button :
         named<kelo::TabbedKeycodes>(window, "keycode_tray")->findChildren<kelo::SquareButton*>())
        if (button->isVisible() && button->visibleRegion().boundingRect().size() == button->size())
            rows.insert(button->mapTo(&window, QPoint(0, 0)).y());
    EXPECT_GE(rows.size(), 3u);
    EXPECT_EQ(window.size(), default_size);
    kelo::TabbedKeycodes::close_tray();
    QApplication::processEvents();
    window.resize(small_size);

    window.combobox_devices()->setCurrentIndex(0);
    QApplication::processEvents();
    EXPECT_EQ(window.size(), small_size);
}

} // namespace

namespace {

// The program's own window opens its first keyboard only once it has been painted, saying meanwhile which
// keyboard it waits for: a keyboard that is slow to answer keeps nothing from appearing.
TEST_F(MainWindowTest, TheFirstKeyboardOpensAfterTheWindowIsPaintedAndIsNamedMeanwhile)
{
    const auto sim = backend_->plug(keyboard_at("/sim/a", "Board A"));
    window_ = std::make_unique<MainWindow>(appctx_, std::make_unique<kelo::AutorefreshThreadWeb>(), nullptr,
                                           MainWindow::FirstOpen::AfterFirstPaint);
    MainWindow& window = *window_;

    EXPECT_TRUE(window.first_open_pending());
    EXPECT_EQ(selector_items(), QStringList{"Kelo Board A"});
    EXPECT_EQ(window.autorefresh().current_device(), nullptr) << "the keyboard was opened before the window showed";
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Opening Kelo Board A..."));

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.first_open_pending(); }, 5000));
    ASSERT_NE(window.autorefresh().current_device(), nullptr);
    EXPECT_NE(window.autorefresh().current_device()->keyboard(), nullptr);
    EXPECT_TRUE(window.statusBar()->currentMessage().isEmpty()) << window.statusBar()->currentMessage().toStdString();
}

} // namespace

namespace {

// The demo keyboard is drawn whole, without scroll bars, in a window of the default size, and in a shorter one
// the picker below it gives up its height first, down to its minimum, whichever keycodes it shows: a picker that
// kept a page's height squeezed the drawing into scroll bars (seen under X) in a window that had room for both.
TEST_F(MainWindowTest, TheKeyboardIsDrawnWholeWhileThePickerBelowItCanGiveWay)
{
    backend_->plug(kelo::test::EditorFixture::demo_keyboard());
    MainWindow& window = open_window();
    window.resize(kelo::WINDOW_WIDTH, kelo::WINDOW_HEIGHT);
    window.show();
    window.on_click_refresh();
    QApplication::processEvents();
    ASSERT_EQ(window.current_tab()->editor(), window.keymap_editor());
    kelo::KeyboardWidget* keyboard = window.keymap_editor()->container();
    auto* area = qobject_cast<QScrollArea*>(keyboard->parentWidget()->parentWidget());
    ASSERT_NE(area, nullptr);
    kelo::TabbedKeycodes* picker = window.keymap_editor()->tabbed_keycodes();
    for (const kelo::KeycodeFilter filter : {kelo::keycode_filter_any, kelo::keycode_filter_masked}) {
        SCOPED_TRACE(filter == kelo::keycode_filter_any ? "every keycode" : "masked");
        picker->set_keycode_filter(filter);
        for (const int height : {kelo::WINDOW_HEIGHT, 720, 680, 600}) {
            SCOPED_TRACE(height);
            window.resize(kelo::WINDOW_WIDTH, height);
            QApplication::processEvents();
            EXPECT_GE(picker->height(), picker->minimumSizeHint().height());
            const bool whole = area->viewport()->height() >= keyboard->sizeHint().height() &&
                               area->viewport()->width() >= keyboard->sizeHint().width();
            if (height == kelo::WINDOW_HEIGHT || picker->height() > picker->minimumSizeHint().height()) {
                EXPECT_TRUE(whole) << area->viewport()->height() << " of " << keyboard->sizeHint().height();
                EXPECT_FALSE(area->verticalScrollBar()->isVisible());
                EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
            }
        }
    }
}

} // namespace
