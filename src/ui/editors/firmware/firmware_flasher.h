#pragma once

#include "core/firmware/firmware_update.h"
#include "ui/basic_editor.h"

#include <QString>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QToolButton;

namespace kelo {

// The "Firmware updater" tab: chooses a firmware package and flashes it
// into a bootloader, or into a running keyboard whose definition declares
// the bootloader (saving its layout before and writing it back after, when
// the box is marked). The update itself is FirmwareUpdate's; the tab shows
// its log and progress, and keeps the window locked from started() to
// finished(), which FirmwareUpdate emits exactly once on every way out.
class FirmwareFlasher : public BasicEditor {
    Q_OBJECT
public:
    FirmwareFlasher();

    bool valid() const override;
    void rebuild(std::shared_ptr<KeloDevice> device) override;

    // "Select file..." and "Flash".
    void on_click_select_file();
    void on_click_flash();

    // Appends "[local date and time with microseconds] line" to the log.
    void log(const QString& line);

    // The log of the last flash is kept for the user to read (see flash_log_kept_).
    bool keeps_flash_log() const { return flash_log_kept_; }

    FirmwareUpdate& update() { return update_; }
    const QString& selected_firmware_path() const { return selected_firmware_path_; }
    QLineEdit* path_edit() const { return path_edit_; }
    QToolButton* select_button() const { return select_button_; }
    QPlainTextEdit* log_view() const { return log_view_; }
    QCheckBox* restore_box() const { return restore_box_; }
    QProgressBar* progress_bar() const { return progress_bar_; }
    QToolButton* flash_button() const { return flash_button_; }

private:
    void on_started();
    void on_finished(bool refresh);
    void set_buttons_enabled(bool enabled);
    // Forgets the selected package when `device` is a keyboard it was not
    // built for: another keyboard was selected since it was picked.
    void disarm_for(const KeloDevice* device);

    FirmwareUpdate update_;
    QString selected_firmware_path_;
    // The window lock taken at started(), given back at finished().
    bool holds_ui_lock_ = false;
    // The log of the last flash, the whole story of it, stays for the user
    // to read through every rebuild (the refreshes that follow a flash, the
    // keyboard going or coming back) until the user starts another flash or
    // picks another package. While it stays, the tab is shown even without
    // a device, so that no refresh takes its last message away.
    bool flash_log_kept_ = false;
    // The identifier the selected package was built for; empty when the
    // package could not be read.
    QByteArray selected_package_uid_;

    QLineEdit* path_edit_;
    QToolButton* select_button_;
    QPlainTextEdit* log_view_;
    QCheckBox* restore_box_;
    QProgressBar* progress_bar_;
    QToolButton* flash_button_;
};

} // namespace kelo
