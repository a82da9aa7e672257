// The document tree, the block column and the caret on both sides, over real documents.
#include "editor_fixture.h"

#include "zorv_editor/editor/block/text_block.h"
#include "zorv_editor/editor/crdt/ys_table.h"
#include "zorv_editor/entity/zov_code_element.h"
#include "zorv_editor/entity/zov_text_element.h"
#include "zorv_editor/item_utils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

using namespace zorv;
using namespace zorv::editor;
using namespace editortest;

namespace {

// The lengths matter to the caret tests: the three texts have 10, 7 and 5 characters, so the end
// of block 1 is offset 7. Level 2 makes the middle block a heading.
const std::string kThree = R"([{"type":"text","level":0,"text":"first line"},{"type":"text","level":2,"text":"heading"},{"type":"text","level":0,"text":"third"}])";

} // namespace

// The block added on init stays out of the undo history, so undo cannot take the document back to
// no block at all. isEmpty() looks at content and not at the number of blocks: it holds here
// although one block exists.
TEST(EditorTree, InitOnAnEmptyDocumentAddsOneEmptyBlockThatCannotBeUndone) {
    EditorFixture f("[]");
    ASSERT_EQ(f.count(), 1);
    EXPECT_EQ(f.blockJson(0), Json::parse(R"({"level":0,"type":"text","text":""})"));
    EXPECT_FALSE(f.c().canUndo());
    EXPECT_TRUE(f.c().isEmpty());
}

TEST(EditorTree, InitBuildsOneViewPerStoredBlockInOrder) {
    EditorFixture f(corpusNote("media"));
    const auto elements = yDocToZovElements(*f.doc);
    ASSERT_EQ(f.count(), int(f.doc->getArray()->length));
    // The expected types are tied to the stored note "media". Other tests here also count on its
    // block 0 being text and its block 1 being an image, so reordering that note breaks them too.
    const BlockSlots &views = f.c().blockManager.blocks;
    EXPECT_EQ(views[0]->blockType(), BlockType::text);
    EXPECT_EQ(views[1]->blockType(), BlockType::image);
    EXPECT_EQ(views[3]->blockType(), BlockType::line);
    EXPECT_EQ(views[4]->blockType(), BlockType::code);
    EXPECT_FALSE(f.c().canUndo());
    // Tops stack with a gap of 10.
    for (std::size_t i = 1; i < views.size(); ++i)
        EXPECT_DOUBLE_EQ(views[i]->top, views[i - 1]->top + views[i - 1]->height + 10);
}

TEST(EditorTree, UnknownBlockTypesShowAsEmptyParagraphsAndGetAText) {
    EditorFixture f(R"([{"type":"text","level":0,"text":"a"}])");
    // The first odd block has no "type" at all, the second below has one that no view knows. Both
    // must take the same fallback.
    f.tree().insertYsBlocks(1, {crdt::YValue(std::make_shared<crdt::YMap>())});
    auto odd = std::make_shared<crdt::YMap>();
    odd->set(QStringLiteral("type"), QStringLiteral("video"));
    f.tree().insertYsBlocks(2, {crdt::YValue(odd)});
    ASSERT_EQ(f.count(), 3);
    for (int i : {1, 2}) {
        EXPECT_EQ(f.c().blockManager.blocks[std::size_t(i)]->blockType(), BlockType::text);
        // The fallback is written to the document and not just shown: the stored map itself must
        // now hold a shared text, so that typing has something to edit.
        EXPECT_TRUE(f.map(i)->get(QStringLiteral("text")).as<crdt::YText>());
    }
}

TEST(EditorTree, BuildingAgainReusesTheViewsOfUnchangedBlocks) {
    EditorFixture f(kThree);
    // Kept to compare identity later: a view rebuilt with the same content would still fail the
    // check, since it is another object.
    const auto first = f.c().blockManager.blocks[0];
    f.tree().deleteYsBlocks(2);
    ASSERT_EQ(f.count(), 2);
    EXPECT_EQ(f.c().blockManager.blocks[0], first);
    // A delete count of 0 turns the replacement into a plain insert at index 1, so "heading" moves
    // to index 2 instead of vanishing.
    f.tree().replaceYsBlock(1, 0, {crdt::YValue(ZovTextElement(QStringLiteral("new")).getYMap())});
    ASSERT_EQ(f.count(), 3);
    EXPECT_EQ(f.text(1), QStringLiteral("new"));
    EXPECT_EQ(f.text(2), QStringLiteral("heading"));
}

