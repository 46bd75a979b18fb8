/*
 * Turns a keyboard definition, a JSON document, into the checked values and sorted key lists of
 * KeyboardDefinition. load goes through the document member by member, counts the layout's
 * entries, has kle::Serial parse the keymap and hands the resulting keys to classify, which splits
 * them into matrix and encoder keys by their labels. The helpers report a bad member by throwing
 * MalformedDefinition; the functions at the end run them inside naming_definition, which puts the
 * document's name before the message. Inner code therefore calls classify and load directly, so
 * that the outermost caller decides the name.
 */
#include "core/definition/keyboard_definition.h"

#include "core/definition/kle_serial.h"
#include "core/definition/knob_keys.h"
#include "core/util/error.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <bitset>
#include <set>
#include <tuple>

namespace kelo {

using nlohmann::ordered_json;

namespace {

// What is wrong with a definition's members; load_definition names the
// document before it.
class MalformedDefinition : public Error {
public:
    using Error::Error;
};

// Has to leave by throwing: callers such as required dereference a pointer or index a list
// straight after the check that led here.
[[noreturn]] void malformed(const QString& problem)
{
    throw MalformedDefinition(problem);
}

// Runs `read` and reports a malformed member as "malformed <name>: <problem>".
template <typename Read>
auto naming_definition(const QString& name, Read&& read) -> decltype(read())
{
    // A plain Error, such as one from the layout parser, is not caught here and keeps its own
    // message without the name.
    try {
        return read();
    } catch (const MalformedDefinition& e) {
        // Both texts go into a single arg call, so that a "%1" inside the message, which may quote
        // a key label, is not taken for a placeholder.
        throw Error(QStringLiteral("malformed %1: %2").arg(name, e.message()));
    }
}

// A member that is missing or null counts as absent.
const ordered_json* member(const ordered_json& object, const char* name)
{
    const auto it = object.find(name);
    // The end test has to come first, because end() must not be dereferenced. The pointer returned
    // refers into `object` and is good only while that stays unchanged.
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

// `name` is the member looked up in `object`, while `path` is the dotted form shown in the
// message, as in "rows" and "matrix.rows".
const ordered_json& required(const ordered_json& object, const char* name, const char* path)
{
    const ordered_json* value = member(object, name);
    if (!value)
        malformed(QStringLiteral("missing \"%1\"").arg(QLatin1String(path)));
    return *value;
}

// Callers test is_string first: for another type get_ref throws the JSON library's own exception,
// which naming_definition does not turn into a named error.
QString to_qstring(const ordered_json& string)
{
    return QString::fromStdString(string.get_ref<const std::string&>());
}

int matrix_size(const ordered_json& matrix, const char* name, const char* path)
{
    const ordered_json& value = required(matrix, name, path);
    // The limit is one above DEFINITION_MAX_NUMBER because this is a count: positions 0 to 255
    // make 256 rows. A number written as 2.0 is a float to the JSON library and is refused.
    if (!value.is_number_integer() || value.get<std::int64_t>() < 0 ||
        value.get<std::int64_t>() > DEFINITION_MAX_NUMBER + 1)
        malformed(QStringLiteral("\"%1\" must be a whole number from 0 to %2, got %3")
                      .arg(QLatin1String(path), QString::number(DEFINITION_MAX_NUMBER + 1), kle::printed_form(value)));
    return static_cast<int>(value.get<std::int64_t>());
}

// Result and document keep the same order, so entry i here is layout option i there. A plain
// string leaves `choices` unset, while a list with nothing but a title gives a `choices` that is
// set but empty.
std::vector<LayoutLabel> layout_labels(const ordered_json& labels)
{
    if (!labels.is_array())
        malformed(QStringLiteral("\"layouts.labels\" must be a list, got %1").arg(kle::printed_form(labels)));
    std::vector<LayoutLabel> result;
    for (size_t i = 0; i < labels.size(); ++i) {
        const ordered_json& entry = labels[i];
        if (entry.is_string()) {
            result.push_back({to_qstring(entry), std::nullopt});
            continue;
        }
        const bool all_strings =
            entry.is_array() && std::all_of(entry.begin(), entry.end(), [](const auto& e) { return e.is_string(); });
        // all_of is true for an empty list, so emptiness needs its own test; without it entry[0]
        // below would read past the end.
        if (!all_strings || entry.empty())
            malformed(QStringLiteral("layout option %1 of \"layouts.labels\" must be a title or a list of a title "
                                     "and choice names, got %2")
                          .arg(QString::number(i), kle::printed_form(entry)));
        LayoutLabel label{to_qstring(entry[0]), QStringList()};
        for (size_t c = 1; c < entry.size(); ++c)
            label.choices->append(to_qstring(entry[c]));
        result.push_back(std::move(label));
    }
    return result;
}

std::vector<CustomKeycode> custom_keycodes(const ordered_json& list)
{
    if (!list.is_array())
        malformed(QStringLiteral("\"customKeycodes\" must be a list, got %1").arg(kle::printed_form(list)));
    std::vector<CustomKeycode> result;
    for (size_t i = 0; i < list.size(); ++i) {
        const ordered_json& entry = list[i];
        const auto bad_entry = [&] {
            malformed(QStringLiteral("entry %1 of \"customKeycodes\" must be a map of the strings \"name\", "
                                     "\"title\" and \"shortName\", got %2")
                          .arg(QString::number(i), kle::printed_form(entry)));
        };
        if (!entry.is_object())
            bad_entry();
        CustomKeycode keycode;
        // Pairs each JSON name with the field it fills, so that one loop body checks all three. A
        // missing or null member leaves its field as CustomKeycode initialises it, and other
        // members of the entry are ignored.
        for (auto [name, field] : {std::pair{"name", &CustomKeycode::name}, std::pair{"title", &CustomKeycode::title},
                                   std::pair{"shortName", &CustomKeycode::shortName}}) {
            if (const ordered_json* value = member(entry, name)) {
                if (!value->is_string())
                    bad_entry();
                keycode.*field = to_qstring(*value);
            }
        }
        result.push_back(std::move(keycode));
    }
    return result;
}

// Parses "a,b" (white space around each number allowed) into two whole
// numbers from 0 to DEFINITION_MAX_NUMBER.
std::optional<std::pair<int, int>> number_pair(const QString& text)
{
    // Empty parts are kept by split, so "1," still yields two parts and is refused by the isEmpty
    // test, while "1,2,3" yields three and is refused here.
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 2)
        return std::nullopt;
    int numbers[2];
    for (int i = 0; i < 2; ++i) {
        const QString digits = parts[i].trimmed();
        if (digits.isEmpty())
            return std::nullopt;
        int n = 0;
        for (const QChar c : digits) {
            // Compares with ASCII digits directly, because QChar::isDigit would also accept digits
            // of other scripts. Signs and inner spaces fail here too, so the results cannot be
            // negative.
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
            // Stop before the value can overflow; leading zeros are fine.
            n = n * 10 + (c.unicode() - '0');
            // Testing after every digit keeps n small: it is at most 255 before a step, hence at
            // most 2559 after it. "0012" passes as 12 and "256" stops at its last digit.
            if (n > DEFINITION_MAX_NUMBER)
                return std::nullopt;
        }
        numbers[i] = n;
    }
    return std::pair{numbers[0], numbers[1]};
}

// Reads the label at `position` as a number pair and throws if it is absent or badly formed, so
// callers always get two values from 0 to DEFINITION_MAX_NUMBER. `index` is the key's place in the
// parsed layout and is shown counting from 1.
std::pair<int, int> key_numbers(const Key& key, size_t index, int position, const char* meaning)
{
    const std::optional<QString>& label = key.labels[static_cast<size_t>(position)];
    std::optional<std::pair<int, int>> numbers;
    if (label)
        numbers = number_pair(*label);
    if (!numbers)
        malformed(QStringLiteral("key %1 at x=%2 y=%3 has label %4 \"%5\"; expected %6 as two whole numbers from 0 "
                                 "to %7 joined by a comma")
                      .arg(QString::number(index + 1), QString::number(key.x), QString::number(key.y),
                           QString::number(position), label.value_or(QString()), QLatin1String(meaning),
                           QString::number(DEFINITION_MAX_NUMBER)));
    return *numbers;
}

} // namespace

namespace {

// One knob for every encoder number a layout can name; more are a hostile
// layout's, and drawing their turns would cost a look at every key for each.
constexpr size_t MAX_KNOBS_DRAWN = DEFINITION_MAX_NUMBER + 1;

// Makes one pass over the keys, moving encoder keys out, packing matrix keys to the front and
// dropping the rest, then adds the turn keys of knobs. A dropped key is one that is no decal, has
// no comma in label 0 and has no "e" in label 4. Lists of positions and encoder numbers are filled
// on the way, with bitsets to keep out repeats.
ClassifiedKeys classify(std::vector<Key> parsed)
{
    ClassifiedKeys result;
    constexpr size_t RANGE = DEFINITION_MAX_NUMBER + 1;
    // One bit for each row and column pair, 65536 in all. The slot is row * 256 + col, so position
    // 1,2 uses bit 258 and no two positions share a bit.
    std::bitset<RANGE * RANGE> seen_positions;
    std::bitset<RANGE> seen_encoders;
    const auto register_encoder = [&](int index) {
        if (!seen_encoders.test(static_cast<size_t>(index))) {
            seen_encoders.set(static_cast<size_t>(index));
            result.encoderpos.push_back(index);
        }
        // Follows the highest number and not how many encoders there are: encoders 0 and 3 alone
        // give a count of 4.
        result.encoder_count = std::max(result.encoder_count, index + 1);
    };
    // VIA's knobs: (place among the matrix keys, encoder number), one for
    // each encoder in each layout choice it is drawn in.
    std::vector<std::pair<size_t, int>> knobs;
    // Holds (encoder number, layout option, choice), so a knob repeated within one choice is drawn
    // once, while the same knob in two choices is drawn in both.
    std::set<std::tuple<int, int, int>> knobs_seen;

    // Matrix keys are compacted to the front of `parsed` in place (a layout
    // has hundreds of large records; a second list would double the work).
    size_t matrix_keys = 0;
    for (size_t i = 0; i < parsed.size(); ++i) {
        Key& key = parsed[i];
        // Results of an earlier classification are cleared, so that the outcome depends on the
        // labels alone. An index and option of -1 mean that the key has no label 8.
        key.row.reset();
        key.col.reset();
        key.encoder_idx.reset();
        key.encoder_dir.reset();
        key.layout_index = key.layout_option = -1;
        // Runs before the key is sorted, so a malformed label 8 stops the load even on a key that
        // would have been dropped.
        if (key.labels[8])
            std::tie(key.layout_index, key.layout_option) = key_numbers(key, i, 8, "option,choice");

        const std::optional<QString>& label0 = key.labels[0];
        const bool matrix_label = label0 && label0->contains(QLatin1Char(','));
        // Tested before the matrix case, since an encoder's "0,1" in label 0 contains a comma as
        // well. The match is exact: a label such as "e0" goes on to the branch below. With "e"
        // present, a missing label 0 is an error.
        if (key.labels[4] == QStringLiteral("e")) {
            const auto [index, direction] = key_numbers(key, i, 0, "encoder,direction");
            if (direction > 1)
                malformed(QStringLiteral("key %1 at x=%2 y=%3 is an encoder with direction %4; expected 0 "
                                         "(clockwise) or 1 (counter-clockwise)")
                              .arg(QString::number(i + 1), QString::number(key.x), QString::number(key.y),
                                   QString::number(direction)));
            key.encoder_idx = index;
            key.encoder_dir = direction;
            register_encoder(index);
            result.encoders.push_back(std::move(key));
        } else if (key.decal || matrix_label) {
            // A decal without a matrix label still counts, as position 0,0.
            const auto [row, col] = matrix_label ? key_numbers(key, i, 0, "row,col") : std::pair{0, 0};
            key.row = row;
            key.col = col;
            const size_t slot = static_cast<size_t>(row) * RANGE + static_cast<size_t>(col);
            if (!seen_positions.test(slot)) {
                seen_positions.set(slot);
                result.rowcol.emplace_back(row, col);
            }
            // Asks for a matrix label so that a decal that merely defaulted to 0,0 is not taken
            // for a knob.
            if (const auto knob =
                    matrix_label ? knob_encoder_number(key.labels[4], DEFINITION_MAX_NUMBER) : std::nullopt) {
                // Registered before the drawing limit is looked at, so a knob beyond
                // MAX_KNOBS_DRAWN still counts as an encoder and only lacks its turn keys.
                register_encoder(*knob);
                if (knobs_seen.emplace(*knob, key.layout_index, key.layout_option).second &&
                    knobs.size() < MAX_KNOBS_DRAWN)
                    knobs.emplace_back(matrix_keys, *knob);
            }
            // matrix_keys never exceeds i, so the target slot has already been dealt with. For
            // matrix, encoder, unused, matrix the last key moves from slot 3 to slot 1. The test
            // avoids moving a key onto itself. The knob's place was noted before the increment
            // below and so is this final slot.
            if (matrix_keys != i)
                parsed[matrix_keys] = std::move(key);
            ++matrix_keys;
        }
    }
    // What is left behind the packed keys is moved-from or unused records, which must go before
    // the list is handed over.
    parsed.erase(parsed.begin() + static_cast<std::ptrdiff_t>(matrix_keys), parsed.end());
    result.keys = std::move(parsed);
    // Turns are placed once every key is known, so that they land where no
    // key is, each knob's beside the ones placed before it.
    if (knobs.empty())
        return result;
    // A working copy of everything drawn so far. It grows with each turn key, while result.keys
    // stays fixed and the places stored in `knobs` remain valid.
    std::vector<Key> placed = result.keys;
    placed.insert(placed.end(), result.encoders.begin(), result.encoders.end());
    for (const auto& [place, encoder] : knobs) {
        for (Key& turn : knob_turn_keys(result.keys[place], encoder, placed)) {
            // The copy has to be made before the move on the next line empties `turn`.
            placed.push_back(turn);
            result.encoders.push_back(std::move(turn));
        }
    }
    return result;
}

// Counted before any key is built, so that an oversized layout costs no more than this look.
void check_layout_size(const ordered_json& rows)
{
    // Each row counts as one entry and so does each item in it: two rows of three items make 8. A
    // row that is not a list adds only itself.
    size_t entries = rows.size();
    size_t keys = 0;
    for (const ordered_json& row : rows) {
        if (!row.is_array())
            continue;
        entries += row.size();
        for (const ordered_json& item : row)
            keys += item.is_string() ? 1 : 0;
    }
    if (keys > DEFINITION_MAX_KEYS)
        malformed(QStringLiteral("\"layouts.keymap\" holds %1 keys; a keyboard definition may hold at most %2")
                      .arg(QString::number(keys), QString::number(DEFINITION_MAX_KEYS)));
    if (entries > DEFINITION_MAX_LAYOUT_ENTRIES)
        malformed(QStringLiteral("\"layouts.keymap\" holds %1 entries (rows, keys and property maps); a keyboard "
                                 "definition may hold at most %2")
                      .arg(QString::number(entries), QString::number(DEFINITION_MAX_LAYOUT_ENTRIES)));
}

// Optional members that are absent keep the defaults of KeyboardDefinition, while "layouts",
// "layouts.keymap", "matrix" and its two sizes must be present. The references taken below all
// point into `document`, which is why it is moved into the result only at the end.
KeyboardDefinition load(ordered_json document)
{
    if (!document.is_object())
        malformed(QStringLiteral("the definition must be a JSON object, got %1").arg(kle::printed_form(document)));

    KeyboardDefinition def;
    if (const ordered_json* kelo = member(document, "kelo")) {
        if (!kelo->is_object())
            malformed(QStringLiteral("\"kelo\" must be a map, got %1").arg(kle::printed_form(*kelo)));
        if (const ordered_json* kebl = member(*kelo, "kebl")) {
            if (!kebl->is_boolean())
                malformed(QStringLiteral("\"kelo.kebl\" must be true or false, got %1").arg(kle::printed_form(*kebl)));
            def.kebl = kebl->get<bool>();
        }
        // Any other value than the known names offers no MIDI keycodes.
        if (const ordered_json* midi = member(*kelo, "midi"); midi && midi->is_string())
            def.midi = to_qstring(*midi);
    }

    const ordered_json& layouts = required(document, "layouts", "layouts");
    if (!layouts.is_object())
        malformed(QStringLiteral("\"layouts\" must be a map, got %1").arg(kle::printed_form(layouts)));
    if (const ordered_json* labels = member(layouts, "labels"))
        def.layout_labels = layout_labels(*labels);

    const ordered_json& matrix = required(document, "matrix", "matrix");
    if (!matrix.is_object())
        malformed(QStringLiteral("\"matrix\" must be a map, got %1").arg(kle::printed_form(matrix)));
    def.rows = matrix_size(matrix, "rows", "matrix.rows");
    def.cols = matrix_size(matrix, "cols", "matrix.cols");

    if (const ordered_json* list = member(document, "customKeycodes"))
        def.custom_keycodes = custom_keycodes(*list);
    // A value of another type is passed over without an error, unlike "labels" or
    // "customKeycodes", which must have the right form.
    if (const ordered_json* lighting = member(document, "lighting"); lighting && lighting->is_string())
        def.lighting = to_qstring(*lighting);

    const ordered_json& keymap = required(layouts, "keymap", "layouts.keymap");
    if (!keymap.is_array())
        malformed(QStringLiteral("\"layouts.keymap\" must be a list of rows, got %1").arg(kle::printed_form(keymap)));
    check_layout_size(keymap);
    // The cast assigns just the inherited ClassifiedKeys part and leaves the members read above
    // alone. classify is used rather than classify_keys, which would report errors under kelo.json
    // whatever name load_definition was given.
    static_cast<ClassifiedKeys&>(def) = classify(kle::Serial().deserialize(keymap).keys);
    def.document = std::move(document);
    return def;
}

// A document that is not an object has no id, the same as a missing member. A JSON number is
// refused, because `ok` becomes true only for a string.
std::optional<quint16> usb_id(const ordered_json& document, const char* name)
{
    const ordered_json* value = document.is_object() ? member(document, name) : nullptr;
    if (!value)
        return std::nullopt;
    bool ok = false;
    uint id = 0;
    if (value->is_string()) {
        QString digits = to_qstring(*value).trimmed();
        if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
            digits = digits.mid(2);
        // toUInt clears `ok` for empty text, for other characters and for values too big for a
        // uint. "0x4B42" gives 19266; "10000" parses as 65536 and is refused by the range test
        // below.
        id = digits.toUInt(&ok, 16);
    }
    if (!ok || id > 0xFFFF)
        malformed(QStringLiteral("\"%1\" must be a hexadecimal USB id, got %2")
                      .arg(QLatin1String(name), kle::printed_form(*value)));
    return static_cast<quint16>(id);
}

} // namespace

ClassifiedKeys classify_keys(std::vector<Key> parsed)
{
    return naming_definition(KEYBOARD_DEFINITION_FILE, [&] { return classify(std::move(parsed)); });
}

// `document` is taken by value and moved on, so a caller that passes its own with std::move avoids
// a copy of the whole JSON tree.
KeyboardDefinition load_definition(ordered_json document, const QString& name)
{
    return naming_definition(name, [&] { return load(std::move(document)); });
}

std::optional<quint16> definition_usb_id(const ordered_json& document, const char* name)
{
    return naming_definition(KEYBOARD_DEFINITION_FILE, [&] { return usb_id(document, name); });
}

} // namespace kelo
