#include "sim/feature_groups.h"

namespace kelo::sim {

namespace {

constexpr uint8_t JUMP_TO_BOOTLOADER = 0x0B;

} // namespace

// The jump into the bootloader: the firmware answers with the request and
// then restarts, so the keyboard leaves (SimKeyboard takes it away once the
// answer is out). A locked keyboard refuses it as an unknown command; one
// without the extension has no lock.
void install_reset_commands(CommandTable& table)
{
    table.add_via(JUMP_TO_BOOTLOADER, [](SimState& state, const QByteArray&, QByteArray&) {
        if (state.extension && !state.unlocked)
            return false;
        state.jumped_to_bootloader = true;
        return true;
    });
}

} // namespace kelo::sim