// The block list and the block column follow every change of "blocks": changes applied
// from the transaction's event, lists built by a walk during a transaction, undo and redo,
// and a column set from outside; kept blocks keep their views and the tops stay stacked.
TEST(EditorTree, TheBlockListFollowsEveryChangeOfTheArray) {
    Json stored = Json::array();
    for (int i = 0; i < 60; ++i)
        stored.push_back({{"type", "text"}, {"level", 0}, {"text", "block " + std::to_string(i)}});
    EditorFixture f(stored.dump());
    YsTree &tree = f.tree();
    // A fixed seed makes each run take the same 400 steps. The raw generator with a modulo is used
    // because its sequence is set by the standard, while the library's distributions may differ
    // between platforms.
    std::mt19937 random(11);
    // n must be above 0, or the modulo divides by zero. The steps therefore count on the document
    // keeping at least one block.
    auto pick = [&](int n) { return int(random() % std::uint32_t(n)); };
    // The number only labels the text. Adding 1000 or 2000 keeps two blocks made in the same step
    // apart.
    auto newMap = [&](int n) { return crdt::YValue(ZovTextElement(QStringLiteral("new %1").arg(n)).getYMap()); };
    // The keys own their maps, so a map that was removed stays alive and its address cannot be
    // reused by a new one and be taken for a kept block.
    std::map<std::shared_ptr<crdt::YMap>, const ZorvBlock *> viewOfMap;
    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE(step);
        const int length = f.count();
        const int at = pick(length);
        switch (pick(8)) {
        case 0:
            tree.insertYsBlocks(pick(length + 1), {newMap(step), newMap(step + 1000)});
            break;
        case 1:
            // Deletes straight on the shared array, past the tree's own methods. The count stays
            // within the array and leaves a block: with length 4 and at 0 it removes at most 3,
            // with length 60 and at 59 it removes 1.
            if (length > 3)
                tree.blockArray->deleteRange(at, std::min(1 + pick(3), length - at - 1 > 0 ? length - at - 1 : 1));
            break;
        case 2:
            tree.replaceYsBlock(at, 1, {newMap(step)});
            break;
        case 3:
            // Two places in one transaction.
            tree.transact([&] {
                // An insert at the front and a delete at the back reach the list as one event with
                // two separate places. The length below is read after the insert: a document of
                // one block then has 2, and nothing is deleted.
                tree.insertYsBlocks(0, {newMap(step)});
                if (f.doc->getArray(QStringLiteral("blocks"))->length > 2)
                    tree.deleteYsBlocks(int(tree.blockArray->length) - 1);
            });
            break;
        case 4:
            // A list built by a walk in the middle of a transaction that goes on changing.
            tree.transact([&] {
                // The walk already lists this block, yet the event at the end of the transaction
                // reports both inserts. Applying that event on top of the walked list would add
                // this block twice.
                tree.insertYsBlocks(at, {newMap(step)});
                tree.buildBlocks();
                tree.insertYsBlocks(0, {newMap(step + 2000)});
            });
            break;
        case 5:
            f.c().undo();
            break;
        case 6:
            f.c().redo();
            break;
        case 7: {
            // The column set from outside: the next change lists every view again.
            BlockList views(f.c().blockManager.blocks.begin(), f.c().blockManager.blocks.end());
            // The reversed order disagrees with the array, so any part of it that survives the
            // next change fails the checks below.
            std::reverse(views.begin(), views.end());
            // Changes the column but not the array. The two disagree until the insert that
            // follows, which must rebuild the column from the array instead of patching the
            // reversed one.
            f.c().setBlocks(views);
            tree.insertYsBlocks(at, {newMap(step)});
            break;
        }
        }
        tree.record();
        const auto array = tree.blockArray;
        // Three sequences have to agree after each step: the tree's list, the shared array and the
        // views in the column. Sizes come first, so that the indexing below stays in range.
        ASSERT_EQ(int(tree.blocks.size()), int(array->length));
        ASSERT_EQ(f.count(), int(array->length));
        const BlockSlots &views = f.c().blockManager.blocks;
        for (int i = 0; i < f.count(); ++i) {
            const auto map = array->get(i).as<crdt::YMap>();
            // Compares the map objects themselves, so two blocks that merely hold equal text
            // cannot stand in for each other.
            ASSERT_EQ(tree.blocks[std::size_t(i)]->map, map) << i;
            const std::shared_ptr<ZorvBlock> view = views[std::size_t(i)];
            ASSERT_EQ(view, tree.blocks[std::size_t(i)]->view) << i;
            ASSERT_EQ(views[std::size_t(i)]->top, i == 0 ? 0 : views[std::size_t(i) - 1]->top + views[std::size_t(i) - 1]->height + 10);
            // emplace leaves an existing entry alone. The view seen first for a map is recorded,
            // and whenever the map is met again its view must be that same object.
            auto [it, added] = viewOfMap.emplace(map, views[std::size_t(i)].get());
            ASSERT_TRUE(added || it->second == views[std::size_t(i)].get()) << "a kept block got a new view at " << i;
        }
        // The column's height ends at the bottom of the last block, with no gap of 10 after it.
        ASSERT_EQ(f.c().blockManager.height(), views.back()->top + views.back()->height);
    }
}

