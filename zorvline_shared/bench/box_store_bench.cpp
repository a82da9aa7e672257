#include "zorvline_shared/box_store.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace zorv;

// A thousand writes in a burst, then a flush: reports how many file writes they cost.
static void BM_BoxBurstOf1000Writes(benchmark::State &state) {
    QTemporaryDir dir;
    BoxStore store;
    store.init(dir.path());
    auto box = store.openBoxSync(QStringLiteral("config"));
    for (int i = 0; i < 200; ++i)
        box->put(QStringLiteral("seed.%1").arg(i), Json{{"value", i}, {"text", "some setting text"}});
    box->flushSync();
    std::uint64_t before = box->diskWriteCount();
    std::int64_t bursts = 0;
    for (auto _ : state) {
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
    const QString key = QStringLiteral("key.500");
    for (auto _ : state)
        benchmark::DoNotOptimize(box->get(key));
}
BENCHMARK(BM_BoxRead);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
