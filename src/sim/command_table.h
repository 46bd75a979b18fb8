#pragma once

#include "sim/sim_state.h"

#include <QByteArray>

#include <array>
#include <functional>
#include <optional>

namespace kelo::sim {

// Command byte of the product's extension commands.
inline constexpr uint8_t EXTENSION_PREFIX = 0xFE;
// What the firmware writes into byte 0 of a request it does not handle.
inline constexpr uint8_t UNHANDLED = 0xFF;

// The simulated firmware's dispatch: one handler per command byte. Each
// feature group registers its handlers in its own file (see
// install_feature_groups in feature_groups.cpp).
class CommandTable {
public:
    // Handles one 32-byte request (report id removed). For VIA commands
    // `reply` comes in as a copy of the request, as the firmware answers in
    // the request's buffer; for extension commands it comes in zeroed.
    // Returning false leaves the command unhandled.
    using Handler = std::function<bool(SimState& state, const QByteArray& request, QByteArray& reply)>;
    // Handles one 64-byte bootloader frame; the reply frame, or nothing.
    using FrameHandler = std::function<std::optional<QByteArray>(SimState& state, const QByteArray& frame)>;

    void add_via(uint8_t command, Handler handler);
    // The handler of a VIA command so far (empty when none), for a group
    // that stands in front of another's.
    const Handler& via(uint8_t command) const { return via_[command]; }
    void add_extension(uint8_t sub_command, Handler handler);
    // `command` is the byte after "VC".
    void add_bootloader(uint8_t command, FrameHandler handler);

    // The reply to a keyboard request of MSG_LEN bytes.
    QByteArray dispatch(SimState& state, const QByteArray& request) const;
    bool has_bootloader(uint8_t command) const { return static_cast<bool>(bootloader_[command]); }
    // The reply to a bootloader frame of 64 bytes, or nothing.
    std::optional<QByteArray> dispatch_bootloader(SimState& state, const QByteArray& frame) const;

private:
    std::array<Handler, 256> via_{};
    std::array<Handler, 256> extension_{};
    std::array<FrameHandler, 256> bootloader_{};
};

// Registers every feature group's handlers.
void install_feature_groups(CommandTable& table);

// Number helpers for handlers.
void put_u16_be(QByteArray& out, int offset, uint16_t value);
void put_u32_be(QByteArray& out, int offset, uint32_t value);
void put_u32_le(QByteArray& out, int offset, uint32_t value);
void put_u64_le(QByteArray& out, int offset, uint64_t value);
uint16_t get_u16_be(const QByteArray& in, int offset);
uint32_t get_u32_be(const QByteArray& in, int offset);
uint32_t get_u32_le(const QByteArray& in, int offset);

} // namespace kelo::sim