TEST(EditorTree, AfterABlockFailedToBuildTheNextChangeListsEveryBlockAgain) {
    EditorFixture f(kThree);
    YsTree &tree = f.tree();
    // An image whose id is not a string cannot be built: the change is reported.
    auto bad = std::make_shared<crdt::YMap>();
    // Width and height are valid numbers, so the id alone makes the build fail.
    bad->set(QStringLiteral("type"), QStringLiteral("image"));
    bad->set(QStringLiteral("id"), std::int64_t(5));
    bad->set(QStringLiteral("width"), std::int64_t(2));
    bad->set(QStringLiteral("height"), std::int64_t(2));
    // The throw does not take the edit back: the map is in the array at index 1 afterwards, which
    // is why it can be fetched and mended there. Only the tree's list and the column are left
    // behind.
    EXPECT_ANY_THROW(tree.replaceYsBlock(1, 1, {crdt::YValue(bad)}));
    // Mended, and a later change elsewhere: the list follows the whole array again.
    tree.blockMap(1)->set(QStringLiteral("id"), QStringLiteral("picture"));
    // Inserting at 0, away from the mended block, shows that the whole array is listed again and
    // not just the place that changed. The image moves from index 1 to 2.
    tree.insertYsBlocks(0, {crdt::YValue(ZovTextElement(QStringLiteral("new")).getYMap())});
    ASSERT_EQ(int(tree.blocks.size()), int(tree.blockArray->length));
    for (int i = 0; i < f.count(); ++i) {
        EXPECT_EQ(tree.blocks[std::size_t(i)]->map, f.map(i)) << i;
        const std::shared_ptr<ZorvBlock> view = f.c().blockManager.blocks[std::size_t(i)];
        EXPECT_EQ(view, tree.blocks[std::size_t(i)]->view) << i;
    }
    EXPECT_EQ(f.c().blockManager.blocks[2]->blockType(), BlockType::image);
}

TEST(EditorTree, EmptyTextMapFromATemplate) {
    // Through Enter at the end of such a block.
    EditorFixture q(R"([{"type":"quote","level":0,"indent":2,"itemType":"li","checked":true,"text":"x"}])");
    q.caret(0, 1);
    q.c().enter();
    // The new block takes over type, level, indent and item type, but not "checked": a block split
    // off a ticked item starts without the tick.
    EXPECT_EQ(q.blockJson(1), Json::parse(R"({"level":0,"type":"quote","text":"","indent":2,"itemType":"li"})"));
}

TEST(EditorTree, TypingThenUndoPlacesTheCaretWhereTheTextWas) {
    EditorFixture f(kThree);
    f.caret(0, 5);
    f.type(QStringLiteral("XYZ"));
    EXPECT_EQ(f.text(0), QStringLiteral("firstXYZ line"));
    EXPECT_EQ(f.docCaret(), std::make_pair(0, 8));
    EXPECT_EQ(f.viewCaret(), std::make_pair(0, 8));
    // Baseline for the notifications: undo adds one, redo a second, and the redo that finds
    // nothing a third.
    const int changed = f.contentChanged;
    f.c().undo();
    EXPECT_EQ(f.text(0), QStringLiteral("first line"));
    // The caret goes back to 5, where typing began, and redo puts it at 5 + 3 = 8.
    EXPECT_EQ(f.viewCaret(), std::make_pair(0, 5));
    EXPECT_EQ(f.contentChanged, changed + 1);
    f.c().redo();
    EXPECT_EQ(f.text(0), QStringLiteral("firstXYZ line"));
    EXPECT_EQ(f.viewCaret(), std::make_pair(0, 8));
    // Nothing more to redo: still reported, nothing changes.
    f.c().redo();
    EXPECT_EQ(f.contentChanged, changed + 3);
}

