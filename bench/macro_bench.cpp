// Macro buffer costs: decoding a full buffer (the macro editor does it on every load, revert and change of a tab),
// encoding it again (every edit recomputes the memory used), and optimising a long recording.
#include "core/keycodes/keycode.h"
#include "core/keycodes/keycode_registry.h"
#include "core/macro/macro_buffer.h"
#include "core/macro/macro_optimizer.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int MACROS = 16;
constexpr int64_t FORMAT_2 = 6;

void open_keyboard()
{
    kelo::reset_keycode_registry();
    kelo::KeyboardKeycodeInfo k;
    k.kelo_protocol = 6;
    k.layers = 4;
    k.macro_count = MACROS;
    kelo::recreate_keyboard_keycodes(k);
}

// 16 macros mixing every kind, about 1 KiB in format 2.
std::vector<kelo::Macro> mixed_macros()
{
    std::vector<kelo::Macro> macros;
    for (int i = 0; i < MACROS; ++i)
        macros.push_back({kelo::ActionText(QStringLiteral("hello world %1").arg(i)),
                          kelo::ActionDown({"KC_LSHIFT", "LCTL(KC_A)"}), kelo::ActionTap({"KC_A", "KC_B", "RESET"}),
                          kelo::ActionDelay(250 * i), kelo::ActionUp({"KC_LSHIFT", "LCTL(KC_A)"}),
                          kelo::ActionText(QStringLiteral("bye"))});
    return macros;
}

void BM_MacrosDeserializeFullBuffer(benchmark::State& state)
{
    open_keyboard();
    const QByteArray image = kelo::macros_serialize(mixed_macros(), FORMAT_2, MACROS);
    for (auto _ : state)
        benchmark::DoNotOptimize(kelo::macros_deserialize(image, FORMAT_2, MACROS));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * image.size());
    state.counters["buffer_bytes"] = image.size();
}
BENCHMARK(BM_MacrosDeserializeFullBuffer)->Unit(benchmark::kMicrosecond);

void BM_MacrosSerializeFullBuffer(benchmark::State& state)
{
    open_keyboard();
    const std::vector<kelo::Macro> macros = mixed_macros();
    for (auto _ : state)
        benchmark::DoNotOptimize(kelo::macros_serialize(macros, FORMAT_2, MACROS));
}
BENCHMARK(BM_MacrosSerializeFullBuffer)->Unit(benchmark::kMicrosecond);

// A recording of `range(0)` typed letters with auto-repeat and a shifted letter every tenth key.
void BM_MacroOptimizeRecording(benchmark::State& state)
{
    open_keyboard();
    const kelo::KeycodePtr shift = kelo::Keycode::find("KC_LSHIFT");
    kelo::Keystrokes recording;
    for (int i = 0; i < state.range(0); ++i) {
        const kelo::KeycodePtr key = kelo::Keycode::find(QStringLiteral("KC_%1").arg(QChar('A' + i % 26)));
        if (i % 10 == 0)
            recording.push_back(kelo::KeyDown(shift));
        recording.push_back(kelo::KeyDown(key));
        recording.push_back(kelo::KeyDown(key));
        recording.push_back(kelo::KeyUp(key));
        if (i % 10 == 0)
            recording.push_back(kelo::KeyUp(shift));
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(kelo::macro_optimize(recording));
    state.counters["events"] = static_cast<double>(recording.size());
}
BENCHMARK(BM_MacroOptimizeRecording)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace
