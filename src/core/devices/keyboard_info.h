#pragma once

#include "core/hid/hid_backend.h"

#include <QString>

#include <cstdint>

namespace kelo {

class Keyboard;
class KeloKeyboard;

// Why a feature of the extension protocol is missing on this keyboard:
// "unsupported - sideloaded keyboard", "unsupported - VIA keyboard",
// "unsupported - Kelo firmware too old" (below `threshold`), or
// "unsupported - disabled in firmware".
QString feature_missing_reason(const Keyboard& keyboard, int64_t threshold);

// What the program knows about a keyboard, as the keyboard information
// window shows it: USB identity, protocol versions and id, macro capacity,
// and each extension feature with its entry count or the reason it is
// missing. One line per item, each ending in a line break.
QString keyboard_info_text(const HidDescriptor& desc, const Keyboard& keyboard);
// The same for an opened keyboard entry (its descriptor and connection).
QString keyboard_info_text(const KeloKeyboard& device);

} // namespace kelo
