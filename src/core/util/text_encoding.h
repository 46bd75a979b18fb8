#pragma once

#include <QByteArray>
#include <QString>

namespace kelo {

// Text encodings without QTextCodec, which Qt 6 moved out of QtCore: the
// program only ever needs UTF-8, UTF-16, UTF-32 and Latin-1, which both Qt
// versions convert themselves.

// Whether `bytes` is complete, valid UTF-8 (an empty array is).
bool is_utf8(const QByteArray& bytes);

// `bytes` read in the encoding named `encoding` ("utf-8", "UTF-16LE",
// "ISO-8859-1", ...); an encoding the program does not know reads as UTF-8.
QString decode_text(const QByteArray& bytes, const QString& encoding);

// UTF-8 as it stands: a U+FEFF at the start is a character like any other, not a byte order mark to drop (the
// bytes of a keyboard's macro must come back unchanged).
QString decode_utf8_keeping_bom(const QByteArray& bytes);

// `text` written in the encoding named `encoding` (without a byte order
// mark), UTF-8 when it is unknown.
QByteArray encode_text(const QString& text, const QString& encoding);

} // namespace kelo
