// The editor's column over a long note: views are built where the column is shown or read,
// the others stand at heights estimated from the document, and everything that reads blocks
// works before their views exist.
#include "edit_widget_fixtures.h"

#include "zorv_editor/copy_service.h"
#include "zorv_editor/doc_utils.h"
#include "zorv_editor/editor/block/text_block.h"
#include "zorv_editor/editor/edit_float_tool_controller.h"
#include "zorv_editor/editor/utils/copy_utils.h"
#include "zorv_editor/entity/zov_text_element.h"

#include "crdt/crdt.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

using namespace zorv::editor;
using namespace editortest;

namespace {

// A note of every kind in turn: headings, short and long paragraphs (CJK and Latin), list
// items, quotes, code of a few lines, pictures, dividers and small tables.
std::string mixedNote(int count) {
    std::string out = "[";
    const std::string longCjk(90, 'x');
    for (int i = 0; i < count; ++i) {
        if (i)
            out += ',';
        const std::string n = std::to_string(i);
        switch (i % 9) {
        case 0:
            out += R"({"type":"title","level":2,"text":"第 )" + n + R"( 章"})";
            break;
        case 1:
            out += R"({"type":"text","level":0,"text":"段落 )" + n + R"( 简短。"})";
            break;
        case 2: {
            std::string text;
            for (int k = 0; k < 12; ++k)
                text += "很长的一段中文文字，用来换行。Some Latin words as well. ";
            out += R"({"type":"text","level":0,"text":")" + text + n + R"("})";
            break;
        }
        case 3:
            out += R"({"type":"text","level":0,"itemType":"li","text":"列表项 )" + n + R"("})";
            break;
        case 4:
            out += R"({"type":"quote","level":0,"text":"引用 )" + n + R"( 简洁胜于复杂。"})";
            break;
        case 5:
            out += R"({"type":"code","level":0,"code":"int a = )" + n + R"(;\nint b = a * 2;\nreturn a + b;\n","language":"cpp"})";
            break;
        case 6:
            out += R"({"type":"image","level":0,"id":"asset-)" + n + R"(","width":1280,"height":720,"showWidth":640.0,"showHeight":360.0})";
            break;
        case 7:
            out += R"({"type":"line","level":0})";
            break;
        default:
            out += R"({"type":"table","level":0,"rows":[[{"type":"text","level":0,"text":"名称"},{"type":"text","level":0,"text":"数量"}],)"
                   R"([{"type":"text","level":0,"text":"苹果"},{"type":"text","level":0,"text":")" +
                   n + R"("}]]})";
            break;
        }
    }
    return out + "]";
}

int builtCount(YsEditController &c) { return c.blockManager.blocks.builtCount(); }

} // namespace

TEST(BlockColumnViews, OpeningALongNoteBuildsOnlyTheViewsItShowsAndEstimatesTheRest) {
    WidgetFixture f(mixedNote(1800), {}, QSize(800, 600));
    YsEditController &c = f.c();
    ASSERT_EQ(c.blockManager.count(), 1800);
    // About a screen of views, not the note.
    const int built = builtCount(c);
    EXPECT_GT(built, 3);
    EXPECT_LT(built, 60);
    for (const auto &shown : c.blockManager.layoutBlocks)
        EXPECT_FALSE(shown->needLayout);
    // The scroll range covers the estimated column, close to the laid-out one.
    const double estimated = c.getContentHeight();
    QScrollBar *bar = f.view->scrollBar();
    EXPECT_NEAR(bar->maximum(), std::max(0.0, estimated - c.viewHeight), 1.5);
    c.blockManager.layoutBlockRange(0, c.blockManager.count() - 1, QSizeF(c.blockMaxWidth(), c.viewHeight));
    const double measured = c.getContentHeight();
    EXPECT_EQ(builtCount(c), 1800);
    EXPECT_NEAR(estimated / measured, 1.0, 0.15) << estimated << " against " << measured;
    // Stacked from 0 with gaps of 10 throughout.
    for (int i = 1; i < c.blockManager.count(); ++i)
        ASSERT_DOUBLE_EQ(c.blockManager.topAt(i), c.blockManager.topAt(i - 1) + c.blockManager.heightAt(i - 1) + 10) << i;
}

