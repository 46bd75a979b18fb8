/*
 * Writes a macro as one line of JSON and reads such text back. Reading narrows step by step:
 * length, bounded JSON parsing, the form of each action, then what the given keyboard can hold. A
 * failure at any step leaves by exception, so the caller never receives part of a macro.
 */
#include "ui/editors/macro/macro_text_form.h"

#include "core/keycodes/keycode.h"
#include "core/keycodes/keycode_filter.h"
#include "core/protocol/constants.h"
#include "core/util/error.h"
#include "core/util/json_bounds.h"

#include <nlohmann/json.hpp>

#include <QStringList>

namespace kelo {

namespace {

using json = nlohmann::ordered_json;

// A text this short cannot hold an action; it stands for the empty macro.
constexpr int MIN_MACRO_TEXT_LENGTH = 6;

QString msg(const char* text)
{
    return QString::fromUtf8(text);
}

void check_keycodes(const ActionSequence& action, int64_t kelo_protocol)
{
    for (const QString& keycode : action.sequence) {
        try {
            // The result is not needed; the call is made for its exception, which marks an unknown
            // keycode. Existence is settled before the filter below judges the keycode.
            Keycode::deserialize(keycode, true);
        } catch (const std::exception&) {
            throw Error(msg("The macro uses %1, which is not a keycode.").arg(keycode));
        }
        if (kelo_protocol < KELO_PROTOCOL_EXT_MACROS && !keycode_filter_accepts(keycode_filter_masked, keycode))
            throw Error(msg("%1 cannot be used in a macro of this keyboard: its firmware plays basic keycodes "
                            "only.")
                            .arg(keycode));
    }
}

void check_action(const MacroAction& action, int64_t kelo_protocol, bool delays)
{
    if (const auto* delay = std::get_if<ActionDelay>(&action)) {
        if (!delays)
            throw Error(msg("The macros of this keyboard cannot hold delays."));
        // Both ends are allowed: 0 and MAX_MACRO_DELAY_MS pass, -1 does not.
        if (delay->delay < 0 || delay->delay > MAX_MACRO_DELAY_MS)
            throw Error(msg("A delay of %1 ms cannot be stored: a macro delay lies between 0 and %2 ms.")
                            .arg(delay->delay)
                            .arg(MAX_MACRO_DELAY_MS));
    } else if (!std::holds_alternative<ActionText>(action)) {
        // Whatever is neither a delay nor text is taken to be an ActionSequence, and the cast does
        // not verify it. A new kind of action without that base needs its own branch above.
        check_keycodes(static_cast<const ActionSequence&>(as_basic(action)), kelo_protocol);
    }
}

} // namespace

QString macro_to_text(const Macro& macro)
{
    QStringList elements;
    for (const MacroAction& action : macro) {
        QStringList items;
        // Items are dumped compactly in ASCII and joined by hand to get the space after each
        // comma: a tap of KC_A gives ["tap", "KC_A"]. An empty macro becomes "[]", whose two
        // characters are read back as empty.
        for (const json& item : as_basic(action).save())
            items << QString::fromStdString(item.dump(-1, ' ', true));
        elements << QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    return QLatin1Char('[') + elements.join(QStringLiteral(", ")) + QLatin1Char(']');
}

Macro macro_from_text(const QString& text, int64_t kelo_protocol, bool delays)
{
    if (text.size() > MAX_MACRO_TEXT_LENGTH)
        throw Error(msg("The macro text is too long: %1 characters, at most %2 are taken.")
                        .arg(text.size())
                        .arg(MAX_MACRO_TEXT_LENGTH));
    // Returns before any parsing, so even "abc" counts as empty; six characters or more must be
    // valid JSON.
    if (text.size() < MIN_MACRO_TEXT_LENGTH)
        return {};
    const QByteArray bytes = text.toUtf8();
    // An array of actions, each an array of plain values.
    JsonBounds bounds;
    bounds.max_depth = 3;
    bounds.max_members = 16;
    const json document = parse_bounded_json(bytes, msg("The macro text"), bounds);
    if (!document.is_array())
        throw Error(msg("The macro text must be a JSON array of actions, such as [[\"text\", \"hello\"]]."));
    Macro macro;
    for (const json& form : document) {
        std::optional<MacroAction> action;
        try {
            action = action_from_form(form);
        } catch (const Error& e) {
            throw Error(msg("The macro text holds an action that cannot be read: %1").arg(e.message()));
        }
        // Skipped ahead of check_action(), so an unknown tag does not make the rest of the text
        // fail.
        if (!action)
            continue;
        check_action(*action, kelo_protocol, delays);
        macro.push_back(std::move(*action));
    }
    return macro;
}

} // namespace kelo
