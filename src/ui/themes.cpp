/*
 * Holds the built-in colour themes as tables of colour strings and turns them into QPalettes. Each
 * theme's strings line up by index with one shared list of palette roles, and a placeholder colour
 * is computed from the result. The palettes are built together on the first lookup and kept for
 * the life of the process. Applying a theme stores its name in shared state, which the getter and
 * the mask factor read back, then installs palette and style on the application. The contrast
 * arithmetic behind the placeholder colour is also offered to callers.
 */
#include "ui/themes.h"

#include "ui/lazy_icon_style.h"

#include <QApplication>
#include <QColor>
#include <QHash>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace kelo {

namespace {

// Says where a colour goes, not which one: the colour is the string at the same index in a theme's
// list.
struct RoleColour {
    QPalette::ColorRole role;
    // Applied to every colour group when absent.
    std::optional<QPalette::ColorGroup> group;
};

// The palette entries every theme sets, in the order they are applied: the group-specific ones come last so that
// they win in their group.
constexpr int ENTRY_COUNT = 18;
const std::array<RoleColour, ENTRY_COUNT>& entries()
{
    static const std::array<RoleColour, ENTRY_COUNT> table{{
        {QPalette::Window, std::nullopt},
        {QPalette::WindowText, std::nullopt},
        {QPalette::Base, std::nullopt},
        {QPalette::AlternateBase, std::nullopt},
        {QPalette::ToolTipBase, std::nullopt},
        {QPalette::ToolTipText, std::nullopt},
        {QPalette::Text, std::nullopt},
        {QPalette::Button, std::nullopt},
        {QPalette::ButtonText, std::nullopt},
        {QPalette::BrightText, std::nullopt},
        {QPalette::Link, std::nullopt},
        {QPalette::Highlight, std::nullopt},
        {QPalette::HighlightedText, std::nullopt},
        {QPalette::Button, QPalette::Active},
        {QPalette::ButtonText, QPalette::Disabled},
        {QPalette::WindowText, QPalette::Disabled},
        {QPalette::Text, QPalette::Disabled},
        {QPalette::Light, QPalette::Disabled},
    }};
    return table;
}

// A string too many in `colours` fails to compile, but one too few leaves a null pointer at the
// end and so an invalid colour. Eight-digit strings put alpha first (#AARRGGBB).
struct ThemeDef {
    const char* name;
    std::array<const char*, ENTRY_COUNT> colours;
};

// Colours per theme, one per entry above.
const std::array<ThemeDef, 7> THEMES{{
    {"Light",
     {"#ffefebe7", "#ff000000", "#ffffffff", "#fff7f5f3", "#ffffffdc", "#ff000000", "#ff000000", "#ffefebe7",
      "#ff000000", "#ffffffff", "#ff0000ff", "#ff308cc6", "#ffffffff", "#ffefebe7", "#ffbebebe", "#ffbebebe",
      "#ffbebebe", "#ffffffff"}},
    {"Dark",
     {"#353535", "#ffffff", "#232323", "#353535", "#191919", "#ffffff", "#ffffff", "#353535", "#ffffff", "#ff0000",
      "#f7a948", "#bababa", "#232323", "#353535", "#808080", "#808080", "#808080", "#353535"}},
    {"Arc",
     {"#353945", "#d3dae3", "#353945", "#404552", "#4B5162", "#d3dae3", "#d3dae3", "#353945", "#d3dae3", "#5294e2",
      "#89b1e0", "#5294e2", "#d3dae3", "#353945", "#d3dae3", "#d3dae3", "#d3dae3", "#404552"}},
    {"Nord",
     {"#2e3440", "#eceff4", "#2e3440", "#434c5e", "#4c566a", "#eceff4", "#eceff4", "#2e3440", "#eceff4", "#88c0d0",
      "#88c0d0", "#88c0d0", "#eceff4", "#2e3440", "#eceff4", "#eceff4", "#eceff4", "#88c0d0"}},
    {"Rosquel",
     {"#181818", "#d9d9d9", "#181818", "#2c2c2c", "#363636", "#d9d9d9", "#d9d9d9", "#181818", "#d9d9d9", "#fabcad",
      "#fabcad", "#fabcad", "#2c2c2c", "#181818", "#d9d9d9", "#d9d9d9", "#d9d9d9", "#fabcad"}},
    {"Dracula",
     {"#282a36", "#f8f8f2", "#282a36", "#44475a", "#6272a4", "#f8f8f2", "#f8f8f2", "#282a36", "#f8f8f2", "#8be9fd",
      "#8be9fd", "#8be9fd", "#f8f8f2", "#282a36", "#f8f8f2", "#f8f8f2", "#f8f8f2", "#8be9fd"}},
    {"Bliss",
     {"#343434", "#cbc8c9", "#343434", "#3b3b3b", "#424242", "#cbc8c9", "#cbc8c9", "#343434", "#cbc8c9", "#f5d1c8",
      "#f5d1c8", "#f5d1c8", "#424242", "#343434", "#cbc8c9", "#cbc8c9", "#cbc8c9", "#f5d1c8"}},
}};

// Relative luminance, 0 for black to 1 for white: each sRGB channel is made linear before
// weighting. Alpha is ignored.
double luminance(const QColor& colour)
{
    const auto channel = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

// `share` (0 to 1) of the way from `from` to `to`.
QColor blend(const QColor& from, const QColor& to, double share)
{
    const auto mix = [share](double a, double b) { return a + (b - a) * share; };
    // No alpha is passed on, so the result is opaque even when an input is not.
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()),
                            mix(from.blueF(), to.blueF()));
}

