// The block editor's floating UI: a typed "/" to the painted slash menu, the format toolbar's
// rebuild when the selection changes in a 5,000-block note (the toolbar's card and buttons for
// the laid-out blocks), and the formula dialog's preview of a 2 KB formula per keystroke.
#include "large_note.h"
#include "shown_editor.h"
#include "testsupport/bench_main.h"
#include "zorv_editor/editor/edit_float_tool_controller.h"
#include "zorv_editor/editor/zov_popup_tool.h"
#include "zorv_ui/drop_menu.h"
#include "zorv_editor/widgets/popup/formula_widget.h"
#include "zorv_editor/widgets/popup/slash_menu_view.h"
#include "zorv_ui/popup_overlay.h"
#include "zorvline_shared/log_util.h"
#include "zorv_richtext/math/math_typesetter.h"
#include "zorvline_shared/process_memory.h"

#include <QInputMethodEvent>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextCursor>

#include <benchmark/benchmark.h>

using namespace zorv;
using namespace zorv::editor;
using zorv::editor::bench::ShownEditor;

namespace {

void commitText(YsEditController &c, const QString &text) {
    QInputMethodEvent event;
    event.setCommitString(text);
    c.inputManager.inputMethodEvent(event);
}

// "/" typed at the end of a paragraph to the menu's painted frame; the slash goes again outside
// the measure.
void BM_SlashToPaintedMenu(benchmark::State &state) {
    ShownEditor editor(R"([{"type":"text","level":0,"text":"一段文字 text"},{"type":"text","level":0,"text":""}])");
    YsEditController &c = *editor.controller;
    auto place = [&] {
        auto p = c.blockManager.blocks.at(1)->getCursorPosition(TextPosition{0});
        p.blockIndex = 1;
        c.updateCursor(p, true, true);
        editor.settle();
    };
    place();
    for (auto _ : state) {
        commitText(c, QStringLiteral("/"));
        editor.paint();
        QCoreApplication::processEvents(); // the menu reads the caret after the frame
        ui::PopupWindowWidget *popup = editor.view->slashMenu()->popup();
        if (!popup) {
            state.SkipWithError("no menu");
            break;
        }
        popup->repaint();
        state.PauseTiming();
        c.undo();
        c.slashTool().hide();
        place();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SlashToPaintedMenu)->Unit(benchmark::kMillisecond);

// A new selection inside a laid-out paragraph of a 5,000-block note: the toolbar's placement
// and button list, as the floating layer's rebuild makes them.
void BM_ToolbarRebuildOnSelectionChange5k(benchmark::State &state) {
    ShownEditor editor(bench::largeNote(5000));
    YsEditController &c = *editor.controller;
    auto at = [&](int block, int offset) {
        auto p = c.blockManager.blocks.at(std::size_t(block))->getCursorPosition(TextPosition{offset});
        p.blockIndex = block;
        return p;
    };
    int i = 0;
    for (auto _ : state) {
        c.setSelection(at(1, i % 3), at(2, 4 + i % 3));
        const auto card = EditFloatToolController::buildDesktopFloatToolWidget(c);
        const auto buttons = EditFloatToolController::buildFloatToolButton(c);
        benchmark::DoNotOptimize(card);
        benchmark::DoNotOptimize(buttons);
        if (!card) {
            state.SkipWithError("no toolbar");
            break;
        }
        ++i;
    }
}
BENCHMARK(BM_ToolbarRebuildOnSelectionChange5k)->Unit(benchmark::kMicrosecond);

// One keystroke in the formula dialog's field holding a 2 KB formula: the source re-read, typeset
// and measured, the preview painted.
void BM_FormulaPreviewKeystroke2KB(benchmark::State &state) {
    QString source;
    for (int i = 0; source.size() < 2048; ++i)
        source += QStringLiteral("\\frac{a_{%1}+b^{2}}{\\sqrt{x_%1}} + ").arg(i);
    source += QStringLiteral("z");
    FormulaWidget formula({std::nullopt, source});
    formula.show();
    QCoreApplication::processEvents();
    QPlainTextEdit *input = formula.input();
    QTextCursor cursor = input->textCursor();
    cursor.movePosition(QTextCursor::End);
    input->setTextCursor(cursor);
    int n = 0;
    for (auto _ : state) {
        // Each keystroke's source is new to the typesetter: its cache of made formulas is emptied.
        state.PauseTiming();
        richtext::clearMathCache();
        state.ResumeTiming();
        // Alternately adds and removes a character at the end.
        if (n++ % 2 == 0)
            input->insertPlainText(QStringLiteral("y"));
        else
            input->textCursor().deletePreviousChar();
        QCoreApplication::processEvents(); // a height change lands one frame later
        formula.preview()->viewport()->repaint();
        if (formula.shown() == FormulaWidget::Shown::error) {
            state.SkipWithError("the formula did not typeset");
            break;
        }
    }
    state.counters["chars"] = double(source.size());
}
BENCHMARK(BM_FormulaPreviewKeystroke2KB)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    zorv::settleAllocatorBounds();
    zorv::LogUtil::setSink([](const QString &) {});
    return zorv::test::runBenchmarks<QApplication>(argc, argv);
}
