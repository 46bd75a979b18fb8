#pragma once

#include "core/definition/key.h"
#include "ui/widgets/drawn_key.h"

#include <QPen>
#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

class QPainter;
class QPalette;

namespace kelo {

class LayoutChoices;

// Draws a keyboard from the key records of its physical layout, scaled to the user-interface font, and lets the
// user select one key (or the inner part of a masked key) with the mouse or the keyboard.
//
// What each key shows is set from outside through the drawn keys in widgets(); the owner then calls
// update_layout() or update(). The widget knows nothing about keycodes or the device.
//
//     KeyboardWidget view(&layout_editor);
//     view.set_keys(keyboard.keys(), keyboard.encoders());
//     for (KeyWidget* key : view.widgets()) key->setText(...);
//     view.update();
class KeyboardWidget : public QWidget {
    Q_OBJECT
public:
    // Bounds of the drawing scale that the "+" and "-" buttons move between.
    static constexpr double MIN_SCALE = 0.2;
    static constexpr double MAX_SCALE = 4.0;

    explicit KeyboardWidget(const LayoutChoices* layout_editor = nullptr, QWidget* parent = nullptr);
    ~KeyboardWidget() override;

    // Replaces every drawn key: one per key record and one per encoder direction record. Records with positions or
    // sizes no keyboard has are clamped into a drawable range (and logged) so that a broken definition cannot
    // make the widget unusably large or hang its layout. Clears the selection.
    void set_keys(const std::vector<Key>& keys, const std::vector<Key>& encoders);

    // Places the keys of the chosen layout options, orders them and recomputes the size the widget asks for.
    void update_layout();

    // The key at `pos` (widget coordinates) and whether the inner part of a masked key was hit.
    std::pair<KeyWidget*, bool> hit_test(const QPointF& pos) const;

    // Selects `key` (the inner part when `inner`) and emits clicked(); a null key deselects.
    void select(KeyWidget* key, bool inner = false);
    // Moves the selection to the next key in keymap order, wrapping to the first; nothing without a selection.
    void select_next();
    // Clears the selection, emitting deselected() when there was one.
    void deselect();

    // Selection by mouse and keyboard (on at start). Unrelated to QWidget's enabled state.
    void set_enabled(bool enabled);
    bool enabled() const { return enabled_; }

    void set_scale(double scale);
    double get_scale() const { return scale_; }
    void set_padding(int padding) { padding_ = padding; }
    int padding() const { return padding_; }

    // The keys shown, in keymap order (top to bottom, then left to right).
    const std::vector<KeyWidget*>& widgets() const { return widgets_; }
    KeyWidget* active_key() const { return active_key_; }
    bool active_mask() const { return active_mask_; }

    // What a screen reader says for a drawn key: its label and where it sits.
    static QString accessible_name(const KeyWidget& key);

    // Draws the keys as the widget shows them onto any painter (a page, an image), in the colours of `palette`,
    // each key's outline drawn with `outline`.
    void paint_keys(QPainter& painter, const QPalette& palette, const QPen& outline = QPen(Qt::NoPen)) const;

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

signals:
    // A key was selected (by mouse, keyboard, or the selection moving on).
    void clicked();
    void deselected();
    // The user asked for the any-keycode dialog for the selected key (double click, Enter).
    void anykey();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // Focus shows in a frame around the keyboard and in the selected key's outline.
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void place_widgets();
    // The key nearest to the selection in the direction (dx, dy); null when none lies that way.
    KeyWidget* neighbour(double dx, double dy) const;
    void update_focus_marks();

    const LayoutChoices* layout_editor_;
    bool enabled_ = true;
    double scale_ = 1;
    int padding_;
    std::vector<std::unique_ptr<KeyWidget>> common_widgets_;
    std::vector<std::unique_ptr<KeyWidget>> widgets_for_layout_;
    std::vector<KeyWidget*> widgets_;
    int width_ = 0;
    int height_ = 0;
    KeyWidget* active_key_ = nullptr;
    bool active_mask_ = false;
};

} // namespace kelo
