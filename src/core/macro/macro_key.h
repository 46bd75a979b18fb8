#pragma once

#include "core/keycodes/keycode.h"

#include <QString>

#include <variant>
#include <vector>

namespace kelo {

// Key events of a macro recording. Recorders report presses and releases; the optimiser turns them into taps and
// typed strings.
struct BasicKey {};

// An event about one key of the keycode registry. Two events are equal when they are of the same kind and name the
// same keycode.
struct BasicKeycode : BasicKey {
    explicit BasicKeycode(KeycodePtr keycode) : keycode(std::move(keycode)) {}
    KeycodePtr keycode;

protected:
    bool same_keycode(const BasicKeycode& other) const
    {
        if (!keycode || !other.keycode)
            return keycode == other.keycode;
        return keycode->qmk_id() == other.keycode->qmk_id();
    }
};

struct KeyDown : BasicKeycode {
    using BasicKeycode::BasicKeycode;
    friend bool operator==(const KeyDown& a, const KeyDown& b) { return a.same_keycode(b); }
};

struct KeyUp : BasicKeycode {
    using BasicKeycode::BasicKeycode;
    friend bool operator==(const KeyUp& a, const KeyUp& b) { return a.same_keycode(b); }
};

struct KeyTap : BasicKeycode {
    using BasicKeycode::BasicKeycode;
    friend bool operator==(const KeyTap& a, const KeyTap& b) { return a.same_keycode(b); }
};

// Printable characters typed one after another.
struct KeyString : BasicKey {
    explicit KeyString(QString string) : string(std::move(string)) {}
    QString string;
    friend bool operator==(const KeyString& a, const KeyString& b) { return a.string == b.string; }
};

using Keystroke = std::variant<KeyDown, KeyUp, KeyTap, KeyString>;
using Keystrokes = std::vector<Keystroke>;

} // namespace kelo
