/*
 * Turns the plain data lists into one name-to-number table per keycode generation, each built on
 * first use and then kept for the life of the program. A builder copies in the fixed numbers and
 * derives the composite names from them, so the same code serves both generations and only the
 * base numbers and a few settings differ. A separate index over QMK's names answers the reverse
 * question, which names a number has. Contradictions in the data surface as an Error when a table
 * is first asked for.
 */
#include "core/keycodes/keycode_tables.h"

#include "core/keycodes/keycode_table_data.h"
#include "core/util/error.h"

#include <span>

namespace kelo {

namespace {

using keycode_data::NamedNumber;

// How the generation numbers TO(layer).
enum class ToNumbering {
    // The base, the on-press flag in bit 4 and the layer in the low four
    // bits: layers 16-31 fold onto 0-15.
    OnPressFlag,
    // The base plus the layer.
    Offset,
};

// Filled by position in keycodes_v5() and keycodes_v6(): the three trailing ints would swap
// without a compile error, so keep their order in step.
struct Generation {
    std::span<const NamedNumber> numbers;
    // Also knows every name of QMK's current keycode table.
    bool qmk_names;
    ToNumbering to;
    int user_slots;
    // Layers TO can tell apart: 16 where the layer has four bits, 32 where it is an offset.
    int to_layers;
    // Matches the distance between neighbouring family bases: 0x100 in generation 5 (0x5100 to
    // 0x5200), 0x20 in generation 6 (0x5220 to 0x5240).
    int layer_family_layers;
};

constexpr int MACRO_COUNT = 256;
constexpr int TAP_DANCE_COUNT = TAP_DANCE_NUMBERS;
// Generation 6 leaves no room for more: MO(32) would be 0x5220 + 32 = 0x5240, which is DF(0).
constexpr int LAYER_COUNT = 32;
constexpr int LAYER_TAP_COUNT = LAYER_TAP_LAYERS;

class TableBuilder {
public:
    explicit TableBuilder(const Generation& generation) : generation_(generation) {}

    // The order matters: the derived names look up bases and modifier bits with number(), which
    // throws for a name not yet added. Call it once per builder, since it moves the table out.
    KeycodeTable build()
    {
        add_all(keycode_data::shared_numbers());
        add_all(generation_.numbers);
        add_shifted();
        add_modifier_keys();
        add_one_shot_modifiers();
        add_generated();
        if (generation_.qmk_names)
            add_qmk_names();
        // Masked keycodes are collected by number, from the program's own names only; entries of
        // the qmk map are not looked at.
        for (auto it = table_.kc.cbegin(); it != table_.kc.cend(); ++it) {
            if (it.key().endsWith(QLatin1String("(kc)")))
                table_.masked.insert(it.value());
        }
        table_.to_layers = generation_.to_layers;
        table_.layer_family_layers = generation_.layer_family_layers;
        return std::move(table_);
    }

private:
    // Only names must be unique. Numbers may repeat: in generation 5 both TO(0) and TO(16) are
    // 0x5010.
    void add(const QString& name, int number)
    {
        // Two entries under one name would make the table depend on the
        // order of the data; that is a mistake in the data, never a runtime
        // condition.
        if (table_.kc.contains(name))
            throw Error(QStringLiteral("keycode table names %1 twice").arg(name));
        table_.kc.insert(name, number);
    }

    void add_all(std::span<const NamedNumber> numbers)
    {
        for (const auto& entry : numbers)
            add(QString::fromLatin1(entry.name), entry.number);
    }

    int number(const QString& name) const
    {
        const auto it = table_.kc.constFind(name);
        if (it == table_.kc.cend())
            throw Error(QStringLiteral("keycode table lacks %1").arg(name));
        return *it;
    }

    int number(const char* name) const { return number(QString::fromLatin1(name)); }

    void add_shifted()
    {
        const int shift = number("QK_LSFT");
        for (const auto& key : keycode_data::shifted_keys())
            add(QString::fromLatin1(key.name), shift | number(key.unshifted));
    }

    // The low byte stays zero for the inner keycode. Set 0x12 gives wrapper 0x1200 and mod-tap
    // 0x7200 in generation 5, 0x3200 in generation 6.
    void add_modifier_keys()
    {
        const int mod_tap = number("QK_MOD_TAP");
        for (const auto& keys : keycode_data::modifier_keys()) {
            if (keys.wrapper)
                add(QString::fromLatin1(keys.wrapper), keys.mods << 8);
            add(QString::fromLatin1(keys.mod_tap), mod_tap | (keys.mods << 8));
        }
    }

    void add_one_shot_modifiers()
    {
        const int one_shot = number("QK_ONE_SHOT_MOD");
        for (const char* name : keycode_data::one_shot_modifiers()) {
            const QString text = QString::fromLatin1(name);
            // "OSM(" expression ")", the expression MOD_ names joined by "|".
            const QString expression = text.mid(4, text.size() - 5);
            int mods = 0;
            // Parts are looked up exactly as written, so a blank around "|" would throw.
            // MOD_LCTL|MOD_LSFT gives 0x03, hence 0x5503 in generation 5 and 0x52A3 in generation
            // 6.
            for (const QString& part : expression.split(QLatin1Char('|')))
                mods |= number(part);
            add(text, one_shot | mods);
        }
    }

