/*
 * Compares what a restore would write with the layout the keyboard object currently holds, and
 * renders the differences as readable lines. diff_layout_restore first builds the restore plan, so
 * keycode normalisation, dropped positions and notices match those of a real restore. It then
 * fills one LayoutDiffSection after another, comparing the planned values with the keyboard's
 * copy. Sections the file does not mention are marked as left alone instead of being compared.
 * LayoutDiff::differs and LayoutDiff::text only read the finished sections and notices.
 */
#include "core/protocol/layout_diff.h"

#include "core/definition/custom_menu.h"
#include "core/protocol/dynamic_table.h"
#include "core/protocol/keyboard.h"
#include "core/protocol/layout_restore_plan.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>

namespace kelo {

using nlohmann::ordered_json;

namespace {

// Noun and verb agree with the count: 1 with "key"/"keys" gives "1 key changes", 3 gives "3 keys
// change".
QString count_text(qsizetype count, const char* one, const char* many)
{
    return QStringLiteral("%1 %2 change%3")
        .arg(count)
        .arg(QLatin1String(count == 1 ? one : many), QLatin1String(count == 1 ? "s" : ""));
}

// The summary is derived from the number of change lines, so `changes` must hold exactly one line
// per changed item.
LayoutDiffSection section(const char* name, QStringList changes, const char* one, const char* many)
{
    LayoutDiffSection out{QLatin1String(name), QString(), std::move(changes)};
    out.summary = out.changes.isEmpty() ? QStringLiteral("no change") : count_text(out.changes.size(), one, many);
    return out;
}

// The change list stays empty, so a section left alone never makes LayoutDiff::differs true.
LayoutDiffSection left_alone(const char* name)
{
    return {QLatin1String(name), QStringLiteral("left alone (not in the file)"), {}};
}

QString printed(const ordered_json& value)
{
    return QString::fromStdString(value.dump());
}

// Keys or encoder directions the plan writes with another keycode than the keyboard holds.
QStringList keycode_changes(const std::vector<std::pair<KeymapKey, QString>>& planned,
                            const std::map<KeymapKey, QString>& held, const char* second, const char* third)
{
    QStringList changes;
    for (const auto& [key, code] : planned) {
        // plan_keymap and plan_encoders pass on only positions the keyboard's maps contain, so
        // with a plan made for the same keyboard the lookup succeeds; "(none)" covers a caller
        // that pairs other data.
        const auto it = held.find(key);
        const QString before = it == held.end() ? QStringLiteral("(none)") : it->second;
        // The comparison is on text. The planned codes are in the registry's serialized form, so
        // the held ones must use the same spelling, or an equal keycode would be listed as a
        // change.
        if (before == code)
            continue;
        // `second` and `third` name the last two parts of the key, so one format serves both maps:
        // key (0, 1, 1) with "encoder" and "direction" reads "layer 0, encoder 1, direction 1:
        // ...".
        changes << QStringLiteral("layer %1, %2 %3, %4 %5: %6 -> %7")
                       .arg(std::get<0>(key))
                       .arg(QLatin1String(second))
                       .arg(std::get<1>(key))
                       .arg(QLatin1String(third))
                       .arg(std::get<2>(key))
                       .arg(before, code);
    }
    return changes;
}

// Both sides are printed through Entry::save, the planned one after parsing it back into entries,
// so differences in how the file spells an entry do not show up as changes. Only indexes present
// on both sides are compared.
template <typename Entry>
LayoutDiffSection table_section(const char* name, const DynamicTable<Entry>& table, const ordered_json& planned)
{
    QStringList changes;
    const std::vector<Entry> entries = DynamicTable<Entry>::parse(planned, table.count());
    for (size_t i = 0; i < entries.size() && i < table.entries().size(); ++i) {
        const ordered_json before = table.entries()[i].save();
        const ordered_json after = entries[i].save();
        // Both texts go into one arg() call, which substitutes them in a single pass; with chained
        // calls, a "%3" inside the first JSON text would be taken for a placeholder.
        if (before != after)
            changes << QStringLiteral("%1: %2 -> %3").arg(i).arg(printed(before), printed(after));
    }
    return section(name, changes, "entry", "entries");
}

} // namespace

bool LayoutDiff::differs() const
{
    // Notices do not count: a file whose only peculiarity is an entry the keyboard lacks can have
    // notices and still differ in nothing.
    return std::any_of(sections.begin(), sections.end(),
                       [](const LayoutDiffSection& s) { return !s.changes.isEmpty(); });
}

QString LayoutDiff::text() const
{
    QString out;
    for (const LayoutDiffSection& s : sections) {
        out += s.name + QStringLiteral(": ") + s.summary + QLatin1Char('\n');
        for (const QString& change : s.changes)
            out += QStringLiteral("  ") + change + QLatin1Char('\n');
    }
    if (!notices.isEmpty()) {
        out += QStringLiteral("Not taken as the file has it:\n");
        for (const QString& notice : notices)
            out += QStringLiteral("  ") + notice + QLatin1Char('\n');
    }
    return out;
}

// The sections come in a fixed order, and all but the last are present for every keyboard. The
// plan is built first, so a malformed document throws before any comparison is made.
LayoutDiff diff_layout_restore(const Keyboard& keyboard, const ordered_json& document)
{
    const LayoutRestorePlan plan = plan_layout_restore(document, keyboard);
    LayoutDiff diff;
    diff.notices = plan.notices;

    diff.sections.push_back(
        section("Keymap", keycode_changes(plan.keys, keyboard.layout(), "row", "col"), "key", "keys"));
    diff.sections.push_back(section("Encoders",
                                    keycode_changes(plan.encoders, keyboard.encoder_layout(), "encoder", "direction"),
                                    "direction", "directions"));

    QStringList options;
    // The plan holds no value when the file says -1, which shows here as "no change".
    if (plan.layout_options && *plan.layout_options != keyboard.layout_options())
        options << QStringLiteral("%1 -> %2").arg(keyboard.layout_options()).arg(*plan.layout_options);
    diff.sections.push_back(section("Layout options", options, "value", "values"));

    if (plan.macros) {
        // Both as layout-file forms: a macro the file lacks is empty, one past the keyboard's count is dropped.
        const ordered_json held = keyboard.save_macro();
        QStringList changes;
        for (size_t i = 0; i < held.size(); ++i) {
            const ordered_json after = i < plan.macros->size() ? (*plan.macros)[i] : ordered_json::array();
            // Macros are compared and printed whole: a single changed action shows the full list
            // of actions before and after.
            if (held[i] != after)
                changes << QStringLiteral("M%1: %2 -> %3").arg(i).arg(printed(held[i]), printed(after));
        }
        diff.sections.push_back(section("Macros", changes, "macro", "macros"));
    } else {
        diff.sections.push_back(left_alone("Macros"));
    }

    // The plan holds an empty list for a table the file lacks, the same as for a table that is
    // present but empty, so the document itself has to be asked. `section_of` is a callable so
    // that the table is parsed and compared only when it will be shown.
    const auto table_or_left_alone = [&](const char* name, const char* member, auto section_of) {
        diff.sections.push_back(document.contains(member) ? section_of() : left_alone(name));
    };
    table_or_left_alone("Tap dance", "tap_dance",
                        [&] { return table_section("Tap dance", keyboard.tap_dance(), plan.tap_dance); });
    table_or_left_alone("Combos", "combo", [&] { return table_section("Combos", keyboard.combos(), plan.combo); });
    table_or_left_alone("Key overrides", "key_override",
                        [&] { return table_section("Key overrides", keyboard.key_overrides(), plan.key_override); });

    if (document.contains("settings")) {
        const std::map<int, int64_t>& held = keyboard.qmk_settings().settings();
        QStringList changes;
        // Only settings in the plan are visited: those the keyboard has but the file omits are not
        // changed, and those the keyboard lacks are in the notices.
        for (const auto& [qsid, value] : plan.settings) {
            const auto it = held.find(qsid);
            // A planned setting without a held value counts as a change, since nothing shows that
            // it is already equal.
            if (it == held.end() || it->second != value)
                changes << QStringLiteral("%1: %2 -> %3")
                               .arg(qsid)
                               .arg(it == held.end() ? QStringLiteral("(unread)") : QString::number(it->second))
                               .arg(value);
        }
        diff.sections.push_back(section("QMK settings", changes, "setting", "settings"));
    } else {
        diff.sections.push_back(left_alone("QMK settings"));
    }

    // A keyboard without custom menus gets no such section at all, not even one saying "left
    // alone".
    if (keyboard.custom_menus().available()) {
        if (document.contains("via_custom")) {
            const std::vector<CustomControl>& controls = keyboard.custom_menus().menus().controls;
            QStringList changes;
            for (const auto& [index, value] : plan.custom_values) {
                // The plan's index is a position in this same controls list, so the plan and the
                // menus must belong to the same keyboard state.
                const CustomControl& control = controls[static_cast<size_t>(index)];
                const std::optional<QByteArray> held = keyboard.custom_menus().value(control);
                // An empty optional compares unequal to any byte array, so an unread value is
                // listed as a change even when the planned bytes are empty.
                if (held == value)
                    continue;
                // Bytes are shown as spaced hex, for example 0x01 0xff as "01 ff".
                changes << QStringLiteral("%1 (%2): %3 -> %4")
                               .arg(control.name, control.label,
                                    held ? QString::fromLatin1(held->toHex(' ')) : QStringLiteral("(unread)"),
                                    QString::fromLatin1(value.toHex(' ')));
            }
            diff.sections.push_back(section("Keyboard-specific values", changes, "value", "values"));
        } else {
            diff.sections.push_back(left_alone("Keyboard-specific values"));
        }
    }
    return diff;
}

} // namespace kelo
