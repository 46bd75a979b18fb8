#include "core/firmware/bootloader_protocol.h"

#include "core/devices/kelo_device.h"
#include "core/firmware/firmware_package.h"
#include "core/hid/device_gone.h"
#include "core/hid/device_lock.h"
#include "core/hid/input_queue.h"
#include "core/hid/transport.h"
#include "core/protocol/keyboard_id.h"
#include "core/util/error.h"

#include <QThread>

#include <algorithm>
#include <mutex>

namespace kelo {

namespace {

// Guards current_timing(). It is held only while the struct is copied or replaced, so no thread
// sleeps or waits for a device under it.
std::mutex timing_mutex;

FlashTiming& current_timing()
{
    static FlashTiming timing;
    return timing;
}

void pause_for(const FlashTiming& timing, int ms)
{
    if (timing.pause)
        timing.pause(ms);
    else if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
}

const char* const UNSET_UID_WARNING =
    "\n\n\n!!! WARNING !!!\nBootloader UID is not set, make sure to configure it before releasing production "
    "firmware\n!!! WARNING !!!\n\n";

// Reports queued before a query cannot answer it: a reply that came too
// late for an earlier, abandoned transfer would be read as this one's.
void drop_queued_reports(KeloDevice& device)
{
    // A device whose handle is no InputQueue has nothing drained. Otherwise reports are taken
    // until the first empty read, so the loop ends once the queue has run dry.
    auto* queue = dynamic_cast<InputQueue*>(device.dev());
    if (!queue)
        return;
    while (!queue->read_pending(KEBL_FRAME_LEN).isEmpty()) {
    }
}

// Sends a command frame and waits, within the limit, for its reply; empty
// when none came.
QByteArray ask(KeloDevice& device, uint8_t command, int timeout_ms)
{
    send_retries(device, kebl_command(command));
    return device.recv(KEBL_REPLY_LEN, timeout_ms);
}

FirmwareError unanswered(const char* what, int timeout_ms)
{
    return FirmwareError(QStringLiteral("Error: The bootloader did not answer the %1 query within %2")
                             .arg(QLatin1String(what), duration_text(timeout_ms)));
}

QByteArray query(KeloDevice& device, uint8_t command, int timeout_ms, const char* what)
{
    const QByteArray reply = ask(device, command, timeout_ms);
    if (reply.isEmpty())
        throw unanswered(what, timeout_ms);
    return reply;
}

const char* const INTERRUPTED_NOTE =
    "* The bootloader does not answer: a transfer to it was most likely interrupted, and it takes everything it "
    "gets as the rest of that image. Kelo fills it up and starts again once the bootloader answers. Should it never "
    "answer, unplug the keyboard and plug it back in (or switch it off and on), then flash again.";

// The version, once the bootloader answers: at once, or after the frames an
// interrupted transfer still waits for (each query is taken as one of them;
// nothing is started without the reboot command, and the next transfer
// writes the whole image anew).
QByteArray version_of(KeloDevice& device, const FlashTiming& timing, const FlashCallbacks& cb)
{
    const QByteArray version = ask(device, KEBL_CMD_VERSION, timing.reply_timeout_ms);
    if (!version.isEmpty())
        return version;
    cb.on_log(QString::fromLatin1(INTERRUPTED_NOTE));
    // In bursts, each followed by one short wait: a wait per frame would
    // make filling the largest image take minutes.
    constexpr int BURST = 64;
    for (int sent = 0; sent < FIRMWARE_MAX_BLOCKS; sent += BURST) {
        for (int i = 0; i < std::min(BURST, FIRMWARE_MAX_BLOCKS - sent); ++i)
            if (!send_retries(device, kebl_command(KEBL_CMD_VERSION)))
                throw FirmwareError("Error: The bootloader stopped taking frames. Unplug the keyboard and plug it "
                                    "back in (or switch it off and on), then flash again");
        if (!device.recv(KEBL_REPLY_LEN, timing.drain_reply_ms).isEmpty()) {
            cb.on_log(QStringLiteral("* The bootloader answers again; flashing from the start"));
            // The answers to the rest of the burst are not this transfer's.
            while (!device.recv(KEBL_REPLY_LEN, timing.drain_reply_ms).isEmpty()) {
            }
            return query(device, KEBL_CMD_VERSION, timing.reply_timeout_ms, "version");
        }
    }
    throw FirmwareError(QStringLiteral("Error: The bootloader did not answer the version query, nor any of %1 more. "
                                       "Unplug the keyboard and plug it back in (or switch it off and on), then "
                                       "flash again")
                            .arg(FIRMWARE_MAX_BLOCKS));
}

void transfer(KeloDevice& device, const QByteArray& bytes, bool enable_insecure, const FlashCallbacks& cb)
{
    const FlashTiming timing = flash_timing();
    FirmwarePackage package = parse_firmware_header(bytes);
    cb.on_log(QStringLiteral("* Firmware build date: %1 (UTC)").arg(firmware_build_time_text(package.build_time)));
    check_firmware_image(package);

    // The whole transfer is one batch: another program's query between two
    // frames would be taken for data.
    const DeviceLock hold(device.dev());
    drop_queued_reports(device);
    const QByteArray version = version_of(device, timing, cb);
    const int number = static_cast<uint8_t>(version[0]);
    cb.on_log(QStringLiteral("* Bootloader version: %1").arg(number));
    if (number > KEBL_MAX_VERSION)
        throw FirmwareError("Error: Unsupported bootloader version");

    const QByteArray uid = query(device, KEBL_CMD_UID, timing.reply_timeout_ms, "identifier");
    cb.on_log(QStringLiteral("* Kelo ID: %1").arg(keyboard_id_text(uid)));
    if (uid == QByteArray(FIRMWARE_UID_LEN, '\xff'))
        cb.on_log(QString::fromLatin1(UNSET_UID_WARNING));
    if (uid != package.uid)
        throw FirmwareError(QStringLiteral("Error: Firmware package was built for different device\n\texpected=%1\n\t"
                                           "got=%2")
                                .arg(keyboard_id_text(package.uid), keyboard_id_text(uid)));

    const QByteArray image = padded_firmware_image(package.image);
    package.image.clear();
    cb.on_log(QStringLiteral("Flashing..."));
    const auto blocks = static_cast<uint16_t>(image.size() / FIRMWARE_BLOCK_LEN);
    QByteArray count;
    count.append(static_cast<char>(blocks & 0xFF));
    count.append(static_cast<char>(blocks >> 8));
    send_retries(device, kebl_command(KEBL_CMD_START, count));
    const double total = image.size();
    for (int offset = 0; offset < image.size(); offset += FIRMWARE_BLOCK_LEN) {
        if (!send_retries(device, image.mid(offset, FIRMWARE_BLOCK_LEN)))
            throw FirmwareError("Error while sending data, firmware is corrupted");
        cb.on_progress((offset + FIRMWARE_BLOCK_LEN) / total);
    }
    // The protocol reads nothing back, but a bootloader that got every block
    // is listening for commands again: one that takes the query as a block
    // lost one on the way, and holds a shifted image it must not start.
    if (ask(device, KEBL_CMD_VERSION, timing.reply_timeout_ms).isEmpty())
        throw FirmwareError("Error: The bootloader did not get every frame of the image (one was lost on the way), "
                            "so the image was not started and the keyboard stays in its bootloader. Flash the package "
                            "again");

    cb.on_log(QStringLiteral("Rebooting..."));
    if (enable_insecure)
        send_retries(device, kebl_command(KEBL_CMD_INSECURE));
    send_retries(device, kebl_command(KEBL_CMD_REBOOT));
}

} // namespace

FlashTiming flash_timing()
{
    std::lock_guard lock(timing_mutex);
    return current_timing();
}

void set_flash_timing(FlashTiming timing)
{
    std::lock_guard lock(timing_mutex);
    current_timing() = std::move(timing);
}

// The old timing is saved in the initialiser, before the body replaces it. Nested scopes therefore
// unwind correctly, the innermost first.
ScopedFlashTiming::ScopedFlashTiming(FlashTiming timing) : previous_(flash_timing())
{
    set_flash_timing(std::move(timing));
}

ScopedFlashTiming::~ScopedFlashTiming()
{
    set_flash_timing(std::move(previous_));
}

QString duration_text(int ms)
{
    if (ms % 1000 != 0)
        return QStringLiteral("%1 ms").arg(ms);
    // 5000 gives "5 seconds", 1000 gives "1 second", and 1500 has already left above as "1500 ms".
    return ms == 1000 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(ms / 1000);
}

QByteArray kebl_command(uint8_t command, const QByteArray& arguments)
{
    return pad_for_kebl(QByteArrayLiteral("VC") + QByteArray(1, static_cast<char>(command)) + arguments);
}

bool send_retries(KeloDevice& device, const QByteArray& frame)
{
    if (frame.size() != KEBL_FRAME_LEN)
        throw Error("sending invalid data length");
    const FlashTiming timing = flash_timing();
    for (int attempt = 0; attempt < SEND_ATTEMPTS; ++attempt) {
        // Stays -1 when send throws OsError, so the exception takes the same retry path as a
        // negative result.
        int written = -1;
        try {
            written = device.send(frame);
        } catch (const DeviceGoneError&) {
            return false;
        } catch (const OsError&) {
            // As a failed write: the next attempt may get through.
        }
        if (written == KEBL_FRAME_LEN + 1)
            return true;
        if (written >= 0)
            return false;
        // No pause follows the last attempt: with the default 10 ms, 200 failed writes pause 199
        // times, about two seconds.
        if (attempt + 1 < SEND_ATTEMPTS)
            pause_for(timing, timing.send_retry_pause_ms);
    }
    return false;
}

void cmd_flash(KeloDevice& device, const QByteArray& package, bool enable_insecure, const FlashCallbacks& given)
{
    FlashCallbacks callbacks = given;
    if (!callbacks.on_log)
        callbacks.on_log = [](const QString&) {};
    if (!callbacks.on_progress)
        callbacks.on_progress = [](double) {};
    if (!callbacks.on_complete)
        callbacks.on_complete = [](const QString&) {};
    if (!callbacks.on_error)
        callbacks.on_error = [](const QString&) {};
    try {
        transfer(device, package, enable_insecure, callbacks);
    } catch (const FirmwareError& e) {
        callbacks.on_error(e.message());
        return;
    } catch (const std::exception& e) {
        // A failed read, a handle that is gone: the transfer ends here too.
        callbacks.on_error(QStringLiteral("Error: %1").arg(QString::fromUtf8(e.what())));
        return;
    } catch (...) {
        callbacks.on_error(QStringLiteral("Error: the transfer stopped on an unknown error"));
        return;
    }
    callbacks.on_complete(QString::fromLatin1(IMAGE_SENT));
}

} // namespace kelo
