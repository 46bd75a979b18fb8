/*
 * Writes a Key as JSON in two forms: the full key with its labels and looks, and a short one with
 * the matrix, encoder and layout-option fields. Both share put_geometry and pass their doubles
 * through json_number. ordered_json keeps insertion order, so the order of the assignments is the
 * order of the members in the output.
 */
#include "core/definition/key_json.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace kelo {

using nlohmann::ordered_json;

namespace {

// Largest magnitude below which every whole double is an exact integer.
constexpr double EXACT_INTEGER_LIMIT = 9007199254740992.0;

ordered_json optional_json(const std::optional<QString>& v)
{
    return v ? ordered_json(v->toStdString()) : ordered_json(nullptr);
}

ordered_json optional_json(const std::optional<double>& v)
{
    return v ? json_number(*v) : ordered_json(nullptr);
}

ordered_json optional_json(const std::optional<int>& v)
{
    return v ? ordered_json(*v) : ordered_json(nullptr);
}

// Absent entries become null instead of being skipped, so the array has KEY_LABEL_COUNT elements
// and an element's index remains its label position.
template <typename T>
ordered_json label_array(const KeyLabelArray<T>& values)
{
    ordered_json out = ordered_json::array();
    for (const auto& v : values)
        out.push_back(optional_json(v));
    return out;
}

void put_geometry(ordered_json& out, const Key& key)
{
    out["x"] = json_number(key.x);
    out["y"] = json_number(key.y);
    out["width"] = json_number(key.width);
    out["height"] = json_number(key.height);
    out["x2"] = json_number(key.x2);
    out["y2"] = json_number(key.y2);
    out["width2"] = json_number(key.width2);
    out["height2"] = json_number(key.height2);
    out["rotation_x"] = json_number(key.rotation_x);
    out["rotation_y"] = json_number(key.rotation_y);
    out["rotation_angle"] = json_number(key.rotation_angle);
    out["decal"] = key.decal;
}

} // namespace

// Writes 1.0 as 1 and keeps 0.25 as it is. The magnitude test comes first and guards the cast:
// infinity and NaN fail it and stay doubles.
ordered_json json_number(double value)
{
    if (std::abs(value) < EXACT_INTEGER_LIMIT && value == std::trunc(value))
        return static_cast<std::int64_t>(value);
    return value;
}

ordered_json key_to_json(const Key& key)
{
    ordered_json out = ordered_json::object();
    out["color"] = key.color.toStdString();
    out["labels"] = label_array(key.labels);
    out["textColor"] = label_array(key.textColor);
    out["textSize"] = label_array(key.textSize);
    out["default"] = {{"textColor", key.defaults.textColor.toStdString()},
                      {"textSize", json_number(key.defaults.textSize)}};
    put_geometry(out, key);
    out["ghost"] = key.ghost;
    out["stepped"] = key.stepped;
    out["nub"] = key.nub;
    out["profile"] = key.profile.toStdString();
    out["sm"] = key.sm.toStdString();
    out["sb"] = key.sb.toStdString();
    out["st"] = key.st.toStdString();
    return out;
}

ordered_json classified_key_to_json(const Key& key)
{
    ordered_json out = ordered_json::object();
    put_geometry(out, key);
    // Unset optional fields are written as null, whereas layout_index and layout_option are plain
    // ints whose unset value appears as -1.
    out["row"] = optional_json(key.row);
    out["col"] = optional_json(key.col);
    out["encoder_idx"] = optional_json(key.encoder_idx);
    out["encoder_dir"] = optional_json(key.encoder_dir);
    out["layout_index"] = key.layout_index;
    out["layout_option"] = key.layout_option;
    return out;
}

} // namespace kelo
