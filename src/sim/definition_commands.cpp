#include "sim/feature_groups.h"

#include "core/hid/transport.h"

namespace kelo::sim {

namespace {

constexpr uint8_t GET_KEYBOARD_ID = 0x00;
constexpr uint8_t GET_SIZE = 0x01;
constexpr uint8_t GET_DEFINITION = 0x02;

} // namespace

// Extension protocol version, keyboard id, and the compressed definition in
// blocks of one whole reply each. Numbers are little-endian.
void install_definition_commands(CommandTable& table)
{
    table.add_extension(GET_KEYBOARD_ID, [](SimState& state, const QByteArray&, QByteArray& reply) {
        put_u32_le(reply, 0, state.kelo_protocol);
        put_u64_le(reply, 4, state.keyboard_id);
        return true;
    });
    table.add_extension(GET_SIZE, [](SimState& state, const QByteArray&, QByteArray& reply) {
        put_u32_le(reply, 0, static_cast<uint32_t>(state.compressed_definition.size()));
        return true;
    });
    table.add_extension(GET_DEFINITION, [](SimState& state, const QByteArray& request, QByteArray& reply) {
        // Blocks past the end read as zeros, as the firmware never reads
        // outside its buffer.
        const uint64_t offset = uint64_t{get_u32_le(request, 2)} * MSG_LEN;
        const auto size = static_cast<uint64_t>(state.compressed_definition.size());
        if (offset < size) {
            const QByteArray block = state.compressed_definition.mid(static_cast<int>(offset), MSG_LEN);
            reply.replace(0, block.size(), block);
        }
        return true;
    });
}

} // namespace kelo::sim
