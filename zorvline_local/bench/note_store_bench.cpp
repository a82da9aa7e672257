// Note store speed: writes with ten tags, a tag-filtered page, a keyword search and the
// opening of the space over 100,000 notes of 2 to 5 KB of text.
#include "testsupport/run_task.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/local_zorv_note_service.h"
#include "zorvline_local/local_tag_service.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/process_memory.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <exception>
#include <optional>
#include <random>

using namespace zorv;
using zorv::test::run;

namespace {

// Times note writes on small databases of their own and reads on one large shared space. Each
// write benchmark opens a database in a temporary folder and closes it before the folder goes. The
// page, search and opening benchmarks call BigSpace::get(), which builds or reuses the 100,000
// notes ahead of the timing loop. tenTags names the tags for the writes: steps of 7 modulo 50
// don't repeat within ten, so seed 0 gives tag0, tag7, tag14 and on to tag49, then tag6 and tag13.
QString tenTags(int seed) {
    QStringList names;
    for (int i = 0; i < 10; ++i)
        names << QStringLiteral("tag%1").arg((seed + i * 7) % 50);
    return names.join(u',');
}

// A shared space database of 100,000 notes, built once. With ZORV_BENCH_DIR
// set it lives in that folder and is reused by later runs.
struct BigSpace {
    static constexpr int kNotes = 100000;
    QTemporaryDir dir;
    QString path;
    BigSpace() {
        const QString keep = qEnvironmentVariable("ZORV_BENCH_DIR");
        path = keep.isEmpty() ? dir.filePath("zorvline_local.db") : keep + QStringLiteral("/zorvline_local.db");
        auto db = run(LocalDatabase::getInstance(path));
        const SqlRows count = run(db->query(QStringLiteral("SELECT COUNT(*) FROM zorv_note")));
        // A kept space with exactly this many rows, deleted ones included, is used as it is.
        if (count.first().at(0).toInt() == kNotes)
            return;
        // The fixed seed and the plain modulo draws give the same texts on every build, so results
        // can be compared between runs.
        std::mt19937 rng(42);
        QString pool;
        const char *words[] = {"note", "plan", "meeting", "idea", "draft", "review", "project", "daily",
                               "summary", "task", "笔记", "计划", "会议", "想法"};
        // A text starts at 3,999 at the latest and is at most 5,119 characters long, so it ends by
        // 9,118 and mid() never cuts it short.
        while (pool.size() < 12000)
            pool += QString::fromUtf8(words[rng() % std::size(words)]) + u' ';
        // Fifty tags, each note carrying three of them.
        QList<SqlStatement> tagRows;
        // The tag's number, padded to 12 digits, ends its uuid; the relation rows below rebuild
        // the same uuid from the number alone.
        for (int t = 0; t < 50; ++t)
            tagRows.append({QStringLiteral("INSERT INTO zorv_tag (uuid, name, createTime, updateTime) VALUES (?, ?, 0, 0)"),
                            sqlArgs(QStringLiteral("00000000-0000-4000-8000-%1").arg(t, 12, 10, QLatin1Char('0')),
                                    QStringLiteral("tag%1").arg(t))});
        run(db->batch(tagRows));
        const qint64 base = 1700000000000LL;
        // One batch holds 5,000 notes and their relations, 20,000 statements. kNotes must stay a
        // multiple of 5,000, or the last batch would write too many notes.
        for (int start = 0; start < kNotes; start += 5000) {
            QList<SqlStatement> batch;
            for (int i = start; i < start + 5000; ++i) {
                const int length = 2048 + int(rng() % 3072);
                QString text = pool.mid(int(rng() % 4000), length);
                // Puts the search word, which the pool lacks, into 100 notes (7, 1007 up to
                // 99007), enough to fill a page of 20.
                if (i % 1000 == 7)
                    text += QStringLiteral(" needle");
                const QString uuid = QStringLiteral("10000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
                // The first tag differs from the other two for every i, but the second and third
                // meet when i % 25 is 8: note 8 gets 8, 9 and 9. Each tag is the first one of
                // 2,000 notes.
                const int t0 = i % 50, t1 = (i * 7 + 3) % 50, t2 = (i * 13 + 5) % 50;
                batch.append({QStringLiteral("INSERT INTO zorv_note (uuid, userId, title, tags, noteType, noteContent, "
                                             "textContent, top, favorite, deleted, createTime, updateTime) VALUES "
                                             "(?, 0, ?, ?, 'note', ?, ?, 0, 0, 0, ?, ?)"),
                              sqlArgs(uuid, QStringLiteral("Note %1").arg(i),
                                      QStringLiteral("tag%1,tag%2,tag%3").arg(t0).arg(t1).arg(t2), text, text,
                                      static_cast<long long>(base + i * 1000LL), static_cast<long long>(base + i * 1000LL))});
                // The relation's uuid is made of tag and note, so a repeated tag gives the same
                // row twice; OR IGNORE is there for that second row.
                for (int t : {t0, t1, t2})
                    batch.append({QStringLiteral("INSERT OR IGNORE INTO zorv_tag_relation (uuid, tagUuid, targetType, "
                                                 "targetId, deleted, createTime) VALUES (?, ?, 'note', ?, 0, 0)"),
                                  sqlArgs(QStringLiteral("20000000-%1-4000-8000-%2").arg(t, 4, 10, QLatin1Char('0')).arg(i, 12, 10, QLatin1Char('0')),
                                          QStringLiteral("00000000-0000-4000-8000-%1").arg(t, 12, 10, QLatin1Char('0')), uuid)});
            }
            run(db->batch(batch));
        }
    }
    static BigSpace &get() {
        static BigSpace space;
        return space;
    }
};

} // namespace

static void BM_CreateNoteWith10Tags(benchmark::State &state) {
    QTemporaryDir dir;
    const QString path = dir.filePath("zorvline_local.db");
    auto &notes = LocalZorvNoteService::getInstance(path);
    int i = 0;
    // Filling in the note is timed along with the write.
    for (auto _ : state) {
        ZorvNote n;
        n.title = QStringLiteral("note %1").arg(i);
        n.textContent = QStringLiteral("some text of the note ").repeated(100);
        n.noteContent = n.textContent;
        n.tags = tenTags(i++);
        benchmark::DoNotOptimize(run(notes.createNote(n)));
    }
    // Closed while dir still exists, since its destructor deletes the folder with the database.
    run(LocalDatabase::close());
}
BENCHMARK(BM_CreateNoteWith10Tags)->Unit(benchmark::kMillisecond);

// The floor of a write: one note and its history version, one commit.
static void BM_CreateNoteWithoutTags(benchmark::State &state) {
    QTemporaryDir dir;
    const QString path = dir.filePath("zorvline_local.db");
    auto &notes = LocalZorvNoteService::getInstance(path);
    int i = 0;
    for (auto _ : state) {
        ZorvNote n;
        n.title = QStringLiteral("note %1").arg(i++);
        n.textContent = QStringLiteral("some text of the note ").repeated(100);
        n.noteContent = n.textContent;
        benchmark::DoNotOptimize(run(notes.createNote(n)));
    }
    run(LocalDatabase::close());
}
BENCHMARK(BM_CreateNoteWithoutTags)->Unit(benchmark::kMillisecond);

static void BM_UpdateNoteWith10Tags(benchmark::State &state) {
    QTemporaryDir dir;
    const QString path = dir.filePath("zorvline_local.db");
    auto &notes = LocalZorvNoteService::getInstance(path);
    ZorvNote n;
    n.title = QStringLiteral("note");
    n.tags = tenTags(0);
    // Keeps the note that the store returned, so the updates below refer to the stored one.
    n = run(notes.createNote(n));
    int i = 1;
    for (auto _ : state) {
        n.textContent = QStringLiteral("edited text %1 ").arg(i).repeated(100);
        // Neighbouring seeds share three tags (0 and 1 share tag0, tag7 and tag14), so each update
        // drops seven tags and adds seven.
        n.tags = tenTags(i++);
        benchmark::DoNotOptimize(run(notes.updateNote(n)));
    }
    run(LocalDatabase::close());
}
BENCHMARK(BM_UpdateNoteWith10Tags)->Unit(benchmark::kMillisecond);

static void BM_PageOf20WithTagFilterOver100kNotes(benchmark::State &state) {
    auto &space = BigSpace::get();
    auto &notes = LocalZorvNoteService::getInstance(space.path);
    int i = 0;
    for (auto _ : state) {
        // Moves on to another tag each time, so the figure is a mean over the fifty tags and not
        // the cost of one repeated query.
        const auto page = run(notes.queryNoteList({}, {QStringLiteral("tag%1").arg(i++ % 50)}, {}, std::nullopt));
        if (page.size() != 20)
            state.SkipWithError("short page");
    }
}
BENCHMARK(BM_PageOf20WithTagFilterOver100kNotes)->Unit(benchmark::kMillisecond);

static void BM_KeywordSearchOver100kNotes(benchmark::State &state) {
    auto &space = BigSpace::get();
    auto &notes = LocalZorvNoteService::getInstance(space.path);
    for (auto _ : state) {
        const auto page = run(notes.queryNoteList(QStringLiteral("needle"), {}, {}, std::nullopt));
        if (page.size() != 20)
            state.SkipWithError("short page");
    }
}
BENCHMARK(BM_KeywordSearchOver100kNotes)->Unit(benchmark::kMillisecond);

// The opening of the space as a start-up does it (the file checked for damage, the schema
// steps, the keyword index attached) up to its first note. Argument 0: the file as the last
// close left it; 1: changed since (killed while open, written by another program), which is
// read whole by the check.
static void BM_OpenSpaceOf100kNotes(benchmark::State &state) {
    auto &space = BigSpace::get();
    // The space is still open from its building or an earlier benchmark; without this close the
    // first pass would not measure an opening.
    run(LocalDatabase::close());
    const bool changedSince = state.range(0) == 1;
    for (auto _ : state) {
        if (changedSince) {
            state.PauseTiming();
            // Removed before each timed opening, because every pass ends with a close. The pause
            // keeps the deletion out of the figure.
            QFile::remove(space.path + QStringLiteral("-sound"));
            state.ResumeTiming();
        }
        auto db = run(LocalDatabase::getInstance(space.path));
        const SqlRows first = run(db->query(QStringLiteral("SELECT uuid FROM zorv_note ORDER BY updateTime DESC LIMIT 1")));
        if (first.isEmpty())
            state.SkipWithError("no note");
        state.PauseTiming();
        // Lets the next pass open the space anew; the close itself isn't timed.
        run(LocalDatabase::close());
        state.ResumeTiming();
    }
    // Bytes divided by 1,048,576, so a file of 524,288,000 bytes shows as 500.
    state.counters["fileMB"] = double(QFileInfo(space.path).size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_OpenSpaceOf100kNotes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    zorv::settleAllocatorBounds();
    QCoreApplication app(argc, argv);
    // Takes the library's own flags, such as --benchmark_filter, out of the arguments. A filter
    // that selects only write benchmarks also avoids building the large space.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
