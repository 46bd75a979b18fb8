// The "Firmware updater" tab in the window, against simulated keyboards and
// bootloaders: what it logs, that the window is locked for exactly the time
// of an update on every way out, and that the keyboard the update leaves
// behind is the one the window shows afterwards.

#include "core/devices/kelo_device.h"
#include "core/firmware/bootloader_protocol.h"
#include "core/firmware/firmware_package.h"
#include "support/flash_rig.h"
#include "support/sim_connection.h"
#include "ui/editors/firmware/firmware_flasher.h"
#include "ui/file_dialog.h"
#include "ui/main_window.h"
#include "ui/support/main_window_fixture.h"
#include "ui/widgets/rich_text_label.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QToolButton>

using kelo::test::named;

namespace {

using kelo::FileDialogAnswers;
using kelo::FirmwareFlasher;
using kelo::FirmwareUpdate;
using kelo::test::bootloader_trace;

// The keyboard id 0x5A1E0C0FFEE0B0A7 as the keyboard and its bootloader send it.
const QByteArray UID = QByteArray::fromHex("a7b0e0fe0f0c1e5a");

// 3 * 64 + 9 = 201 bytes, which need four blocks of 64 with the last one only partly filled; this
// is where "start 4" and "data x4" in the traces come from. Because i * 7 + 1 does not repeat
// within 256 steps, all bytes differ, and a lost or swapped block would change the image.
QByteArray image()
{
    QByteArray bytes(64 * 3 + 9, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + 1);
    return bytes;
}

class FirmwareFlasherTest : public kelo::test::MainWindowFixture {
protected:
    // A locked product keyboard whose definition declares the bootloader and
    // that restarts into it when asked; the window opens on it.
    void open_on_keyboard(const kelo::sim::SimFaults& bootloader_faults = {})
    {
        // Faults passed in apply to the bootloader that appears after the restart, not to the
        // keyboard itself.
        kelo::sim::SimOptions options = kelo::test::sim_options_for("definition/small.json");
        options.path = "/sim/keyboard";
        options.bootloader_after_reset = true;
        options.bootloader_faults = bootloader_faults;
        keyboard_ = backend_->plug(options);
        {
            // The keyboard's state is changed under its lock, and the braces release it before the
            // window starts talking to the device.
            auto lock = keyboard_->lock();
            keyboard_->state().keymap[0] = 0x29; // KC_ESCAPE, not the firmware's default
        }
        open_window().on_click_refresh();
        // Possible only once the window exists, because the update object belongs to its flasher
        // tab. The handler holds the unlock keys and counts its runs in unlocks_.
        flasher().update().set_unlock(kelo::test::holding_unlock(keyboard_, &unlocks_));
    }

    // Needs an open window; open_on_keyboard() or open_window() has to come first.
    FirmwareFlasher& flasher() const { return *window_->firmware_flasher(); }

    // The default id is the one the keyboard and its bootloader report, so the package fits them.
    QString package(const QByteArray& uid = UID, const char* name = "firmware.kfw")
    {
        const QString path = scratch_.filePath(QString::fromLatin1(name));
        QFile file(path);
        // A non-fatal check, because GoogleTest's ASSERT macros can only be used in functions that
        // return void.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kelo::make_firmware_package(uid, 0, image()));
        return path;
    }

    void select(const QString& path)
    {
        // Must be alive during the click, since the button asks for a path at once.
        FileDialogAnswers files{path};
        flasher().select_button()->click();
    }

    // Clicks "Flash" and waits (bounded) for the update's end, noting how
    // the window looked while it ran.
    void flash()
    {
        QSignalSpy finished(&flasher().update(), &FirmwareUpdate::finished);
        const auto seen = QObject::connect(&flasher().update(), &FirmwareUpdate::started, [this] {
            locked_while_running_ = window_->ui_lock_count() == 1 && !window_->tabs()->isEnabled() &&
                                    !flasher().flash_button()->isEnabled() && !flasher().select_button()->isEnabled();
        });
        flasher().flash_button()->click();
        if (flasher().update().running()) {
            ASSERT_TRUE(finished.wait(30000));
        }
        QObject::disconnect(seen);
    }

