#pragma once

#include "sim/sim_dynamic.h"
#include "sim/sim_lighting.h"
#include "sim/sim_qmk_settings.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace kelo::sim {

// Container the simulated firmware compresses its definition into.
enum class Compression { Xz, LzmaAlone };

// Faults the simulated device can show. Counters start at 1 with the first
// report the device receives.
struct SimFaults {
    // Every Nth report received gets no reply (0: never).
    int drop_every = 0;
    // No report gets a reply.
    bool never_answer = false;
    // The device answers N reports and is then gone, as if unplugged (0: never).
    int vanish_after = 0;
    // The keyboard jumps to its bootloader when asked, but its answer to the
    // jump is lost.
    bool lose_jump_reply = false;
    // Delay before each report is handled, in milliseconds.
    int latency_ms = 0;

    // Failures of the host side, shown by in-process handles only (a socket
    // write of the out-of-process simulator cannot be made short):
    // every Nth write reports one byte less than it wrote; the device still
    // gets the whole report.
    int short_write_every = 0;
    // every Nth read fails with an operating-system error; the reply stays
    // queued for the next read.
    int read_error_every = 0;
    // Opening the device fails with this operating-system error text.
    std::optional<QString> open_error;

    // Bootloader faults. Data frames are counted from 1 within each
    // transfer, by the frames the host sends.
    // Data frame N is lost on its way: the write reports it whole, the
    // bootloader never gets it.
    int drop_data_frame = 0;
    // In-process only: the write of data frame N reports 64 bytes instead
    // of 65, and the bootloader does not get it.
    int refuse_data_frame = 0;
    // In-process only: the first `fail_data_frame_times` writes of data
    // frame N fail with a negative result; the next one goes through.
    int fail_data_frame = 0;
    int fail_data_frame_times = 0;
    // The bootloader vanishes (as unplugged) once data frame N arrived, and
    // comes back at once at the same place, as a bootloader that has
    // received nothing.
    int vanish_at_data_frame = 0;
    // After rebooting into its new image, the keyboard never comes back.
    bool never_come_back = false;
    // In-process only: the reboot command is lost, and the bootloader stays.
    bool lose_reboot = false;
};

// Everything a simulated device is made from.
struct SimOptions {
    // The definition document the keyboard hands out, as text; the simulator
    // compresses it itself. Not needed in bootloader mode.
    QByteArray definition;
    Compression compression = Compression::Xz;

    // Descriptor. An absent serial number becomes the keyboard marker, or the
    // bootloader marker in bootloader mode.
    QByteArray path = "/sim/keyboard";
    uint16_t vendor_id = 0x1209;
    uint16_t product_id = 0x4B4C;
    std::optional<QString> serial_number;
    QString manufacturer = QStringLiteral("Kelo");
    QString product = QStringLiteral("Simulated Keyboard");
    uint16_t usage_page = 0xFF60;
    uint16_t usage = 0x61;

    // Firmware.
    uint16_t via_protocol = 9;
    uint32_t kelo_protocol = 6;
    uint64_t keyboard_id = 0x5A1E0C0FFEE0B0A7ULL;
    // Whether the firmware has the 0xFE extension commands; without it they
    // are answered as unhandled.
    bool extension = true;
    uint8_t layers = 4;
    // Lighting systems and values; absent takes lighting_for_definition().
    std::optional<SimLighting> lighting;
    // The QMK settings the firmware has; absent means default_qmk_settings().
    // They answer only from extension version 4 on.
    std::optional<std::vector<SimQmkSetting>> qmk_settings;
    // The dynamic tables the keyboard starts with; their sizes are the
    // counts it reports (none by default). Only firmware of extension
    // version 4 or later answers for them.
    SimDynamicEntries dynamic;

    // Dynamic macros: count, buffer size in bytes, and what the buffer holds
    // at start (zero-filled or cut to the size).
    uint8_t macro_count = 16;
    uint16_t macro_memory = 1024;
    QByteArray macro_buffer;

