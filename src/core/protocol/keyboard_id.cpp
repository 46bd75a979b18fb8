/*
 * Converts a keyboard id between its number, its eight wire bytes and its hexadecimal text.
 */
#include "core/protocol/keyboard_id.h"

#include <QRegularExpression>

namespace kelo {

QString keyboard_id_text(uint64_t id)
{
    // The width is a minimum: 0x1F becomes "0000001F", while a longer id keeps all its digits.
    return QStringLiteral("%1").arg(id, 8, 16, QLatin1Char('0')).toUpper();
}

QString keyboard_id_text(const QByteArray& wire)
{
    if (wire.size() != KEYBOARD_ID_WIRE_LEN)
        return QString::fromLatin1(wire.toHex()).toUpper();
    return keyboard_id_text(keyboard_id_from_wire(wire));
}

QByteArray keyboard_id_wire(uint64_t id)
{
    QByteArray wire;
    for (int i = 0; i < KEYBOARD_ID_WIRE_LEN; ++i)
        wire.append(static_cast<char>((id >> (8 * i)) & 0xFF));
    return wire;
}

uint64_t keyboard_id_from_wire(const QByteArray& wire)
{
    uint64_t id = 0;
    // Needs all eight bytes; it starts at the last, most significant one.
    for (int i = KEYBOARD_ID_WIRE_LEN - 1; i >= 0; --i)
        id = (id << 8) | static_cast<uint8_t>(wire.at(i));
    return id;
}

std::optional<uint64_t> parse_keyboard_id(const QString& text)
{
    // Keeps out forms toULongLong would accept, such as a "0x" prefix; sixteen digits just fit 64
    // bits.
    static const QRegularExpression form(QStringLiteral("^[0-9A-Fa-f]{1,16}$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const uint64_t id = text.toULongLong(&ok, 16);
    return ok ? std::optional<uint64_t>(id) : std::nullopt;
}

} // namespace kelo
