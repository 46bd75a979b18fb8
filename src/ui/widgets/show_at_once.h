#pragma once

class QWidget;

namespace kelo {

// Widgets added to a window already on screen reach it in steps, each step waiting for the next turn of the event
// loop, while the paint the change asks for is queued after the first step: the window is painted half done, then
// again. These two do the steps at once.

// A widget put into the layout of a widget on screen is shown by Qt only on a later turn. This shows `widget` now,
// unless it was hidden on purpose or its parent is not on screen.
void show_with_parent(QWidget* widget);

// A widget whose size changes asks its parent to lay out again on the next turn, that one its own parent on the
// turn after, and so on up to the window. This lays out every widget waiting for it now, then `widget` and each
// widget holding it, innermost first.
void lay_out_at_once(QWidget* widget);

} // namespace kelo