    // Matrix size; absent takes the definition's "matrix" rows and cols.
    std::optional<int> rows;
    std::optional<int> cols;
    // Number of encoders; absent takes one more than the highest encoder the
    // definition's layout names (see encoder_count_of_layout).
    std::optional<int> encoder_count;
    // Initial keymap numbers, layer by layer and row by row (missing entries
    // are 0); absent fills it with keymap_pattern.
    std::optional<std::vector<uint16_t>> keymap;
    // Initial encoder assignments [clockwise, counter-clockwise], layer by
    // layer; absent fills them with encoder_pattern.
    std::optional<std::vector<std::array<uint16_t, 2>>> encoders;
    uint32_t layout_options = 0;

    // Switches held down from the start, as (row, col).
    std::set<std::pair<int, int>> pressed;
    // Switches that bounce (see SimState::bouncing).
    std::set<std::pair<int, int>> bouncing;
    // Unlock: whether the keyboard starts unlocked, the keys to hold (at
    // most 15) and the counter an unlock starts from.
    bool unlocked = false;
    std::vector<std::pair<uint8_t, uint8_t>> unlock_keys = {{0, 0}, {0, 1}};
    int unlock_counter = 50;

    // Bootloader mode: the device speaks the bootloader's 64-byte frames
    // instead of the keyboard protocol. Its identifier defaults to the
    // keyboard id in wire order (little-endian), as the keyboard reports it.
    bool bootloader = false;
    uint8_t bootloader_version = 1;
    std::optional<QByteArray> bootloader_uid;
    // After answering the jump to the bootloader the keyboard goes away, as
    // it restarts; with this set, a bootloader with the keyboard's identifier
    // then appears in its place (see SimKeyboard::bootloader_options).
    bool bootloader_after_reset = false;
    // The faults of that bootloader (its latency is the keyboard's).
    SimFaults bootloader_faults;
    // A keyboard flashed through its bootloader comes back with what its
    // EEPROM held (keymap, encoders, layout options, macros, dynamic
    // entries, settings, lighting); with this set it comes back with the
    // firmware's defaults, as after a firmware that resets the EEPROM.
    bool blank_after_flash = false;

    SimFaults faults;
};

// The default keymap. On layer 0, entry i (row by row) holds KC_A + i % 26,
// so every entry says where it came from. The layers above cycle through
// keycodes whose numbers differ between the two keycode generations (MO(1),
// TG(2), TO(1), LCTL_T(KC_A), KC_GESC, BL_TOGG, RGB_TOG, KC_MS_U,
// OSM(MOD_LSFT), TT(1)), numbered as the firmware's generation numbers them:
// a client reading them with the other generation's table sees other keys.
// `index` counts layer by layer; `keys_per_layer` is rows × cols.
uint16_t keymap_pattern(int index, int keys_per_layer, bool generation6);
// Whether a firmware numbers its keycodes in generation 6 (extension
// protocol 6) rather than generation 5 (any other, or none).
bool numbers_generation6(const SimOptions& options);
// The encoder count the firmware takes from a definition text: one more than
// the highest encoder number its layout names. An encoder key is a string of
// "layouts.keymap" whose tenth line is "e" and whose first line is
// "<encoder>,<direction>", or a VIA knob whose tenth line is "e<encoder>",
// as layouts are written with the default label alignment; anything it
// cannot read counts no encoder.
int encoder_count_of_layout(const QByteArray& definition);
// The default encoder assignment of encoder slot i (layer by layer):
// KC_1 + (2i % 10) clockwise and KC_1 + ((2i + 1) % 10) counter-clockwise.
std::array<uint16_t, 2> encoder_pattern(int index);

// Options for a keyboard serving the definition file at `path`: the file's
// text, and its vendorId/productId when the document has them. Throws
// kelo::Error when the file cannot be read or is not a JSON object.
SimOptions options_for_definition_file(const QString& path);

} // namespace kelo::sim
