// The phone note detail on a large note: a stored rich-text note of 2,000 blocks opened in the
// detail page at 390 x 844 until its editor first paints (target: under 150 ms). Wall time is
// the figure; the UI thread's CPU time is reported beside it.
#include "bench_space.h"

#include "core/config/config_service.h"
#include "features/note/service/note_service.h"
#include "core/space/space_config_service.h"
#include "features/note/mobile/detail/mobile_note_detail_controller.h"
#include "features/note/mobile/detail/mobile_note_detail_view.h"
#include "parts/editor/richtext/zorv_mobile_rich_content_view.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/codec/rich_text_json_codec.h"
#include "zorv_richtext/inline_node.h"
#include "zorv_richtext/rich_text_document.h"
#include "zorv_richtext/widgets/zorv_rich_text_editor.h"
#include "zorvline_shared/process_memory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <benchmark/benchmark.h>

#include <vector>

using namespace zorv;

namespace {

// Tells when the widget it is installed on gets a paint event. The flag is never cleared, so each
// iteration uses a new watch.
class DetailBenchPaintWatch : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            painted = true;
        // Letting the event through means the viewport still paints. The filter runs just before
        // that painting, which is finished by the time processEvents() returns to the waiting
        // loop.
        return false;
    }
};

// Makes every 20th block a heading and the rest paragraphs; 2,000 blocks give 100 headings and
// 1,900 paragraphs.
QString detailBenchBlocks(int count) {
    std::vector<richtext::BlockPtr> blocks;
    blocks.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString id = QStringLiteral("b%1").arg(i);
        if (i % 20 == 0) {
            richtext::BlockAttributes a;
            // Levels cycle through 1, 2 and 3: block 0 gets 1, block 20 gets 2, block 40 gets 3
            // and block 60 gets 1 again.
            a.level = 1 + (i / 20) % 3;
            blocks.push_back(richtext::TextBlockNode::create(
                id, richtext::BlockType::heading,
                richtext::InlineList({richtext::TextRun::create(QStringLiteral("第 %1 节 计划").arg(i))}), a));
        } else {
            blocks.push_back(richtext::TextBlockNode::paragraph(
                id, richtext::InlineList({richtext::TextRun::create(
                        QStringLiteral("第 %1 段：手机上的笔记正文，中文与 Latin words 混排，长度足以在窄屏上换行。").arg(i))})));
        }
    }
    return richtext::RichTextJsonCodec::encode(*richtext::RichTextDocument::create(1, std::move(blocks)));
}

// Stores the note once, then builds a new controller and view for it in each iteration. The space
// is local here, so it ends with the function and main has nothing to release.
void BM_PhoneDetailOpensA2000BlockNoteToFirstPaint(benchmark::State &state) {
    bench::BenchSpace space;
    configService().writeConfig<QString>(SpaceConfigService::kCurrentSpaceKey, space.id);
    test::run(SpaceConfigService::instance().updateCurrentSpace(space.id));
    ZorvNote note;
    note.title = QStringLiteral("两千段的笔记");
    note.noteType = QStringLiteral("richtext");
    note.noteContent = detailBenchBlocks(2000);
    const std::optional<ZorvNote> stored = test::run(NoteServiceImpl::getInstance(space.id).createNote(note));
    bench::settle();
    double cpu = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const double cpuStart = bench::threadSeconds();
        auto *controller = new MobileNoteDetailController(stored->uuid);
        auto *view = new MobileNoteDetailView(controller);
        controller->setParent(view);
        view->resize(390, 844);
        view->show();
        DetailBenchPaintWatch watch;
        QWidget *watched = nullptr;
        // Ends at the first paint or after 10 seconds, so an editor that never paints can't hang
        // the run.
        while (!watch.painted && clock.elapsed() < 10000) {
            // The 5 ms limit returns control often, so the editor is noticed soon after it is
            // created.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            // The editor isn't expected to exist at once. The cast gives null for a missing view
            // or one of another type, and the next pass looks again.
            auto *rich = qobject_cast<ZorvMobileRichContentView *>(view->editorView());
            if (!watched && rich && rich->editor()) {
                // Watches the viewport, not the editor, because a scroll area's content is painted
                // there. The test on watched keeps the filter from being installed twice.
                watched = rich->editor()->viewport();
                watched->installEventFilter(&watch);
                // Asks for a paint after the filter is in place; otherwise one that had already
                // happened would leave the loop waiting.
                watched->update();
            }
        }
        // Taken before the teardown, so deleting the view isn't part of the figure.
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        cpu += bench::threadSeconds() - cpuStart;
        if (watched)
            watched->removeEventFilter(&watch);
        // Also deletes the controller, which is the view's child.
        delete view;
        bench::settle();
        bench::settle();
    }
    // CPU time is summed over the iterations and averaged here: 0.84 s over 7 iterations is
    // reported as 120 ms.
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000.0 / double(state.iterations()));
}
// A fixed count keeps the library from calling the function again to estimate one, which would
// store the large note anew.
BENCHMARK(BM_PhoneDetailOpensA2000BlockNoteToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

} // namespace

int main(int argc, char **argv) {
    zorv::settleAllocatorBounds();
    // Must come before the QApplication, which picks its platform at construction; a platform set
    // by the caller wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
