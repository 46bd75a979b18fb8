// Keycode registry costs: rebuilding it for the largest keyboard the protocol allows, and the conversions every
// keymap load and write goes through.
#include "core/keycodes/keycode.h"
#include "core/keycodes/keycode_registry.h"

#include <nlohmann/json.hpp>

#include <benchmark/benchmark.h>

namespace {

// Fills in the keyboard description that every benchmark below builds the registry from, either
// directly or through open_largest().
kelo::KeyboardKeycodeInfo largest_keyboard()
{
    kelo::KeyboardKeycodeInfo k;
    k.kelo_protocol = 6; // 64 user slots only exist in generation 6
    k.layers = 32;
    k.macro_count = 255;
    k.tap_dance_count = 255;
    k.midi = QStringLiteral("advanced");
    auto custom = nlohmann::ordered_json::array();
    // Names run from CK_0 to CK_63 and are all different, while the short name is the same for
    // each.
    for (int i = 0; i < 64; ++i)
        custom.push_back(
            {{"name", "CK_" + std::to_string(i)}, {"title", "Custom " + std::to_string(i)}, {"shortName", "C"}});
    k.custom_keycodes = std::make_shared<const nlohmann::ordered_json>(std::move(custom));
    return k;
}

void BM_RecreateKeyboardKeycodesLargest(benchmark::State& state)
{
    const kelo::KeyboardKeycodeInfo k = largest_keyboard();
    // Reset once, not per iteration: from the second pass on, the rebuild starts from a registry
    // the previous pass has already filled.
    kelo::reset_keycode_registry();
    for (auto _ : state)
        kelo::recreate_keyboard_keycodes(k);
    state.counters["entries"] = static_cast<double>(kelo::keycode_registry().KEYCODES.size());
}
BENCHMARK(BM_RecreateKeyboardKeycodesLargest)->Unit(benchmark::kMicrosecond);

// The registry is shared by the whole process, so each conversion benchmark starts here. Its
// result then does not depend on which benchmarks ran before it or were filtered out.
void open_largest()
{
    kelo::reset_keycode_registry();
    kelo::recreate_keyboard_keycodes(largest_keyboard());
}

void BM_SerializeNamed(benchmark::State& state)
{
    open_largest();
    for (auto _ : state)
        benchmark::DoNotOptimize(kelo::Keycode::serialize(0x0004));
}
// No unit is set, so the conversions are reported in nanoseconds, unlike the rebuild above.
BENCHMARK(BM_SerializeNamed);

void BM_DeserializeNamed(benchmark::State& state)
{
    open_largest();
    // Built before the loop so that making the string is not timed.
    const QString name = QStringLiteral("KC_A");
    for (auto _ : state)
        benchmark::DoNotOptimize(kelo::Keycode::deserialize(name));
}
BENCHMARK(BM_DeserializeNamed);

void BM_SerializeMasked(benchmark::State& state)
{
    open_largest();
    // Has the same low byte, 0x04, as the value in BM_SerializeNamed, but with high bits set as
    // well.
    for (auto _ : state)
        benchmark::DoNotOptimize(kelo::Keycode::serialize(0x4204));
}
BENCHMARK(BM_SerializeMasked);

void BM_DeserializeExpression(benchmark::State& state)
{
    open_largest();
    const QString expression = QStringLiteral("LT(2, KC_A)");
    for (auto _ : state)
        benchmark::DoNotOptimize(kelo::Keycode::deserialize(expression));
}
BENCHMARK(BM_DeserializeExpression);

void BM_DeserializeLongExpression(benchmark::State& state)
{
    open_largest();
    // Has more names and operators to work through than the LT expression above. The final mask
    // keeps all of the low 16 bits, so it adds parsing work without changing a 16-bit result.
    const QString expression = QStringLiteral("MT(MOD_LCTL | MOD_LSFT | MOD_LALT, KC_A) & 0xFFFF");
    for (auto _ : state)
        benchmark::DoNotOptimize(kelo::Keycode::deserialize(expression));
}
BENCHMARK(BM_DeserializeLongExpression);

void BM_DeserializeHex(benchmark::State& state)
{
    open_largest();
    // The text is a bare number with no keycode name in it, in contrast to the inputs above.
    const QString hex = QStringLiteral("0x7e05");
    for (auto _ : state)
        benchmark::DoNotOptimize(kelo::Keycode::deserialize(hex));
}
BENCHMARK(BM_DeserializeHex);

} // namespace
