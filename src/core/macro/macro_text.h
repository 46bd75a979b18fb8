#pragma once

#include <QByteArray>
#include <QString>

#include <string>

namespace kelo {

// Macro text is stored on the keyboard as UTF-8. Bytes that are not part of a
// well-formed UTF-8 sequence (another program wrote them, or a buffer was cut
// inside a character) must still survive a save and a restore unchanged, so
// each such byte b (0x80-0xFF) is held as the character U+EF00 + b, in a
// private-use block no keyboard text needs; writing turns those characters
// back into their single bytes. Reading and writing are thus exact inverses
// for every byte string, and a text of ordinary characters is plain UTF-8.
//
// The characters U+EF80-U+EFFF therefore stand for raw bytes: typed into a
// macro they are stored as that one byte, and their own UTF-8 form on the
// keyboard is read back as three raw bytes.
inline constexpr char16_t MACRO_RAW_BYTE_BASE = 0xEF00;

// The characters of stored macro text.
QString macro_text_from_bytes(const QByteArray& bytes);

// The bytes that store a macro text (zero bytes are not removed here).
QByteArray macro_text_to_bytes(const QString& text);

// A macro text as a layout file holds it (UTF-8), every character kept: a
// U+FEFF at the start is text, not a byte-order mark to drop.
QString macro_text_from_utf8(const std::string& utf8);

} // namespace kelo
