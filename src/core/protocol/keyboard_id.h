#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace kelo {

// The keyboard's 64-bit id travels as 8 bytes, least significant first (the
// id query's reply, a firmware package, the bootloader's identifier query).
// A person sees and types it in one form only: the number in upper-case
// hexadecimal, at least 8 digits, as the keyboard information shows it
// ("Kelo keyboard ID: 5A1E0C0FFEE0B0A7").
//
//     keyboard_id_text(0x1122334455667788)             // "1122334455667788"
//     keyboard_id_wire(0x1122334455667788)             // 88 77 66 55 44 33 22 11
//     parse_keyboard_id("1122334455667788")            // 0x1122334455667788

inline constexpr int KEYBOARD_ID_WIRE_LEN = 8;

QString keyboard_id_text(uint64_t id);
// The text of an id given in wire order; bytes of another length are shown
// as they are, in hexadecimal, so that a broken reply stays visible.
QString keyboard_id_text(const QByteArray& wire);

QByteArray keyboard_id_wire(uint64_t id);
// The id of 8 bytes in wire order.
uint64_t keyboard_id_from_wire(const QByteArray& wire);

// The id a person typed: 1 to 16 hexadecimal digits in either case, as
// keyboard_id_text writes them; absent for anything else.
std::optional<uint64_t> parse_keyboard_id(const QString& text);

} // namespace kelo