TEST(BlockColumnViews, ScrollingBuildsTheViewsItReachesAndMeasuredHeightsStay) {
    WidgetFixture f(mixedNote(1800), {}, QSize(800, 600));
    YsEditController &c = f.c();
    const int atOpen = builtCount(c);
    // Wheel steps down: each frame shows built, laid-out views.
    for (int step = 0; step < 60; ++step) {
        QWheelEvent wheel(QPointF(300, 300), f.view->viewport()->mapToGlobal(QPointF(300, 300)), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(f.view->viewport(), &wheel);
        f.pump();
        for (const auto &shown : c.blockManager.layoutBlocks)
            ASSERT_FALSE(shown->needLayout) << step;
    }
    EXPECT_GT(c.scrollOffset(), 0);
    EXPECT_GT(builtCount(c), atOpen);
    EXPECT_LT(builtCount(c), 200);
    // A jump far down (the scroll bar dragged) builds the views there only.
    QScrollBar *bar = f.view->scrollBar();
    bar->setValue(bar->maximum() * 3 / 4);
    f.pump();
    const int first = c.blockManager.indexOfBlock(c.scrollOffset());
    EXPECT_GT(first, 1000);
    EXPECT_TRUE(c.blockManager.blocks.isBuilt(std::size_t(first)));
    EXPECT_FALSE(c.blockManager.blocks.isBuilt(std::size_t(first - 200)));
    EXPECT_LT(builtCount(c), 300);
    // The measured heights are kept: laying the shown blocks out again moves nothing.
    const double top = c.blockManager.topAt(first + 3);
    const double height = c.blockManager.heightAt(first);
    f.pump();
    EXPECT_DOUBLE_EQ(c.blockManager.topAt(first + 3), top);
    EXPECT_DOUBLE_EQ(c.blockManager.heightAt(first), height);
    // The last block can be reached and is drawn at the end of the range.
    bar->setValue(bar->maximum());
    f.pump();
    EXPECT_TRUE(c.blockManager.blocks.isBuilt(std::size_t(c.blockManager.count() - 1)));
    EXPECT_NEAR(c.scrollOffset() + c.viewHeight, c.getContentHeight(), 1.5);
}

TEST(BlockColumnViews, ReadsOfBlocksWithoutViewsGoToTheDocument) {
    const int count = 900;
    WidgetFixture f(mixedNote(count), {}, QSize(800, 600));
    YsEditController &c = f.c();
    ASSERT_LT(builtCount(c), 60);
    // The note's length and whether it ends in text, from the document (the last block is a table).
    const int length = c.textLength();
    EXPECT_FALSE(c.blockManager.lastIsText());
    EXPECT_FALSE(c.blockManager.blocks.isBuilt(std::size_t(count - 1)));
    EXPECT_LT(builtCount(c), 60);
    // A jump to a far block (as a search result or the outline does) shows it.
    c.jumpToLine(700);
    f.pump();
    f.pump();
    EXPECT_EQ(c.blockManager.indexOfBlock(c.scrollOffset() + 1), 700);
    c.updateCursor(f.position(703, 2), true, true);
    f.pump();
    ASSERT_TRUE(c.cursorState.cursorPosition());
    EXPECT_EQ(c.cursorState.cursorPosition()->blockIndex, 703);
    // The caret walks down over blocks that had no view.
    for (int i = 0; i < 40; ++i)
        c.toDown();
    f.pump();
    const auto &caret = c.cursorState.cursorPosition();
    ASSERT_TRUE(caret && caret->block);
    const int at = c.blockManager.indexOfBlockByBlock(*caret->block);
    EXPECT_GT(at, 720);
    EXPECT_EQ(caret->blockIndex, at);
    // Typing into a block that had no view changes that block of the document.
    ASSERT_FALSE(c.blockManager.blocks.isBuilt(850));
    c.updateCursor(f.position(850, 0), true, true);
    EditingValue typed;
    typed.text = QStringLiteral("Z");
    c.onSystemInputText(typed, std::nullopt);
    f.pump();
    EXPECT_EQ(f.text(850), QStringLiteral("Z引用 850 简洁胜于复杂。"));
    EXPECT_EQ(c.blockManager.blocks[850]->element().getText(), QStringLiteral("Z引用 850 简洁胜于复杂。"));
    // Select All and the selection's text reach both ends.
    c.selectAll();
    const QString selected = c.getSelectText();
    EXPECT_TRUE(selected.startsWith(QStringLiteral("第 0 章")));
    EXPECT_TRUE(selected.contains(QStringLiteral("第 891 章")));
    EXPECT_TRUE(selected.contains(QStringLiteral("Z引用 850")));
    EXPECT_TRUE(selected.trimmed().endsWith(QStringLiteral("899")));
    // Markdown of the whole note.
    const QString markdown = c.getMarkdown();
    EXPECT_TRUE(markdown.contains(QStringLiteral("## 第 891 章")));
    EXPECT_TRUE(markdown.contains(QStringLiteral("引用 895 简洁胜于复杂。")));
    EXPECT_TRUE(markdown.contains(QStringLiteral("int a = 896;")));
    // Neither built the views between the selection's ends.
    EXPECT_LT(builtCount(c), 120);
    // With every view built, the length read from them is the one read from the document.
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(c.blockManager.blocks[std::size_t(i)]);
    EXPECT_EQ(builtCount(c), count);
    EXPECT_EQ(c.textLength(), length + 1);
}

TEST(BlockColumnViews, ABlockThatCannotBeBuiltShowsAsAnEmptyParagraph) {
    auto doc = jsonToYDoc(mixedNote(30));
    // An image whose id is not a string, as a damaged or foreign document may hold.
    auto bad = std::make_shared<crdt::YMap>();
    bad->set(QStringLiteral("type"), QStringLiteral("image"));
    bad->set(QStringLiteral("id"), std::int64_t(5));
    doc->getArray(QStringLiteral("blocks"))->insert(2, {crdt::YValue(bad)});
    QTemporaryDir folder;
    CopyService copies(folder.path());
    {
        YsEditController c(&copies, doc, nullptr, QMarginsF(0, 0, 0, 0));
        c.onViewLayout(800, 600, QPointF());
        c.onWidgetInitState(ViewContext());
        const BlockList &shown = c.blockManager.layout(QSizeF(c.blockMaxWidth(), 600), 0, 0, 0);
        ASSERT_GT(shown.size(), 3u);
        ASSERT_EQ(c.blockManager.count(), 31);
        EXPECT_EQ(c.blockManager.blocks[2]->blockType(), BlockType::text);
        EXPECT_TRUE(c.blockManager.blocks[2]->isEmpty());
        // The blocks around it are there as they were.
        EXPECT_EQ(c.blockManager.blocks[1]->element().getText(), QStringLiteral("段落 1 简短。"));
        EXPECT_TRUE(c.blockManager.blocks[3]->element().getText().startsWith(QStringLiteral("很长的一段中文文字")));
        drainEditorWork();
    }
    drainEditorWork();
}

TEST(BlockColumnViews, EstimatesFollowTheWidthInStepsAndTheShownBlockStaysInPlace) {
    WidgetFixture f(mixedNote(3000), {}, QSize(800, 600));
    YsEditController &c = f.c();
    // Estimating every block is work after the frame, not before it.
    auto settle = [&] {
        for (int i = 0; i < 20 && c.blockManager.needsEstimates(); ++i)
            f.pump();
        f.pump();
    };
    settle();
    ASSERT_FALSE(c.blockManager.needsEstimates());
    const double wide = c.getContentHeight();
    // Down in the note, then narrower: the blocks above are estimated again for the new width
    // (pictures shrink, paragraphs wrap), and the block at the top of the view stays where it is.
    f.view->scrollBar()->setValue(f.view->scrollBar()->maximum() / 2);
    f.pump();
    const int first = c.blockManager.indexOfBlock(c.scrollOffset() - c.padding().top());
    ASSERT_GT(first, 1000);
    const double onScreen = c.blockManager.topAt(first) - c.scrollOffset();
    const double offsetBefore = c.scrollOffset();
    f.window->resize(500, 600);
    settle();
    ASSERT_FALSE(c.blockManager.needsEstimates());
    EXPECT_GT(std::abs(c.getContentHeight() - wide), 1000);
    EXPECT_EQ(c.blockManager.indexOfBlock(c.scrollOffset() - c.padding().top()), first);
    EXPECT_NEAR(c.blockManager.topAt(first) - c.scrollOffset(), onScreen, 1);
    // It stays because the view scrolled by what changed above it.
    EXPECT_GT(std::abs(c.scrollOffset() - offsetBefore), 1000);
}

namespace {

// What a copy of the whole note, its Markdown, and a copy of everything selected give, the copy
// ids left out.
struct Copies {
    QString allHtml, allText, allCache, markdown, selectHtml, selectText, selectCache;
    // Views built after the copy of the whole note and the Markdown (before anything is selected).
    int builtBeforeSelecting = 0;
};

QString cacheJson(const CopyService &copies) {
    std::string out;
    if (const ElementList *elements = copies.copiedElements())
        for (const auto &element : *elements) {
            element->appendJson(out);
            out += '\n';
        }
    return QString::fromStdString(out);
}

Copies copiesOf(WidgetFixture &f) {
    Copies out;
    YsEditController &c = f.c();
    zorv::test::run(CopyUtils::copyAll(c, false));
    const QString allId = *f.copies->copyId();
    out.allHtml = QGuiApplication::clipboard()->mimeData()->html().replace(allId, QStringLiteral("ID"));
    out.allText = QGuiApplication::clipboard()->text();
    out.allCache = cacheJson(*f.copies);
    out.markdown = c.getMarkdown([](const QString &id) { return std::optional<QString>(QStringLiteral("files/") + id); });
    out.builtBeforeSelecting = c.blockManager.blocks.builtCount();
    c.selectAll();
    zorv::test::run(CopyUtils::copySelect(c));
    const QString selectId = *f.copies->copyId();
    out.selectHtml = QGuiApplication::clipboard()->mimeData()->html().replace(selectId, QStringLiteral("ID"));
    out.selectText = QGuiApplication::clipboard()->text();
    out.selectCache = cacheJson(*f.copies);
    return out;
}

} // namespace

// Copying a long note, its Markdown and copying all of it selected read blocks without views from
// the document: the copy of the whole note and the Markdown build no view, and each gives byte
// for byte what it gives once every view is built (runs that end up empty, pictures, tables,
// code, to-dos, formulas and a block that cannot be built among them).
TEST(BlockColumnViews, CopiesAndMarkdownOfALongNoteReadTheDocumentAndMatchTheViews) {
    EDITOR_TEST_ON_X_DISPLAY();
    std::string note = mixedNote(700);
    note.pop_back();
    note += R"(,{"type":"text","level":0,"text":"","children":[{"type":"text","level":0,"text":""},)"
            R"({"type":"text","level":0,"text":"粗 bold","bold":true},{"type":"text","level":0,"text":"E=mc^2","itemType":"formula"},)"
            R"({"type":"text","level":0,"text":"link","url":"https://example.com/x"},{"type":"text","level":0,"text":""}]},)"
            R"({"type":"text","level":0,"itemType":"check","checked":true,"text":"待办 😀"},)"
            R"({"type":"image","level":0,"id":"pic","file":"/home/u/a.png","width":10,"height":10,"showWidth":5.0,"showHeight":null},)"
            R"({"type":"table","level":0,"alignments":{"1":"center"},"rows":[[{"type":"text","level":0,"text":"","children":[)"
            R"({"type":"text","level":0,"text":""},{"type":"text","level":0,"text":"格","italic":true}]},{"type":"text","level":0,"text":"右"}]]},)"
            R"({"type":"text","level":0,"text":"end"}])";
    auto doc = jsonToYDoc(note);
    // An image whose id is not a string: it shows, and is copied, as an empty paragraph.
    auto bad = std::make_shared<crdt::YMap>();
    bad->set(QStringLiteral("type"), QStringLiteral("image"));
    bad->set(QStringLiteral("id"), std::int64_t(5));
    doc->getArray(QStringLiteral("blocks"))->insert(703, {crdt::YValue(bad)});
    // Blocks of a kind this editor does not know, with attributes and without or with a text.
    for (const bool withText : {false, true}) {
        auto odd = std::make_shared<crdt::YMap>();
        odd->set(QStringLiteral("type"), QStringLiteral("video"));
        odd->set(QStringLiteral("indent"), std::int64_t(1));
        odd->set(QStringLiteral("alignment"), QStringLiteral("center"));
        odd->set(QStringLiteral("url"), QStringLiteral("https://v.example/1"));
        if (withText)
            odd->set(QStringLiteral("text"), crdt::YValue(std::make_shared<crdt::YText>()));
        doc->getArray(QStringLiteral("blocks"))->insert(704, {crdt::YValue(odd)});
        if (withText)
            doc->getArray(QStringLiteral("blocks"))
                ->get(704)
                .as<crdt::YMap>()
                ->get(QStringLiteral("text"))
                .as<crdt::YText>()
                ->insert(0, QStringLiteral("字幕"));
    }
    WidgetFixture f(doc, {}, QSize(800, 600));
    YsEditController &c = f.c();
    const int count = c.blockManager.count();
    ASSERT_EQ(count, 708);
    const int builtAtOpening = builtCount(c);
    ASSERT_LT(builtAtOpening, 60);
    const Copies read = copiesOf(f);
    EXPECT_EQ(read.builtBeforeSelecting, builtAtOpening);
    EXPECT_TRUE(read.allText.contains(QStringLiteral("待办 😀")));
    EXPECT_TRUE(read.markdown.contains(QStringLiteral("files/pic")));
    EXPECT_TRUE(read.allHtml.contains(QStringLiteral("格")));
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(c.blockManager.blocks[std::size_t(i)]);
    ASSERT_EQ(builtCount(c), count);
    // The turn after the frame, when a block of no known kind gets a text to type into.
    f.pump();
    const Copies built = copiesOf(f);
    EXPECT_EQ(read.allHtml, built.allHtml);
    EXPECT_EQ(read.allText, built.allText);
    EXPECT_EQ(read.allCache, built.allCache);
    EXPECT_EQ(read.markdown, built.markdown);
    EXPECT_EQ(read.selectHtml, built.selectHtml);
    EXPECT_EQ(read.selectText, built.selectText);
    EXPECT_EQ(read.selectCache, built.selectCache);
}

namespace {

int madeCount(YsTree &tree) {
    int made = 0;
    for (std::size_t i = 0; i < tree.blocks.size(); ++i)
        made += tree.blocks.madeAt(i) ? 1 : 0;
    return made;
}

// Every listed block against the array and the column: its map, its view, the slot's identity.
void expectListMatchesArrayAndColumn(WidgetFixture &f) {
    YsTree &tree = f.tree();
    const BlockSlots &slots = f.c().blockManager.blocks;
    ASSERT_EQ(tree.blocks.size(), std::size_t(tree.blockArray->length));
    ASSERT_EQ(slots.size(), tree.blocks.size());
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const void *identity = slots.identityAt(i);
        const std::shared_ptr<ZorvBlock> view = slots[i];
        ASSERT_EQ(slots.identityAt(i), identity) << "the identity changed as the view was built at " << i;
        ASSERT_EQ(tree.blocks[i]->map, tree.blockArray->get(std::int64_t(i)).as<crdt::YMap>()) << i;
        ASSERT_EQ(tree.blocks[i]->view, view) << i;
    }
}

} // namespace

