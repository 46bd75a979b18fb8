/*
 * Lets tests run a whole firmware update in-process against simulated devices, with timings cut to
 * milliseconds. The rig installs its backend for as long as it lives, plugs in a simulated
 * bootloader and writes packages to a scratch folder. run_flash() drives one update to its end and
 * gathers its signals and log, while the trace functions turn recorded requests into short texts
 * that a test can compare.
 */
#include "support/flash_rig.h"

#include "support/sim_connection.h"

#include "core/protocol/unlocker.h"

#include <QFile>
#include <QSignalSpy>

namespace kelo::test {

namespace {

DeviceTiming short_device_timing()
{
    DeviceTiming timing;
    timing.open_retry_pause_ms = 1;
    timing.uid_read_timeout_ms = 50;
    timing.pause = [](int) {};
    return timing;
}

} // namespace

FlashTiming FlashRig::short_flash_timing(int* pauses)
{
    FlashTiming timing;
    timing.send_retry_pause_ms = 10;
    timing.reply_timeout_ms = 100;
    timing.bootloader_search_ms = 300;
    timing.keyboard_search_ms = 300;
    timing.search_interval_ms = 10;
    // Returns at once and only counts the call. The pointer is kept, so the counter must outlive
    // the timing; null means no counting.
    timing.pause = [pauses](int) {
        if (pauses)
            ++*pauses;
    };
    return timing;
}

FlashRig::FlashRig()
    : transport_(short_transport_timing()), device_(short_device_timing()), flash_(short_flash_timing(&pauses))
{
    set_hid_backend(backend);
}

FlashRig::~FlashRig()
{
    set_hid_backend(nullptr);
}

std::shared_ptr<sim::SimKeyboard> FlashRig::plug_bootloader(const QByteArray& uid,
                                                            const std::function<void(sim::SimOptions&)>& adjust)
{
    sim::SimOptions options;
    options.bootloader = true;
    options.path = "/sim/bootloader";
    options.bootloader_uid = uid;
    // Runs last, so a test can override any of the values above, the path and uid included.
    if (adjust)
        adjust(options);
    return backend->plug(options);
}

QString FlashRig::write_package(const QByteArray& package, const QString& name)
{
    const QString path = scratch.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(package);
    // Returned even if the file could not be opened. The file is closed on leaving, so the caller
    // finds the package fully written.
    return path;
}

FirmwareUpdate::UnlockFn holding_unlock(const std::shared_ptr<sim::SimKeyboard>& sim, int* calls)
{
    return [sim, calls](Keyboard& keyboard) {
        ++*calls;
        {
            // Marks all unlock keys as held down; the inner block releases the lock before the
            // unlock starts.
            auto lock = sim->lock();
            for (const auto& key : sim->state().unlock_keys)
                sim->state().pressed.insert({key.first, key.second});
        }
        // Must stay alive until unlock() has returned, hence a named local.
        ScopedUnlockForm form(std::make_shared<PollingUnlockForm>(0, 1000));
        return Unlocker::unlock(keyboard);
    };
}

FlashRun run_flash(FirmwareUpdate& update, const QString& package, bool restore)
{
    FlashRun run;
    // Attached before start(), so that signals emitted during that call are caught too.
    QSignalSpy started(&update, &FirmwareUpdate::started);
    QSignalSpy finished(&update, &FirmwareUpdate::finished);
    const auto log =
        QObject::connect(&update, &FirmwareUpdate::log_line, [&run](const QString& line) { run.log << line; });
    const auto progress =
        QObject::connect(&update, &FirmwareUpdate::progress, [&run](double fraction) { run.progress << fraction; });
    run.started = update.start(package, restore);
    // If the update already finished inside start(), waiting would sit out the 30 seconds for a
    // second signal.
    if (run.started && finished.isEmpty())
        finished.wait(30000);
    // Both lambdas refer to the local `run`, while `update` lives on after this function.
    QObject::disconnect(log);
    QObject::disconnect(progress);
    run.started_signals = started.size();
    run.finished_signals = finished.size();
    if (!finished.isEmpty()) {
        run.success = finished.first().at(0).toBool();
        run.refresh = finished.first().at(1).toBool();
    }
    return run;
}

QStringList bootloader_trace(const std::vector<sim::SimRequest>& log)
{
    QStringList out;
    int data_left = 0;
    int data_run = 0;
    const auto end_run = [&] {
        if (data_run > 0)
            out << QStringLiteral("data x%1").arg(data_run);
        data_run = 0;
    };
    for (const sim::SimRequest& request : log) {
        const QByteArray frame = request.report.mid(1);
        // Checked before the prefix: data frames are known only by the count the start command
        // announced, so one that happens to begin with "VC" is still data. A start of 3, three
        // frames and a reboot give "start 3", "data x3", "reboot".
        if (data_left > 0) {
            --data_left;
            ++data_run;
            continue;
        }
        end_run();
        if (!frame.startsWith("VC") || frame.size() < 3) {
            out << QString::fromLatin1(frame.left(4).toHex());
            continue;
        }
        switch (static_cast<uint8_t>(frame[2])) {
        case KEBL_CMD_VERSION:
            out << QStringLiteral("version");
            break;
        case KEBL_CMD_UID:
            out << QStringLiteral("uid");
            break;
        case KEBL_CMD_START:
            // Low byte first: 0x02 then 0x01 announce 258 frames.
            data_left = static_cast<uint8_t>(frame[3]) | static_cast<uint8_t>(frame[4]) << 8;
            out << QStringLiteral("start %1").arg(data_left);
            break;
        case KEBL_CMD_REBOOT:
            out << QStringLiteral("reboot");
            break;
        case KEBL_CMD_INSECURE:
            out << QStringLiteral("insecure");
            break;
        default:
            out << QString::fromLatin1(frame.left(4).toHex());
        }
    }
    // Reports a run of data that the log ends in.
    end_run();
    return out;
}

QStringList keyboard_trace(const std::vector<sim::SimRequest>& log)
{
    QStringList out;
    for (const sim::SimRequest& request : log) {
        const QByteArray message = request.report.mid(1);
        // After 0xFE the second byte is needed to tell requests apart: FE 05 gives "fe05", while
        // 11 00 gives "11".
        out << QString::fromLatin1(message.left(static_cast<uint8_t>(message[0]) == 0xFE ? 2 : 1).toHex());
    }
    return out;
}

} // namespace kelo::test
