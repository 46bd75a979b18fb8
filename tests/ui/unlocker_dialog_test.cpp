#include "core/devices/kelo_device.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/unlocker.h"
#include "support/main_window_fixture.h"
#include "support/sim_connection.h"
#include "ui/editors/keymap/keymap_editor.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/uncaught_hook.h"
#include "ui/unlocker_dialog.h"
#include "ui/widgets/keyboard_widget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QProgressBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

using kelo::MainWindow;
using kelo::MessageBoxAnswers;
using kelo::UnlockerDialog;

// A 1 x 3 keyboard whose first and last keys are the ones to hold.
kelo::sim::SimOptions locked_keyboard(int counter = 4)
{
    kelo::sim::SimOptions options;
    options.path = "/sim/locked";
    options.product = QStringLiteral("Locked");
    options.definition = R"({"matrix": {"rows": 1, "cols": 3}, "layouts": {"keymap": [["0,0", "0,1", "0,2"]]}})";
    options.layers = 1;
    options.unlock_keys = {{0, 0}, {0, 2}};
    options.unlock_counter = counter;
    return options;
}

// Runs `step` once the unlock dialog is open, from the dialog's own wait.
// The dialog's timer is stopped first, so the step polls by hand and sees
// every progress the keyboard reports.
class WhenDialogOpens : public QObject {
public:
    // Create it before the call that opens the dialog; that call does not return until the dialog
    // is over.
    explicit WhenDialogOpens(std::function<void(UnlockerDialog&)> step) : step_(std::move(step))
    {
        connect(&timer_, &QTimer::timeout, this, [this] {
            // Null while no modal widget is open and also when the open one is something else,
            // such as a message box; in both cases the next tick looks again.
            auto* dialog = qobject_cast<UnlockerDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                // Gives up the search after five seconds. The step then never runs, and ran stays
                // false.
                if (deadline_.hasExpired())
                    timer_.stop();
                return;
            }
            // Stopped before the step, which may process events itself; a further tick would
            // otherwise start the step a second time inside the first.
            timer_.stop();
            dialog->timer()->stop();
            ran = true;
            step_(*dialog);
        });
        timer_.start(1);
    }
    // Tests assert this first: the checks written inside a step prove nothing if the step was not
    // reached.
    bool ran = false;

private:
    std::function<void(UnlockerDialog&)> step_;
    QTimer timer_;
    QDeadlineTimer deadline_{5000};
};

class UnlockerDialogTest : public kelo::test::MainWindowFixture {
protected:
    // A keyboard that is gone fails its requests at once.
    kelo::ScopedTransportTiming transport_timing_{kelo::test::short_transport_timing()};

    // Plugs the keyboard in before the window exists and keeps it in sim_, so that hold() and the
    // tests work on the same keyboard the window has found.
    MainWindow& open_keyboard(kelo::sim::SimOptions options)
    {
        sim_ = backend_->plug(std::move(options));
        MainWindow& window = open_window();
        window.on_click_refresh();
        return window;
    }
    // Replaces the whole set of held keys: hold({{0, 0}}) after both were down lets go of {0, 2}.
    void hold(std::set<std::pair<int, int>> keys) { sim_->state().pressed = std::move(keys); }

    // Shared ownership keeps the state readable after the backend has unplugged the keyboard.
    std::shared_ptr<kelo::sim::SimKeyboard> sim_;
};

