// The note views on large content: the block-editor outline rebuilt over 2,000 headings
// on an editor change (target: under 4 ms); a stored note of 10,000 blocks opened in the
// desktop view until its editor first paints (target: under 500 ms); the note fields of a
// 5,000-node mind map generated (target: under 50 ms).
#include "bench_space.h"

#include "features/note/service/note_service.h"
#include "parts/editor/mindmap/zorv_mind_content_controller.h"
#include "parts/editor/provider/zorv_note_provider.h"
#include "parts/editor/richtext/zorv_rich_content_controller.h"
#include "parts/editor/richtext/zorv_rich_content_view.h"
#include "parts/editor/widget/outline_controller.h"
#include "zorv_mindmap/controller/mind_map_controller.h"
#include "zorv_mindmap/data/mind_document.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/codec/rich_text_json_codec.h"
#include "zorv_richtext/inline_node.h"
#include "zorv_richtext/rich_text_document.h"
#include "zorv_richtext/widgets/zorv_rich_text_editor.h"
#include "zorv_ui/mvc_view.h"
#include "zorvline_shared/process_memory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

using namespace zorv;

namespace {

// 2,000 headings of levels 1 to 4 between body paragraphs, part of them expanded.
class OutlineBenchEditor : public OutlineEditSource {
public:
    OutlineBenchEditor() {
        for (int i = 0; i < 6000; ++i) {
            // Every third block is a heading, and the levels run 1, 2, 3, 4 and start over: block
            // 0 has level 1, block 3 level 2, block 9 level 4, block 12 level 1 again. Level 0
            // marks body text.
            const int level = i % 3 == 0 ? 1 + (i / 3) % 4 : 0;
            _levels.push_back(level);
            _texts.push_back(level ? QStringLiteral("第 %1 节 Heading").arg(i) : QStringLiteral("正文段落 %1").arg(i));
        }
    }
    // Nothing in the text changes; the notification alone makes the listening outline work.
    void changed() { notifyListeners(); }
    std::vector<OutlineTextBlock> textBlocks() const override {
        std::vector<OutlineTextBlock> out;
        out.reserve(_levels.size());
        // A block is identified by the address of its entry in _levels, which indexOfBlock turns
        // back into a position.
        for (std::size_t i = 0; i < _levels.size(); ++i)
            out.push_back({&_levels[i], _levels[i], _texts[i]});
        return out;
    }
    int indexOfBlock(const void *block) const override {
        // Pointer subtraction gives the index, so &_levels[7] becomes 7. It holds only for
        // addresses from textBlocks, and only while _levels is not reallocated; the constructor is
        // the one place that appends.
        return int(static_cast<const int *>(block) - _levels.data());
    }
    void jumpToLine(int) override {}
    void moveCursorToBlockEnd(int) override {}

private:
    std::vector<int> _levels;
    std::vector<QString> _texts;
};

void BM_OutlineRebuildOver2000Headings(benchmark::State &state) {
    // Declared before the outline, so the editor is still alive when the outline is destroyed.
    OutlineBenchEditor editor;
    OutlineController outline;
    outline.setEditController(&editor);
    // Every other top-level heading and its first child open, as after some use.
    for (std::size_t i = 0; i < outline.outlineRoots.size(); i += 2) {
        outline.outlineRoots[i]->isExpanded = true;
        if (!outline.outlineRoots[i]->children.empty())
            outline.outlineRoots[i]->children.front()->isExpanded = true;
    }
    // The flags above were set directly on the nodes, so the flat list has to be built again to
    // take them in.
    outline.buildExpandedList();
    for (auto _ : state) {
        // No event loop runs in this loop, so the figure holds just the work done inside the
        // notification.
        editor.changed();
        benchmark::DoNotOptimize(outline.expandedList.size());
    }
    state.counters["headings"] = double(outline.headings.size());
    state.counters["visible"] = double(outline.expandedList.size());
}
BENCHMARK(BM_OutlineRebuildOver2000Headings)->Unit(benchmark::kMillisecond);

// Waits for the first paint of a widget's viewport.
class NoteBenchPaintWatch : public QObject {
public:
    // Never reset, so each opening uses a watch of its own.
    bool painted = false;

protected:
    // The filter sees the event before the viewport does and returns false, so the painting still
    // happens. The waiting loop tests the flag after processEvents returns, when that paint has
    // been handled.
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

QString noteBenchTenThousandBlocks() {
    std::vector<richtext::BlockPtr> blocks;
    blocks.reserve(10000);
    for (int i = 0; i < 10000; ++i) {
        const QString id = QStringLiteral("b%1").arg(i);
        // Gives 400 headings among the 10,000 blocks, with levels cycling through 1 to 3: block 0
        // has level 1, block 25 level 2, block 50 level 3, block 75 level 1.
        if (i % 25 == 0) {
            richtext::BlockAttributes a;
            a.level = 1 + (i / 25) % 3;
            blocks.push_back(richtext::TextBlockNode::create(id, richtext::BlockType::heading,
                                                             richtext::InlineList({richtext::TextRun::create(QStringLiteral("第 %1 节").arg(i))}), a));
        } else {
            blocks.push_back(richtext::TextBlockNode::paragraph(
                id, richtext::InlineList({richtext::TextRun::create(
                        QStringLiteral("第 %1 段：中文与 Latin words 混排的正文，长度足以换行显示。").arg(i))})));
        }
    }
    return richtext::RichTextJsonCodec::encode(*richtext::RichTextDocument::create(1, std::move(blocks)));
}

void BM_OpenTenThousandBlockNoteToFirstPaint(benchmark::State &state) {
    bench::BenchSpace space;
    ZorvNote note;
    note.title = QStringLiteral("大笔记");
    note.noteType = QStringLiteral("richtext");
    note.noteContent = noteBenchTenThousandBlocks();
    // The note is created once, before the loop; each round opens this stored record with a new
    // provider, controller and view.
    const std::optional<ZorvNote> stored = test::run(NoteServiceImpl::getInstance(space.id).createNote(note));
    bench::settle();
    for (auto _ : state) {
        QElapsedTimer clock;
        // Started before the provider exists, so building the provider, controller and view all
        // count.
        clock.start();
        auto provider = std::make_shared<ZorvNoteProvider>(*stored, std::nullopt, space.id);
        ZorvRichContentController::Options options;
        options.saveOnDispose = false;
        auto *controller = new ZorvRichContentController(provider, options);
        auto *view = new ZorvRichContentView(controller);
        view->resize(1200, 800);
        view->show();
        NoteBenchPaintWatch watch;
        bool watching = false;
        // Gives up after ten seconds, so a view that never paints cannot hang the run; such a
        // round is recorded at about ten seconds.
        while (!watch.painted && clock.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            // The editor may not exist yet when the view is shown, so it is looked for after each
            // batch of events and the filter is installed once.
            if (!watching && view->editor()) {
                view->editor()->viewport()->installEventFilter(&watch);
                // Asks for a paint now that the filter is in place. A paint that came earlier went
                // unseen, and without this request the loop could wait for one that never comes.
                view->editor()->viewport()->update();
                watching = true;
            }
        }
        // Manual time is given in seconds: 250,000,000 ns becomes 0.25. The deletions and settling
        // that follow are left out of the figure.
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        // The view was built on the controller, so it goes first.
        delete view;
        delete controller;
        bench::settle();
    }
}
BENCHMARK(BM_OpenTenThousandBlockNoteToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_GenerateMindNoteOf5000Nodes(benchmark::State &state) {
    bench::BenchSpace space;
    mindmap::MindDocument document;
    std::vector<QString> uuids;
    for (int i = 0; i < 5000; ++i) {
        auto info = std::make_shared<mindmap::MindNodeInfo>();
        info->content = QStringLiteral("节点 %1 Node").arg(i);
        // Each node has up to six children: nodes 1 to 6 hang under node 0, 7 to 12 under node 1,
        // 4999 under node 833. The parent's index is always smaller, so its uuid is already in the
        // list. Node 0 keeps no parent.
        if (i > 0)
            info->parentId = uuids[(i - 1) / 6];
        uuids.push_back(info->uuid);
        document.nodes.push_back(info);
    }
    document.primaryRootId = uuids.front();
    ZorvNote note;
    note.title = QStringLiteral("节点 0 Node");
    note.noteType = QStringLiteral("mindmap");
    note.noteContent = QString::fromStdString(document.toJsonText());
    const std::optional<ZorvNote> stored = test::run(NoteServiceImpl::getInstance(space.id).createNote(note));
    auto provider = std::make_shared<ZorvNoteProvider>(*stored, std::nullopt, space.id);
    ZorvMindContentController controller(provider);
    ui::MvcView view(&controller);
    view.show();
    // The mind map controller may appear only after some events have run, so this waits for it for
    // up to 500 turns. The node counter at the end dereferences it.
    for (int i = 0; i < 500 && !controller.mindMapController(); ++i)
        bench::settle();
    for (auto _ : state)
        test::run(controller.generateMindNote());
    // Should read 5000, which confirms that the whole map was loaded while it was timed.
    state.counters["nodes"] = double(controller.mindMapController()->root()->getNodeList().size());
}
BENCHMARK(BM_GenerateMindNoteOf5000Nodes)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    zorv::settleAllocatorBounds();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Created ahead of the benchmarks, which show widgets and run its event loop.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
