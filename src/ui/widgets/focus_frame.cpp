#include "ui/widgets/focus_frame.h"

#include "ui/themes.h"

#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QRect>

namespace kelo {

QColor focus_colour(const QPalette& palette, const QColor& background)
{
    constexpr double FOCUS_CONTRAST = 4.5;
    return Theme::apart(palette.color(QPalette::Active, QPalette::Highlight), background, FOCUS_CONTRAST);
}

void draw_focus_frame(QPainter& painter, const QRect& rect, const QColor& colour)
{
    painter.save();
    // Whole pixels, so that the frame shows its colour and not a blend of it.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(Qt::NoPen);
    QRegion frame(rect);
    frame -= QRegion(rect.adjusted(FOCUS_FRAME_WIDTH, FOCUS_FRAME_WIDTH, -FOCUS_FRAME_WIDTH, -FOCUS_FRAME_WIDTH));
    for (const QRect& part : frame)
        painter.fillRect(part, colour);
    painter.restore();
}

} // namespace kelo
