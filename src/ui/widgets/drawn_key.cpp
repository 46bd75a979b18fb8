/*
 * Computes the shapes of a drawn key from its description in key units: rectangles, rotated
 * polygons and painter paths. update_position() is the entry point; a new scale rebuilds the base
 * shapes through calculate_geometry(), while a new shift only translates copies of the base
 * polygons. Encoders reuse this flow but supply their own path steps, with ellipses and an
 * arrowhead.
 */
#include "ui/widgets/drawn_key.h"

#include "ui/constants.h"

#include <cmath>

namespace kelo {

namespace {

// Nearest integer, ties to even, as every rectangle of the drawing is rounded.
int round_even(double value)
{
    // nearbyint follows the current rounding mode, by default ties to even: 2.5 gives 2 and 3.5
    // gives 4.
    return static_cast<int>(std::nearbyint(value));
}

QRect rounded_rect(double x, double y, double w, double h)
{
    // Position and size are rounded separately, so the far edge can differ from a rounded sum: x
    // 1.4 and w 1.4 give 1 + 1 = 2, not 3.
    return {round_even(x), round_even(y), round_even(w), round_even(h)};
}

// Corners of an integer rectangle in the order top-left, bottom-left, bottom-right, top-right, mapped through `t`.
QPolygonF corners(const QRect& r, const QTransform& t)
{
    const double left = r.left();
    const double top = r.top();
    // The last pixel inside the rectangle, as QRect::right() counts it: left 10 and width 5 give
    // 14.
    const double right = r.left() + r.width() - 1;
    const double bottom = r.top() + r.height() - 1;
    QPolygonF polygon;
    polygon << t.map(QPointF(left, top)) << t.map(QPointF(left, bottom)) << t.map(QPointF(right, bottom))
            << t.map(QPointF(right, top));
    // Repeating the first corner closes the polygon, which therefore has five points.
    polygon << polygon.first();
    return polygon;
}

} // namespace

KeyWidget::KeyWidget(const Key& desc) : desc_(desc)
{
    // A second rectangle with the same size and no offset adds nothing, so the key counts as a
    // plain one.
    has2_ = desc_.width2 != desc_.width || desc_.height2 != desc_.height || desc_.x2 != 0 || desc_.y2 != 0;
}

KeyWidget::~KeyWidget() = default;

void KeyWidget::update_position(double scale, double shift_x, double shift_y)
{
    // computed_ forces the first calculation even if the arguments happen to equal the stored
    // values.
    if (computed_ && scale == scale_ && shift_x == shift_x_ && shift_y == shift_y_)
        return;
    // Must be decided before scale_ and computed_ are overwritten below.
    const bool rescale = !computed_ || scale != scale_;
    scale_ = scale;
    shift_x_ = shift_x;
    shift_y_ = shift_y;
    computed_ = true;
    if (rescale)
        calculate_geometry();
    // A shift only moves the polygons.
    bbox_ = base_bbox_.translated(shift_x, shift_y);
    bbox2_ = base_bbox2_.translated(shift_x, shift_y);
    polygon_ = base_polygon_.translated(shift_x, shift_y);
    mask_polygon_ = base_mask_polygon_.translated(shift_x, shift_y);
}

void KeyWidget::calculate_geometry()
{
    size_ = scale_ * (KEY_SIZE_RATIO + KEY_SPACING_RATIO);
    const double spacing = scale_ * KEY_SPACING_RATIO;
    origin_ = QPointF(size_ * desc_.rotation_x, size_ * desc_.rotation_y);

    const double x = size_ * desc_.x;
    const double y = size_ * desc_.y;
    // Spacing is taken off once for the whole key, so a key two units wide also covers the gap
    // between two single keys.
    const double w = size_ * desc_.width - spacing;
    const double h = size_ * desc_.height - spacing;
    rect_ = rounded_rect(x, y, w, h);
    text_rect_ =
        rounded_rect(x, y + size_ * SHADOW_TOP_PADDING, w, h - size_ * (SHADOW_BOTTOM_PADDING + SHADOW_TOP_PADDING));
    rect2_ = rounded_rect(x + size_ * desc_.x2, y + size_ * desc_.y2, size_ * desc_.width2 - spacing,
                          size_ * desc_.height2 - spacing);

    // Qt applies these steps to a point in reverse order: move the origin to zero, rotate, move
    // back. With origin (100, 0) and 90 degrees, (110, 0) becomes (10, 0), then (0, 10), then
    // (100, 10).
    rotation_ = QTransform();
    rotation_.translate(origin_.x(), origin_.y());
    rotation_.rotate(desc_.rotation_angle);
    rotation_.translate(-origin_.x(), -origin_.y());

    base_bbox_ = corners(rect_, rotation_);
    base_bbox2_ = corners(rect2_, rotation_);
    // Without a second rectangle both are the same and the union is the first one; skipping it keeps the corner
    // order (the union's path walk would start elsewhere).
    base_polygon_ = has2_ ? base_bbox_.united(base_bbox2_) : base_bbox_;
    bounds_ = base_polygon_.boundingRect();

    // The path steps below read corner_ and the rectangles, so those have to be set first.
    corner_ = size_ * KEY_ROUNDNESS;
    calculate_background_path();
    calculate_foreground_path();
    calculate_extra_path();

    nonmask_rect_ =
        rounded_rect(x, y + size_ * KEYBOARD_WIDGET_NONMASK_PADDING, w, h * (1 - KEYBOARD_WIDGET_MASK_HEIGHT));
    // The inner label's area starts at the height where the mask share of the key begins, and is
    // inset at the sides and bottom to stay within the top face.
    mask_rect_ = rounded_rect(x + size_ * SHADOW_SIDE_PADDING, y + h * (1 - KEYBOARD_WIDGET_MASK_HEIGHT),
                              w - 2 * size_ * SHADOW_SIDE_PADDING,
                              h * KEYBOARD_WIDGET_MASK_HEIGHT - size_ * SHADOW_BOTTOM_PADDING);
    base_mask_polygon_ = corners(mask_rect_, rotation_);
}

QRect KeyWidget::top_face(const QRect& r) const
{
    return rounded_rect(r.x() + size_ * SHADOW_SIDE_PADDING, r.y() + size_ * SHADOW_TOP_PADDING,
                        r.width() - 2 * size_ * SHADOW_SIDE_PADDING,
                        r.height() - size_ * (SHADOW_BOTTOM_PADDING + SHADOW_TOP_PADDING));
}

void KeyWidget::calculate_background_path()
{
    QPainterPath path;
    path.addRoundedRect(rect_, corner_, corner_);
    if (has2_) {
        QPainterPath second;
        second.addRoundedRect(rect2_, corner_, corner_);
        // Uniting the two gives one outline, without edges showing where the rectangles overlap.
        path = path.united(second);
    }
    background_path_ = path;
}

void KeyWidget::calculate_foreground_path()
{
    QPainterPath path;
    path.addRoundedRect(top_face(rect_), corner_, corner_);
    if (has2_) {
        QPainterPath second;
        // Each rectangle gets its own inset before the union, so the border also follows the inner
        // corners of the shape.
        second.addRoundedRect(top_face(rect2_), corner_, corner_);
        path = path.united(second);
    }
    foreground_path_ = path;
}

void KeyWidget::calculate_extra_path()
{
    // A plain key has no extra drawing; encoders fill this path with their arrowhead.
    extra_path_ = QPainterPath();
}

void EncoderWidget::calculate_background_path()
{
    QPainterPath path;
    // Only the first rectangle counts here; the ellipse is a circle when width and height are
    // equal.
    path.addEllipse(rect_);
    background_path_ = path;
}

void EncoderWidget::calculate_foreground_path()
{
    QPainterPath path;
    path.addEllipse(top_face(rect_));
    foreground_path_ = path;
}

void EncoderWidget::calculate_extra_path()
{
    const double p = rect_.height();
    // The arrowhead sits on the middle of the left edge, so half of it lies outside rect_.
    const double ax = rect_.x();
    const double ay = rect_.y() + p / 2;
    // Direction 0 turns one way and points the arrowhead down, direction 1 up.
    const double tip = desc().encoder_dir.value_or(0) == 0 ? -1 : 1;
    auto point = [](double px, double py) { return QPointF(round_even(px), round_even(py)); };
    QPainterPath path;
    // For a rectangle at (0, 0) of 50 by 50 and direction 0, the points are (0, 25), (5, 20), (0,
    // 30), (-5, 20) and back to (0, 25): a notched head with its tip at y 30. Direction 1 mirrors
    // it, with the tip at y 20.
    path.moveTo(point(ax, ay));
    path.lineTo(point(ax + p / 10, ay + tip * p / 10));
    path.lineTo(point(ax, ay - tip * p / 10));
    path.lineTo(point(ax - p / 10, ay + tip * p / 10));
    path.lineTo(point(ax, ay));
    extra_path_ = path;
}

} // namespace kelo
