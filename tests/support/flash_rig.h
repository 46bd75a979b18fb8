#pragma once

#include "core/devices/device_timing.h"
#include "core/firmware/bootloader_protocol.h"
#include "core/firmware/firmware_package.h"
#include "core/firmware/firmware_update.h"
#include "core/hid/transport.h"
#include "sim/sim_backend.h"

#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace kelo::test {

// Everything a firmware update test needs: an in-process simulator the
// program sees as its HID backend, every wait shortened (a search gives up
// after a fraction of a second), and a scratch folder for packages and
// automatic backups.
class FlashRig {
public:
    FlashRig();
    ~FlashRig();
    FlashRig(const FlashRig&) = delete;
    FlashRig& operator=(const FlashRig&) = delete;

    // The timing the rig installs; `pauses` counts send_retries' pauses.
    static FlashTiming short_flash_timing(int* pauses = nullptr);

    // Plugs a bootloader of its own at /sim/bootloader answering `uid`, with `adjust` applied to its options.
    std::shared_ptr<sim::SimKeyboard> plug_bootloader(const QByteArray& uid,
                                                      const std::function<void(sim::SimOptions&)>& adjust = {});

    // Writes `package` into the scratch folder and returns its path.
    QString write_package(const QByteArray& package, const QString& name = QStringLiteral("firmware.kfw"));
    QString backup_folder() const { return scratch.filePath(QStringLiteral("backups")); }

    std::shared_ptr<sim::SimBackend> backend = std::make_shared<sim::SimBackend>();
    QTemporaryDir scratch;
    int pauses = 0;

private:
    ScopedTransportTiming transport_;
    ScopedDeviceTiming device_;
    ScopedFlashTiming flash_;
};

// What one FirmwareUpdate::start() led to.
struct FlashRun {
    bool started = false;
    int started_signals = 0;
    int finished_signals = 0;
    bool success = false;
    bool refresh = false;
    QStringList log;
    QList<double> progress;
};

// An unlock that holds the keys the keyboard names, as a person would, and
// then unlocks without a dialog; counts its calls in `calls`.
FirmwareUpdate::UnlockFn holding_unlock(const std::shared_ptr<sim::SimKeyboard>& sim, int* calls);

// Starts `update` and waits (bounded) for its end.
FlashRun run_flash(FirmwareUpdate& update, const QString& package, bool restore);

// The frames of a bootloader's request log, named: "version", "uid",
// "start N", "data xN" (consecutive data frames), "insecure", "reboot", or
// the frame's first bytes in hexadecimal.
QStringList bootloader_trace(const std::vector<sim::SimRequest>& log);

// The requests of a keyboard's request log as their command bytes in
// hexadecimal ("fe00" for an extension request, "0b" for a VIA one).
QStringList keyboard_trace(const std::vector<sim::SimRequest>& log);

} // namespace kelo::test
