#pragma once

#include "core/macro/macro_action.h"
#include "core/macro/macro_key.h"

namespace kelo {

// Compresses a recorded key sequence: remove_repeats, then replace_with_tap, then replace_with_string.
Keystrokes macro_optimize(const Keystrokes& sequence);

// Drops a press or release equal to the event kept just before it (auto-repeat reports a held key again and again).
Keystrokes remove_repeats(const Keystrokes& sequence);
// A press immediately followed by the release of the same keycode becomes one tap.
Keystrokes replace_with_tap(const Keystrokes& sequence);
// Two or more consecutive taps of keycodes that type a character become one string of those characters.
Keystrokes replace_with_string(const Keystrokes& sequence);

// The actions of optimised events: a string becomes a text, a press, release or tap a one-keycode down, up or tap.
Macro keystrokes_to_actions(const Keystrokes& sequence);

} // namespace kelo
