#pragma once

// The main() of a Google Benchmark program that drives widgets: nothing of
// the user's is read or written (settings, cache and log go to a scratch
// folder), and the platform is offscreen unless one is chosen.

#include "ui/kelo_application.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QTemporaryDir>

inline int run_widget_benchmarks(int argc, char** argv)
{
    QTemporaryDir scratch;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
        qputenv(name, scratch.filePath(QString::fromLatin1(name)).toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    int app_argc = 1;
    kelo::KeloApplication app(app_argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