TEST(EditorTree, AReadOnlyEditorKeepsNoUndoStepsUntilItIsMadeEditable) {
    EditOptions readOnly;
    readOnly.editable = false;
    EditorFixture f(kThree, readOnly);
    // Tests for a null manager, not merely an empty history: nothing is collected while the editor
    // is read-only, so the replacement below cannot be undone.
    EXPECT_EQ(f.tree().undoManager, nullptr);
    // Its document still changes and shows the change (a viewer's new text).
    f.tree().replaceYsBlock(1, 1, {crdt::YValue(ZovTextElement(QStringLiteral("new")).getYMap())});
    f.runFrame();
    ASSERT_EQ(f.count(), 3);
    EXPECT_EQ(f.text(1), QStringLiteral("new"));
    EXPECT_FALSE(f.c().canUndo());
    // Made editable, it undoes from its first edit on.
    f.c().editable = true;
    f.caret(0, 5);
    f.type(QStringLiteral("XYZ"));
    EXPECT_EQ(f.text(0), QStringLiteral("firstXYZ line"));
    // A second piece of typing separates the steps: one undo takes back only "!" and leaves the
    // caret at 8, behind "XYZ".
    f.type(QStringLiteral("!"));
    ASSERT_TRUE(f.c().canUndo());
    f.c().undo();
    EXPECT_EQ(f.text(0), QStringLiteral("firstXYZ line"));
    EXPECT_EQ(f.viewCaret(), std::make_pair(0, 8));
}

TEST(EditorTree, UndoingADeletedWordPutsTheCaretAfterIt) {
    EditorFixture f(R"([{"type":"text","level":0,"text":"01234hello world"}])");
    // Selects "hello", offsets 5 to 10. After the undo the caret belongs at 10, behind the
    // restored word, and not at 5 where the deletion left it.
    f.select(0, 5, 0, 10);
    f.c().deleteKey(true);
    EXPECT_EQ(f.text(0), QStringLiteral("01234 world"));
    f.c().undo();
    EXPECT_EQ(f.text(0), QStringLiteral("01234hello world"));
    EXPECT_EQ(f.viewCaret(), std::make_pair(0, 10));
}

TEST(EditorTree, UndoInATableCellPlacesTheCaretInThatCell) {
    Json rows = Json::array();
    for (int r = 0; r < 3; ++r) {
        Json row = Json::array();
        // Each cell's text names its row and column, so a wrong cell shows up in the failure
        // message.
        for (int c = 0; c < 2; ++c)
            row.push_back({{"type", "text"}, {"level", 0}, {"text", "r" + std::to_string(r) + "c" + std::to_string(c)}});
        rows.push_back(row);
    }
    EditorFixture f(Json::array({{{"type", "text"}, {"level", 0}, {"text", "before"}}, {{"type", "table"}, {"level", 0}, {"rows", rows}}}).dump());
    YsTree &tree = f.tree();
    // The numbers after the tree are block 1, row 2, column 1 and offset 2. Typing at offset 2 of
    // "r2c1" gives "r2XYc1".
    tree.cursor = YsCursor::createTableCursor(tree, 1, 2, 1, 2);
    tree.onInputText(QStringLiteral("XY"));
    f.c().record();
    EXPECT_EQ(YsTable(tree, f.map(1)).getCellMap(2, 1)->get(QStringLiteral("text")).as<crdt::YText>()->toString(), QStringLiteral("r2XYc1"));
    // Moves the cursor out of the table first. Without this the checks below would pass even if
    // undo restored no cursor, as it would still stand in the cell.
    tree.cursor = YsCursor::createTextCursor(tree, 0, 0);
    f.c().undo();
    EXPECT_EQ(YsTable(tree, f.map(1)).getCellMap(2, 1)->get(QStringLiteral("text")).as<crdt::YText>()->toString(), QStringLiteral("r2c1"));
    ASSERT_TRUE(tree.cursor);
    EXPECT_EQ(tree.cursor->blockType, BlockType::table);
    EXPECT_EQ(tree.cursor->getBlockIndex(), 1);
    EXPECT_EQ(tree.cursor->getTableRowIndex(), 2);
    EXPECT_EQ(tree.cursor->getTableColIndex(), 1);
    EXPECT_EQ(tree.cursor->getTextOffset(), 2);
}

