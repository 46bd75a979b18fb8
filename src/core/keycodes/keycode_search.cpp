#include "core/keycodes/keycode_search.h"

#include "core/keycodes/keycode_display.h"
#include "core/keycodes/keycode_tables.h"

#include <QSet>

#include <array>

namespace kelo {

namespace {

enum Rank { Exact = 0, Prefix = 1, Contains = 2, NoMatch = 3 };

// Names a user may type for an entry: its own, its aliases, and each of them without "KC_"; masked entries also
// without their "(kc)".
QStringList names_of(const Keycode& kc)
{
    QStringList names;
    QStringList aliases = kc.alias();
    // On a generation-6 keyboard QMK's current names find the entry too.
    const KeycodeRegistry& r = keycode_registry();
    if (r.protocol == 6 && !kc.masked()) {
        const auto number = keycodes_for_protocol(r.protocol).kc.constFind(kc.qmk_id());
        if (number != keycodes_for_protocol(r.protocol).kc.cend()) {
            for (const QString& name : qmk_keycode_names(*number)) {
                if (!aliases.contains(name))
                    aliases.append(name);
            }
        }
    }
    for (const QString& alias : aliases) {
        QString name = alias;
        if (name.endsWith(QLatin1String("(kc)")))
            name.chop(4);
        names.append(name);
        if (name.startsWith(QLatin1String("KC_")))
            names.append(name.mid(3));
    }
    return names;
}

Rank rank_of(const Keycode& kc, const QString& needle)
{
    Rank best = NoMatch;
    auto consider = [&](const QString& hay, bool may_be_exact) {
        if (may_be_exact && hay.compare(needle, Qt::CaseInsensitive) == 0)
            best = Exact;
        else if (best > Prefix && hay.startsWith(needle, Qt::CaseInsensitive))
            best = Prefix;
        else if (best > Contains && hay.contains(needle, Qt::CaseInsensitive))
            best = Contains;
    };
    for (const QString& name : names_of(kc))
        consider(name, true);
    // Labels are searched read as one line ("Page Up"). A single character on a line of its own is a legend of the
    // key ("!" over "1", or what the chosen language types there) and counts as a whole label; longer lines are
    // words broken to fit the key ("Auto-", "shift"), which must not rank above a key named by the whole text.
    for (const QString& label : {KeycodeDisplay::get_label(kc.qmk_id()), kc.label()}) {
        consider(label.simplified(), true);
        for (const QString& line : label.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (line.trimmed().size() == 1)
                consider(line.trimmed(), true);
        }
    }
    if (kc.tooltip())
        consider(*kc.tooltip(), false);
    return best;
}

} // namespace

KeycodeList picker_keycodes()
{
    const KeycodeRegistry& r = keycode_registry();
    const std::array groups = {
        &r.KEYCODES_SPECIAL, &r.KEYCODES_BASIC,     &r.KEYCODES_SHIFTED, &r.KEYCODES_ISO,       &r.KEYCODES_LAYERS,
        &r.KEYCODES_BOOT,    &r.KEYCODES_MODIFIERS, &r.KEYCODES_QUANTUM, &r.KEYCODES_BACKLIGHT, &r.KEYCODES_MEDIA,
        &r.KEYCODES_MIDI,    &r.KEYCODES_TAP_DANCE, &r.KEYCODES_USER,    &r.KEYCODES_MACRO,
    };
    KeycodeList out;
    QSet<QString> seen;
    for (const KeycodeList* group : groups) {
        for (const KeycodePtr& kc : *group) {
            if (!seen.contains(kc->qmk_id())) {
                seen.insert(kc->qmk_id());
                out.push_back(kc);
            }
        }
    }
    return out;
}

KeycodeList search_keycodes(const QString& text, KeycodeFilter filter)
{
    const QString needle = text.trimmed();
    if (needle.isEmpty())
        return {};
    std::array<KeycodeList, NoMatch> ranked;
    for (const KeycodePtr& kc : picker_keycodes()) {
        const Rank rank = rank_of(*kc, needle);
        if (rank != NoMatch && keycode_filter_accepts(filter, kc->qmk_id()))
            ranked[rank].push_back(kc);
    }
    KeycodeList out;
    for (const KeycodeList& list : ranked)
        out.insert(out.end(), list.begin(), list.end());
    return out;
}

} // namespace kelo
