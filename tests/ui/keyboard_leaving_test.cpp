// The window when the keyboard it works on goes away in the middle of
// something: a wait that runs the event loop, a dialog that stays open.

#include "box_watcher.h"
#include "core/keycodes/keycode.h"
#include "core/protocol/keyboard.h"
#include "support/main_window_fixture.h"
#include "ui/editors/keymap/keymap_editor.h"
#include "ui/message_box.h"
#include "ui/uncaught_hook.h"
#include "ui/unlocker_dialog.h"
#include "ui/widgets/keyboard_widget.h"
#include "ui/widgets/rich_text_label.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSemaphore>
#include <QTest>
#include <QTimer>

using kelo::test::named;

namespace {

using kelo::MainWindow;
using kelo::test::keyboard_at;

class KeyboardLeavingTest : public kelo::test::MainWindowFixture {
protected:
    MainWindow& open_shown()
    {
        MainWindow& window = open_window();
        window.unlock_form().set_poll_interval(5);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        return window;
    }

    // Selects the first key of the Keymap tab.
    void select_first_key(MainWindow& window)
    {
        kelo::KeyboardWidget* view = window.keymap_editor()->container();
        ASSERT_FALSE(view->widgets().empty());
        view->select(view->widgets().front());
    }

    // Runs `action` once as soon as `ready` holds, from the event loop.
    static void when(std::function<bool()> ready, std::function<void()> action)
    {
        auto* timer = new QTimer();
        QObject::connect(timer, &QTimer::timeout, timer, [timer, ready, action] {
            if (!ready())
                return;
            timer->stop();
            timer->deleteLater();
            action();
        });
        timer->start(2);
    }
};

// When the refresh finds the keyboard gone: while the unlock dialog still waits for the keys (the list is held
// back, the keyboard marked gone and the dialog ended), or only once the dialog ended on its failed poll and the
// box that follows is open (a list taken as soon as the window is unlocked used to free the keyboard under the
// write that asked for the unlock).
struct UnlockLeaveCase {
    const char* name;
    bool list_while_dialog_waits;
};

class KeyboardLeavingUnlock : public KeyboardLeavingTest, public testing::WithParamInterface<UnlockLeaveCase> {};

TEST_P(KeyboardLeavingUnlock, AKeyWriteWhoseUnlockLosesItsKeyboardWritesNothingAndSaysSoOnce)
{
    const auto sim = backend_->plug(keyboard_at("/sim/a", "Board A"));
    const std::vector<uint16_t> keymap = sim->state().keymap;
    MainWindow& window = open_shown();
    select_first_key(window);
    kelo::UncaughtHook hook;
    when([&] { return window.unlock_form().dialog() != nullptr; },
         [&] {
             backend_->unplug("/sim/a");
             // The refresh thread's list, sent before the window was locked.
             if (GetParam().list_while_dialog_waits)
                 emit window.autorefresh().devices_updated({}, true);
         });
    kelo::test::BoxWatcher watcher([&] { window.autorefresh().update(); });

    window.keymap_editor()->set_key(kelo::RESET_KEYCODE);

    ASSERT_EQ(watcher.boxes.size(), 1u);
    EXPECT_EQ(watcher.boxes[0].first_text.toStdString(), "Kelo Board A was unplugged, so nothing was written to it.");
    EXPECT_EQ(sim->state().keymap, keymap) << "nothing reached the keyboard";
    EXPECT_EQ(window.ui_lock_count(), 0);
    // The list that found the keyboard gone is taken once nothing waits any more.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.autorefresh().current_device() == nullptr; }, 5000));
    EXPECT_FALSE(named<kelo::RichTextLabel>(window, "no_devices_text")->isHidden());
}

INSTANTIATE_TEST_SUITE_P(Moments, KeyboardLeavingUnlock,
                         testing::Values(UnlockLeaveCase{"list_after_the_dialog", false},
                                         UnlockLeaveCase{"list_while_the_dialog_waits", true}),
                         [](const testing::TestParamInfo<UnlockLeaveCase>& info) {
                             return std::string(info.param.name);
                         });

// The any-keycode dialog is open over the Keymap tab when the keyboard goes: the dialog ends without writing,
// the user is told once, and the window takes input again (it used to stay blocked by a dialog nobody could see).
TEST_F(KeyboardLeavingTest, TheAnyKeycodeDialogEndsWhenItsKeyboardLeavesAndTheWindowTakesInputAgain)
{
    backend_->plug(keyboard_at("/sim/a", "Board A"));
    MainWindow& window = open_shown();
    select_first_key(window);
    kelo::UncaughtHook hook;
    window.keymap_editor()->on_any_keycode();
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    kelo::test::BoxWatcher watcher;

    backend_->unplug("/sim/a");
    window.autorefresh().update();

    EXPECT_TRUE(QTest::qWaitFor([&] { return !watcher.boxes.empty() && !QApplication::activeModalWidget(); }, 5000));
    ASSERT_EQ(watcher.boxes.size(), 1u);
    EXPECT_EQ(watcher.boxes[0].first_text.toStdString(), "Kelo Board A was unplugged, so nothing was written to it.");
    EXPECT_EQ(window.autorefresh().current_device(), nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // Ctrl+Q reaches the window's menu and closes it.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(window.isVisible());
}

} // namespace

namespace {

// A refresh thread whose first poll has reported its list (queued to the GUI thread) before start() returns: the
// window's own first refresh then comes second, as it often did at start-up.
class FirstPollFirst : public kelo::AutorefreshThread {
public:
    FirstPollFirst() : kelo::AutorefreshThread(std::chrono::hours(1)) {}
    void start() override
    {
        kelo::AutorefreshThread::start();
        polled_.acquire();
    }

protected:
    void body() override
    {
        update(true, false);
        polled_.release();
        wait_for_stop(std::chrono::hours(1));
    }

private:
    QSemaphore polled_;
};

TEST_F(KeyboardLeavingTest, StartUpOpensTheFirstKeyboardOnceWhenTheRefreshThreadPollsFirst)
{
    const auto sim = backend_->plug(keyboard_at("/sim/a", "Board A"));
    kelo::MessageBoxAnswers boxes;
    window_ = std::make_unique<MainWindow>(appctx_, std::make_unique<FirstPollFirst>());
    const auto opened = window_->autorefresh().current_device();
    ASSERT_NE(opened, nullptr);
    const uint64_t requests = sim->request_count();
    ASSERT_GT(requests, 0u);

    // The thread's list is delivered now; it is older than the one the window took.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();

    EXPECT_EQ(window_->autorefresh().current_device(), opened);
    EXPECT_EQ(sim->request_count(), requests) << "the keyboard was opened again";
    EXPECT_TRUE(boxes.shown().empty());
}

} // namespace

namespace {

// Within one poll the keyboard goes and a device comes back at the same path: the same keyboard plugged in again
// (its old handle is dead) or another one (it must not be shown with the old one's layout). Either is opened anew.
TEST_F(KeyboardLeavingTest, ADeviceBackAtTheSamePathBeforeTheNextPollIsOpenedAnew)
{
    struct Case {
        const char* what;
        const char* product;
        const char* definition;
        size_t keys;
    };
    const Case cases[] = {
        {"the same keyboard", "Board A", R"({"matrix": {"rows": 1, "cols": 1}, "layouts": {"keymap": [["0,0"]]}})", 1},
        {"another keyboard", "Board B",
         R"({"matrix": {"rows": 1, "cols": 3}, "layouts": {"keymap": [["0,0", "0,1", "0,2"]]}})", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        backend_->plug(keyboard_at("/sim/a", "Board A"));
        MainWindow& window = open_window();
        const auto before = window.autorefresh().current_device();
        ASSERT_NE(before, nullptr);

        backend_->unplug("/sim/a");
        kelo::sim::SimOptions options = keyboard_at("/sim/a", c.product);
        options.definition = c.definition;
        const auto sim = backend_->plug(options);
        window.autorefresh().update();

        const auto after = window.autorefresh().current_device();
        ASSERT_NE(after, nullptr);
        EXPECT_NE(after, before);
        EXPECT_EQ(after->title(), QStringLiteral("Kelo ") + QLatin1String(c.product));
        ASSERT_NE(after->keyboard(), nullptr);
        EXPECT_EQ(after->keyboard()->keys().size(), c.keys);
        // Edits reach the device that is there now.
        window.keymap_editor()->container()->select(window.keymap_editor()->container()->widgets().front());
        window.keymap_editor()->set_key(QStringLiteral("KC_Q"));
        EXPECT_EQ(sim->state().keymap[0], kelo::Keycode::deserialize(QStringLiteral("KC_Q")));
        window_.reset();
        backend_->unplug("/sim/a");
    }
}

} // namespace