TEST(EditorTree, ImageSizeIsOneUndoStep) {
    EditorFixture f(corpusNote("media"));
    const auto view = f.c().blockManager.blocks[1];
    // Width and height are two keys of the map, but a single undo has to take back both. They
    // return to null, not to 0, so the image has no display size of its own again.
    f.c().onUpdateImageSize(*view, 300, 200);
    EXPECT_EQ(f.map(1)->get(QStringLiteral("showWidth")).toDouble(), 300);
    EXPECT_EQ(f.map(1)->get(QStringLiteral("showHeight")).toDouble(), 200);
    f.c().undo();
    EXPECT_TRUE(f.map(1)->get(QStringLiteral("showWidth")).isNull());
    EXPECT_TRUE(f.map(1)->get(QStringLiteral("showHeight")).isNull());
}

TEST(EditorTree, DeleteFlagText) {
    EXPECT_EQ(toString(DeleteFlag::clearBlock), QStringLiteral("DeleteFlag.clearBlock"));
    EXPECT_EQ(toString(DeleteFlag::ok), QStringLiteral("DeleteFlag.ok"));
}

// The block column.

namespace {

// A block of a fixed height that counts its layouts.
class FixedBlock : public ZorvBlock {
public:
    // The height is set before any layout, so setBlocks can stack these blocks at once. `fixed`
    // keeps the value for layout() to assign again.
    FixedBlock(ZorvEditController *c, double h) : ZorvBlock(c), fixed(h) { height = h; }
    double fixed;
    int layouts = 0;
    ZovTextElement element_;
    BlockType blockType() const override { return BlockType::text; }
    ZovElement &element() override { return element_; }
    void layout(const QSizeF &size) override {
        ++layouts;
        width = size.width();
        height = fixed;
    }
    std::optional<TextPosition> getPositionForOffset(QPointF) const override { return TextPosition{0}; }
    // In the block's own coordinates and as tall as the block, so the scroll tests can work out
    // the caret's place from the block's top and height alone.
    std::optional<QRectF> getCursorRect(TextPosition) const override { return QRectF(0, 0, 2, fixed); }
    int length() const override { return 1; }
};

} // namespace

TEST(BlockColumn, IndexOfBlockBands) {
    EditorFixture f("[]");
    BlockManager m;
    EXPECT_EQ(m.height(), 0);
    EXPECT_EQ(m.textLength(), 0);
    EXPECT_TRUE(m.isEmpty());
    EXPECT_FALSE(m.lastIsText());
    // An empty column still answers 0, which is no valid index there. getBlockByOffset reports the
    // same case with null.
    EXPECT_EQ(m.indexOfBlock(50), 0);
    EXPECT_EQ(m.getBlockByOffset(0), nullptr);
    // With gaps of 10 the blocks span 0 to 30, 40 to 90 and 100 to 130.
    m.setBlocks({std::make_shared<FixedBlock>(&f.c(), 30), std::make_shared<FixedBlock>(&f.c(), 50),
                 std::make_shared<FixedBlock>(&f.c(), 30)});
    EXPECT_EQ(m.blocks[1]->top, 40);
    EXPECT_EQ(m.blocks[2]->top, 100);
    EXPECT_EQ(m.height(), 130);
    // A gap is shared between its neighbours: block 1 takes 35 through 95, five beyond each of its
    // edges with both ends included. Points above or below the column go to the first or last
    // block.
    const std::pair<double, int> cases[] = {{34, 0}, {35, 1}, {95, 1}, {96, 2}, {500, 2}, {-10, 0}};
    for (const auto &[y, index] : cases)
        EXPECT_EQ(m.indexOfBlock(y), index) << y;
}

