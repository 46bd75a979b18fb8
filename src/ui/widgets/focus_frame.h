#pragma once

#include <QColor>

class QPainter;
class QPalette;
class QRect;

namespace kelo {

// Width in pixels of the frame that shows where the keyboard focus is.
constexpr int FOCUS_FRAME_WIDTH = 2;

// The colour focus and selection marks are drawn in over `background`: the palette's highlight, taken apart from
// the background until it reads 4.5:1. A mark needs 3:1; the rest is room for the blend at a line's edges.
QColor focus_colour(const QPalette& palette, const QColor& background);

// A solid frame of FOCUS_FRAME_WIDTH pixels just inside `rect`.
void draw_focus_frame(QPainter& painter, const QRect& rect, const QColor& colour);

} // namespace kelo
