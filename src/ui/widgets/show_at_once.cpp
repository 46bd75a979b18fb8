#include "ui/widgets/show_at_once.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace kelo {

void show_with_parent(QWidget* widget)
{
    if (!widget || widget->isWindow() || !widget->isHidden() || widget->testAttribute(Qt::WA_WState_ExplicitShowHide))
        return;
    if (const QWidget* parent = widget->parentWidget(); parent && parent->isVisible())
        widget->show();
}

void lay_out_at_once(QWidget* widget)
{
    // What is asked now; the requests this posts in turn wait, so they are taken one holder at a time below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    for (QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget())
        QCoreApplication::sendPostedEvents(w, QEvent::LayoutRequest);
}

} // namespace kelo
