// CPU cost of the background device refresh while nothing changes: the
// refresh thread polls once a second for the whole run, and the process's
// CPU time (all threads, from getrusage) is compared with the wall time.
//
//   idle_refresh_bench                      30 s per case
//   KELO_BENCH_SECONDS=5 idle_refresh_bench shorter runs
//
// Cases: 0 and 1 simulated keyboards served by kelo-sim over the virtual
// folder contract (the keyboard passes the raw HID test on every poll, which
// opens and closes its socket), and -1 for hidapi on this machine.

#include "core/devices/autorefresh.h"
#include "core/hid/hidapi_backend.h"
#include "core/hid/virtual_backend.h"

#include <benchmark/benchmark.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <memory>

namespace {

using namespace kelo;

// Counts enumerations, so the report shows the thread really polled.
class CountingBackend : public HidBackend {
public:
    explicit CountingBackend(std::shared_ptr<HidBackend> inner) : inner_(std::move(inner)) {}
    std::vector<HidDescriptor> enumerate() override
    {
        ++enumerations;
        return inner_->enumerate();
    }
    std::unique_ptr<HidHandle> device() override { return inner_->device(); }

    std::atomic<int> enumerations{0};

private:
    std::shared_ptr<HidBackend> inner_;
};

double cpu_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

int run_seconds()
{
    const int seconds = qEnvironmentVariableIntValue("KELO_BENCH_SECONDS");
    return seconds > 0 ? seconds : 30;
}

std::unique_ptr<QProcess> start_sim(const QString& folder)
{
    auto sim = std::make_unique<QProcess>();
    sim->start(QStringLiteral(KELO_BINARY_DIR "/src/sim/kelo-sim"),
               {"--dir", folder, "--definition",
                QStringLiteral(KELO_SOURCE_DIR "/tests/data/corpus/definitions/4pplet__aekiso60_rev_a.json")});
    if (!sim->waitForStarted(10000) || !sim->waitForReadyRead(10000) || !sim->readAll().contains("ready")) {
        return nullptr;
    }
    return sim;
}

void BM_IdleRefresh(benchmark::State& state)
{
    const int keyboards = static_cast<int>(state.range(0));
    QTemporaryDir root;
    std::vector<std::unique_ptr<QProcess>> sims;
    std::shared_ptr<HidBackend> inner;
    if (keyboards < 0) {
        inner = std::make_shared<HidapiBackend>();
    } else {
        inner = std::make_shared<VirtualBackend>(root.path());
        for (int i = 0; i < keyboards; ++i) {
            auto sim = start_sim(root.filePath(QStringLiteral("kb%1").arg(i)));
            if (!sim) {
                state.SkipWithError("kelo-sim did not start");
                return;
            }
            sims.push_back(std::move(sim));
        }
    }
    auto backend = std::make_shared<CountingBackend>(inner);
    set_hid_backend(backend);

    for (auto _ : state) {
        const double cpu_before = cpu_seconds();
        const auto wall_before = std::chrono::steady_clock::now();
        {
            Autorefresh autorefresh;
            QThread::sleep(static_cast<unsigned long>(run_seconds()));
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_before).count();
        const double cpu = cpu_seconds() - cpu_before;
        state.SetIterationTime(wall);
        state.counters["cpu_percent_of_one_core"] = 100.0 * cpu / wall;
        state.counters["cpu_ms_per_poll"] = 1000.0 * cpu / std::max(1, backend->enumerations.load());
        state.counters["polls"] = backend->enumerations.load();
    }

    set_hid_backend(nullptr);
    for (auto& sim : sims) {
        sim->terminate();
        sim->waitForFinished(10000);
    }
}

BENCHMARK(BM_IdleRefresh)->Arg(0)->Arg(1)->Arg(-1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
