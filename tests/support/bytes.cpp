/*
 * Builds byte strings for the tests and runs the external xz program as a second decoder.
 */
#include "bytes.h"

#include <QProcess>

namespace kelo::test {

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(static_cast<char>(v));
    return out;
}

QByteArray padded(const QByteArray& data, int length)
{
    // Data already at or above the length is returned whole, never cut.
    return data + QByteArray(qMax(0, length - data.size()), '\0');
}

QByteArray xz_decompress(const QByteArray& data, const char* format)
{
    QProcess xz;
    xz.start(QStringLiteral("xz"), {QStringLiteral("--decompress"), QStringLiteral("--stdout"),
                                    QStringLiteral("--format=%1").arg(QLatin1String(format))});
    if (!xz.waitForStarted(30000))
        return "xz failed: not started";
    xz.write(data);
    // Marks the end of input; without it xz would keep waiting for more until the timeout.
    xz.closeWriteChannel();
    if (!xz.waitForFinished(30000))
        return "xz failed: no end";
    return xz.exitCode() == 0 ? xz.readAllStandardOutput() : "xz failed: " + xz.readAllStandardError();
}

} // namespace kelo::test
