#include "sim/feature_groups.h"

#include "core/hid/transport.h"

namespace kelo::sim {

namespace {

constexpr uint8_t VERSION_QUERY = 0x00;
constexpr uint8_t IDENTIFIER_QUERY = 0x01;

QByteArray frame_with(const QByteArray& payload)
{
    QByteArray frame(KEBL_FRAME_LEN, '\0');
    frame.replace(0, payload.size(), payload);
    return frame;
}

} // namespace

// The bootloader's queries; each answers one 64-byte frame whose first 8
// bytes carry the value.
void install_bootloader_commands(CommandTable& table)
{
    table.add_bootloader(VERSION_QUERY, [](SimState& state, const QByteArray&) -> std::optional<QByteArray> {
        return frame_with(QByteArray(1, static_cast<char>(state.bootloader_version)));
    });
    table.add_bootloader(IDENTIFIER_QUERY, [](SimState& state, const QByteArray&) -> std::optional<QByteArray> {
        return frame_with(state.bootloader_uid.left(8));
    });
}

} // namespace kelo::sim
