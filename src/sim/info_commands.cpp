#include "sim/feature_groups.h"

namespace kelo::sim {

namespace {

constexpr uint8_t GET_PROTOCOL_VERSION = 0x01;
constexpr uint8_t GET_LAYER_COUNT = 0x11;

} // namespace

// VIA protocol version and layer count, answered behind the echoed command.
void install_info_commands(CommandTable& table)
{
    table.add_via(GET_PROTOCOL_VERSION, [](SimState& state, const QByteArray&, QByteArray& reply) {
        put_u16_be(reply, 1, state.via_protocol);
        return true;
    });
    table.add_via(GET_LAYER_COUNT, [](SimState& state, const QByteArray&, QByteArray& reply) {
        reply[1] = static_cast<char>(state.layers);
        return true;
    });
}

} // namespace kelo::sim