// Placeholder text is the theme's text faded toward the field's base, but no further than the 4.5:1 that text needs.
// Every theme sets it: Qt 6 draws placeholders with this role, and the value a palette starts with is meant for a
// light field, nearly invisible on a dark one.
QColor placeholder_colour(const QColor& text, const QColor& base)
{
    constexpr double READABLE = 4.5;
    // Starts halfway and moves toward the text in steps of 5%. Black text on a white base gives
    // about 3.98:1 at 50% and 4.76:1 at 55%, so 55% is taken.
    for (int percent = 50; percent < 100; percent += 5) {
        const QColor faded = blend(base, text, percent / 100.0);
        if (Theme::contrast(faded, base) >= READABLE)
            return faded;
    }
    // Reached when even 95% falls short, as with #bebebe on white (about 1.9:1): the placeholder
    // then equals the text.
    return text;
}

QPalette build_palette(const ThemeDef& theme)
{
    QPalette palette;
    for (int i = 0; i < ENTRY_COUNT; ++i) {
        const RoleColour& entry = entries()[static_cast<size_t>(i)];
        const QColor colour(QString::fromLatin1(theme.colours[static_cast<size_t>(i)]));
        if (entry.group)
            palette.setColor(*entry.group, entry.role, colour);
        else
            palette.setColor(entry.role, colour);
    }
    // Runs after the loop because it reads back the finished Text and Base. Each group is computed
    // by itself, since Disabled has its own Text colour.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(
            group, QPalette::PlaceholderText,
            placeholder_colour(palette.color(group, QPalette::Text), palette.color(group, QPalette::Base)));
    return palette;
}

// Built on first use: a QPalette needs the application's defaults.
const QHash<QString, QPalette>& palettes()
{
    static const QHash<QString, QPalette> built = [] {
        QHash<QString, QPalette> map;
        for (const ThemeDef& theme : THEMES)
            map.insert(QString::fromLatin1(theme.name), build_palette(theme));
        return map;
    }();
    return built;
}

// Empty until the first set_theme().
QString& current_theme()
{
    static QString name;
    return name;
}

} // namespace

// Walks the array rather than the hash, whose order is unspecified.
QStringList Theme::names()
{
    QStringList list;
    for (const ThemeDef& theme : THEMES)
        list << QString::fromLatin1(theme.name);
    return list;
}

void Theme::set_theme(const QString& name)
{
    // Stored before the lookup, so get_theme() also returns names that match no built-in theme.
    current_theme() = name;
    const auto it = palettes().constFind(name);
    if (it == palettes().cend())
        return;
    QApplication::setPalette(*it);
    // QApplication takes ownership of the style and deletes the one it replaces.
    QApplication::setStyle(new LazyIconStyle(QStringLiteral("Fusion")));
}

QString Theme::get_theme()
{
    return current_theme();
}

int Theme::mask_light_factor()
{
    // Goes by the remembered name, not the palette in use: an empty or unknown name gets 150.
    return current_theme() == QLatin1String("Light") ? 103 : 150;
}

double Theme::contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The order of the arguments does not matter. Adding 0.05 keeps the divisor above zero: black
    // and white give 1.05 / 0.05 = 21, equal colours 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor Theme::apart(const QColor& colour, const QColor& from, double ratio)
{
    // Whichever end contrasts more with `from`, black on a tie. Mid grey #808080 counts as light:
    // about 5.3:1 against black, 3.9:1 against white.
    const QColor end = contrast(from, Qt::black) >= contrast(from, Qt::white) ? QColor(Qt::black) : QColor(Qt::white);
    constexpr int STEPS = 40;
    // Step 0 tests `colour` itself, and each further step adds 2.5%. Contrast can fall before it
    // rises, when `colour` has to pass the luminance of `from`, so the steps are tried in order.
    for (int step = 0; step < STEPS; ++step) {
        const QColor mixed = blend(colour, end, static_cast<double>(step) / STEPS);
        if (contrast(mixed, from) >= ratio)
            return mixed;
    }
    // The best available, though it may still miss `ratio`: asking for 7 against #808080 ends at
    // black with about 5.3.
    return end;
}

QPalette Theme::palette(const QString& name)
{
    return palettes().value(name, QPalette());
}

} // namespace kelo
