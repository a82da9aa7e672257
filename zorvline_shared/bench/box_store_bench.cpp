/*
 * Measures BoxStore, a key-value store that keeps its boxes on disk: a burst of writes with its
 * flush, a single read, and the writing and reopening of a large box. Every benchmark works in its
 * own temporary directory and reports through the library's timing or through counters.
 */
#include "zorvline_shared/box_store.h"
#include "zorvline_shared/process_memory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace zorv;

// A thousand writes in a burst, then a flush: reports how many file writes they cost.
static void BM_BoxBurstOf1000Writes(benchmark::State &state) {
    // Declared before the store, so it is destroyed after it and the directory outlives the box.
    QTemporaryDir dir;
    BoxStore store;
    store.init(dir.path());
    auto box = store.openBoxSync(QStringLiteral("config"));
    for (int i = 0; i < 200; ++i)
        box->put(QStringLiteral("seed.%1").arg(i), Json{{"value", i}, {"text", "some setting text"}});
    // Gets the seed entries to disk before the counter is read, so they aren't charged to the
    // first burst.
    box->flushSync();
    std::uint64_t before = box->diskWriteCount();
    std::int64_t bursts = 0;
    for (auto _ : state) {
        // Only 40 different keys, so each is overwritten 25 times per burst.
        for (int i = 0; i < 1000; ++i)
            box->put(QStringLiteral("theme.key%1").arg(i % 40), i);
        box->flushSync();
        ++bursts;
    }
    state.counters["disk_writes_per_burst"] = double(box->diskWriteCount() - before) / double(bursts);
}
BENCHMARK(BM_BoxBurstOf1000Writes)->Unit(benchmark::kMillisecond);

static void BM_BoxRead(benchmark::State &state) {
    QTemporaryDir dir;
    BoxStore store;
    store.init(dir.path());
    auto box = store.openBoxSync(QStringLiteral("config"));
    for (int i = 0; i < 1000; ++i)
        box->put(QStringLiteral("key.%1").arg(i), i);
    // Built outside the loop, so that the timing covers the lookup alone.
    const QString key = QStringLiteral("key.500");
    for (auto _ : state)
        benchmark::DoNotOptimize(box->get(key));
}
BENCHMARK(BM_BoxRead);

// Writing and opening a box of 100,000 entries of about 500 bytes (a packed upload cache).
static void BM_BoxWriteAndOpen100000Entries(benchmark::State &state) {
    QTemporaryDir dir;
    const std::string row = std::string(480, 'r');
    // Overwritten in every round: the counters show the last one, not an average.
    double writeMs = 0, openMs = 0;
    for (auto _ : state) {
        {
            // The inner block ends this store before the next one opens the directory.
            BoxStore store;
            store.init(dir.path());
            auto box = store.openBoxSync(QStringLiteral("big"));
            std::map<QString, Json> values;
            for (int i = 0; i < 100000; ++i)
                values[QStringLiteral("data_%1").arg(i)] = Json(row);
            // Started after the map is filled, so building it isn't counted.
            QElapsedTimer timer;
            timer.start();
            box->replaceAll(std::move(values));
            box->flushSync();
            writeMs = double(timer.elapsed());
        }
        BoxStore store;
        store.init(dir.path());
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(store.openBoxSync(QStringLiteral("big"))->length());
        openMs = double(timer.elapsed());
    }
    state.counters["writeMs"] = writeMs;
    state.counters["openMs"] = openMs;
}
BENCHMARK(BM_BoxWriteAndOpen100000Entries)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv) {
    // Runs first, before the application object and the benchmarks allocate.
    zorv::settleAllocatorBounds();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
