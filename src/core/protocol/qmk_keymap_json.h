#pragma once

#include <nlohmann/json.hpp>

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace kelo {

struct KeycodeRegistry;

class Keyboard;

// QMK's own keymap files: the JSON its configurator writes and its json2c
// reads ("keyboard", "keymap", "layout", "layers" as one list of keycode
// names per layer in the layout macro's key order, "encoders" as one list of
// {"ccw", "cw"} per layer). The key order is the definition's: its keys in
// order, those of the chosen variant of each layout option only, decals left
// out, each matrix position once.

// The layout name written into every exported file.
inline const QString QMK_LAYOUT_NAME = QStringLiteral("LAYOUT");

// The chosen variant of each of `labels_count` layout options packed as
// `options` holds them (the last option in the lowest bits; an on/off option
// one bit, a choice among n variants as many bits as n - 1 needs, at least
// one); -1 reads as nothing chosen.
std::vector<int> layout_option_choices(const std::vector<int>& option_widths, int64_t options);
// The bit widths of the keyboard's layout options, in their order.
std::vector<int> layout_option_widths(const Keyboard& keyboard);

// The matrix positions (row, col) of the keyboard's keys in the layout's key
// order under its current layout options.
std::vector<std::pair<int, int>> qmk_key_order(const Keyboard& keyboard);

// A keycode string of the keyboard's registry in QMK's current names: the
// string itself where QMK has it, QMK's canonical name of its number where
// the name is Kelo's own, "LT(1, KC_A)" for Kelo's "LT1(KC_A)". Absent for a
// number QMK gives no name.
std::optional<QString> qmk_keycode_form(const KeycodeRegistry& keycodes, const QString& code);

// A keycode written with QMK's names as a string the keyboard's registry
// reads: QMK's names that Kelo spells otherwise become Kelo's names of the
// same number. Absent when the result names no keycode of the keyboard.
std::optional<QString> keycode_from_qmk(const KeycodeRegistry& keycodes, const QString& qmk);

struct QmkKeymapExport {
    nlohmann::ordered_json document;
    // Keycodes with no QMK form, one line each, written as KC_NO.
    QStringList notices;
};

// The keyboard's keymap and encoders (from the connection's copy) as a QMK
// keymap document. Sends nothing.
QmkKeymapExport export_qmk_keymap(const Keyboard& keyboard);

struct QmkKeymapImport {
    // A layout-file document holding only the keymap and the encoders of
    // the QMK file, for the restore (everything else is left alone).
    nlohmann::ordered_json layout_document;
    // Names Kelo does not know (written as KC_NO), one line each.
    QStringList notices;
    // The file's "keyboard" is the name this keyboard's exports carry.
    bool same_keyboard = true;
    QString file_keyboard;
};

// Reads a QMK keymap document for this keyboard. Throws kelo::Error naming
// the member when it is not a QMK keymap ("layers" missing or not lists of
// strings), or when a layer's key count is not the layout's. Sends nothing.
QmkKeymapImport import_qmk_keymap(const Keyboard& keyboard, const nlohmann::ordered_json& document);

// The keyboard name exports write: the definition's "name".
QString qmk_keyboard_name(const Keyboard& keyboard);

} // namespace kelo
