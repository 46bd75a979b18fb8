// The main() of every Google Benchmark program here. Nothing of the user's is
// read or written: settings, cache and log go to a scratch folder. A program
// that drives widgets gets the program's application on the offscreen
// platform unless one is chosen; any other gets a QCoreApplication.
#ifdef KELO_BENCH_WIDGETS
#include "ui/kelo_application.h"
#endif

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>

#include <sys/prctl.h>

namespace {

// Debug notes (the device list, the offscreen platform's notice about size
// hints) would bury the results; warnings and errors still show.
void quiet_messages(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtDebugMsg || type == QtInfoMsg || text.contains(QLatin1String("propagateSizeHints")))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir scratch;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
        qputenv(name, scratch.filePath(QString::fromLatin1(name)).toLocal8Bit());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, scratch.filePath(QStringLiteral("ini")));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, scratch.filePath(QStringLiteral("ini")));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // Simulated devices sleep per report in this process. The kernel's
    // default timer slack lets each such sleep run 50 µs or more late, which
    // would be counted as the program's own time.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);

    qInstallMessageHandler(quiet_messages);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    int app_argc = 1;
#ifdef KELO_BENCH_WIDGETS
    kelo::KeloApplication app(app_argc, argv);
#else
    QCoreApplication app(app_argc, argv);
#endif
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
