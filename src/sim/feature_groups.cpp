/*
 * Fills the caller's command table by running the feature groups' installers one after another;
 * the custom value group has to follow the lighting group, so keep that order when moving or
 * adding calls.
 */
#include "sim/feature_groups.h"

namespace kelo::sim {

void install_feature_groups(CommandTable& table)
{
    install_info_commands(table);
    install_definition_commands(table);
    install_bootloader_commands(table);
    install_lighting_commands(table);
    install_custom_value_commands(table);
    install_macro_commands(table);
    install_qmk_settings_commands(table);
    install_dynamic_commands(table);
    install_keymap_commands(table);
    install_keyboard_value_commands(table);
    install_encoder_commands(table);
    install_unlock_commands(table);
    install_reset_commands(table);
}

} // namespace kelo::sim
