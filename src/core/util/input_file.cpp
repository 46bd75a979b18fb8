#include "core/util/input_file.h"

#include "core/util/error.h"

#include <QFile>

namespace kelo {

namespace {

QString size_text(qint64 bytes)
{
    if (bytes % (1 << 20) == 0)
        return QStringLiteral("%1 MiB").arg(bytes >> 20);
    return QStringLiteral("%1 bytes").arg(bytes);
}

} // namespace

QByteArray read_input_file(const QString& path, qint64 max_bytes, const char* kind)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    const auto too_large = [&] {
        return Error(QStringLiteral("cannot read %1: it is larger than %2, the most %3 may hold")
                         .arg(path, size_text(max_bytes), QLatin1String(kind)));
    };
    // The size a file system reports is not trusted (a device reports 0);
    // it only spares reading a regular file that is plainly too large.
    if (!file.isSequential() && file.size() > max_bytes)
        throw too_large();
    QByteArray data;
    constexpr qint64 CHUNK = 64 * 1024;
    for (;;) {
        const QByteArray chunk = file.read(CHUNK);
        if (chunk.isEmpty()) {
            if (file.error() != QFileDevice::NoError)
                throw Error(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
            break;
        }
        if (data.size() + chunk.size() > max_bytes)
            throw too_large();
        data += chunk;
    }
    return data;
}

} // namespace kelo
