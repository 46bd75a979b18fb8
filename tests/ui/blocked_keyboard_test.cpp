/*
 * Runs the main window against simulated keyboards whose open call fails, and checks the text, the
 * install button and the device list it then shows. The simulated backend decides what is
 * attached, `udev_command_` stands in for the privileged install command, and the rules folder
 * lies in the fixture's scratch folder. What is plugged before `open_window()` is there for the
 * window's first look; a change made later shows only after a refresh, which a successful install
 * brings about by itself.
 */
#include "core/devices/udev_rules.h"
#include "support/main_window_fixture.h"
#include "ui/message_box.h"
#include "ui/widgets/rich_text_label.h"

#include <QFile>
#include <QPushButton>
#include <QTest>

using kelo::test::named;

namespace kelo {
namespace {

using test::keyboard_at;

// A keyboard that is there but refuses to be opened, as one without a udev
// rule does, in front of the window.
class BlockedKeyboard : public test::MainWindowFixture {
protected:
    // Returns the simulated keyboard so that a test can clear its fault later, while the window is
    // already open. The path is a parameter because two keyboards on one backend need different
    // ones.
    std::shared_ptr<sim::SimKeyboard> plug_blocked(const char* path = "/sim/kb")
    {
        sim::SimOptions options = keyboard_at(path, "Board");
        options.vendor_id = 0xFEED;
        options.product_id = 0x6060;
        // Turns up again in the window's text, after "cannot open it:".
        options.faults.open_error = QStringLiteral("Permission denied");
        return backend_->plug(options);
    }

