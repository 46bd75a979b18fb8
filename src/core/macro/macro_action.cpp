#include "core/macro/macro_action.h"

#include "core/definition/kle_serial.h"
#include "core/keycodes/keycode_registry.h"
#include "core/macro/macro_text.h"
#include "core/protocol/constants.h"
#include "core/util/error.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace kelo {

using json = nlohmann::ordered_json;

namespace {

QString json_text(const json& value)
{
    return QString::fromStdString(value.dump());
}

QString quoted(const QString& text)
{
    return json_text(json(text.toStdString()));
}

void append_byte(QByteArray& out, int value)
{
    out.append(static_cast<char>(static_cast<uint8_t>(value)));
}

} // namespace

int macro_format_version(int64_t kelo_protocol)
{
    return kelo_protocol >= KELO_PROTOCOL_ADVANCED_MACROS ? 2 : 1;
}

const KeycodeRegistry& MacroFormat::registry() const
{
    return keycodes ? *keycodes : keycode_registry();
}

QByteArray BasicAction::serialize(const MacroFormat&) const
{
    return {};
}

json BasicAction::save() const
{
    return json::array({tag().toStdString()});
}

void BasicAction::restore(const json& form)
{
    check_tag(form);
}

void BasicAction::check_tag(const json& form) const
{
    QString got;
    if (form.is_array() && !form.empty() && form[0].is_string())
        got = QString::fromStdString(form[0].get<std::string>());
    else if (form.is_array() && !form.empty())
        got = json_text(form[0]);
    else
        got = json_text(form);
    if (got != tag())
        throw Error(QStringLiteral("cannot restore %1: expected tag=%2 got tag=%3").arg(repr(), tag(), got));
}

void BasicAction::fail_restore(const QString& reason) const
{
    throw Error(QStringLiteral("cannot restore %1: %2").arg(repr(), reason));
}

QByteArray ActionText::serialize(const MacroFormat& format) const
{
    QByteArray out = macro_text_to_bytes(text);
    // Bytes the keyboard reads as something other than text cannot be stored as text, so they are left out. A
    // zero byte would end the macro here and push every later macro of the buffer one place on; an action code
    // (the prefix in version 2, the key codes in version 1) would make the keyboard take what follows as the
    // action's argument, at the end of a macro its end, and play on into the next macro.
    const auto cannot_be_text = [&format](char c) {
        const auto b = static_cast<uint8_t>(c);
        if (format.version >= 2)
            return b == 0 || b == SS_QMK_PREFIX;
        return b == 0 || b == SS_TAP_CODE || b == SS_DOWN_CODE || b == SS_UP_CODE;
    };
    out.truncate(static_cast<int>(std::remove_if(out.begin(), out.end(), cannot_be_text) - out.begin()));
    return out;
}

json ActionText::save() const
{
    return json::array({tag().toStdString(), text.toStdString()});
}

void ActionText::restore(const json& form)
{
    check_tag(form);
    if (form.size() < 2 || !form[1].is_string())
        fail_restore(QStringLiteral("the text must be a string"));
    text = macro_text_from_utf8(form[1].get<std::string>());
}

QString ActionText::repr() const
{
    return QStringLiteral("ActionText(%1)").arg(quoted(text));
}

QByteArray ActionSequence::serialize(const MacroFormat& format) const
{
    const bool prefixed = format.version >= 2;
    QByteArray out;
    for (const QString& name : sequence) {
        const int kc = format.registry().deserialize(name);
        // KC_NO does nothing when played, and its zero byte would end the macro early and corrupt the macros after
        // it; it is left out.
        if (kc == 0)
            continue;
        if (kc >= 256 && !format.two_byte_keycodes)
            throw Error(QStringLiteral("cannot store %1 in a macro of this keyboard: its firmware plays basic keycodes "
                                       "only")
                            .arg(name));
        if (prefixed)
            append_byte(out, SS_QMK_PREFIX);
        append_byte(out, serialize_prefix(kc));
        if (kc < 256) {
            append_byte(out, kc);
        } else {
            // A zero low byte would end the macro: such keycodes travel as 0xFF00 | high byte instead.
            const int value = (kc & 0xFF) ? kc : (0xFF00 | (kc >> 8));
            append_byte(out, value & 0xFF);
            append_byte(out, value >> 8);
        }
    }
    return out;
}

json ActionSequence::save() const
{
    json form = json::array({tag().toStdString()});
    for (const QString& kc : sequence)
        form.push_back(kc.toStdString());
    return form;
}

void ActionSequence::restore(const json& form)
{
    check_tag(form);
    QStringList keycodes;
    for (std::size_t i = 1; i < form.size(); ++i) {
        if (!form[i].is_string())
            // The value comes from a file: only a short printed form of it.
            fail_restore(QStringLiteral("keycode %1 is not a keycode string").arg(kle::printed_form(form[i])));
        keycodes << QString::fromStdString(form[i].get<std::string>());
    }
    sequence = keycodes;
}

QString ActionSequence::repr() const
{
    return class_name() + QLatin1Char('(') + sequence.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QByteArray ActionDelay::serialize(const MacroFormat& format) const
{
    if (format.version < 2)
        throw Error("ActionDelay can only be used with kelo_protocol>=2");
    if (delay < 0 || delay > MAX_MACRO_DELAY_MS)
        throw Error(QStringLiteral("cannot store a delay of %1 ms: a macro delay lies between 0 and %2 ms")
                        .arg(delay)
                        .arg(MAX_MACRO_DELAY_MS));
    QByteArray out;
    append_byte(out, SS_QMK_PREFIX);
    append_byte(out, SS_DELAY_CODE);
    if (format.decimal_delays) {
        out += QByteArray::number(delay);
        out += SS_DELAY_END;
        return out;
    }
    // Both bytes are one more than their digit, so neither can be the zero byte that ends a macro.
    append_byte(out, delay % 255 + 1);
    append_byte(out, delay / 255 + 1);
    return out;
}

json ActionDelay::save() const
{
    return json::array({tag().toStdString(), delay});
}

void ActionDelay::restore(const json& form)
{
    check_tag(form);
    if (form.size() < 2 || !form[1].is_number_integer())
        fail_restore(QStringLiteral("the delay must be a whole number of milliseconds"));
    const auto ms = form[1].get<int64_t>();
    if (ms < INT32_MIN || ms > INT32_MAX)
        fail_restore(QStringLiteral("the delay %1 is out of range").arg(ms));
    delay = static_cast<int>(ms);
}

QString ActionDelay::repr() const
{
    return QStringLiteral("ActionDelay(%1)").arg(delay);
}

const BasicAction& as_basic(const MacroAction& action)
{
    return std::visit([](const auto& a) -> const BasicAction& { return a; }, action);
}

BasicAction& as_basic(MacroAction& action)
{
    return std::visit([](auto& a) -> BasicAction& { return a; }, action);
}

std::optional<MacroAction> tag_to_action(const QString& tag)
{
    if (tag == QLatin1String("down"))
        return ActionDown();
    if (tag == QLatin1String("up"))
        return ActionUp();
    if (tag == QLatin1String("tap"))
        return ActionTap();
    if (tag == QLatin1String("text"))
        return ActionText();
    if (tag == QLatin1String("delay"))
        return ActionDelay();
    return std::nullopt;
}

std::optional<MacroAction> action_from_form(const json& form)
{
    if (!form.is_array() || form.empty() || !form[0].is_string())
        return std::nullopt;
    std::optional<MacroAction> action = tag_to_action(QString::fromStdString(form[0].get<std::string>()));
    if (action)
        as_basic(*action).restore(form);
    return action;
}

json save_macro_actions(const Macro& macro)
{
    json forms = json::array();
    for (const MacroAction& action : macro)
        forms.push_back(as_basic(action).save());
    return forms;
}

Macro restore_macro_actions(const json& forms)
{
    Macro macro;
    if (!forms.is_array())
        return macro;
    for (const json& form : forms) {
        if (std::optional<MacroAction> action = action_from_form(form))
            macro.push_back(std::move(*action));
    }
    return macro;
}

} // namespace kelo
