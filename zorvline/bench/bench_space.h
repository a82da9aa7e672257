#pragma once
// A configured space in a folder of its own, for the App's benchmarks.
#include "testsupport/bench_main.h"
#include "testsupport/run_task.h"
#include "core/config/config_service.h"
#include "core/space/space_config_service.h"
#include "zorvline_local/local_database.h"
#include "zorvline_shared/secret_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <ctime>
#include <functional>
#include <memory>

namespace zorv::bench {

// CPU time of the calling thread (the UI thread's share of a step), in seconds.
inline double threadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Sleeps in the event loop until the condition holds (at most `ms`); idle time costs no CPU.
inline bool waitUntil(const std::function<bool()> &done, int ms = 30000) {
    QElapsedTimer t;
    t.start();
    QTimer tick;
    tick.start(5);
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Lets the hand-offs and events that the writes started run out (a running event loop for `ms`).
inline void settle(int ms = 20) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct BenchSpace {
    QTemporaryDir configDir, spaceDir;
    QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    BenchSpace() {
        configService().resetForTests();
        test::run(configService().init(configDir.path()));
        SecretStore::setInstance(std::make_shared<MemorySecretStore>());
        SpaceConfig c;
        c.uuid = id;
        c.storagePath = spaceDir.path();
        test::run(SpaceConfigService::instance().addConfig(c));
    }
    ~BenchSpace() {
        settle();
        test::run(LocalDatabase::close());
    }
};

// The one fixture of type T that a benchmark's cases share: made on first use and destroyed
// when the benchmarks end, while the application still runs its event loop (a function-static
// fixture would be destroyed after the application, and its teardown could never finish).
template <typename T>
T &shared() {
    static std::unique_ptr<T> held;
    if (!held) {
        held = std::make_unique<T>();
        test::atBenchmarkEnd([] { held.reset(); });
    }
    return *held;
}

} // namespace zorv::bench
