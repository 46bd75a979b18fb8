#pragma once

// What the tests of the tap dance, combos and key override tabs share: a simulated keyboard with dynamic
// tables, the writes the firmware received, and an unlock done by holding the keys.

#include "core/keycodes/keycode.h"
#include "core/protocol/unlocker.h"
#include "sim/sim_keyboard.h"
#include "support/hold_keys_form.h"
#include "ui/support/editor_fixture.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace kelo::test {

// Operation bytes of the dynamic-entry sets.
inline constexpr int SET_TAP_DANCE = 2;
inline constexpr int SET_COMBO = 4;
inline constexpr int SET_KEY_OVERRIDE = 6;

// The demo keyboard with the recognisable dynamic tables of dynamic_entries_pattern().
inline sim::SimOptions dynamic_keyboard(int tap_dance, int combo, int key_override, uint32_t kelo_protocol = 6)
{
    sim::SimOptions options = EditorFixture::demo_keyboard();
    options.kelo_protocol = kelo_protocol;
    options.dynamic = sim::dynamic_entries_pattern(tap_dance, combo, key_override);
    return options;
}

// One set request the firmware received: which entry, and the 10-byte record.
struct DynamicWrite {
    int operation;
    int index;
    QByteArray record;
};

// Every dynamic-entry set the firmware received since its log was cleared, oldest first.
inline std::vector<DynamicWrite> dynamic_writes(const sim::SimKeyboard& keyboard)
{
    std::vector<DynamicWrite> writes;
    for (const auto& request : keyboard.request_log()) {
        // Report id, 0xFE, 0x0D, operation, index, record.
        const QByteArray& report = request.report;
        if (report.size() < 15 || static_cast<uint8_t>(report[1]) != 0xFE || report[2] != 0x0D)
            continue;
        const int operation = report[3];
        if (operation == SET_TAP_DANCE || operation == SET_COMBO || operation == SET_KEY_OVERRIDE)
            writes.push_back({operation, static_cast<uint8_t>(report[4]), report.mid(5, 10)});
    }
    return writes;
}

// A little-endian 16-bit field of a record.
inline int u16_at(const QByteArray& record, int offset)
{
    return static_cast<uint8_t>(record[offset]) | static_cast<uint8_t>(record[offset + 1]) << 8;
}

inline int number(const char* keycode)
{
    return Keycode::deserialize(QString::fromLatin1(keycode));
}

} // namespace kelo::test