TEST(BlockColumn, FactoryPicksTheViewByElement) {
    EditorFixture f("[]");
    ZovTextElement heading(QStringLiteral("h"));
    // The level alone decides between the two text views: 2 gives a title 50 high, while the
    // default gives a body block 30 high.
    heading.level = 2;
    auto title = createZorvBlock(&f.c(), std::make_unique<ZovTextElement>(heading));
    EXPECT_TRUE(dynamic_cast<TitleBlock *>(title.get()));
    EXPECT_EQ(title->height, 50);
    auto body = createZorvBlock(&f.c(), std::make_unique<ZovTextElement>(QStringLiteral("b")));
    EXPECT_EQ(body->height, 30);
    // A plain element has no text to show, so its fallback view has length 0.
    auto other = createZorvBlock(&f.c(), std::make_unique<ZovElement>(QStringLiteral("split")));
    EXPECT_EQ(other->blockType(), BlockType::text);
    EXPECT_EQ(other->length(), 0);
}

TEST(EditorLayout, RelayoutVisionLaysOutStepsOfElevenUpToTwoViewports) {
    EditorFixture f("[]", {}, 600, 100);
    BlockList blocks;
    // Plain pointers to read the counters; `blocks` owns the objects and must outlive their use.
    std::vector<FixedBlock *> fixed;
    for (int i = 0; i < 100; ++i) {
        // A height of 10 plus the gap puts the tops 20 apart, so block n starts at 20 * n. The
        // viewport of 100 gives a limit of 200.
        auto b = std::make_shared<FixedBlock>(&f.c(), 10);
        fixed.push_back(b.get());
        blocks.push_back(b);
    }
    f.c().setBlocks(blocks);
    f.c().relayoutVision();
    // Blocks 1-11 reach 220 below block 0 (> 200), so the first step is the last.
    for (int i = 1; i <= 11; ++i)
        EXPECT_EQ(fixed[std::size_t(i)]->layouts, 1) << i;
    EXPECT_EQ(fixed[12]->layouts, 0);
    // The block at the top of the view is where the distance is measured from; it is not laid out
    // again itself.
    EXPECT_EQ(fixed[0]->layouts, 0);
    f.c().viewHeight = 300;
    f.c().relayoutVision();
    // Steps 1-11, 12-22, 23-33: block 33 stands 660 below, beyond 600.
    EXPECT_EQ(fixed[33]->layouts, 1);
    EXPECT_EQ(fixed[34]->layouts, 0);
}

TEST(EditorLayout, ScrollingToTheCaretKeepsMarginsOfTen) {
    EditorFixture f("[]", {}, 600, 400);
    BlockList blocks;
    for (int i = 0; i < 100; ++i)
        blocks.push_back(std::make_shared<FixedBlock>(&f.c(), 30));
    f.c().setBlocks(blocks); // tops every 40, height 3990
    f.c().scrollController.offset = 1000;
    // Caret block top 995: 5 above the viewport's top edge: up by 15.
    auto above = std::make_shared<FixedBlock>(&f.c(), 30);
    // Set by hand, since stacked tops are multiples of 40 and would never fall 5 above the edge.
    // The target is 995 - 10 = 985. Calling setBlocks again stacks the tops afresh for the second
    // half.
    f.c().blockManager.blocks[25]->top = 995;
    f.c().cursorState.setCursorPosition(f.c().blockManager.blocks[25]->getCursorPosition(TextPosition{0}));
    f.c().scrollToCursorPositionVertical();
    EXPECT_DOUBLE_EQ(f.c().scrollController.offset, 985);
    // A caret whose bottom is 3 below the bottom edge scrolls down by 13.
    f.c().setBlocks(blocks);
    f.c().scrollController.offset = 1000;
    // The bottom lands on 1403 while the viewport ends at 1400. The new offset is 1403 + 10 - 400
    // = 1013.
    f.c().blockManager.blocks[35]->top = 1403 - 30;
    f.c().cursorState.setCursorPosition(f.c().blockManager.blocks[35]->getCursorPosition(TextPosition{0}));
    f.c().scrollToCursorPositionVertical();
    EXPECT_DOUBLE_EQ(f.c().scrollController.offset, 1013);
}

TEST(EditorLayout, ACaretTallerThanTheViewportShowsItsLowerPart) {
    EditorFixture f("[]", {}, 600, 100);
    // The caret of the middle block is 500 tall in a viewport of 100, so the margins above and
    // below cannot both be kept.
    BlockList blocks{std::make_shared<FixedBlock>(&f.c(), 30), std::make_shared<FixedBlock>(&f.c(), 500),
                     std::make_shared<FixedBlock>(&f.c(), 500)};
    f.c().setBlocks(blocks);
    f.c().cursorState.setCursorPosition(blocks[1]->getCursorPosition(TextPosition{0}));
    f.c().scrollToCursorPositionVertical();
    // Rect 40..540 trimmed to its lower 60 (480..540), shown 10 above the bottom edge.
    EXPECT_DOUBLE_EQ(f.c().scrollController.offset, 450);
}

