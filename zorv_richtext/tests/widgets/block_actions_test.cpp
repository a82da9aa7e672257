// The editor's block actions: delete with the neighbour selected, moves of blocks and heading
// sections (one step and to a drop boundary), duplicates with fresh ids (a table's cells keep
// their own alignment), media sizes and alignments, file marks, references on the real
// clipboard of the test display, and deleting a whole table from its toolbar.
#include "commands/command_fixtures.h"
#include "editor_fixtures.h"
#include "widgets/block_actions.h"
#include "widgets/zorv_rich_text_editor_p.h"
#include "zorv_richtext/controller/zorv_outline_controller.h"
#include "zorv_richtext/widgets/object_block_action.h"
#include "zorv_richtext/widgets/table_toolbar_action.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace zorv::richtext;
using namespace zorv::richtext::test;
using zorv::Json;

namespace {

// The id doubles as the heading's text, so a test states it once. The level travels in the
// attributes because create takes no separate level.
BlockPtr headingBlock(const QString &id, int level) {
    BlockAttributes attributes;
    attributes.level = level;
    return TextBlockNode::create(id, BlockType::heading, runs({id}), attributes);
}

// Order is compared as a whole list of ids, so one check catches a wrong place, a lost block and
// an extra one.
QStringList blockIds(const EditorHarness &h) { return ids(*h.controller.document()); }

// Sends intents straight to the handlers of a real editor, with no menu or mouse in between, and
// fixes the order in which editor, outline and controller are torn down.
struct ActionEditor {
    std::unique_ptr<ZorvOutlineController> outline;
    std::unique_ptr<EditorHarness> h;

    explicit ActionEditor(std::vector<BlockPtr> blocks, bool withOutline = false, bool readOnly = false) {
        // The callback captures the constructor's parameters by reference, so it has to run before
        // the constructor returns. The outline is built inside it because it needs the harness's
        // controller, which does not exist any earlier.
        h = std::make_unique<EditorHarness>(std::move(blocks), QSize(800, 600),
                                            [&](EditorHarness &harness, ZorvRichTextEditorSettings &s) {
                                                if (withOutline) {
                                                    outline = std::make_unique<ZorvOutlineController>(harness.controller);
                                                    // The settings get a bare pointer; the outline stays
                                                    // owned by this struct and has to outlive the
                                                    // editor.
                                                    s.outlineController = outline.get();
                                                }
                                                s.readOnly = readOnly;
                                            });
    }
    ~ActionEditor() {
        // The editor goes first (it shows the outline), then the outline, while the controller it
        // listens to is still there.
        delete h->editor;
        // Cleared so that whatever runs later, the harness's own destruction included, is not left
        // with a dangling pointer.
        h->editor = nullptr;
        if (outline)
            outline->dispose();
        // The controller dies here as a member of the harness, while the outline object lives
        // until the struct's members are destroyed. That is why the outline is disposed one step
        // earlier and not left to its destructor.
        h.reset();
    }
    // The parameter takes its type from the intent's field, so one helper passes a number, a
    // string, a drop request or nothing. An omitted value means a one-step move for the move
    // actions and no alignment for the alignment action. The pump lets the editor settle before a
    // test looks at the result.
    void act(ObjectBlockAction action, int index, decltype(ObjectBlockActionIntent::value) value = {}) {
        handleObjectBlockAction(h->editor->privateState(), ObjectBlockActionIntent{action, index, value});
        h->pump();
    }
    // Reads the selection without a check, so a test may ask for the caret only while the
    // controller has a selection.
    DocumentPosition caret() const { return h->controller.selection()->extent; }
};

} // namespace