    void add_generated()
    {
        const int macro = number("QK_MACRO");
        for (int x = 0; x < MACRO_COUNT; ++x)
            add(QStringLiteral("M%1").arg(x), macro + x);

        const int tap_dance = number("QK_TAP_DANCE");
        for (int x = 0; x < TAP_DANCE_COUNT; ++x)
            add(QStringLiteral("TD(%1)").arg(x), tap_dance + x);

        add_layer_family("MO", number("QK_MOMENTARY"));
        add_layer_family("DF", number("QK_DEF_LAYER"));
        add_layer_family("TG", number("QK_TOGGLE_LAYER"));
        add_layer_family("TT", number("QK_LAYER_TAP_TOGGLE"));
        add_layer_family("OSL", number("QK_ONE_SHOT_LAYER"));
        add_to_family();

        const int layer_tap = number("QK_LAYER_TAP");
        // The layer sits above the inner keycode's byte: LT3(kc) is 0x4300.
        for (int x = 0; x < LAYER_TAP_COUNT; ++x)
            add(QStringLiteral("LT%1(kc)").arg(x), layer_tap | (x << 8));

        const int user = number("QK_KB");
        for (int x = 0; x < generation_.user_slots; ++x)
            add(QStringLiteral("USER%1").arg(x, 2, 10, QLatin1Char('0')), user + x);
    }

    // QMK's names go beside the program's own; a name both know must mean the
    // same number, or the data is wrong.
    void add_qmk_names()
    {
        for (const auto& entry : keycode_data::qmk_names()) {
            const QString name = QString::fromLatin1(entry.name);
            // A name already in kc is not repeated in qmk, so finding any QMK name takes a look in
            // both maps.
            const auto it = table_.kc.constFind(name);
            if (it == table_.kc.cend())
                table_.qmk.insert(name, entry.number);
            else if (*it != entry.number)
                throw Error(QStringLiteral("keycode table numbers %1 both 0x%2 and 0x%3")
                                .arg(name)
                                .arg(*it, 0, 16)
                                .arg(entry.number, 0, 16));
        }
        // QMK names a layer-mod by its expression; the modifier sets are the
        // one-shot modifiers' (one name per set).
        const int layer_mod = number("QK_LAYER_MOD");
        const int shift = number("QMK_LM_SHIFT");
        // Layer 2 with MOD_LCTL|MOD_LSFT is 0x5000 | (2 << 5) | 0x03 = 0x5043.
        for (const QString& mods : layer_mod_modifiers()) {
            int set = 0;
            for (const QString& part : mods.split(QLatin1Char('|')))
                set |= number(part);
            for (int layer = 0; layer < LAYER_MOD_LAYERS; ++layer)
                table_.qmk.insert(layer_mod_name(layer, mods), layer_mod | (layer << shift) | set);
        }
    }

    void add_layer_family(const char* prefix, int base)
    {
        for (int x = 0; x < LAYER_COUNT; ++x)
            add(QStringLiteral("%1(%2)").arg(QLatin1String(prefix)).arg(x), base + x);
    }

    void add_to_family()
    {
        const int base = number("QK_TO");
        // Puts the flag in bit 4, so TO(3) is 0x5013 in generation 5. For layers 16-31 the layer's
        // own bit 4 merges with it. Generation 6 ignores the flag: TO(3) is 0x5203.
        const int on_press = number("ON_PRESS") << 4;
        for (int x = 0; x < LAYER_COUNT; ++x) {
            const int value = generation_.to == ToNumbering::OnPressFlag ? (base | on_press | x) : base + x;
            add(QStringLiteral("TO(%1)").arg(x), value);
        }
    }

    const Generation generation_;
    KeycodeTable table_;
};

} // namespace

const KeycodeTable& keycodes_v5()
{
    // If the build throws, the static stays uninitialised and the next call builds again.
    static const KeycodeTable table =
        TableBuilder({keycode_data::generation5_numbers(), false, ToNumbering::OnPressFlag, 16, 16, 256}).build();
    return table;
}

const KeycodeTable& keycodes_v6()
{
    static const KeycodeTable table =
        TableBuilder({keycode_data::generation6_numbers(), true, ToNumbering::Offset, 64, 32, 32}).build();
    return table;
}

namespace {

struct QmkIndex {
    QHash<int, QStringList> names;
    QList<int> numbers;
};

// Lists the names of each number with the canonical one first, wherever it stands in the data;
// numbers keep the order of their first appearance. The layer-mod names the builder generates are
// not added here.
const QmkIndex& qmk_index()
{
    static const QmkIndex index = [] {
        QmkIndex built;
        for (const auto& entry : keycode_data::qmk_names()) {
            QStringList& names = built.names[entry.number];
            if (names.isEmpty())
                built.numbers.append(entry.number);
            if (entry.alias_of == nullptr)
                names.prepend(QString::fromLatin1(entry.name));
            else
                names.append(QString::fromLatin1(entry.name));
        }
        return built;
    }();
    return index;
}

} // namespace

QStringList layer_mod_modifiers()
{
    QStringList out;
    for (const char* name : keycode_data::one_shot_modifiers()) {
        const QString text = QString::fromLatin1(name);
        out << text.mid(4, text.size() - 5);
    }
    return out;
}

QString layer_mod_name(int layer, const QString& modifiers)
{
    return QStringLiteral("LM(%1, %2)").arg(layer).arg(modifiers);
}

// An unknown number gives a shared empty list, so the returned reference stays valid either way.
const QStringList& qmk_keycode_names(int number)
{
    static const QStringList none;
    const auto it = qmk_index().names.constFind(number);
    return it == qmk_index().names.cend() ? none : *it;
}

const QList<int>& qmk_keycode_numbers()
{
    return qmk_index().numbers;
}

// Every protocol but 6 gets generation 5, including the 0 of a registry without a keyboard.
const KeycodeTable& keycodes_for_protocol(int kelo_protocol)
{
    return kelo_protocol == 6 ? keycodes_v6() : keycodes_v5();
}

} // namespace kelo
