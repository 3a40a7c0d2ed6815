// The benchmarks' program. Google Benchmark's flags, and `--smoke`: the benchmarks of fixed
// iterations (the interface's launches and window) run once each.

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    bool smoke = false;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::string(argv[i]) == "--smoke")
            smoke = true;
        else
            args.push_back(argv[i]);
    }
    int count = int(args.size());
    args.push_back(nullptr);
    didid::bench::registerInterfaceBenchmarks(smoke);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The benchmarks' offices are kept for the whole run (each is set up once) and their
    // threads still work when the program ends; the libraries' exit clean-up (OpenSSL's, for
    // one) would pull their state from under them. Nothing is left to save: end here.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);
}