TEST(BlockActionsTest, DeletingSelectsTheNeighbourThatTakesItsPlaceAndNeverEmptiesTheDocument) {
    ActionEditor e({para("a", "one"), para("b", "two"), para("c", "three")});
    // The last block has no successor, so the block before it is selected, with the caret at its
    // end: offset 3 is the length of "two".
    e.act(ObjectBlockAction::delete_, 2);
    EXPECT_EQ(blockIds(*e.h), QStringList({"a", "b"}));
    EXPECT_EQ(e.caret().blockId, "b");
    EXPECT_EQ(e.caret().offset, 3);
    // Here a successor exists: "b" slides from index 1 to index 0 and takes the caret, so the
    // position's block index has to follow the new order.
    e.act(ObjectBlockAction::delete_, 0);
    EXPECT_EQ(blockIds(*e.h), QStringList({"b"}));
    EXPECT_EQ(e.caret().blockId, "b");
    EXPECT_EQ(e.caret().blockIndex, 0);

    // Removing the only block puts an empty paragraph in its place, so there is still a block to
    // hold the caret.
    e.act(ObjectBlockAction::delete_, 0);
    const DocumentPtr document = e.h->controller.document();
    ASSERT_EQ(document->blockCount(), 1);
    const BlockPtr fresh = document->block(0);
    // The generated id differs from run to run, so its form is checked: at least sixteen digits, a
    // dash and a further number.
    EXPECT_TRUE(QRegularExpression("^block-\\d{16,}-\\d+$").match(fresh->id()).hasMatch()) << fresh->id().toStdString();
    EXPECT_EQ(fresh->type(), BlockType::paragraph);
    EXPECT_TRUE(fresh->plainText().isEmpty());
    EXPECT_EQ(e.caret(), DocumentPosition::text(fresh->id(), 0, 0));

    // Stale intents do nothing.
    e.act(ObjectBlockAction::delete_, 5);
    // One index lies past the single remaining block and the other below zero, so both ends of the
    // range check are exercised. The document pointer has to stay the same, which also rules out
    // an equal document made anew.
    e.act(ObjectBlockAction::delete_, -1);
    EXPECT_EQ(e.h->controller.document(), document);
}

TEST(BlockActionsTest, OneStepMovesStopAtTheEdgesAndAHeadingTakesItsSection) {
    {
        ActionEditor e(paragraphs(3));
        const DocumentPtr before = e.h->controller.document();
        // The first block has nothing above it and the last nothing below it, so both requests
        // leave the document as it was.
        e.act(ObjectBlockAction::moveUp, 0);
        e.act(ObjectBlockAction::moveDown, 2);
        EXPECT_EQ(e.h->controller.document(), before);
        e.act(ObjectBlockAction::moveDown, 0);
        EXPECT_EQ(blockIds(*e.h), QStringList({"b1", "b0", "b2"}));
    }
    {
        // A heading at 2 whose section ends before 5.
        ActionEditor e({para("p0"), para("p1"), headingBlock("h2", 2), para("p3"), para("p4"), headingBlock("h5", 2),
                        para("p6")},
                       true);
        // The section is the half-open range 2 to 5: "h2", "p3" and "p4". It passes one block,
        // "h5", and starts at 3 afterwards; it does not jump over the whole section of "h5", so
        // "p6" stays last.
        e.act(ObjectBlockAction::moveDown, 2);
        EXPECT_EQ(blockIds(*e.h), QStringList({"p0", "p1", "h5", "h2", "p3", "p4", "p6"}));
        // One undo brings back the starting order, so the upward move is tried on the same
        // section. It passes "p1" and starts at 1.
        e.h->controller.undo();
        e.act(ObjectBlockAction::moveUp, 2);
        EXPECT_EQ(blockIds(*e.h), QStringList({"p0", "h2", "p3", "p4", "p1", "h5", "p6"}));
    }
    {
        // A section that covers every block cannot move; without an outline the heading moves alone.
        ActionEditor e({headingBlock("h", 1), para("a"), para("b")}, true);
        const DocumentPtr before = e.h->controller.document();
        // With no deeper structure the level 1 heading owns indices 0 to 3, which is the whole
        // document, so there is no block left to change places with.
        e.act(ObjectBlockAction::moveDown, 0);
        EXPECT_EQ(e.h->controller.document(), before);
        // The same blocks without an outline: the handler has no section to look up, so the range
        // is the heading's own index.
        ActionEditor plain({headingBlock("h", 1), para("a"), para("b")});
        plain.act(ObjectBlockAction::moveDown, 0);
        EXPECT_EQ(blockIds(*plain.h), QStringList({"a", "h", "b"}));
    }
}

