/*
 * Copies what a simulated keyboard keeps into a plain value, so that a test can take one copy
 * before an operation and one after it. The constructor does the copying, and later changes to the
 * SimState don't reach the result. differing_sections() then compares two copies field by field;
 * equal copies give an empty set.
 */
#pragma once

#include "sim/sim_state.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace kelo::test {

// Everything a keyboard keeps, as the simulated firmware holds it.
struct FirmwareState {
    std::vector<uint16_t> keymap;
    std::vector<std::array<uint16_t, 2>> encoders;
    uint32_t layout_options;
    QByteArray macro_buffer;
    std::vector<sim::SimTapDance> tap_dance;
    std::vector<sim::SimCombo> combo;
    std::vector<sim::SimKeyOverride> key_override;
    std::map<uint16_t, uint32_t> settings;

    explicit FirmwareState(const sim::SimState& state)
        : keymap(state.keymap), encoders(state.encoders), layout_options(state.layout_options),
          macro_buffer(state.macro_buffer), tap_dance(state.dynamic.tap_dance), combo(state.dynamic.combo),
          key_override(state.dynamic.key_override)
    {
        // Keeps just the value of each entry under its qsid, so nothing else an entry may hold
        // takes part in a comparison.
        for (const auto& [qsid, entry] : state.qmk_settings.entries) {
            settings[qsid] = entry.value;
        }
    }
    // A field added to the struct joins this comparison by itself, but differing_sections()
    // reports it only after it gets a note() line too.
    bool operator==(const FirmwareState&) const = default;
};

// The sections, named as a layout file names them, in which `a` and `b`
// differ.
inline std::set<std::string> differing_sections(const FirmwareState& a, const FirmwareState& b)
{
    std::set<std::string> out;
    const auto note = [&](bool differs, const char* name) {
        if (differs) {
            out.insert(name);
        }
    };
    note(a.keymap != b.keymap, "layout");
    note(a.encoders != b.encoders, "encoder_layout");
    note(a.layout_options != b.layout_options, "layout_options");
    note(a.macro_buffer != b.macro_buffer, "macro");
    note(a.tap_dance != b.tap_dance, "tap_dance");
    note(a.combo != b.combo, "combo");
    note(a.key_override != b.key_override, "key_override");
    note(a.settings != b.settings, "settings");
    return out;
}

} // namespace kelo::test
