/*
 * Translates between keycode strings and 16-bit numbers, and looks up the entries behind the
 * strings. The registry methods work on their own maps and protocol; the static methods forward to
 * them, or read the maps directly, under the registry in force. Strings are split at the first "("
 * only when the text before it is a masked name, and anything that is not a registered name goes
 * to the expression evaluator. The lookups return null for an unknown name, while conversion to a
 * number falls back to 0 unless the caller asks for the exception.
 */
#include "core/keycodes/keycode.h"

#include "core/keycodes/any_keycode.h"
#include "core/keycodes/keycode_registry.h"
#include "core/keycodes/keycode_tables.h"

namespace kelo {

namespace {

// The text of a masked keycode string before its first "(" and, for the inner part, up to its last character.
QString outer_part(const QString& qmk_id)
{
    return qmk_id.left(qmk_id.indexOf(QLatin1Char('(')));
}

// Drops the last character without looking at it, so callers test is_mask first. For "LSFT(KC_A)"
// the "(" is at 4 and the size is 10, so mid(5, 4) gives "KC_A".
QString inner_part(const QString& qmk_id)
{
    const int open = qmk_id.indexOf(QLatin1Char('('));
    return qmk_id.mid(open + 1, qmk_id.size() - open - 2);
}

QString hex_form(int code)
{
    // Widened before negating, because the lowest int has no positive counterpart in 32 bits.
    if (code < 0)
        return QStringLiteral("-0x") + QString::number(-static_cast<qint64>(code), 16);
    return QStringLiteral("0x") + QString::number(code, 16);
}

QString describe(qint64 v)
{
    return v < 0 ? QString::number(v) : QStringLiteral("0x") + QString::number(v, 16);
}

} // namespace

KeycodePtr Keycode::create(const QString& qmk_id, const QString& label, const std::optional<QString>& tooltip,
                           bool masked, const std::optional<QString>& printable, const QStringList& recorder_alias,
                           const QStringList& alias)
{
    // The entry is found by its full name at once, but find() sees it only when it is in one of
    // the registry's groups and the maps have been rebuilt.
    return mutable_keycode_registry().add(qmk_id, label, tooltip, masked, printable, recorder_alias, alias);
}

KeycodePtr KeycodeRegistry::find(const QString& qmk_id) const
{
    // "kc" is the placeholder in an unfilled mask: the inner part of "LSFT(kc)" arrives here as
    // "kc".
    if (qmk_id == QLatin1String("kc"))
        return KEYCODES_MAP.value(QStringLiteral("KC_NO"));
    return KEYCODES_MAP.value(qmk_id);
}

KeycodePtr KeycodeRegistry::find_outer_keycode(const QString& qmk_id) const
{
    if (is_mask(qmk_id))
        return find(outer_part(qmk_id));
    return find(qmk_id);
}

KeycodePtr KeycodeRegistry::find_inner_keycode(const QString& qmk_id) const
{
    if (is_mask(qmk_id))
        return find(inner_part(qmk_id));
    return find(qmk_id);
}

// Parentheses alone do not make a mask: "MO(1)" is an entry of its own, so it must be looked up
// whole.
bool KeycodeRegistry::is_mask(const QString& qmk_id) const
{
    const int open = qmk_id.indexOf(QLatin1Char('('));
    return open >= 0 && masked_keycodes.contains(qmk_id.left(open));
}

QString KeycodeRegistry::serialize(int code) const
{
    const QSet<int>& masked = keycodes_for_protocol(protocol).masked;
    if (!masked.contains(code & 0xFF00)) {
        const auto it = RAWCODES_MAP.constFind(code);
        if (it != RAWCODES_MAP.cend())
            return it.value()->qmk_id();
    } else {
        // The high byte picks the mask and the low byte the key inside it: if 0x0200 is a mask,
        // 0x0204 splits into 0x0200 and 0x04. When either half has no entry, the whole number is
        // written in hexadecimal.
        const KeycodePtr outer = RAWCODES_MAP.value(code & 0xFF00);
        const KeycodePtr inner = RAWCODES_MAP.value(code & 0x00FF);
        if (outer && inner)
            return outer->map_key() + QLatin1Char('(') + inner->qmk_id() + QLatin1Char(')');
    }
    return hex_form(code);
}

int KeycodeRegistry::deserialize(const QString& val, bool reraise) const
{
    try {
        // A name an earlier keyboard registered may have no number in this
        // keyboard's numbering; that is "not a keycode here", not an error.
        if (qmk_id_to_keycode.contains(val))
            return code_of_name(val);
        // Registered names were handled above, so this gets composed strings such as "LSFT(KC_A)",
        // plain numbers and arithmetic.
        const ExpressionValue v = AnyKeycode(*this).decode(val);
        if (!v.is_integer())
            throw ExpressionError(ExpressionError::Kind::NotInteger,
                                  QStringLiteral("%1/%2 is not a whole number").arg(v.num).arg(v.den));
        // Checked while still 64 bits wide, so 0x10000 is refused instead of being cut down to 0.
        if (v.num < 0 || v.num > 0xFFFF)
            throw ExpressionError(ExpressionError::Kind::OutOfRange,
                                  QStringLiteral("%1 is outside the 16-bit keycode range").arg(describe(v.num)));
        return static_cast<int>(v.num);
    } catch (const Error&) {
        // Covers the name lookup as well as the evaluator, since both throw types derived from
        // Error.
        if (reraise)
            throw;
        return 0;
    }
}

QString KeycodeRegistry::normalize(const QString& code) const
{
    return serialize(deserialize(code));
}

// The process-wide forms: the same conversions under the registry in force.

KeycodePtr Keycode::find(const QString& qmk_id)
{
    return keycode_registry().find(qmk_id);
}

KeycodePtr Keycode::find_outer_keycode(const QString& qmk_id)
{
    return keycode_registry().find_outer_keycode(qmk_id);
}

KeycodePtr Keycode::find_inner_keycode(const QString& qmk_id)
{
    return keycode_registry().find_inner_keycode(qmk_id);
}

KeycodePtr Keycode::find_by_recorder_alias(const QString& alias)
{
    return keycode_registry().recorder_alias_to_keycode.value(alias);
}

// Matches the full name, so a masked entry needs its "(kc)" here, whereas find() wants the name
// without it.
KeycodePtr Keycode::find_by_qmk_id(const QString& qmk_id)
{
    return keycode_registry().qmk_id_to_keycode.value(qmk_id);
}

bool Keycode::is_mask(const QString& qmk_id)
{
    return keycode_registry().is_mask(qmk_id);
}

bool Keycode::is_basic(const QString& qmk_id)
{
    return deserialize(qmk_id) < 0xFF;
}

QString Keycode::label(const QString& qmk_id)
{
    const KeycodePtr k = find_outer_keycode(qmk_id);
    return k ? k->label() : qmk_id;
}

std::optional<QString> Keycode::tooltip(const QString& qmk_id)
{
    const KeycodePtr k = find_outer_keycode(qmk_id);
    if (!k)
        return std::nullopt;
    if (k->tooltip())
        return k->qmk_id() + QStringLiteral(": ") + *k->tooltip();
    return k->qmk_id();
}

QString Keycode::serialize(int code)
{
    return keycode_registry().serialize(code);
}

int Keycode::deserialize(const QString& val, bool reraise)
{
    return keycode_registry().deserialize(val, reraise);
}

QString Keycode::normalize(const QString& code)
{
    return keycode_registry().normalize(code);
}

int Keycode::resolve(const QString& qmk_constant)
{
    return keycode_registry().code_of_name(qmk_constant);
}

int Keycode::protocol()
{
    return keycode_registry().protocol;
}

QString Keycode::web_label(const QString& qmk_id, const QString& label)
{
    if (qmk_id == QLatin1String("KC_TRNS"))
        return label;
    // A single character above 0x7F replaces the whole label with the name, less its "KC_". The
    // name is copied first because remove() edits in place.
    for (const QChar c : label) {
        if (c.unicode() > 0x7F) {
            QString plain = qmk_id;
            return plain.remove(QStringLiteral("KC_"));
        }
    }
    return label;
}

} // namespace kelo