TEST(BlockActionsTest, DropRequestsMoveToTheirBoundaryUnlessItLiesInTheMovedRange) {
    struct Case {
        const char *name;
        int index;
        // A boundary counted in the order before the move: 0 is above the first block, n is above
        // block n, and 5 is below the last of five.
        int insertion;
        ObjectBlockAction action;
        QStringList after;
    };
    // Taking the first block to boundary 5 removes one block above that boundary, so it lands at
    // index 4. Boundaries 2 and 3 both touch block 2, the one above it and the other below, and
    // dropping there changes nothing.
    const std::vector<Case> cases{
        {"third after the first", 2, 1, ObjectBlockAction::moveUp, {"b0", "b2", "b1", "b3", "b4"}},
        {"third to the top", 2, 0, ObjectBlockAction::moveUp, {"b2", "b0", "b1", "b3", "b4"}},
        {"first to the end", 0, 5, ObjectBlockAction::moveDown, {"b1", "b2", "b3", "b4", "b0"}},
        {"past the end clamps", 0, 99, ObjectBlockAction::moveDown, {"b1", "b2", "b3", "b4", "b0"}},
        {"its own upper edge", 2, 2, ObjectBlockAction::moveUp, {"b0", "b1", "b2", "b3", "b4"}},
        {"its own lower edge", 2, 3, ObjectBlockAction::moveDown, {"b0", "b1", "b2", "b3", "b4"}},
    };
    for (const Case &c : cases) {
        // Each case gets its own editor, so an earlier move cannot shift the indices of a later
        // one.
        ActionEditor e(paragraphs(5));
        e.act(c.action, c.index, BlockReorderDropRequest{c.insertion});
        EXPECT_EQ(blockIds(*e.h), c.after) << c.name;
    }
    // A section dropped anywhere moves whole, in one undo step.
    ActionEditor e({para("p0"), headingBlock("h1", 2), para("p2"), para("p3"), headingBlock("h4", 2), para("p5")}, true);
    // The section of "h1" is the range 1 to 4 and boundary 6 is the end of the document. Three
    // blocks leave from above the boundary, so the section starts at 6 - 3 = 3.
    e.act(ObjectBlockAction::moveDown, 1, BlockReorderDropRequest{6});
    EXPECT_EQ(blockIds(*e.h), QStringList({"p0", "h4", "p5", "h1", "p2", "p3"}));
    e.h->controller.undo();
    EXPECT_EQ(blockIds(*e.h), QStringList({"p0", "h1", "p2", "p3", "h4", "p5"}));
    // Boundary 3 lies between "p2" and "p3", inside the section being moved, so the drop is
    // refused and the restored order stays.
    e.act(ObjectBlockAction::moveDown, 1, BlockReorderDropRequest{3});
    EXPECT_EQ(blockIds(*e.h), QStringList({"p0", "h1", "p2", "p3", "h4", "p5"}));
}

TEST(BlockActionsTest, MoveRangeRules) {
    // The end is exclusive, so this range holds the three blocks 2, 3 and 4.
    const BlockMoveRange range{2, 5};
    // One step down means the boundary below the next block, 5 + 1 = 6, and one step up the
    // boundary above the previous block, 2 - 1 = 1.
    EXPECT_EQ(range.insertionBoundaryForMoveDown(7), 6);
    EXPECT_EQ(range.insertionBoundaryForMoveUp(7), 1);
    // A boundary below the range is lowered by the range's length, 6 - 3 = 3, because the moved
    // blocks are taken out first. A boundary above it, such as 1, needs no correction.
    EXPECT_EQ(range.finalStartIndexForInsertionBoundary(6), 3);
    EXPECT_EQ(range.finalStartIndexForInsertionBoundary(1), 1);
    // A range over all three blocks has no neighbour on either side. The empty range 1 to 1 cannot
    // move either, although there is a block above it.
    EXPECT_FALSE(BlockMoveRange({0, 3}).canMoveDown(3));
    EXPECT_FALSE(BlockMoveRange({0, 3}).canMoveUp(3));
    EXPECT_FALSE(BlockMoveRange({1, 1}).canMoveUp(3));
    EXPECT_EQ(BlockMoveRange::single(4), BlockMoveRange({4, 5}));
}

