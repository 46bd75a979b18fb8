#pragma once

class QFont;
class QWidget;

namespace kelo {

// The length key caps, picker buttons and macro key slots are measured in,
// in pixels: the nominal line height of the font `widget` draws with. It
// used to be the font engine's line height (QFontMetrics::height), which
// Qt 5 and Qt 6 round and hint differently (15 against 14 pixels for one
// 9 pt font at 96 dpi), so everything came out 7 % smaller on Qt 6. The
// font's size in pixels (points at the widget's logical dpi) times a
// fixed line spacing is the same on both, and still grows with the text.
double size_unit(const QWidget& widget);

// The same for `font` at `logical_dpi` dots per inch.
double size_unit(const QFont& font, int logical_dpi);

} // namespace kelo
