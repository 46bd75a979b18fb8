// A drag of the backlight brightness slider on a keyboard that answers each
// report after 5 ms, opened through the real transport from the in-process
// simulator.
//   BM_DragBrightness/I: 100 mouse moves, one every I ms, posted from another
//     thread as the window system would queue them while the GUI thread is
//     busy; each move gives the slider a new value. The drag is over once
//     the keyboard holds the last value.
// Counters: "writes" (reports sent during the drag), "moves", and
// "gui_free" — the share of the drag's wall time the GUI thread was not
// inside the transport waiting for the keyboard's answers, that is, free to
// paint and to take input.
// Run: build/bench/bench/lighting_drag_bench (offscreen platform).
#include "core/devices/kelo_device.h"
#include "core/hid/hid_backend.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/keyboard_link.h"
#include "sim/sim_backend.h"
#include "sim/sim_options.h"
#include "ui/editor_container.h"
#include "ui/editors/lighting/lighting_handlers.h"
#include "ui/editors/lighting/rgb_configurator.h"

#include <nlohmann/json.hpp>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QSlider>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace kelo;

namespace {

constexpr int MOVES = 100;
constexpr int LATENCY_MS = 5;

// A mouse move that sets the slider to `value` once delivered.
class MoveEvent : public QEvent {
public:
    static QEvent::Type kind()
    {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    explicit MoveEvent(int value) : QEvent(kind()), value(value) {}
    int value;
};

class SliderHand : public QObject {
public:
    explicit SliderHand(QSlider* slider) : slider_(slider) {}
    bool event(QEvent* event) override
    {
        if (event->type() != MoveEvent::kind())
            return QObject::event(event);
        slider_->setValue(static_cast<MoveEvent*>(event)->value);
        return true;
    }

private:
    QSlider* slider_;
};

void BM_DragBrightness(benchmark::State& state)
{
    const auto interval = std::chrono::milliseconds(state.range(0));
    auto backend = std::make_shared<sim::SimBackend>();
    sim::SimOptions options =
        sim::options_for_definition_file(QStringLiteral(KELO_SOURCE_DIR "/tests/data/definition/small.json"));
    auto sim = backend->plug(std::move(options));
    set_hid_backend(backend);
    auto entry = std::make_shared<KeloKeyboard>(sim->descriptor(), false, false);
    entry->open(std::nullopt);
    auto* editor = new RGBConfigurator();
    EditorContainer container(editor);
    container.resize(800, 600);
    editor->rebuild(entry);
    container.show();
    QSlider* slider = editor->handler_backlight()->brightness();
    SliderHand hand(slider);
    sim->faults().latency_ms = LATENCY_MS;

    double writes = 0;
    double wall_ms = 0;
    int round = 0;
    // Every report goes through the transport on the GUI thread, which
    // waits there for the keyboard's answer.
    double busy_ms = 0;
    DeviceLink* link = entry->keyboard()->device_link();
    if (!link) {
        state.SkipWithError("the keyboard has no device link");
        return;
    }
    link->set_usb_send([&](HidHandle* dev, const QByteArray& request, int retries) {
        QElapsedTimer in_transport;
        in_transport.start();
        QByteArray reply = default_usb_send(dev, request, retries);
        busy_ms += static_cast<double>(in_transport.nsecsElapsed()) / 1e6;
        return reply;
    });
    for (auto _ : state) {
        // Values alternate between two ranges so that every move changes it.
        const int base = (round++ % 2) * 120;
        const int last = base + MOVES;
        {
            auto lock = sim->lock();
            sim->clear_request_log();
        }
        std::atomic<bool> posted{false};
        QElapsedTimer wall;
        wall.start();
        std::thread mouse([&] {
            for (int i = 1; i <= MOVES; ++i) {
                QCoreApplication::postEvent(&hand, new MoveEvent(base + i));
                std::this_thread::sleep_for(interval);
            }
            posted = true;
        });
        QEventLoop loop;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, [&] {
            auto lock = sim->lock();
            if (posted && sim->state().lighting.backlight_brightness == last)
                loop.quit();
        });
        check.start(1);
        loop.exec();
        mouse.join();
        wall_ms += static_cast<double>(wall.nsecsElapsed()) / 1e6;
        auto lock = sim->lock();
        writes += static_cast<double>(sim->request_count());
    }
    link->set_usb_send(default_usb_send);
    const auto runs = static_cast<double>(state.iterations());
    state.counters["writes"] = writes / runs;
    state.counters["moves"] = MOVES;
    state.counters["gui_free"] = 1.0 - busy_ms / wall_ms;
    state.counters["drag_ms"] = wall_ms / runs;
    sim->faults().latency_ms = 0;
    container.hide();
    entry->close();
    set_hid_backend(nullptr);
}
BENCHMARK(BM_DragBrightness)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
