/*
 * Closes the shared keycode tray on page changes and unclaimed mouse releases, and defines a tight
 * check box and a button that clicks on press.
 */
#include "ui/widgets/tab_widget_with_keycodes.h"

#include "ui/widgets/tabbed_keycodes.h"

#include <QMouseEvent>

namespace kelo {

TabWidgetWithKeycodes::TabWidgetWithKeycodes(QWidget* parent) : QTabWidget(parent)
{
    connect(this, &QTabWidget::currentChanged, this, [] { TabbedKeycodes::close_tray(); });
}

void TabWidgetWithKeycodes::mouseReleaseEvent(QMouseEvent* event)
{
    // A release that a child accepts, as SingleKeyWidget does, never gets here, so the tray it
    // opened stays open.
    TabbedKeycodes::close_tray();
    QTabWidget::mouseReleaseEvent(event);
}

CheckBoxNoPadding::CheckBoxNoPadding(const QString& text, QWidget* parent) : QCheckBox(text, parent)
{
    setStyleSheet(QStringLiteral("QCheckBox { padding: 0; }"));
}

SwatchButton::SwatchButton(QWidget* parent) : QPushButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

void SwatchButton::mousePressEvent(QMouseEvent* event)
{
    // Taken here, not by the button's press-and-release: the release would click a second time.
    event->accept();
    // Space still clicks through the base class's key handling, which is not overridden.
    emit clicked();
}

} // namespace kelo