// The document side of a block is made when the block is first read: opening a long note,
// estimating every block's height after the frame and the scroll range make it for about a
// screen of blocks only, and the blocks made later are the ones of the document.
TEST(BlockColumnViews, OpeningALongNoteMakesTheDocumentSideOfTheBlocksItReadsOnly) {
    WidgetFixture f(mixedNote(1800), {}, QSize(800, 600));
    YsEditController &c = f.c();
    for (int i = 0; i < 40 && c.blockManager.needsEstimates(); ++i)
        f.pump();
    ASSERT_FALSE(c.blockManager.needsEstimates());
    EXPECT_LT(madeCount(f.tree()), 60);
    // Estimated without their blocks, as their blocks estimate themselves.
    for (int i : {300, 301, 302, 303, 304, 305, 306, 307, 308, 1799}) {
        SCOPED_TRACE(i);
        ASSERT_FALSE(f.tree().blocks.madeAt(std::size_t(i)));
        const double estimated = c.blockManager.heightAt(i);
        EXPECT_DOUBLE_EQ(f.tree().blocks[std::size_t(i)]->estimateHeight(c.blockMaxWidth()), estimated);
    }
    expectListMatchesArrayAndColumn(f);
}

// Changes of every sort while most blocks are not made, each read from either side first
// (the column or the tree): the side that reads second gets the block the first made.
TEST(BlockColumnViews, BlocksMadeFromEitherSideAfterChangesAreTheDocumentsOwn) {
    WidgetFixture f(mixedNote(400), {}, QSize(800, 600));
    YsEditController &c = f.c();
    YsTree &tree = f.tree();
    std::mt19937 random(7);
    auto pick = [&](int n) { return int(random() % std::uint32_t(n)); };
    auto newMap = [](int n) { return crdt::YValue(ZovTextElement(QStringLiteral("新 %1").arg(n)).getYMap()); };
    for (int step = 0; step < 120; ++step) {
        SCOPED_TRACE(step);
        const int length = c.blockManager.count();
        const int madeBefore = madeCount(tree);
        switch (pick(5)) {
        case 0:
            tree.insertYsBlocks(pick(length + 1), {newMap(step)});
            break;
        case 1:
            tree.blockArray->deleteRange(pick(length - 1), 1);
            break;
        case 2:
            tree.replaceYsBlock(pick(length), 1, {newMap(step)});
            break;
        case 3:
            c.undo();
            break;
        default:
            // Typed into a block far down: its view and block are made by the caret.
            c.updateCursor(f.position(pick(length), 0), true, true);
            break;
        }
        tree.record();
        f.pump();
        // At most about a screen more (where the change or the caret shows), never the note.
        ASSERT_LT(madeCount(tree), madeBefore + 60);
        const int count = c.blockManager.count();
        ASSERT_EQ(tree.blocks.size(), std::size_t(count));
        for (int k = 0; k < 3; ++k) {
            const std::size_t i = std::size_t(pick(count));
            const auto map = tree.blockArray->get(std::int64_t(i)).as<crdt::YMap>();
            if (pick(2)) {
                const std::shared_ptr<ZorvBlock> view = c.blockManager.blocks[i];
                ASSERT_EQ(tree.blocks[i]->view, view) << i;
                ASSERT_EQ(tree.blocks[i]->map, map) << i;
            } else {
                ASSERT_EQ(tree.blocks[i]->map, map) << i;
                const std::shared_ptr<ZorvBlock> view = c.blockManager.blocks[i];
                ASSERT_EQ(tree.blocks[i]->view, view) << i;
            }
        }
    }
    expectListMatchesArrayAndColumn(f);
}