TEST(BlockActionsTest, DuplicatingATableGivesFreshIdsEverywhereAndKeepsEveryCellsAlignment) {
    TableCellNode::Fields left;
    left.id = "c00";
    left.blocks = BlockVector({para("c00-p", "左")});
    // The first cell carries an alignment although its column has none, so the copy cannot get
    // this value from the column.
    left.alignment = QStringLiteral("right");
    left.isHeader = true;
    left.backgroundColor = 0xFFFFF3CD;
    TableCellNode::Fields right;
    right.id = "c01";
    right.blocks = BlockVector({para("c01-p", "右"), para("c01-q", "二")});
    right.alignment = QStringLiteral("center");
    // The second cell spans two columns, and the third is marked as covered by it. The copy has to
    // keep both facts, or the row would no longer fit its grid.
    right.columnSpan = 2;
    TableCellNode::Fields covered;
    covered.id = "c02";
    covered.covered = true;
    TableModel model = tableModel({{TableCellNode::create(left), TableCellNode::create(right), TableCellNode::create(covered)}},
                                  {{0, 120.0}});
    // Column 1 says left while its cell says center. A copy that filled the cell's alignment from
    // the column would show up in the comparison below.
    model.columnAlignments = {{1, QStringLiteral("left")}};
    ActionEditor e({para("a"), TableBlockNode::create("t", model), para("z")});
    e.act(ObjectBlockAction::duplicate, 1);

    const DocumentPtr document = e.h->controller.document();
    ASSERT_EQ(document->blockCount(), 4);
    const auto *source = document->block(1)->as<TableBlockNode>();
    const auto *copy = document->block(2)->as<TableBlockNode>();
    ASSERT_TRUE(source && copy);
    // The table, cell and paragraph ids go into one set for each table, so a repeat between levels
    // counts as well.
    QSet<QString> sourceIds{source->id()};
    QSet<QString> copyIds{copy->id()};
    // The covered cell is compared like the visible ones, since its id has to be renewed too.
    for (int c = 0; c < 3; ++c) {
        const TableCellPtr a = source->table().cellAt(0, c);
        const TableCellPtr b = copy->table().cellAt(0, c);
        sourceIds.insert(a->id());
        copyIds.insert(b->id());
        for (const BlockPtr &block : a->blocks())
            sourceIds.insert(block->id());
        for (const BlockPtr &block : b->blocks())
            copyIds.insert(block->id());
        EXPECT_EQ(b->alignment(), a->alignment()) << c;
        EXPECT_EQ(b->rowSpan(), a->rowSpan());
        EXPECT_EQ(b->columnSpan(), a->columnSpan());
        EXPECT_EQ(b->isHeader(), a->isHeader());
        EXPECT_EQ(b->backgroundColor(), a->backgroundColor());
        EXPECT_EQ(b->covered(), a->covered());
        EXPECT_EQ(b->plainText(), a->plainText());
    }
    // A set drops repeats, so equal sizes show that the copy did not use one id twice where the
    // source had two.
    EXPECT_EQ(copyIds.size(), sourceIds.size());
    // The intersection changes the set it is called on, so it works on a temporary copy of the
    // source ids.
    EXPECT_TRUE(QSet<QString>(sourceIds).intersect(copyIds).isEmpty());
    EXPECT_EQ(copy->table().columnAlignments, model.columnAlignments);
    EXPECT_EQ(copy->table().columnWidths, model.columnWidths);
    // The copy's first cell gets the caret.
    EXPECT_EQ(e.caret().blockId, copy->id());
    // The block id is the table's even when the caret is in a cell; the path is what shows that it
    // sits in cell text.
    EXPECT_TRUE(e.caret().path.isTableCellText());
}

