// The macro editor at its largest: a keyboard with 255 macros filling a 4 KiB buffer, opened through the real
// transport from the in-process simulator.
//   BM_FirstFillMacroEditor: a new editor makes its 255 pages and fills them (the first keyboard of this size),
//     and the event loop then runs what that left for it.
//   BM_FillMacroEditor: the editor builds its 255 pages and their rows from the buffer (what every opening of the
//     keyboard and every Revert costs, without the device's time).
//   BM_MacroEditOnChange: one edit of a text row: every macro is encoded again for the memory count, and each page
//     is compared with the keyboard's bytes for its title.
//   BM_EveryMacroTitleChanges: every page gets other actions at once (a text window applied to all, a layout file
//     restored), so all 255 titles gain or lose their "*" in one change.
//   BM_SwitchMacroPage/new: the editor on screen moves to a page it has not shown yet (which makes its rows), until
//     the event loop is idle again; "paints" counts the paints of the page's tab widget per switch.
//   BM_SwitchMacroPage/seen: the same between two pages shown before.
// Both must stay well below one frame at 60 Hz (16.7 ms).
// Run: build/bench/bench/macro_editor_bench (offscreen platform).
#include "core/devices/kelo_device.h"
#include "core/hid/hid_backend.h"
#include "sim/sim_backend.h"
#include "sim/sim_options.h"
#include "support/full_macro_buffer.h"
#include "ui/editor_container.h"
#include "ui/editors/macro/macro_action_ui.h"
#include "ui/editors/macro/macro_recorder.h"
#include "ui/editors/macro/macro_tab.h"
#include "ui/support/paint_counter.h"
#include "ui/widgets/tab_widget_with_keycodes.h"

#include <nlohmann/json.hpp>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QLineEdit>

#include <memory>

using namespace kelo;

namespace {

constexpr int MACROS = test::FULL_MACRO_COUNT;
constexpr int MEMORY = test::FULL_MACRO_MEMORY;

class MacroKeyboard {
public:
    MacroKeyboard()
    {
        sim::SimOptions options =
            sim::options_for_definition_file(QStringLiteral(KELO_SOURCE_DIR "/resources/demo/demo_keyboard.json"));
        options.macro_count = MACROS;
        options.macro_memory = MEMORY;
        options.macro_buffer = test::full_macro_buffer();
        options.unlocked = true;
        sim_ = backend_->plug(std::move(options));
        set_hid_backend(backend_);
        entry_ = std::make_shared<KeloKeyboard>(sim_->descriptor(), false, false);
        entry_->open(std::nullopt);
        editor_ = new MacroRecorder(nullptr);
        container_ = std::make_unique<EditorContainer>(editor_);
        container_->resize(1024, 700);
        container_->show();
    }
    ~MacroKeyboard()
    {
        container_.reset();
        entry_->close();
        set_hid_backend(nullptr);
    }

    MacroRecorder& editor() const { return *editor_; }
    const std::shared_ptr<KeloKeyboard>& entry() const { return entry_; }

private:
    std::shared_ptr<sim::SimBackend> backend_ = std::make_shared<sim::SimBackend>();
    std::shared_ptr<sim::SimKeyboard> sim_;
    std::shared_ptr<KeloKeyboard> entry_;
    MacroRecorder* editor_ = nullptr;
    std::unique_ptr<EditorContainer> container_;
};

void BM_FillMacroEditor(benchmark::State& state)
{
    MacroKeyboard keyboard;
    for (auto _ : state)
        keyboard.editor().rebuild(keyboard.entry());
    state.counters["rows"] =
        static_cast<double>(keyboard.editor().macro_tabs().size() * keyboard.editor().macro_tabs()[0]->lines().size());
}
BENCHMARK(BM_FillMacroEditor)->Unit(benchmark::kMillisecond);

void BM_FirstFillMacroEditor(benchmark::State& state)
{
    MacroKeyboard keyboard;
    for (auto _ : state) {
        state.PauseTiming();
        auto* editor = new MacroRecorder(nullptr);
        auto container = std::make_unique<EditorContainer>(editor);
        container->resize(1024, 700);
        container->show();
        state.ResumeTiming();
        editor->rebuild(keyboard.entry());
        // What the rebuild left for the event loop: the tab widget's layout and the first page's widgets shown.
        QCoreApplication::processEvents();
        state.PauseTiming();
        container.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstFillMacroEditor)->Unit(benchmark::kMillisecond);

void BM_MacroEditOnChange(benchmark::State& state)
{
    MacroKeyboard keyboard;
    keyboard.editor().rebuild(keyboard.entry());
    MacroTab& last = *keyboard.editor().macro_tabs().back();
    auto* text = dynamic_cast<ActionTextUI*>(last.lines()[0]->action_ui());
    bool flip = false;
    for (auto _ : state) {
        // Each edit runs the whole change handling once.
        text->text_field()->setText(flip ? QStringLiteral("hi") : QStringLiteral("ho"));
        flip = !flip;
    }
}
BENCHMARK(BM_MacroEditOnChange)->Unit(benchmark::kMillisecond);

void BM_EveryMacroTitleChanges(benchmark::State& state)
{
    MacroKeyboard keyboard;
    MacroRecorder& editor = keyboard.editor();
    editor.rebuild(keyboard.entry());
    QByteArray edited = test::full_macro_buffer();
    edited.replace("hi", "ho");
    const QByteArray stored = test::full_macro_buffer();
    bool flip = false;
    for (auto _ : state) {
        editor.deserialize(flip ? stored : edited);
        editor.on_change();
        flip = !flip;
    }
}
BENCHMARK(BM_EveryMacroTitleChanges)->Unit(benchmark::kMillisecond);

// Runs the event loop until it has nothing left to do: what a switch posts, and what that posts in turn.
void settle()
{
    for (int turn = 0; turn < 4; ++turn) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

void BM_SwitchMacroPage(benchmark::State& state)
{
    const bool new_pages = state.range(0) == 1;
    MacroKeyboard keyboard;
    std::unique_ptr<EditorContainer> container;
    MacroRecorder* editor = nullptr;
    int next = 1;
    // A new editor on screen, showing its first page.
    const auto fresh_editor = [&] {
        container.reset();
        editor = new MacroRecorder(nullptr);
        container = std::make_unique<EditorContainer>(editor);
        container->resize(1024, 700);
        container->show();
        editor->rebuild(keyboard.entry());
        settle();
        next = 1;
    };
    fresh_editor();
    auto painted = std::make_unique<test::PaintCounter>(editor->tabs());
    int64_t paints = 0;
    int64_t switches = 0;
    for (auto _ : state) {
        if (new_pages && next == MACROS) {
            state.PauseTiming();
            fresh_editor();
            painted = std::make_unique<test::PaintCounter>(editor->tabs());
            state.ResumeTiming();
        }
        const int page = new_pages ? next++ : 1 + (switches % 2);
        painted->paints = 0;
        editor->tabs()->setCurrentIndex(page);
        settle();
        if (editor->tabs()->currentIndex() != page || painted->paints == 0) {
            state.SkipWithError("the page was not shown, or not painted");
            break;
        }
        paints += painted->paints;
        ++switches;
    }
    state.counters["paints"] = switches ? static_cast<double>(paints) / static_cast<double>(switches) : 0.0;
}
BENCHMARK(BM_SwitchMacroPage)->ArgName("new")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace
