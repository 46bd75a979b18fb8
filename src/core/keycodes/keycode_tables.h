#pragma once

#include <QHash>
#include <QSet>
#include <QString>

namespace kelo {

// The 16-bit numbers of one keycode generation of the firmware. Both
// generations know the same names; only the numbers differ.
struct KeycodeTable {
    QHash<QString, int> kc; // name (keycode, masked outer "X(kc)", or base constant) -> number
    QSet<int> masked;       // numbers of every name in kc that ends in "(kc)"
    // Generation 6 only: the names of QMK's current keycode table that kc
    // lacks, with their numbers. They name keycodes beside kc's own names.
    QHash<QString, int> qmk;
    // Layers the one-byte layer families can name: TO, and MO, DF, TG, OSL
    // and TT. Generation 5 gives TO four bits beside its on-press flag and
    // the others a whole byte; generation 6 packs all six into one range,
    // 32 numbers apart. LT and LM carry four bits in both generations.
    int to_layers = 0;
    int layer_family_layers = 0;
};

// Layers LT(layer, kc) and LM(layer, mod) can name, in both generations.
inline constexpr int LAYER_TAP_LAYERS = 16;
inline constexpr int LAYER_MOD_LAYERS = 16;
// Tap dance numbers TD(n) can name.
inline constexpr int TAP_DANCE_NUMBERS = 256;

// Built on first use (thread-safe) and never changed afterwards.
const KeycodeTable& keycodes_v5();
const KeycodeTable& keycodes_v6();

// The table a keyboard speaking this extension protocol uses: 6 selects
// generation 6, every other value (-1 for VIA-only keyboards, 0 before any
// keyboard is open) generation 5.
const KeycodeTable& keycodes_for_protocol(int kelo_protocol);

// The modifier expressions a layer-mod is named with ("MOD_LCTL|MOD_LSFT"),
// and the name of one layer-mod: "LM(1, MOD_LCTL|MOD_LSFT)". Generation 6
// numbers these names.
QStringList layer_mod_modifiers();
QString layer_mod_name(int layer, const QString& modifiers);

// Every name QMK's current keycode table gives a generation-6 number, the
// canonical name first; empty for a number it does not name.
const QStringList& qmk_keycode_names(int number);
// The numbers QMK's current keycode table names, in the table's order.
const QList<int>& qmk_keycode_numbers();

} // namespace kelo
