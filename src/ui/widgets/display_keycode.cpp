/*
 * Links drawn keys to the keymap and the chosen keyboard language. keycode_of() looks up the code
 * a key holds on a layer, and display_keycode() puts a code's labels, tooltip and colours on the
 * widget. Those labels come from KeycodeDisplay, whose override apply_keyboard_language()
 * replaces.
 */
#include "ui/widgets/display_keycode.h"

#include "core/keycodes/keycode.h"
#include "core/keycodes/keymaps.h"
#include "core/protocol/keyboard.h"
#include "ui/widgets/drawn_key.h"

#include <QApplication>
#include <QPalette>

namespace kelo {

std::optional<QString> keycode_of(const Keyboard& keyboard, int layer, const Key& desc)
{
    const auto& table = desc.row ? keyboard.layout() : keyboard.encoder_layout();
    // A row marks a matrix key; without one the key is looked up as an encoder direction. Missing
    // parts become -1, so no empty optional is dereferenced.
    const KeymapKey where = desc.row ? KeymapKey{layer, *desc.row, desc.col.value_or(-1)}
                                     : KeymapKey{layer, desc.encoder_idx.value_or(-1), desc.encoder_dir.value_or(-1)};
    const auto it = table.find(where);
    if (it == table.end())
        return std::nullopt;
    return it->second;
}

void display_keycode(KeyWidget& widget, const QString& code)
{
    QString text = KeycodeDisplay::get_label(code);
    const QString tooltip = Keycode::tooltip(code).value_or(QString());
    const bool masked = Keycode::is_mask(code);

    QString mask_text;
    const KeycodePtr inner = Keycode::find_inner_keycode(code);
    if (inner)
        mask_text = KeycodeDisplay::get_label(inner->qmk_id());
    // The outer label shares the key with the inner one: only its first line fits.
    if (masked)
        text = text.section(QLatin1Char('\n'), 0, 0);

    widget.setMasked(masked);
    widget.setText(text);
    widget.setMaskText(mask_text);
    widget.setToolTip(tooltip);

    const QColor link = QApplication::palette().color(QPalette::Link);
    // Set on every call, with nullopt when there is no override, so a link colour from an earlier
    // code does not stay.
    widget.setColor(KeycodeDisplay::code_is_overriden(code) ? std::optional<QColor>(link) : std::nullopt);
    const bool inner_overridden = inner && masked && KeycodeDisplay::code_is_overriden(inner->qmk_id());
    widget.setMaskColor(inner_overridden ? std::optional<QColor>(link) : std::nullopt);
}

void apply_keyboard_language(int index)
{
    // Both -1 and KEYMAPS.size() give 0, which relies on the list having at least one entry.
    const size_t i = index >= 0 && static_cast<size_t>(index) < KEYMAPS.size() ? static_cast<size_t>(index) : 0;
    KeycodeDisplay::set_keymap_override(keymap_override(KEYMAPS[i]));
}

} // namespace kelo
