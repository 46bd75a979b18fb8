#pragma once

#include <exception>

class QDialog;
class QWidget;

namespace kelo {

class EditorHost;
class Keyboard;
class KeyboardGone;

// Tells the user that the keyboard left and nothing was written, once per
// keyboard however many operations ended on it.
void tell_keyboard_left(QWidget* parent, const KeyboardGone& error);

// Shows an error of an editor's operation: the notice above for a keyboard
// that left, the host's error box for anything else.
void show_failure(EditorHost& host, const std::exception& error);

// A dialog opened for `keyboard` without waiting for it ends (rejected, so
// nothing is written) when the keyboard leaves, and the user is told once.
void end_with_keyboard(QDialog* dialog, const Keyboard& keyboard);

} // namespace kelo