    // The log without its time stamps; each line must carry one.
    QStringList log_lines() const
    {
        static const QRegularExpression stamped(QStringLiteral(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{6}\] )"));
        QStringList lines;
        for (QString line : flasher().log_view()->toPlainText().split(QLatin1Char('\n'))) {
            const auto match = stamped.match(line);
            if (match.hasMatch())
                lines << line.mid(match.capturedLength());
            else if (!lines.isEmpty())
                lines.last() += QLatin1Char('\n') + line; // a message of several lines
            else
                ADD_FAILURE() << "log line without a time stamp: " << line.toStdString();
        }
        return lines;
    }

    QStringList tab_labels() const
    {
        QStringList labels;
        for (int i = 0; i < window_->tabs()->count(); ++i)
            labels << window_->tabs()->tabText(i);
        return labels;
    }

    kelo::ScopedTransportTiming transport_timing_{kelo::test::short_transport_timing()};
    // Shortens the waits of the flashing steps in the same way, for as long as the fixture lives.
    kelo::ScopedFlashTiming flash_timing_{kelo::test::FlashRig::short_flash_timing()};
    std::shared_ptr<kelo::sim::SimKeyboard> keyboard_;
    int unlocks_ = 0;
    bool locked_while_running_ = false;
};

TEST_F(FirmwareFlasherTest, AKeyboardIsFlashedAndComesBackInTheWindowWithItsLayout)
{
    open_on_keyboard();
    ASSERT_TRUE(tab_labels().contains(QStringLiteral("Firmware updater")));
    EXPECT_EQ(log_lines(), QStringList{QStringLiteral("Kelo keyboard detected")});
    EXPECT_FALSE(flasher().restore_box()->isHidden());
    EXPECT_TRUE(flasher().restore_box()->isChecked());

    const QString path = package();
    select(path);
    EXPECT_EQ(flasher().path_edit()->text(), path);
    flash();

    EXPECT_TRUE(locked_while_running_);
    EXPECT_EQ(window_->ui_lock_count(), 0);
    EXPECT_TRUE(window_->tabs()->isEnabled());
    EXPECT_TRUE(flasher().flash_button()->isEnabled());
    EXPECT_TRUE(flasher().select_button()->isEnabled());
    EXPECT_EQ(flasher().progress_bar()->value(), 100);
    EXPECT_EQ(unlocks_, 1);

    const auto plugged = backend_->history();
    ASSERT_EQ(plugged.size(), 3u) << "keyboard, bootloader, keyboard back";
    EXPECT_EQ(bootloader_trace(plugged[1]->request_log()),
              (QStringList{"uid", "version", "uid", "start 4", "data x4", "version", "insecure", "reboot"}));
    EXPECT_EQ(plugged[2]->state().keymap[0], 0x29);
    EXPECT_FALSE(plugged[2]->state().unlocked) << "locked again after the restore";

    // The hard refresh at the end reopened the keyboard in the window; the
    // log of the update stays readable above the line of that rebuild.
    ASSERT_NE(window_->autorefresh().current_device(), nullptr);
    EXPECT_EQ(window_->autorefresh().current_device()->desc().path, plugged[2]->descriptor().path);
    const QStringList lines = log_lines();
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("Kelo keyboard detected"));
    EXPECT_EQ(lines[1], QStringLiteral("Firmware update package: %1").arg(path));
    EXPECT_EQ(lines[2], QStringLiteral("Preparing to flash..."));
    EXPECT_TRUE(lines.contains(QStringLiteral("Restoring saved layout...")));
    EXPECT_EQ(lines[lines.size() - 2], QStringLiteral("Done!"));
    EXPECT_EQ(lines.last(), QStringLiteral("Kelo keyboard detected"));

    // The story of the flash stays through later refreshes too, until the user picks another package.
    window_->on_click_refresh();
    EXPECT_EQ(log_lines().mid(0, lines.size()), lines);
    EXPECT_EQ(log_lines().last(), QStringLiteral("Kelo keyboard detected"));
    select(package(UID, "next.kfw"));
    EXPECT_EQ(log_lines(),
              QStringList{QStringLiteral("Firmware update package: %1").arg(scratch_.filePath("next.kfw"))});
}

