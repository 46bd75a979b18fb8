#include "sim/feature_groups.h"

#include "core/hid/transport.h"

namespace kelo::sim {

namespace {

constexpr uint8_t VERSION_QUERY = 0x00;
constexpr uint8_t IDENTIFIER_QUERY = 0x01;
constexpr uint8_t START_FLASHING = 0x02;
constexpr uint8_t REBOOT = 0x03;
constexpr uint8_t INSECURE_MODE = 0x04;
constexpr int BLOCK_LEN = 64;

QByteArray frame_with(const QByteArray& payload)
{
    // Replacing exactly as many bytes as the payload has keeps the frame at KEBL_FRAME_LEN, with
    // zeros behind the payload.
    QByteArray frame(KEBL_FRAME_LEN, '\0');
    frame.replace(0, payload.size(), payload);
    return frame;
}

} // namespace

// The bootloader's commands. The two queries answer one 64-byte frame whose
// first 8 bytes carry the value; the others answer nothing.
void install_bootloader_commands(CommandTable& table)
{
    table.add_bootloader(VERSION_QUERY, [](SimState& state, const QByteArray&) -> std::optional<QByteArray> {
        return frame_with(QByteArray(1, static_cast<char>(state.bootloader_version)));
    });
    table.add_bootloader(IDENTIFIER_QUERY, [](SimState& state, const QByteArray&) -> std::optional<QByteArray> {
        return frame_with(state.bootloader_uid.left(8));
    });
    // A new transfer starts afresh: whatever an earlier one left is dropped.
    table.add_bootloader(START_FLASHING, [](SimState& state, const QByteArray& frame) -> std::optional<QByteArray> {
        // The block count is little-endian: bytes 0x10 0x01 give 272 blocks, so REBOOT later wants
        // 17408 bytes.
        state.flash_blocks_expected = static_cast<uint8_t>(frame[3]) | static_cast<uint8_t>(frame[4]) << 8;
        state.flash_data_frames = 0;
        state.flash_image.clear();
        state.flash_insecure = false;
        return std::nullopt;
    });
    table.add_bootloader(INSECURE_MODE, [](SimState& state, const QByteArray&) -> std::optional<QByteArray> {
        state.flash_insecure = true;
        return std::nullopt;
    });
    // Only a complete image is started; without one the bootloader stays.
    table.add_bootloader(REBOOT, [](SimState& state, const QByteArray&) -> std::optional<QByteArray> {
        // The count must be above zero, or an empty image would pass as complete before any
        // transfer.
        if (state.flash_blocks_expected > 0 && state.flash_image.size() == state.flash_blocks_expected * BLOCK_LEN)
            state.rebooted = true;
        return std::nullopt;
    });
}

std::optional<int> next_data_frame(const SimState& state)
{
    if (!state.flash_receiving())
        return std::nullopt;
    return state.flash_data_frames + 1;
}

std::optional<QByteArray> receive_bootloader_frame(SimState& state, const CommandTable& table, const QByteArray& frame,
                                                   const SimFaults& faults)
{
    if (const std::optional<int> number = next_data_frame(state)) {
        state.flash_data_frames = *number;
        if (faults.drop_data_frame != *number)
            state.flash_image.append(frame);
        if (faults.vanish_at_data_frame == *number)
            state.vanished = true;
        return std::nullopt;
    }
    if (faults.lose_reboot && frame.startsWith("VC") && static_cast<uint8_t>(frame[2]) == REBOOT)
        return std::nullopt;
    if (frame.startsWith("VC") && table.has_bootloader(static_cast<uint8_t>(frame[2])))
        return table.dispatch_bootloader(state, frame);
    ++state.unexpected_frames;
    return std::nullopt;
}

} // namespace kelo::sim
