// The block editor on screen: the first painted frame of a 10,000-block note, a scroll frame
// through it, a drag-selection frame over 5,000 blocks (a real mouse move to the painted
// frame), a keystroke in a cell of a 100 x 20 table and of a 2,000-row table to the painted
// frame, copying 10,000
// blocks to the clipboard with the copy cache, and pasting 1 MB of plain text in 200,000 lines.
#include "large_note.h"
#include "shown_editor.h"
#include "testsupport/bench_main.h"
#include "testsupport/run_task.h"
#include "zorv_editor/copy_service.h"
#include "zorv_editor/doc_utils.h"
#include "zorv_editor/editor/crdt/ys_cursor.h"
#include "zorv_editor/editor/crdt/ys_edit_controller.h"
#include "zorv_editor/editor/edit_theme.h"
#include "zorv_editor/editor/utils/copy_utils.h"
#include "zorv_editor/widgets/zorv_edit_widget.h"
#include "zorvline_shared/log_util.h"

#include "crdt/crdt.h"
#include "zorvline_shared/process_memory.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

#include <memory>

using namespace zorv::editor;
using zorv::editor::bench::ShownEditor;

namespace {

const std::string &viewNote(int blocks) {
    static std::map<int, std::string> notes;
    auto found = notes.find(blocks);
    if (found == notes.end())
        found = notes.emplace(blocks, bench::largeNote(blocks)).first;
    return found->second;
}

// A note of a few paragraphs around a table of `rows` x `cols` text cells.
std::string viewTableNote(int rows, int cols) {
    std::string out = R"([{"type":"text","level":0,"text":"表格之前"},{"type":"table","level":0,"rows":[)";
    for (int r = 0; r < rows; ++r) {
        out += r ? ",[" : "[";
        for (int c = 0; c < cols; ++c)
            out += (c ? "," : "") + std::string(R"({"type":"text","level":0,"text":"格 )") + std::to_string(r) + "," +
                   std::to_string(c) + R"("})";
        out += "]";
    }
    out += R"(]},{"type":"text","level":0,"text":"表格之后"}])";
    return out;
}

void BM_FirstPaint10k(benchmark::State &state) {
    int passes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto editor = std::make_unique<ShownEditor>(viewNote(10000), false);
        state.ResumeTiming();
        editor->open();
        state.PauseTiming();
        passes = editor->view->layoutPasses();
        editor.reset();
        state.ResumeTiming();
    }
    state.counters["passes"] = passes;
}
BENCHMARK(BM_FirstPaint10k)->Unit(benchmark::kMillisecond);

