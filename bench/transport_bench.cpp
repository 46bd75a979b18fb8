// Round trips of the transport against the simulated keyboard: in-process,
// and over the virtual folder contract's socket, plus a whole definition
// fetch. Run: build/bench/bench/transport_bench

#include "core/hid/transport.h"
#include "core/hid/virtual_backend.h"
#include "sim/sim_backend.h"
#include "sim/vhid_server.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <thread>
#include <unistd.h>

using namespace kelo;
using namespace kelo::sim;

namespace {

// The path is fixed at compile time through KELO_SOURCE_DIR, so the benchmarks need that source
// tree, with its test corpus, present at run time.
SimOptions corpus_keyboard()
{
    return options_for_definition_file(
        QStringLiteral(KELO_SOURCE_DIR "/tests/data/corpus/definitions/ai03__orbit_x__orbit_x.json"));
}

const QByteArray VERSION_REQUEST(1, '\x01');

void BM_HidSendInProcess(benchmark::State& state)
{
    SimBackend backend;
    SimOptions options = corpus_keyboard();
    // The benchmark argument, 0 or 1, becomes the simulated latency in milliseconds. It must be
    // set before plug() receives the options.
    options.faults.latency_ms = static_cast<int>(state.range(0));
    backend.plug(options);
    auto handle = backend.device();
    handle->open_path(options.path);
    // Only this loop is timed; plugging in and opening the device stay outside the measurement.
    for (auto _ : state)
        benchmark::DoNotOptimize(hid_send(*handle, VERSION_REQUEST, 20));
}
BENCHMARK(BM_HidSendInProcess)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// kelo-sim's server on a thread of this process, reached through the socket.
void BM_HidSendVirtualSocket(benchmark::State& state)
{
    QTemporaryDir root;
    SimKeyboard keyboard(corpus_keyboard());
    VhidServer server(keyboard, root.filePath(QStringLiteral("kb")));
    server.start();
    int stop[2];
    if (::pipe(stop) != 0) {
        state.SkipWithError("pipe failed");
        return;
    }
    // The thread uses server and stop by reference, so it must be joined before either goes out of
    // scope. Destroying a std::thread that is still joinable would terminate the program.
    std::thread serving([&] { server.run(stop[0]); });

    VirtualBackend backend(root.path());
    auto handle = backend.device();
    handle->open_path(server.descriptor().path);
    for (auto _ : state)
        benchmark::DoNotOptimize(hid_send(*handle, VERSION_REQUEST, 20));
    handle->close();

    const char byte = 0;
    // One byte on the pipe is the signal for run() to return, which lets join() finish. The pipe
    // ends are closed only after that, while nobody is using them.
    [[maybe_unused]] const ssize_t n = ::write(stop[1], &byte, 1);
    serving.join();
    ::close(stop[0]);
    ::close(stop[1]);
}
BENCHMARK(BM_HidSendVirtualSocket)->Unit(benchmark::kMicrosecond);

// Size query and every 32-byte block, as a connection's reload does.
void BM_DefinitionFetchInProcess(benchmark::State& state)
{
    SimBackend backend;
    SimOptions options = corpus_keyboard();
    auto keyboard = backend.plug(options);
    auto handle = backend.device();
    handle->open_path(options.path);
    int blocks = 0;
    for (auto _ : state) {
        const QByteArray size_reply = hid_send(*handle, QByteArray("\xFE\x01", 2), 20);
        uint32_t size = 0;
        // The size is little-endian, so the bytes are folded in from the last to the first: 34 12
        // 00 00 gives 0x1234, or 4660.
        for (int i = 3; i >= 0; --i)
            size = size << 8 | static_cast<uint8_t>(size_reply[i]);
        QByteArray data;
        // A size of 100 fetches blocks 0 to 3, the last starting at byte 96. A size of zero
        // fetches none.
        for (uint32_t block = 0; block * MSG_LEN < size; ++block) {
            QByteArray request("\xFE\x02", 2);
            // The block number follows the two command bytes, low byte first: block 258 is sent as
            // 02 01 00 00.
            for (int i = 0; i < 4; ++i)
                request.append(static_cast<char>(block >> (8 * i)));
            data += hid_send(*handle, request, 20);
        }
        // Rounds up to match the number of fetches above: 100 bytes give (100 + 31) / 32 = 4.
        blocks = static_cast<int>((size + MSG_LEN - 1) / MSG_LEN);
        benchmark::DoNotOptimize(data);
    }
    state.counters["blocks"] = blocks;
    state.counters["compressed_bytes"] = keyboard->state().compressed_definition.size();
}
BENCHMARK(BM_DefinitionFetchInProcess)->Unit(benchmark::kMicrosecond);

} // namespace
