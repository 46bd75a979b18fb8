// The macro text form of the text window: any text is read as the window
// reads it, for a keyboard of each extension protocol the first byte picks.
// What must hold: no crash or undefined behaviour, and a text that was read
// is written back as text that reads as the same macro.
#include "core/keycodes/keycode_registry.h"
#include "ui/editors/macro/macro_text_form.h"

#include "core/util/error.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // -1 is stock firmware, then every extension protocol; bit 3 whether the keyboard's macros hold delays.
    const int64_t protocol = data[0] % 8 - 1;
    const bool delays = (data[0] & 8) != 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    kelo::Macro macro;
    try {
        macro = kelo::macro_from_text(text, protocol, delays);
    } catch (const kelo::Error&) {
        return 0;
    }
    const QString written = kelo::macro_to_text(macro);
    kelo::Macro again;
    try {
        again = kelo::macro_from_text(written, protocol, delays);
    } catch (const kelo::Error&) {
        std::abort();
    }
    if (kelo::macro_to_text(again) != written)
        std::abort();
    return 0;
}
