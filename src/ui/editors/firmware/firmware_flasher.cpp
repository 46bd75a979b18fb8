#include "ui/editors/firmware/firmware_flasher.h"

#include "core/devices/kelo_device.h"
#include "core/firmware/firmware_package.h"
#include "core/protocol/keyboard.h"
#include "ui/editor_host.h"
#include "ui/file_dialog.h"
#include "ui/uncaught_hook.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QToolButton>
#include <QtEndian>

#include <chrono>
#include <utility>

namespace kelo {

namespace {

QString tr_flasher(const char* text)
{
    return QCoreApplication::translate("Flasher", text);
}

const FileDialogRequest FIRMWARE_FILE_OPEN{FileDialogRequest::Mode::Open, QStringLiteral("kfw"),
                                           QStringLiteral("Kelo Firmware (*.kfw)")};

// Local date and time with microseconds: "2026-12-16 00:01:12.123456".
QString log_time()
{
    const auto now = std::chrono::system_clock::now();
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    // QDateTime holds no more than milliseconds, so it supplies the text down to the seconds and
    // the fraction is added below. Both come from one clock reading and therefore belong together.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(micros / 1000);
    // The remainder is padded to six digits: 45 microseconds past the second give ".000045".
    return local.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.")) +
           QStringLiteral("%1").arg(micros % 1000000, 6, 10, QLatin1Char('0'));
}

} // namespace

FirmwareFlasher::FirmwareFlasher()
{
    path_edit_ = new QLineEdit();
    // The path is set by the file dialog alone, so the field and selected_firmware_path_ stay the
    // same.
    path_edit_->setReadOnly(true);
    select_button_ = new QToolButton();
    select_button_->setText(tr_flasher("Select file..."));
    auto* file_row = new QHBoxLayout();
    file_row->addWidget(path_edit_);
    file_row->addWidget(select_button_);

    log_view_ = new QPlainTextEdit();
    log_view_->setReadOnly(true);
    log_view_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    restore_box_ = new QCheckBox(tr_flasher("Restore current layout after flashing"));
    restore_box_->setChecked(true);

    progress_bar_ = new QProgressBar();
    progress_bar_->setRange(0, 100);
    progress_bar_->setValue(0);
    flash_button_ = new QToolButton();
    flash_button_->setText(tr_flasher("Flash"));
    auto* flash_row = new QHBoxLayout();
    flash_row->addWidget(progress_bar_);
    flash_row->addWidget(flash_button_);

    addLayout(file_row);
    addWidget(log_view_);
    addWidget(restore_box_);
    addLayout(flash_row);

    connect(select_button_, &QToolButton::clicked, this,
            guarded("FirmwareFlasher::on_click_select_file", [this] { on_click_select_file(); }));
    connect(flash_button_, &QToolButton::clicked, this,
            guarded("FirmwareFlasher::on_click_flash", [this] { on_click_flash(); }));

    connect(&update_, &FirmwareUpdate::log_line, this, &FirmwareFlasher::log);
    // The fraction is scaled to the bar's range of 0 to 100 and cut, not rounded: 0.257 shows as
    // 25.
    connect(&update_, &FirmwareUpdate::progress, this,
            [this](double fraction) { progress_bar_->setValue(static_cast<int>(fraction * 100)); });
    connect(&update_, &FirmwareUpdate::started, this, &FirmwareFlasher::on_started);
    // The first argument is dropped: the tab ends an update the same way whatever it says.
    connect(&update_, &FirmwareUpdate::finished, this, [this](bool, bool refresh) { on_finished(refresh); });
}

bool FirmwareFlasher::valid() const
{
    return FirmwareUpdate::can_flash(device().get()) || (flash_log_kept_ && !device());
}

void FirmwareFlasher::rebuild(std::shared_ptr<KeloDevice> device)
{
    BasicEditor::rebuild(device);
    // The window is locked while an update runs; the refresh at its end
    // comes here again with the device it left behind.
    if (update_.running())
        return;
    if (!flash_log_kept_)
        log_view_->clear();
    const bool can_flash = FirmwareUpdate::can_flash(device.get());
    flash_button_->setEnabled(can_flash);
    if (!can_flash) {
        update_.set_device(nullptr);
        return;
    }
    disarm_for(device.get());
    update_.set_device(device);
    if (dynamic_cast<const KeloBootloader*>(device.get())) {
        log(QStringLiteral("Valid Kelo Bootloader device at %1").arg(QString::fromUtf8(device->desc().path)));
        restore_box_->hide();
    } else {
        log(QStringLiteral("Kelo keyboard detected"));
        restore_box_->show();
    }
}

void FirmwareFlasher::on_click_select_file()
{
    const QString path = choose_file(path_edit_->window(), FIRMWARE_FILE_OPEN);
    if (path.isEmpty())
        return;
    if (std::exchange(flash_log_kept_, false))
        log_view_->clear();
    selected_firmware_path_ = path;
    path_edit_->setText(path);
    selected_package_uid_.clear();
    try {
        selected_package_uid_ = parse_firmware_header(read_firmware_package(path)).uid;
    } catch (const FirmwareError&) {
        // Flash says what is wrong with it.
    }
    log(QStringLiteral("Firmware update package: %1").arg(path));
}

void FirmwareFlasher::on_click_flash()
{
    // A bootloader has no layout to save, whatever the hidden box holds.
    const bool restore = !dynamic_cast<const KeloBootloader*>(device().get()) && restore_box_->isChecked();
    if (flash_log_kept_)
        log_view_->clear();
    progress_bar_->setValue(0);
    if (update_.start(selected_firmware_path_, restore))
        flash_log_kept_ = true;
}

void FirmwareFlasher::disarm_for(const KeloDevice* device)
{
    const auto* entry = dynamic_cast<const KeloKeyboard*>(device);
    const Keyboard* keyboard = entry ? entry->keyboard() : nullptr;
    if (selected_firmware_path_.isEmpty() || selected_package_uid_.isEmpty() || !keyboard || !keyboard->keyboard_id())
        return;
    QByteArray uid(8, '\0');
    qToLittleEndian(*keyboard->keyboard_id(), uid.data());
    if (uid == selected_package_uid_)
        return;
    log(QStringLiteral("Firmware update package %1 was built for another device; select one for %2")
            .arg(selected_firmware_path_, device->title()));
    selected_firmware_path_.clear();
    selected_package_uid_.clear();
    path_edit_->clear();
}

void FirmwareFlasher::log(const QString& line)
{
    log_view_->appendPlainText(QStringLiteral("[%1] %2").arg(log_time(), line));
    // The newest line is the one to read, wherever the user had scrolled to.
    log_view_->verticalScrollBar()->setValue(log_view_->verticalScrollBar()->maximum());
}

void FirmwareFlasher::on_started()
{
    set_buttons_enabled(false);
    // Without a host no lock is taken. The flag records that, so on_finished() gives back exactly
    // what was taken, and a second start signal could not lock twice.
    if (has_host() && !holds_ui_lock_) {
        host().lock_ui();
        holds_ui_lock_ = true;
    }
}

void FirmwareFlasher::on_finished(bool refresh)
{
    set_buttons_enabled(true);
    if (holds_ui_lock_) {
        holds_ui_lock_ = false;
        host().unlock_ui();
    }
    if (refresh && has_host())
        host().refresh_devices();
}

void FirmwareFlasher::set_buttons_enabled(bool enabled)
{
    // The restore box is not locked: its state was read when the update was started, so a click
    // during the run changes nothing in it.
    select_button_->setEnabled(enabled);
    flash_button_->setEnabled(enabled);
}

} // namespace kelo
