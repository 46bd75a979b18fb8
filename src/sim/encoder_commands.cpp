#include "sim/feature_groups.h"

namespace kelo::sim {

namespace {

constexpr uint8_t GET_ENCODER = 0x03;
constexpr uint8_t SET_ENCODER = 0x04;
// Stock firmware's encoder commands, from VIA 10 on.
constexpr uint8_t VIA_GET_ENCODER = 0x14;
constexpr uint8_t VIA_SET_ENCODER = 0x15;
constexpr int VIA_ENCODERS_SINCE = 10;

// Stock firmware's direction byte: non-zero clockwise, 0 counter-clockwise;
// the state keeps [clockwise, counter-clockwise].
int slot_of_direction(uint8_t direction)
{
    return direction != 0 ? 0 : 1;
}

} // namespace

// Encoder assignments per layer, encoder and direction: the extension's
// commands (unlike the other extension numbers the keycodes travel
// big-endian; positions outside the keyboard read as zero and are not
// written), and stock firmware's VIA commands from VIA 10 on.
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

    // Layer, encoder and direction echo; the keycode follows at bytes 4-5.
    // Positions outside read as zero and are not written.
    table.add_via(VIA_GET_ENCODER, [](SimState& state, const QByteArray& request, QByteArray& reply) {
        if (!state.stock_via_at_least(VIA_ENCODERS_SINCE))
            return false;
        const int index = state.encoder_index(static_cast<uint8_t>(request[1]), static_cast<uint8_t>(request[2]));
        const int slot = slot_of_direction(static_cast<uint8_t>(request[3]));
        put_u16_be(reply, 4, index >= 0 ? state.encoders[static_cast<size_t>(index)][static_cast<size_t>(slot)] : 0);
        return true;
    });
    table.add_via(VIA_SET_ENCODER, [](SimState& state, const QByteArray& request, QByteArray&) {
        if (!state.stock_via_at_least(VIA_ENCODERS_SINCE))
            return false;
        const int index = state.encoder_index(static_cast<uint8_t>(request[1]), static_cast<uint8_t>(request[2]));
        const int slot = slot_of_direction(static_cast<uint8_t>(request[3]));
        if (index >= 0)
            state.encoders[static_cast<size_t>(index)][static_cast<size_t>(slot)] = get_u16_be(request, 4);
        return true;
    });
}

} // namespace kelo::sim
