#pragma once

#include "core/definition/key.h"

#include <QColor>
#include <QPainterPath>
#include <QPolygonF>
#include <QRect>
#include <QString>
#include <QTransform>

#include <optional>

namespace kelo {

// One key of a keyboard drawing: the key record, what the key shows, and its geometry in pixels.
//
// The geometry depends only on the scale (pixels per key unit, from the font) and a shift; it is computed when one
// of them changes and reused by every paint and hit test. Rectangles and paths are in the key's own frame
// (unshifted, unrotated): the painter applies the shift and the rotation. The polygons carry both, in the widget's
// frame, because hit testing needs them there.
class KeyWidget {
public:
    explicit KeyWidget(const Key& desc);
    virtual ~KeyWidget();
    KeyWidget(const KeyWidget&) = delete;
    KeyWidget& operator=(const KeyWidget&) = delete;

    const Key& desc() const { return desc_; }

    // Recomputes the geometry for a key pitch derived from `scale` and the given shift; does nothing when the
    // three are what they were.
    void update_position(double scale, double shift_x = 0, double shift_y = 0);

    // What the key shows; the owner repaints after changing it.
    void setText(const QString& text) { text_ = text; }
    void setMaskText(const QString& text) { mask_text_ = text; }
    void setToolTip(const QString& tooltip) { tooltip_ = tooltip; }
    void setMasked(bool masked) { masked_ = masked; }
    void setOn(bool on) { on_ = on; }
    void setPressed(bool pressed) { pressed_ = pressed; }
    void setColor(const std::optional<QColor>& color) { color_ = color; }
    void setMaskColor(const std::optional<QColor>& color) { mask_color_ = color; }

    const QString& text() const { return text_; }
    const QString& mask_text() const { return mask_text_; }
    const QString& tooltip() const { return tooltip_; }
    bool masked() const { return masked_; }
    bool on() const { return on_; }
    bool pressed() const { return pressed_; }
    const std::optional<QColor>& color() const { return color_; }
    const std::optional<QColor>& mask_color() const { return mask_color_; }

    double rotation_angle() const { return desc_.rotation_angle; }
    // The key has a second rectangle (an ISO enter, a stepped cap).
    bool has2() const { return has2_; }

    double scale() const { return scale_; }
    double shift_x() const { return shift_x_; }
    double shift_y() const { return shift_y_; }

    // Key's own frame.
    const QRect& rect() const { return rect_; }
    const QRect& rect2() const { return rect2_; }
    const QRect& text_rect() const { return text_rect_; }
    const QRect& nonmask_rect() const { return nonmask_rect_; }
    const QRect& mask_rect() const { return mask_rect_; }
    const QPointF& rotation_origin() const { return origin_; }
    double corner() const { return corner_; }
    const QPainterPath& background_path() const { return background_path_; }
    const QPainterPath& foreground_path() const { return foreground_path_; }
    const QPainterPath& extra_path() const { return extra_path_; }

    // Widget's frame (shift and rotation applied).
    const QPolygonF& bbox() const { return bbox_; }
    const QPolygonF& bbox2() const { return bbox2_; }
    const QPolygonF& polygon() const { return polygon_; }
    const QPolygonF& mask_polygon() const { return mask_polygon_; }
    // Bounding rectangle of polygon().
    QRectF bounds() const { return bounds_.translated(shift_x_, shift_y_); }

    // Rotation about the key's origin, without the shift: what the painter applies after translating by the shift.
    const QTransform& rotation() const { return rotation_; }

protected:
    virtual void calculate_background_path();
    virtual void calculate_foreground_path();
    virtual void calculate_extra_path();

    // The top face: the key's rectangle inset by the shadow.
    QRect top_face(const QRect& r) const;

    QRect rect_;
    QRect rect2_;
    double size_ = 0;
    double corner_ = 0;
    QPainterPath background_path_;
    QPainterPath foreground_path_;
    QPainterPath extra_path_;

private:
    void calculate_geometry();

    Key desc_;
    QString text_;
    QString mask_text_;
    QString tooltip_;
    bool masked_ = false;
    bool on_ = false;
    bool pressed_ = false;
    std::optional<QColor> color_;
    std::optional<QColor> mask_color_;
    bool has2_ = false;

    double scale_ = 0;
    double shift_x_ = 0;
    double shift_y_ = 0;
    bool computed_ = false;

    QRect text_rect_;
    QRect nonmask_rect_;
    QRect mask_rect_;
    QPointF origin_;
    QTransform rotation_;
    // Polygons as computed without shift; the shifted ones are these translated.
    QPolygonF base_bbox_;
    QPolygonF base_bbox2_;
    QPolygonF base_polygon_;
    QPolygonF base_mask_polygon_;
    QRectF bounds_;
    QPolygonF bbox_;
    QPolygonF bbox2_;
    QPolygonF polygon_;
    QPolygonF mask_polygon_;
};

// One direction of a rotary encoder, drawn as a round knob with an arrowhead on its left edge that points down for
// direction 0 and up for direction 1.
class EncoderWidget : public KeyWidget {
public:
    using KeyWidget::KeyWidget;

protected:
    void calculate_background_path() override;
    void calculate_foreground_path() override;
    void calculate_extra_path() override;
};

} // namespace kelo
