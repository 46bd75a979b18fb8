#pragma once

#include <QImage>
#include <QPageSize>
#include <QString>

namespace kelo {

class Keyboard;

// A layer is empty when every key and encoder direction of it is KC_TRNS or KC_NO.
bool layer_is_empty(const Keyboard& keyboard, int layer);

// The page size a cheat sheet is printed on where the user lives: Letter under the US measurement system, A4
// elsewhere.
QPageSize::PageSizeId local_page_size();

// The cheat sheet of the keyboard (from the connection's copy) as PDF bytes: one landscape page for every layer
// that is not empty, the keyboard drawn from its layout under its layout options with the legends the keymap shows
// (under the chosen keyboard language), black on white; then pages for the macros (their text form), tap dances,
// combos and key overrides that are set. Text stays text. Returns the PDF and counts its pages into `pages`.
QByteArray cheat_sheet_pdf(const Keyboard& keyboard, const QString& title, QPageSize::PageSizeId page_size,
                           int* pages = nullptr);

// One layer drawn as the cheat sheet draws it, on white, `scale` times the screen size.
QImage layer_image(const Keyboard& keyboard, int layer, double scale = 2);

} // namespace kelo
