#include "core/util/text_encoding.h"

#include <QtGlobal>

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
#include <QStringDecoder>
#include <QStringEncoder>
#else
#include <QTextCodec>
#endif

namespace kelo {

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)

bool is_utf8(const QByteArray& bytes)
{
    // Stateless: a sequence cut off at the end is an error, not something
    // kept for a next call that never comes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString ignored = decoder.decode(bytes);
    return !decoder.hasError();
}

QString decode_text(const QByteArray& bytes, const QString& encoding)
{
    QStringDecoder decoder(encoding.toLatin1().constData());
    return decoder.isValid() ? decoder.decode(bytes) : QString::fromUtf8(bytes);
}

QString decode_utf8_keeping_bom(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

QByteArray encode_text(const QString& text, const QString& encoding)
{
    QStringEncoder encoder(encoding.toLatin1().constData());
    return encoder.isValid() ? QByteArray(encoder.encode(text)) : text.toUtf8();
}

#else

bool is_utf8(const QByteArray& bytes)
{
    QTextCodec::ConverterState state(QTextCodec::ConvertInvalidToNull);
    QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), static_cast<int>(bytes.size()), &state);
    return state.invalidChars == 0 && state.remainingChars == 0;
}

QString decode_text(const QByteArray& bytes, const QString& encoding)
{
    QTextCodec* codec = QTextCodec::codecForName(encoding.toLatin1());
    return codec ? codec->toUnicode(bytes) : QString::fromUtf8(bytes);
}

QString decode_utf8_keeping_bom(const QByteArray& bytes)
{
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    return QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), static_cast<int>(bytes.size()), &state);
}

QByteArray encode_text(const QString& text, const QString& encoding)
{
    QTextCodec* codec = QTextCodec::codecForName(encoding.toLatin1());
    if (!codec)
        return text.toUtf8();
    // Without a byte order mark, as Qt 6 writes.
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    return codec->fromUnicode(text.constData(), static_cast<int>(text.size()), &state);
}

#endif

} // namespace kelo
