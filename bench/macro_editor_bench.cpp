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
// Both must stay well below one frame at 60 Hz (16.7 ms).
// Run: build/bench/bench/macro_editor_bench (offscreen platform).
#include "core/devices/kelo_device.h"
#include "core/hid/hid_backend.h"
#include "sim/sim_backend.h"
#include "sim/sim_options.h"
#include "ui/editor_container.h"
#include "ui/editors/macro/macro_action_ui.h"
#include "ui/editors/macro/macro_recorder.h"
#include "ui/editors/macro/macro_tab.h"

#include <nlohmann/json.hpp>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QLineEdit>

#include <memory>

using namespace kelo;

namespace {

constexpr int MACROS = 255;
constexpr int MEMORY = 4096;

// 255 macros of 16 bytes each (4080 of 4096): a text, a tap, a press and a release, and a delay.
QByteArray full_buffer()
{
    const QByteArray one = QByteArray::fromHex("6869" "010104" "0102e1" "0103e1" "01040a01" "00");
    QByteArray buffer;
    for (int i = 0; i < MACROS; ++i)
        buffer += one;
    return buffer;
}

class MacroKeyboard {
public:
    MacroKeyboard()
    {
        sim::SimOptions options =
            sim::options_for_definition_file(QStringLiteral(KELO_SOURCE_DIR "/resources/demo/demo_keyboard.json"));
        options.macro_count = MACROS;
        options.macro_memory = MEMORY;
        options.macro_buffer = full_buffer();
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
    state.counters["rows"] = static_cast<double>(keyboard.editor().macro_tabs().size() *
                                                 keyboard.editor().macro_tabs()[0]->lines().size());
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
    QByteArray edited = full_buffer();
    edited.replace("hi", "ho");
    const QByteArray stored = full_buffer();
    bool flip = false;
    for (auto _ : state) {
        editor.deserialize(flip ? stored : edited);
        editor.on_change();
        flip = !flip;
    }
}
BENCHMARK(BM_EveryMacroTitleChanges)->Unit(benchmark::kMillisecond);

} // namespace
