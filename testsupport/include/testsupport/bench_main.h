#pragma once
// The main of a benchmark that needs a Qt application. App is QCoreApplication,
// QGuiApplication or QApplication (the caller includes it and links its module); a GUI
// application runs on the offscreen platform unless the environment names one.
// `beforeExit` runs after the benchmarks while the application still exists (fixtures
// that need it to go away cleanly).
#include <QByteArray>
#include <QtGlobal>
#include <benchmark/benchmark.h>

#include <functional>
#include <type_traits>

class QCoreApplication;

namespace zorv::test {

template <typename App>
int runBenchmarks(int argc, char **argv, const std::function<void()> &beforeExit = {}) {
    if constexpr (!std::is_same_v<App, QCoreApplication>)
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    App app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (beforeExit)
        beforeExit();
    return 0;
}

} // namespace zorv::test
