#pragma once
// What the benchmarks over a large register share: a copy of the program folder in the temporary
// folder with the demo maker's large data folder BENCH26 in it, a stopwatch and the peak memory.

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

namespace largedemo {

inline double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The largest resident size of this process and of the largest program it waited for, in MB.
inline double peakMegabytes(bool children = false) {
    struct rusage u {};
    getrusage(children ? RUSAGE_CHILDREN : RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// The program folder `<tmp>/<name>_<pid>` holding BENCH26 of `properties` properties (100,000
// unless IP_BENCH_PROPERTIES says); an empty path when the demo maker failed. The caller removes
// the folder when done.
inline std::filesystem::path makeProgramFolder(const std::string& name) {
    namespace fs = std::filesystem;
    const fs::path prog = fs::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
    fs::remove_all(prog);
    fs::copy(IP_PROGRAM_DIR, prog, fs::copy_options::recursive);
    fs::remove(prog / "impuesto_predial");
    const char* properties = std::getenv("IP_BENCH_PROPERTIES");
    const std::string make = std::string(IP_MAKE_DEMO) + " '" + prog.string() +
                             "' BENCH26 --grande " + (properties ? properties : "100000") +
                             " > /dev/null 2>&1";
    const auto start = std::chrono::steady_clock::now();
    if (std::system(make.c_str()) != 0) {
        std::cerr << "make_demo failed\n";
        return {};
    }
    std::printf("register made in %.1f s\n", seconds(start));
    return prog;
}

}  // namespace largedemo
