#pragma once

#include <QIcon>

namespace kelo {

// The program's icon, as installed with its desktop entry: window managers show it (under X11 from the window's
// own icon property) beside the entry's name. Null when no installed icon is found, as in a build tree.
QIcon application_icon();

} // namespace kelo
