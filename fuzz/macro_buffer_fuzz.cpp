// Feeds arbitrary bytes to both macro buffer decoders, raw and split into macros as a keyboard's buffer is, and checks
// what must hold for any input: no crash or undefined behaviour, exactly the asked number of macros, no zero byte in a
// re-encoded macro, and a decode of the re-encoding that gives the same actions wherever the format can carry them.
#include "core/keycodes/keycode.h"
#include "core/keycodes/keycode_registry.h"
#include "core/macro/macro_buffer.h"

#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Whether a decoded macro comes back unchanged through its own format. Stored text of any bytes does (UTF-8, and a
// byte outside a well-formed sequence keeps a form of its own), so only a keycode the numbering lacks is excluded:
// it reads as KC_NO, which encoding leaves out.
bool carried_unchanged(const kelo::Macro& macro)
{
    for (const kelo::MacroAction& action : macro) {
        if (std::holds_alternative<kelo::ActionText>(action)) {
            continue;
        } else if (const auto* seq = dynamic_cast<const kelo::ActionSequence*>(&kelo::as_basic(action))) {
            for (const QString& kc : seq->sequence)
                if (kelo::Keycode::deserialize(kc) == 0)
                    return false;
        }
    }
    return true;
}

void run_format(const QByteArray& data, int64_t kelo_protocol, int macro_count)
{
    // Raw: any bytes, zero bytes included, must decode without harm.
    kelo::macro_deserialize(data, kelo_protocol);

    const std::vector<kelo::Macro> macros = kelo::macros_deserialize(data, kelo_protocol, macro_count);
    check(static_cast<int>(macros.size()) == macro_count);
    for (const kelo::Macro& macro : macros) {
        const QByteArray bytes = kelo::macro_serialize(macro, kelo_protocol);
        check(!bytes.contains('\0'));
        if (carried_unchanged(macro))
            check(kelo::macro_deserialize(bytes, kelo_protocol) == macro);
    }
}

} // namespace

// The first byte picks the keycode generation (low bit) and the macro count (the rest); the remaining bytes are the
// buffer, decoded in both formats.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    static int generation = -1;
    const int wanted = (data[0] & 1) ? 6 : 5;
    if (generation != wanted) {
        kelo::KeyboardKeycodeInfo keyboard;
        keyboard.kelo_protocol = wanted;
        keyboard.layers = 8;
        keyboard.macro_count = 16;
        keyboard.tap_dance_count = 4;
        kelo::recreate_keyboard_keycodes(keyboard);
        generation = wanted;
    }
    const int macro_count = data[0] >> 1;
    const QByteArray buffer(reinterpret_cast<const char*>(data) + 1, static_cast<int>(size - 1));
    run_format(buffer, 1, macro_count);
    run_format(buffer, 2, macro_count);
    return 0;
}
