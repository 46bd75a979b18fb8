#pragma once

#include "core/definition/key.h"

#include <nlohmann/json_fwd.hpp>

namespace kelo {

// A JSON number for a key-unit value: whole values print as integers
// ("x": 2 rather than 2.0) so the output reads like the layout it came from.
nlohmann::ordered_json json_number(double value);

// The key record under the layout format's field names: colour, the 12
// labels, text colours and sizes (null where absent), defaults, geometry,
// rotation, flags, profile and switch fields.
nlohmann::ordered_json key_to_json(const Key& key);

// What classification decided about a key: geometry, rotation and decal
// flag, then row, col, encoder_idx, encoder_dir (null where absent),
// layout_index and layout_option.
nlohmann::ordered_json classified_key_to_json(const Key& key);

} // namespace kelo
