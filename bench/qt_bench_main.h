// The main of a benchmark program that needs a Qt application (the grid view):
// offscreen unless a platform is set, then Google Benchmark as usual.
#pragma once
#include <benchmark/benchmark.h>

#include <QApplication>

inline int RunBenchmarksWithQt(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
