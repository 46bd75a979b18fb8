/*
 * Translates a keyboard's key assignments to a QMK keymap JSON document and back. Export walks the
 * matrix positions in the order of the drawn keys and writes one name per position. Import walks
 * the same order to place the names of a file, and returns a layout document for a later restore;
 * neither direction changes the keyboard. Both depend on the current layout options, because these
 * decide which keys count. A keycode without a counterpart becomes KC_NO and adds a notice, while
 * a malformed document or a wrong key count throws an Error.
 */
#include "core/protocol/qmk_keymap_json.h"

#include "core/keycodes/keycode.h"
#include "core/keycodes/keycode_tables.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/protocol_layout_file.h"
#include "core/util/error.h"

#include <nlohmann/json.hpp>

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <bit>

namespace kelo {

using nlohmann::ordered_json;

namespace {

// The generation-6 number of a name, from Kelo's names or QMK's; -1 for neither. Both generations share the
// names, so this is also how a generation-5 keyboard's names find QMK's.
int generation6_number(const QString& name)
{
    // The `kc` table is asked first and the `qmk` table is only its fallback, so a name held by
    // both takes the number from `kc`.
    const KeycodeTable& table = keycodes_v6();
    return table.kc.value(name, table.qmk.value(name, -1));
}

// QMK's name of a plain keycode name: the name itself when QMK has it for that number, else QMK's canonical one.
std::optional<QString> qmk_plain_name(const KeycodeRegistry& keycodes, const QString& name)
{
    if (name.startsWith(QLatin1String("0x"))) {
        // A registry gives a keycode as hex text when it has no name for it, so the digits are
        // parsed in base 16, prefix included.
        bool ok = false;
        const int number = name.toInt(&ok, 16);
        // A bare number is a generation's number; QMK's table numbers generation 6.
        if (!ok || keycodes.protocol != 6)
            return std::nullopt;
        if (!qmk_keycode_names(number).isEmpty())
            return qmk_keycode_names(number).front();
        // A layer key of a layer the keyboard does not have has no name of Kelo's, but QMK writes it all the same.
        const KeycodeTable& table = keycodes_v6();
        // Each family is a run of `layer_family_layers` consecutive numbers from its base, and the
        // distance from the base is the layer. The number QK_MOMENTARY + 3 gives "MO(3)", provided
        // the run is longer than 3. A base missing from the table yields -1 and its family is
        // skipped.
        for (const auto& [base, function] :
             {std::pair{"QK_TO", "TO"}, std::pair{"QK_MOMENTARY", "MO"}, std::pair{"QK_DEF_LAYER", "DF"},
              std::pair{"QK_TOGGLE_LAYER", "TG"}, std::pair{"QK_ONE_SHOT_LAYER", "OSL"},
              std::pair{"QK_LAYER_TAP_TOGGLE", "TT"}}) {
            const int first = table.kc.value(QLatin1String(base), -1);
            if (first >= 0 && number >= first && number < first + table.layer_family_layers)
                return QStringLiteral("%1(%2)").arg(QLatin1String(function)).arg(number - first);
        }
        return std::nullopt;
    }
    const int number = generation6_number(name);
    if (number < 0)
        return std::nullopt;
    const QStringList& names = qmk_keycode_names(number);
    if (names.isEmpty())
        return std::nullopt;
    // An alias that QMK also has is kept as written, so the exported file shows the spelling the
    // keyboard uses where possible.
    return names.contains(name) ? name : names.front();
}

// Kelo's names by generation-6 number, for QMK's names Kelo spells otherwise.
const QHash<int, QString>& kelo_names_by_number()
{
    // Built on first use and kept for the life of the program, since the generation-6 table is
    // scanned from end to end to invert it.
    static const QHash<int, QString> names = [] {
        QHash<int, QString> out;
        const KeycodeTable& table = keycodes_v6();
        for (auto it = table.kc.begin(); it != table.kc.end(); ++it) {
            // Names with a parenthesis are composed forms. The caller replaces single identifiers
            // inside a larger text, so only plain names can stand in for them.
            if (it.key().contains(QLatin1Char('(')))
                continue;
            // The shortest name wins, so that the choice does not depend on the hash's order.
            const QString current = out.value(it.value());
            // Equal lengths fall back to alphabetical order; without that, two names of the same
            // length could swap between runs.
            if (current.isEmpty() || it.key().size() < current.size() ||
                (it.key().size() == current.size() && it.key() < current))
                out.insert(it.value(), it.key());
        }
        return out;
    }();
    return names;
}

// Names a key for notices. Layer and key count from 0, and the key number is the place in the
// file's layer list, as in "layer 0, key 3 (row 1, col 2)".
QString where_key(size_t layer, size_t index, const std::pair<int, int>& position)
{
    return QStringLiteral("layer %1, key %2 (row %3, col %4)")
        .arg(layer)
        .arg(index)
        .arg(position.first)
        .arg(position.second);
}

QString where_encoder(size_t layer, size_t encoder, const char* direction)
{
    return QStringLiteral("layer %1, encoder %2, %3").arg(layer).arg(encoder).arg(QLatin1String(direction));
}

// The QMK form of one keycode of the keyboard, or KC_NO with a notice.
QString exported(const KeycodeRegistry& keycodes, const QString& code, const QString& where, QStringList& notices)
{
    // A keycode that cannot be written does not stop the export: the list must keep one entry per
    // key, or the later names would shift to other keys.
    if (const std::optional<QString> qmk = qmk_keycode_form(keycodes, code))
        return *qmk;
    notices << QStringLiteral("%1: %2 has no QMK form; written as KC_NO").arg(where, code);
    return QStringLiteral("KC_NO");
}

// Kelo's form of one name of a QMK file, or KC_NO with a notice.
QString imported(const KeycodeRegistry& keycodes, const ordered_json& value, const QString& where, QStringList& notices)
{
    // `get` throws a JSON exception for anything but a string, so callers check the type before
    // they come here.
    const QString text = QString::fromStdString(value.get<std::string>());
    if (const std::optional<QString> code = keycode_from_qmk(keycodes, text))
        return *code;
    notices << QStringLiteral("%1: \"%2\" is not a keycode Kelo knows; written as KC_NO").arg(where, text);
    return QStringLiteral("KC_NO");
}

// Being [[noreturn]], it lets callers go on to use the value they have just checked without an
// else branch.
[[noreturn]] void not_a_keymap(const QString& what)
{
    throw Error(QStringLiteral("the file is not a QMK keymap: %1").arg(what));
}

} // namespace

// Gives the number of bits each layout label takes in the packed options value, in label order. A
// label with choices needs enough bits for its highest index: 4 choices end at 3 and take 2 bits,
// 5 end at 4 and take 3. A label without choices, or with fewer than two, takes one bit. Without
// labels the list is empty.
std::vector<int> layout_option_widths(const Keyboard& keyboard)
{
    std::vector<int> widths;
    if (!keyboard.layout_labels())
        return widths;
    for (const LayoutLabel& label : *keyboard.layout_labels()) {
        const auto variants =
            label.choices ? static_cast<unsigned>(std::max<qsizetype>(label.choices->size() - 1, 0)) : 0u;
        widths.push_back(label.choices ? std::max(1, static_cast<int>(std::bit_width(variants))) : 1);
    }
    return widths;
}

// Unpacks the options value into one choice per label. The last label sits in the lowest bits, so
// the loop runs backwards. With widths {1, 2} and options 6 (binary 110), the last label takes 10,
// which is 2, and the first takes the remaining 1, giving {1, 2}. Negative options read as choice
// 0 for each label.
std::vector<int> layout_option_choices(const std::vector<int>& option_widths, int64_t options)
{
    std::vector<int> choices(option_widths.size(), 0);
    uint64_t bits = options < 0 ? 0 : static_cast<uint64_t>(options);
    for (size_t i = option_widths.size(); i-- > 0;) {
        // Shifting a 64-bit value by 64 or more is undefined, so the width is capped at 63, and at
        // that width the remaining bits are simply set to 0.
        const int width = std::min(option_widths[i], 63);
        choices[i] = static_cast<int>(bits & ((uint64_t{1} << width) - 1));
        bits = width >= 63 ? 0 : bits >> width;
    }
    return choices;
}

// Lists the matrix positions in the order their keys are drawn, which is the order of names in a
// keymap layer. Export and import must both use it, under the same layout options, for a file to
// come back unchanged in place.
std::vector<std::pair<int, int>> qmk_key_order(const Keyboard& keyboard)
{
    const std::vector<int> choices = layout_option_choices(layout_option_widths(keyboard), keyboard.layout_options());
    std::vector<std::pair<int, int>> order;
    for (const Key& key : keyboard.keys()) {
        if (key.decal || !key.row || !key.col)
            continue;
        // A negative layout index marks a key outside the layout options, present under any
        // choice. Other keys count only when their option is the chosen one, and an index beyond
        // the known labels is treated as choice 0.
        if (key.layout_index >= 0) {
            const auto index = static_cast<size_t>(key.layout_index);
            const int chosen = index < choices.size() ? choices[index] : 0;
            if (key.layout_option != chosen)
                continue;
        }
        // A switch drawn twice (two caps of one variant on one position) is one argument of a layout macro.
        const std::pair<int, int> position{*key.row, *key.col};
        // The first occurrence fixes the place in the order; the linear search keeps that order,
        // which a sorted set would lose.
        if (std::find(order.begin(), order.end(), position) == order.end())
            order.push_back(position);
    }
    return order;
}

// Plain names go through the table lookup; a call form keeps its function name and has only its
// last argument translated. "LT2(KC_A)" is split into LT2 and KC_A and comes out as "LT(2, KC_A)".
// An inner keycode unknown to QMK makes the whole form fail.
std::optional<QString> qmk_keycode_form(const KeycodeRegistry& keycodes, const QString& code)
{
    static const QRegularExpression call(QStringLiteral("^([A-Za-z_][A-Za-z0-9_]*)\\((.*)\\)$"));
    static const QRegularExpression layer_tap(QStringLiteral("^LT([0-9]+)$"));
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    const QRegularExpressionMatch match = call.match(code);
    if (!match.hasMatch())
        return qmk_plain_name(keycodes, code);
    QString outer = match.captured(1);
    // Splitting always yields at least one element, even for empty parentheses, so taking the last
    // argument below is valid.
    QStringList args = match.captured(2).split(QLatin1Char(','));
    for (QString& arg : args)
        arg = arg.trimmed();
    // The keycode inside a masked or layer-tap keycode is the last argument; modifier sets and layer numbers
    // stand as they are.
    QString& last = args.back();
    // A number such as the 1 in "MO(1)" does not match the identifier pattern and stays untouched,
    // as does a name starting with MOD_.
    if (identifier.match(last).hasMatch() && !last.startsWith(QLatin1String("MOD_"))) {
        const std::optional<QString> inner = qmk_plain_name(keycodes, last);
        if (!inner)
            return std::nullopt;
        last = *inner;
    }
    const QRegularExpressionMatch tap = layer_tap.match(outer);
    if (tap.hasMatch()) {
        outer = QStringLiteral("LT");
        // Prepending may move the list's storage, so the reference `last` must not be used from
        // here on.
        args.prepend(tap.captured(1));
    }
    return outer + QLatin1Char('(') + args.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Rewrites each identifier in the text that only QMK's table has, copies what lies between them
// unchanged, then lets the registry parse the result. Hex numbers such as 0x1234 are not matched
// as identifiers, because no word boundary precedes their x.
std::optional<QString> keycode_from_qmk(const KeycodeRegistry& keycodes, const QString& qmk)
{
    static const QRegularExpression token(QStringLiteral("\\b[A-Za-z_][A-Za-z0-9_]*\\b"));
    const KeycodeTable& table = keycodes_v6();
    QString text;
    qsizetype from = 0;
    for (QRegularExpressionMatchIterator it = token.globalMatch(qmk); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        text += qmk.mid(from, match.capturedStart() - from);
        QString name = match.captured();
        // A name in the `kc` table stays as it is even when QMK has it too; a number with no plain
        // name there also leaves the text alone, and the parser decides.
        if (!table.kc.contains(name) && table.qmk.contains(name))
            name = kelo_names_by_number().value(table.qmk.value(name), name);
        text += name;
        from = match.capturedEnd();
    }
    text += qmk.mid(from);
    try {
        // Going through the number and back gives the registry's own spelling, whatever alias or
        // spacing the file used. An Error on the way means the keycode is not known to this
        // keyboard.
        return keycodes.serialize(keycodes.deserialize(text.trimmed(), true));
    } catch (const Error&) {
        return std::nullopt;
    }
}

// Empty when there is no definition, or when its "name" is absent or not a string.
QString qmk_keyboard_name(const Keyboard& keyboard)
{
    if (!keyboard.definition())
        return {};
    const auto name = keyboard.definition()->find("name");
    return name != keyboard.definition()->end() && name->is_string() ? QString::fromStdString(name->get<std::string>())
                                                                     : QString();
}

QmkKeymapExport export_qmk_keymap(const Keyboard& keyboard)
{
    const KeycodeRegistry& keycodes = *keyboard.keycodes();
    QmkKeymapExport out;
    const std::vector<std::pair<int, int>> order = qmk_key_order(keyboard);
    ordered_json& document = out.document;
    document["version"] = 1;
    document["keyboard"] = qmk_keyboard_name(keyboard).toStdString();
    document["keymap"] = "kelo";
    document["layout"] = QMK_LAYOUT_NAME.toStdString();
    ordered_json layers = ordered_json::array();
    for (int l = 0; l < keyboard.layers(); ++l) {
        ordered_json layer = ordered_json::array();
        for (size_t k = 0; k < order.size(); ++k) {
            // A position absent from the held layout is written as KC_NO without a notice, since
            // no keycode was lost.
            const auto found = keyboard.layout().find({l, order[k].first, order[k].second});
            const QString code = found == keyboard.layout().end() ? QStringLiteral("KC_NO") : found->second;
            layer.push_back(
                exported(keycodes, code, where_key(static_cast<size_t>(l), k, order[k]), out.notices).toStdString());
        }
        layers.push_back(std::move(layer));
    }
    document["layers"] = std::move(layers);
    // The "encoders" member is left out entirely when there is nothing to put in it; import
    // accepts a file without it.
    if (keyboard.encoder_count() > 0 && !keyboard.encoder_layout().empty()) {
        ordered_json encoders = ordered_json::array();
        for (int l = 0; l < keyboard.layers(); ++l) {
            ordered_json layer = ordered_json::array();
            for (int e = 0; e < keyboard.encoder_count(); ++e) {
                ordered_json entry = ordered_json::object();
                // ordered_json keeps insertion order, so this sequence puts "ccw" before "cw" in
                // the file. The numbers are the direction part of the encoder layout's key: 0
                // clockwise, 1 counter-clockwise.
                for (const auto& [direction, member] : {std::pair{1, "ccw"}, std::pair{0, "cw"}}) {
                    const auto found = keyboard.encoder_layout().find({l, e, direction});
                    const QString code =
                        found == keyboard.encoder_layout().end() ? QStringLiteral("KC_NO") : found->second;
                    entry[member] = exported(keycodes, code,
                                             where_encoder(static_cast<size_t>(l), static_cast<size_t>(e),
                                                           direction == 0 ? "clockwise" : "counter-clockwise"),
                                             out.notices)
                                        .toStdString();
                }
                layer.push_back(std::move(entry));
            }
            encoders.push_back(std::move(layer));
        }
        document["encoders"] = std::move(encoders);
    }
    return out;
}

// Works on local data and throws at the first structural fault, so the caller gets either a
// complete layout document or none.
QmkKeymapImport import_qmk_keymap(const Keyboard& keyboard, const ordered_json& document)
{
    if (!document.is_object())
        not_a_keymap(QStringLiteral("it does not hold a JSON object"));
    const auto layers = document.find("layers");
    if (layers == document.end() || !layers->is_array())
        not_a_keymap(QStringLiteral("it has no \"layers\" list"));
    const KeycodeRegistry& keycodes = *keyboard.keycodes();
    QmkKeymapImport out;
    const auto name = document.find("keyboard");
    out.file_keyboard =
        name != document.end() && name->is_string() ? QString::fromStdString(name->get<std::string>()) : QString();
    // A different keyboard name is only reported; whether the file fits is decided by the key
    // counts below.
    out.same_keyboard = out.file_keyboard == qmk_keyboard_name(keyboard);

    const std::vector<std::pair<int, int>> order = qmk_key_order(keyboard);
    // Matrix positions that no key of the current layout uses keep -1, which sets them apart from
    // keys the file assigns KC_NO.
    const ordered_json absent_row(static_cast<size_t>(keyboard.cols()), ordered_json(-1));
    ordered_json layout = ordered_json::array();
    for (size_t l = 0; l < layers->size(); ++l) {
        const ordered_json& layer = (*layers)[l];
        if (!layer.is_array() || !std::all_of(layer.begin(), layer.end(), [](const auto& v) { return v.is_string(); }))
            not_a_keymap(QStringLiteral("layer %1 is not a list of keycode names").arg(l));
        // Names are tied to keys by their place alone, so a layer of another length cannot be
        // matched up and the import is refused.
        if (layer.size() != order.size()) {
            throw Error(QStringLiteral("layer %1 of the QMK keymap has %2 keys; the layout of this keyboard has %3 "
                                       "under its current layout options")
                            .arg(l)
                            .arg(layer.size())
                            .arg(order.size()));
        }
        ordered_json rows(static_cast<size_t>(keyboard.rows()), absent_row);
        for (size_t k = 0; k < order.size(); ++k) {
            const auto [row, col] = order[k];
            rows[static_cast<size_t>(row)][static_cast<size_t>(col)] =
                imported(keycodes, layer[k], where_key(l, k, order[k]), out.notices).toStdString();
        }
        layout.push_back(std::move(rows));
    }

    ordered_json encoder_layout = ordered_json::array();
    const auto encoders = document.find("encoders");
    if (encoders != document.end()) {
        if (!encoders->is_array())
            not_a_keymap(QStringLiteral("\"encoders\" is not a list of layers"));
        for (size_t l = 0; l < encoders->size(); ++l) {
            const ordered_json& layer = (*encoders)[l];
            if (!layer.is_array())
                not_a_keymap(QStringLiteral("encoders of layer %1 are not a list").arg(l));
            ordered_json entries = ordered_json::array();
            for (size_t e = 0; e < layer.size(); ++e) {
                if (!layer[e].is_object())
                    not_a_keymap(
                        QStringLiteral("encoder %1 of layer %2 is not an object of \"ccw\" and \"cw\"").arg(e).arg(l));
                // Holds clockwise at index 0 and counter-clockwise at 1. A direction missing from
                // the file keeps its -1 and is no error.
                ordered_json pair = {-1, -1};
                for (const auto& [direction, member] : {std::pair{0, "cw"}, std::pair{1, "ccw"}}) {
                    const auto code = layer[e].find(member);
                    if (code == layer[e].end())
                        continue;
                    if (!code->is_string())
                        not_a_keymap(QStringLiteral("\"%1\" of encoder %2 of layer %3 is not a keycode name")
                                         .arg(QLatin1String(member))
                                         .arg(e)
                                         .arg(l));
                    pair[static_cast<size_t>(direction)] =
                        imported(keycodes, *code,
                                 where_encoder(l, e, direction == 0 ? "clockwise" : "counter-clockwise"), out.notices)
                            .toStdString();
                }
                entries.push_back(std::move(pair));
            }
            encoder_layout.push_back(std::move(entries));
        }
    }

    ordered_json& restore = out.layout_document;
    restore["version"] = LAYOUT_FILE_VERSION;
    // The uid comes from the connected keyboard, not from the file, which is identified only by
    // its keyboard name.
    restore["uid"] = uid_value(keyboard);
    restore["layout"] = std::move(layout);
    restore["encoder_layout"] = std::move(encoder_layout);
    // -1: the keymap file carries no layout options; the keyboard's stay.
    restore["layout_options"] = -1;
    return out;
}

} // namespace kelo