TEST(EditorLayout, ScrollVerticalClampsAndShortContentNeverScrolls) {
    EditorFixture f("[]", {}, 600, 400);
    BlockList blocks;
    for (int i = 0; i < 100; ++i)
        blocks.push_back(std::make_shared<FixedBlock>(&f.c(), 30));
    f.c().setBlocks(blocks);
    f.c().scrollController.offset = 200;
    // 200 - 500 would be -300; the offset stops at 0. The second half stops at the content height
    // less the viewport of 400.
    f.c().scrollVertical(-500);
    EXPECT_DOUBLE_EQ(f.c().scrollController.offset, 0);
    f.c().scrollController.offset = 3500;
    f.c().scrollVertical(500);
    EXPECT_DOUBLE_EQ(f.c().scrollController.offset, f.c().getContentHeight() - 400);
    // Content of one block is shorter than the viewport, so content height less viewport is
    // negative. That must not become the limit: the offset stays 0.
    f.c().setBlocks({std::make_shared<FixedBlock>(&f.c(), 30)});
    f.c().scrollController.offset = 0;
    f.c().scrollVertical(100);
    EXPECT_DOUBLE_EQ(f.c().scrollController.offset, 0);
}

TEST(EditorLayout, JumpToLineOutOfRangeDoesNothing) {
    EditorFixture f(kThree, {}, 600, 50);
    // An odd offset that serves as a marker: if either bad index caused a jump, even one delayed
    // until the frame, the 7 would be gone. Valid indexes are 0 to 2.
    f.c().scrollController.offset = 7;
    f.c().jumpToLine(-1);
    f.c().jumpToLine(3);
    f.runFrame();
    EXPECT_DOUBLE_EQ(f.c().scrollController.offset, 7);
    // The viewport is only 50 high so that there is something to scroll. A jump aims at the
    // block's top but stops at the end of the content.
    f.c().jumpToLine(2);
    f.runFrame();
    EXPECT_DOUBLE_EQ(f.c().scrollController.offset,
                     std::min(f.c().blockManager.blocks[2]->top, f.c().getContentHeight() - 50));
}

TEST(EditorLayout, OrderedNumbersOverBlockViews) {
    EditorFixture f(R"([{"type":"text","level":0,"itemType":"oli","text":"a"},{"type":"text","level":0,"itemType":"oli","text":"b"},)"
                    R"({"type":"text","level":0,"itemType":"oli","indent":1,"text":"c"},{"type":"text","level":0,"itemType":"oli","text":"d"},)"
                    R"({"type":"text","level":2,"text":"H"},{"type":"text","level":0,"itemType":"oli","text":"e"},)"
                    R"({"type":"quote","level":0,"itemType":"oli","text":"q"}])");
    const BlockSlots &blocks = f.c().blockManager.blocks;
    // "c" is indented and starts its own count, and "d" goes on from "b" with 3. The heading gets
    // 0 and breaks the run, so "e" starts at 1 again; the quote does not continue the count of the
    // text before it.
    const int expected[] = {1, 2, 1, 3, 0, 1, 1};
    for (int i = 0; i < 7; ++i) {
        ItemUtils::calcDynamicBlockListIndex(blocks, i);
        EXPECT_EQ(blocks[std::size_t(i)]->element().listNumber, expected[i]) << i;
    }
}

// The caret through edits.

TEST(EditorCaret, ACaretAfterAnImageFollowsItsBlock) {
    EditorFixture f(corpusNote("media"));
    // An image has two caret places, 0 before it and 1 after it.
    f.caret(1, 1);
    EXPECT_EQ(f.docCaret(), std::make_pair(1, 1));
    // Typing elsewhere leaves it; deleting the block above moves its index.
    const YsCursor kept = *f.tree().cursor;
    f.tree().transact([&] { f.map(0)->get(QStringLiteral("text")).as<crdt::YText>()->insert(0, QStringLiteral("x")); });
    f.tree().deleteYsBlocks(0);
    EXPECT_EQ(kept.getBlockIndex(), 0);
    EXPECT_EQ(kept.getTextOffset(), 1);
    // The position on the document side moves by itself; the caret in the view moves only when it
    // is applied.
    f.tree().applyCursorToEditor();
    EXPECT_EQ(f.viewCaret(), std::make_pair(0, 1));
}