// A change the list cannot follow (a block brought in that cannot be built) leaves the column
// naming a block that went: read before the next change, it shows as an empty paragraph (its
// item is not followed), and the next change lists the document again.
TEST(BlockColumnViews, AColumnBlockWhoseBlockWentWhenAChangeFailedShowsAsAnEmptyParagraph) {
    WidgetFixture f(mixedNote(600), {}, QSize(800, 600));
    YsEditController &c = f.c();
    YsTree &tree = f.tree();
    ASSERT_FALSE(tree.blocks.madeAt(500));
    auto bad = std::make_shared<crdt::YMap>();
    bad->set(QStringLiteral("type"), QStringLiteral("image"));
    bad->set(QStringLiteral("id"), std::int64_t(5));
    bad->set(QStringLiteral("width"), std::int64_t(2));
    bad->set(QStringLiteral("height"), std::int64_t(2));
    EXPECT_ANY_THROW(tree.replaceYsBlock(500, 1, {crdt::YValue(bad)}));
    ASSERT_EQ(c.blockManager.count(), 600);
    const std::shared_ptr<ZorvBlock> gone = c.blockManager.blocks[500];
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->blockType(), BlockType::text);
    EXPECT_TRUE(gone->isEmpty());
    // The blocks around it are the document's.
    EXPECT_EQ(c.blockManager.blocks[499]->element().getText(), f.text(499));
    EXPECT_EQ(c.blockManager.blocks[505]->element().getText(), f.text(505));
    tree.blockMap(500)->set(QStringLiteral("id"), QStringLiteral("picture"));
    tree.insertYsBlocks(0, {crdt::YValue(ZovTextElement(QStringLiteral("new")).getYMap())});
    f.pump();
    EXPECT_EQ(c.blockManager.blocks[501]->blockType(), BlockType::image);
    expectListMatchesArrayAndColumn(f);
}

