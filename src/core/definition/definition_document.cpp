#include "core/definition/definition_document.h"

#include "core/definition/lzma_codec.h"
#include "core/util/error.h"
#include "core/util/json_bounds.h"

namespace kelo {

using nlohmann::ordered_json;

namespace {

QString without_exception_id(const char* what)
{
    // nlohmann prefixes its messages with "[json.exception.<kind>.<id>] ".
    QString message = QString::fromUtf8(what);
    if (message.startsWith(QLatin1Char('['))) {
        const qsizetype end = message.indexOf(QLatin1String("] "));
        if (end > 0)
            message = message.mid(end + 2);
    }
    return message;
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
    return p < end && (*p == '{' || *p == '[');
}

} // namespace

ordered_json parse_definition_text(const QByteArray& text)
{
    check_json_bounds(text, QStringLiteral("the keyboard definition"), DEFINITION_MAX_DEPTH,
                      DEFINITION_MAX_OBJECT_MEMBERS);
    try {
        return ordered_json::parse(text.constData(), text.constData() + text.size());
    } catch (const ordered_json::exception& e) {
        throw Error(
            QStringLiteral("the keyboard definition is not valid JSON: %1").arg(without_exception_id(e.what())));
    }
}

ordered_json decode_keyboard_definition(const QByteArray& compressed)
{
    return parse_definition_text(lzma_decompress(compressed));
}

ordered_json read_definition_bytes(const QByteArray& data)
{
    if (starts_as_json_text(data))
        return parse_definition_text(data);
    return decode_keyboard_definition(data);
}

} // namespace kelo
