/*
 * Works out whole-layer edits as lists of before and after values, and plays such a list onto a
 * keyboard. A swap or a move first becomes a permutation, map[old] = new, which one
 * LayerRenumbering object applies to the layer numbers in keys, encoders, tap dances, combos, key
 * overrides and macros, counting as it goes. A copy and a clear build their lists straight from
 * the key and encoder maps. Values that would stay the same are left out. Planning takes the
 * keyboard as const and throws when a reference cannot follow, so the writing is left to
 * apply_layer_plan.
 */
#include "core/protocol/layer_tools.h"

#include "core/keycodes/keycode.h"
#include "core/keycodes/keycode_tables.h"
#include "core/protocol/keyboard.h"
#include "core/util/error.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <numeric>

namespace kelo {

namespace {

// Key override layer masks have one bit per layer for this many layers.
constexpr int KEY_OVERRIDE_MASK_LAYERS = 16;

// QMK's persistent default layer keys, generation 6 only: the keycode tables
// carry no name for them, so they are known here by their number.
constexpr int PERSISTENT_DEF_LAYER_BASE = 0x52E0;
// The count doubles as a bit mask (32 - 1 = 0x1F), which works because the low five bits of 0x52E0
// are zero: 0x52E3 gives layer 3.
constexpr int PERSISTENT_DEF_LAYER_COUNT = 32;

// One numbered family of layer keycodes: the numbers base .. base + span - 1
// carry the layer in `bits` above `shift`; the family takes layers below
// `limit`.
struct LayerFamily {
    // Shown to the user when a layer number does not fit the family.
    QString name;
    int base;
    int span;
    int shift;
    int bits;
    // Kept apart from `bits`, so that a target layer can be checked before it is packed into the
    // code.
    int limit;

    bool holds(int code) const { return code >= base && code < base + span; }
    // The base is not subtracted first, so it must have zeros where the layer bits sit.
    int layer(int code) const { return (code >> shift) & bits; }
    // Replaces the layer bits alone; whatever else the code carries stays. With shift 8 and bits
    // 0x0F, a code ending in 0x129 holds layer 1, and given layer 3 it ends in 0x329.
    int with_layer(int code, int layer) const { return (code & ~(bits << shift)) | (layer << shift); }
};

// Shares its signature with encoder_place, so plan_layer_permutation can take either one as a
// function pointer to name the spot in an error.
QString key_place(const KeymapKey& key)
{
    return QStringLiteral("layer %1 row %2 col %3").arg(std::get<0>(key)).arg(std::get<1>(key)).arg(std::get<2>(key));
}

QString encoder_place(const KeymapKey& key)
{
    return QStringLiteral("layer %1 encoder %2 %3")
        .arg(std::get<0>(key))
        .arg(std::get<1>(key))
        .arg(std::get<2>(key) == 0 ? QStringLiteral("clockwise") : QStringLiteral("counter-clockwise"));
}

// Renumbers the layer references of keycode strings under the keyboard's
// numbering: `map[old] == new` for every layer the keyboard has.
class LayerRenumbering {
public:
    // Builds the family table from the keyboard's own registry, because the base numbers and the
    // layer ranges depend on its protocol. `keycodes_` must be set before the body runs, as the
    // lookups below go through it.
    LayerRenumbering(const Keyboard& keyboard, std::vector<int> map, QString description)
        : map_(std::move(map)), description_(std::move(description)), keycodes_(keyboard.keycodes())
    {
        const KeycodeTable& table = keycodes_for_protocol(keycodes_->protocol);
        auto code = [this](const char* name) { return keycodes_->code_of_name(QString::fromLatin1(name)); };
        // The position of the layer in an LM code is itself looked up, and the span follows from
        // it: 16 layers at a shift of 5 cover 16 << 5 = 0x200 codes.
        const int lm_shift = code("QMK_LM_SHIFT");
        families_ = {
            {QStringLiteral("LT"), code("QK_LAYER_TAP"), 0x1000, 8, 0x0F, LAYER_TAP_LAYERS},
            {QStringLiteral("LM"), code("QK_LAYER_MOD"), LAYER_MOD_LAYERS << lm_shift, lm_shift, 0x0F,
             LAYER_MOD_LAYERS},
        };
        // The span also serves as the mask (span - 1) and as the limit, so it has to be a power of
        // two: 32 layers give the mask 0x1F.
        const int family_span = table.layer_family_layers;
        for (const auto& [name, base] : {std::pair{"MO", "QK_MOMENTARY"},
                                         {"DF", "QK_DEF_LAYER"},
                                         {"TG", "QK_TOGGLE_LAYER"},
                                         {"OSL", "QK_ONE_SHOT_LAYER"},
                                         {"TT", "QK_LAYER_TAP_TOGGLE"}})
            families_.push_back({QString::fromLatin1(name), code(base), family_span, 0, family_span - 1, family_span});
        // Protocol 6 packs a plain layer number into TO and has the PDF range as well; the other
        // branch reads the layer from the low four bits of a 0x100 wide range.
        if (keycodes_->protocol == 6) {
            families_.push_back(
                {QStringLiteral("TO"), code("QK_TO"), table.to_layers, 0, table.to_layers - 1, table.to_layers});
            families_.push_back({QStringLiteral("PDF"), PERSISTENT_DEF_LAYER_BASE, PERSISTENT_DEF_LAYER_COUNT, 0,
                                 PERSISTENT_DEF_LAYER_COUNT - 1, PERSISTENT_DEF_LAYER_COUNT});
        } else {
            // The on-press flags above the four layer bits stay as they are.
            families_.push_back({QStringLiteral("TO"), code("QK_TO"), 0x100, 0, 0x0F, table.to_layers});
        }
        // These codes have their two layers built in and no bits to rewrite, so a change to either
        // layer can only be refused.
        fixed_ = {{code("FN_MO13"), {1, 3}}, {code("FN_MO23"), {2, 3}}};
    }

