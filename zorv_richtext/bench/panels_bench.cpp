// The outline beside the editor on 20,000 headings: from the controller's change
// notification to the painted tree, with and without folded branches; the search bar's own
// work when the find controller notifies on 100,000 blocks; and the slash menu of 200 items
// from a keystroke that changes its filter to the painted menu.
#include "../tests/commands/command_fixtures.h"

#include "testsupport/bench_main.h"
#include "zorv_richtext/controller/slash_menu_controller.h"
#include "zorv_richtext/controller/zorv_find_replace_controller.h"
#include "zorv_richtext/controller/zorv_outline_controller.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/widgets/find_replace_panel.h"
#include "zorv_richtext/widgets/outline_tree.h"
#include "zorv_richtext/widgets/slash_menu_overlay.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <benchmark/benchmark.h>

using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

// Headings of levels 1, 2, 3, 2, 3, ... each followed by a paragraph.
std::vector<BlockPtr> headings(int count) {
    std::vector<BlockPtr> blocks;
    blocks.reserve(size_t(count) * 2);
    for (int i = 0; i < count; ++i) {
        BlockAttributes attributes;
        attributes.level = i % 20 == 0 ? 1 : 2 + i % 2;
        blocks.push_back(TextBlockNode::create(QStringLiteral("h%1").arg(i), BlockType::heading,
                                               runs({QStringLiteral("Heading number %1 标题").arg(i)}), attributes));
        blocks.push_back(TextBlockNode::create(QStringLiteral("p%1").arg(i), BlockType::paragraph,
                                               runs({QStringLiteral("body %1").arg(i)})));
    }
    return blocks;
}

QWidget *noHeadings(QWidget *parent) { return new QLabel(QStringLiteral("暂无大纲"), parent); }

void BM_OutlineNotificationToPaintedTree(benchmark::State &state) {
    ZorvRichTextController controller;
    controller.replaceDocument(RichTextDocument::create(1, BlockVector(headings(20000))));
    ZorvOutlineController outline(controller);
    QWidget window;
    window.resize(900, 700);
    auto *panel = new ZorvOutlinePanel(&outline, 300, noHeadings, EditorTheme::light(), &window);
    panel->setGeometry(0, 0, 300, 700);
    window.show();
    QCoreApplication::processEvents();
    if (state.range(0))
        panel->tree()->collapseAll();
    controller.setSelection(DocumentSelection::collapsed(DocumentPosition::text("p19000", 38001, 0)));
    for (auto _ : state) {
        panel->rebuild(); // what the notification runs
        panel->tree()->rowsView()->repaint();
    }
    state.counters["visible"] = double(panel->tree()->visibleItems().size());
}
BENCHMARK(BM_OutlineNotificationToPaintedTree)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FindPanelOwnWorkPerNotification(benchmark::State &state) {
    ZorvRichTextController controller;
    std::vector<BlockPtr> blocks;
    blocks.reserve(100000);
    for (int i = 0; i < 100000; ++i)
        blocks.push_back(TextBlockNode::create(QStringLiteral("b%1").arg(i), BlockType::paragraph,
                                               runs({QStringLiteral("text %1").arg(i)})));
    controller.replaceDocument(RichTextDocument::create(1, BlockVector(std::move(blocks))));
    ZorvFindReplaceController find(controller);
    find.setQuery(QStringLiteral("text"));
    QWidget window;
    window.resize(900, 700);
    auto *panel = new ZorvFindReplacePanel(&find, false, [] {}, EditorTheme::light(), &window);
    panel->setGeometry(0, 0, 600, 60);
    window.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        panel->sync(); // what the notification runs; the search itself is the controller's
        panel->repaint();
    }
    state.counters["matches"] = double(find.matchCount());
}
BENCHMARK(BM_FindPanelOwnWorkPerNotification)->Unit(benchmark::kMicrosecond);

// A keystroke in the filter word ("/" then "i", then the "i" deleted again; all 200 items match
// both) up to the painted menu: the controller's filtering, the menu rebuilt, laid out and
// painted, the old tiles deleted.
void BM_SlashOverlayKeystrokeToPaintedMenu(benchmark::State &state) {
    std::vector<SlashMenuItem> items;
    for (int i = 0; i < 200; ++i) {
        SlashMenuItem item;
        item.id = QStringLiteral("item-%1").arg(i);
        item.title = QStringLiteral("Item %1 命令").arg(i);
        item.subtitle = i % 3 ? QStringLiteral("Inserts block number %1").arg(i) : QString();
        item.iconName = i % 2 ? QStringLiteral("title") : QStringLiteral("unknown");
        items.push_back(std::move(item));
    }
    ZorvRichTextController controller;
    controller.replaceDocument(RichTextDocument::create(
        1, BlockVector({TextBlockNode::create(QStringLiteral("p"), BlockType::paragraph, InlineList{})})));
    SlashMenuController menu(controller, std::make_shared<SlashMenuRegistry>(items));
    controller.setSelection(DocumentSelection::collapsed(DocumentPosition::text(QStringLiteral("p"), 0, 0)));
    const ZorvRichTextController::InsertTextOptions plain{.applyMarkdownShortcuts = false, .applyAutoLinkUrls = false};
    controller.insertText(QStringLiteral("/"), plain);
    QWidget window;
    window.resize(900, 700);
    auto *overlay = new ZorvSlashMenuOverlay(&menu, 184, 320, 560, EditorTheme::light(), &window);
    window.show();
    QCoreApplication::processEvents();
    bool typed = false;
    for (auto _ : state) {
        if (typed)
            controller.deleteBackward();
        else
            controller.insertText(QStringLiteral("i"), plain);
        typed = !typed;
        // The turn of the event loop that follows: layout, the old tiles deleted, the paint.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        overlay->repaint();
    }
    state.counters["tiles"] = double(overlay->tiles().size());
    if (menu.items().size() != 200)
        state.SkipWithError("the filter does not keep the 200 items");
}
BENCHMARK(BM_SlashOverlayKeystrokeToPaintedMenu)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return zorv::test::runBenchmarks<QApplication>(argc, argv); }
