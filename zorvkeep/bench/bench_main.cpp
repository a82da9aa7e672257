// Benchmarks need an event loop for the engine's coroutines.
#include "testsupport/bench_main.h"

#include <QCoreApplication>

int main(int argc, char **argv) { return zorv::test::runBenchmarks<QCoreApplication>(argc, argv); }
