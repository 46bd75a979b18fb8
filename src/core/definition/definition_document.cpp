#include "core/definition/definition_document.h"

#include "core/definition/lzma_codec.h"
#include "core/util/error.h"
#include "core/util/json_bounds.h"

#include <nlohmann/json.hpp>

namespace kelo {

using nlohmann::ordered_json;

namespace {

bool is_json_start(char c)
{
    return c == '{' || c == '[' || c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// "UTF-16" or "UTF-32" for JSON text in one of those encodings (by its
// byte-order mark, or by the zero bytes around its first character), else
// empty.
QString wide_text_encoding(const QByteArray& data)
{
    // UTF-32 goes first because its little-endian mark FF FE 00 00 also begins with the UTF-16
    // mark FF FE. The explicit length 4 keeps the zero bytes in the pattern.
    if (data.startsWith(QByteArray("\xFF\xFE\0\0", 4)) || data.startsWith(QByteArray("\0\0\xFE\xFF", 4)))
        return QStringLiteral("UTF-32");
    if (data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF"))
        return QStringLiteral("UTF-16");
    if (data.size() >= 4 && ((data[0] == 0 && data[1] == 0 && data[2] == 0 && is_json_start(data[3])) ||
                             (is_json_start(data[0]) && data[1] == 0 && data[2] == 0 && data[3] == 0)))
        return QStringLiteral("UTF-32");
    // The text {" is 7B 00 22 00 in little-endian UTF-16, so one zero beside the first character
    // decides, once the four-byte forms are ruled out.
    if (data.size() >= 2 && ((data[0] == 0 && is_json_start(data[1])) || (is_json_start(data[0]) && data[1] == 0)))
        return QStringLiteral("UTF-16");
    return {};
}

bool starts_as_json_text(const QByteArray& data)
{
    static const QByteArray bom("\xEF\xBB\xBF");
    const char* p = data.constData();
    const char* end = p + data.size();
    if (data.startsWith(bom))
        p += bom.size();
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
        ++p;
    // Text of white space alone, or a bare value such as 42, gives false and is later tried as
    // LZMA.
    return p < end && (*p == '{' || *p == '[');
}

} // namespace

ordered_json parse_definition_text(const QByteArray& text)
{
    return parse_bounded_json(text, QStringLiteral("the keyboard definition"));
}

ordered_json decode_keyboard_definition(const QByteArray& compressed)
{
    return parse_definition_text(lzma_decompress(compressed));
}

ordered_json read_definition_bytes(const QByteArray& data)
{
    if (data.isEmpty())
        throw Error("the file is empty");
    if (const QString encoding = wide_text_encoding(data); !encoding.isEmpty())
        throw Error(QStringLiteral("the file is %1 text; a keyboard definition must be UTF-8").arg(encoding));
    if (starts_as_json_text(data))
        return parse_definition_text(data);
    if (lzma_container_of(data) == LzmaContainer::Xz)
        return decode_keyboard_definition(data);
    // The older LZMA container has no magic bytes: whatever is neither JSON
    // text nor xz is tried as one, and most likely was meant as JSON.
    QByteArray text;
    // Only the decompression is guarded, so a stream that unpacks to bad JSON still reports the
    // parser's own message.
    try {
        text = lzma_decompress(data);
    } catch (const Error&) {
        throw Error("the file is not JSON text (nor an xz or LZMA stream)");
    }
    return parse_definition_text(text);
}

} // namespace kelo
