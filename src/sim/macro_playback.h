#pragma once

#include "sim/sim_state.h"

#include <QString>

#include <vector>

namespace kelo::sim {

// One step of what the keyboard does while it plays a macro: a key pressed
// or released (its keycode number), or a pause (milliseconds).
struct SimKeyEvent {
    enum class Kind { Press, Release, Delay };
    Kind kind = Kind::Press;
    int value = 0;

    // "press 0x04", "release 0xe1", "delay 250".
    QString text() const;
    bool operator==(const SimKeyEvent&) const = default;
};

// What the firmware types when macro `index` (counted from 0) is played, as
// its firmware reads the buffer:
//   - stock firmware from VIA 11 on: key actions behind the prefix byte 1
//     (1 tap, 2 press, 3 release, each with a one-byte keycode) and delays as
//     1, 4, decimal digits, '|';
//   - stock firmware before VIA 11: the codes 1-3 with a keycode byte, no
//     prefix;
//   - product firmware: its own format (prefix from extension version 2,
//     two-byte keycodes behind codes 5-7, two-byte delays).
// Any other byte is a character, typed as on a US keyboard (with left shift
// held for shifted characters); characters without a key type nothing.
// Nothing is played while the buffer's last byte is not zero (a write is in
// progress), nor for an index past the macros the buffer holds.
std::vector<SimKeyEvent> play_macro(const SimState& state, int index);

} // namespace kelo::sim
