#pragma once

#include "sim/sim_custom_values.h"
#include "sim/sim_dynamic.h"
#include "sim/sim_lighting.h"
#include "sim/sim_qmk_settings.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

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
    // Values of the definition's keyboard-specific menus.
    SimCustomValues custom;
    // Tap dance, combo and key override tables.
    SimDynamicEntries dynamic;

    // QMK settings, and faults of their listing.
    SimQmkSettings qmk_settings;

    // Key matrix and the keymap: one big-endian-served 16-bit keycode per
    // (layer, row, col), stored layer by layer, row by row. Commands check
    // positions against rows, cols and layers and against the vector's size.
    int rows = 0;
    int cols = 0;
    std::vector<uint16_t> keymap;
    // A keymap that cannot be written (worn-out or protected storage): Set
    // keycode is answered as always, and nothing changes.
    bool keymap_read_only = false;
    // Firmware without keymap buffer writes answers them as unhandled.
    bool keymap_buffer_writes = true;
    // Encoder assignments, [clockwise, counter-clockwise] per (layer,
    // encoder), stored layer by layer.
    int encoder_count = 0;
    std::vector<std::array<uint16_t, 2>> encoders;
    uint32_t layout_options = 0;
    // The keycode table version stock firmware of VIA 13 reports (BCD).
    uint32_t keycodes_version = 0x00000008;

    // Switches held down now, as (row, col).
    std::set<std::pair<int, int>> pressed;
    // Worn switches that bounce: each reads closed on every other read of
    // the matrix, whatever the user does. `matrix_reads` counts the reads
    // (one per poll; the rows of one poll asked from several offsets count
    // once).
    std::set<std::pair<int, int>> bouncing;
    uint64_t matrix_reads = 0;

    // Unlock: the keys to hold (at most 15), the counter that falls by one
    // per poll while all of them are held, and where it starts. A keyboard
    // without the extension has no lock and is always unlocked.
    bool unlocked = false;
    bool unlock_in_progress = false;
    std::vector<std::pair<uint8_t, uint8_t>> unlock_keys;
    int unlock_counter = 0;
    int unlock_counter_start = 50;

    // True for stock firmware (no extension) of at least this VIA version;
    // stock firmware understands what its VIA version brought and nothing
    // later.
    bool stock_via_at_least(int version) const;

    // Index into keymap, or -1 outside the matrix or the stored keymap.
    int keymap_index(int layer, int row, int col) const;
    // Index into encoders, or -1 outside.
    int encoder_index(int layer, int encoder) const;
    // The number of the reset keycode in the keycode generation the firmware
    // numbers with: extension version 6, or stock firmware from VIA 11 on,
    // uses generation 6.
    uint16_t reset_keycode() const;
    // True when all unlock keys are held (always, when there are none).
    bool unlock_keys_held() const;

    // Set once the firmware has answered the jump to the bootloader: the
    // keyboard is gone from then on.
    bool jumped_to_bootloader = false;

    // Bootloader mode.
    bool bootloader = false;
    uint8_t bootloader_version = 1;
    QByteArray bootloader_uid;

    // A transfer: the blocks the start command announced (-1 before any),
    // the data frames the host sent since (the ones a fault lost on the way
    // included: the faults count by them), and the image the bootloader
    // received. Until the announced number of
    // blocks has arrived, every frame is data, whatever it holds.
    int flash_blocks_expected = -1;
    int flash_data_frames = 0;
    QByteArray flash_image;
    // Insecure mode was asked for: the keyboard comes back unlocked.
    bool flash_insecure = false;
    // Frames the bootloader did not understand outside a transfer.
    int unexpected_frames = 0;
    // Set once the bootloader has rebooted into a complete image, or has
    // vanished mid-transfer: it is gone from then on.
    bool rebooted = false;
    bool vanished = false;
    // The image the keyboard's firmware came from: what its bootloader
    // received before the reboot (empty for a keyboard never flashed).
    QByteArray firmware_image;

    // True while data frames are awaited.
    bool flash_receiving() const;
};

} // namespace kelo::sim
