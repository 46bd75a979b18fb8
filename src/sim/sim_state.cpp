/*
 * Answers questions about the simulated firmware's state without changing it: where a key or
 * encoder sits in the flat tables, which keycode numbering applies, and whether unlocking or a
 * flash transfer can go on.
 */
#include "sim/sim_state.h"

#include <algorithm>

namespace kelo::sim {

int SimState::keymap_index(int layer, int row, int col) const
{
    if (layer < 0 || layer >= layers || row < 0 || row >= rows || col < 0 || col >= cols) {
        return -1;
    }
    // Worked out in 64 bits, so a large index is compared with the table's size before it is
    // narrowed. With 5 rows and 10 columns, layer 1, row 2, column 3 gives (1 * 5 + 2) * 10 + 3 =
    // 73.
    const int64_t index = (int64_t{layer} * rows + row) * cols + col;
    return index < static_cast<int64_t>(keymap.size()) ? static_cast<int>(index) : -1;
}

int SimState::encoder_index(int layer, int encoder) const
{
    if (layer < 0 || layer >= layers || encoder < 0 || encoder >= encoder_count) {
        return -1;
    }
    const int64_t index = int64_t{layer} * encoder_count + encoder;
    return index < static_cast<int64_t>(encoders.size()) ? static_cast<int>(index) : -1;
}

bool SimState::stock_via_at_least(int version) const
{
    return !extension && via_protocol >= version;
}

uint16_t SimState::reset_keycode() const
{
    // The bootloader jump keycode moved between the two numbering
    // generations (QMK's renumbering of 2022 arrived with VIA 11).
    const bool generation6 = extension ? kelo_protocol == 6 : via_protocol >= 11;
    return generation6 ? 0x7C00 : 0x5C00;
}

bool SimState::unlock_keys_held() const
{
    return std::all_of(unlock_keys.begin(), unlock_keys.end(), [this](const auto& key) {
        return pressed.count({key.first, key.second}) > 0;
    });
}

bool SimState::flash_receiving() const
{
    // Only whole 64-byte blocks count: with 2 expected, 127 bytes still means receiving and 128
    // does not.
    return bootloader && flash_blocks_expected > 0 && flash_image.size() / 64 < flash_blocks_expected;
}

} // namespace kelo::sim
