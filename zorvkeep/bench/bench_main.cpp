// Benchmarks need an event loop for the engine's coroutines.
#include "zorvline_shared/process_memory.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

int main(int argc, char **argv) {
    zorv::settleAllocatorBounds();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
