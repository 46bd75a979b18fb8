#include "ui/widgets/size_unit.h"

#include <QFont>
#include <QWidget>

namespace kelo {

namespace {

// Line height per em: what Qt 5 measured for the common desktop sans fonts
// (15 pixels for a 12 pixel font), so sizes on Qt 5 stay as they were.
constexpr double LINE_HEIGHT_PER_EM = 1.25;
constexpr double POINTS_PER_INCH = 72.0;

} // namespace

double size_unit(const QFont& font, int logical_dpi)
{
    const double em = font.pointSizeF() > 0 ? font.pointSizeF() * logical_dpi / POINTS_PER_INCH : font.pixelSize();
    return em * LINE_HEIGHT_PER_EM;
}

double size_unit(const QWidget& widget)
{
    return size_unit(widget.font(), widget.logicalDpiY());
}

} // namespace kelo