namespace {

// A note whose middle holds every kind a visit treats apart: styled runs, a formula, an empty
// run, an empty code block, a divider, pictures, and a table with a picture cell, an empty
// cell and a cell of runs; all bold but for the heading and the last paragraph.
std::string visitedNote() {
    std::string out = "[";
    for (int i = 0; i < 80; ++i) {
        const std::string n = std::to_string(i);
        switch (i % 8) {
        case 0:
            out += R"({"type":"text","level":0,"text":"粗 )" + n + R"(","bold":true},)";
            break;
        case 1:
            out += R"({"type":"text","level":0,"text":"","children":[{"type":"text","level":0,"text":"","bold":true},)"
                   R"({"type":"text","level":0,"text":"粗 bold","bold":true,"italic":true},)"
                   R"({"type":"text","level":0,"text":"E=mc^2","itemType":"formula","bold":true}]},)";
            break;
        case 2:
            out += R"({"type":"code","level":0,"code":"","language":"cpp"},{"type":"code","level":0,"code":"x = )" + n +
                   R"(","language":"cpp"},)";
            break;
        case 3:
            out += R"({"type":"line","level":0},)";
            break;
        case 4:
            out += R"({"type":"image","level":0,"id":"pic-)" + n + R"(","width":10,"height":10,"showWidth":5.0,"showHeight":null},)";
            break;
        case 5:
            out += R"({"type":"table","level":0,"rows":[[{"type":"text","level":0,"text":"格","bold":true,"underline":true},)"
                   R"({"type":"image","level":0,"id":"cell-pic","width":4,"height":4}],[{"type":"text","level":0,"text":""},)"
                   R"({"type":"text","level":0,"text":"","children":[{"type":"text","level":0,"text":"右","bold":true}]}]]},)";
            break;
        case 6:
            out += R"({"type":"quote","level":0,"text":"引用 )" + n + R"(","bold":true,"lineThrough":true},)";
            break;
        default:
            out += R"({"type":"text","level":0,"itemType":"check","text":"待办 😀 )" + n + R"(","bold":true},)";
            break;
        }
    }
    return out + R"({"type":"text","level":0,"text":"end"}])";
}

