#pragma once

#include "core/protocol/keyboard.h"

#include <nlohmann/json_fwd.hpp>

#include <vector>

namespace kelo::cli {

// One member of the object `kelo-cli dump` prints: its name and the function
// that builds its value from the loaded connection. Sections register
// themselves (KELO_DUMP_SECTION) with an order key; the object lists them by
// that key, so a feature group adds its section in a file of its own. A
// section whose value is discarded (Json::value_t::discarded) is left out.
struct DumpSection {
    int order;
    const char* name;
    nlohmann::ordered_json (*build)(const Keyboard& keyboard);
};

struct DumpSectionRegistrar {
    DumpSectionRegistrar(int order, const char* name, nlohmann::ordered_json (*build)(const Keyboard&));
};

// The registered sections, by order key.
std::vector<DumpSection> dump_sections();

// The whole dump of a loaded connection.
nlohmann::ordered_json dump_keyboard(const Keyboard& keyboard);

} // namespace kelo::cli

#define KELO_DUMP_SECTION(ident, order, name, fn)                                                                      \
    static const ::kelo::cli::DumpSectionRegistrar kelo_dump_section_##ident(order, name, fn)
