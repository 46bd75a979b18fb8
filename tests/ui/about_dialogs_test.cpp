/*
 * Checks the main window's two about boxes. The keyboard's is a modal dialog that the window holds
 * on to until the next call replaces it, so it is examined as a live widget; the program's is a
 * message box, examined through the request that was recorded for it. The first test plugs in a
 * simulated keyboard and refreshes, the second loads the demo definition from disk, and the third
 * plugs in nothing.
 */
#include "core/devices/kelo_device.h"
#include "core/devices/keyboard_info.h"
#include "support/main_window_fixture.h"
#include "support/sim_connection.h"
#include "ui/about_keyboard.h"
#include "ui/file_dialog.h"
#include "ui/main_window.h"
#include "ui/message_box.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

using kelo::test::named;

namespace {

using kelo::AboutKeyboard;
using kelo::MainWindow;
using kelo::MessageBoxAnswers;

class AboutDialogsTest : public kelo::test::MainWindowFixture {
protected:
    // A member rather than a local, so the short waits hold for the whole test body, including
    // connections the window opens itself.
    kelo::ScopedTransportTiming transport_timing_{kelo::test::short_transport_timing()};
};

TEST_F(AboutDialogsTest, TheKeyboardInformationShowsTheKeyboardsTextAndIsReplacedByTheNext)
{
    backend_->plug(kelo::test::keyboard_at("/sim/a", "Board A"));
    MainWindow& window = open_window();
    window.on_click_refresh();
    // Casting to a reference throws on a device of another type, so the test fails here instead of
    // comparing the wrong text.
    const auto& device = dynamic_cast<const kelo::KeloKeyboard&>(*window.autorefresh().current_device());

    window.about_keyboard();
    // QPointer turns null when its dialog is destroyed, which is how the replacement is detected
    // at the end.
    QPointer<AboutKeyboard> first = window.about_keyboard_dialog();
    ASSERT_NE(first, nullptr);
    // Shown and modal, and the call came back without waiting for it.
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(first->isModal());
    EXPECT_EQ(first->windowTitle(), QStringLiteral("About %1").arg(device.title()));
    EXPECT_EQ(first->text()->toPlainText(), kelo::keyboard_info_text(device));
    EXPECT_TRUE(first->text()->isReadOnly());
    EXPECT_EQ(first->text()->font().family(), QStringLiteral("monospace"));
    EXPECT_EQ(first->text()->font().styleHint(), QFont::TypeWriter);

    auto* buttons = first->findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    ASSERT_EQ(buttons->buttons().size(), 1);
    buttons->button(QDialogButtonBox::Ok)->click();
    // Ok only hides the dialog: the object must still exist here, and goes away with the next
    // about_keyboard() call.
    EXPECT_FALSE(first->isVisible());

    window.about_keyboard();
    EXPECT_EQ(first, nullptr) << "the next dialog replaces the one before";
    EXPECT_NE(window.about_keyboard_dialog(), nullptr);
}

TEST_F(AboutDialogsTest, TheDummyKeyboardShowsItselfAsSideloaded)
{
    MainWindow& window = open_window();
    kelo::FileDialogAnswers files{QStringLiteral(KELO_SOURCE_DIR "/resources/demo/demo_keyboard.json")};
    window.on_load_dummy();
    ASSERT_NE(window.autorefresh().current_device(), nullptr);
    ASSERT_TRUE(named<QAction>(window, "about_keyboard")->isVisible());

    // Goes through the action rather than calling about_keyboard(), so its wiring is covered too.
    named<QAction>(window, "about_keyboard")->trigger();

    ASSERT_NE(window.about_keyboard_dialog(), nullptr);
    const QString text = window.about_keyboard_dialog()->text()->toPlainText();
    // The newlines on both sides make this match a whole line, not part of a longer one.
    EXPECT_TRUE(text.contains(QStringLiteral("\nSideloaded JSON, Kelo functionality is disabled\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nTap Dance entries: unsupported - sideloaded keyboard\n")));
}

TEST_F(AboutDialogsTest, AboutKeloNamesTheVersionsTheLicenceAndTheSite)
{
    MainWindow& window = open_window();
    MessageBoxAnswers boxes;

    window.about_kelo();

    ASSERT_EQ(boxes.shown().size(), 1u);
    const kelo::MessageBoxRequest& box = boxes.shown()[0];
    EXPECT_EQ(box.title, QStringLiteral("About Kelo"));
    EXPECT_EQ(box.text_format, Qt::RichText);
    const QStringList lines = box.text.split(QStringLiteral("<br>"));
    // Stops the test before the indexing below could run past the end of a shorter text.
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("Kelo 0.7.3"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("C++20, "))) << lines[1].toStdString();
    // qVersion() gives the Qt version loaded at run time, which can differ from the one compiled
    // against.
    EXPECT_EQ(lines[2], QStringLiteral("Qt ") + QString::fromLatin1(qVersion()));
    EXPECT_TRUE(box.text.contains(QStringLiteral("GNU General Public License (GPL-2.0-or-later)")));
    EXPECT_TRUE(box.text.endsWith(QStringLiteral("<a href=\"https://kelo.app/\">https://kelo.app/</a>")));
}

} // namespace