TEST_F(FirmwareFlasherTest, RefusalsBeforeTheStartLeaveTheWindowAsItWas)
{
    open_on_keyboard();
    // No package has been selected yet, so the update must be refused.
    flash();
    EXPECT_EQ(log_lines().last(), QStringLiteral("Error: Please select a firmware update package"));

    const QString large = scratch_.filePath(QStringLiteral("large.kfw"));
    {
        QFile file(large);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // One byte above the limit. The content is no valid package, but the size is what gets
        // reported.
        ASSERT_TRUE(file.resize(kelo::FIRMWARE_PACKAGE_MAX_BYTES + 1));
    }
    select(large);
    flash();
    EXPECT_EQ(log_lines().last(),
              QStringLiteral("Error: Firmware is too large. Check you've selected the correct file"));

    EXPECT_FALSE(locked_while_running_) << "never started";
    EXPECT_EQ(window_->ui_lock_count(), 0);
    EXPECT_TRUE(flasher().flash_button()->isEnabled());
    // Only the keyboard's own entry: no restart into the bootloader took place.
    EXPECT_EQ(backend_->history().size(), 1u) << "the keyboard never left";
}

TEST_F(FirmwareFlasherTest, AFailureUnlocksTheWindowWithoutRefreshAndKeepsTheBootloader)
{
    // The bootloader refuses the second data frame, for good.
    kelo::sim::SimFaults faults;
    // The first block is accepted, so the failure strikes with the image half written.
    faults.refuse_data_frame = 2;
    open_on_keyboard(faults);
    select(package());
    flash();

    EXPECT_TRUE(locked_while_running_);
    EXPECT_EQ(window_->ui_lock_count(), 0);
    EXPECT_TRUE(flasher().flash_button()->isEnabled());
    EXPECT_TRUE(log_lines().contains(QStringLiteral("Error while sending data, firmware is corrupted")));
    EXPECT_TRUE(flasher().update().restore_pending()) << "the saved layout waits for the retry";
    // The keyboard and the bootloader; without a completed update the keyboard does not come back
    // as a third entry.
    ASSERT_EQ(backend_->history().size(), 2u);
    // The update now holds the bootloader rather than the keyboard it started from, so a retry
    // addresses the device that is present.
    EXPECT_EQ(flasher().update().device()->desc().path, backend_->history()[1]->descriptor().path);
}

// After a transfer failed, the refreshes that follow (the bootloader listed, the keyboard going) keep its log,
// error and backup line included; the next attempt starts a log and a bar of its own.
TEST_F(FirmwareFlasherTest, AFailedFlashKeepsItsLogUntilTheNextAttempt)
{
    kelo::sim::SimFaults faults;
    faults.refuse_data_frame = 2;
    open_on_keyboard(faults);
    select(package());
    flash();
    const int bar_after_failure = flasher().progress_bar()->value();
    EXPECT_GT(bar_after_failure, 0);
    EXPECT_LT(bar_after_failure, 100);

    const auto kept = [this] {
        const QStringList lines = log_lines();
        return lines.contains(QStringLiteral("Error while sending data, firmware is corrupted")) &&
               lines.filter(QStringLiteral("The current layout is saved in ")).size() == 1;
    };
    ASSERT_TRUE(kept());
    window_->on_click_refresh();
    EXPECT_TRUE(kept()) << log_lines().join('\n').toStdString();
    EXPECT_EQ(log_lines().last(), QStringLiteral("Valid Kelo Bootloader device at /sim/keyboard") +
                                      QString::fromLatin1(kelo::sim::BOOTLOADER_PATH_SUFFIX));

    // The log follows its newest line, wherever the user had scrolled to.
    window_->tabs()->setCurrentIndex(tab_labels().indexOf(QStringLiteral("Firmware updater")));
    window_->show();
    for (int i = 0; i < 100; ++i)
        flasher().log(QStringLiteral("filler %1").arg(i));
    QApplication::processEvents();
    QScrollBar* scroll = flasher().log_view()->verticalScrollBar();
    scroll->setValue(0);
    flasher().log(QStringLiteral("newest"));
    EXPECT_GT(scroll->maximum(), 0);
    EXPECT_EQ(scroll->value(), scroll->maximum());

    int bar_at_start = -1;
    const auto seen = QObject::connect(&flasher().update(), &FirmwareUpdate::started,
                                       [&] { bar_at_start = flasher().progress_bar()->value(); });
    flash();
    QObject::disconnect(seen);
    EXPECT_EQ(bar_at_start, 0);
    const QStringList lines = log_lines();
    // Only this attempt is told (the bootloader, left mid-transfer, no longer answers).
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), QStringLiteral("Preparing to flash...")) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.filter(QStringLiteral("Error while sending data")).isEmpty());
    EXPECT_TRUE(lines.filter(QStringLiteral("filler")).isEmpty());
}

