// The version history: a note of 2,000 versions listed and painted in the dialog
// (target 200 ms), a keystroke in its search to the repainted list (16 ms), and a
// switch to a version of 1 MB of text, change summary included, to the painted pane
// (50 ms), for a rich-text version and for one shown as text.
#include "bench_space.h"
#include "testsupport/bench_main.h"
#include "features/note/service/note_service.h"
#include "core/space/space_util.h"
#include "features/note/ui/history/desktop_note_history_controller.h"
#include "features/note/desktop/history/desktop_note_history_dialog.h"
#include "features/note/desktop/history/desktop_note_history_record_preview.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/codec/rich_text_json_codec.h"
#include "zorv_richtext/inline_node.h"
#include "zorv_richtext/rich_text_document.h"
#include "zorvline_local/local_zorv_note_service.h"
#include "zorvline_shared/process_memory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

using namespace zorv;

namespace {

// Used both to make the versions and to check that all of them were listed, so the two can't drift
// apart.
constexpr int kHistoryVersions = 2000;

bool historyBenchWait(const std::function<bool()> &done) {
    QElapsedTimer t;
    t.start();
    // The condition is tested before the clock, so one that already holds returns without running
    // any events, and one met during the last pass still counts after 20 s. A false result means
    // the time ran out.
    while (!done()) {
        if (t.elapsed() > 20000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// One note saved 2,000 times, each save a version with its title, tags and text.
struct HistoryBenchSpace {
    bench::BenchSpace space;
    ZorvNote note;
    HistoryBenchSpace() {
        configService().writeConfig<QString>(SpaceConfigService::kCurrentSpaceKey, space.id);
        NoteServiceImpl &notes = NoteServiceImpl::getInstance(space.id);
        note.noteType = QStringLiteral("richtext");
        for (int i = 0; i < kHistoryVersions; ++i) {
            // The number in the title decides what the search cases find: of 0 to 1999, "版本 19" is
            // in 111 titles (19, 190-199, 1900-1999) and "版本 199" in 11 (199, 1990-1999).
            note.title = QStringLiteral("版本 %1 · 项目周报与会议纪要").arg(i);
            note.tags = i % 3 ? QStringLiteral("工作,周报") : QStringLiteral("阅读");
            note.textContent = QStringLiteral("第 %1 次保存：本周完成了同步模块的冲突合并。").arg(i);
            note.noteContent = note.textContent;
            // The first save creates the note and takes back the stored one, whose uuid the 1,999
            // updates then carry. Without it they would not add versions to the same note.
            if (i == 0)
                note = *test::run(notes.createNote(note));
            else
                test::run(notes.updateNote(note));
        }
        note = *test::run(notes.queryNoteByUuid(note.uuid));
    }
    // Kept apart from instance() so that main can drop the space without building it first when no
    // case has used it.
    static std::unique_ptr<HistoryBenchSpace> &holder() {
        static std::unique_ptr<HistoryBenchSpace> s;
        return s;
    }
    // Built on first use. The cases call this before their timing loop, so the 2,000 saves are in
    // no measured time.
    static HistoryBenchSpace &instance() {
        if (!holder())
            holder() = std::make_unique<HistoryBenchSpace>();
        return *holder();
    }
};

// The dialog's card in a shown window of the size the program opens with.
struct HistoryBenchDialog {
    QWidget window;
    DesktopNoteHistoryController *controller;
    DesktopNoteHistoryDialog *dialog;
    HistoryBenchDialog(const ZorvNote &note, const QString &spaceId) {
        window.resize(1200, 800);
        controller = new DesktopNoteHistoryController(note, note.uuid, spaceId);
        QWidget *card = DesktopNoteHistoryDialog::makeCard(controller);
        // The card becomes a child of the window, which therefore deletes it. It is placed before
        // window.show(), because a child added to a visible window would need a show() of its own.
        card->setParent(&window);
        card->setGeometry(60, 40, 1080, 720);
        dialog = card->findChild<DesktopNoteHistoryDialog *>();
        window.show();
    }
    bool listed() const {
        // Comparing the row count with the controller's filtered list rules out the moment when
        // the data has come but the dialog still shows the old rows. An empty loaded list passes
        // too, so the opening case also asks for the full count.
        return controller->hasLoaded() && !controller->isLoading() &&
               dialog->versionList()->records().size() == controller->filteredHistoryList().size() &&
               dialog->versionList()->isVisible();
    }
    // grab() draws the window and its children at once, without waiting for paint events, and
    // DoNotOptimize keeps the result from being discarded.
    void paint() { benchmark::DoNotOptimize(window.grab()); }
};

void BM_NoteHistory2000VersionsListedAndPainted(benchmark::State &state) {
    HistoryBenchSpace &space = HistoryBenchSpace::instance();
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        auto page = std::make_unique<HistoryBenchDialog>(space.note, space.space.id);
        if (!historyBenchWait([&] { return page->listed() && page->controller->historyList().size() == kHistoryVersions; }))
            state.SkipWithError("the versions did not come");
        page->paint();
        // The library expects seconds. With manual time this value is the one reported, so it is
        // taken before the page is torn down.
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        page.reset();
        bench::settle();
        state.ResumeTiming();
    }
    state.counters["versions"] = kHistoryVersions;
}
BENCHMARK(BM_NoteHistory2000VersionsListedAndPainted)->UseManualTime()->Unit(benchmark::kMillisecond);

// Paint events reaching a widget, counted.
class HistoryBenchPaints : public QObject {
public:
    explicit HistoryBenchPaints(QWidget *watched) { watched->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            ++count;
        // Returning false passes the event on, so the widget still paints while it is being
        // counted.
        return false;
    }
};

// A keystroke that keeps the selected version (the newest matches both keywords): the
// controller filters, the dialog rebuilds and the window repaints what changed, as the
// event loop does it; the version's preview stays as it was.
void BM_NoteHistorySearchKeystrokeToRepaintedDialog(benchmark::State &state) {
    HistoryBenchSpace &space = HistoryBenchSpace::instance();
    HistoryBenchDialog page(space.note, space.space.id);
    // The preview of the selected version must have come as well, or its loading would run into
    // the first keystrokes.
    historyBenchWait([&] { return page.listed() && !page.controller->isDetailLoading() && page.dialog->recordPreview(); });
    page.paint();
    bench::settle();
    // A scroll area paints its rows on the viewport, so that is the widget to watch. Both counters
    // start after the first paint has settled, which keeps the opening out of them.
    HistoryBenchPaints listPaints(page.dialog->versionList()->viewport());
    HistoryBenchPaints previewPaints(page.dialog->recordPreview());
    const QString keywords[] = {QStringLiteral("版本 19"), QStringLiteral("版本 199")};
    int k = 0;
    for (auto _ : state) {
        // Two keywords take turns, so every keystroke changes the filter and causes a rebuild.
        const QString keyword = keywords[k++ % 2];
        const int builds = page.dialog->buildCount();
        const int painted = listPaints.count;
        QElapsedTimer t;
        t.start();
        page.controller->updateSearchKeyword(keyword);
        // Both counts must pass the values noted before the keystroke: a rebuild alone doesn't
        // mean the rows have reached the screen.
        if (!historyBenchWait([&] { return page.dialog->buildCount() > builds && listPaints.count > painted; }))
            state.SkipWithError("the list was not repainted");
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        // Any loading the keystroke started is waited for outside the measured time, so it can't
        // slow the next one.
        historyBenchWait([&] { return !page.controller->isDetailLoading(); });
        state.ResumeTiming();
    }
    state.counters["previewPaints"] = previewPaints.count;
    // This is the count for the last keyword typed, not a sum over the iterations.
    state.counters["matches"] = double(page.controller->filteredHistoryList().size());
}
BENCHMARK(BM_NoteHistorySearchKeystrokeToRepaintedDialog)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same keystroke with the whole dialog drawn again afterwards (the figure of a window grab).
void BM_NoteHistorySearchKeystrokeThenWholeDialogGrab(benchmark::State &state) {
    HistoryBenchSpace &space = HistoryBenchSpace::instance();
    HistoryBenchDialog page(space.note, space.space.id);
    historyBenchWait([&] { return page.listed() && !page.controller->isDetailLoading() && page.dialog->recordPreview(); });
    page.paint();
    const QString keywords[] = {QStringLiteral("版本 19"), QStringLiteral("版本 199")};
    int k = 0;
    for (auto _ : state) {
        const QString keyword = keywords[k++ % 2];
        const int builds = page.dialog->buildCount();
        QElapsedTimer t;
        t.start();
        page.controller->updateSearchKeyword(keyword);
        // Waiting for the rebuild is enough here, since the grab that follows draws the list
        // itself.
        if (!historyBenchWait([&] { return page.dialog->buildCount() > builds; }))
            state.SkipWithError("the dialog did not rebuild");
        page.paint();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_NoteHistorySearchKeystrokeThenWholeDialogGrab)->UseManualTime()->Unit(benchmark::kMillisecond);

// About 1 MB of text in 5,000 paragraphs; the note differs in its middle.
QString historyBenchParagraph(int i) {
    // With a four-digit number a paragraph is about 107 UTF-16 units, so 5,000 of them take about
    // 1 MB in memory.
    return QStringLiteral("第 %1 段：数据首先保存在自己的设备上，同步只是锦上添花；离线时也要能完整地编辑与搜索。").arg(i) +
           QString(60, u'文');
}

void historyBenchSwitch(benchmark::State &state, bool richText) {
    HistoryBenchSpace &space = HistoryBenchSpace::instance();
    QStringList paragraphs;
    for (int i = 0; i < 5000; ++i)
        paragraphs << historyBenchParagraph(i);
    ZorvNoteRecord record;
    record.noteId = space.note.uuid;
    record.title = QStringLiteral("大版本");
    record.textContent = paragraphs.join(u'\n');
    // Both kinds carry the same plain text. The rich-text one also has it as encoded blocks p0 to
    // p4999, one for each paragraph, so text and document agree.
    if (richText) {
        using namespace richtext;
        std::vector<BlockPtr> blocks;
        for (int i = 0; i < paragraphs.size(); ++i)
            blocks.push_back(TextBlockNode::paragraph(QStringLiteral("p%1").arg(i), InlineList({TextRun::create(paragraphs[i])})));
        record.noteType = QStringLiteral("richtext");
        record.noteContent = RichTextJsonCodec::encode(*RichTextDocument::create(1, BlockVector(std::move(blocks))));
    } else {
        record.noteType = QStringLiteral("table"); // shown as text
    }
    // A copy, because the space's note is shared with the other cases and must keep its text.
    ZorvNote note = space.note;
    QStringList changed = paragraphs;
    // 2,500 equal paragraphs come before the change and 2,499 after it, so the difference lies far
    // from either end of the text.
    changed[2500] = QStringLiteral("这一段在当前版本里改写了。");
    note.textContent = changed.join(u'\n');
    QWidget window;
    window.resize(1200, 800);
    window.show();
    for (auto _ : state) {
        record.uuid = newUuidText(); // a version not seen before: its summary is computed
        QElapsedTimer t;
        t.start();
        auto *pane = new DesktopNoteHistoryRecordPreview(record, note, space.space.id, &window);
        pane->setGeometry(400, 60, 740, 620);
        // The window is already visible, so the new pane has to be shown explicitly.
        pane->show();
        // A large document is read on a worker: the switch ends when its content is shown.
        if (!historyBenchWait([pane] { return !pane->isContentLoading(); }))
            state.SkipWithError("the document was not read");
        benchmark::DoNotOptimize(window.grab());
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        // The checks come after the time is taken. They fail the run if the pane compared nothing
        // or showed a rich-text version in another mode, since the figure would then be for
        // different work.
        if (!pane->diffSummary().hasComparableContent)
            state.SkipWithError("no summary");
        if (richText && pane->mode() != DesktopNoteHistoryRecordPreview::Mode::richText)
            state.SkipWithError("not shown as rich text");
        // The pane is a child of a window that lives through all iterations; left there, old panes
        // would pile up and be drawn in each later grab.
        delete pane;
        bench::settle();
        state.ResumeTiming();
    }
    state.counters["chars"] = double(record.textContent->size());
}

void BM_NoteHistorySwitchTo1MBRichTextVersion(benchmark::State &state) { historyBenchSwitch(state, true); }
BENCHMARK(BM_NoteHistorySwitchTo1MBRichTextVersion)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_NoteHistorySwitchTo1MBTextVersion(benchmark::State &state) { historyBenchSwitch(state, false); }
BENCHMARK(BM_NoteHistorySwitchTo1MBTextVersion)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_NoteHistoryDiffSummaryOf1MB(benchmark::State &state) {
    QStringList paragraphs;
    for (int i = 0; i < 5000; ++i)
        paragraphs << historyBenchParagraph(i);
    ZorvNoteRecord record;
    record.textContent = paragraphs.join(u'\n');
    ZorvNote note;
    // Changed after the record's text was joined, so the record keeps the original paragraph and
    // the note alone differs.
    paragraphs[2500] = QStringLiteral("改写");
    note.textContent = paragraphs.join(u'\n');
    for (auto _ : state)
        benchmark::DoNotOptimize(DesktopNoteHistoryDiffSummary::estimate(note, record));
}
BENCHMARK(BM_NoteHistoryDiffSummaryOf1MB)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    zorv::settleAllocatorBounds();
    // Resetting an empty holder does nothing, so this also works when the chosen cases never made
    // the space.
    return zorv::test::runBenchmarks<QApplication>(argc, argv, [] { HistoryBenchSpace::holder().reset(); });
}