TEST_F(UnlockerDialogTest, ShowsTheKeysToHoldAndFillsAsTheCounterFalls)
{
    MainWindow& window = open_keyboard(locked_keyboard(4));
    std::vector<std::pair<int, int>> progress;
    QStringList labels;
    std::vector<bool> marked;
    int lock_count = 0;
    bool escape_kept_it_open = false;

    WhenDialogOpens when([&](UnlockerDialog& dialog) {
        lock_count = window.ui_lock_count();
        for (const QLabel* label : dialog.findChildren<QLabel*>())
            labels << label->text();
        for (const kelo::KeyWidget* key : dialog.keyboard_reference()->widgets())
            marked.push_back(key->on());
        EXPECT_DOUBLE_EQ(dialog.keyboard_reference()->get_scale(), 0.5);
        EXPECT_FALSE(dialog.keyboard_reference()->enabled());
        // The picture's keys are painted from the button colour; the dialog's
        // lighter background must not replace it, or the caps vanish into it.
        EXPECT_EQ(dialog.keyboard_reference()->palette().color(QPalette::Button),
                  QApplication::palette().color(QPalette::Button));
        EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowCloseButtonHint));
        EXPECT_TRUE(dialog.isModal());
        EXPECT_FALSE(window.tabs()->isEnabled());

        QTest::keyClick(&dialog, Qt::Key_Escape);
        QApplication::processEvents();
        escape_kept_it_open = dialog.isVisible() && dialog.result() == 0;

        const auto record = [&] {
            dialog.poll();
            progress.emplace_back(dialog.progress()->value(), dialog.progress()->maximum());
        };
        progress.emplace_back(dialog.progress()->value(), dialog.progress()->maximum());
        record(); // nothing held: the counter stays at 4
        hold({{0, 0}, {0, 2}});
        record(); // 3
        hold({{0, 0}});
        record(); // one key let go: still 3
        hold({{0, 0}, {0, 2}, {0, 1}});
        record(); // 2
        record(); // 1
        record(); // 0: unlocked, the dialog ends
    });
    const int result = kelo::Unlocker::unlock(*window.autorefresh().current_device()->keyboard());

    ASSERT_TRUE(when.ran);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(sim_->state().unlocked);
    EXPECT_EQ(labels, (QStringList{"In order to proceed, the keyboard must be set into unlocked mode.\nYou should only "
                                   "perform this operation on computers that you trust.",
                                   "To exit this mode, you will need to replug the keyboard\nor select Security->Lock "
                                   "from the menu.",
                                   "Press and hold the following keys until the progress bar below fills up:"}));
    EXPECT_EQ(marked, (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(escape_kept_it_open);
    EXPECT_EQ(lock_count, 1);
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{0, 1}, {0, 4}, {1, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}}));
    EXPECT_EQ(window.ui_lock_count(), 0);
    EXPECT_TRUE(window.tabs()->isEnabled());
    EXPECT_EQ(window.unlock_form().dialog(), nullptr);
}

TEST_F(UnlockerDialogTest, TheSecurityMenuUnlocksOnTheDialogsOwnTimer)
{
    auto options = locked_keyboard(3);
    // Held from the start, so no step is needed: the dialog's own timer does the three polls.
    options.pressed = {{0, 0}, {0, 2}};
    MainWindow& window = open_keyboard(options);
    // Set before the unlock, which does not return until the dialog is done.
    window.unlock_form().set_poll_interval(2);

    window.unlock_keyboard();

    EXPECT_TRUE(sim_->state().unlocked);
    EXPECT_EQ(window.ui_lock_count(), 0);
}

TEST_F(UnlockerDialogTest, AKeyboardThatVanishesEndsTheDialogWithAMessage)
{
    MainWindow& window = open_keyboard(locked_keyboard());
    MessageBoxAnswers boxes;
    WhenDialogOpens when([&](UnlockerDialog& dialog) {
        dialog.poll();
        backend_->unplug("/sim/locked");
        dialog.poll();
    });

    window.unlock_keyboard();

    ASSERT_TRUE(when.ran);
    EXPECT_EQ(window.unlock_form().dialog(), nullptr);
    // The keyboard left: the user is told that, once, rather than that it stopped answering.
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_TRUE(boxes.texts()[0].endsWith(QStringLiteral(" was unplugged, so nothing was written to it.")))
        << boxes.texts()[0].toStdString();
    // The window is usable again: unlocked, and it follows the device list.
    EXPECT_EQ(window.ui_lock_count(), 0);
    EXPECT_TRUE(window.combobox_devices()->isEnabled());
    window.on_click_refresh();
    EXPECT_EQ(window.combobox_devices()->count(), 0);
}

