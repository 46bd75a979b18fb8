// Full backup and full restore of a configured keyboard from the in-process
// simulator, through the real transport: 4 layers × 104 keys, 2 encoders,
// 16 macros using 900 bytes, 32 tap dances, 32 combos, 32 key overrides and
// 40 QMK settings.
//   BM_Backup/L: open the keyboard (the whole reload) and save_layout.
//   BM_Restore/L: restore_layout of the backup onto a blank keyboard with the
//     same definition, so that every entry differs and is written.
// L is the simulated device's latency per report in ms. The counter
// "requests" is the requests per operation; with L > 0, "wall_per_request"
// is the wall time divided by requests × L: 1.0 means the operation costs
// nothing beyond the device's own answering time. "wall_per_device_sleep"
// divides by what the simulator's wait measured just before really took.
// Run: build/bench/bench/layout_file_bench

#include "core/hid/transport.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/qmk_settings_definition.h"
#include "device_wait.h"
#include "full_size_keyboard.h"
#include "sim/sim_backend.h"

#include <benchmark/benchmark.h>

#include <QTemporaryFile>

#include <nlohmann/json.hpp>

#include <chrono>

using namespace kelo;
using namespace kelo::sim;

namespace {

constexpr int SETTINGS = 40;
constexpr int MACROS = 16;
constexpr int MACRO_BYTES = 900;
constexpr int ENTRIES = 32;

// A settings definition knowing qsids 1 to 40, two bytes each, installed
// for the whole program.
void install_settings_definition()
{
    static QTemporaryFile file;
    if (file.isOpen())
        return;
    nlohmann::ordered_json fields = nlohmann::ordered_json::array();
    for (int qsid = 1; qsid <= SETTINGS; ++qsid)
        fields.push_back(
            {{"qsid", qsid}, {"type", "integer"}, {"title", "setting"}, {"min", 0}, {"max", 60000}, {"width", 2}});
    const nlohmann::ordered_json document = {{"tabs", {{{"name", "All"}, {"fields", fields}}}}};
    file.open();
    file.write(QByteArray::fromStdString(document.dump()));
    file.flush();
    QmkSettingsDefinition::initialize(file.fileName());
}

SimOptions keyboard_options(bool configured, int latency_ms)
{
    SimOptions options;
    options.definition = bench::full_size_definition();
    options.layers = 4;
    options.unlocked = true;
    options.macro_count = MACROS;
    options.macro_memory = MACRO_BYTES;
    options.faults.latency_ms = latency_ms;
    std::vector<SimQmkSetting> settings;
    for (int qsid = 1; qsid <= SETTINGS; ++qsid)
        settings.push_back({static_cast<uint16_t>(qsid), 2, 100});
    options.qmk_settings = settings;
    if (configured) {
        // 16 texts ending in their zero byte fill the 900 bytes: 4 of 56
        // characters and 12 of 55.
        for (int m = 0; m < MACROS; ++m)
            options.macro_buffer += QByteArray(m < 4 ? 56 : 55, static_cast<char>('a' + m)) + '\0';
        options.dynamic = dynamic_entries_pattern(ENTRIES, ENTRIES, ENTRIES);
        options.layout_options = 1;
    } else {
        options.keymap = std::vector<uint16_t>{};
        options.encoders = std::vector<std::array<uint16_t, 2>>{};
        options.dynamic.tap_dance.resize(ENTRIES);
        options.dynamic.combo.resize(ENTRIES);
        options.dynamic.key_override.resize(ENTRIES);
    }
    return options;
}

struct Device {
    SimBackend backend;
    std::shared_ptr<SimKeyboard> sim;
    std::unique_ptr<HidHandle> handle;

    explicit Device(SimOptions options)
    {
        sim = backend.plug(std::move(options));
        handle = backend.device();
        handle->open_path(sim->options().path);
    }
};

// "wall_per_request" compares with the latency asked for;
// "wall_per_device_sleep" with what the device's sleeps measured just
// before really took, which leaves only the host's own cost above 1.
void report(benchmark::State& state, uint64_t requests, double wall_ms)
{
    const auto runs = static_cast<double>(state.iterations());
    state.counters["requests"] = static_cast<double>(requests) / runs;
    const auto latency = static_cast<int>(state.range(0));
    if (latency > 0) {
        const double per_request = wall_ms / static_cast<double>(requests);
        state.counters["wall_per_request"] = per_request / latency;
        state.counters["wall_per_device_sleep"] = per_request / bench::mean_device_wait_ms(latency);
    }
}

QByteArray configured_backup()
{
    Device device(keyboard_options(true, 0));
    Keyboard keyboard(device.handle.get());
    keyboard.reload();
    return save_layout(keyboard);
}

void BM_Backup(benchmark::State& state)
{
    install_settings_definition();
    Device device(keyboard_options(true, static_cast<int>(state.range(0))));
    uint64_t requests = 0;
    double wall_ms = 0;
    for (auto _ : state) {
        device.sim->clear_request_log();
        const auto start = std::chrono::steady_clock::now();
        Keyboard keyboard(device.handle.get());
        keyboard.reload();
        const QByteArray file = save_layout(keyboard);
        wall_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        requests += device.sim->request_count();
        benchmark::DoNotOptimize(file.data());
        if (keyboard.qmk_settings().settings().size() != SETTINGS || keyboard.tap_dance().entries().size() != ENTRIES) {
            state.SkipWithError("the keyboard did not load completely");
            break;
        }
    }
    report(state, requests, wall_ms);
}
BENCHMARK(BM_Backup)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Backup)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Restore(benchmark::State& state)
{
    install_settings_definition();
    const QByteArray file = configured_backup();
    uint64_t requests = 0;
    double wall_ms = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Device device(keyboard_options(false, static_cast<int>(state.range(0))));
        Keyboard keyboard(device.handle.get());
        keyboard.reload();
        device.sim->clear_request_log();
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        restore_layout(keyboard, file);
        wall_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        requests += device.sim->request_count();
        if (save_layout(keyboard) != file) {
            state.SkipWithError("the restore did not make the keyboard equal to the backup");
            break;
        }
    }
    report(state, requests, wall_ms);
}
BENCHMARK(BM_Restore)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Restore)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
