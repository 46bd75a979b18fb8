#pragma once

#include "sim/sim_dynamic.h"
#include "sim/sim_lighting.h"
#include "sim/sim_qmk_settings.h"

#include <QByteArray>

#include <cstdint>

namespace kelo::sim {

// What the simulated firmware holds. Command handlers read and change it;
// tests may read and change it too (under SimKeyboard::lock() when another
// thread talks to the device).
struct SimState {
    uint16_t via_protocol = 9;
    uint32_t kelo_protocol = 6;
    uint64_t keyboard_id = 0;
    // Whether the 0xFE extension commands are implemented.
    bool extension = true;
    uint8_t layers = 4;

    // Dynamic macros: how many the firmware reports, and the buffer they
    // share (its length is the buffer size the firmware reports).
    uint8_t macro_count = 16;
    QByteArray macro_buffer;

    // The definition document as text, and the compressed bytes the
    // definition commands serve (SimKeyboard::set_definition keeps the two
    // in step; a test may put anything into compressed_definition).
    QByteArray definition;
    QByteArray compressed_definition;

    SimLighting lighting;
    // Tap dance, combo and key override tables.
    SimDynamicEntries dynamic;

    // QMK settings, and faults of their listing.
    SimQmkSettings qmk_settings;

    // Bootloader mode.
    bool bootloader = false;
    uint8_t bootloader_version = 1;
    QByteArray bootloader_uid;
};

} // namespace kelo::sim