// One wheel step down (a real wheel event) to the painted frame; back to the top near the end.
void BM_ScrollFrame10k(benchmark::State &state) {
    ShownEditor editor(viewNote(10000));
    YsEditController &c = *editor.controller;
    const int passesBefore = editor.view->layoutPasses();
    const QPointF at(300, 300);
    for (auto _ : state) {
        QWheelEvent wheel(at, editor.view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(editor.view->viewport(), &wheel);
        editor.paint();
        state.PauseTiming();
        if (c.scrollOffset() + c.viewHeight >= c.getContentHeight() - 1) {
            c.scrollVertical(-c.scrollOffset());
            editor.settle();
        }
        state.ResumeTiming();
    }
    state.counters["passes"] = double(editor.view->layoutPasses() - passesBefore) / double(state.iterations());
}
BENCHMARK(BM_ScrollFrame10k)->Unit(benchmark::kMillisecond);

// The selection runs from the note's first block to the pointer in the middle of 5,000 blocks;
// each frame is a move of the held button to another line and the paint that follows.
void BM_DragSelectFrame5k(benchmark::State &state) {
    ShownEditor editor(viewNote(5000));
    YsEditController &c = *editor.controller;
    editor.mouse(QEvent::MouseButtonPress, QPointF(60, 30), Qt::LeftButton);
    editor.mouse(QEvent::MouseMove, QPointF(70, 30), Qt::LeftButton);
    editor.mouse(QEvent::MouseMove, QPointF(80, 300), Qt::LeftButton);
    // The middle of the note under the pointer.
    while (c.blockManager.getBlockByOffset(c.scrollOffset()) &&
           c.blockManager.indexOfBlockByBlock(*c.blockManager.getBlockByOffset(c.scrollOffset())) < 2500)
        c.scrollVertical(4000);
    editor.settle();
    const int passesBefore = editor.view->layoutPasses();
    int i = 0;
    for (auto _ : state) {
        editor.mouse(QEvent::MouseMove, QPointF(100 + (i % 7) * 30, 100 + (i % 20) * 30), Qt::LeftButton);
        editor.paint();
        ++i;
    }
    state.counters["passes"] = double(editor.view->layoutPasses() - passesBefore) / double(state.iterations());
    if (!c.selectState.hasSelect())
        state.SkipWithError("no selection");
    editor.mouse(QEvent::MouseButtonRelease, QPointF(100, 100), Qt::NoButton);
}
BENCHMARK(BM_DragSelectFrame5k)->Unit(benchmark::kMillisecond);

// A committed character in cell (50, 10) of a 100 x 20 table to the painted frame.
void BM_TypeInTableCell100x20(benchmark::State &state) {
    ShownEditor editor(viewTableNote(100, 20));
    YsEditController &c = *editor.controller;
    const auto place = [&] {
        c.ysTree().cursor = YsCursor::createTableCursor(c.ysTree(), 1, 50, 10, 2);
        c.ysTree().applyCursorToEditor();
        editor.settle();
    };
    place();
    int typed = 0;
    for (auto _ : state) {
        QInputMethodEvent event;
        event.setCommitString(QStringLiteral("字"));
        c.inputManager.inputMethodEvent(event);
        editor.paint();
        if (++typed % 100 == 0) {
            // Keeps the cell short: the typed text goes again, outside the measure.
            state.PauseTiming();
            c.undo();
            place();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_TypeInTableCell100x20)->Unit(benchmark::kMicrosecond);

// A committed character in cell (1000, 1) of a 2,000-row table of three columns to the laid-out
// and painted frame; the view builds only the cells near the viewport.
void BM_TypeInTableCell2000Rows(benchmark::State &state) {
    ShownEditor editor(viewTableNote(2000, 3));
    YsEditController &c = *editor.controller;
    const auto place = [&] {
        c.ysTree().cursor = YsCursor::createTableCursor(c.ysTree(), 1, 1000, 1, 2);
        c.ysTree().applyCursorToEditor();
        editor.settle();
    };
    place();
    const int passesBefore = editor.view->layoutPasses();
    int typed = 0;
    for (auto _ : state) {
        QInputMethodEvent event;
        event.setCommitString(QStringLiteral("字"));
        c.inputManager.inputMethodEvent(event);
        editor.paint();
        if (++typed % 100 == 0) {
            state.PauseTiming();
            c.undo();
            place();
            state.ResumeTiming();
        }
    }
    state.counters["passes"] = double(editor.view->layoutPasses() - passesBefore) / double(state.iterations());
    const auto &caret = c.cursorState.cursorPosition();
    if (!caret || !caret->block || caret->block->blockType() != BlockType::table)
        state.SkipWithError("the caret left the table");
}
BENCHMARK(BM_TypeInTableCell2000Rows)->Unit(benchmark::kMicrosecond);

// The whole note copied: the copy cache written, then the clipboard (HTML and plain text).
void BM_CopyAll10k(benchmark::State &state) {
    ShownEditor editor(viewNote(10000));
    for (auto _ : state)
        zorv::test::run(CopyUtils::copyAll(*editor.controller, false));
}
BENCHMARK(BM_CopyAll10k)->Unit(benchmark::kMillisecond);

// The first copy of the whole note after it opened (the views of the blocks not shown are not
// built yet).
void BM_CopyAllAfterOpening10k(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto editor = std::make_unique<ShownEditor>(viewNote(10000));
        state.ResumeTiming();
        zorv::test::run(CopyUtils::copyAll(*editor->controller, false));
        state.PauseTiming();
        editor.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CopyAllAfterOpening10k)->Unit(benchmark::kMillisecond);

// The selection of all 10,000 blocks copied as rich text.
void BM_CopySelect10k(benchmark::State &state) {
    ShownEditor editor(viewNote(10000));
    editor.controller->selectAll();
    if (!editor.controller->selectState.hasSelect())
        state.SkipWithError("nothing selected");
    for (auto _ : state)
        zorv::test::run(CopyUtils::copySelect(*editor.controller));
}
BENCHMARK(BM_CopySelect10k)->Unit(benchmark::kMillisecond);

// 1 MB of plain text in 200,000 lines pasted into an empty note, to the painted frame.
void BM_PastePlainText200kLines(benchmark::State &state) {
    QString text;
    text.reserve(1'000'000);
    for (int i = 0; i < 200'000; ++i) {
        text += QStringLiteral("line");
        if (i + 1 < 200'000)
            text += u'\n';
    }
    int blocks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto editor = std::make_unique<ShownEditor>(R"([{"type":"text","level":0,"text":""}])");
        YsEditController &c = *editor->controller;
        auto caret = c.blockManager.blocks.front()->getCursorPosition(TextPosition{0});
        caret.blockIndex = 0;
        c.updateCursor(caret, false, true);
        state.ResumeTiming();
        c.insertContent({}, text);
        editor->paint();
        state.PauseTiming();
        blocks = editor->controller->blockManager.count();
        editor.reset();
        state.ResumeTiming();
    }
    state.counters["bytes"] = double(text.toUtf8().size());
    state.counters["blocks"] = double(blocks);
}
BENCHMARK(BM_PastePlainText200kLines)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv) {
    zorv::settleAllocatorBounds();
    zorv::LogUtil::setSink([](const QString &) {});
    return zorv::test::runBenchmarks<QApplication>(argc, argv);
}
