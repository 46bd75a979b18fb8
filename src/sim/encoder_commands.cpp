#include "sim/feature_groups.h"

namespace kelo::sim {

namespace {

constexpr uint8_t GET_ENCODER = 0x03;
constexpr uint8_t SET_ENCODER = 0x04;

} // namespace

// Encoder assignments per layer, encoder and direction; unlike the other
// extension numbers the keycodes travel big-endian. Positions outside the
// keyboard read as zero and are not written.
void install_encoder_commands(CommandTable& table)
{
    table.add_extension(GET_ENCODER, [](SimState& state, const QByteArray& request, QByteArray& reply) {
        const int index = state.encoder_index(static_cast<uint8_t>(request[2]), static_cast<uint8_t>(request[3]));
        if (index >= 0) {
            put_u16_be(reply, 0, state.encoders[static_cast<size_t>(index)][0]);
            put_u16_be(reply, 2, state.encoders[static_cast<size_t>(index)][1]);
        }
        return true;
    });
    table.add_extension(SET_ENCODER, [](SimState& state, const QByteArray& request, QByteArray&) {
        const int index = state.encoder_index(static_cast<uint8_t>(request[2]), static_cast<uint8_t>(request[3]));
        const int direction = static_cast<uint8_t>(request[4]);
        const uint16_t keycode = get_u16_be(request, 5);
        const bool refused = keycode == state.reset_keycode() && !state.unlocked;
        if (index >= 0 && direction <= 1 && !refused)
            state.encoders[static_cast<size_t>(index)][static_cast<size_t>(direction)] = keycode;
        return true;
    });
}

} // namespace kelo::sim
