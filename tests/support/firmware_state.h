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

// True for a request that only asks the keyboard what it holds (the
// message without its report id): versions, definition, keymap, encoders,
// keyboard values, macros, unlock status, QMK settings and dynamic entries.
inline bool is_read_request(const QByteArray& message)
{
    const auto byte = [&](int i) { return i < message.size() ? static_cast<uint8_t>(message[i]) : 0; };
    static const std::set<uint8_t> via_reads{0x01, 0x02, 0x04, 0x08, 0x0C, 0x0D, 0x0E, 0x11, 0x12, 0x14};
    if (byte(0) != 0xFE)
        return via_reads.count(byte(0)) > 0;
    static const std::set<uint8_t> extension_reads{0x00, 0x01, 0x02, 0x03, 0x05, 0x09, 0x0A};
    if (byte(1) == 0x0D) // dynamic entries: the count and the three kinds of get
        return byte(2) == 0x00 || byte(2) == 0x01 || byte(2) == 0x03 || byte(2) == 0x05;
    return extension_reads.count(byte(1)) > 0;
}

} // namespace kelo::test
