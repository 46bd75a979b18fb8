#pragma once

#include <QAccessible>

class QAccessibleEvent;

namespace kelo {

class KeyboardWidget;
class KeyWidget;

// Makes every drawn key of a keyboard widget an accessible child (a button named by its label and position), so
// that a screen reader can read the keymap. Safe to call more than once.
void install_keyboard_widget_accessibility();

// Tells assistive technology that the widget's selection moved from `previous` (null: none) to the widget's
// active key (null: none): the keys' selected states, the focus on the selected key or, once none is, on the
// keyboard itself.
void notify_keyboard_widget_selection(KeyboardWidget* widget, const KeyWidget* previous);

// Tells assistive technology that the `changed` states of a drawn key changed (a switch pressed in the tester).
void notify_keyboard_widget_key_state(KeyboardWidget* widget, const KeyWidget* key, QAccessible::State changed);

// Where these notifications go instead of Qt's accessibility, which drops them unless a platform bridge is loaded
// (an offscreen test has none). Returns the previous one; null puts Qt's back.
using KeyboardAccessibilitySink = void (*)(QAccessibleEvent* event);
KeyboardAccessibilitySink set_keyboard_accessibility_sink(KeyboardAccessibilitySink sink);

} // namespace kelo
