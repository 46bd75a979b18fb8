// The dynamic tables in the dump, in the form a layout file stores them, so
// a dump can be compared with a saved layout or pasted into one.

#include "cli/dump_sections.h"

#include <nlohmann/json.hpp>

namespace kelo::cli {

KELO_DUMP_SECTION(tap_dance, 100, "tap_dance", [](const Keyboard& k) { return k.save_tap_dance(); });
KELO_DUMP_SECTION(combo, 110, "combo", [](const Keyboard& k) { return k.save_combo(); });
KELO_DUMP_SECTION(key_override, 120, "key_override", [](const Keyboard& k) { return k.save_key_override(); });

} // namespace kelo::cli
