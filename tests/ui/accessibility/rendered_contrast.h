#pragma once

#include "ui/themes.h"

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <vector>

namespace kelo::test {

// A widget as the user sees it, in plain 32-bit colour.
inline QImage picture(QWidget* widget)
{
    QApplication::processEvents();
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// How much what was drawn between two pictures of one widget stands out from what it covered, measured pixel by
// pixel where the two differ.
struct DrawnContrast {
    int changed = 0;
    // Reached by the strongest third of the changed pixels: a line drawn at a fraction of a pixel is blended into
    // its surroundings at both edges, and its own colour shows only in its middle.
    double line = 1;
    // The strongest pixel: for text, whose glyphs reach their colour in their stems only.
    double strongest = 1;
};

inline DrawnContrast drawn_contrast(const QImage& before, const QImage& after, const QRect& where = {})
{
    DrawnContrast result;
    if (before.size() != after.size())
        return result;
    const QRect area = where.isNull() ? before.rect() : where.intersected(before.rect());
    std::vector<double> ratios;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb a = before.pixel(x, y);
            const QRgb b = after.pixel(x, y);
            if (a != b)
                ratios.push_back(Theme::contrast(QColor(a), QColor(b)));
        }
    result.changed = static_cast<int>(ratios.size());
    if (ratios.empty())
        return result;
    std::sort(ratios.begin(), ratios.end(), std::greater<>());
    result.line = ratios[ratios.size() / 3];
    result.strongest = ratios.front();
    return result;
}

// Applies each built-in theme in turn for the length of a test and puts the application's look back after it.
class ThemeRestorer {
public:
    ThemeRestorer()
        : theme_(Theme::get_theme()), palette_(QApplication::palette()), style_(QApplication::style()->objectName())
    {
    }
    ~ThemeRestorer()
    {
        Theme::set_theme(theme_);
        QApplication::setPalette(palette_);
        QApplication::setStyle(style_);
    }
    ThemeRestorer(const ThemeRestorer&) = delete;
    ThemeRestorer& operator=(const ThemeRestorer&) = delete;

private:
    QString theme_;
    QPalette palette_;
    QString style_;
};

} // namespace kelo::test
