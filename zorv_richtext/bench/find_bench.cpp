// Find with a query open on a big note: a keystroke and an Enter in a shown editor over
// 100,000 paragraphs while the query "e" has three matches in each (300,000), timed from
// the input method event (or the command) to the end of the paint. Target: a keystroke
// under 16 ms.
#include "richtext_fixtures.h"
#include "testsupport/bench_main.h"
#include "zorv_richtext/controller/slash_menu_controller.h"
#include "zorv_richtext/controller/zorv_find_replace_controller.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/rendering/block_renderer_registry.h"
#include "zorv_richtext/widgets/zorv_rich_text_editor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <benchmark/benchmark.h>

#include <algorithm>

using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

// "three apples i": three "e" each.
std::vector<BlockPtr> findBenchParagraphs(int count) {
    std::vector<BlockPtr> blocks;
    blocks.reserve(size_t(count));
    BlockAttributes attributes;
    attributes.indent = 0;
    for (int i = 0; i < count; ++i)
        blocks.push_back(para(QStringLiteral("b%1").arg(i), QStringLiteral("three apples %1").arg(i), attributes));
    return blocks;
}

struct FindView {
    ZorvRichTextController controller;
    SlashMenuController slash;
    ZorvFindReplaceController find;
    BlockRendererRegistry renderers;
    InlineEmbedRendererRegistry inlineRenderers;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    ZorvRichTextEditor *editor = nullptr;

    explicit FindView(int blocks)
        : slash(controller, std::make_shared<SlashMenuRegistry>(SlashMenuRegistry::defaults())), find(controller) {
        ZorvRichTextEditor::installDefaultRenderers(renderers);
        controller.replaceDocument(RichTextDocument::create(1, BlockVector(findBenchParagraphs(blocks))));
        ZorvRichTextEditorSettings settings;
        settings.controller = &controller;
        settings.slashMenuController = &slash;
        settings.findController = &find;
        settings.blockRenderers = &renderers;
        settings.inlineEmbedRenderers = &inlineRenderers;
        settings.padding = QMarginsF(24, 16, 24, 16);
        editor = new ZorvRichTextEditor(std::move(settings), window.get());
        window->resize(1000, 800);
        editor->setGeometry(0, 0, 1000, 800);
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        editor->setFocus();
        find.setQuery(QStringLiteral("e"), false);
        settle();
    }
    ~FindView() {
        delete editor;
        window.reset();
    }
    void settle() {
        for (int i = 0; i < 8; ++i) {
            QCoreApplication::processEvents();
            editor->flushFrames(64);
        }
    }
    void caretAt(int index, int offset) {
        const BlockPtr &block = controller.document()->block(index);
        controller.setSelection(DocumentSelection::collapsed(DocumentPosition::text(block->id(), index, offset)));
    }
};

// An "e" typed into the visible rows in turn (each keystroke adds a match), then the
// same count of Backspaces would follow in real typing; the count only grows here.
void BM_FindKeystrokeInputToPaint(benchmark::State &state) {
    FindView view(int(state.range(0)));
    const size_t matchesBefore = size_t(view.find.matchCount());
    QElapsedTimer clock;
    double worst = 0;
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        view.caretAt(2 + i++ % 12, 0);
        view.settle();
        state.ResumeTiming();
        clock.start();
        QInputMethodEvent event;
        event.setCommitString(QStringLiteral("e"));
        QCoreApplication::sendEvent(view.editor, &event);
        view.editor->flushFrames();
        worst = std::max(worst, clock.nsecsElapsed() / 1e6);
    }
    if (size_t(view.find.matchCount()) != matchesBefore + size_t(i))
        state.SkipWithError("the matches are off");
    state.counters["matches"] = double(matchesBefore);
    state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_FindKeystrokeInputToPaint)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(40);

// Enter in the middle of a visible paragraph: every block after it moves by one.
void BM_FindEnterInputToPaint(benchmark::State &state) {
    FindView view(int(state.range(0)));
    const size_t matchesBefore = size_t(view.find.matchCount());
    QElapsedTimer clock;
    double worst = 0;
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        view.caretAt(5, 3);
        view.settle();
        state.ResumeTiming();
        clock.start();
        view.controller.enter(QStringLiteral("enter-%1").arg(i++));
        view.editor->flushFrames();
        worst = std::max(worst, clock.nsecsElapsed() / 1e6);
    }
    if (size_t(view.find.matchCount()) != matchesBefore)
        state.SkipWithError("the matches are off");
    state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_FindEnterInputToPaint)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv) { return zorv::test::runBenchmarks<QApplication>(argc, argv); }
