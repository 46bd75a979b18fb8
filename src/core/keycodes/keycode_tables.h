#pragma once

#include <QHash>
#include <QSet>
#include <QString>

namespace kelo {

// The 16-bit numbers of one keycode generation of the firmware. Both
// generations know the same names; only the numbers differ.
struct KeycodeTable {
    QHash<QString, int> kc; // name (keycode, masked outer "X(kc)", or base constant) -> number
    QSet<int> masked;       // numbers of every name in kc that ends in "(kc)"
};

// Built on first use (thread-safe) and never changed afterwards.
const KeycodeTable& keycodes_v5();
const KeycodeTable& keycodes_v6();

// The table a keyboard speaking this extension protocol uses: 6 selects
// generation 6, every other value (-1 for VIA-only keyboards, 0 before any
// keyboard is open) generation 5.
const KeycodeTable& keycodes_for_protocol(int kelo_protocol);

} // namespace kelo
