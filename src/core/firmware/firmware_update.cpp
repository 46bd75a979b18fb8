/*
 * Drives an update as a chain of short steps on the object's event loop: start() checks the
 * package and queues prepare(), which sends a keyboard into its bootloader first or goes straight
 * to the transfer. device_ follows the hardware, from keyboard to bootloader and, when a layout is
 * restored, back to a keyboard, while layout_restore_ and uid_restore_ carry what the later steps
 * need. Waits go through search(), which needs search_deadline_ set beforehand. The transfer runs
 * on a FlashWorker, whose queued signals bring control back here. fail() and finish() both test
 * running_, so only the first end of an update is reported.
 */
#include "core/firmware/firmware_update.h"

#include "core/devices/kelo_device.h"
#include "core/firmware/bootloader_protocol.h"
#include "core/firmware/device_search.h"
#include "core/firmware/firmware_package.h"
#include "core/firmware/flash_worker.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/keyboard_id.h"
#include "core/protocol/layout_backup.h"
#include "core/protocol/protocol_layout_file.h"
#include "core/protocol/unlocker.h"

#include <nlohmann/json.hpp>

#include <QTimer>

namespace kelo {

namespace {

// The keyboard operations the update uses, all here: the layout as a file's
// bytes, the identifier, the jump, writing the layout back and the lock.
struct KeyboardSteps {
    // Read from the keyboard now: what another program wrote since the
    // keyboard was opened must survive the flash too.
    static QByteArray save_layout(Keyboard& keyboard) { return kelo::save_current_layout(keyboard); }
    static QByteArray uid(Keyboard& keyboard) { return keyboard.get_uid(); }
    static void jump_to_bootloader(Keyboard& keyboard) { kelo::reset(keyboard); }
    // The kelo:: qualifier is needed: an unqualified call would find this member itself and
    // recurse without end.
    static void restore_layout(Keyboard& keyboard, const QByteArray& layout) { kelo::restore_layout(keyboard, layout); }
    static void lock(Keyboard& keyboard) { keyboard.lock(); }
};

QString path_text(const KeloDevice& device)
{
    return QString::fromUtf8(device.desc().path);
}

} // namespace

FirmwareUpdate::FirmwareUpdate(QObject* parent)
    : QObject(parent), unlock_([](Keyboard& keyboard) { return Unlocker::unlock(keyboard); }),
      backup_folder_(automatic_backup_folder()),
      keyboard_definition_(std::make_unique<std::optional<nlohmann::ordered_json>>())
{
}

FirmwareUpdate::~FirmwareUpdate()
{
    // Destroying a QThread that still runs aborts the program, so the wait must come before the
    // members are destroyed.
    if (worker_)
        worker_->wait();
}

bool FirmwareUpdate::can_flash(const KeloDevice* device)
{
#ifdef __EMSCRIPTEN__
    Q_UNUSED(device);
    return false;
#else
    if (dynamic_cast<const KeloBootloader*>(device))
        return true;
    const auto* keyboard = dynamic_cast<const KeloKeyboard*>(device);
    // prepare_keyboard() dereferences keyboard() without a test of its own and relies on this
    // check having refused an entry where it is null.
    return keyboard && !dynamic_cast<const KeloDummyKeyboard*>(device) && keyboard->keyboard() &&
           keyboard->keyboard()->kebl();
#endif
}

void FirmwareUpdate::set_device(std::shared_ptr<KeloDevice> device)
{
    // Refused during an update because its steps and the worker use device_. Setting the same
    // entry again changes nothing, so a pending layout and the reopen flag survive it.
    if (running_ || device == device_)
        return;
    device_ = std::move(device);
    reopen_before_transfer_ = false;
    // A layout waits on the bootloader its keyboard left; that bootloader,
    // listed anew, keeps it.
    const auto* bootloader = dynamic_cast<const KeloBootloader*>(device_.get());
    // Another keyboard, a null device or a bootloader with a different identifier drops the
    // layout. Only the path of the backup is forgotten here; the file itself is not touched.
    if (layout_restore_ && !(bootloader && bootloader->get_uid() == uid_restore_)) {
        layout_restore_.reset();
        uid_restore_.clear();
        backup_path_.clear();
    }
}

void FirmwareUpdate::set_unlock(UnlockFn unlock)
{
    unlock_ = std::move(unlock);
}

void FirmwareUpdate::set_backup_folder(const QString& folder)
{
    backup_folder_ = folder;
}

void FirmwareUpdate::log(const QString& line)
{
    emit log_line(line);
}

bool FirmwareUpdate::start(const QString& package_path, bool restore_layout)
{
    if (running_)
        return false;
    if (package_path.isEmpty()) {
        log(QStringLiteral("Error: Please select a firmware update package"));
        return false;
    }
    if (!can_flash(device_.get())) {
        log(QStringLiteral("Error: There is no Kelo Bootloader or Kelo keyboard with a bootloader to flash"));
        return false;
    }
    try {
        package_ = read_firmware_package(package_path);
        // The whole package is checked before anything happens to the
        // keyboard: a package that cannot be flashed never sends it into
        // its bootloader.
        package_uid_ = check_firmware_package(package_).uid;
    } catch (const Error& e) {
        package_.clear();
        log(e.message());
        return false;
    }
    restore_requested_ = restore_layout;
    log(QStringLiteral("Preparing to flash..."));
    // Set before started() is emitted, so a slot that calls start() or set_device() from that
    // signal is already turned away.
    running_ = true;
    emit started();
    // Queued rather than called, so start() returns before the device is touched. With `this` as
    // context, the timer does not fire once the object is destroyed.
    QTimer::singleShot(0, this, [this] { guarded([this] { prepare(); }); });
    return true;
}

// Steps are entered from timers and queued slots, and an exception must not escape into Qt's event
// loop. If the step had already ended the update before throwing, fail() returns at once and
// nothing is reported twice.
void FirmwareUpdate::guarded(const std::function<void()>& step)
{
    try {
        step();
    } catch (const std::exception& e) {
        fail(QStringLiteral("Error: %1").arg(QString::fromUtf8(e.what())), false);
    } catch (...) {
        fail(QStringLiteral("Error: the update stopped on an unknown error"), false);
    }
}

void FirmwareUpdate::fail(const QString& message, bool refresh)
{
    if (!running_)
        return;
    log(message);
    // layout_restore_ is filled only after the jump, so a mismatched package or a refused jump
    // ends without this hint: the keyboard has not left.
    if (layout_restore_ && !backup_path_.isEmpty())
        log(QStringLiteral("The layout from before flashing is saved in %1; once the keyboard is back, load it "
                           "with \"Load saved layout...\" or run: %2")
                .arg(backup_path_, restore_backup_command(backup_path_)));
    finish(false, refresh);
}

void FirmwareUpdate::finish(bool success, bool refresh)
{
    if (!running_)
        return;
    // Cleared before the signal, so a slot on finished() sees running() as false and may call
    // start() again.
    running_ = false;
    package_.clear();
    emit finished(success, refresh);
}

void FirmwareUpdate::prepare()
{
    // A retry after a failed transfer has the bootloader in device_, so it skips
    // prepare_keyboard(), which would discard the layout still waiting to be restored.
    if (auto* keyboard = dynamic_cast<KeloKeyboard*>(device_.get()))
        prepare_keyboard(*keyboard);
    else
        begin_transfer();
}

void FirmwareUpdate::prepare_keyboard(KeloKeyboard& entry)
{
    layout_restore_.reset();
    uid_restore_.clear();
    backup_path_.clear();
    Keyboard& keyboard = *entry.keyboard();

    std::optional<QByteArray> layout;
    if (restore_requested_)
        log(QStringLiteral("Backing up current layout..."));
    // The identifier first: a package for another keyboard costs nothing
    // more than this one question.
    const QByteArray uid = KeyboardSteps::uid(keyboard);
    if (uid != package_uid_) {
        fail(QStringLiteral("Error: Firmware UID does not match keyboard UID. Check that you have the correct file"
                            "\n\tpackage=%1\n\tkeyboard=%2")
                 .arg(keyboard_id_text(package_uid_), keyboard_id_text(uid)),
             false);
        return;
    }
    if (restore_requested_)
        layout = KeyboardSteps::save_layout(keyboard);
    if (layout) {
        // Should the keyboard not come back, the layout must outlive this
        // program: it is kept as a file before the keyboard leaves.
        backup_path_ = save_automatic_backup(keyboard, entry.title(), backup_folder_);
        log(QStringLiteral("The current layout is saved in %1").arg(backup_path_));
    }
    unlock_(keyboard);
    log(QStringLiteral("Restarting in bootloader mode..."));
    *keyboard_definition_ = entry.override_json();
    // A refused jump is rethrown to guarded(), which ends the update with the entry still open and
    // no layout pending. Other errors of type Error fall through to the search, which settles
    // whether the keyboard did restart.
    try {
        KeyboardSteps::jump_to_bootloader(keyboard);
    } catch (const BootloaderJumpRefused&) {
        throw;
    } catch (const Error& e) {
        // The answer to the jump was lost, not necessarily the jump: the
        // keyboard may be in its bootloader already, and is looked for.
        log(QStringLiteral("The keyboard did not confirm the restart (%1); it may be in its bootloader already")
                .arg(e.message()));
    }
    // The old handle is closed before the search begins. uid_restore_ is set even when no layout
    // was requested, because look_for_bootloader() searches by it; an empty `layout` leaves
    // nothing pending.
    entry.close();
    layout_restore_ = layout;
    uid_restore_ = uid;
    look_for_bootloader();
}

// Arms one timer per attempt, so rounds do not nest on the stack. The first attempt comes after a
// full interval, and the deadline is tested only after an attempt has failed, so at least one is
// made. With an interval of 1000 ms and a limit of 2500 ms, attempts that take no time would run
// at 1000, 2000 and 3000 ms, and the third would give up. The timer's lambda copies both functions
// because the caller's temporaries are gone when it fires.
void FirmwareUpdate::search(const std::function<bool()>& found, const std::function<void()>& give_up)
{
    log(QStringLiteral("Looking for devices..."));
    QTimer::singleShot(flash_timing().search_interval_ms, this, [this, found, give_up] {
        guarded([&] {
            if (found())
                return;
            if (search_deadline_.hasExpired())
                give_up();
            else
                search(found, give_up);
        });
    });
}

void FirmwareUpdate::look_for_bootloader()
{
    search_deadline_.setRemainingTime(flash_timing().bootloader_search_ms);
    search(
        [this] {
            auto found = find_bootloader_with_uid(uid_restore_);
            if (!found)
                return false;
            log(QStringLiteral("Found Kelo Bootloader device at %1").arg(path_text(*found)));
            // Opened before it replaces device_: if open() throws, guarded() ends the update and
            // device_ remains the previous entry.
            found->open(std::nullopt);
            device_ = found;
            begin_transfer();
            return true;
        },
        [this] {
            fail(QStringLiteral("Error: No Kelo Bootloader with ID %1 appeared within %2 after the restart. The "
                                "keyboard may be waiting in its bootloader: flash it again once it is listed")
                     .arg(keyboard_id_text(uid_restore_), duration_text(flash_timing().bootloader_search_ms)),
                 true);
        });
}

void FirmwareUpdate::begin_transfer()
{
    // A bootloader listed but not opened yet, or one whose last transfer
    // failed (it may have gone and come back), gets a fresh handle.
    if (!device_->dev() || reopen_before_transfer_) {
        try {
            device_->open(std::nullopt);
        } catch (const Error& e) {
            fail(QStringLiteral("Error: The bootloader at %1 cannot be opened: %2. Select it again once it is "
                                "listed")
                     .arg(path_text(*device_), e.message()),
                 false);
            return;
        }
    }
    // Reached only when no reopening was needed or it succeeded; after a failed open the flag
    // stays set for the next try.
    reopen_before_transfer_ = false;
    // The last argument is true exactly when a layout waits to be written back, and the worker
    // hands it to cmd_flash() as enable_insecure.
    worker_ = std::make_unique<FlashWorker>(device_, package_, layout_restore_.has_value());
    // The worker emits from its own thread; queued connections run these handlers on this object's
    // thread instead, where the update's state can be used without locks.
    connect(worker_.get(), &FlashWorker::log_line, this, &FirmwareUpdate::log, Qt::QueuedConnection);
    connect(worker_.get(), &FlashWorker::progress, this, &FirmwareUpdate::progress, Qt::QueuedConnection);
    connect(worker_.get(), &FlashWorker::complete, this, &FirmwareUpdate::transfer_complete, Qt::QueuedConnection);
    connect(worker_.get(), &FlashWorker::error, this, &FirmwareUpdate::transfer_failed, Qt::QueuedConnection);
    worker_->start();
}

void FirmwareUpdate::end_worker()
{
    if (worker_) {
        // It has reported its end and returns at once.
        worker_->wait();
        worker_.reset();
    }
}

void FirmwareUpdate::transfer_failed(const QString& message)
{
    end_worker();
    // Set before fail(), because a slot on finished() may call set_device(), which clears the flag
    // for a different device.
    reopen_before_transfer_ = true;
    fail(message, false);
}

void FirmwareUpdate::transfer_complete(const QString& message)
{
    end_worker();
    log(message);
    emit progress(1.0);
    // This slot is called straight from the event loop, outside the guard of prepare() and
    // search(), so it needs its own.
    guarded([this] {
        // The bootloader has rebooted, or ignored the reboot: either way its
        // handle is done with.
        device_->close();
        wait_for_bootloader_to_leave();
    });
}

void FirmwareUpdate::wait_for_bootloader_to_leave()
{
    log(QStringLiteral("Waiting for the bootloader to start the new firmware..."));
    search_deadline_.setRemainingTime(flash_timing().bootloader_search_ms);
    search(
        [this] {
            // The test is inverted: the search succeeds when nothing is found. It uses
            // package_uid_ because uid_restore_ can be empty when a bootloader was flashed
            // directly, and an empty identifier matches nothing, which would look like a
            // bootloader that has left.
            if (find_bootloader_with_uid(package_uid_))
                return false;
            if (layout_restore_) {
                // Starts a second search with a deadline of its own; returning true below ends
                // this one. Without a layout to restore, the keyboard's return is not awaited.
                look_for_keyboard();
            } else {
                log(QStringLiteral("Done!"));
                finish(true, true);
            }
            return true;
        },
        [this] {
            fail(QStringLiteral("Error: The bootloader is still there %1 after the transfer: it did not take the "
                                "image (a frame was most likely lost on the way), and the keyboard waits in its "
                                "bootloader. Flash the package again")
                     .arg(duration_text(flash_timing().bootloader_search_ms)),
                 true);
        });
}

void FirmwareUpdate::look_for_keyboard()
{
    search_deadline_.setRemainingTime(flash_timing().keyboard_search_ms);
    search(
        [this] {
            auto found = find_keyboard_with_uid(uid_restore_);
            if (found)
                restore_onto(found);
            // True even when restore_onto() failed, since it has then ended the update itself and
            // searching on would be pointless.
            return found != nullptr;
        },
        [this] {
            fail(QStringLiteral("Error: The keyboard did not come back within %1 after flashing")
                     .arg(duration_text(flash_timing().keyboard_search_ms)),
                 true);
        });
}

void FirmwareUpdate::restore_onto(const std::shared_ptr<KeloKeyboard>& found)
{
    log(QStringLiteral("Found Kelo keyboard at %1").arg(path_text(*found)));
    device_ = found;
    // Caught here rather than in guarded() so that the message names the layout and a refresh is
    // requested. layout_restore_ is still set at that point, so fail() also tells where the backup
    // file is.
    try {
        // This is a newly discovered entry, so it is given the definition stored before the jump.
        found->open(*keyboard_definition_);
        log(QStringLiteral("Restoring saved layout..."));
        Keyboard& keyboard = *found->keyboard();
        KeyboardSteps::restore_layout(keyboard, *layout_restore_);
        KeyboardSteps::lock(keyboard);
        found->close();
    } catch (const std::exception& e) {
        fail(QStringLiteral("Error: The saved layout could not be written back: %1").arg(QString::fromUtf8(e.what())),
             true);
        return;
    }
    // Cleared before finish(), so restore_pending() is already false for slots on finished().
    // backup_path_ is kept and still names the saved file.
    layout_restore_.reset();
    uid_restore_.clear();
    log(QStringLiteral("Done!"));
    finish(true, true);
}

} // namespace kelo
