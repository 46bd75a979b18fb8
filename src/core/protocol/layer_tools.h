#pragma once

#include "core/protocol/dynamic_entries.h"
#include "core/protocol/keyboard_link.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kelo {

class Keyboard;

// Whole-layer tools: copy a layer onto another, swap two, move one to another
// position, clear one. Each is worked out first as a plan (every write with
// the value before and after it), then applied through the keyboard's own
// operations, so the window can show the plan as a preview and keep it to
// undo.
//
// A swap or a move renumbers every reference to a layer that changes place,
// so the keymap means what it meant: the layer keycodes (MO, TG, TO, TT, OSL,
// DF, PDF, LT, LM) in the keymap and encoders, tap dance entries, combo
// inputs and outputs, key override triggers, replacements and layer masks,
// and macro key actions. A combo input and an override trigger are matched
// against the keycode the key sends, so they follow the keymap's renumbering.
// A copy and a clear renumber nothing.

// One keymap or encoder entry the plan writes (for encoders the key is
// layer, encoder, direction).
struct LayerKeyWrite {
    KeymapKey key;
    QString before;
    QString after;
};

template <typename Entry>
struct LayerEntryWrite {
    int index = 0;
    Entry before;
    Entry after;
};

struct LayerPlan {
    // "move layer 1 to 3", for messages and the undo step's name.
    QString description;
    std::vector<LayerKeyWrite> keys;
    std::vector<LayerKeyWrite> encoders;
    std::vector<LayerEntryWrite<TapDanceEntry>> tap_dance;
    std::vector<LayerEntryWrite<ComboEntry>> combos;
    std::vector<LayerEntryWrite<KeyOverrideEntry>> key_overrides;
    // The whole macro buffer before and after; absent when no macro changes.
    std::optional<std::pair<QByteArray, QByteArray>> macros;
    // Keycodes and layer masks whose layer numbers were changed.
    int renumbered = 0;

    // Keymap and encoder entries that change on the keyboard.
    int key_changes() const { return static_cast<int>(keys.size() + encoders.size()); }
    bool empty() const;
    // The plan that puts everything back as it was before this one.
    LayerPlan reversed() const;
    // One line per write, in the order they are applied.
    QStringList change_lines() const;
};

// The plans. Layers are numbered from 0. They throw kelo::Error, having sent
// nothing, for a layer the keyboard does not have, for one layer given twice,
// and (swap, move) when a reference cannot follow its layer: its keycode
// cannot hold the new number (LT and LM take layers 0-15, TO 0-15 in
// generation 5, a key override mask 16 layers), or it names fixed layers
// (FN_MO13, FN_MO23).
LayerPlan plan_layer_copy(const Keyboard& keyboard, int from, int to);
LayerPlan plan_layer_swap(const Keyboard& keyboard, int a, int b);
// The layers between `from` and `to` shift by one toward `from`'s place.
LayerPlan plan_layer_move(const Keyboard& keyboard, int from, int to);
// `fill` is KC_TRNS or KC_NO.
LayerPlan plan_layer_clear(const Keyboard& keyboard, int layer, const QString& fill);

// Applies a plan through set_key, set_encoder, the entry setters and
// set_macro, in the plan's order. A write that fails stops it there and
// passes the error on; the writes before it stay.
void apply_layer_plan(Keyboard& keyboard, const LayerPlan& plan);

} // namespace kelo
