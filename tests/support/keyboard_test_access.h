#pragma once

#include "core/protocol/keyboard.h"

namespace kelo {

// Puts a keyboard's copy into states no keyboard answers with, for tests of
// what the program does with them. Everything else goes through operations.
struct KeyboardTestAccess {
    static std::map<KeymapKey, QString>& layout(Keyboard& keyboard) { return keyboard.layout_; }
    static std::map<KeymapKey, QString>& encoder_layout(Keyboard& keyboard) { return keyboard.encoder_layout_; }
    static void set_sideload(Keyboard& keyboard, bool sideload) { keyboard.sideload_ = sideload; }
    static void set_kelorgb(Keyboard& keyboard, bool present) { keyboard.lighting_.lighting_kelorgb_ = present; }
};

} // namespace kelo
