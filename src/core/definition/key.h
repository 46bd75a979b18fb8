#pragma once

#include <QString>

#include <array>
#include <optional>

namespace kelo {

// Number of label positions on a key cap: three rows by four columns in the
// layout editor's numbering (0 top left, 4 centre left, 8 bottom left ...).
inline constexpr int KEY_LABEL_COUNT = 12;

template <typename T>
using KeyLabelArray = std::array<std::optional<T>, KEY_LABEL_COUNT>;

// Label colour and size a key falls back to where it names none.
struct KeyDefaults {
    QString textColor = QStringLiteral("#000000");
    double textSize = 3;

    bool operator==(const KeyDefaults&) const = default;
};

// One key of a physical layout, in key units (1 = one standard key pitch).
// The layout parser fills the geometry and labels; the connection to a
// keyboard fills the matrix, encoder and layout-option fields afterwards.
struct Key {
    QString color = QStringLiteral("#cccccc");
    KeyLabelArray<QString> labels;    // canonical position order, absent where empty
    KeyLabelArray<QString> textColor; // per position, absent where the default applies
    KeyLabelArray<double> textSize;   // per position, absent where the default applies
    KeyDefaults defaults;             // "default" in the layout format
    double x = 0;
    double y = 0;
    double width = 1;
    double height = 1;
    // Second rectangle (ISO enter, stepped caps), relative to the key's corner.
    double x2 = 0;
    double y2 = 0;
    double width2 = 1;
    double height2 = 1;
    // Rotation origin (absolute) and angle in degrees, clockwise on screen.
    double rotation_x = 0;
    double rotation_y = 0;
    double rotation_angle = 0;
    bool decal = false;
    bool ghost = false;
    bool stepped = false;
    bool nub = false;
    QString profile;
    QString sm;
    QString sb;
    QString st;

    // Set by classification against a keyboard definition.
    std::optional<int> row;
    std::optional<int> col;
    std::optional<int> encoder_idx;
    std::optional<int> encoder_dir;
    int layout_index = -1;
    int layout_option = -1;

    bool operator==(const Key&) const = default;
};

} // namespace kelo
