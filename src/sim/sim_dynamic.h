#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace kelo::sim {

// The firmware's three dynamic tables as it stores them: keycodes as the
// numbers of the keycode generation it was built with. On the wire each
// entry is a 10-byte little-endian record.

struct SimTapDance {
    uint16_t on_tap = 0;
    uint16_t on_hold = 0;
    uint16_t on_double_tap = 0;
    uint16_t on_tap_hold = 0;
    uint16_t tapping_term = 0;

    bool operator==(const SimTapDance&) const = default;
};

struct SimCombo {
    std::array<uint16_t, 4> keys{};
    uint16_t output = 0;

    bool operator==(const SimCombo&) const = default;
};

struct SimKeyOverride {
    uint16_t trigger = 0;
    uint16_t replacement = 0;
    uint16_t layers = 0;
    uint8_t trigger_mods = 0;
    uint8_t negative_mod_mask = 0;
    uint8_t suppressed_mods = 0;
    uint8_t options = 0;

    bool operator==(const SimKeyOverride&) const = default;
};

// Status byte of a get answer that succeeded.
inline constexpr uint8_t DYNAMIC_STATUS_OK = 0;
// Status byte of an answer that failed (the firmware's -1): a get or set of
// an index it does not have, or a set it refuses.
inline constexpr uint8_t DYNAMIC_STATUS_FAILED = 0xFF;

// The tables; their sizes are the counts the keyboard reports (at most 255
// each, the count travels in one byte). Used both as the initial content in
// SimOptions and as the live state in SimState.
struct SimDynamicEntries {
    std::vector<SimTapDance> tap_dance;
    std::vector<SimCombo> combo;
    std::vector<SimKeyOverride> key_override;

    // Fault injection: the status byte a get of (operation, index) answers
    // instead of success (operation 1 tap dance, 3 combo, 5 key override).
    // Such an answer carries no record.
    std::map<std::pair<uint8_t, int>, uint8_t> get_status;
};

// Tables of the given sizes filled with recognisable entries, for keyboards
// started by hand: tap dance i taps KC_A + i and holds KC_1 + i with a
// tapping term of 200; combo i joins KC_A + i and KC_B + i into KC_ESCAPE;
// key override i replaces LShift + KC_A + i by KC_B + i on every layer,
// enabled.
SimDynamicEntries dynamic_entries_pattern(int tap_dance, int combo, int key_override);

} // namespace kelo::sim
