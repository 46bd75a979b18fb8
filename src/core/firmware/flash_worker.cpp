/*
 * Runs cmd_flash() on the worker's thread and turns its callbacks into signals, thinning out
 * progress on the way.
 */
#include "core/firmware/flash_worker.h"

#include "core/devices/kelo_device.h"
#include "core/firmware/bootloader_protocol.h"

namespace kelo {

FlashWorker::FlashWorker(std::shared_ptr<KeloDevice> device, QByteArray package, bool enable_insecure, QObject* parent)
    : QThread(parent), device_(std::move(device)), package_(std::move(package)), enable_insecure_(enable_insecure)
{
}

void FlashWorker::run()
{
    int shown_percent = -1;
    FlashCallbacks callbacks;
    callbacks.on_log = [this](const QString& line) { emit log_line(line); };
    // Captures a local of run() by reference, which holds because cmd_flash() is called before
    // run() returns.
    callbacks.on_progress = [this, &shown_percent](double fraction) {
        // The cast truncates: 0.452 and 0.456 both give 45, so only the first is signalled.
        // Starting from -1 lets 0 percent through.
        const int percent = static_cast<int>(fraction * 100);
        if (percent != shown_percent) {
            shown_percent = percent;
            emit progress(fraction);
        }
    };
    callbacks.on_complete = [this](const QString& message) { emit complete(message); };
    callbacks.on_error = [this](const QString& message) { emit error(message); };
    cmd_flash(*device_, package_, enable_insecure_, callbacks);
    // The package can be large; it is not needed once the transfer ends.
    package_ = QByteArray();
}

} // namespace kelo