TEST(EditorCaret, ACaretWhoseLastBlockWentLandsAtTheEndOfTheNewLastBlock) {
    EditorFixture f(kThree);
    f.caret(2, 3);
    f.tree().deleteYsBlocks(2);
    // The raw index is still 2, now one past the last block, so it must not be used to index the
    // blocks. getEditCursorPosition turns it into a valid place: block 1, offset 7, the end of
    // "heading".
    EXPECT_EQ(f.tree().cursor->getBlockIndex(), 2);
    const auto p = f.tree().getEditCursorPosition(f.tree().cursor);
    ASSERT_TRUE(p);
    EXPECT_EQ(*p->blockIndex, 1);
    EXPECT_EQ(p->offset(), 7);
    f.tree().applyCursorToEditor();
    EXPECT_EQ(f.viewCaret(), std::make_pair(1, 7));
}

TEST(EditorCaret, ACaretInADeletedMiddleBlockGoesToTheStartOfTheNext) {
    EditorFixture f(kThree);
    f.caret(1, 4);
    f.tree().deleteYsBlocks(1);
    f.tree().applyCursorToEditor();
    // Index 1 now holds "third". The old offset 4 would fit in it but means nothing there, so the
    // caret goes to 0.
    EXPECT_EQ(f.viewCaret(), std::make_pair(1, 0));
}

TEST(EditorCaret, AnEmptyBlockMapsToItsStart) {
    EditorFixture f(R"([{"type":"text","level":0,"text":"abc"}])");
    // Placed behind the "c". Once all three characters are gone there is no neighbour left to hold
    // on to, and the offset has to fall to 0 instead of staying 3.
    YsCursor c = YsCursor::createTextCursor(f.tree(), 0, 3);
    f.tree().transact([&] { f.map(0)->get(QStringLiteral("text")).as<crdt::YText>()->deleteRange(0, 3); });
    const auto p = f.tree().getEditCursorPosition(c);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->offset(), 0);
}

TEST(EditorCaret, SelectionOrderAndRanges) {
    EditorFixture f(kThree);
    // Selected backwards: start() keeps the place where the selection began, 10, while realStart()
    // and the tree's selection are put in document order.
    f.select(0, 10, 0, 0);
    auto &s = f.c().selectState;
    EXPECT_EQ(s.start()->offset(), 10);
    EXPECT_EQ(s.realStart()->offset(), 0);
    EXPECT_EQ(f.tree().selection->start->getTextOffset(), 0);
    EXPECT_EQ(s.selectLength(), 10);
    // Same place, other affinity: a selection, but no range.
    f.c().setSelection(f.position(0, 3, TextAffinity::upstream), f.position(0, 3));
    EXPECT_TRUE(s.hasSelect());
    EXPECT_FALSE(s.hasSelectRange());
    f.caret(0, 3);
    f.c().setSelection(f.position(0, 3, TextAffinity::upstream), f.position(0, 3));
    // With no range to remove, delete works as at a plain caret and takes the character before
    // offset 3, the "r" of "first".
    f.c().deleteKey(true);
    EXPECT_EQ(f.text(0), QStringLiteral("fist line"));
    // Across blocks: the tree's selection runs in document order.
    f.select(2, 2, 0, 1);
    EXPECT_EQ(f.tree().selection->start->getBlockIndex(), 0);
    EXPECT_EQ(f.tree().selection->end->getBlockIndex(), 2);
    EXPECT_EQ(f.tree().getSelectBlockIndex().endIndex, 2);
}

TEST(EditorCaret, TableEndCursorInAnImageCell) {
    EditorFixture f(R"([{"type":"table","level":0,"rows":[[{"type":"text","level":0,"text":"ab"},)"
                    R"({"type":"image","level":0,"id":"i","file":"","width":1,"height":1}]]}])");
    // The end of a table is the end of its last cell. That cell is an image, so the offset is 1,
    // the place after it, and not a text length.
    const YsCursor end = YsCursor::end(f.tree(), 0);
    EXPECT_EQ(end.blockType, BlockType::table);
    EXPECT_EQ(end.getTableRowIndex(), 0);
    EXPECT_EQ(end.getTableColIndex(), 1);
    EXPECT_EQ(end.getTextOffset(), 1);
}
