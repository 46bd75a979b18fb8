#pragma once

#include "sim/command_table.h"

namespace kelo::sim {

// One installer per feature group of the simulated firmware; each lives in
// its own file and registers that group's command handlers.
void install_info_commands(CommandTable& table);
void install_definition_commands(CommandTable& table);
void install_bootloader_commands(CommandTable& table);
void install_lighting_commands(CommandTable& table);
void install_macro_commands(CommandTable& table);
void install_qmk_settings_commands(CommandTable& table);
void install_dynamic_commands(CommandTable& table);
void install_keymap_commands(CommandTable& table);
void install_keyboard_value_commands(CommandTable& table);
void install_encoder_commands(CommandTable& table);
void install_unlock_commands(CommandTable& table);
void install_reset_commands(CommandTable& table);

} // namespace kelo::sim
