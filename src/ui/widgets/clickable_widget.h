#pragma once

#include <QWidget>

namespace kelo {

// A plain widget that tells when a mouse press reaches it (after the default handling): a click beside the
// children, which the keymap editor takes as "deselect".
class ClickableWidget : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        QWidget::mousePressEvent(event);
        emit clicked();
    }
};

} // namespace kelo