    // The keycode with its layer renumbered, or the string itself when it
    // names no layer that moves. Throws when the reference cannot follow.
    QString keycode(const QString& text, const QString& where)
    {
        // Matching is done on the number, so different spellings of one keycode are treated alike.
        const int code = keycodes_->deserialize(text);
        for (const auto& [fixed, layers] : fixed_) {
            if (code != fixed)
                continue;
            // Both layers must stay in place. Moving layer 1 to 2 refuses FN_MO13 at its first
            // layer, while swapping layers 0 and 2 leaves it alone.
            for (const int layer : layers) {
                if (moves(layer))
                    refuse(where, text,
                           QStringLiteral("it always names layers %1 and %2").arg(layers[0]).arg(layers[1]));
            }
            return text;
        }
        for (const LayerFamily& family : families_) {
            if (!family.holds(code))
                continue;
            const int layer = family.layer(code);
            // The original string is handed back rather than a newly serialized one, so a mere
            // difference in spelling does not turn into a write.
            if (!moves(layer))
                return text;
            const int target = map_[static_cast<std::size_t>(layer)];
            // Has to come before with_layer: a number too large for its bits would spill into the
            // rest of the code. Layer 16 in an LT code would add 16 << 8 = 0x1000 and so change
            // the base.
            if (target >= family.limit)
                refuse(where, text, QStringLiteral("%1 takes layers 0 to %2").arg(family.name).arg(family.limit - 1));
            ++renumbered_;
            return keycodes_->serialize(family.with_layer(code, target));
        }
        return text;
    }

    // A key override's layer mask with its bits moved.
    int layer_mask(int mask, const QString& where)
    {
        // Built from zero instead of changing `mask` in place, since in a swap one bit's target is
        // another bit's source. Swapping layers 0 and 2 turns 0b0001 into 0b0100, and 0b0101 comes
        // out unchanged and is not counted.
        int out = 0;
        for (int layer = 0; layer < KEY_OVERRIDE_MASK_LAYERS; ++layer) {
            if (!(mask & (1 << layer)))
                continue;
            // The map is a permutation, and layers past its end keep their number, so two bits
            // cannot land on the same target.
            const int target = moves(layer) ? map_[static_cast<std::size_t>(layer)] : layer;
            if (target >= KEY_OVERRIDE_MASK_LAYERS)
                refuse(where, QStringLiteral("layer %1").arg(layer),
                       QStringLiteral("its layer mask holds layers 0 to %1").arg(KEY_OVERRIDE_MASK_LAYERS - 1));
            out |= 1 << target;
        }
        if (out != mask)
            ++renumbered_;
        return out;
    }

    int renumbered() const { return renumbered_; }

private:
    // False also for a layer number past the end of the map: a keycode may name a layer the
    // keyboard does not have, and such a reference is left as it is. The range test comes first
    // because the map is indexed unchecked.
    bool moves(int layer) const
    {
        return layer >= 0 && layer < static_cast<int>(map_.size()) && map_[static_cast<std::size_t>(layer)] != layer;
    }

    // Callers rely on this not returning: they go on to encode the target without testing it
    // again. The exception also discards the half-built plan.
    [[noreturn]] void refuse(const QString& where, const QString& what, const QString& why) const
    {
        throw Error(QStringLiteral("cannot %1: %2 holds %3, which cannot follow its layer (%4)")
                        .arg(description_, where, what, why));
    }