// The visited elements as text, in visit order.
std::vector<std::string> readVisits(YsEditController &c) {
    std::vector<std::string> out;
    c.readSelectElement([&out](ZovElement &element) {
        out.emplace_back();
        element.appendJson(out.back());
    });
    return out;
}

std::vector<std::string> viewVisits(YsEditController &c) {
    std::vector<std::string> out;
    c.visitSelectElement([&out](ZorvBlock &, ZovElement &element) {
        out.emplace_back();
        element.appendJson(out.back());
    });
    return out;
}

} // namespace

// Reading a selection over blocks without views visits the elements their views visit, in
// order, and the floating toolbar's state follows from it unchanged.
TEST(BlockColumnViews, ASelectionReadFromTheDocumentVisitsWhatItsViewsVisit) {
    struct Case {
        const char *name;
        // The last block counted from the end.
        int first, firstOffset, lastFromEnd, lastOffset;
    };
    const Case cases[] = {
        {"everything", 0, 0, 1, 3},
        {"from inside a run to before the last", 1, 2, 2, 1},
        {"bold blocks only", 0, 0, 2, 2},
    };
    for (const Case &one : cases) {
        SCOPED_TRACE(one.name);
        WidgetFixture g(visitedNote(), {}, QSize(800, 600));
        YsEditController &e = g.c();
        const int count = e.blockManager.count();
        e.recordSelectStart(g.position(one.first, one.firstOffset));
        e.recordSelectEnd(g.position(count - one.lastFromEnd, one.lastOffset));
        const int builtBefore = e.blockManager.blocks.builtCount();
        ASSERT_LT(builtBefore, count / 2);
        const std::vector<std::string> read = readVisits(e);
        const FloatToolSelection readState = EditFloatToolController::selectionState(e);
        EXPECT_EQ(e.blockManager.blocks.builtCount(), builtBefore);
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(e.blockManager.blocks[std::size_t(i)]);
        EXPECT_EQ(read, viewVisits(e));
        const FloatToolSelection built = EditFloatToolController::selectionState(e);
        EXPECT_EQ(readState.hasText, built.hasText);
        EXPECT_EQ(readState.allBold, built.allBold);
        EXPECT_EQ(readState.allItalic, built.allItalic);
        EXPECT_EQ(readState.allUnderline, built.allUnderline);
        EXPECT_EQ(readState.allLineThrough, built.allLineThrough);
        EXPECT_EQ(readState.canAlign, built.canAlign);
    }
}