TEST(BlockActionsTest, DuplicatesOfEachKind) {
    // Fields that a duplicate drops are filled in along with those it keeps, so a value carried
    // over by mistake is noticed.
    VideoBlockFields video;
    video.assetId = "asset";
    video.file = "/tmp/v.mp4";
    video.title = "标题";
    video.description = "说明";
    video.coverUrl = "cover";
    video.aspectRatio = 1.5;
    video.showWidth = 300;
    video.showHeight = 200;
    video.uploadStatus = FileUploadStatus::failed;
    video.uploadError = "x";
    BlockAttributes centred;
    centred.alignment = QStringLiteral("center");
    ActionEditor e({VideoBlockNode::create("v", video, centred), ImageBlockNode::create("i", {.assetId = "a"}),
                    CodeBlockNode::create("c", {"print(1)", "python"}), DividerBlockNode::create("d")});
    e.act(ObjectBlockAction::duplicate, 0);
    const auto *copy = e.h->controller.document()->block(1)->as<VideoBlockNode>();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->id(), "v");
    // The copy points at the same asset and file and keeps the block attributes. Title,
    // description, cover, sizes and upload state start afresh, so the failed upload does not pass
    // to it.
    EXPECT_EQ(copy->assetId, "asset");
    EXPECT_EQ(copy->file, "/tmp/v.mp4");
    EXPECT_TRUE(copy->title.isEmpty() && copy->description.isEmpty() && copy->coverUrl.isEmpty() &&
                copy->playbackUrl.isEmpty() && copy->uploadError.isEmpty());
    EXPECT_FALSE(copy->aspectRatio || copy->showWidth || copy->showHeight);
    EXPECT_EQ(copy->uploadStatus, FileUploadStatus::none);
    EXPECT_EQ(copy->attributes(), centred);

    // Images are not duplicated; code keeps code and language.
    const DocumentPtr before = e.h->controller.document();
    // The first duplicate moved the rest down by one, so the image is now at 2 and the code block
    // at 3.
    e.act(ObjectBlockAction::duplicate, 2);
    EXPECT_EQ(e.h->controller.document(), before);
    e.act(ObjectBlockAction::duplicate, 3);
    // The copy goes directly below its source, at 4, and pushes the divider to 5.
    const auto *code = e.h->controller.document()->block(4)->as<CodeBlockNode>();
    ASSERT_TRUE(code);
    EXPECT_EQ(code->code, "print(1)");
    EXPECT_EQ(code->language, "python");
    EXPECT_NE(code->id(), "c");

    // The intents reach the handler directly, so the refusal has to come from the action code and
    // not from a hidden or disabled menu.
    ActionEditor readOnly({para("a", "x")}, false, true);
    readOnly.act(ObjectBlockAction::duplicate, 0);
    readOnly.act(ObjectBlockAction::delete_, 0);
    EXPECT_EQ(blockIds(*readOnly.h), QStringList({"a"}));
}

