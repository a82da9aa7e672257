// The formatting toolbars on a selection change: the editor controller's notification, the
// toolbar controller's new state and the toolbar brought up to date and painted, in a
// 2,000-block document; the desktop bar alone, its floating card on the real editor (beside the
// editor's own frame without it), and
// the phone bar with its format panel open.
#include "../tests/commands/command_fixtures.h"

#include "testsupport/bench_main.h"
#include "zorv_richtext/controller/slash_menu_controller.h"
#include "zorv_richtext/controller/toolbar_controller.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/integration/zorv_editor_bootstrap.h"
#include "zorv_richtext/widgets/default_desktop_toolbar.h"
#include "zorv_richtext/widgets/default_mobile_toolbar.h"
#include "zorv_richtext/widgets/desktop_selection_toolbar_overlay.h"
#include "zorv_richtext/widgets/zorv_rich_text_editor.h"

#include <QApplication>
#include <benchmark/benchmark.h>

using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

// Paragraphs, headings and list items with bold, coloured and linked runs.
std::vector<BlockPtr> toolbarBenchBlocks(int count) {
    std::vector<BlockPtr> blocks;
    blocks.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        TextAttributes bold;
        bold.bold = true;
        // Every third block's bold run also carries a colour, so moving the selection can change
        // the colour state while bold stays on.
        bold.color = i % 3 == 0 ? std::optional<qint64>(0xFFD32F2F) : std::nullopt;
        TextAttributes link;
        link.url = QStringLiteral("https://example.com/%1").arg(i);
        BlockAttributes attributes;
        BlockType type = BlockType::paragraph;
        // The heading test comes first and wins where both match: block 35 divides by 7 and by 5
        // and becomes a heading of level 1 + 35 % 3 = 3, not a list item.
        if (i % 7 == 0) {
            type = BlockType::heading;
            attributes.level = 1 + i % 3;
        } else if (i % 5 == 0) {
            type = BlockType::listItem;
            // Odd multiples of 5 are ordered and even ones are tasks: block 5 is ordered, block 10
            // a task.
            attributes.listType = i % 2 ? QStringLiteral("ordered") : QStringLiteral("task");
        }
        if (i % 4 == 0)
            attributes.alignment = QStringLiteral("center");
        // The plain run is 13 characters long for a one-digit number and 16 for a four-digit one,
        // with the 10 bold characters right after it. The shortest block has 34 characters, so the
        // fixed offsets used by the selections below stay inside the text.
        blocks.push_back(TextBlockNode::create(
            QStringLiteral("b%1").arg(i), type,
            InlineList({TextRun::create(QStringLiteral("plain text %1 ").arg(i)),
                        TextRun::create(QStringLiteral("bold words"), bold), TextRun::create(QStringLiteral(" and ")),
                        TextRun::create(QStringLiteral("a link"), link)}),
            attributes));
    }
    return blocks;
}

// Alternates between selections of different kinds so that every change moves the state.
DocumentSelection benchSelection(const DocumentPtr &document, int step) {
    // 37 shares no factor with 2,000, so 2,000 steps visit each block of such a document once, in
    // jumps: step 1 gives block 37, step 55 gives 2035 % 2000 = 35. The document must not be
    // empty, as its block count is the divisor.
    const int index = (step * 37) % document->blockCount();
    const QString id = document->block(index)->id();
    switch (step % 3) {
    case 0:
        return DocumentSelection::collapsed(DocumentPosition::text(id, index, 3));
    case 1:
        return DocumentSelection{DocumentPosition::text(id, index, 14), DocumentPosition::text(id, index, 22)};
    default: {
        // Clamped at the document's end: from block 1998 the range ends in block 1999. From 1999
        // itself it stays in that one block, from offset 2 to 4, and is still not empty.
        const int next = std::min(index + 3, document->blockCount() - 1);
        return DocumentSelection{DocumentPosition::text(id, index, 2),
                                 DocumentPosition::text(document->block(next)->id(), next, 4)};
    }
    }
}

