// The keymap editor as users feel it, on the offscreen platform with the
// in-process simulator behind the real transport.
//   BM_PaintLargestKeyboard/L: one full paint (into an image) of the corpus
//     definition that draws the most keys, opened from a simulated keyboard and
//     labelled with layer L of its keymap, at the default scale. Layer 0
//     holds letters, layer 1 layer keys and masked keycodes (a masked key
//     draws two labels).
//   BM_ClickToNextSelection: click a key, click a keycode button of the
//     editor's picker; the write reaches the simulator with no latency, the
//     selection moves on and the keyboard is painted again.
//   BM_SelectFullSizeKeyboard: in the main window, select a 104-key,
//     4-layer keyboard with 2 encoders that answers every report after
//     1 ms, until its Keymap tab has been painted. "requests" counts the
//     reports the selection sent; "wall_per_request_ms" is the wall time per
//     request and millisecond of latency (1.0: the selection costs nothing
//     beyond the device's answering time); "device_sleep_ms" is what one
//     1 ms sleep of the simulated device really takes on this machine, and
//     "wall_per_device_time" the wall time per request and such sleep.
//   BM_SelectDemoKeyboard: the same for the demo keyboard the program ships.
// Run: scripts/bench keymap (or build/bench/bench/keymap_bench); the corpus
// folder can be named with KELO_CORPUS_DIR.

#include "core/definition/keyboard_definition.h"
#include "core/devices/autorefresh.h"
#include "core/devices/autorefresh_thread_web.h"
#include "core/devices/kelo_device.h"
#include "core/hid/hid_backend.h"
#include "core/protocol/keyboard.h"
#include "device_wait.h"
#include "full_size_keyboard.h"
#include "sim/sim_backend.h"
#include "ui/app_context.h"
#include "ui/editor_container.h"
#include "ui/editors/keymap/keymap_editor.h"
#include "ui/editors/layout_options/layout_editor.h"
#include "ui/kelo_application.h"
#include "ui/main_window.h"
#include "ui/support/paint_counter.h"
#include "ui/widgets/drawn_key.h"
#include "ui/widgets/keyboard_widget.h"
#include "ui/widgets/square_button.h"
#include "ui/widgets/tabbed_keycodes.h"

#include <benchmark/benchmark.h>

#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTabWidget>

#include <QTest>

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <memory>

using namespace kelo;

