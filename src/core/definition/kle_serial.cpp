/*
 * Reads a keyboard layout, a JSON list of rows holding label strings and property maps, into a
 * flat list of keys. Serial::deserialize walks the rows with one ParseState: apply_properties
 * changes its current key, make_key copies that key for each label string, and advance_after_key
 * moves on and clears what belonged to one key. Everything else in the state carries over to later
 * keys and rows, so items must be handled strictly in document order. Wrong input ends in
 * deserializeError, which throws with a shortened print of the offending JSON made by
 * printed_form.
 */
#include "core/definition/kle_serial.h"

#include "core/util/error.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

namespace kelo::kle {

using nlohmann::ordered_json;

namespace {

// Containers at this depth are abbreviated, the outermost being depth 0: five nested lists around
// a 1 print as [[[[[...]]]]].
constexpr int PRINTED_MAX_DEPTH = 4;
constexpr qsizetype PRINTED_MAX_LENGTH = 200;

// Appends to `out` and gives up once it is past the limit, so that an error about a huge value
// does not print all of it first. The last piece may overshoot, and printed_form cuts the text to
// length.
void print_value(const ordered_json& v, int depth, std::string& out)
{
    if (out.size() > static_cast<size_t>(PRINTED_MAX_LENGTH))
        return;
    if (v.is_object() || v.is_array()) {
        const bool object = v.is_object();
        if (depth >= PRINTED_MAX_DEPTH) {
            out += object ? "{...}" : "[...]";
            return;
        }
        out += object ? '{' : '[';
        bool first = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!first)
                out += ',';
            first = false;
            if (out.size() > static_cast<size_t>(PRINTED_MAX_LENGTH))
                break;
            if (object) {
                // Wrapping the key in a JSON value gives it quotes and escapes. With the replace
                // handler, invalid UTF-8 becomes a replacement character; the default handler
                // would throw in the middle of reporting another error.
                out += ordered_json(it.key()).dump(-1, ' ', false, ordered_json::error_handler_t::replace);
                out += ':';
            }
            print_value(*it, depth + 1, out);
        }
        out += object ? '}' : ']';
        return;
    }
    out += v.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// The current key with the state that only the parser keeps between keys.
struct ParseState {
    // Acts as a template: it holds the position and properties the next key will get, and is
    // copied and not moved into the key list.
    Key current;
    // The origin last set by "rx" and "ry", kept apart from the current position, which moves on
    // with each key.
    Cluster cluster;
    // Stays in force for later keys until another "a" changes it.
    int align = DEFAULT_ALIGNMENT;
    // Text sizes in serialized line order; they are moved to label positions
    // for each key with the alignment in force at that key.
    std::vector<std::optional<double>> text_size_lines = std::vector<std::optional<double>>(KEY_LABEL_COUNT);
};

const ordered_json* find_property(const ordered_json& map, const char* name)
{
    const auto it = map.find(name);
    if (it == map.end() || it->is_null())
        return nullptr;
    return &*it;
}

// `map` serves only the error message, which shows the whole property map so that the user can
// find the place. The string and bool versions below work the same way.
double number_property(const ordered_json& map, const ordered_json& value, const char* name)
{
    if (!value.is_number())
        Serial::deserializeError(QStringLiteral("property \"%1\" must be a number:").arg(QLatin1String(name)), map);
    return value.get<double>();
}

QString string_property(const ordered_json& map, const ordered_json& value, const char* name)
{
    if (!value.is_string())
        Serial::deserializeError(QStringLiteral("property \"%1\" must be a string:").arg(QLatin1String(name)), map);
    return QString::fromStdString(value.get_ref<const std::string&>());
}

bool bool_property(const ordered_json& map, const ordered_json& value, const char* name)
{
    if (!value.is_boolean())
        Serial::deserializeError(QStringLiteral("property \"%1\" must be true or false:").arg(QLatin1String(name)),
                                 map);
    return value.get<bool>();
}

// Every element is set and there is always at least one, since empty text gives one empty line;
// the "t" property relies on this when it reads front(). "a\n\nb" gives "a", "" and "b", so empty
// lines keep their place. The optional elements are there to suit reorder.
std::vector<std::optional<QString>> split_lines(const std::string& text)
{
    std::vector<std::optional<QString>> lines;
    std::string_view rest(text);
    for (;;) {
        const size_t nl = rest.find('\n');
        const std::string_view line = rest.substr(0, nl);
        lines.emplace_back(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
        if (nl == std::string_view::npos)
            break;
        rest.remove_prefix(nl + 1);
    }
    return lines;
}

// Moves values from their order in the file to label positions: value i goes to
// labelMap[align][i], or is dropped where the map has no position. The two checks keep both
// indexes inside the table.
template <typename T>
KeyLabelArray<T> reorder(const std::vector<std::optional<T>>& values, int align)
{
    if (align < 0 || align >= static_cast<int>(labelMap.size()))
        throw Error(QStringLiteral("label alignment %1 is outside 0-7").arg(align));
    if (values.size() > KEY_LABEL_COUNT)
        throw Error(QStringLiteral("at most %1 label lines are allowed, got %2")
                        .arg(QString::number(KEY_LABEL_COUNT), QString::number(values.size())));
    KeyLabelArray<T> result;
    for (size_t i = 0; i < values.size(); ++i) {
        const std::optional<T>& v = values[i];
        if (!v)
            continue;
        // Empty strings and zero sizes count as not given and leave their position unset. The
        // index still advances, so the values after them land where they should.
        if constexpr (std::is_same_v<T, QString>) {
            if (v->isEmpty())
                continue;
        } else {
            if (*v == 0)
                continue;
        }
        const int position = labelMap[static_cast<size_t>(align)][i];
        if (position != NO_POSITION)
            result[static_cast<size_t>(position)] = v;
    }
    return result;
}

// Properties that set one field of the current key, each group in the order
// they are applied.
constexpr std::pair<const char*, double Key::*> SECOND_RECTANGLE_PROPERTIES[] = {
    {"x2", &Key::x2}, {"y2", &Key::y2}, {"w2", &Key::width2}, {"h2", &Key::height2}};
constexpr std::pair<const char*, bool Key::*> FLAG_PROPERTIES[] = {
    {"n", &Key::nub}, {"l", &Key::stepped}, {"d", &Key::decal}};
constexpr std::pair<const char*, QString Key::*> SWITCH_PROPERTIES[] = {
    {"sm", &Key::sm}, {"sb", &Key::sb}, {"st", &Key::st}};

// Changes the state for the next key and, for whatever advance_after_key does not reset, for the
// keys after it. A property that is missing or null leaves its value as it was.
void apply_properties(const ordered_json& map, ParseState& s)
{
    Key& cur = s.current;
    // Each property is applied in this fixed order whatever its place in the
    // map, so that e.g. "rx" always moves the position before "x" is added.
    if (const ordered_json* v = find_property(map, "r"))
        cur.rotation_angle = number_property(map, *v, "r");
    // Either origin property puts both coordinates back on the origin. With {"rx": 3, "ry": 1,
    // "x": 0.5} the position becomes 3,1 and then 3.5,1, while "ry" alone returns x to the earlier
    // origin.
    if (const ordered_json* v = find_property(map, "rx")) {
        cur.rotation_x = s.cluster.x = number_property(map, *v, "rx");
        cur.x = s.cluster.x;
        cur.y = s.cluster.y;
    }
    if (const ordered_json* v = find_property(map, "ry")) {
        cur.rotation_y = s.cluster.y = number_property(map, *v, "ry");
        cur.x = s.cluster.x;
        cur.y = s.cluster.y;
    }
    if (const ordered_json* v = find_property(map, "a")) {
        const double a = number_property(map, *v, "a");
        // Phrased as a negated range so that a NaN would fail too. After it the cast to int is
        // exact, and 4.0 is accepted as 4.
        if (!(a >= 0 && a < static_cast<double>(labelMap.size())) || a != std::floor(a))
            Serial::deserializeError(QStringLiteral("label alignment \"a\" must be a whole number from 0 to 7:"), map);
        s.align = static_cast<int>(a);
    }
    // A new default size discards the sizes of single lines. "f2" and "fa" come later so that they
    // can set them again within the same map.
    if (const ordered_json* v = find_property(map, "f")) {
        cur.defaults.textSize = number_property(map, *v, "f");
        s.text_size_lines.assign(KEY_LABEL_COUNT, std::nullopt);
    }
    if (const ordered_json* v = find_property(map, "f2")) {
        const double size = number_property(map, *v, "f2");
        for (size_t i = 1; i < KEY_LABEL_COUNT; ++i)
            s.text_size_lines[i] = size;
    }
    if (const ordered_json* v = find_property(map, "fa")) {
        if (!v->is_array() || v->size() > KEY_LABEL_COUNT)
            Serial::deserializeError(QStringLiteral("property \"fa\" must be a list of at most 12 text sizes:"), map);
        // Replaces whatever "f2" has just set. Lines beyond the end of a short list, like null
        // entries, have no size of their own and use the default.
        s.text_size_lines.assign(KEY_LABEL_COUNT, std::nullopt);
        for (size_t i = 0; i < v->size(); ++i) {
            const ordered_json& size = (*v)[i];
            if (size.is_null())
                continue;
            if (!size.is_number())
                Serial::deserializeError(QStringLiteral("property \"fa\" must hold numbers:"), map);
            s.text_size_lines[i] = size.get<double>();
        }
    }
    if (const ordered_json* v = find_property(map, "p"))
        cur.profile = string_property(map, *v, "p");
    if (const ordered_json* v = find_property(map, "c"))
        cur.color = string_property(map, *v, "c");
    if (const ordered_json* v = find_property(map, "t")) {
        if (!v->is_string())
            Serial::deserializeError(QStringLiteral("property \"t\" must be a string:"), map);
        const auto lines = split_lines(v->get_ref<const std::string&>());
        if (lines.size() > KEY_LABEL_COUNT)
            Serial::deserializeError(QStringLiteral("property \"t\" may hold at most 12 colours:"), map);
        // An empty first line keeps the previous default colour, so "\n#ff0000" changes only the
        // second line.
        if (!lines.front()->isEmpty())
            cur.defaults.textColor = *lines.front();
        // Colours are placed at once with the alignment known here, including an "a" in the same
        // map. Text sizes differ: they wait in line order until make_key.
        cur.textColor = reorder(lines, s.align);
    }
    if (const ordered_json* v = find_property(map, "x"))
        cur.x += number_property(map, *v, "x");
    if (const ordered_json* v = find_property(map, "y"))
        cur.y += number_property(map, *v, "y");
    // Sets the second rectangle as well, so "w2" has to be applied afterwards: {"w": 1.5, "w2":
    // 1.75} ends as 1.5 and 1.75, and {"w": 2} as 2 and 2. Height works alike.
    if (const ordered_json* v = find_property(map, "w"))
        cur.width = cur.width2 = number_property(map, *v, "w");
    if (const ordered_json* v = find_property(map, "h"))
        cur.height = cur.height2 = number_property(map, *v, "h");
    for (const auto& [name, member] : SECOND_RECTANGLE_PROPERTIES) {
        if (const ordered_json* v = find_property(map, name))
            cur.*member = number_property(map, *v, name);
    }
    for (const auto& [name, member] : FLAG_PROPERTIES) {
        if (const ordered_json* v = find_property(map, name))
            cur.*member = bool_property(map, *v, name);
    }
    // A ghost flag, once set, stays for the rest of the layout.
    if (const ordered_json* v = find_property(map, "g"); v && bool_property(map, *v, "g"))
        cur.ghost = true;
    for (const auto& [name, member] : SWITCH_PROPERTIES) {
        if (const ordered_json* v = find_property(map, name))
            cur.*member = string_property(map, *v, name);
    }
}

// Builds the finished key from a copy and leaves the state alone, so sizes and colours removed
// below are still there for the next key.
Key make_key(const ordered_json& item, ParseState& s)
{
    const Key& cur = s.current;
    Key key = cur;
    // Zero stands for "no second size given", which is how advance_after_key leaves it, so a plain
    // key gets a second rectangle as large as the first.
    key.width2 = cur.width2 == 0 ? cur.width : cur.width2;
    key.height2 = cur.height2 == 0 ? cur.height : cur.height2;

    const auto lines = split_lines(item.get_ref<const std::string&>());
    if (lines.size() > KEY_LABEL_COUNT)
        Serial::deserializeError(
            QStringLiteral("a key label may have at most 12 lines, this one has %1:").arg(lines.size()), item);
    key.labels = reorder(lines, s.align);
    key.textSize = reorder(s.text_size_lines, s.align);

    // Keeps a size or colour only where there is a label and the value differs from the key's
    // default; an unset entry therefore means the default applies.
    for (size_t i = 0; i < KEY_LABEL_COUNT; ++i) {
        if (!key.labels[i]) {
            key.textSize[i].reset();
            key.textColor[i].reset();
        }
        if (key.textSize[i] == key.defaults.textSize)
            key.textSize[i].reset();
        if (key.textColor[i] == key.defaults.textColor)
            key.textColor[i].reset();
    }
    return key;
}

// Moves right by the first rectangle's width, so a key at x=2 that is 1.5 wide puts the next at
// 3.5. Size, second rectangle and the three flags last for one key; colours, profile, rotation,
// switch fields and the ghost flag carry over.
void advance_after_key(Key& cur)
{
    cur.x += cur.width;
    cur.width = cur.height = 1;
    cur.x2 = cur.y2 = cur.width2 = cur.height2 = 0;
    cur.nub = cur.stepped = cur.decal = false;
}

} // namespace

QString printed_form(const ordered_json& data)
{
    std::string out;
    print_value(data, 0, out);
    QString text = QString::fromStdString(out);
    if (text.size() > PRINTED_MAX_LENGTH)
        text = text.left(PRINTED_MAX_LENGTH) + QStringLiteral("...");
    return text;
}

// Never returns, and callers depend on that: they go on to read the value as the type they have
// just checked.
void Serial::deserializeError(const QString& msg, const ordered_json& data)
{
    // Error displays put the error's type, "Error", before its message; the
    // message itself does not repeat it.
    throw Error(QStringLiteral("%1 %2").arg(msg, printed_form(data)));
}

KeyLabelArray<QString> Serial::reorderLabelsIn(const std::vector<std::optional<QString>>& labels, int align)
{
    return reorder(labels, align);
}

KeyLabelArray<double> Serial::reorderLabelsIn(const std::vector<std::optional<double>>& labels, int align)
{
    return reorder(labels, align);
}

Keyboard Serial::deserialize(const ordered_json& rows) const
{
    if (!rows.is_array())
        deserializeError(QStringLiteral("the layout must be a list of rows, got"), rows);

    Keyboard keyboard;
    size_t key_count = 0;
    for (const ordered_json& row : rows) {
        if (row.is_array())
            key_count += static_cast<size_t>(
                std::count_if(row.begin(), row.end(), [](const auto& item) { return item.is_string(); }));
    }
    // Key records are large, so room for all of them is made at once and the list does not have to
    // move them as it grows.
    keyboard.keys.reserve(key_count);
    ParseState s;
    for (size_t r = 0; r < rows.size(); ++r) {
        const ordered_json& row = rows[r];
        if (row.is_array()) {
            for (size_t k = 0; k < row.size(); ++k) {
                const ordered_json& item = row[k];
                if (item.is_string()) {
                    keyboard.keys.push_back(make_key(item, s));
                    advance_after_key(s.current);
                } else if (item.is_object()) {
                    // k counts every item and not only keys, so a rotation in the second of two
                    // leading maps is refused as well. A null "r" counts as absent and passes.
                    if (k != 0 && (find_property(item, "r") || find_property(item, "rx") || find_property(item, "ry")))
                        deserializeError(QStringLiteral("rotation can only be specified on the first key in a row"),
                                         item);
                    apply_properties(item, s);
                }
                // Numbers, lists and nulls inside a row carry no properties.
            }
            // An empty row moves down too. y is only added to, so an offset of 0.25 in one row is
            // still there in the next, while x goes back to the rotation origin, which is not 0
            // after an "rx".
            s.current.y += 1;
            s.current.x = s.current.rotation_x;
        } else if (row.is_object()) {
            // A metadata map is accepted as the first element, but nothing is read from it and it
            // takes up no row. Elements that are neither lists nor maps are skipped.
            if (r != 0)
                deserializeError(QStringLiteral("keyboard metadata must the be first element"), row);
        }
    }
    return keyboard;
}

} // namespace kelo::kle
