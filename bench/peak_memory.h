#pragma once
// A benchmark's main that ends by printing the process's peak resident memory.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>

inline int runBenchmarksShowingPeak(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    struct rusage u {};
    getrusage(RUSAGE_SELF, &u);
    std::printf("peak memory: %.0f MB\n", static_cast<double>(u.ru_maxrss) / 1024.0);
    return 0;
}
