// The "via_custom" member of kelo-cli dump: the values of the keyboard's own
// menus, name to value, in the form layout files keep them. Keyboards whose
// menus are not offered have no such member, as their layout files have none.

#include "cli/dump_sections.h"

#include <nlohmann/json.hpp>

namespace kelo::cli {

namespace {

nlohmann::ordered_json via_custom_section(const Keyboard& keyboard)
{
    if (!keyboard.custom_menus().available())
        return nlohmann::ordered_json(nlohmann::ordered_json::value_t::discarded);
    return keyboard.custom_menus().save_custom();
}

} // namespace

KELO_DUMP_SECTION(via_custom, 950, "via_custom", via_custom_section);

} // namespace kelo::cli
