#pragma once

#include "core/keycodes/keycode_display.h"

#include <QString>

#include <optional>

namespace kelo {

class Keyboard;
class KeyWidget;
struct Key;

// The keycode a drawn key of the keyboard holds on `layer` (a matrix key or an encoder direction); absent where the
// keyboard holds none.
std::optional<QString> keycode_of(const Keyboard& keyboard, int layer, const Key& desc);

// Shows `code` on a drawn key under the current keyboard language: its label (only the first line for a masked
// keycode, whose inner label goes below), the inner label, the tooltip, and the link colour for labels the
// language changed.
void display_keycode(KeyWidget& widget, const QString& code);

// Registers a view for language changes for as long as it lives: the view labels itself once at construction
// (through the client) and again on every change. Hold it as the last member of the view, so that it unregisters
// before the rest of the view goes.
class KeymapOverrideRegistration {
public:
    explicit KeymapOverrideRegistration(KeymapOverrideClient* client) : client_(client)
    {
        KeycodeDisplay::notify_keymap_override(client_);
    }
    ~KeymapOverrideRegistration() { KeycodeDisplay::unregister_keymap_override(client_); }
    KeymapOverrideRegistration(const KeymapOverrideRegistration&) = delete;
    KeymapOverrideRegistration& operator=(const KeymapOverrideRegistration&) = delete;

private:
    KeymapOverrideClient* client_;
};

// Makes language `index` of the language list current: every registered view relabels at once. Out-of-range
// indexes fall back to the first language (the registry's own labels).
void apply_keyboard_language(int index);

} // namespace kelo