TEST(BlockActionsTest, ResizesWithinHalfAPixelStoreNothing) {
    ImageBlockFields fields;
    fields.assetId = "a";
    fields.width = 600;
    fields.height = 400;
    fields.showWidth = 300;
    fields.showHeight = 200;
    ActionEditor e({para("p"), ImageBlockNode::create("img", fields)});
    ZorvRichTextEditor::Private &p = e.h->editor->privateState();
    const DocumentPtr before = e.h->controller.document();
    // The stored size is 300 by 200, so the differences are 0.3 and 0.2. Both are under half a
    // pixel, and no new document may result.
    handleMediaBlockResize(p, 1, 300.3, 200.2);
    EXPECT_EQ(e.h->controller.document(), before);
    // A difference of exactly 0.5 in width already counts as a change. The height follows the 600
    // by 400 ratio of 1.5 and differs by only about 0.33, so the width alone decides.
    handleMediaBlockResize(p, 1, 300.5, 300.5 / 1.5);
    const auto *image = e.h->controller.document()->block(1)->as<ImageBlockNode>();
    ASSERT_NE(e.h->controller.document(), before);
    EXPECT_NEAR(*image->showWidth, 300.5, 1e-9);
    EXPECT_NEAR(*image->showHeight, 300.5 / 1.5, 1e-6);
    // Another kind of block, and an index out of range, are ignored.
    const DocumentPtr after = e.h->controller.document();
    // Index 0 is a paragraph and index 9 lies past the end; neither may alter the document or
    // fail.
    handleMediaBlockResize(p, 0, 100, 100);
    handleMediaBlockResize(p, 9, 100, 100);
    EXPECT_EQ(e.h->controller.document(), after);
    // The available width is the row's without its chrome column.
    const std::optional<double> available = availableMediaContentWidth(p, *image, 1);
    // The row is looked up by id and index together, and its render box is needed for the real
    // laid-out width.
    const BlockRowGeometryEntryPtr row = p.registry.blockRowEntry("img", 1);
    ASSERT_TRUE(available && row && row->renderBox());
    EXPECT_DOUBLE_EQ(*available, row->renderBox()->size.width() - 40);
}

TEST(BlockActionsTest, MediaWidthAlignmentAndFileMarks) {
    ImageBlockFields fields;
    fields.assetId = "a";
    fields.width = 800;
    fields.height = 400;
    FileBlockFields file;
    file.assetId = "f-asset";
    file.uploadError = "磁盘已满";
    ActionEditor e({ImageBlockNode::create("img", fields), FileBlockNode::create("f", file),
                    FileBlockNode::create("g", {.assetId = "g-asset"})});
    e.act(ObjectBlockAction::setImageDisplayWidth, 0, 240.0);
    // Each edit puts a new document in the controller, so the block is fetched anew on each call;
    // a pointer kept from before an edit could show the old values.
    const auto image = [&] { return e.h->controller.document()->block(0)->as<ImageBlockNode>(); };
    EXPECT_DOUBLE_EQ(*image()->showWidth, 240);
    // The height comes from the natural size: 240 * 400 / 800 = 120.
    EXPECT_DOUBLE_EQ(*image()->showHeight, 120);
    const DocumentPtr sized = e.h->controller.document();
    // Three refusals: a negative width, a string where a number is expected, and a file block in
    // place of an image.
    e.act(ObjectBlockAction::setImageDisplayWidth, 0, -5.0);
    e.act(ObjectBlockAction::setImageDisplayWidth, 0, QStringLiteral("240"));
    e.act(ObjectBlockAction::setImageDisplayWidth, 1, 240.0);
    EXPECT_EQ(e.h->controller.document(), sized);
    e.act(ObjectBlockAction::resetImageSize, 0);
    EXPECT_FALSE(image()->showWidth || image()->showHeight);

    e.act(ObjectBlockAction::setImageBlockAlignment, 0, QStringLiteral("left"));
    EXPECT_EQ(image()->attributes().alignment, "left");
    // An unknown alignment name is ignored and "left" survives, whereas an intent without a value
    // removes the alignment.
    e.act(ObjectBlockAction::setImageBlockAlignment, 0, QStringLiteral("middle"));
    EXPECT_EQ(image()->attributes().alignment, "left");
    e.act(ObjectBlockAction::setImageBlockAlignment, 0);
    EXPECT_FALSE(image()->attributes().alignment);

    // The first file already has an error text, which is kept; the second has none and gets the
    // default message.
    e.act(ObjectBlockAction::markFileFailed, 1);
    e.act(ObjectBlockAction::markFileFailed, 2);
    const auto fileAt = [&](int i) { return e.h->controller.document()->block(i)->as<FileBlockNode>(); };
    EXPECT_EQ(fileAt(1)->uploadStatus, FileUploadStatus::failed);
    EXPECT_EQ(fileAt(1)->uploadError, "磁盘已满");
    EXPECT_EQ(fileAt(2)->uploadError, "Upload failed");
    // Success also clears the old error, so an uploaded file does not go on showing it.
    e.act(ObjectBlockAction::markFileUploaded, 1);
    EXPECT_EQ(fileAt(1)->uploadStatus, FileUploadStatus::uploaded);
    EXPECT_TRUE(fileAt(1)->uploadError.isEmpty());
    e.act(ObjectBlockAction::markFileUploading, 0); // not a file
    EXPECT_FALSE(e.h->controller.document()->block(0)->as<FileBlockNode>());
}

