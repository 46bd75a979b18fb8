// The "settings" member of kelo-cli dump: the QMK settings read from the
// keyboard in the form layout files keep them, the qsid in decimal as the
// member name and its value as the member value.

#include "cli/dump_sections.h"

#include <nlohmann/json.hpp>

namespace kelo::cli {

namespace {

nlohmann::ordered_json settings_section(const Keyboard& keyboard)
{
    return settings_json(keyboard.qmk_settings().settings());
}

} // namespace

KELO_DUMP_SECTION(settings, 900, "settings", settings_section);

} // namespace kelo::cli
