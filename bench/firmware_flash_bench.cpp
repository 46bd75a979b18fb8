// Firmware transfer against the simulated bootloader: the host's time to
// check and send a package with no device time at all, and a transfer at
// 1 ms per frame compared with the frames' own time.
// Run: build/bench/bench/firmware_flash_bench

#include "core/devices/kelo_device.h"
#include "core/firmware/bootloader_protocol.h"
#include "core/firmware/firmware_package.h"
#include "core/hid/hid_backend.h"
#include "sim/sim_backend.h"

#include <nlohmann/json.hpp>

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <chrono>

using namespace kelo;
using namespace kelo::sim;

namespace {

const QByteArray UID = QByteArray::fromHex("0102030405060708");

QByteArray image_of(qint64 length)
{
    QByteArray image(static_cast<int>(length), '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = static_cast<char>(i * 31 + 7);
    return image;
}

QString write_package(const QTemporaryDir& dir, const QByteArray& package)
{
    const QString path = dir.filePath(QStringLiteral("firmware.kfw"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(package);
    return path;
}

// A bootloader plugged anew (nothing received yet), opened.
std::shared_ptr<KeloBootloader> fresh_bootloader(const std::shared_ptr<SimBackend>& backend, int latency_ms)
{
    backend->unplug("/sim/bootloader");
    SimOptions options;
    options.bootloader = true;
    options.path = "/sim/bootloader";
    options.bootloader_uid = UID;
    options.faults.latency_ms = latency_ms;
    backend->plug(options);
    auto entry = std::make_shared<KeloBootloader>(backend->keyboard("/sim/bootloader")->descriptor());
    entry->open(std::nullopt);
    return entry;
}

bool flash(KeloBootloader& entry, const QByteArray& package)
{
    bool done = false;
    FlashCallbacks callbacks;
    callbacks.on_complete = [&](const QString&) { done = true; };
    cmd_flash(entry, package, false, callbacks);
    return done;
}

// Reading and checking a package of the largest size a package may have
// (10 MiB): the digest over the whole image is computed, then the image is
// refused, as it needs more blocks than the bootloader can count.
void BM_CheckTenMebibytePackage(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path =
        write_package(dir, make_firmware_package(UID, 0, image_of(FIRMWARE_PACKAGE_MAX_BYTES - FIRMWARE_HEADER_LEN)));
    for (auto _ : state) {
        try {
            check_firmware_package(read_firmware_package(path));
            state.SkipWithError("a package of 163839 blocks was accepted");
        } catch (const FirmwareError&) {
        }
    }
    state.SetBytesProcessed(state.iterations() * FIRMWARE_PACKAGE_MAX_BYTES);
}
BENCHMARK(BM_CheckTenMebibytePackage)->Unit(benchmark::kMillisecond)->Iterations(5);

// Read, check and send the largest image the bootloader takes (65535
// blocks, a 4 MiB package) to a bootloader without latency: the host's own
// time for the whole transfer.
void BM_CheckAndSendLargestPackage(benchmark::State& state)
{
    auto backend = std::make_shared<SimBackend>();
    set_hid_backend(backend);
    QTemporaryDir dir;
    const QString path =
        write_package(dir, make_firmware_package(UID, 0, image_of(qint64{FIRMWARE_MAX_BLOCKS} * FIRMWARE_BLOCK_LEN)));
    for (auto _ : state) {
        state.PauseTiming();
        auto entry = fresh_bootloader(backend, 0);
        state.ResumeTiming();
        if (!flash(*entry, read_firmware_package(path)))
            state.SkipWithError("the transfer failed");
    }
    state.SetBytesProcessed(state.iterations() * qint64{FIRMWARE_MAX_BLOCKS} * FIRMWARE_BLOCK_LEN);
    state.counters["frames"] = FIRMWARE_MAX_BLOCKS + 4;
    set_hid_backend(nullptr);
}
BENCHMARK(BM_CheckAndSendLargestPackage)->Unit(benchmark::kMillisecond)->Iterations(3);

// A transfer at 1 ms per frame, against the frames' own time: every frame
// (version and identifier queries, start, the blocks, reboot) costs the
// device 1 ms, so `ratio` is the whole transfer over frames x 1 ms.
void BM_TransferAtOneMillisecondPerFrame(benchmark::State& state)
{
    auto backend = std::make_shared<SimBackend>();
    set_hid_backend(backend);
    const auto blocks = static_cast<int>(state.range(0));
    const QByteArray package = make_firmware_package(UID, 0, image_of(qint64{blocks} * FIRMWARE_BLOCK_LEN));
    const int frames = blocks + 4;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto entry = fresh_bootloader(backend, 1);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        if (!flash(*entry, package))
            state.SkipWithError("the transfer failed");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["frames"] = frames;
    state.counters["ratio"] = seconds / static_cast<double>(state.iterations()) / (frames * 0.001);
    set_hid_backend(nullptr);
}
BENCHMARK(BM_TransferAtOneMillisecondPerFrame)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
