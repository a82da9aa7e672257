// Note service speed: a note created or updated with ten tags through the
// space's note service (store, tags, rescan, hand-off and events), and a
// merge of notes from another device.
#include "bench_space.h"
#include "testsupport/run_task.h"
#include "core/config/config_service.h"
#include "features/note/service/note_service.h"
#include "core/space/space_config_service.h"
#include "zorvline_local/local_database.h"
#include "zorvline_shared/process_memory.h"
#include "zorvline_shared/secret_store.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <benchmark/benchmark.h>

#include <exception>
#include <optional>

using namespace zorv;
using zorv::test::run;

namespace {

// Steps of 7 modulo 50 give ten different names: seed 0 yields 0, 7, 14, 21, 28, 35, 42, 49, 6,
// 13. Seed 1 shares just 0, 7 and 14 with it, and the lists repeat after 50 seeds.
QString tenTags(int seed) {
    QStringList names;
    for (int i = 0; i < 10; ++i)
        names << QStringLiteral("tag%1").arg((seed + i * 7) % 50);
    return names.join(u',');
}

} // namespace

static void BM_ServiceCreateNoteWith10Tags(benchmark::State &state) {
    // The library may enter this function several times while it looks for an iteration count;
    // each entry makes its own BenchSpace.
    bench::BenchSpace space;
    auto &notes = NoteServiceImpl::getInstance(space.id);
    int i = 0;
    for (auto _ : state) {
        ZorvNote n;
        n.title = QStringLiteral("note %1").arg(i);
        n.textContent = QStringLiteral("some text of the note ").repeated(100);
        n.noteContent = n.textContent;
        // The increment comes last, so title and tags of one note use the same i.
        n.tags = tenTags(i++);
        benchmark::DoNotOptimize(run(notes.createNote(n)));
    }
}
BENCHMARK(BM_ServiceCreateNoteWith10Tags)->Unit(benchmark::kMillisecond);

static void BM_ServiceUpdateNoteWith10Tags(benchmark::State &state) {
    bench::BenchSpace space;
    auto &notes = NoteServiceImpl::getInstance(space.id);
    ZorvNote n;
    n.title = QStringLiteral("note");
    n.tags = tenTags(0);
    // The stored record replaces the local one, so the updates below go to the note that was
    // created. The dereference needs the creation to have succeeded.
    n = *run(notes.createNote(n));
    // Starts at 1 because the note was created with the tags of seed 0. Each update therefore
    // replaces seven tags and keeps three.
    int i = 1;
    for (auto _ : state) {
        n.textContent = QStringLiteral("edited text %1 ").arg(i).repeated(100);
        n.tags = tenTags(i++);
        benchmark::DoNotOptimize(run(notes.updateNote(n)));
    }
}
BENCHMARK(BM_ServiceUpdateNoteWith10Tags)->Unit(benchmark::kMillisecond);

// 100 notes of another device with three tags each, merged in one call.
static void BM_ServiceMerge100NotesFromAnotherDevice(benchmark::State &state) {
    bench::BenchSpace space;
    auto &notes = NoteServiceImpl::getInstance(space.id);
    int round = 0;
    for (auto _ : state) {
        // Building the rows and turning them into JSON lies inside the timed loop, so it counts
        // towards the merge figure.
        QList<Json> rows;
        for (int i = 0; i < 100; ++i) {
            ZorvNote n;
            n.title = QStringLiteral("remote %1 %2").arg(round).arg(i);
            n.textContent = QStringLiteral("remote text ").repeated(200);
            // The offsets 0, 7 and 13 keep the three tags distinct even when they wrap: i = 45
            // gives 45, 2 and 8.
            n.tags = QStringLiteral("tag%1,tag%2,tag%3").arg(i % 50).arg((i + 7) % 50).arg((i + 13) % 50);
            n.createTime = Moment::now();
            n.updateTime = n.createTime;
            rows.append(n.toJson());
        }
        ++round;
        run(notes.mergeRows(rows));
    }
    // Makes the report show notes per second rather than merges per second.
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_ServiceMerge100NotesFromAnotherDevice)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    zorv::settleAllocatorBounds();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The core application is enough here, as no widget is created.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
