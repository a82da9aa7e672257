// Rich-text note autosave: one keystroke in a note of 10,000 (and of 100,000) blocks through
// the cache write it leads to (generation of the stored fields, both cache writes and their
// edit events, which the note's card in the list follows; with the list's own service too in
// the last case). The reported time is the UI thread's own CPU time over all of it, the
// encoding on the worker not counted (target: under 16 ms, one frame); for 100,000 blocks the
// resident memory once opened and after the first edit too (target: within 1.5 times).
#include "bench_space.h"
#include "features/note/desktop/card/note_card_controller.h"
#include "features/note/service/note_sidebar_service.h"
#include "features/note/service/note_service.h"
#include "parts/editor/provider/zorv_note_provider.h"
#include "parts/editor/richtext/zorv_rich_content_controller.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/codec/rich_text_json_codec.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/inline_node.h"
#include "zorv_richtext/integration/zorv_editor_bootstrap.h"
#include "zorv_richtext/rich_text_document.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/process_memory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <benchmark/benchmark.h>
#include <algorithm>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <time.h>

using namespace zorv;
using namespace zorv::richtext;

namespace {

QString autosaveBenchNote(int count) {
    std::vector<BlockPtr> blocks;
    blocks.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString text = i % 50 == 0 ? QStringLiteral("第 %1 段 #标签%2 with some Latin words").arg(i).arg(i % 7)
                                         : QStringLiteral("第 %1 段正文，中文与 Latin words 混排。").arg(i);
        std::vector<InlinePtr> runs{TextRun::create(text)};
        blocks.push_back(TextBlockNode::create(QStringLiteral("b%1").arg(i),
                                               i % 100 == 0 ? BlockType::heading : BlockType::paragraph,
                                               InlineList(std::move(runs))));
    }
    return RichTextJsonCodec::encode(*RichTextDocument::create(1, std::move(blocks)));
}

ZorvNote autosaveBenchNoteRecord(int count = 10000) {
    ZorvNote note;
    note.title = QStringLiteral("%1 段").arg(count);
    note.noteType = QStringLiteral("richtext");
    note.noteContent = autosaveBenchNote(count);
    return note;
}

// The current resident size in MB.
double autosaveBenchResidentMB() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return -1;
}

// Busy time of the UI thread: its own CPU time (waiting in the event loop for the worker
// costs none).
class UiBusyClock {
public:
    void start() { _start = now(); }
    qint64 stop() const { return now() - _start; }

private:
    static qint64 now() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    }
    qint64 _start = 0;
};

void keystrokeThroughCacheWrite(benchmark::State &state, int count, bool withList = false) {
    bench::BenchSpace space;
    LogUtil::Sink previous = LogUtil::setSink([](const QString &) {});
    const ZorvNote note = autosaveBenchNoteRecord(count);
    const std::optional<ZorvNote> created = test::run(NoteServiceImpl::getInstance(space.id).createNote(note));
    if (withList)
        test::run(NoteSidebarServiceImpl::getInstance(space.id).refreshInBackground());
    // The note's card in the list, as listed (list rows carry no content).
    ZorvNote listed = *created;
    listed.noteContent.reset();
    auto card = std::make_unique<NoteCardController>(listed);
    card->bindSpace(space.id);
    card->onInit(nullptr, nullptr);
    auto provider = std::make_shared<ZorvNoteProvider>(*created, std::nullopt, space.id);
    auto controller = std::make_unique<ZorvRichContentController>(provider);
    controller->onInit(nullptr, nullptr);
    while (!controller->richTextBootstrap())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ZorvRichTextController &editor = *controller->richTextController();
    const DocumentPtr document = editor.document();
    const int last = document->blockCount() - 1;
    const QString lastId = document->block(last)->id();
    bench::settle(200);
    const double openedMB = autosaveBenchResidentMB();
    const int cardReadsBefore = NoteCardController::wholeNoteReadsOnUiThread();
    double firstEditMB = 0;
    double firstEditTrimmedMB = 0;
    qint64 worstNs = 0;
    UiBusyClock clock;
    int typed = 0;
    qint64 wallNs = 0;
    for (auto _ : state) {
        editor.setSelection(DocumentSelection::collapsed(
            DocumentPosition::text(lastId, last, int(editor.document()->block(last)->plainText().size()))));
        bool done = false;
        QElapsedTimer wall;
        wall.start();
        clock.start();
        editor.insertText(QStringLiteral("k"));
        auto flush = [&]() -> QCoro::Task<> {
            co_await controller->persistRichTextCache();
            done = true;
        };
        auto running = flush();
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const qint64 busy = clock.stop();
        wallNs += wall.nsecsElapsed();
        state.SetIterationTime(double(busy) / 1e9);
        worstNs = std::max(worstNs, busy);
        ++typed;
        bench::settle(); // the tag step's write and the events it started
        if (typed == 1) {
            bench::settle(200);
            firstEditMB = autosaveBenchResidentMB();
#if defined(__GLIBC__)
            // What of it the allocator only keeps: given back, the rest is held.
            malloc_trim(0);
            firstEditTrimmedMB = autosaveBenchResidentMB();
#endif
        }
    }
    state.counters["worst_ui_ms"] = double(worstNs) / 1e6;
    state.counters["rss_opened_mb"] = openedMB;
    state.counters["rss_first_edit_mb"] = firstEditMB;
    state.counters["rss_first_edit_trimmed_mb"] = firstEditTrimmedMB;
    state.counters["wall_ms_per_key"] = typed ? double(wallNs) / 1e6 / typed : 0;
    state.counters["on_worker"] = controller->lastGenerationEncodedInBackground() ? 1 : 0;
    state.counters["keys"] = typed;
    state.counters["card_reads_on_ui"] = NoteCardController::wholeNoteReadsOnUiThread() - cardReadsBefore;
    state.counters["card_pictures"] = double(card->imageUuids.size());
    card->onDispose();
    card.reset();
    controller->onDispose();
    controller.reset();
    bench::settle();
    LogUtil::setSink(previous);
}
void BM_KeystrokeIn10000BlockNoteThroughCacheWrite(benchmark::State &state) { keystrokeThroughCacheWrite(state, 10000); }
BENCHMARK(BM_KeystrokeIn10000BlockNoteThroughCacheWrite)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_KeystrokeIn100000BlockNoteThroughCacheWrite(benchmark::State &state) { keystrokeThroughCacheWrite(state, 100000); }
BENCHMARK(BM_KeystrokeIn100000BlockNoteThroughCacheWrite)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

void BM_KeystrokeIn100000BlockNoteWithItsListThroughCacheWrite(benchmark::State &state) {
    keystrokeThroughCacheWrite(state, 100000, true);
}
BENCHMARK(BM_KeystrokeIn100000BlockNoteWithItsListThroughCacheWrite)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);

// One cache write of that note alone (snapshot copy, encoding, the store and its event),
// timed on the clock: a check of the busy clock above.
void BM_CacheWriteOf10000BlockNote(benchmark::State &state) {
    bench::BenchSpace space;
    LogUtil::Sink previous = LogUtil::setSink([](const QString &) {});
    const ZorvNote note = autosaveBenchNoteRecord();
    ZorvNoteProvider provider(note, std::nullopt, space.id);
    provider.content = note;
    for (auto _ : state)
        test::run(provider.saveCache());
    state.counters["content_kb"] = double(note.noteContent->size()) / 1024;
    bench::settle();
    LogUtil::setSink(previous);
}
BENCHMARK(BM_CacheWriteOf10000BlockNote)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv) {
    zorv::settleAllocatorBounds();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
