#include "ui/editor_container.h"

#include "ui/basic_editor.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QLayout>
#include <QMouseEvent>

namespace kelo {

EditorContainer::EditorContainer(BasicEditor* editor, QWidget* parent) : QWidget(parent), editor_(editor)
{
    setLayout(editor);
    connect(this, &EditorContainer::clicked, editor, &BasicEditor::on_container_clicked);
}

void EditorContainer::mousePressEvent(QMouseEvent* event)
{
    emit clicked();
    // Taken here: the press goes no further up the widget tree.
    event->accept();
}

void EditorContainer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // An editor rebuilt while its tab was not current (another keyboard selected from another tab) changed its
    // widgets while they were hidden, and hidden widgets ask no layout for a new size: the page would show the
    // previous keyboard's geometry until something re-laid it. Every layout of the page is redone now, before the
    // page is painted or clicked.
    for (QWidget* widget : findChildren<QWidget*>())
        widget->updateGeometry();
    for (QLayout* layout : findChildren<QLayout*>())
        layout->invalidate();
    // A scroll area sizes the widget it holds on a layout request of its own, which is not one of the layouts.
    for (QAbstractScrollArea* area : findChildren<QAbstractScrollArea*>()) {
        QEvent request(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(area, &request);
    }
    if (layout())
        layout()->activate();
}

} // namespace kelo