TEST(BlockActionsTest, CopiesGoToTheClipboardAsPlainText) {
    FileBlockFields file;
    file.assetId = "asset-7";
    ActionEditor e({para("p", "第一段 🙂"), FileBlockNode::create("f", file), DividerBlockNode::create("d"),
                    BlockEmbedNode::create("e", "chart", Json{{"title", "  销量  "}}),
                    ImageBlockNode::create("img", {.assetId = "a", .file = "/x.png"}), para("empty")});
    QClipboard *clipboard = QGuiApplication::clipboard();
    const auto copied = [&](ObjectBlockAction action, int index) {
        // The known text makes "nothing was copied" visible: if the action does not write,
        // "before" is what comes back.
        clipboard->setText(QStringLiteral("before"));
        // Lets the clipboard's own change settle first, so that the text read afterwards reflects
        // the action.
        QCoreApplication::processEvents();
        e.act(action, index);
        return clipboard->text();
    };
    EXPECT_EQ(copied(ObjectBlockAction::copyContent, 0), "第一段 🙂");
    EXPECT_EQ(copied(ObjectBlockAction::copyReference, 0), "第一段 🙂");
    // The file block has neither a link nor a path, so its asset id is the reference. The divider
    // gives its type name, and the embed its title without the surrounding spaces.
    EXPECT_EQ(copied(ObjectBlockAction::copyReference, 1), "asset-7");
    EXPECT_EQ(copied(ObjectBlockAction::copyReference, 2), "divider");
    EXPECT_EQ(copied(ObjectBlockAction::copyReference, 3), "销量");
    // Media give no reference; an empty text copies nothing.
    EXPECT_EQ(copied(ObjectBlockAction::copyReference, 4), "before");
    EXPECT_EQ(copied(ObjectBlockAction::copyContent, 5), "before");

    // The function still returns a word for a block with nothing to refer to; it is the action
    // that leaves the clipboard alone for media.
    EXPECT_EQ(objectBlockReference(*ImageBlockNode::create("i", {})), "unknown");
    // The fields are added one at a time on top of the asset id, which shows the order of
    // preference: download address, then file path, then asset id.
    FileBlockFields linked = file;
    linked.file = "/files/a.pdf";
    EXPECT_EQ(objectBlockReference(*FileBlockNode::create("f", linked)), "/files/a.pdf");
    linked.downloadUrl = "https://example.com/a.pdf";
    EXPECT_EQ(objectBlockReference(*FileBlockNode::create("f", linked)), "https://example.com/a.pdf");
}

TEST(BlockActionsTest, TheTableToolbarDeletesTheWholeTable) {
    ActionEditor e({para("a", "上"), table("t", 2, 2), para("z", "下")});
    // The caret starts inside the table, so deleting the table has to move the selection out of a
    // block that no longer exists.
    e.h->controller.setSelection(DocumentSelection::collapsed(DocumentPosition::tableCell("t", 1, 0, 0, 0)));
    e.h->pump();
    // The intent names the table by index and by id, and both agree here with the second block.
    e.h->editor->privateState().handleTableToolbarAction(
        TableToolbarActionIntent{TableToolbarAction::deleteTable, 1, 0, 0, "t", 0, 0, {}});
    e.h->pump();
    EXPECT_EQ(blockIds(*e.h), QStringList({"a", "z"}));
    // As with the other deletions, the block that moves into the freed place takes the caret.
    EXPECT_EQ(e.caret().blockId, "z");
    EXPECT_TRUE(e.h->controller.canUndo());
}
