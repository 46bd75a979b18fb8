#pragma once

#include "sim/command_table.h"
#include "sim/sim_options.h"

#include <optional>

namespace kelo::sim {

// One installer per feature group of the simulated firmware; each lives in
// its own file and registers that group's command handlers.
void install_info_commands(CommandTable& table);
void install_definition_commands(CommandTable& table);
void install_bootloader_commands(CommandTable& table);
void install_lighting_commands(CommandTable& table);
// After the lighting commands, which it stands behind.
void install_custom_value_commands(CommandTable& table);
void install_macro_commands(CommandTable& table);
void install_qmk_settings_commands(CommandTable& table);
void install_dynamic_commands(CommandTable& table);
void install_keymap_commands(CommandTable& table);
void install_keyboard_value_commands(CommandTable& table);
void install_encoder_commands(CommandTable& table);
void install_unlock_commands(CommandTable& table);
void install_reset_commands(CommandTable& table);

// One 64-byte frame received in bootloader mode: a data frame while a
// transfer awaits blocks (the data-frame faults apply), else a command.
std::optional<QByteArray> receive_bootloader_frame(SimState& state, const CommandTable& table, const QByteArray& frame,
                                                   const SimFaults& faults);
// The number, within its transfer, of the data frame the bootloader takes
// next; absent while it awaits commands.
std::optional<int> next_data_frame(const SimState& state);

} // namespace kelo::sim
