#include "core/definition/knob_keys.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace kelo {

namespace {

// Key units; touching edges do not overlap.
constexpr double EPSILON = 1e-6;

struct Point {
    double x;
    double y;
};

// A rectangle of a key's frame as the screen shows it: its four corners in
// order, turned as the key is.
using Quad = std::array<Point, 4>;

Quad turned(const Key& key, double x, double y, double width, double height)
{
    const double angle = key.rotation_angle * std::numbers::pi / 180.0;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const std::array<Point, 4> corners{{{x, y}, {x + width, y}, {x + width, y + height}, {x, y + height}}};
    Quad quad;
    for (size_t i = 0; i < corners.size(); ++i) {
        const double dx = corners[i].x - key.rotation_x;
        const double dy = corners[i].y - key.rotation_y;
        quad[i] = {key.rotation_x + dx * c - dy * s, key.rotation_y + dx * s + dy * c};
    }
    return quad;
}

// Two rectangles overlap unless an edge of one separates them (touching
// edges do not overlap).
bool overlap(const Quad& a, const Quad& b)
{
    for (const Quad* quad : {&a, &b}) {
        for (size_t i = 0; i < 4; ++i) {
            const Point& p = (*quad)[i];
            const Point& q = (*quad)[(i + 1) % 4];
            const Point axis{q.y - p.y, p.x - q.x};
            double a_min = 1e18, a_max = -1e18, b_min = 1e18, b_max = -1e18;
            for (const Point& corner : a) {
                const double d = corner.x * axis.x + corner.y * axis.y;
                a_min = std::min(a_min, d);
                a_max = std::max(a_max, d);
            }
            for (const Point& corner : b) {
                const double d = corner.x * axis.x + corner.y * axis.y;
                b_min = std::min(b_min, d);
                b_max = std::max(b_max, d);
            }
            if (a_max <= b_min + EPSILON || b_max <= a_min + EPSILON)
                return false;
        }
    }
    return true;
}

std::vector<Quad> quads_of(const Key& key)
{
    std::vector<Quad> quads{turned(key, key.x, key.y, key.width, key.height)};
    if (key.width2 != key.width || key.height2 != key.height || key.x2 != 0 || key.y2 != 0)
        quads.push_back(turned(key, key.x + key.x2, key.y + key.y2, key.width2, key.height2));
    return quads;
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
    std::vector<Quad> taken;
    for (const Key& other : others) {
        // The knob itself is beside its turns, not under them.
        if (drawn_with(knob, other) && !(other == knob)) {
            for (const Quad& quad : quads_of(other))
                taken.push_back(quad);
        }
    }
    const double middle_y = knob.y + (knob.height - 1) / 2;
    const double middle_x = knob.x + knob.width / 2 - 1;
    // Left edges of the pair (two keys side by side) and their top: beside
    // the knob, then centred above or below it, then half a pair aside.
    const std::array<Point, 8> places{{
        {knob.x + knob.width, middle_y},
        {knob.x - 2, middle_y},
        {middle_x, knob.y - 1},
        {middle_x, knob.y + knob.height},
        {middle_x + 1, knob.y + knob.height},
        {middle_x - 1, knob.y + knob.height},
        {middle_x + 1, knob.y - 1},
        {middle_x - 1, knob.y - 1},
    }};
    for (const auto& [x, y] : places) {
        const Quad pair = turned(knob, x, y, 2, 1);
        if (std::none_of(taken.begin(), taken.end(), [&](const Quad& quad) { return overlap(quad, pair); }))
            return {turn_key(knob, encoder, 1, x, y), turn_key(knob, encoder, 0, x + 1, y)};
    }
    // Boxed in: under everything, unturned, in the knob's column.
    const Quad own = turned(knob, knob.x, knob.y, knob.width, knob.height);
    taken.push_back(own);
    double bottom = -1e18;
    for (const Quad& quad : taken) {
        for (const Point& corner : quad)
            bottom = std::max(bottom, corner.y);
    }
    double centre = 0;
    for (const Point& corner : own)
        centre += corner.x / 4;
    Key level = knob;
    level.rotation_angle = level.rotation_x = level.rotation_y = 0;
    return {turn_key(level, encoder, 1, centre - 1, bottom + 0.25), turn_key(level, encoder, 0, centre, bottom + 0.25)};
}

} // namespace kelo
