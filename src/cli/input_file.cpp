/*
 * Reads a whole file into memory, turning a failed open into an Error with Qt's reason.
 */
#include "cli/input_file.h"

#include "core/util/error.h"

#include <QFile>

namespace kelo::cli {

QByteArray read_input_file(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    return file.readAll();
}

} // namespace kelo::cli