// Select All in a long note and the turn after it (the floating toolbar reading the
// selection) build no view between its ends.
TEST(BlockColumnViews, SelectingAllOfALongNoteBuildsNoViewBetweenItsEnds) {
    WidgetFixture f(mixedNote(1500), {}, QSize(800, 600));
    YsEditController &c = f.c();
    const int built = builtCount(c);
    c.selectAll();
    for (int i = 0; i < 3; ++i)
        f.pump();
    ASSERT_TRUE(c.selectState.hasSelect());
    EXPECT_LT(builtCount(c), built + 40);
    const FloatToolSelection state = EditFloatToolController::selectionState(c);
    EXPECT_TRUE(state.hasText);
    EXPECT_FALSE(state.allBold);
    EXPECT_TRUE(state.canAlign);
    EXPECT_LT(builtCount(c), built + 40);
}

namespace {

// A controller over a stored note, laid out for its first frame (no window: nothing runs after it).
struct OpenedNote {
    QTemporaryDir folder;
    CopyService copies{folder.path()};
    std::shared_ptr<crdt::YDoc> doc;
    std::unique_ptr<YsEditController> c;

    explicit OpenedNote(std::shared_ptr<crdt::YDoc> document) : doc(std::move(document)) {
        c = std::make_unique<YsEditController>(&copies, doc, nullptr, QMarginsF(0, 0, 0, 0));
        c->onViewLayout(800, 600, QPointF());
        c->onWidgetInitState(ViewContext());
        c->blockManager.layout(QSizeF(c->blockMaxWidth(), 600), 0, 0, 0);
    }
    ~OpenedNote() {
        drainEditorWork();
        c.reset();
        drainEditorWork();
    }
};

} // namespace

