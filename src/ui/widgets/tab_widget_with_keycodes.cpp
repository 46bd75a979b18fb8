/*
 * Small widget subclasses for editor pages: tabs that close the shared keycode tray, an unpadded
 * check box and a label that reports presses.
 */
#include "ui/widgets/tab_widget_with_keycodes.h"

#include "ui/widgets/tabbed_keycodes.h"

namespace kelo {

TabWidgetWithKeycodes::TabWidgetWithKeycodes(QWidget* parent) : QTabWidget(parent)
{
    connect(this, &QTabWidget::currentChanged, this, [] { TabbedKeycodes::close_tray(); });
}

void TabWidgetWithKeycodes::mouseReleaseEvent(QMouseEvent* event)
{
    // A release that a child accepts, as SingleKeyWidget does, does not reach this handler.
    TabbedKeycodes::close_tray();
    QTabWidget::mouseReleaseEvent(event);
}

CheckBoxNoPadding::CheckBoxNoPadding(const QString& text, QWidget* parent) : QCheckBox(text, parent)
{
    setStyleSheet(QStringLiteral("QCheckBox { padding: 0; }"));
}

ClickableLabel::ClickableLabel(QWidget* parent) : QLabel(parent)
{
}

void ClickableLabel::mousePressEvent(QMouseEvent* event)
{
    emit clicked();
    QLabel::mousePressEvent(event);
}

} // namespace kelo