// The keyboard never comes back after the transfer: the window has no device left, and still shows the tab with
// what happened and where the layout went, above the no-device message; nothing can be flashed from it.
TEST_F(FirmwareFlasherTest, AKeyboardThatNeverComesBackLeavesTheTabWithItsMessage)
{
    kelo::sim::SimFaults faults;
    faults.never_come_back = true;
    open_on_keyboard(faults);
    select(package());
    flash();

    EXPECT_TRUE(window_->autorefresh().devices().empty());
    EXPECT_FALSE(named<kelo::RichTextLabel>(*window_, "no_devices_text")->isHidden());
    EXPECT_FALSE(window_->tabs()->isHidden());
    EXPECT_EQ(tab_labels(), QStringList{QStringLiteral("Firmware updater")});
    const QStringList lines = log_lines();
    EXPECT_FALSE(lines.filter(QStringLiteral("Error: The keyboard did not come back")).isEmpty())
        << lines.join('\n').toStdString();
    EXPECT_FALSE(lines.filter(QStringLiteral("The layout from before flashing is saved in")).isEmpty());
    EXPECT_FALSE(flasher().flash_button()->isEnabled());

    // A package picked now ends that story: the tab goes with the next refresh.
    select(package());
    window_->on_click_refresh();
    EXPECT_TRUE(window_->tabs()->isHidden());
}

// The keyboard a package was picked for goes, another one is selected: the tab forgets the package rather than
// offering to flash it into the wrong keyboard.
TEST_F(FirmwareFlasherTest, AnotherKeyboardSelectedForgetsThePackage)
{
    open_on_keyboard();
    const QString path = package();
    select(path);
    backend_->unplug(keyboard_->options().path);
    kelo::sim::SimOptions other = kelo::test::sim_options_for("definition/small.json");
    other.path = "/sim/other";
    other.keyboard_id = 0x1122334455667788ULL;
    backend_->plug(other);
    window_->on_click_refresh();

    ASSERT_NE(window_->autorefresh().current_device(), nullptr);
    EXPECT_EQ(window_->autorefresh().current_device()->desc().path, QByteArray("/sim/other"));
    EXPECT_TRUE(flasher().selected_firmware_path().isEmpty());
    EXPECT_TRUE(flasher().path_edit()->text().isEmpty());
    EXPECT_FALSE(log_lines().filter(QStringLiteral("was built for another device")).isEmpty());
    flash();
    EXPECT_EQ(log_lines().last(), QStringLiteral("Error: Please select a firmware update package"));

    // The keyboard it was built for, back again: a package picked for it stays.
    select(path);
    backend_->unplug("/sim/other");
    kelo::sim::SimOptions back = kelo::test::sim_options_for("definition/small.json");
    back.path = "/sim/keyboard";
    backend_->plug(back);
    window_->on_click_refresh();
    EXPECT_EQ(flasher().selected_firmware_path(), path);
}

TEST_F(FirmwareFlasherTest, ABootloaderSelectedDirectlyIsFlashedWithoutLayoutOrInsecureCommand)
{
    kelo::sim::SimOptions options;
    options.path = "/sim/bootloader";
    options.bootloader = true;
    auto bootloader = backend_->plug(options);
    open_window().on_click_refresh();

    EXPECT_EQ(tab_labels(), QStringList{QStringLiteral("Firmware updater")});
    EXPECT_EQ(log_lines(), QStringList{QStringLiteral("Valid Kelo Bootloader device at /sim/bootloader")});
    EXPECT_TRUE(flasher().restore_box()->isHidden());

    select(package());
    flash();

    EXPECT_TRUE(locked_while_running_);
    EXPECT_EQ(window_->ui_lock_count(), 0);
    EXPECT_EQ(bootloader_trace(bootloader->request_log()),
              (QStringList{"version", "uid", "start 4", "data x4", "version", "reboot"}));
    EXPECT_EQ(bootloader->state().flash_image, kelo::padded_firmware_image(image()));
}

} // namespace
