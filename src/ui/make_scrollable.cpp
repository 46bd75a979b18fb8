#include "ui/make_scrollable.h"

#include <QFrame>
#include <QLayout>
#include <QScrollArea>
#include <QWidget>

namespace kelo {

QScrollArea* make_scrollable(QLayout* layout)
{
    auto* w = new QWidget();
    w->setObjectName(QStringLiteral("w"));
    w->setLayout(layout);
    w->setStyleSheet(QStringLiteral("#w { background-color:transparent; }"));

    auto* area = new QScrollArea();
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    // Tab goes to the controls inside, which the area scrolls into view; a stop at the area would show nothing.
    area->setFocusPolicy(Qt::NoFocus);
    area->setStyleSheet(QStringLiteral("QScrollArea { background-color:transparent; }"));
    area->setWidget(w);
    return area;
}

} // namespace kelo
