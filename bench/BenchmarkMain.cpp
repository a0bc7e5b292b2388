// The main of every benchmark program: the application's wiring (Shell/OrvixComposition.h), as a program's start
// has it, then the benchmarks.
#include <benchmark/benchmark.h>

#include "Orvix/Shell/OrvixComposition.h"

using namespace orvix;

int main(int argc, char** argv) {
    composeOrvix();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
