// Opening a device's agent database for the first time: the file, the two pragmas
// and the 22 steps, each in a transaction of its own.
#include "testsupport/run_task.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/process_memory.h"
#include "zorvpilot/persistence/database_manager.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QUuid>
#include <benchmark/benchmark.h>

using namespace zorv;
using namespace zorv::pilot;

namespace {

void BM_NewAgentDatabase(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        DatabaseManager &manager = DatabaseManager::getInstance(QUuid::createUuid().toString());
        state.ResumeTiming();
        zorv::test::run(manager.initialize(dir.path()));
        state.PauseTiming();
        if (manager.schemaVersion() != DatabaseManager::kTargetVersion)
            state.SkipWithError("the file did not reach version 22");
        zorv::test::run(manager.db()->close()); // one worker thread per open file: let it go
        state.ResumeTiming();
    }
}
BENCHMARK(BM_NewAgentDatabase)->Unit(benchmark::kMillisecond)->Iterations(20);

// Opening a file that is already at version 22: the pragmas and the version read only.
void BM_OpenCurrentAgentDatabase(benchmark::State &state) {
    QTemporaryDir dir;
    {
        DatabaseManager &first = DatabaseManager::getInstance(QUuid::createUuid().toString());
        zorv::test::run(first.initialize(dir.path()));
        zorv::test::run(first.db()->close());
    }
    for (auto _ : state) {
        state.PauseTiming();
        DatabaseManager &manager = DatabaseManager::getInstance(QUuid::createUuid().toString());
        state.ResumeTiming();
        zorv::test::run(manager.initialize(dir.path()));
        state.PauseTiming();
        zorv::test::run(manager.db()->close());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenCurrentAgentDatabase)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv) {
    zorv::settleAllocatorBounds();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