TEST_F(UnlockerDialogTest, RebootAfterAVanishedUnlockDoesNotTryTheJump)
{
    MainWindow& window = open_keyboard(locked_keyboard());
    MessageBoxAnswers boxes;
    WhenDialogOpens when([&](UnlockerDialog& dialog) {
        backend_->unplug("/sim/locked");
        dialog.poll();
    });

    // The keyboard is locked, so the reboot asks for the unlock first. That fails here, and the
    // jump must then be left out.
    window.reboot_to_bootloader();

    ASSERT_TRUE(when.ran);
    // Only the dialog's message: no second box for a jump that could not go out.
    EXPECT_EQ(boxes.shown().size(), 1u);
    EXPECT_FALSE(sim_->state().jumped_to_bootloader);
}

TEST_F(UnlockerDialogTest, WritingResetFromTheKeymapAsksForTheUnlockBeforeTheWrite)
{
    MainWindow& window = open_keyboard(locked_keyboard(2));
    kelo::KeymapEditor& editor = *window.keymap_editor();
    // The middle key, which is not one of the unlock keys; in a one-row keymap with one layer it
    // is also entry 1 of the simulated keymap.
    editor.container()->select(editor.container()->widgets()[1]);
    const uint16_t reset = sim_->state().reset_keycode();
    uint16_t key_while_asking = 0;

    WhenDialogOpens when([&](UnlockerDialog& dialog) {
        // Read while the dialog is open. If RESET had been written before asking, this would
        // already be the reset keycode.
        key_while_asking = sim_->state().keymap[1];
        hold({{0, 0}, {0, 2}});
        dialog.poll();
        dialog.poll();
    });
    // Returns once the dialog is over and the key written; the two polls in the step use up the
    // counter of 2.
    editor.set_key(QStringLiteral("RESET"));

    ASSERT_TRUE(when.ran);
    EXPECT_NE(key_while_asking, reset);
    EXPECT_TRUE(sim_->state().unlocked);
    EXPECT_EQ(sim_->state().keymap[1], reset);
}

TEST_F(UnlockerDialogTest, AKeyboardFoundMidUnlockIsTakenThroughItAndReadAgain)
{
    // Plugged in by hand instead of through open_keyboard, because the dialog already opens while
    // the window is being built, so the step has to be waiting before that.
    auto sim = backend_->plug(locked_keyboard(1));
    sim->state().unlock_in_progress = true;
    // One count left: a single poll with both keys held finishes the unlock.
    sim->state().unlock_counter = 1;
    sim->state().pressed = {{0, 0}, {0, 2}};
    WhenDialogOpens when([&](UnlockerDialog& dialog) { dialog.poll(); });

    MainWindow& window = open_window();

    ASSERT_TRUE(when.ran);
    EXPECT_TRUE(sim->state().unlocked);
    EXPECT_EQ(window.ui_lock_count(), 0);
    // The editor has a keymap to show, so the keyboard was read after the unlock had finished.
    EXPECT_TRUE(window.keymap_editor()->valid());
}

// Unplugged while the window takes it through the unlock it was found in: one box says so (not one for the
// dialog, one for the reload and one for the trace), and once the list is taken the window shows no keyboard.
TEST_F(UnlockerDialogTest, AKeyboardUnpluggedDuringTheUnlockItWasFoundInGivesOneBox)
{
    auto sim = backend_->plug(locked_keyboard(1));
    sim->state().unlock_in_progress = true;
    kelo::UncaughtHook hook;
    MessageBoxAnswers boxes;
    WhenDialogOpens when([&](UnlockerDialog& dialog) {
        backend_->unplug("/sim/locked");
        dialog.poll();
    });

    MainWindow& window = open_window();
    window.autorefresh().update();

    ASSERT_TRUE(when.ran);
    EXPECT_EQ(boxes.texts(), QStringList{"Kelo Locked was unplugged, so nothing was written to it."});
    EXPECT_EQ(window.ui_lock_count(), 0);
    EXPECT_EQ(window.combobox_devices()->count(), 0);
    EXPECT_EQ(window.autorefresh().current_device(), nullptr);
    EXPECT_EQ(boxes.shown().size(), 1u);
}

} // namespace
