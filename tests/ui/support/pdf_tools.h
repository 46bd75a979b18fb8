#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace kelo::test {

// What one of poppler's tools (pdfinfo, pdftotext) prints for a PDF, or a text that says it failed.
inline QString run_pdf_tool(const QString& tool, const QStringList& args)
{
    QProcess process;
    process.start(tool, args);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>").arg(tool, QString::fromLocal8Bit(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace kelo::test
