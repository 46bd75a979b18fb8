#pragma once

#include "core/protocol/keyboard_notifier.h"

#include <nlohmann/json.hpp>

#include <set>
#include <vector>

namespace kelo {

class Keyboard;

// What the user can change on a keyboard, as the connection's copy holds it:
// the layout-file members (keymap, encoders, layout options, macros, the
// dynamic tables, QMK settings, the keyboard-specific menu values) and the
// lighting values. Taking one sends nothing. The window's undo history keeps
// the parts a change touched, before and after it, and writes them back with
// apply_keyboard_snapshot.
struct KeyboardSnapshot {
    // Layout-file members by name ("layout", "macro", ...); a part of a
    // snapshot holds only some of them.
    nlohmann::ordered_json members = nlohmann::ordered_json::object();
    // The lighting values in a fixed order; empty when the part leaves the
    // lighting out.
    std::vector<int> lighting;

    bool empty() const { return members.empty() && lighting.empty(); }
};

KeyboardSnapshot take_keyboard_snapshot(const Keyboard& keyboard);

// The parts of `before` and `after` (each, as a snapshot of the same
// keyboard) that differ, for each side.
struct SnapshotChange {
    KeyboardSnapshot before;
    KeyboardSnapshot after;
    std::set<KeyboardSection> sections;
};
SnapshotChange snapshot_change(const KeyboardSnapshot& before, const KeyboardSnapshot& after);

// Takes `section` of `now` into `base`: what a re-read found on the keyboard
// becomes the state the next change starts from.
void take_section(KeyboardSnapshot& base, const KeyboardSnapshot& now, KeyboardSection section);

// Writes the parts `target` holds back to the keyboard through its
// operations (set_key, qmk_settings_set, the lighting setters, ...), each
// only where the copy differs from it; RESET in a key or an encoder unlocks
// first, as any write of it does. A failure part-way leaves what was written.
void apply_keyboard_snapshot(Keyboard& keyboard, const KeyboardSnapshot& target);

} // namespace kelo