void BM_DesktopToolbarRebuildOnSelectionChange(benchmark::State &state) {
    ZorvRichTextController controller;
    controller.replaceDocument(RichTextDocument::create(1, BlockVector(toolbarBenchBlocks(2000))));
    ToolbarController toolbar(controller);
    // Declared after both controllers, so it is destroyed first and takes its child bar with it
    // while the controllers the bar points to still exist.
    QWidget window;
    window.resize(1000, 200);
    ZorvDefaultDesktopToolbar::Configuration config;
    config.controller = &controller;
    config.toolbarController = &toolbar;
    auto *bar = new ZorvDefaultDesktopToolbar(config, &window);
    bar->setGeometry(0, 0, 1000, bar->sizeHint().height());
    window.show();
    // Handles the events of the first show before the timed loop starts.
    QCoreApplication::processEvents();
    int step = 0;
    for (auto _ : state) {
        controller.setSelection(benchSelection(controller.document(), step++));
        // Paints before returning, where update() would only schedule a paint outside the measured
        // step.
        bar->repaint();
    }
    // The bar's running total, not divided by the number of iterations.
    state.counters["rebuilds"] = double(bar->rebuildCount());
}
BENCHMARK(BM_DesktopToolbarRebuildOnSelectionChange)->Unit(benchmark::kMicrosecond);

void BM_FloatingCardOnSelectionChange(benchmark::State &state) {
    ZorvEditorConfiguration configuration;
    configuration.enableToolbar = true;
    // 0: the fixed mode, the editor's own frame without a card, for comparison.
    configuration.desktopToolbarMode =
        state.range(0) ? ZorvDesktopToolbarMode::selectionFloating : ZorvDesktopToolbarMode::fixed;
    auto bootstrap = ZorvEditorBootstrap::create(configuration);
    ZorvRichTextController &controller = bootstrap->controller();
    controller.replaceDocument(RichTextDocument::create(1, BlockVector(toolbarBenchBlocks(2000))));
    QWidget window;
    window.resize(1000, 700);
    ZorvRichTextEditor *editor = bootstrap->buildEditor({}, &window);
    editor->setGeometry(0, 0, 1000, 700);
    window.show();
    QCoreApplication::processEvents();
    editor->flushFrames();
    // Selections within the first screen, so the card shows for each one.
    int step = 0;
    for (auto _ : state) {
        // Blocks 1 to 6 in turn.
        const int index = 1 + (step % 6);
        const QString id = controller.document()->block(index)->id();
        // Start and length both vary with the step: step 0 selects 5 to 11, step 1 selects 2 to 9,
        // step 2 selects 5 to 13. The range is never empty and stays in the 13-character plain
        // run.
        const int from = step % 2 ? 2 : 5;
        controller.setSelection(DocumentSelection{DocumentPosition::text(id, index, from),
                                                  DocumentPosition::text(id, index, from + 6 + step % 4)});
        ++step;
        // The editor's frame, with the card placed (and moved) on it.
        editor->flushFrames();
    }
    ZorvDesktopSelectionToolbarOverlay *overlay = editor->selectionToolbarOverlay();
    // Reports 1 when a card exists after the last step, which shows whether the run really
    // measured one. Read before the editor is deleted.
    state.counters["card"] = overlay && overlay->card() ? 1 : 0;
    // Deleted while the bootstrap is still up; Qt then takes it off the window's children, so the
    // window does not delete it again.
    delete editor;
    bootstrap->dispose();
}
BENCHMARK(BM_FloatingCardOnSelectionChange)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_MobileToolbarWithFormatPanelOnSelectionChange(benchmark::State &state) {
    ZorvRichTextController controller;
    controller.replaceDocument(RichTextDocument::create(1, BlockVector(toolbarBenchBlocks(2000))));
    ToolbarController toolbar(controller);
    QWidget window;
    window.resize(390, 800);
    ZorvMobileToolbarPlatform platform = ZorvMobileToolbarPlatform::system();
    // Fixed values whatever the widget, so the bar gets the same environment on each machine.
    platform.environment = [](const QWidget *) { return ZorvMobileToolbarEnvironment{300, 800, 0, 0}; };
    platform.hideKeyboard = [] {};
    ZorvDefaultMobileToolbar::Configuration config;
    config.controller = &controller;
    config.toolbarController = &toolbar;
    auto *bar = new ZorvDefaultMobileToolbar(config, platform, &window);
    bar->setGeometry(0, 0, 390, bar->height());
    window.show();
    if (state.range(0))
        bar->togglePanel(ZorvMobileToolbarPanel::format);
    QCoreApplication::processEvents();
    int step = 0;
    for (auto _ : state) {
        controller.setSelection(benchSelection(controller.document(), step++));
        bar->repaint();
    }
}
BENCHMARK(BM_MobileToolbarWithFormatPanelOnSelectionChange)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

// The benchmarks create widgets, which need a QApplication.
int main(int argc, char **argv) { return zorv::test::runBenchmarks<QApplication>(argc, argv); }
