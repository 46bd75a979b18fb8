// Opening a keyboard: the whole reload of a 104-key, 4-layer keyboard with 2
// encoders from the in-process simulator, through the real transport.
//   BM_OpenKeyboard/0: host CPU per open with no device latency.
//   BM_OpenKeyboard/1: 1 ms per report; the counter "wall_per_request_ms"
//     is the wall time divided by the number of requests, so 1.0 means the
//     open costs nothing beyond the device's own answering time.
//   BM_DeviceWaitAlone: what one 1 ms wait of the simulated device really
//     takes on this machine, waited as the simulator waits before each
//     report; the part of the ratio above that is the device's, not the
//     host's work.
// Run: build/bench/bench/keyboard_open_bench

#include "core/hid/transport.h"
#include "core/protocol/keyboard.h"
#include "full_size_keyboard.h"
#include "sim/device_latency.h"
#include "sim/sim_backend.h"

#include <benchmark/benchmark.h>

#include <chrono>

using namespace kelo;
using namespace kelo::sim;
using kelo::bench::full_size_definition;

namespace {

void BM_OpenKeyboard(benchmark::State& state)
{
    SimBackend backend;
    SimOptions options;
    options.definition = full_size_definition();
    options.layers = 4;
    options.faults.latency_ms = static_cast<int>(state.range(0));
    const auto keyboard = backend.plug(options);
    auto handle = backend.device();
    handle->open_path(options.path);

    uint64_t requests = 0;
    double wall_ms = 0;
    for (auto _ : state) {
        const uint64_t before = keyboard->request_count();
        const auto start = std::chrono::steady_clock::now();
        Keyboard connection(handle.get());
        connection.reload();
        wall_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        requests += keyboard->request_count() - before;
        keyboard->clear_request_log();
        if (connection.layout().size() != 4 * 104 || connection.encoder_layout().size() != 4 * 2 * 2) {
            state.SkipWithError("the keyboard did not load completely");
            break;
        }
    }
    const auto opens = static_cast<double>(state.iterations());
    state.counters["requests_per_open"] = static_cast<double>(requests) / opens;
    if (state.range(0) > 0) {
        state.counters["wall_per_request_ms"] =
            wall_ms / static_cast<double>(requests) / static_cast<double>(state.range(0));
    }
}
BENCHMARK(BM_OpenKeyboard)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenKeyboard)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_DeviceWaitAlone(benchmark::State& state)
{
    for (auto _ : state) {
        sim::wait_device_latency(1);
    }
}
BENCHMARK(BM_DeviceWaitAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(275);

} // namespace
