#include "ui/editor_container.h"

#include "ui/basic_editor.h"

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

} // namespace kelo
