#pragma once

namespace kelo {

class KeyboardWidget;

// Makes every drawn key of a keyboard widget an accessible child (a button named by its label and position), so
// that a screen reader can read the keymap. Safe to call more than once.
void install_keyboard_widget_accessibility();

// Tells assistive technology that the widget's selection moved (the selected key takes the focus).
void notify_keyboard_widget_selection(KeyboardWidget* widget);

} // namespace kelo
