#pragma once

#include <benchmark/benchmark.h>

// Runs the benchmarks the command line selects, as the library's own main does; false when the
// command line holds an argument the library does not know (it has said which).
inline bool RunBenchmarks(int& argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return true;
}
