#include "cli/dump_sections.h"

#include <nlohmann/json.hpp>

namespace kelo::cli {

// The macros in their layout-file form: one list of action forms per macro.
KELO_DUMP_SECTION(macros, 95, "macros", [](const Keyboard& k) { return k.save_macro(); });

} // namespace kelo::cli
