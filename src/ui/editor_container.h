#pragma once

#include <QWidget>

namespace kelo {

class BasicEditor;

// Hosts one editor in a tab: the editor becomes this widget's layout, and a
// mouse press that no child takes is handed to the editor.
class EditorContainer : public QWidget {
    Q_OBJECT
public:
    explicit EditorContainer(BasicEditor* editor, QWidget* parent = nullptr);

    BasicEditor* editor() const { return editor_; }

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    BasicEditor* editor_;
};

} // namespace kelo