// Opening a note lists the blocks it shows; the rest is listed before the first transaction
// of its document, whatever it changes, and the list then follows that change.
TEST(BlockColumnViews, AnOpenedNoteIsListedAsFarAsItShowsAndWhollyBeforeItsDocumentChanges) {
    struct Case {
        const char *name;
        std::function<void(OpenedNote &)> change;
        int count;
    };
    auto paragraph = [](const char *text) { return crdt::YValue(ZovTextElement(QString::fromUtf8(text)).getYMap()); };
    const Case cases[] = {
        {"a block inserted at the top", [&](OpenedNote &n) { n.c->ysTree().insertYsBlocks(0, {paragraph("新的开头")}); }, 2001},
        {"the last block deleted", [](OpenedNote &n) { n.c->ysTree().deleteYsBlocks(1999); }, 1999},
        {"a block replaced far down", [&](OpenedNote &n) { n.c->ysTree().replaceYsBlock(1500, 1, {paragraph("替换")}); }, 2000},
        {"text typed into the first block",
         [](OpenedNote &n) { n.c->ysTree().blockMap(1)->get(QStringLiteral("text")).as<crdt::YText>()->insert(0, QStringLiteral("字")); },
         2000},
        {"an attribute of a block far down, in a transaction of the document's own",
         [](OpenedNote &n) {
             n.doc->transact([&](crdt::Transaction &) { n.c->ysTree().blockMap(1800)->set(QStringLiteral("indent"), std::int64_t(1)); });
         },
         2000},
    };
    for (const Case &one : cases) {
        SCOPED_TRACE(one.name);
        OpenedNote n(jsonToYDoc(mixedNote(2000)));
        YsTree &tree = n.c->ysTree();
        ASSERT_EQ(n.c->blockManager.count(), 2000);
        EXPECT_LT(tree.blocks.listedCount(), 60u);
        one.change(n);
        if (one.count != 2000 || std::string(one.name).starts_with("a block replaced")) {
            EXPECT_EQ(tree.blocks.listedCount(), std::size_t(one.count));
        }
        drainEditorWork();
        ASSERT_EQ(tree.blocks.size(), std::size_t(tree.blockArray->length));
        ASSERT_EQ(n.c->blockManager.count(), one.count);
        const BlockSlots &slots = n.c->blockManager.blocks;
        for (std::size_t i = 0; i < slots.size(); ++i) {
            const void *identity = slots.identityAt(i);
            const std::shared_ptr<ZorvBlock> view = slots[i];
            ASSERT_EQ(slots.identityAt(i), identity) << i;
            ASSERT_EQ(tree.blocks[i]->map, tree.blockArray->get(std::int64_t(i)).as<crdt::YMap>()) << i;
            ASSERT_EQ(tree.blocks[i]->view, view) << i;
        }
    }
}

// Values in the block array that are not blocks (a damaged or foreign document): the column,
// sized by the array's length, shows empty paragraphs for what the listing does not find, and
// the next change lists the blocks alone.
TEST(BlockColumnViews, AnArrayHoldingValuesThatAreNotBlocksOpensAndListsItsBlocksOnItsFirstChange) {
    auto doc = jsonToYDoc(mixedNote(300));
    doc->getArray(QStringLiteral("blocks"))->insert(150, {crdt::YValue(std::int64_t(7)), crdt::YValue(QStringLiteral("x"))});
    OpenedNote n(doc);
    YsTree &tree = n.c->ysTree();
    ASSERT_EQ(n.c->blockManager.count(), 302);
    const BlockSlots &slots = n.c->blockManager.blocks;
    for (std::size_t i = 0; i < slots.size(); ++i)
        ASSERT_TRUE(slots[i]) << i;
    EXPECT_TRUE(slots[301]->isEmpty());
    EXPECT_TRUE(slots[300]->isEmpty());
    tree.insertYsBlocks(0, {crdt::YValue(ZovTextElement(QStringLiteral("新")).getYMap())});
    drainEditorWork();
    ASSERT_EQ(n.c->blockManager.count(), 301);
    ASSERT_EQ(tree.blocks.size(), 301u);
    for (std::size_t i = 0; i < 301; ++i) {
        const std::size_t at = i < 151 ? i : i + 2;
        ASSERT_EQ(tree.blocks[i]->map, tree.blockArray->get(std::int64_t(at)).as<crdt::YMap>()) << i;
        ASSERT_EQ(tree.blocks[i]->view, slots[i]) << i;
    }
}
