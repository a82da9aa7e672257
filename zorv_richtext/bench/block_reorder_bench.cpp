// Block reorder in the editor view: one frame of a drag held by a row's handle over 10,000
// blocks (the pointer move, the drop target and its line, the preview, the paint), and moving a
// heading's section of 1,000 blocks to another boundary, with the view's share of the frame
// (rebuild, layout and paint after the command) counted apart from the command.
#include "editor_bench_fixture.h"
#include "richtext_fixtures.h"
#include "testsupport/bench_main.h"
#include "widgets/block_actions.h"
#include "widgets/row/row_chrome.h"
#include "widgets/zorv_rich_text_editor_p.h"
#include "zorv_richtext/controller/zorv_outline_controller.h"
#include "zorv_richtext/widgets/object_block_action.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <benchmark/benchmark.h>

#include <algorithm>

using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

BlockPtr reorderHeading(const QString &id) {
    BlockAttributes attributes;
    attributes.level = 2;
    return TextBlockNode::create(id, BlockType::heading, runs({QStringLiteral("第 %1 节").arg(id)}), attributes);
}

BlockRowChrome *reorderChrome(ZorvRichTextEditor &editor, const QString &id) {
    const auto &rows = editor.privateState().rows;
    const auto it = rows.find(id);
    return it == rows.end() ? nullptr : dynamic_cast<BlockRowChrome *>(it->second.node.get());
}

QPoint reorderViewportPoint(ZorvRichTextEditor &editor, const QString &id, QPointF local) {
    BlockRowChrome *chrome = reorderChrome(editor, id);
    const auto geometry = chrome ? chrome->box()->renderBox() : std::nullopt;
    return geometry ? editor.viewport()->mapFromGlobal(geometry->localToGlobal(local)).toPoint() : QPoint();
}

void BM_DragReorderFrame(benchmark::State &state) {
    ShownEditorBench bench(paragraphs(int(state.range(0))));
    ZorvRichTextEditor &editor = *bench.editor;
    QWidget *viewport = editor.viewport();
    const auto send = [viewport](QEvent::Type type, const QPoint &at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, viewport->mapToGlobal(at), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &event);
    };
    BlockRowChrome *dragged = reorderChrome(editor, QStringLiteral("b3"));
    if (!dragged) {
        state.SkipWithError("row b3 not built");
        return;
    }
    const QPoint from = reorderViewportPoint(editor, QStringLiteral("b3"), dragged->handleRect().center());
    send(QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, from + QPoint(0, 20), Qt::NoButton, Qt::LeftButton);
    bench.settle();
    // The pointer wanders over the rows of the viewport, a few pixels a frame.
    const int top = 20;
    const int bottom = viewport->height() - 20;
    double worst = 0;
    int y = from.y();
    int step = 7;
    for (auto _ : state) {
        y += step;
        if (y > bottom || y < top) {
            step = -step;
            y += 2 * step;
        }
        QElapsedTimer clock;
        clock.start();
        send(QEvent::MouseMove, QPoint(from.x() + 200, y), Qt::NoButton, Qt::LeftButton);
        editor.flushFrames();
        QCoreApplication::processEvents(); // the line's and the preview's paints
        worst = std::max(worst, clock.nsecsElapsed() / 1e6);
    }
    BlockRowChrome *after = reorderChrome(editor, QStringLiteral("b3"));
    if (!after || !after->handle() || !after->handle()->isDragging())
        state.SkipWithError("the drag did not run");
    send(QEvent::MouseButtonRelease, QPoint(from.x() + 200, y), Qt::LeftButton, Qt::NoButton);
    state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_DragReorderFrame)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(400);

// Two sections of the given size after a paragraph; each step moves the section at 1 after the
// other one, so the document alternates between two orders.
void BM_MoveHeadingSection(benchmark::State &state) {
    const int body = int(state.range(0));
    std::vector<BlockPtr> blocks{para(QStringLiteral("intro"), QStringLiteral("开头"))};
    for (const char *section : {"a", "b"}) {
        blocks.push_back(reorderHeading(QString::fromLatin1(section)));
        for (int i = 0; i < body; ++i)
            blocks.push_back(para(QStringLiteral("%1%2").arg(QLatin1String(section)).arg(i),
                                  QStringLiteral("段落 %1").arg(i)));
    }
    blocks.push_back(para(QStringLiteral("outro"), QStringLiteral("结尾")));
    std::unique_ptr<ZorvOutlineController> outline;
    ShownEditorBench bench(std::move(blocks), [&outline](ZorvRichTextEditorSettings &s) {
        outline = std::make_unique<ZorvOutlineController>(*s.controller);
        s.outlineController = outline.get();
    });
    ZorvRichTextEditor::Private &p = bench.editor->privateState();
    const int boundary = 1 + 2 * (body + 1);
    double commandMs = 0, viewMs = 0, worstView = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        handleObjectBlockAction(p, ObjectBlockActionIntent{ObjectBlockAction::moveDown, 1, BlockReorderDropRequest{boundary}});
        const double command = clock.nsecsElapsed() / 1e6;
        bench.editor->flushFrames();
        const double view = clock.nsecsElapsed() / 1e6 - command;
        commandMs += command;
        viewMs += view;
        worstView = std::max(worstView, view);
    }
    if (bench.controller.document()->block(1)->type() != BlockType::heading)
        state.SkipWithError("the section did not move");
    state.counters["command_ms"] = benchmark::Counter(commandMs, benchmark::Counter::kAvgIterations);
    state.counters["view_ms"] = benchmark::Counter(viewMs, benchmark::Counter::kAvgIterations);
    state.counters["worst_view_ms"] = worstView;
    outline->dispose();
}
BENCHMARK(BM_MoveHeadingSection)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(60);

} // namespace

int main(int argc, char **argv) { return zorv::test::runBenchmarks<QApplication>(argc, argv); }
