#pragma once

#include <QByteArray>

#include <nlohmann/json.hpp>

#include <string>

namespace kelo::bench {

// The definition of a full-size keyboard: 6 rows × 18 columns with 104 keys
// named, one row of the layout per matrix row, two encoders and one layout
// option.
inline QByteArray full_size_definition()
{
    using Json = nlohmann::ordered_json;
    Json keymap = Json::array();
    int named = 0;
    for (int row = 0; row < 6; ++row) {
        Json line = Json::array();
        for (int col = 0; col < 18 && named < 104; ++col, ++named) {
            line.push_back(std::to_string(row) + "," + std::to_string(col));
        }
        keymap.push_back(line);
    }
    Json encoders = Json::array();
    for (int encoder = 0; encoder < 2; ++encoder) {
        for (int direction = 0; direction < 2; ++direction) {
            encoders.push_back(std::to_string(encoder) + "," + std::to_string(direction) + "\n\n\n\n\n\n\n\n\ne");
        }
    }
    keymap.push_back(encoders);
    const Json definition = {{"name", "Full size"},
                             {"vendorId", "0xFEED"},
                             {"productId", "0x0104"},
                             {"matrix", {{"rows", 6}, {"cols", 18}}},
                             {"layouts", {{"labels", Json::array({"Split backspace"})}, {"keymap", keymap}}}};
    return QByteArray::fromStdString(definition.dump());
}

} // namespace kelo::bench
