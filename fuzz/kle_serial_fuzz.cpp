// Feeds arbitrary JSON to the layout parser and classifies what it returns.
// Refusals (kelo::Error) are expected; anything else escaping is a finding.
#include "core/definition/keyboard_definition.h"
#include "core/definition/kle_serial.h"
#include "core/util/error.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto rows = nlohmann::ordered_json::parse(data, data + size, nullptr, false);
    if (rows.is_discarded())
        return 0;
    try {
        const kelo::kle::Keyboard keyboard = kelo::kle::Serial().deserialize(rows);
        kelo::classify_keys(keyboard.keys);
    } catch (const kelo::Error&) {
    }
    return 0;
}
