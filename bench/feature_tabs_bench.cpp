// The five feature tabs at their largest: a keyboard with 128 tap dances, 128
// combos, 64 key overrides, every QMK setting of the settings file and
// backlight with underglow, opened through the real transport from the
// in-process simulator (no device latency).
//   BM_RebuildFeatureTabs: rebuild the Tap Dance, Combos, Key Overrides, QMK
//     Settings and Lighting tabs for that keyboard, as selecting it does once
//     the connection has read it. Host time only; the goal is well under
//     100 ms.
//   BM_ShowEveryFeatureTab: the same, then each tab is shown and painted once
//     (pages that are built on first sight are built here).
//   BM_SwitchTapDanceTabs/N: the Tap Dance tab shown, selecting in turn a
//     keyboard with N tap dances and one with a single tap dance (two
//     rebuilds per iteration), the tabs of the first page painted each time.
// Run: build/bench/bench/feature_tabs_bench (offscreen platform).
#include "core/devices/kelo_device.h"
#include "core/hid/hid_backend.h"
#include "sim/sim_backend.h"
#include "sim/sim_dynamic.h"
#include "sim/sim_options.h"
#include "ui/editor_container.h"
#include "ui/editors/combos/combos.h"
#include "ui/editors/key_override/key_override.h"
#include "ui/editors/lighting/rgb_configurator.h"
#include "ui/editors/qmk_settings/qmk_settings.h"
#include "ui/editors/tap_dance/tap_dance.h"

#include <nlohmann/json.hpp>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace kelo;

namespace {

class FeatureKeyboard {
public:
    FeatureKeyboard()
    {
        sim::SimOptions options =
            sim::options_for_definition_file(QStringLiteral(KELO_SOURCE_DIR "/tests/data/definition/small.json"));
        options.dynamic = sim::dynamic_entries_pattern(128, 128, 64);
        options.unlocked = true;
        sim_ = backend_->plug(std::move(options));
        set_hid_backend(backend_);
        entry_ = std::make_shared<KeloKeyboard>(sim_->descriptor(), false, false);
        entry_->open(std::nullopt);
        editors_ = {new TapDance(), new Combos(), new KeyOverride(), new QmkSettings(), new RGBConfigurator()};
        for (BasicEditor* editor : editors_) {
            auto container = std::make_unique<EditorContainer>(editor);
            container->resize(1024, 700);
            containers_.push_back(std::move(container));
        }
    }
    ~FeatureKeyboard()
    {
        containers_.clear();
        entry_->close();
        set_hid_backend(nullptr);
    }

    void rebuild() const
    {
        for (BasicEditor* editor : editors_)
            editor->rebuild(entry_);
    }

    void show_each() const
    {
        for (const auto& container : containers_) {
            container->show();
            container->repaint();
            container->hide();
        }
    }

    bool all_valid() const
    {
        for (BasicEditor* editor : editors_)
            if (!editor->valid())
                return false;
        return true;
    }

private:
    std::shared_ptr<sim::SimBackend> backend_ = std::make_shared<sim::SimBackend>();
    std::shared_ptr<sim::SimKeyboard> sim_;
    std::shared_ptr<KeloKeyboard> entry_;
    std::vector<BasicEditor*> editors_;
    std::vector<std::unique_ptr<EditorContainer>> containers_;
};

void BM_RebuildFeatureTabs(benchmark::State& state)
{
    FeatureKeyboard keyboard;
    keyboard.rebuild();
    if (!keyboard.all_valid()) {
        state.SkipWithError("a feature tab does not apply to the keyboard");
        return;
    }
    for (auto _ : state)
        keyboard.rebuild();
}
BENCHMARK(BM_RebuildFeatureTabs)->Unit(benchmark::kMillisecond);

void BM_ShowEveryFeatureTab(benchmark::State& state)
{
    FeatureKeyboard keyboard;
    for (auto _ : state) {
        keyboard.rebuild();
        keyboard.show_each();
    }
}
BENCHMARK(BM_ShowEveryFeatureTab)->Unit(benchmark::kMillisecond);

// One keyboard of the in-process simulator with `tap_dances` tap dances, opened.
std::shared_ptr<KeloKeyboard> tap_dance_keyboard(sim::SimBackend& backend, int tap_dances, const QByteArray& path)
{
    sim::SimOptions options =
        sim::options_for_definition_file(QStringLiteral(KELO_SOURCE_DIR "/tests/data/definition/small.json"));
    options.dynamic = sim::dynamic_entries_pattern(tap_dances, 0, 0);
    options.unlocked = true;
    options.path = path;
    auto sim = backend.plug(std::move(options));
    auto entry = std::make_shared<KeloKeyboard>(sim->descriptor(), false, false);
    entry->open(std::nullopt);
    return entry;
}

void BM_SwitchTapDanceTabs(benchmark::State& state)
{
    auto backend = std::make_shared<sim::SimBackend>();
    set_hid_backend(backend);
    {
        const auto many =
            tap_dance_keyboard(*backend, static_cast<int>(state.range(0)), QByteArrayLiteral("/sim/many"));
        const auto one = tap_dance_keyboard(*backend, 1, QByteArrayLiteral("/sim/one"));
        auto* editor = new TapDance();
        EditorContainer container(editor);
        container.resize(1024, 700);
        container.show();
        for (auto _ : state) {
            editor->rebuild(many);
            container.repaint();
            editor->rebuild(one);
            container.repaint();
        }
        many->close();
        one->close();
    }
    set_hid_backend(nullptr);
}
BENCHMARK(BM_SwitchTapDanceTabs)->Arg(32)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);

} // namespace
