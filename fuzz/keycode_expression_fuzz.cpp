// Feeds arbitrary text to the keycode expression evaluator and to deserialize, in both generations, and checks what
// must hold for any input: no crash or undefined behaviour, only our own errors, results that are keycodes, and
// canonical strings that read back to their number.
#include "core/keycodes/any_keycode.h"
#include "core/keycodes/keycode.h"
#include "core/keycodes/keycode_registry.h"

#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void run_one(const QString& text)
{
    try {
        kelo::AnyKeycode().decode(text);
    } catch (const kelo::Error&) {
        // Every refusal is one of our errors with a message.
    }
    const int code = kelo::Keycode::deserialize(text);
    check(code >= 0 && code <= 0xFFFF);
    const QString canonical = kelo::Keycode::serialize(code);
    check(kelo::Keycode::deserialize(canonical, true) == code);
    check(kelo::Keycode::normalize(canonical) == canonical);
    try {
        check(kelo::Keycode::deserialize(text, true) == code);
    } catch (const kelo::Error&) {
        check(code == 0);
    }
    // The display helpers take any string.
    kelo::Keycode::label(text);
    kelo::Keycode::tooltip(text);
    kelo::Keycode::is_mask(text);
    kelo::Keycode::find_inner_keycode(text);
}

} // namespace

// The first byte picks the generation (low bit), the rest is the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    static int protocol = -1;
    const int wanted = (data[0] & 1) ? 6 : 5;
    if (protocol != wanted) {
        kelo::KeyboardKeycodeInfo keyboard;
        keyboard.kelo_protocol = wanted;
        keyboard.layers = 8;
        keyboard.macro_count = 16;
        keyboard.tap_dance_count = 4;
        keyboard.midi = QStringLiteral("advanced");
        kelo::recreate_keyboard_keycodes(keyboard);
        protocol = wanted;
    }
    run_one(QString::fromUtf8(reinterpret_cast<const char*>(data) + 1, static_cast<int>(size - 1)));
    return 0;
}
