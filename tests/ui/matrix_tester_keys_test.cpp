// While the Matrix tester is the current tab, typing on the keyboard under test reaches nothing of the window,
// shortcuts included; a dialog that opens meanwhile still gets its own keys.

#include "support/main_window_fixture.h"
#include "ui/editors/matrix_test/matrix_test.h"
#include "ui/file_dialog.h"
#include "ui/message_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTabWidget>
#include <QTest>
#include <QWindow>

namespace {

using kelo::MainWindow;

// Plugs in a simulated keyboard and brings the real main window up on the tester tab, so that each
// test sends its keys to an active window in the same starting state.
class MatrixTesterKeysTest : public kelo::test::MainWindowFixture {
protected:
    MainWindow& open_on_the_tester()
    {
        // The board starts unlocked so that a Ctrl+L which got through would show up as a change
        // of state.
        kelo::sim::SimOptions options = kelo::test::keyboard_at("/sim/a", "Board A");
        options.unlocked = true;
        sim_ = backend_->plug(options);
        MainWindow& window = open_window();
        window.show();
        // EXPECT, not ASSERT: the fatal gtest macros return without a value, which a function
        // returning a reference cannot do.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        // The tab is looked up by its title, so its position may change. If no title matches, the
        // current tab stays as it was and the check after the loop reports it.
        for (int i = 0; i < window.tabs()->count(); ++i)
            if (window.tabs()->tabText(i) == QLatin1String("Matrix tester"))
                window.tabs()->setCurrentIndex(i);
        EXPECT_EQ(window.tabs()->tabText(window.tabs()->currentIndex()), QStringLiteral("Matrix tester"));
        return window;
    }

    std::shared_ptr<kelo::sim::SimKeyboard> sim_;
};

TEST_F(MatrixTesterKeysTest, TheWindowsShortcutsDoNothingWhileTheTesterIsCurrent)
{
    MainWindow& window = open_on_the_tester();
    kelo::FileDialogAnswers files;
    kelo::MessageBoxAnswers boxes;
    // Taken before the keys are sent, to compare with the device that is current afterwards.
    const auto opened = window.autorefresh().current_device();

    // Exit, Load saved layout, Lock, Reboot to bootloader, and a plain key.
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_Q, Qt::ControlModifier}, std::pair{Qt::Key_O, Qt::ControlModifier},
          std::pair{Qt::Key_L, Qt::ControlModifier}, std::pair{Qt::Key_B, Qt::ControlModifier},
          std::pair{Qt::Key_A, Qt::NoModifier}})
        QTest::keyClick(window.windowHandle(), key, modifiers);

    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(files.shown().empty());
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_FALSE(sim_->state().jumped_to_bootloader);
    EXPECT_TRUE(sim_->state().unlocked) << "locked by Ctrl+L";
    EXPECT_EQ(window.autorefresh().current_device(), opened);

    // On another tab the shortcuts work again.
    window.tabs()->setCurrentIndex(0);
    // Ctrl+Q sent in the same way now closes the window, which shows that the checks above did not
    // pass merely because the key events went nowhere.
    QTest::keyClick(window.windowHandle(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(MatrixTesterKeysTest, ADialogOverTheTesterGetsItsOwnKeys)
{
    open_on_the_tester();
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        QMessageBox box(QMessageBox::Question, QString(), QStringLiteral("Go on?"), QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        // open() returns at once, where exec() would block in its own event loop before the test
        // could send the key.
        box.open();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
        QTest::keyClick(box.windowHandle(), key);
        EXPECT_FALSE(box.isVisible()) << key;
        EXPECT_EQ(box.result(), key == Qt::Key_Escape ? QMessageBox::No : QMessageBox::Yes) << key;
    }
}

} // namespace
