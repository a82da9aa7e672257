// The phone notes screens over large spaces: the notes tab over 100,000 notes until its first
// 20 cards are painted (target 100 ms); one scroll frame through 200 cards whose mind-map and
// board previews are still pending (target 8 ms, and no preview load started while the list
// moves); and the export of a 200-block note to PNG (target 1 s).
#include "bench_space.h"
#include "features/note/service/note_service.h"
#include "core/space/space_util.h"
#include "features/note/mobile/export/mobile_note_export_page.h"
#include "features/note/mobile/mobile_note_page.h"
#include "features/note/mobile/mobile_structured_preview_scheduler.h"
#include "features/note/mobile/widgets/mobile_note_card.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/codec/rich_text_json_codec.h"
#include "zorv_richtext/inline_node.h"
#include "zorv_richtext/rich_text_document.h"
#include "zorvline_local/local_zorv_note_service.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/process_memory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace zorv;

namespace {

// The seeding loop sends these in batches of 5,000, so 100,000 notes make exactly 20 inserts.
constexpr int kMobileNotes = 100000;
constexpr int kScrollCards = 200;
constexpr int kExportBlocks = 200;

// A root with two children. The number 1 marker stands twice in the template, and one arg() call
// replaces both: for i = 10 the docId is "d10" and the root's text ends in 10.
QString mobileBenchMindMap(int i) {
    return QStringLiteral(R"({"docId":"d%1","primaryRootId":"r","nodes":[{"uuid":"r","content":"路线图 %1"},)"
                          R"({"uuid":"a","content":"目标与范围","parentId":"r"},{"uuid":"b","content":"里程碑","parentId":"r"}]})")
        .arg(i);
}

// There is no marker to fill, so the boards of the space all hold this same content, one stroked
// rectangle on one layer.
QString mobileBenchBoard() {
    return QStringLiteral(
        R"({"schemaVersion":"2.0","layers":[{"id":"default","name":"Layer 1","visible":true,"locked":false,"opacity":1.0,"blendMode":"srcOver"}],"elements":[)"
        R"({"id":"r1","type":"rect","layerId":"default","visible":true,"opacity":1.0,"zIndex":0,"rect":{"left":20,"top":20,"right":220,"bottom":120},"style":{"color":4280391411,"strokeWidth":3.0,"opacity":1.0,"paintingStyle":"stroke"}}]})");
}

// Builds the blocks in memory and encodes them with the rich-text codec, so the stored note has
// the form the codec itself writes. Block ids run from p0 to p(count - 1) and are unique within
// the document.
QString mobileBenchParagraphs(int count) {
    std::vector<richtext::BlockPtr> blocks;
    for (int i = 0; i < count; ++i) {
        const QString text = QStringLiteral("第 %1 段：导出图片的正文，包含中文与 Latin words，长到足以在手机宽度内换行两三次。").arg(i);
        std::vector<richtext::InlinePtr> content{richtext::TextRun::create(text)};
        blocks.push_back(richtext::TextBlockNode::create(QStringLiteral("p%1").arg(i), richtext::BlockType::paragraph,
                                                         richtext::InlineList(std::move(content)), {}));
    }
    return richtext::RichTextJsonCodec::encode(*richtext::RichTextDocument::create(1, std::move(blocks)));
}

// A clock whose timers never fire: every structured preview stays pending.
class StillPreviewClock : public MobilePreviewClock {
public:
    // The callback is dropped, which is what keeps a preview pending. Ids still count up from 1,
    // so no two timers share one and none is 0.
    std::uint64_t start(int, std::function<void()>) override { return ++_next; }
    // No timer is held, so there is nothing to take back.
    void cancel(std::uint64_t) override {}

private:
    std::uint64_t _next = 0;
};

// The seeded space shared by the three benchmarks. Seeding is far slower than what they measure,
// so it happens once, through instance(), and outside their timed loops.
struct MobileNoteBenchSpace {
    bench::BenchSpace space;
    QString exportNoteId;
    MobileNoteBenchSpace() {
        // Log lines are swallowed, so writing them out adds nothing to the figures.
        LogUtil::setSink([](const QString &) {});
        // The controllers in the benchmarks are given no space id, so this space has to be the
        // current one before the first of them is built.
        test::run(SpaceConfigService::instance().updateCurrentSpace(space.id));
        const QString path = test::run(SpaceUtil::getDatabasePath(space.id));
        // The bulk notes go straight to the local store in batches; the note to export goes
        // through the note service further down.
        LocalZorvNoteService &store = LocalZorvNoteService::getInstance(path);
        // 100,000 notes a minute apart: rich text with tags, every fifth a mind map, every
        // seventh a board.
        const Moment start = Moment::local(2020, 1, 1);
        QList<ZorvNote> batch;
        for (int i = 0; i < kMobileNotes; ++i) {
            ZorvNote n;
            n.title = QStringLiteral("第 %1 篇笔记：产品路线图评审纪要与后续跟进事项").arg(i);
            // The cast comes before the multiplication because the offset outgrows 32 bits: the
            // last note lies 99,999 × 60,000 = 5,999,940,000 ms after the start, about 69 days.
            n.createTime = n.updateTime = start.addMilliseconds(qint64(i) * 60000);
            // Fives are tested before sevens, so a multiple of both, such as 35, is a mind map.
            // That gives 20,000 mind maps, 11,428 boards and 68,572 rich-text notes.
            if (i % 5 == 0) {
                n.noteType = QStringLiteral("mindmap");
                n.noteContent = mobileBenchMindMap(i);
            } else if (i % 7 == 0) {
                n.noteType = QStringLiteral("drawboard");
                n.noteContent = mobileBenchBoard();
            } else {
                n.noteType = QStringLiteral("richtext");
                // These notes get textContent and leave noteContent unset, while mind maps and
                // boards do the reverse.
                n.textContent = QStringLiteral("## 本周进展\n- [x] 完成需求评审\n- [ ] 整理**风险清单**\n\n> 下周一前同步给全组。");
                // Of the rich-text notes, those with i divisible by 3 carry two tags, so 3 and 6
                // are tagged and 1 and 2 are not.
                n.tags = i % 3 == 0 ? QStringLiteral("工作,会议") : QString();
            }
            batch.append(n);
            // Bounds the list held in memory: note 4,999 fills the first batch, and the next one
            // starts empty.
            if (batch.size() == 5000) {
                test::run(store.batchInsertNotes(batch));
                batch.clear();
            }
        }
        // Catches a remainder. With 100,000 notes there is none; it matters once kMobileNotes is
        // no longer a multiple of 5,000.
        if (!batch.isEmpty())
            test::run(store.batchInsertNotes(batch));
        ZorvNote exported;
        exported.title = QStringLiteral("两百段的导出");
        exported.noteType = QStringLiteral("richtext");
        exported.noteContent = mobileBenchParagraphs(kExportBlocks);
        // Dated before the first bulk note of 1 January 2020, so by this date it is the oldest
        // note of the space.
        exported.createTime = Moment::local(2019, 1, 1);
        // The uuid is read from the note the service returns, since none is set on the local one.
        // The export benchmark opens the note by it.
        exportNoteId = test::run(NoteServiceImpl::getInstance(space.id).createNote(exported))->uuid;
        bench::settle();
    }
    // Exposes the owning pointer so that main can destroy the space while the QApplication still
    // lives. Left to static destruction, it would go after main's locals, the application among
    // them.
    static std::unique_ptr<MobileNoteBenchSpace> &holder() {
        static std::unique_ptr<MobileNoteBenchSpace> s;
        return s;
    }
    // Seeds on the first call. The library may run a benchmark function several times to find its
    // iteration count, and later calls reuse the same space.
    static MobileNoteBenchSpace &instance() {
        if (!holder())
            holder() = std::make_unique<MobileNoteBenchSpace>();
        return *holder();
    }
};

// Puts a page in a shown window of phone size. Adding it to the layout makes it the window's
// child, so dropping the returned pointer also deletes the page and the controller parented to it.
std::unique_ptr<QWidget> mobileNoteBenchWindow(QWidget *page) {
    auto window = std::make_unique<QWidget>();
    window->resize(390, 844);
    auto *box = new QVBoxLayout(window.get());
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(page);
    window->show();
    return window;
}

// Opens a fresh controller and page in every iteration, with the clock started before either
// exists, so construction, query, card building and the first painting all count.
void BM_MobileNoteTabFirst20CardsOf100000Notes(benchmark::State &state) {
    MobileNoteBenchSpace::instance();
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const double cpu = bench::threadSeconds();
        auto *controller = new MobileNoteController;
        auto *page = new MobileNotePage(controller);
        // The page needs the controller at construction, so ownership is handed over afterwards;
        // from here deleting the page deletes both.
        controller->setParent(page);
        std::unique_ptr<QWidget> window = mobileNoteBenchWindow(page);
        // Waits for a full page of cards and for the text of the total as well, so the time covers
        // the later of the two.
        if (!bench::waitUntil([&] { return page->cards().size() == MobileNoteController::pageSize && controller->allTotalText; }))
            state.SkipWithError("the first page did not come");
        // Delivers the layout requests still queued, so the cards have their final geometry when
        // the window is painted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        benchmark::DoNotOptimize(window->grab());
        // With UseManualTime this value is the reported time, in seconds: 85,000,000 ns becomes
        // 0.085 and is shown as 85 ms.
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        // Assigned anew in each pass, so the report shows the last iteration's CPU time, not an
        // average.
        state.counters["ui_cpu_ms"] = (bench::threadSeconds() - cpu) * 1000;
        state.PauseTiming();
        // Deletes the page and controller after the time was taken, so the next iteration starts
        // from a new page.
        window.reset();
        bench::settle();
        state.ResumeTiming();
    }
    state.counters["notes"] = kMobileNotes;
}
BENCHMARK(BM_MobileNoteTabFirst20CardsOf100000Notes)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_MobileNoteScrollFrameThrough200PendingCards(benchmark::State &state) {
    MobileNoteBenchSpace::instance();
    auto *controller = new MobileNoteController;
    // Set before the page is built, so the page and its cards work with the still clock from the
    // start.
    controller->setPreviewClock(std::make_shared<StillPreviewClock>());
    auto *page = new MobileNotePage(controller);
    controller->setParent(page);
    std::unique_ptr<QWidget> window = mobileNoteBenchWindow(page);
    if (!bench::waitUntil([&] { return page->cards().size() == MobileNoteController::pageSize && controller->allTotalText; })) {
        state.SkipWithError("the first page did not come");
        return;
    }
    // Loads page after page until at least 200 notes are held, waiting each time until the view
    // has a card for every note. From 20 notes, at 20 a page, that takes nine loads.
    while (controller->notes.size() < kScrollCards) {
        test::run(controller->loadMore());
        bench::waitUntil([&] { return page->cards().size() == controller->notes.size(); }, 5000);
    }
    bench::settle();
    QScrollBar *bar = page->scrollArea()->verticalScrollBar();
    QWidget *viewport = page->scrollArea()->viewport();
    // Loads begun while the list was being filled don't count; the check after the loop looks at
    // the difference from here.
    const std::uint64_t loadsBefore = controller->previewScheduler->startedLoads();
    int frames = 0;
    double worst = 0;
    for (auto _ : state) {
        // One frame of a fling: the list moves 24 pixels and paints.
        const int next = bar->value() + 24 > bar->maximum() ? 0 : bar->value() + 24;
        QElapsedTimer t;
        t.start();
        const double cpu = bench::threadSeconds();
        bar->setValue(next);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // repaint() paints before it returns, where update() would only queue the paint and leave
        // it out of the measured time.
        viewport->repaint();
        const double seconds = double(t.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        worst = std::max(worst, seconds);
        state.counters["ui_cpu_ms"] = (bench::threadSeconds() - cpu) * 1000;
        ++frames;
        // The frames of a fling come one after another, before the list's end-of-scroll timer.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
    }
    const std::uint64_t started = controller->previewScheduler->startedLoads() - loadsBefore;
    state.counters["cards"] = double(page->cards().size());
    state.counters["worst_ms"] = worst * 1000;
    state.counters["loads_started_while_scrolling"] = double(started);
    // The benchmark fails on a single load begun during the scroll, however fast the frames were.
    if (started != 0)
        state.SkipWithError("a preview load started while the list scrolled");
    window.reset();
    bench::settle();
}
// The 200 frames cover at most 200 × 24 = 4,800 pixels of list.
BENCHMARK(BM_MobileNoteScrollFrameThrough200PendingCards)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// Opens the export screen once and times nothing but the capture, which repeats on the same view.
void BM_MobileNoteExportOf200BlocksToPng(benchmark::State &state) {
    MobileNoteBenchSpace &s = MobileNoteBenchSpace::instance();
    auto *controller = new MobileNoteExportController(s.exportNoteId);
    auto *view = new MobileNoteExportView(controller);
    controller->setParent(view);
    std::unique_ptr<QWidget> window = mobileNoteBenchWindow(view);
    if (!bench::waitUntil([&] { return view->shownState() == u"options"; })) {
        state.SkipWithError("the export screen did not load");
        return;
    }
    // Pattern and watermark are set and laid out before the loop, so each capture draws them but
    // none pays for applying them.
    controller->updatePatternType(PatternType::grid);
    controller->updateWatermark(QStringLiteral("来自 Zorvline"));
    bench::settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    qint64 bytes = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const double cpu = bench::threadSeconds();
        const QByteArray png = MobileNoteExportController::captureRegionPng(view->region(), 3.0);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        state.counters["ui_cpu_ms"] = (bench::threadSeconds() - cpu) * 1000;
        bytes = png.size();
        if (png.isEmpty())
            state.SkipWithError("no picture");
    }
    // Read before the window is reset, because the region belongs to the view that goes with it.
    state.counters["region_height"] = view->region()->height();
    state.counters["png_kb"] = double(bytes) / 1024;
    window.reset();
    bench::settle();
}
BENCHMARK(BM_MobileNoteExportOf200BlocksToPng)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    zorv::settleAllocatorBounds();
    // The platform is chosen when QApplication is constructed, so the variable has to be set
    // earlier. A value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Built before the benchmark library reads the arguments: Qt takes out the options it knows,
    // and the library parses what remains.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Has to run before main returns, while app still exists.
    MobileNoteBenchSpace::holder().reset();
    return 0;
}
