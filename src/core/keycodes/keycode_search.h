#pragma once

#include "core/keycodes/keycode_filter.h"
#include "core/keycodes/keycode_registry.h"

#include <QString>

namespace kelo {

// Every keycode the picker offers for the open keyboard, in the order of its tabs, each once: the fixed groups and
// the keyboard's layers, MIDI keys, tap dances, user keycodes and macros.
KeycodeList picker_keycodes();

// The picker's keycodes that the filter accepts and whose name, an alias, the label (the registry's or the one the
// chosen keyboard language shows) or the tooltip contains `text`, ignoring case and surrounding blanks.
//
// Best matches come first, so that the first one is what a user typing a key's name means: a whole name, alias or
// label line equal to the text, then one starting with it, then the rest; within a rank, picker order. "KC_" may be
// left out of a name. An empty text matches nothing.
KeycodeList search_keycodes(const QString& text, KeycodeFilter filter);

} // namespace kelo
