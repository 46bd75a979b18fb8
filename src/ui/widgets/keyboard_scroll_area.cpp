#include "ui/widgets/keyboard_scroll_area.h"

#include "ui/constants.h"
#include "ui/widgets/keyboard_widget.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>

namespace kelo {

namespace {

// Share of the screen a keyboard may take before it scrolls: the rest stays for the layer row and the picker.
constexpr double SCREEN_SHARE = 0.8;
// Below these the area is not squeezed: a share of the screen's width, and a height of a row of keys or so. The
// area scrolls, so it never needs the whole drawing: asking for it as a minimum made the window grow past the
// screen for a full-size keyboard, and stay that large; the height left over goes to the picker and the tray.
constexpr double MINIMUM_WIDTH_SHARE = 0.25;
constexpr int MINIMUM_HEIGHT = WINDOW_HEIGHT / 12;

} // namespace

KeyboardScrollArea::KeyboardScrollArea(KeyboardWidget* keyboard, QWidget* parent) : QScrollArea(parent)
{
    // Kept at the size it asks for, so that the area centres it instead of stretching it over the viewport.
    keyboard->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setWidget(keyboard);
    setWidgetResizable(true);
    setAlignment(Qt::AlignCenter);
    // The drawing inside takes the focus and shows it; a Tab stop at the area would show nothing.
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setStyleSheet(QStringLiteral("QScrollArea { background-color:transparent; }"));
    keyboard->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
}

QSize KeyboardScrollArea::bounded(QSize size) const
{
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return size;
    const QSize limit = screen->availableSize() * SCREEN_SHARE;
    // Where one direction scrolls, its scroll bar takes room from the other.
    QSize result = size.boundedTo(limit);
    if (size.width() > limit.width())
        result.rheight() = std::min(limit.height(), result.height() + horizontalScrollBar()->sizeHint().height());
    if (size.height() > limit.height())
        result.rwidth() = std::min(limit.width(), result.width() + verticalScrollBar()->sizeHint().width());
    return result;
}

QSize KeyboardScrollArea::sizeHint() const
{
    return widget() ? bounded(widget()->sizeHint()) : QScrollArea::sizeHint();
}

QSize KeyboardScrollArea::minimumSizeHint() const
{
    if (!widget())
        return QScrollArea::minimumSizeHint();
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QSize wanted = bounded(widget()->minimumSizeHint());
    if (!screen)
        return wanted;
    const QSize available = screen->availableSize();
    return wanted.boundedTo(QSize(static_cast<int>(available.width() * MINIMUM_WIDTH_SHARE), MINIMUM_HEIGHT));
}

bool KeyboardScrollArea::viewportEvent(QEvent* event)
{
    // The drawing asks for another size (keys set, scale changed) by a layout request to the viewport, which it
    // sits in. Its own size follows from that, but the area's hints, which are the drawing's, would reach the
    // layout around the area only when that is redone for another reason: a keyboard opened while the tab is on
    // screen would stay in a strip sized for the empty drawing.
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QScrollArea::viewportEvent(event);
}

} // namespace kelo
