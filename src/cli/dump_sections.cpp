/*
 * Collects the sections of the dump and builds the JSON object from them. Static registrar
 * objects, here and in other source files, append to one shared list during static initialisation.
 * dump_keyboard then takes a copy sorted by order key, calls each builder with the keyboard and
 * stores the result under the section's name. The sections registered here use keys ten apart,
 * which leaves room for others in between, such as the macros at 95.
 */
#include "cli/dump_sections.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace kelo::cli {

namespace {

using Json = nlohmann::ordered_json;

// The list is a local static, created at the first call. Registrars in other source files may run
// before this file's own statics, and a list at namespace scope might not be constructed yet when
// they append to it.
std::vector<DumpSection>& registry()
{
    static std::vector<DumpSection> sections;
    return sections;
}

// The layout file's forms, with null where the layout names no key or the
// keyboard reported nothing for an encoder direction.
Json keymap_section(const Keyboard& keyboard)
{
    return keymap_json(keyboard, nullptr);
}

Json encoders_section(const Keyboard& keyboard)
{
    return encoder_layout_json(keyboard, nullptr);
}

// An absent id is printed as -1, so the member keeps a numeric value.
Json keyboard_id_section(const Keyboard& keyboard)
{
    return keyboard.keyboard_id() ? Json(*keyboard.keyboard_id()) : Json(-1);
}

} // namespace

DumpSectionRegistrar::DumpSectionRegistrar(int order, const char* name, Json (*build)(const Keyboard&))
{
    registry().push_back({order, name, build});
}

std::vector<DumpSection> dump_sections()
{
    // Sorts a copy, which leaves the registry in registration order. The sort is stable, so
    // sections with equal keys keep the order in which they were registered.
    std::vector<DumpSection> sections = registry();
    std::stable_sort(sections.begin(), sections.end(),
                     [](const DumpSection& a, const DumpSection& b) { return a.order < b.order; });
    return sections;
}

Json dump_keyboard(const Keyboard& keyboard)
{
    Json dump = Json::object();
    for (const DumpSection& section : dump_sections()) {
        Json value = section.build(keyboard);
        // Tested before the assignment because dump[section.name] creates the member as soon as it
        // is evaluated. Two sections of the same name would share one member, with the later value
        // kept.
        if (!value.is_discarded()) {
            dump[section.name] = std::move(value);
        }
    }
    return dump;
}

KELO_DUMP_SECTION(via_protocol, 10, "via_protocol", [](const Keyboard& k) { return Json(k.via_protocol()); });
KELO_DUMP_SECTION(kelo_protocol, 20, "kelo_protocol", [](const Keyboard& k) { return Json(k.kelo_protocol()); });
KELO_DUMP_SECTION(keyboard_id, 30, "keyboard_id", keyboard_id_section);
KELO_DUMP_SECTION(layers, 40, "layers", [](const Keyboard& k) { return Json(k.layers()); });
KELO_DUMP_SECTION(rows, 50, "rows", [](const Keyboard& k) { return Json(k.rows()); });
KELO_DUMP_SECTION(cols, 60, "cols", [](const Keyboard& k) { return Json(k.cols()); });
KELO_DUMP_SECTION(keymap, 70, "keymap", keymap_section);
KELO_DUMP_SECTION(encoders, 80, "encoders", encoders_section);
KELO_DUMP_SECTION(layout_options, 90, "layout_options", [](const Keyboard& k) { return Json(k.layout_options()); });

} // namespace kelo::cli
