#pragma once

#include "core/keycodes/keycode.h"

#include <QPushButton>

#include <vector>

namespace kelo {

// A push button that asks for a square whose side is a multiple of the font's line height, so that keycode
// buttons follow the user-interface font. A keycode button carries the registry entry it stands for.
class SquareButton : public QPushButton {
    Q_OBJECT
public:
    explicit SquareButton(QWidget* parent = nullptr);

    // Relative size in font line heights; the layout recomputes.
    void setRelSize(double ratio);
    double scale() const { return scale_; }

    const KeycodePtr& keycode() const { return keycode_; }
    void set_keycode(KeycodePtr keycode) { keycode_ = std::move(keycode); }

    QSize sizeHint() const override;

    // A marked button is drawn in the palette's highlight colours, whatever its state: a checked, disabled button
    // alone looks like the others in the themes whose disabled colours are their normal ones.
    void set_marked(bool marked);
    bool marked() const { return marked_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double scale_ = 1.2;
    bool marked_ = false;
    KeycodePtr keycode_;
};

// A picker button for one registry entry: relative size KEYCODE_BTN_RATIO, the entry's tooltip, clicking sends its
// name. The label is left to relabel_buttons.
SquareButton* make_keycode_button(const KeycodePtr& keycode, QWidget* parent = nullptr);
// Makes a keycode button stand for `keycode` (an entry of the same name from a registry made anew): the entry and
// its tooltip. The label is left to relabel_buttons.
void reuse_keycode_button(SquareButton& button, const KeycodePtr& keycode);

// Labels keycode buttons under the chosen keyboard language: the language's label in the palette's link colour
// where it has one, the entry's own label otherwise; "&" shows as itself.
void relabel_buttons(const std::vector<SquareButton*>& buttons);

} // namespace kelo
