#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QTabWidget>

namespace kelo {

// A tab widget for pages of single-key selectors: moving to another page, or clicking anywhere in it outside a
// selector, closes the keycode tray.
class TabWidgetWithKeycodes : public QTabWidget {
    Q_OBJECT
public:
    explicit TabWidgetWithKeycodes(QWidget* parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// A check box without the padding of the style, to sit in tight rows.
class CheckBoxNoPadding : public QCheckBox {
    Q_OBJECT
public:
    explicit CheckBoxNoPadding(const QString& text = QString(), QWidget* parent = nullptr);
};

// A label that reports every mouse press on it, whatever the button.
class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    explicit ClickableLabel(QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

} // namespace kelo
