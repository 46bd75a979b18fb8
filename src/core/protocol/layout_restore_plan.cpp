/*
 * Works out everything a restore will write from a parsed layout file and the keyboard's known
 * state, before any write is made. plan_layout_restore hands each member of the document to a
 * helper that checks its shape, drops what the keyboard lacks and puts keycodes in their canonical
 * form. Problems of shape or range throw an Error, while things the keyboard merely cannot take
 * become lines in the plan's shared notices, in the order the helpers run. The layout, encoder
 * layout and layout options are required; the other members may be missing.
 */
#include "core/protocol/layout_restore_plan.h"

#include "core/definition/kle_serial.h"
#include "core/keycodes/keycode.h"
#include "core/macro/macro_buffer.h"
#include "core/protocol/dynamic_table.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/qmk_settings_definition.h"
#include "core/util/error.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <type_traits>

namespace kelo {

using nlohmann::ordered_json;

namespace {

// In the layout lists -1 marks a position that holds no key. Only an integer counts: -1.0 is not
// accepted here and then fails require_keycode.
bool is_absent(const ordered_json& entry)
{
    return entry.is_number_integer() && entry.get<int64_t>() == -1;
}

// A value of the file as a message shows it: a short printed form, however
// large or deep the value is.
QString json_text(const ordered_json& value)
{
    return kle::printed_form(value);
}

// Text of the file quoted for a message, cut short.
QString quoted_text(const QString& text)
{
    // A text of 40 characters is shown whole; one of 41 is cut to its first 37 plus three dots, so
    // the quoted part never exceeds 40.
    const QString shown = text.size() > 40 ? text.left(37) + QStringLiteral("...") : text;
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

// Index paths of elements ("layout[0][1][2]") are built only for an element
// that is reported: `where` is called then and only then.
QString index_path(const char* member, std::initializer_list<size_t> indexes)
{
    QString path = QLatin1String(member);
    for (const size_t index : indexes) {
        path += QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
    }
    return path;
}

// Returns a reference into `document`, so the document must outlive its use.
const ordered_json& required_member(const ordered_json& document, const char* name)
{
    const auto member = document.find(name);
    if (member == document.end()) {
        throw Error(QStringLiteral("the layout file has no \"%1\"").arg(QLatin1String(name)));
    }
    return *member;
}

// Null means that the member is missing. A member that is present with a JSON null still gives a
// pointer and is judged by its helper: for "settings" it is an error, for "macro" it counts as no
// list.
const ordered_json* optional_member(const ordered_json& document, const char* name)
{
    const auto member = document.find(name);
    return member == document.end() ? nullptr : &*member;
}

template <typename Where>
void require_list(const ordered_json& value, Where where, const char* what)
{
    if (!value.is_array()) {
        throw Error(QStringLiteral("%1 in the layout file must be %2, not %3")
                        .arg(where(), QLatin1String(what), json_text(value)));
    }
}

// Checks the kind of value only. A string naming no known keycode passes here and later becomes a
// notice in normalised, so an unfamiliar keycode does not stop the restore but a wrong type does.
template <typename Where>
void require_keycode(const ordered_json& value, Where where)
{
    if (!value.is_string() && !is_absent(value)) {
        throw Error(QStringLiteral("%1 in the layout file must be a keycode string or -1, not %2")
                        .arg(where(), json_text(value)));
    }
}

// The canonical form of a keycode string under the keyboard's keycodes.
// A string that names no keycode of this keyboard (an unknown name, a value
// outside 16 bits, a name the current numbering lacks) becomes KC_NO, and
// the notices say so.
// `instead` says what becomes of such a keycode where it stands.
template <typename Where>
QString normalised(const KeycodeRegistry& keycodes, const QString& text, Where where, QStringList& notices,
                   const char* instead = "written as KC_NO")
{
    try {
        // The trip through the numeric value gives a single spelling per keycode, which lets the
        // diff compare planned and held keycodes as text.
        return keycodes.serialize(keycodes.deserialize(text, true));
    } catch (const Error&) {
        notices << QStringLiteral("%1: %2 is not a keycode of this keyboard; %3")
                       .arg(where(), quoted_text(text), QLatin1String(instead));
        return keycodes.serialize(0);
    }
}

// The value must already be known to be a string: get<std::string> on another type throws the JSON
// library's own exception, not an Error. plan_keymap and plan_encoders ensure this with
// require_keycode and is_absent, plan_table with is_string.
template <typename Where>
QString normalised(const KeycodeRegistry& keycodes, const ordered_json& code, Where where, QStringList& notices)
{
    return normalised(keycodes, QString::fromStdString(code.get<std::string>()), where, notices);
}

// One line stands for all dropped items of a section, so a file from a larger keyboard does not
// flood the notices.
QString left_out(const char* section, size_t count, const char* what)
{
    return QStringLiteral("%1: %2 %3 this keyboard does not have; left out")
        .arg(QLatin1String(section))
        .arg(count)
        .arg(QLatin1String(what));
}

// Walks the file's layers, rows and columns, not the keyboard's, so malformed data is rejected
// even in a layer the keyboard does not have. Positions the file omits get no entry in the plan
// and are therefore not written.
void plan_keymap(const ordered_json& layout, const Keyboard& keyboard, LayoutRestorePlan& plan)
{
    require_list(
        layout, [] { return QStringLiteral("layout"); }, "a list of layers");
    size_t skipped = 0;
    for (size_t l = 0; l < layout.size(); ++l) {
        require_list(
            layout[l], [&] { return index_path("layout", {l}); }, "a list of rows");
        for (size_t r = 0; r < layout[l].size(); ++r) {
            const ordered_json& row = layout[l][r];
            require_list(
                row,
                [&] {
                    return index_path("layout", {l, r});
                },
                "a list of keycodes");
            for (size_t c = 0; c < row.size(); ++c) {
                const auto where = [&] { return index_path("layout", {l, r, c}); };
                require_keycode(row[c], where);
                // Tested before the lookup so that an empty position is neither planned nor
                // counted as left out.
                if (is_absent(row[c])) {
                    continue;
                }
                const KeymapKey key{static_cast<int>(l), static_cast<int>(r), static_cast<int>(c)};
                // The keyboard's own map decides which positions exist. A file with 6 full layers
                // of 60 keys on a keyboard with 4 such layers skips 2 * 60 = 120 keys, reported as
                // one notice. Unknown keycodes at skipped positions raise no notice, because they
                // are never normalised.
                if (!keyboard.layout().count(key)) {
                    ++skipped;
                    continue;
                }
                plan.keys.emplace_back(key, normalised(*keyboard.keycodes(), row[c], where, plan.notices));
            }
        }
    }
    if (skipped > 0) {
        plan.notices << left_out("layout", skipped, "keys at positions (layer, row, column)");
    }
}

void plan_encoders(const ordered_json& encoder_layout, const Keyboard& keyboard, LayoutRestorePlan& plan)
{
    require_list(
        encoder_layout, [] { return QStringLiteral("encoder_layout"); }, "a list of layers");
    size_t skipped = 0;
    for (size_t l = 0; l < encoder_layout.size(); ++l) {
        const ordered_json& layer = encoder_layout[l];
        require_list(
            layer, [&] { return index_path("encoder_layout", {l}); }, "a list of encoders");
        for (size_t e = 0; e < layer.size(); ++e) {
            // Both directions must be present, so a missing one cannot be confused with -1, which
            // states that there is nothing to write.
            if (!layer[e].is_array() || layer[e].size() != 2) {
                throw Error(QStringLiteral("%1 in the layout file must be a pair [clockwise, counter-clockwise], "
                                           "not %2")
                                .arg(index_path("encoder_layout", {l, e}), json_text(layer[e])));
            }
            for (size_t direction = 0; direction < 2; ++direction) {
                const auto where = [&] { return index_path("encoder_layout", {l, e, direction}); };
                const ordered_json& entry = layer[e][direction];
                require_keycode(entry, where);
                if (is_absent(entry)) {
                    continue;
                }
                // The keymap's key type is reused as (layer, encoder, direction), with direction 0
                // clockwise and 1 counter-clockwise: encoder_layout[1][0][1] is the
                // counter-clockwise turn of encoder 0 on layer 1.
                const KeymapKey key{static_cast<int>(l), static_cast<int>(e), static_cast<int>(direction)};
                if (!keyboard.encoder_layout().count(key)) {
                    ++skipped;
                    continue;
                }
                plan.encoders.emplace_back(key, normalised(*keyboard.keycodes(), entry, where, plan.notices));
            }
        }
    }
    // The count is of directions, not encoders: one encoder the keyboard lacks, filled in on 4
    // layers, counts as 8.
    if (skipped > 0) {
        plan.notices << left_out("encoder_layout", skipped, "encoder directions (layer, encoder)");
    }
}

void plan_layout_options(const ordered_json& options, const Keyboard& keyboard, LayoutRestorePlan& plan)
{
    // Unsigned values are tested as unsigned, because one above INT64_MAX would turn negative when
    // read as int64_t and could pass for -1. So 4294967295 and -1 pass, while 4294967296, -2 and
    // 1.5 are rejected.
    const bool in_range = options.is_number_unsigned() ? options.get<uint64_t>() <= 0xFFFFFFFFu
                                                       : options.is_number_integer() && options.get<int64_t>() >= -1 &&
                                                             options.get<int64_t>() <= 0xFFFFFFFF;
    if (!in_range) {
        throw Error(QStringLiteral("layout_options in the layout file must be a 32-bit unsigned integer or -1, not %1")
                        .arg(json_text(options)));
    }
    // -1 says the file's keyboard had no layout options: there is nothing to
    // put on this one (and -1 is no value a keyboard can hold).
    const int64_t value = options.get<int64_t>();
    if (value == -1) {
        return;
    }
    if (keyboard.layout_options() == -1) {
        plan.notices << QStringLiteral("layout_options: this keyboard has no layout options; %1 left out").arg(value);
    }
    plan.layout_options = value;
}

// The macros as actions, with keycodes the keyboard does not know taken out
// (as KC_NO, which a macro cannot store, they would be dropped anyway), and
// the notices for everything the keyboard will not hold as the file has it.
void plan_macros(const ordered_json& macros, const Keyboard& keyboard, LayoutRestorePlan& plan)
{
    // Anything but a list leaves plan.macros without a value, just as a missing member does, and
    // the macros are then left alone.
    if (!macros.is_array()) {
        return;
    }
    std::vector<Macro> all;
    for (size_t m = 0; m < macros.size(); ++m) {
        const ordered_json& forms = macros[m];
        Macro macro;
        try {
            // The error is caught and thrown again with the macro's index, because the parser sees
            // a single macro and cannot say which one it was.
            macro = restore_macro_actions(forms);
        } catch (const Error& e) {
            throw Error(QStringLiteral("macro %1 in the layout file: %2").arg(m).arg(e.message()));
        }
        // Zero for a non-list keeps the size comparison below from being made against something
        // that has no actions.
        const size_t forms_count = forms.is_array() ? forms.size() : 0;
        if (!forms.is_array()) {
            // The actions that could be read are compared with the entries in the file: 5 entries
            // giving 3 actions means 2 of unknown kinds were dropped.
            plan.notices << QStringLiteral("macro[%1]: not a list of actions; written as an empty macro").arg(m);
        } else if (macro.size() < forms_count) {
            plan.notices << QStringLiteral("macro[%1]: %2 actions of unknown kinds left out")
                                .arg(m)
                                .arg(forms_count - macro.size());
        }
        for (MacroAction& action : macro) {
            // Only the action kinds derived from ActionSequence carry keycode names; the others
            // pass through unchanged. The visitor takes the action by reference, so the names are
            // replaced in place in `macro`.
            std::visit(
                [&](auto& a) {
                    if constexpr (std::is_base_of_v<ActionSequence, std::decay_t<decltype(a)>>) {
                        for (QString& name : a.sequence) {
                            name = normalised(
                                *keyboard.keycodes(), name, [&] { return index_path("macro", {m}); }, plan.notices,
                                "left out");
                        }
                    }
                },
                action);
        }
        // Must run before macros_serialize below, which throws for content the macro format cannot
        // hold; with the delays still in, the whole restore could be refused instead of losing
        // just them.
        if (keyboard.macros().macro_format().version < 2) {
            // The old macro format has no delays: the macro keeps the rest of its actions.
            const auto delay = [](const MacroAction& action) { return std::holds_alternative<ActionDelay>(action); };
            const auto delays = std::count_if(macro.begin(), macro.end(), delay);
            if (delays > 0) {
                macro.erase(std::remove_if(macro.begin(), macro.end(), delay), macro.end());
                plan.notices << QStringLiteral("macro[%1]: %2 delays left out: this keyboard's macros cannot hold "
                                               "delays")
                                    .arg(m)
                                    .arg(delays);
            }
        }
        // Macros beyond the keyboard's count are collected too, so that they are checked like the
        // rest and can be counted before being cut off.
        all.push_back(std::move(macro));
    }
    // A negative count is raised to 0 before the cast; as size_t it would become a huge number and
    // the resize below would fail.
    const size_t count = static_cast<size_t>(std::max(keyboard.macros().macro_count(), 0));
    size_t extra = 0;
    // Only macros with content are worth reporting: with room for 16 and a file of 20 in which
    // just macros 17 and 19 have actions, `extra` is 2.
    for (size_t m = count; m < all.size(); ++m) {
        extra += all[m].empty() ? 0 : 1;
    }
    if (extra > 0) {
        plan.notices << QStringLiteral("macro: this keyboard holds %1 macros; %2 more macros of the file (from "
                                       "macro %1 on) left out")
                            .arg(count)
                            .arg(extra);
    }
    // Cuts a longer list and also fills a shorter one with empty macros, so the plan covers every
    // macro slot and slots the file does not mention are emptied.
    all.resize(count);
    // Throws for what the keyboard's macro format cannot hold at all.
    const QByteArray image = keyboard.macros().macros_serialize(all);
    if (image.size() > keyboard.macros().macro_memory()) {
        // The macro in which the keyboard's memory ends loses its end; those
        // after it are lost.
        qsizetype end = 0;
        // Finds the first macro that no longer fits, counting one extra byte after each. With 10
        // bytes of memory and macros of 4 and 7 bytes, the running end is 5 and then 13, so `cut`
        // is 1 and macro 1 is named.
        size_t cut = 0;
        while (cut < all.size()) {
            end += keyboard.macros().macro_serialize(all[cut]).size() + 1;
            if (end > keyboard.macros().macro_memory()) {
                break;
            }
            ++cut;
        }
        plan.notices << QStringLiteral("macro: the macros take %1 bytes and this keyboard holds %2; they are cut "
                                       "there: macro %3 loses its end and the macros after it are lost")
                            .arg(image.size())
                            .arg(keyboard.macros().macro_memory())
                            .arg(cut);
    }
    // The macros return to their layout-file form, after normalisation and removals. They are not
    // shortened to the memory size here: the notice above only announces the cut, and the plan
    // still holds every macro in full.
    ordered_json forms = ordered_json::array();
    for (const Macro& macro : all) {
        forms.push_back(save_macro_actions(macro));
    }
    plan.macros = std::move(forms);
}

// A table's elements with their keycodes normalised (tap dance and combo
// elements are lists whose first `keycodes` items are keycodes, key override
// elements objects with keycodes under `names`), checked by `parse` as the
// table's restore will; elements beyond the keyboard's `count` are only
// checked for their type, and reported when they hold any keycode.
template <typename Table>
ordered_json plan_table(const KeycodeRegistry& registry, const ordered_json* data, const char* section, int count,
                        size_t keycodes, std::initializer_list<const char*> names, LayoutRestorePlan& plan)
{
    // Works on a copy, so the caller's document keeps its original spelling. A missing member
    // becomes an empty list, which the plan alone cannot tell from an empty list in the file.
    ordered_json out = data ? *data : ordered_json::array();
    if (!out.is_array()) {
        throw Error(QStringLiteral("%1 in the layout file must be a list").arg(QLatin1String(section)));
    }
    size_t extra = 0;
    const size_t used = static_cast<size_t>(std::max(count, 0));
    for (size_t i = 0; i < out.size(); ++i) {
        ordered_json& element = out[i];
        QStringList discard;
        // Entries past the keyboard's count will not be written, so their unknown keycodes are not
        // worth a line each; such notices go to a list that is thrown away, and the entry is
        // covered by the summary notice below.
        QStringList& notices = i < used ? plan.notices : discard;
        bool holds_keycode = false;
        const auto take = [&](ordered_json& code, const auto& where) {
            if (code.is_string()) {
                code = normalised(registry, code, where, notices).toStdString();
                // Tested after normalisation, so an unknown keycode that became KC_NO does not
                // make an entry count as filled.
                holds_keycode = holds_keycode || code != "KC_NO";
            }
        };
        // Stops at whichever is shorter, the keycode part or the element. With `keycodes` 4, items
        // 0 to 3 are normalised and whatever follows stays as the file has it. Short or misshapen
        // elements are not judged here but left to the parse below.
        for (size_t k = 0; element.is_array() && k < std::min(keycodes, element.size()); ++k) {
            take(element[k], [&] { return index_path(section, {i, k}); });
        }
        for (const char* name : names) {
            // The presence test matters because operator[] on a non-const JSON object would insert
            // a null member under a name that is missing.
            if (element.is_object() && element.contains(name)) {
                take(element[name], [&] { return index_path(section, {i}) + QLatin1Char('.') + QLatin1String(name); });
            }
        }
        // Entries past the end that hold only KC_NO are not reported: with room for 32 and a file
        // of 40 where one of the last 8 has a keycode, `extra` is 1.
        extra += i >= used && holds_keycode ? 1 : 0;
    }
    // Called only for the errors it throws; its result is dropped, and the plan keeps the JSON
    // form.
    Table::parse(out, count);
    if (extra > 0) {
        // `used` fills both places marked %2: counting from zero, a keyboard with 32 entries has
        // its first surplus entry at index 32.
        plan.notices << QStringLiteral("%1: this keyboard holds %2 entries; %3 more entries of the file (from "
                                       "entry %2 on) left out")
                            .arg(QLatin1String(section))
                            .arg(used)
                            .arg(extra);
    }
    return out;
}

// The settings id a member name gives: a decimal integer.
int setting_id(const std::string& name)
{
    // `ok` is false both for text that is not a number and for one outside the range of int, such
    // as "99999999999".
    bool ok = false;
    const int id = QString::fromStdString(name).toInt(&ok, 10);
    if (!ok) {
        throw Error(QStringLiteral("settings member %1 in the layout file is not a setting id")
                        .arg(quoted_text(QString::fromStdString(name))));
    }
    return id;
}

// The settings a restore writes: those the settings definition knows and the
// keyboard lists, with their values in file order.
void plan_settings(const ordered_json* settings, const Keyboard& keyboard, LayoutRestorePlan& plan)
{
    if (!settings) {
        return;
    }
    if (!settings->is_object()) {
        throw Error(QStringLiteral("settings in the layout file must be an object, not %1").arg(json_text(*settings)));
    }
    const auto definition = QmkSettingsDefinition::current();
    QStringList not_written;
    for (const auto& [name, value] : settings->items()) {
        const int id = setting_id(name);
        // The unsigned test catches values above INT64_MAX, which would turn negative when read as
        // int64_t below.
        if (!value.is_number_integer() || (value.is_number_unsigned() && value.get<uint64_t>() > INT64_MAX)) {
            throw Error(QStringLiteral("settings member %1 in the layout file must be an integer, not %2")
                            .arg(quoted_text(QString::fromStdString(name)), json_text(value)));
        }
        // Both the definition and the keyboard must know the id. One that either lacks is only
        // noted, and its value is not checked further than being an integer, since there is no
        // width to check it against.
        if (!definition->is_qsid_supported(id) || !keyboard.qmk_settings().supported_settings().count(id)) {
            not_written << QString::number(id);
            continue;
        }
        try {
            // A trial run for its exception only: a value too wide for its setting stops the plan
            // here, not during the writes. The bytes are discarded, and the plan stores the
            // number.
            definition->qsid_serialize(id, value.get<int64_t>());
        } catch (const Error& e) {
            throw Error(QStringLiteral("settings member %1 in the layout file: %2")
                            .arg(quoted_text(QString::fromStdString(name)), e.message()));
        }
        plan.settings.emplace_back(id, value.get<int64_t>());
    }
    if (!not_written.isEmpty()) {
        plan.notices << QStringLiteral("settings: %1 settings this keyboard does not have left out (ids %2)")
                            .arg(not_written.size())
                            .arg(not_written.join(QStringLiteral(", ")));
    }
}

} // namespace

// All helpers add to the same plan, and the first error ends the whole call, so a caller gets
// either a complete plan or none. The order of the calls sets the order of the notices and which
// of several errors is reported.
LayoutRestorePlan plan_layout_restore(const ordered_json& document, const Keyboard& keyboard)
{
    if (!document.is_object()) {
        throw Error("the layout file does not hold a JSON object");
    }
    LayoutRestorePlan plan;
    plan_keymap(required_member(document, "layout"), keyboard, plan);
    plan_encoders(required_member(document, "encoder_layout"), keyboard, plan);
    plan_layout_options(required_member(document, "layout_options"), keyboard, plan);
    if (const ordered_json* macros = optional_member(document, "macro")) {
        plan_macros(*macros, keyboard, plan);
    }
    // The number after the count says how many leading items of an entry are keycodes: 4 for tap
    // dance and 5 for combos. Key overrides pass 0 and name their two keycode members instead.
    plan.tap_dance = plan_table<ProtocolTapDance>(*keyboard.keycodes(), optional_member(document, "tap_dance"),
                                                  "tap_dance", keyboard.tap_dance().count(), 4, {}, plan);
    plan.combo = plan_table<ProtocolCombo>(*keyboard.keycodes(), optional_member(document, "combo"), "combo",
                                           keyboard.combos().count(), 5, {}, plan);
    plan.key_override =
        plan_table<ProtocolKeyOverride>(*keyboard.keycodes(), optional_member(document, "key_override"), "key_override",
                                        keyboard.key_overrides().count(), 0, {"trigger", "replacement"}, plan);
    plan_settings(optional_member(document, "settings"), keyboard, plan);
    if (const ordered_json* custom = optional_member(document, "via_custom")) {
        // Receives the same notices list, so anything the custom menus report ends up after the
        // lines of the other members.
        plan.custom_values = keyboard.custom_menus().plan_restore(*custom, plan.notices);
    }
    return plan;
}

QStringList layout_restore_notices(const Keyboard& keyboard, const ordered_json& document)
{
    // Builds the complete plan and keeps just its notices; a caller that needs the writes as well
    // should plan once and read the notices from that plan.
    return plan_layout_restore(document, keyboard).notices;
}

} // namespace kelo
