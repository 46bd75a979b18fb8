#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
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

// A colour swatch that opens its chooser: a push button, so that Tab reaches it, Space opens it and a screen reader
// hears a button named by its row. A press of any mouse button opens it at once, as it always has.
class SwatchButton : public QPushButton {
    Q_OBJECT
public:
    explicit SwatchButton(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

} // namespace kelo
