#include "core/macro/macro_text.h"

#include "core/util/text_encoding.h"

namespace kelo {

namespace {

bool is_continuation(uint8_t b)
{
    return (b & 0xC0) == 0x80;
}

bool is_raw_byte_char(char32_t cp)
{
    return cp >= MACRO_RAW_BYTE_BASE + 0x80 && cp <= MACRO_RAW_BYTE_BASE + 0xFF;
}

// The code point of the well-formed UTF-8 sequence at `pos` and its length,
// or length 0 when the bytes there are not one (overlong forms, surrogates and
// values above U+10FFFF included).
std::pair<char32_t, int> utf8_sequence(const QByteArray& bytes, int pos)
{
    const auto at = [&](int i) { return static_cast<uint8_t>(bytes[pos + i]); };
    const int left = bytes.size() - pos;
    const uint8_t lead = at(0);
    int length = 0;
    char32_t cp = 0;
    uint8_t low = 0x80;
    uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {0, 0};
    }
    if (left < length || at(1) < low || at(1) > high)
        return {0, 0};
    for (int i = 1; i < length; ++i) {
        if (!is_continuation(at(i)))
            return {0, 0};
        cp = cp << 6 | (at(i) & 0x3F);
    }
    return {cp, length};
}

} // namespace

QString macro_text_from_bytes(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    int pos = 0;
    while (pos < bytes.size()) {
        const auto b = static_cast<uint8_t>(bytes[pos]);
        if (b < 0x80) {
            text.append(QChar(b));
            ++pos;
            continue;
        }
        const auto [cp, length] = utf8_sequence(bytes, pos);
        // The UTF-8 form of a raw-byte character is itself kept as raw bytes,
        // so that writing it back gives the same three bytes.
        if (length == 0 || is_raw_byte_char(cp)) {
            text.append(QChar(static_cast<char16_t>(MACRO_RAW_BYTE_BASE + b)));
            ++pos;
            continue;
        }
        // Appended as code units: the UCS-4 conversion would take a U+FEFF
        // for a byte-order mark and drop it.
        if (QChar::requiresSurrogates(cp)) {
            text.append(QChar(QChar::highSurrogate(cp)));
            text.append(QChar(QChar::lowSurrogate(cp)));
        } else {
            text.append(QChar(static_cast<char16_t>(cp)));
        }
        pos += length;
    }
    return text;
}

QString macro_text_from_utf8(const std::string& utf8)
{
    return decode_utf8_keeping_bom(QByteArray::fromStdString(utf8));
}

QByteArray macro_text_to_bytes(const QString& text)
{
    QByteArray out;
    int run = 0;
    for (int i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (!is_raw_byte_char(u))
            continue;
        out += QStringView(text).mid(run, i - run).toUtf8();
        out.append(static_cast<char>(static_cast<uint8_t>(u - MACRO_RAW_BYTE_BASE)));
        run = i + 1;
    }
    out += QStringView(text).mid(run).toUtf8();
    return out;
}

} // namespace kelo