    // Indexed by the old layer number, with one entry for each layer of the keyboard.
    std::vector<int> map_;
    QString description_;
    // Held, so a reload of the keyboard while the plan is made cannot take
    // the numbering away.
    KeycodeRegistryPtr keycodes_;
    std::vector<LayerFamily> families_;
    std::vector<std::pair<int, std::array<int, 2>>> fixed_;
    // A running total over everything passed through this object; the macro step compares it
    // before and after to see whether anything changed.
    int renumbered_ = 0;
};

// Guards the unchecked indexing into the layer maps later on, so it must run before a map is
// built.
void check_layer(const Keyboard& keyboard, int layer)
{
    if (layer < 0 || layer >= keyboard.layers())
        throw Error(QStringLiteral("the keyboard has layers 0 to %1, not %2").arg(keyboard.layers() - 1).arg(layer));
}

void check_two_layers(const Keyboard& keyboard, int a, int b)
{
    check_layer(keyboard, a);
    check_layer(keyboard, b);
    if (a == b)
        throw Error(QStringLiteral("layer %1 was given twice").arg(a));
}

// Writes for every entry of `current` whose value in `wanted` differs.
void add_writes(std::vector<LayerKeyWrite>& writes, const std::map<KeymapKey, QString>& current,
                const std::map<KeymapKey, QString>& wanted)
{
    // An entry of `wanted` with no counterpart in `current` is skipped, so a plan does not address
    // a key the keyboard has not reported. Entries of `current` that `wanted` lacks stay
    // untouched, which lets a copy pass the target layer alone.
    for (const auto& [key, after] : wanted) {
        const auto held = current.find(key);
        if (held != current.end() && held->second != after)
            writes.push_back({key, held->second, after});
    }
}

// The plan of a swap or a move: every layer's content goes to map[layer],
// with its references renumbered, and so do the references elsewhere.
LayerPlan plan_layer_permutation(const Keyboard& keyboard, const std::vector<int>& map, const QString& description)
{
    // One renumbering object serves all the sections below, so its counter covers the whole plan
    // and a refusal in a late section, such as a macro, still abandons everything.
    LayerPlan plan;
    plan.description = description;
    LayerRenumbering renumber(keyboard, map, description);
    // Position and content change together: when layers 0 and 1 are swapped, MO(1) on layer 0
    // becomes MO(0) on layer 1. The place passed on for errors is the old one, where the user can
    // find the key.
    const auto moved = [&](const std::map<KeymapKey, QString>& entries, QString (*place)(const KeymapKey&)) {
        std::map<KeymapKey, QString> out;
        for (const auto& [key, code] : entries) {
            const auto [layer, a, b] = key;
            const int target = layer < static_cast<int>(map.size()) ? map[static_cast<std::size_t>(layer)] : layer;
            out[{target, a, b}] = renumber.keycode(code, place(key));
        }
        return out;
    };
    add_writes(plan.keys, keyboard.layout(), moved(keyboard.layout(), key_place));
    add_writes(plan.encoders, keyboard.encoder_layout(), moved(keyboard.encoder_layout(), encoder_place));

    for (int i = 0; i < keyboard.tap_dance().count(); ++i) {
        const TapDanceEntry& before = keyboard.tap_dance_get(i);
        const QString where = QStringLiteral("tap dance %1").arg(i);
        TapDanceEntry after = before;
        for (QString* code : {&after.on_tap, &after.on_hold, &after.on_double_tap, &after.on_tap_hold})
            *code = renumber.keycode(*code, where);
        // The plan stores full copies of both states, so undoing it does not depend on what the
        // keyboard holds later.
        if (after != before)
            plan.tap_dance.push_back({i, before, after});
    }
    for (int i = 0; i < keyboard.combos().count(); ++i) {
        const ComboEntry& before = keyboard.combo_get(i);
        const QString where = QStringLiteral("combo %1").arg(i);
        ComboEntry after = before;
        for (QString& code : after.keys)
            code = renumber.keycode(code, where);
        after.output = renumber.keycode(after.output, where);
        if (after != before)
            plan.combos.push_back({i, before, after});
    }
    for (int i = 0; i < keyboard.key_overrides().count(); ++i) {
        const KeyOverrideEntry& before = keyboard.key_override_get(i);
        const QString where = QStringLiteral("key override %1").arg(i);
        KeyOverrideEntry after = before;
        after.trigger = renumber.keycode(after.trigger, where);
        after.replacement = renumber.keycode(after.replacement, where);
        after.layers = renumber.layer_mask(after.layers, where);
        // Compared through same_record with the keyboard's registry, unlike the tap dances and
        // combos, which use plain inequality.
        if (!after.same_record(before, *keyboard.keycodes()))
            plan.key_overrides.push_back({i, before, after});
    }

    const QByteArray buffer = keyboard.macros().macro();
    if (!buffer.isEmpty()) {
        std::vector<Macro> macros = keyboard.macros().macros_deserialize(buffer);
        // The counter decides, not a comparison of bytes, so a buffer that would merely be encoded
        // differently is not rewritten.
        const int before = renumber.renumbered();
        for (std::size_t m = 0; m < macros.size(); ++m) {
            const QString where = QStringLiteral("macro %1").arg(m);
            for (MacroAction& action : macros[m]) {
                // Only actions that carry a sequence of keycodes can name a layer here; the others
                // go back into the buffer as they were read.
                if (auto* sequence = dynamic_cast<ActionSequence*>(&as_basic(action))) {
                    for (QString& code : sequence->sequence)
                        code = renumber.keycode(code, where);
                }
            }
        }
        if (renumber.renumbered() != before)
            plan.macros = std::pair{buffer, keyboard.macros().macros_serialize(macros)};
    }
    plan.renumbered = renumber.renumbered();
    return plan;
}

// Turns the writes of one section into their undo: the last write comes first, and each one puts
// back its old value.
template <typename Entry>
void reverse_entries(std::vector<LayerEntryWrite<Entry>>& writes)
{
    std::reverse(writes.begin(), writes.end());
    for (auto& write : writes)
        std::swap(write.before, write.after);
}

// dump() without an indent gives compact JSON on a single line, which keeps each change to one
// line.
QString entry_text(const nlohmann::ordered_json& form)
{
    return QString::fromStdString(form.dump());
}

} // namespace

// Looks at the writes, not at `renumbered`, which can be above zero in an empty plan. If the same
// key holds MO(1) on layer 0 and MO(0) on layer 1, swapping the two renumbers both and ends with
// the same keymap.
bool LayerPlan::empty() const
{
    return keys.empty() && encoders.empty() && tap_dance.empty() && combos.empty() && key_overrides.empty() && !macros;
}

LayerPlan LayerPlan::reversed() const
{
    // Starts from a copy, so the description and the renumbered count stay those of the forward
    // plan.
    LayerPlan out = *this;
    for (auto* writes : {&out.keys, &out.encoders}) {
        std::reverse(writes->begin(), writes->end());
        for (LayerKeyWrite& write : *writes)
            std::swap(write.before, write.after);
    }
    reverse_entries(out.tap_dance);
    reverse_entries(out.combos);
    reverse_entries(out.key_overrides);
    if (out.macros)
        std::swap(out.macros->first, out.macros->second);
    return out;
}

QStringList LayerPlan::change_lines() const
{
    // The texts are passed to one arg() call together, because chained calls would also replace a
    // "%2" or "%3" that occurs inside a keycode or an entry's text.
    QStringList lines;
    for (const LayerKeyWrite& write : keys)
        lines << QStringLiteral("%1: %2 -> %3").arg(key_place(write.key), write.before, write.after);
    for (const LayerKeyWrite& write : encoders)
        lines << QStringLiteral("%1: %2 -> %3").arg(encoder_place(write.key), write.before, write.after);
    for (const auto& write : tap_dance)
        lines << QStringLiteral("tap dance %1: %2 -> %3")
                     .arg(write.index)
                     .arg(entry_text(write.before.save()), entry_text(write.after.save()));
    for (const auto& write : combos)
        lines << QStringLiteral("combo %1: %2 -> %3")
                     .arg(write.index)
                     .arg(entry_text(write.before.save()), entry_text(write.after.save()));
    for (const auto& write : key_overrides)
        lines << QStringLiteral("key override %1: %2 -> %3")
                     .arg(write.index)
                     .arg(entry_text(write.before.save()), entry_text(write.after.save()));
    if (macros)
        lines << QStringLiteral("macros: layer keys renumbered");
    return lines;
}

namespace {

// Returns map[old] = new for a move, worked out by really moving the layer in a list and then
// inverting that list. With 4 layers, moving 1 to 3 gives the order 0, 2, 3, 1 and so the map {0,
// 3, 1, 2}.
std::vector<int> layer_move_map(int layers, int from, int to)
{
    std::vector<int> order(static_cast<std::size_t>(layers));
    std::iota(order.begin(), order.end(), 0);
    // order[position] = the layer that ends up there.
    const int moving = order[static_cast<std::size_t>(from)];
    order.erase(order.begin() + from);
    // After the erase the list is one shorter, so `to` may equal its size, and the layer still
    // ends up exactly at position `to`, whichever way it moves.
    order.insert(order.begin() + to, moving);
    std::vector<int> map(order.size());
    for (std::size_t position = 0; position < order.size(); ++position)
        map[static_cast<std::size_t>(order[position])] = static_cast<int>(position);
    return map;
}

} // namespace

LayerPlan plan_layer_copy(const Keyboard& keyboard, int from, int to)
{
    check_two_layers(keyboard, from, to);
    LayerPlan plan;
    plan.description = QStringLiteral("copy layer %1 onto layer %2").arg(from).arg(to);
    // Keeps the source layer's entries alone and files them under the target layer, with the
    // keycode strings unchanged; add_writes then drops those the target already holds.
    const auto copied = [&](const std::map<KeymapKey, QString>& entries) {
        std::map<KeymapKey, QString> out;
        for (const auto& [key, code] : entries) {
            if (std::get<0>(key) == from)
                out[{to, std::get<1>(key), std::get<2>(key)}] = code;
        }
        return out;
    };
    add_writes(plan.keys, keyboard.layout(), copied(keyboard.layout()));
    add_writes(plan.encoders, keyboard.encoder_layout(), copied(keyboard.encoder_layout()));
    return plan;
}

LayerPlan plan_layer_swap(const Keyboard& keyboard, int a, int b)
{
    check_two_layers(keyboard, a, b);
    std::vector<int> map(static_cast<std::size_t>(keyboard.layers()));
    std::iota(map.begin(), map.end(), 0);
    // Exchanging two entries of the identity map leaves the other layers in place: with 4 layers,
    // swapping 0 and 2 gives {2, 1, 0, 3}.
    std::swap(map[static_cast<std::size_t>(a)], map[static_cast<std::size_t>(b)]);
    return plan_layer_permutation(keyboard, map, QStringLiteral("swap layers %1 and %2").arg(a).arg(b));
}

LayerPlan plan_layer_move(const Keyboard& keyboard, int from, int to)
{
    check_two_layers(keyboard, from, to);
    return plan_layer_permutation(keyboard, layer_move_map(keyboard.layers(), from, to),
                                  QStringLiteral("move layer %1 to %2").arg(from).arg(to));
}

LayerPlan plan_layer_clear(const Keyboard& keyboard, int layer, const QString& fill)
{
    check_layer(keyboard, layer);
    const KeycodeRegistry& keycodes = *keyboard.keycodes();
    const int code = keycodes.deserialize(fill);
    // The fill is judged by its number, so another spelling of the two keycodes passes too; 0 is
    // KC_NO. An empty string is refused whatever number it reads as.
    if (fill.isEmpty() || (code != keycodes.code_of_name(QStringLiteral("KC_TRNS")) && code != 0))
        throw Error(QStringLiteral("a layer is cleared to KC_TRNS or KC_NO, not %1").arg(fill));
    // Serialized again, so the plan and its description use the registry's spelling, not the
    // caller's.
    const QString after = keycodes.serialize(code);
    LayerPlan plan;
    plan.description = QStringLiteral("clear layer %1 to %2").arg(layer).arg(after);
    for (auto [writes, entries] :
         {std::pair{&plan.keys, &keyboard.layout()}, std::pair{&plan.encoders, &keyboard.encoder_layout()}}) {
        for (const auto& [key, before] : *entries) {
            // Compares numbers where add_writes compares strings, so a key that already holds the
            // fill under another spelling is not written.
            if (std::get<0>(key) == layer && keycodes.deserialize(before) != code)
                writes->push_back({key, before, after});
        }
    }
    return plan;
}

// Writes the `after` values without comparing `before` with the keyboard, so the plan should be
// applied to the state it was made from. To undo, pass the result of reversed().
void apply_layer_plan(Keyboard& keyboard, const LayerPlan& plan)
{
    for (const LayerKeyWrite& write : plan.keys)
        keyboard.set_key(std::get<0>(write.key), std::get<1>(write.key), std::get<2>(write.key), write.after);
    for (const LayerKeyWrite& write : plan.encoders)
        keyboard.set_encoder(std::get<0>(write.key), std::get<1>(write.key), std::get<2>(write.key), write.after);
    for (const auto& write : plan.tap_dance)
        keyboard.tap_dance_set(write.index, write.after);
    for (const auto& write : plan.combos)
        keyboard.combo_set(write.index, write.after);
    for (const auto& write : plan.key_overrides)
        keyboard.key_override_set(write.index, write.after);
    if (plan.macros)
        keyboard.set_macro(plan.macros->second);
}

} // namespace kelo
