#pragma once

#include "core/definition/key.h"

#include <nlohmann/json_fwd.hpp>

#include <QString>

#include <array>
#include <optional>
#include <vector>

// Reader for the raw-data form of the keyboard-layout-editor format: a JSON
// array of rows whose strings are keys and whose objects change the
// properties of the keys that follow. It only reads; nothing writes it back.
namespace kelo::kle {

// Keyboard-wide properties of a layout. The reader accepts a metadata map as
// the first element but keeps these initial values.
struct KeyboardMetadata {
    QString author;
    QString backcolor = QStringLiteral("#eeeeee");
    std::optional<QString> background;
    QString name;
    QString notes;
    QString radii;
    QString switchBrand;
    QString switchMount;
    QString switchType;

    bool operator==(const KeyboardMetadata&) const = default;
};

// The parse result: keys in the order their strings occur in the input.
struct Keyboard {
    KeyboardMetadata meta;
    std::vector<Key> keys;
};

// Origin of the rotation cluster in force.
struct Cluster {
    double x = 0;
    double y = 0;
};

// Marks a line that an alignment has no position for.
inline constexpr int NO_POSITION = -1;

// For each alignment (0-7), the label position each line of a key's label
// string goes to.
inline constexpr std::array<std::array<int, KEY_LABEL_COUNT>, 8> labelMap{{
    {0, 6, 2, 8, 9, 11, 3, 5, 1, 4, 7, 10},
    {1, 7, -1, -1, 9, 11, 4, -1, -1, -1, -1, 10},
    {3, -1, 5, -1, 9, 11, -1, -1, 4, -1, -1, 10},
    {4, -1, -1, -1, 9, 11, -1, -1, -1, -1, -1, 10},
    {0, 6, 2, 8, 10, -1, 3, 5, 1, 4, 7, -1},
    {1, 7, -1, -1, 10, -1, 4, -1, -1, -1, -1, -1},
    {3, -1, 5, -1, 10, -1, -1, -1, 4, -1, -1, -1},
    {4, -1, -1, -1, 10, -1, -1, -1, -1, -1, -1, -1},
}};

inline constexpr int DEFAULT_ALIGNMENT = 4;

class Serial {
public:
    // Turns the decoded layout array into keys with absolute positions.
    // Throws kelo::Error on malformed input; nothing is returned then.
    Keyboard deserialize(const nlohmann::ordered_json& rows) const;

    // Moves the values of serialized lines (at most 12) to their label
    // positions under alignment `align` (0-7). Empty values (absent, "" or 0)
    // stay absent, as do lines the alignment has no position for; when two
    // lines land on one position the later one wins.
    static KeyLabelArray<QString> reorderLabelsIn(const std::vector<std::optional<QString>>& labels, int align);
    static KeyLabelArray<double> reorderLabelsIn(const std::vector<std::optional<double>>& labels, int align);

    // Throws kelo::Error with the message "<msg> <printed data>".
    [[noreturn]] static void deserializeError(const QString& msg, const nlohmann::ordered_json& data);
};

// A short one-line printed form of a JSON value for error messages: nesting
// and length are bounded so that hostile input cannot blow up the message.
QString printed_form(const nlohmann::ordered_json& data);

} // namespace kelo::kle
