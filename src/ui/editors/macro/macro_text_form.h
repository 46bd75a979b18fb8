#pragma once

#include "core/macro/macro_action.h"

#include <QString>

#include <cstdint>

namespace kelo {

// The longest macro text the text window takes: far beyond any keyboard's macro memory (at most 65535 bytes), so
// only a file that was never a macro is refused.
inline constexpr int MAX_MACRO_TEXT_LENGTH = 256 * 1024;

// A macro as the text window shows it: a JSON array of the actions' saved forms on one line, items separated by
// ", ", characters outside ASCII written as \u escapes, e.g. [["text", "hi"], ["tap", "KC_A"], ["delay", 100]].
QString macro_to_text(const Macro& macro);

// The macro a text describes, for a keyboard of this extension protocol whose
// macros hold delays or not. A text shorter than 6 characters is the
// empty macro; elements whose tag is not a kind of action are skipped. Everything else that the keyboard could
// not store throws kelo::Error with a message for the user, and nothing is taken: text that is too long or not
// JSON, a value that is not an array, a known action with unusable contents, a keycode that does not exist, a
// keycode the keyboard's macros cannot play (below protocol 5 only basic keycodes), a delay on a keyboard without
// delays or one beyond what the stored form holds.
Macro macro_from_text(const QString& text, int64_t kelo_protocol, bool delays);

} // namespace kelo
