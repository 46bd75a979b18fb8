#include "core/definition/knob_keys.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace kelo {

namespace {

// Key units; touching edges do not overlap.
constexpr double EPSILON = 1e-6;

struct Box {
    double left;
    double top;
    double right;
    double bottom;

    bool overlaps(const Box& other) const
    {
        return left < other.right - EPSILON && other.left < right - EPSILON && top < other.bottom - EPSILON &&
               other.top < bottom - EPSILON;
    }
};

// The screen box of a rectangle of `key`'s frame, turned as the key is.
Box turned_box(const Key& key, double x, double y, double width, double height)
{
    const double angle = key.rotation_angle * std::numbers::pi / 180.0;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    Box box{1e9, 1e9, -1e9, -1e9};
    const std::array<std::array<double, 2>, 4> corners{{{x, y}, {x + width, y}, {x, y + height}, {x + width, y + height}}};
    for (const auto& [px, py] : corners) {
        const double dx = px - key.rotation_x;
        const double dy = py - key.rotation_y;
        const double sx = key.rotation_x + dx * c - dy * s;
        const double sy = key.rotation_y + dx * s + dy * c;
        box = {std::min(box.left, sx), std::min(box.top, sy), std::max(box.right, sx), std::max(box.bottom, sy)};
    }
    return box;
}

std::vector<Box> boxes_of(const Key& key)
{
    std::vector<Box> boxes{turned_box(key, key.x, key.y, key.width, key.height)};
    if (key.width2 != key.width || key.height2 != key.height || key.x2 != 0 || key.y2 != 0)
        boxes.push_back(turned_box(key, key.x + key.x2, key.y + key.y2, key.width2, key.height2));
    return boxes;
}

// Whether `other` can be drawn together with the knob: keys of a layout
// option are drawn at the place of its first choice, so only that choice
// stands where the layout shows it, and only the knob's own choice of its
// own option.
bool drawn_with(const Key& knob, const Key& other)
{
    if (other.decal)
        return false;
    if (other.layout_index < 0)
        return true;
    if (other.layout_index == knob.layout_index)
        return other.layout_option == knob.layout_option;
    return other.layout_option == 0;
}

Key turn_key(const Key& knob, int encoder, int direction, double x, double y)
{
    Key key = knob;
    key.labels = {};
    key.labels[0] = QStringLiteral("%1,%2").arg(encoder).arg(direction);
    key.labels[4] = QStringLiteral("e");
    key.textColor = {};
    key.textSize = {};
    key.x = x;
    key.y = y;
    key.width = key.height = key.width2 = key.height2 = 1;
    key.x2 = key.y2 = 0;
    key.decal = false;
    key.row.reset();
    key.col.reset();
    key.encoder_idx = encoder;
    key.encoder_dir = direction;
    return key;
}

} // namespace

std::optional<int> knob_encoder_number(const std::optional<QString>& label, int maximum)
{
    if (!label || label->size() < 2 || label->front() != QLatin1Char('e'))
        return std::nullopt;
    int number = 0;
    for (qsizetype i = 1; i < label->size(); ++i) {
        const QChar c = label->at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        number = number * 10 + (c.unicode() - '0');
        if (number > maximum)
            return std::nullopt;
    }
    return number;
}

std::vector<Key> knob_turn_keys(const Key& knob, int encoder, const std::vector<Key>& others)
{
    std::vector<Box> taken;
    for (const Key& other : others) {
        // The knob itself is beside its turns, not under them.
        if (drawn_with(knob, other) && !(other == knob)) {
            for (const Box& box : boxes_of(other))
                taken.push_back(box);
        }
    }
    const double middle_y = knob.y + (knob.height - 1) / 2;
    const double middle_x = knob.x + knob.width / 2 - 1;
    // Left edges of the pair (two keys side by side) and their top.
    const std::array<std::array<double, 2>, 4> places{{
        {knob.x + knob.width, middle_y},
        {knob.x - 2, middle_y},
        {middle_x, knob.y - 1},
        {middle_x, knob.y + knob.height},
    }};
    for (const auto& [x, y] : places) {
        const Box pair = turned_box(knob, x, y, 2, 1);
        if (std::none_of(taken.begin(), taken.end(), [&](const Box& box) { return box.overlaps(pair); }))
            return {turn_key(knob, encoder, 1, x, y), turn_key(knob, encoder, 0, x + 1, y)};
    }
    // Boxed in: under everything, unturned, in the knob's column.
    double bottom = knob.y + knob.height;
    for (const Box& box : taken)
        bottom = std::max(bottom, box.bottom);
    Key level = knob;
    level.rotation_angle = level.rotation_x = level.rotation_y = 0;
    const Box knob_box = turned_box(knob, knob.x, knob.y, knob.width, knob.height);
    const double x = (knob_box.left + knob_box.right) / 2 - 1;
    return {turn_key(level, encoder, 1, x, bottom + 0.25), turn_key(level, encoder, 0, x + 1, bottom + 0.25)};
}

} // namespace kelo
