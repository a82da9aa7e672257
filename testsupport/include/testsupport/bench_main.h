#pragma once
// The mains of the benchmarks, which set the allocator up as the program does.
// runPlainBenchmarks runs them without a Qt application; runBenchmarks in one, App being
// QCoreApplication, QGuiApplication or QApplication (the caller includes it and links its
// module); a GUI application runs on the offscreen platform unless the environment names one.
// `beforeExit` runs after the benchmarks while the application still exists (fixtures
// that need it to go away cleanly), then the teardowns registered with `atBenchmarkEnd`.
#include "zorvline_shared/process_memory.h"

#include <QByteArray>
#include <QtGlobal>
#include <benchmark/benchmark.h>

#include <functional>
#include <type_traits>
#include <vector>

class QCoreApplication;

namespace zorv::test {

inline std::vector<std::function<void()>> &benchmarkTeardowns() {
    static std::vector<std::function<void()>> teardowns;
    return teardowns;
}

// Runs `teardown` once the benchmarks are done, before the application goes (the last
// registered first).
inline void atBenchmarkEnd(std::function<void()> teardown) { benchmarkTeardowns().push_back(std::move(teardown)); }

inline int runPlainBenchmarks(int argc, char **argv) {
    settleAllocatorBounds();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

template <typename App>
int runBenchmarks(int argc, char **argv, const std::function<void()> &beforeExit = {}) {
    settleAllocatorBounds();
    if constexpr (!std::is_same_v<App, QCoreApplication>)
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    App app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (beforeExit)
        beforeExit();
    for (auto &teardowns = benchmarkTeardowns(); !teardowns.empty();) {
        const std::function<void()> teardown = std::move(teardowns.back());
        teardowns.pop_back();
        teardown();
    }
    return 0;
}

} // namespace zorv::test