    QString rule_dir() const { return scratch_.filePath(QStringLiteral("udev/etc")); }
};

TEST_F(BlockedKeyboard, TheWindowNamesTheKeyboardAndTheRuleItNeeds)
{
    plug_blocked();
    MainWindow& window = open_window();

    EXPECT_EQ(window.combobox_devices()->count(), 0);
    EXPECT_FALSE(named<kelo::RichTextLabel>(window, "no_devices_text")->isHidden());
    const QString text = named<kelo::RichTextLabel>(window, "no_devices_text")->text();
    // The ids are printed as four hex digits each: 0xFEED and 0x6060 become FEED:6060.
    EXPECT_TRUE(text.startsWith("Kelo found <b>Kelo Board</b> (FEED:6060, /sim/kb) but cannot open it: Permission "
                                "denied."))
        << text.toStdString();
    // The label's text is markup, so the rule line has to be compared in its escaped form; its
    // quotes would not match otherwise.
    EXPECT_TRUE(text.contains("<tt>" + udev_rule_line(0xFEED, 0x6060).toHtmlEscaped() + "</tt>")) << text.toStdString();
    EXPECT_TRUE(text.contains("\"Install udev rule...\" installs Kelo's rule with it")) << text.toStdString();
    EXPECT_FALSE(named<QPushButton>(window, "install_udev_rule")->isHidden());
}

TEST_F(BlockedKeyboard, TheButtonInstallsTheRuleAndTheKeyboardOpensOnceUdevAppliedIt)
{
    const auto keyboard = plug_blocked();
    // The recorded command does what pkexec and udev would: the file is in
    // place and the device node opens from now on.
    udev_command_ = [&](const QStringList& args) {
        // QFile::copy creates no folders and refuses to overwrite, so the folder must be made
        // first, and a second call of this command would fail here.
        EXPECT_TRUE(QDir().mkpath(rule_dir()));
        // The command's last two arguments are the source file and its destination.
        EXPECT_TRUE(QFile::copy(args.at(args.size() - 2), args.last()));
        keyboard->faults().open_error.reset();
        return 0;
    };
    MainWindow& window = open_window();
    ASSERT_FALSE(named<QPushButton>(window, "install_udev_rule")->isHidden());

    QTest::mouseClick(named<QPushButton>(window, "install_udev_rule"), Qt::LeftButton);

    // One click runs one command, so the user is asked for permission once.
    ASSERT_EQ(udev_calls_.size(), 1u);
    EXPECT_EQ(udev_calls_[0].first(), "pkexec");
    EXPECT_EQ(udev_calls_[0].last(), QDir(rule_dir()).filePath("60-kelo.rules"));
    QFile installed(QDir(rule_dir()).filePath("60-kelo.rules"));
    ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
    // The keyboard carries Kelo's marker: Kelo's own file covers it.
    EXPECT_EQ(QString::fromUtf8(installed.readAll()), kelo_udev_rules());
    // The refresh that followed found the keyboard and opened it.
    EXPECT_EQ(window.combobox_devices()->count(), 1);
    EXPECT_EQ(current_path(), QByteArray("/sim/kb"));
    EXPECT_TRUE(named<kelo::RichTextLabel>(window, "no_devices_text")->isHidden());
    EXPECT_TRUE(named<QPushButton>(window, "install_udev_rule")->isHidden());
}

TEST_F(BlockedKeyboard, ARefusedInstallIsShownAndNothingChanges)
{
    plug_blocked();
    // pkexec exits with 126 when the user dismisses its password dialog. Nothing is copied and the
    // fault stays, so the keyboard remains blocked.
    udev_command_ = [](const QStringList&) { return 126; };
    MainWindow& window = open_window();
    const QString before = named<kelo::RichTextLabel>(window, "no_devices_text")->text();
    // Has to exist before the install is tried, since it records the message boxes shown from then
    // on.
    MessageBoxAnswers boxes;

    window.install_udev_rule();

    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, QStringLiteral("the rule was not installed: permission was not given"));
    // The text and the button stay as they were, so the user can try again.
    EXPECT_EQ(named<kelo::RichTextLabel>(window, "no_devices_text")->text(), before);
    EXPECT_FALSE(named<QPushButton>(window, "install_udev_rule")->isHidden());
}

TEST_F(BlockedKeyboard, TheTextIsDifferentOnceKelosRuleIsInstalled)
{
    ASSERT_TRUE(QDir().mkpath(rule_dir()));
    QFile rule(QDir(rule_dir()).filePath("60-kelo.rules"));
    ASSERT_TRUE(rule.open(QIODevice::WriteOnly));
    // The file stays empty: its presence alone makes the window speak of an installed rule.
    rule.close();
    MainWindow& window = open_window();

    // Nothing attached: the rule is named instead of the advice to set one up.
    const QString nothing = named<kelo::RichTextLabel>(window, "no_devices_text")->text();
    // `fileName()` gives back the whole path the QFile was made with, so the text must name the
    // full path.
    EXPECT_TRUE(nothing.contains("Kelo's udev rule is installed (" + rule.fileName() + ")")) << nothing.toStdString();
    EXPECT_FALSE(nothing.contains("you need to set up a custom udev rule")) << nothing.toStdString();
    EXPECT_TRUE(named<QPushButton>(window, "install_udev_rule")->isHidden());

    // A blocked keyboard: the rule does not apply to it yet.
    plug_blocked();
    window.on_click_refresh();
    const QString blocked = named<kelo::RichTextLabel>(window, "no_devices_text")->text();
    EXPECT_TRUE(blocked.contains("Kelo's udev rule is installed (" + rule.fileName() +
                                 "), but it does not let you open this keyboard yet. Unplug the keyboard and plug it "
                                 "in again."))
        << blocked.toStdString();
    EXPECT_TRUE(blocked.contains(udev_rule_line(0xFEED, 0x6060).toHtmlEscaped())) << blocked.toStdString();
    // A rule file in place hides the button only while no keyboard is blocked.
    EXPECT_FALSE(named<QPushButton>(window, "install_udev_rule")->isHidden());

    // Gone again: back to the text without a keyboard.
    backend_->unplug("/sim/kb");
    window.on_click_refresh();
    // Equal to the first text, so nothing about the blocked keyboard lingers.
    EXPECT_EQ(named<kelo::RichTextLabel>(window, "no_devices_text")->text(), nothing);
    EXPECT_TRUE(named<QPushButton>(window, "install_udev_rule")->isHidden());
}

TEST_F(BlockedKeyboard, AKeyboardThatOpensBesideABlockedOneIsShownAsUsual)
{
    plug_blocked("/sim/blocked");
    backend_->plug(keyboard_at("/sim/open", "Open"));
    MainWindow& window = open_window();

    // The blocked keyboard gets no entry in the list, and one that opens is enough to hide the
    // text and the button.
    EXPECT_EQ(window.combobox_devices()->count(), 1);
    EXPECT_EQ(current_path(), QByteArray("/sim/open"));
    EXPECT_TRUE(named<kelo::RichTextLabel>(window, "no_devices_text")->isHidden());
    EXPECT_TRUE(named<QPushButton>(window, "install_udev_rule")->isHidden());
}

} // namespace
} // namespace kelo