namespace {

// Lets the event loop run until `done` holds; false when it did not within
// a few seconds.
bool process_until(const std::function<bool()>& done)
{
    const QDeadlineTimer deadline(5000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

QString corpus_dir()
{
    const QByteArray dir = qgetenv("KELO_CORPUS_DIR");
    return dir.isEmpty() ? QStringLiteral(KELO_SOURCE_DIR "/../shared/corpus/definitions")
                         : QString::fromLocal8Bit(dir);
}

// Keys a definition draws with its layout options at their defaults (the
// first variant of each): decals and the other variants are not drawn.
size_t drawn_keys(const KeyboardDefinition& definition)
{
    size_t count = 0;
    for (const auto* list : {&definition.keys, &definition.encoders}) {
        for (const Key& key : *list) {
            if (!key.decal && (key.layout_index == -1 || key.layout_option == 0))
                ++count;
        }
    }
    return count;
}

// The corpus definition that draws the most keys, or an empty path when none
// loads.
QString largest_corpus_definition()
{
    QString best;
    size_t best_keys = 0;
    const QDir dir(corpus_dir());
    for (const QString& name : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        try {
            const size_t keys =
                drawn_keys(load_definition(nlohmann::ordered_json::parse(file.readAll().toStdString()), name));
            if (keys > best_keys) {
                best_keys = keys;
                best = file.fileName();
            }
        } catch (const std::exception&) {
            // The corpus holds a few definitions the program refuses; they are no candidates.
        }
    }
    return best;
}

// A simulated keyboard opened through the real connection, with the layout
// options editor and the keymap editor rebuilt for it as the window does, in
// a shown container of the window's default size.
class KeymapOnSim {
public:
    explicit KeymapOnSim(sim::SimOptions options)
    {
        sim_ = backend_->plug(std::move(options));
        set_hid_backend(backend_);
        entry_ = std::make_shared<KeloKeyboard>(sim_->descriptor(), false, false);
        entry_->open(std::nullopt);
        editor_ = new KeymapEditor(&layout_);
        container_ = std::make_unique<EditorContainer>(editor_);
        container_->resize(1024, 700);
        container_->show();
        layout_.rebuild(entry_);
        editor_->rebuild(entry_);
        // Laid out and on screen, so that a change of the drawing gets painted.
        process_until([this] { return !editor_->container()->visibleRegion().isEmpty(); });
        QCoreApplication::processEvents();
    }
    ~KeymapOnSim()
    {
        container_.reset();
        entry_->close();
        set_hid_backend(nullptr);
    }

    KeymapEditor& editor() const { return *editor_; }
    sim::SimKeyboard& sim() const { return *sim_; }
    Keyboard& keyboard() const { return *entry_->keyboard(); }

private:
    std::shared_ptr<sim::SimBackend> backend_ = std::make_shared<sim::SimBackend>();
    std::shared_ptr<sim::SimKeyboard> sim_;
    std::shared_ptr<KeloKeyboard> entry_;
    LayoutEditor layout_;
    KeymapEditor* editor_ = nullptr;
    std::unique_ptr<EditorContainer> container_;
};

sim::SimOptions largest_corpus_keyboard(benchmark::State& state)
{
    static const QString path = largest_corpus_definition();
    if (path.isEmpty()) {
        state.SkipWithError("no corpus definition loads (set KELO_CORPUS_DIR)");
        return {};
    }
    state.SetLabel(QFileInfo(path).fileName().toStdString());
    return sim::options_for_definition_file(path);
}

void BM_PaintLargestKeyboard(benchmark::State& state)
{
    sim::SimOptions options = largest_corpus_keyboard(state);
    if (options.definition.isEmpty())
        return;
    KeymapOnSim keymap(std::move(options));
    KeymapEditor& editor = keymap.editor();
    editor.switch_layer(static_cast<int>(state.range(0)));
    KeyboardWidget& view = *editor.container();
    if (view.get_scale() != 1.0) {
        state.SkipWithError("the drawing is not at the default scale");
        return;
    }
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        view.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["keys"] = static_cast<double>(view.widgets().size());
    state.counters["width"] = view.width();
    state.counters["height"] = view.height();
}
BENCHMARK(BM_PaintLargestKeyboard)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A point inside the outer part of a drawn key, in the view's coordinates.
QPoint point_on(const KeyboardWidget& view, const KeyWidget& key)
{
    const QRectF part = key.masked() && key.nonmask_rect().isValid() ? QRectF(key.nonmask_rect()) : QRectF(key.rect());
    const QPointF local = key.rotation().map(part.center()) + QPointF(key.shift_x(), key.shift_y());
    return (local * view.get_scale()).toPoint();
}

// The shown button of the editor's picker for a registry name.
SquareButton* picker_button(const KeymapEditor& editor, const char* qmk_id)
{
    for (SquareButton* button : editor.tabbed_keycodes()->findChildren<SquareButton*>()) {
        if (button->keycode() && button->keycode()->qmk_id() == QLatin1String(qmk_id) && button->isVisible())
            return button;
    }
    return nullptr;
}

void BM_ClickToNextSelection(benchmark::State& state)
{
    sim::SimOptions options = largest_corpus_keyboard(state);
    if (options.definition.isEmpty())
        return;
    KeymapOnSim keymap(std::move(options));
    KeymapEditor& editor = keymap.editor();
    KeyboardWidget& view = *editor.container();
    // Passes over the keyboard alternate between the two, so every click writes.
    SquareButton* buttons[] = {picker_button(editor, "KC_1"), picker_button(editor, "KC_2")};
    if (!buttons[0] || !buttons[1]) {
        state.SkipWithError("the picker shows no button for KC_1 or KC_2");
        return;
    }
    const std::vector<KeyWidget*> keys = view.widgets();
    test::PaintCounter painted(&view);
    const uint64_t requests_before = keymap.sim().request_count();
    size_t index = 0;
    uint64_t clicks = 0;
    for (auto _ : state) {
        KeyWidget* key = keys[index % keys.size()];
        SquareButton* button = buttons[(index / keys.size()) % 2];
        QTest::mouseClick(&view, Qt::LeftButton, {}, point_on(view, *key));
        if (view.active_key() != key) {
            state.SkipWithError("the click did not select the key");
            break;
        }
        painted.paints = 0;
        QTest::mouseClick(button, Qt::LeftButton);
        const bool ok = process_until([&] { return painted.paints > 0; });
        if (!ok || view.active_key() == key) {
            state.SkipWithError("the selection did not move on, or the keyboard was not painted again");
            break;
        }
        ++index;
        ++clicks;
    }
    // Matrix keys write one report; encoders too. A key the keymap lacks writes nothing.
    state.counters["requests_per_click"] =
        clicks ? static_cast<double>(keymap.sim().request_count() - requests_before) / static_cast<double>(clicks) : 0;
}
BENCHMARK(BM_ClickToNextSelection)->Unit(benchmark::kMillisecond);

sim::SimOptions keyboard_at(const char* path, const char* product, QByteArray definition, int latency_ms)
{
    sim::SimOptions options;
    options.path = path;
    options.product = QString::fromLatin1(product);
    options.definition = std::move(definition);
    options.layers = 4;
    options.faults.latency_ms = latency_ms;
    return options;
}

int selector_index(const MainWindow& window, const char* product)
{
    for (int i = 0; i < window.combobox_devices()->count(); ++i) {
        if (window.combobox_devices()->itemText(i).contains(QLatin1String(product)))
            return i;
    }
    return -1;
}

// Selects the keyboard `options` describe (its product containing "Full size") in the main window, as
// BM_SelectFullSizeKeyboard describes, and reports its counters; `keys` is the number of keymap entries it loads
// (0: one per key of its definition on each of its layers).
void select_keyboard(benchmark::State& state, sim::SimOptions options, size_t keys)
{
    const int latency_ms = options.faults.latency_ms;
    auto backend = std::make_shared<sim::SimBackend>();
    set_hid_backend(backend);
    // Each selection of the measured keyboard comes from this one, so that
    // it is opened and drawn anew every time.
    backend->plug(
        keyboard_at("/sim/a", "One key", R"({"matrix": {"rows": 1, "cols": 1}, "layouts": {"keymap": [["0,0"]]}})", 0));
    const auto full_size = backend->plug(std::move(options));

    static int argc = 1;
    static char arg0[] = "kelo";
    static char* argv[] = {arg0, nullptr};
    AppContext appctx(argc, argv);
    appctx.app();
    {
        MainWindow window(appctx, std::make_unique<AutorefreshThreadWeb>());
        window.show();
        QCoreApplication::processEvents();
        const int small = selector_index(window, "One key");
        const int large = selector_index(window, "Full size");
        if (small < 0 || large < 0) {
            state.SkipWithError("the selector does not list both keyboards");
            return;
        }
        test::PaintCounter painted(window.keymap_editor()->container());
        uint64_t requests = 0;
        double wall_ms = 0;
        for (auto _ : state) {
            state.PauseTiming();
            window.combobox_devices()->setCurrentIndex(small);
            process_until([&] { return window.autorefresh().current_device() != nullptr; });
            QCoreApplication::processEvents();
            painted.paints = 0;
            const uint64_t before = full_size->request_count();
            state.ResumeTiming();

            const auto start = std::chrono::steady_clock::now();
            window.combobox_devices()->setCurrentIndex(large);
            const bool shown = process_until([&] { return painted.paints > 0; });
            wall_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

            requests += full_size->request_count() - before;
            const Keyboard* keyboard = window.autorefresh().current_device()->keyboard();
            const size_t expected =
                keys > 0 || !keyboard ? keys : static_cast<size_t>(keyboard->layers()) * keyboard->rowcol().size();
            if (!shown || !keyboard || keyboard->layout().size() != expected || expected == 0 ||
                window.tabs()->currentWidget() == nullptr ||
                window.tabs()->tabText(window.tabs()->currentIndex()) != QLatin1String("Keymap")) {
                state.SkipWithError("the full-size keyboard was not loaded and drawn in the Keymap tab");
                break;
            }
        }
        const auto selections = static_cast<double>(state.iterations());
        state.counters["requests"] = static_cast<double>(requests) / selections;
        if (latency_ms > 0) {
            state.counters["wall_per_request_ms"] = wall_ms / static_cast<double>(requests) / latency_ms;
            // What the simulated device's waits really took here, slept as it sleeps them: the part of the ratio
            // above that is the machine oversleeping, not the program's work.
            const double sleep_ms = bench::mean_device_wait_ms(latency_ms);
            state.counters["device_sleep_ms"] = sleep_ms;
            state.counters["wall_per_device_time"] = wall_ms / (static_cast<double>(requests) * sleep_ms);
        }
    }
    set_hid_backend(nullptr);
}

void BM_SelectFullSizeKeyboard(benchmark::State& state)
{
    const int latency_ms = static_cast<int>(state.range(0));
    select_keyboard(state, keyboard_at("/sim/b", "Full size", bench::full_size_definition(), latency_ms), 4 * 104);
}
BENCHMARK(BM_SelectFullSizeKeyboard)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_SelectFullSizeKeyboard)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same for the demo keyboard the program ships, with its macros, tap dances, combos, key overrides and
// settings.
void BM_SelectDemoKeyboard(benchmark::State& state)
{
    sim::SimOptions options =
        sim::options_for_definition_file(QStringLiteral(KELO_SOURCE_DIR "/resources/demo/demo_keyboard.json"));
    options.path = "/sim/b";
    options.product = QStringLiteral("Full size demo");
    options.faults.latency_ms = static_cast<int>(state.range(0));
    select_keyboard(state, std::move(options), 0);
}
BENCHMARK(BM_SelectDemoKeyboard)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_SelectDemoKeyboard)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
