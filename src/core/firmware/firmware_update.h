#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kelo {

class FlashWorker;
class Keyboard;
class KeloDevice;
class KeloKeyboard;

// A whole firmware update of one device, as the "Firmware updater" tab and
// `kelo-cli flash` run it:
//
//   keyboard:   package checks, backup of the layout, identifier check,
//               automatic backup file, unlock, jump to the bootloader,
//               search for the bootloader by identifier, transfer on a
//               worker thread, search for the keyboard again, restore of
//               the layout, lock.
//   bootloader: package checks, transfer.
//
//     FirmwareUpdate update;
//     connect(&update, &FirmwareUpdate::started, ...);   // lock the window
//     connect(&update, &FirmwareUpdate::finished, ...);  // unlock, refresh
//     update.set_device(entry);
//     update.start(path, restore);
//
// start() refuses at once (a log line, no signals) when there is nothing to
// flash or the package cannot be flashed; otherwise it emits started() and
// the update runs from the event loop of the object's thread, each step
// bounded in time (FlashTiming), and ends with exactly one finished(), on
// every way out. The object must live on a thread with an event loop; the
// waits never block it.
//
// After a failed transfer the bootloader stays the device, and a layout
// saved before the jump stays waiting: starting again retries the transfer
// on it (reopening it first) and then restores that layout.
class FirmwareUpdate : public QObject {
    Q_OBJECT

public:
    // Runs the unlock procedure for the keyboard; its result is not
    // examined (a keyboard still locked refuses the jump).
    using UnlockFn = std::function<int(Keyboard&)>;

    explicit FirmwareUpdate(QObject* parent = nullptr);
    // Waits for a running transfer to end.
    ~FirmwareUpdate() override;

    // True for a bootloader, and for an opened keyboard whose definition
    // declares the bootloader; never in the web build.
    static bool can_flash(const KeloDevice* device);

    // The device the next start() flashes. Forgets a layout waiting to be
    // restored, unless `device` is the bootloader it waits on.
    void set_device(std::shared_ptr<KeloDevice> device);
    const std::shared_ptr<KeloDevice>& device() const { return device_; }

    // Default: Unlocker::unlock, which runs the installed unlock form.
    void set_unlock(UnlockFn unlock);
    // Default: automatic_backup_folder().
    void set_backup_folder(const QString& folder);

    // False, after logging why, when nothing was started: no package, no
    // device that can be flashed, an update already running, or a package
    // that cannot be flashed (too large, shorter than its header, wrong
    // signature, digest mismatch, empty or too many blocks).
    bool start(const QString& package_path, bool restore_layout);
    bool running() const { return running_; }

    // A layout saved before the keyboard left, not yet written back.
    bool restore_pending() const { return layout_restore_.has_value(); }
    // Where that layout was saved as a file; empty when none was.
    const QString& backup_path() const { return backup_path_; }

signals:
    void log_line(const QString& line);
    // Fraction of the image sent, 0 to 1.
    void progress(double fraction);
    // The update is under way: the window locks itself.
    void started();
    // The update ended; `refresh` asks for a hard refresh of the device
    // list (the device it worked on has changed or gone).
    void finished(bool success, bool refresh);

private:
    void log(const QString& line);
    // Runs one step; whatever it throws ends the update.
    void guarded(const std::function<void()>& step);
    void fail(const QString& message, bool refresh);
    void finish(bool success, bool refresh);

    void prepare();
    void prepare_keyboard(KeloKeyboard& entry);
    // Looks for a device once per search interval until `found` reports
    // it found one (and went on with it) or the search deadline has passed.
    void search(const std::function<bool()>& found, const std::function<void()>& give_up);
    void look_for_bootloader();
    // After a transfer: the bootloader leaving is the only sign that it took
    // the image whole and started it (the protocol reads nothing back).
    void wait_for_bootloader_to_leave();
    void look_for_keyboard();
    void begin_transfer();
    void transfer_complete(const QString& message);
    void transfer_failed(const QString& message);
    void restore_onto(const std::shared_ptr<KeloKeyboard>& keyboard);
    void end_worker();

    std::shared_ptr<KeloDevice> device_;
    UnlockFn unlock_;
    QString backup_folder_;
    QByteArray package_;
    QByteArray package_uid_;
    bool restore_requested_ = false;
    bool running_ = false;
    // The transfer on device_ failed: its handle may be dead.
    bool reopen_before_transfer_ = false;

    std::optional<QByteArray> layout_restore_;
    QByteArray uid_restore_;
    QString backup_path_;
    // The definition the keyboard was opened with, for opening it again;
    // held apart so that this header needs only the declaration of the JSON
    // type. Never null.
    std::unique_ptr<std::optional<nlohmann::ordered_json>> keyboard_definition_;

    QDeadlineTimer search_deadline_;
    std::unique_ptr<FlashWorker> worker_;
};

} // namespace kelo
