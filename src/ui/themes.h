#pragma once

#include <QColor>
#include <QPalette>
#include <QString>
#include <QStringList>

namespace kelo {

// The built-in colour themes. "System" (or any name that is not one of them) leaves the platform's palette and
// style alone; a built-in theme applies its palette to the whole application with the "Fusion" style.
class Theme {
public:
    // Names of the built-in themes, in menu order (the menu puts "System" first).
    static QStringList names();

    // Remembers `name` and, when it is a built-in theme, applies it.
    static void set_theme(const QString& name);
    static QString get_theme();

    // Percentage by which the keyboard widget lightens the button colour to fill the inner part of a masked key:
    // the light theme needs a faint tint, the dark ones a clear one.
    static int mask_light_factor();

    // The palette of a built-in theme; a default palette for any other name.
    static QPalette palette(const QString& name);

    // The contrast ratio of two opaque colours as WCAG defines it, 1 to 21.
    static double contrast(const QColor& a, const QColor& b);

    // `colour` taken toward black (when `from` is light) or white (when it is dark), no further than it takes to
    // stand `ratio` from `from`; as it is when it already does. Keeps a theme's colour where it reads and changes
    // it as little as it can where it does not.
    static QColor apart(const QColor& colour, const QColor& from, double ratio);
};

} // namespace kelo
