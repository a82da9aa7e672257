/*
 * Checks how the default schema brings blocks and whole documents into a normal form. Single
 * blocks are passed through first, covering attributes, text content, videos and tables, and then
 * complete documents, held either as a plain list or as a persistent snapshot. Input that already
 * conforms must come back as the same object, which lets callers detect that nothing changed by
 * comparing pointers. A persistent document differs in that it tracks indexes awaiting
 * normalisation, and the schema looks at those instead of at the full list.
 */
#include "richtext_fixtures.h"

#include "zorv_richtext/document_schema.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

// One shared schema serves the whole file, so the tests rely on normalising a block leaving no
// state behind that affects the next call.
const DocumentSchema &schema() { return DocumentSchema::defaultSchema(); }


} // namespace

TEST(DocumentSchema, AttributesFollowTheBlockType) {
    // The name is printed when a check fails, which is the way to tell the table's rows apart.
    struct Case {
        const char *name;
        BlockPtr block;
        BlockAttributes expected;
        BlockType expectedType;
    };
    // The expected attributes are complete sets, so anything not listed must be gone. A bullet
    // item is the form with no list type at all, which is why "li" disappears, and an unrecognised
    // type such as "roman" is kept. Indent is limited to 0 through 8 for paragraphs, so 12 becomes
    // 8 and -3 becomes 0, but code keeps 12. An unset indent becomes 0 on text blocks and stays
    // unset on a divider.
    const std::vector<Case> cases = {
        {"bullet from li", TextBlockNode::create("l", BlockType::listItem, {}, attrs([](auto &a) { a.listType = "li"; })),
         attrs([](auto &a) { a.indent = 0; }), BlockType::listItem},
        {"check becomes task, unchecked",
         TextBlockNode::create("l", BlockType::listItem, {}, attrs([](auto &a) { a.listType = "check"; })),
         attrs([](auto &a) { a.indent = 0; a.listType = "task"; a.checked = false; }), BlockType::listItem},
        {"ordered keeps checked",
         TextBlockNode::create("l", BlockType::listItem, {}, attrs([](auto &a) { a.listType = "oli"; a.checked = true; })),
         attrs([](auto &a) { a.indent = 0; a.listType = "ordered"; a.checked = true; }), BlockType::listItem},
        {"unknown list type stays",
         TextBlockNode::create("l", BlockType::listItem, {}, attrs([](auto &a) { a.listType = "roman"; })),
         attrs([](auto &a) { a.indent = 0; a.listType = "roman"; }), BlockType::listItem},
        {"heading gets level 1", TextBlockNode::create("h", BlockType::heading),
         attrs([](auto &a) { a.level = 1; a.indent = 0; }), BlockType::heading},
        {"paragraph clamps indent and drops level and list",
         para("p", "", attrs([](auto &a) { a.indent = 12; a.level = 2; a.listType = "ordered"; a.checked = true; a.anchor = "x"; })),
         attrs([](auto &a) { a.indent = 8; a.anchor = "x"; }), BlockType::paragraph},
        {"negative indent clamps to 0", para("p", "", attrs([](auto &a) { a.indent = -3; a.quoted = true; })),
         attrs([](auto &a) { a.indent = 0; a.quoted = true; }), BlockType::paragraph},
        {"quote becomes quoted paragraph",
         TextBlockNode::create("q", BlockType::quote, {}, attrs([](auto &a) { a.alignment = "center"; })),
         attrs([](auto &a) { a.indent = 0; a.alignment = "center"; a.quoted = true; }), BlockType::paragraph},
        {"code keeps indent 12", CodeBlockNode::create("c", {}, attrs([](auto &a) { a.indent = 12; a.checked = true; a.quoted = true; })),
         attrs([](auto &a) { a.indent = 12; }), BlockType::code},
        {"callout loses quoted", CalloutBlockNode::create("c", {}, "info", {}, {}, attrs([](auto &a) { a.quoted = true; a.indent = 9; })),
         attrs([](auto &a) { a.indent = 8; }), BlockType::callout},
        {"divider keeps unset indent", DividerBlockNode::create("d", attrs([](auto &a) { a.listType = "task"; })),
         BlockAttributes{}, BlockType::divider},
    };
    for (const Case &c : cases) {
        BlockPtr normalized = schema().normalizeBlock(c.block);
        EXPECT_EQ(normalized->attributes(), c.expected) << c.name;
        EXPECT_EQ(normalized->type(), c.expectedType) << c.name;
        EXPECT_EQ(normalized->id(), c.block->id()) << c.name;
        // The second pass must return the very same object. If a rule kept rewriting its own
        // output, unchanged documents would look changed each time they were normalised.
        EXPECT_EQ(schema().normalizeBlock(normalized), normalized) << c.name << ": normalising twice changes nothing";
    }
}

TEST(DocumentSchema, ContentIsMergedAndTextsTrimmed) {
    // Indent 0 has to be set explicitly for the paragraph to conform; left unset, it would be
    // filled in and a new block returned.
    auto text = para("p", "", attrs([](auto &a) { a.indent = 0; }));
    EXPECT_EQ(schema().normalizeBlock(text), text);
    // The two runs carry the same attributes, so they are joined into a single run "ab". The text
    // is the same, but the number of inline items drops from two to one.
    auto split = TextBlockNode::paragraph("p", runs({"a", "b"}), attrs([](auto &a) { a.indent = 0; }));
    BlockPtr mergedBlock = schema().normalizeBlock(split);
    auto merged = mergedBlock->as<TextBlockNode>();
    ASSERT_EQ(merged->content().size(), 1);
    EXPECT_EQ(merged->plainText(), "ab");

    // The variant is trimmed and also lowercased, whereas title and icon are trimmed and keep
    // their case: " T " becomes "T".
    auto callout = schema().normalizeBlock(CalloutBlockNode::create("c", runs({"x", "y"}), " Warning ", " T ", " I "));
    auto c = callout->as<CalloutBlockNode>();
    EXPECT_EQ(c->variant(), "warning");
    EXPECT_EQ(c->title(), "T");
    EXPECT_EQ(c->icon(), "I");
    EXPECT_EQ(c->content().size(), 1);

    auto data = Json{{"k", 1}};
    // An embed type made of spaces counts as missing and becomes "custom". The data is handed on
    // as it was, while the fallback text is trimmed.
    auto embed = BlockEmbedNode::create("e", "  ", data, " fb ");
    BlockPtr embedBlock = schema().normalizeBlock(embed);
    auto e = embedBlock->as<BlockEmbedNode>();
    EXPECT_EQ(e->embedType(), "custom");
    EXPECT_EQ(e->fallbackText(), "fb");
    EXPECT_EQ(e->sharedData(), embed->sharedData());
}

TEST(DocumentSchema, VideoWithoutSourceBecomesAnEmbed) {
    struct Case {
        VideoBlockFields fields;
        const char *fallback;
    };
    // The fallback text is the trimmed title if there is one, then the trimmed description, then a
    // fixed message. In the last row the asset id is blank, so it does not count as a source.
    for (const Case &c : {Case{{.title = " T ", .description = "D"}, "T"}, Case{{.description = " D "}, "D"},
                          Case{{.assetId = "  "}, "Unsupported video"}}) {
        BlockPtr normalized = schema().normalizeBlock(VideoBlockNode::create("v", c.fields));
        auto embed = normalized->as<BlockEmbedNode>();
        ASSERT_TRUE(embed);
        EXPECT_EQ(embed->id(), "v");
        EXPECT_EQ(embed->embedType(), "video");
        EXPECT_EQ(embed->fallbackText(), c.fallback);
    }
    // The video's remaining fields move into the embed's data, so they are not lost with the
    // change of type. Fields that were not set are left out, texts are trimmed and the upload
    // status is written as a word. The comparison is on the dumped text, so the order of the keys
    // matters too.
    auto withData = schema().normalizeBlock(VideoBlockNode::create(
        "v", {.coverUrl = " c ", .title = "t", .aspectRatio = 2.0, .uploadStatus = FileUploadStatus::failed}));
    EXPECT_EQ(withData->as<BlockEmbedNode>()->data().dump(),
              R"({"coverUrl":"c","title":"t","aspectRatio":2.0,"uploadStatus":"failed"})");

    // A playback address alone is a sufficient source, so this stays a video. The address is
    // trimmed and the negative aspect ratio is removed rather than replaced by a default.
    auto playable = VideoBlockNode::create("v", {.playbackUrl = " u ", .aspectRatio = -1.0});
    BlockPtr videoBlock = schema().normalizeBlock(playable);
    auto video = videoBlock->as<VideoBlockNode>();
    ASSERT_TRUE(video);
    EXPECT_EQ(video->playbackUrl, "u");
    EXPECT_FALSE(video->aspectRatio);
    auto clean = VideoBlockNode::create("v", {.playbackUrl = "u", .aspectRatio = 1.5});
    EXPECT_EQ(schema().normalizeBlock(clean), clean);
}

TEST(DocumentSchema, EmptyCellsGetAParagraphAndConformingTablesStay) {
    // The paragraph has indent 0 set and so conforms, which lets the test demand the same cell
    // object back even though its neighbour has to change.
    auto goodCell = TableCellNode::create({.id = "c1", .blocks = BlockVector{para("p1", "a", attrs([](auto &a) { a.indent = 0; }))}});
    auto emptyCell = TableCellNode::create({.id = "c2", .isHeader = true});
    auto table = TableBlockNode::create("t", TableModel{SharedList<TableRow>{TableRow{goodCell, emptyCell}}, {{1, "right"}}, {}});
    BlockPtr tableBlock = schema().normalizeBlock(table);
    auto normalized = tableBlock->as<TableBlockNode>();
    ASSERT_TRUE(normalized);
    EXPECT_EQ(normalized->table().cellAt(0, 0), goodCell);
    // The empty cell "c2" receives one paragraph whose id is the cell id plus "-p", so the result
    // is predictable. Its header flag and the table's column alignments carry over.
    auto filled = normalized->table().cellAt(0, 1);
    ASSERT_EQ(filled->blocks().size(), 1);
    EXPECT_EQ(filled->blocks()[0]->id(), "c2-p");
    // The filler paragraph is not itself passed through the paragraph rule.
    EXPECT_TRUE(filled->blocks()[0]->attributes().isEmpty());
    EXPECT_TRUE(filled->isHeader());
    EXPECT_EQ(normalized->table().columnAlignments.at(1), "right");

    auto conforming = TableBlockNode::create("t", TableModel{SharedList<TableRow>{TableRow{goodCell}}, {}, {}});
    EXPECT_EQ(schema().normalizeBlock(conforming), conforming);
    // A quote block inside a cell shows that the rules reach nested blocks: the cell's content is
    // rewritten in the same way as a top-level block.
    auto dirtyInside = TableBlockNode::create(
        "t", TableModel{SharedList<TableRow>{TableRow{TableCellNode::create({.id = "c", .blocks = BlockVector{TextBlockNode::create("q", BlockType::quote)}})}}, {}, {}});
    EXPECT_TRUE(schema().normalizeBlock(dirtyInside)->as<TableBlockNode>()->table().cellAt(0, 0)->blocks()[0]->attributes().quoted);
}

TEST(DocumentSchema, EmptyDocumentGetsOneFreshParagraph) {
    // The comment list is kept in a variable so that the test can check identity later:
    // normalising must carry over the same list object, not an equal copy.
    SharedList<CommentThread> comments{CommentThread{.id = "t"}};
    auto empty = RichTextDocument::create(3, BlockVector{}, comments);
    auto normalized = schema().normalize(empty);
    ASSERT_EQ(normalized->blockCount(), 1);
    auto paragraph = normalized->block(0);
    EXPECT_TRUE(paragraph->id().startsWith("schema-"));
    EXPECT_TRUE(paragraph->attributes().isEmpty());
    EXPECT_EQ(normalized->version(), 3);
    EXPECT_TRUE(normalized->comments().isSameObject(comments));
    // The same empty input gives a different paragraph id on the second call, so the result of
    // normalising an empty document is not repeatable and should be kept if it is needed again.
    EXPECT_NE(schema().normalize(empty)->block(0)->id(), paragraph->id());

    // As a plain list it then gets indent 0; as a snapshot nothing is pending.
    EXPECT_EQ(schema().normalize(normalized)->block(0)->attributes().indent, 0);
    auto snapshot = normalized->asPersistentSnapshot();
    EXPECT_EQ(schema().normalize(snapshot), snapshot);
}

TEST(DocumentSchema, PlainListsComeBackUnchangedWhenConforming) {
    // Identity of the whole document is expected here, so the fixture's paragraphs must already
    // conform.
    auto conforming = RichTextDocument::create(1, BlockVector(paragraphs(3)));
    EXPECT_EQ(schema().normalize(conforming), conforming);
    std::vector<BlockPtr> blocks = paragraphs(3);
    blocks[1] = TextBlockNode::create("q", BlockType::quote);
    auto fixed = schema().normalize(RichTextDocument::create(1, BlockVector(blocks)));
    // Replacing the one bad block creates a new document, but its neighbours are shared with the
    // old one and not rebuilt.
    EXPECT_EQ(fixed->block(0), blocks[0]);
    EXPECT_EQ(fixed->block(1)->type(), BlockType::paragraph);
}

TEST(DocumentSchema, PersistentListsVisitOnlyPendingIndexes) {
    std::vector<BlockPtr> blocks = paragraphs(200);
    // Not pending, so left alone: the snapshot is taken as already normalised.
    blocks[0] = TextBlockNode::create("q0", BlockType::quote);
    auto snapshot = RichTextDocument::create(1, BlockVector(blocks))->asPersistentSnapshot();
    EXPECT_EQ(schema().normalize(snapshot), snapshot);

    // Both replacements mark their index as pending. The quote at 150 needs changing; the
    // paragraph at 20 already conforms and is there to show that it is visited without being
    // replaced.
    auto edited = snapshot->replaceBlockAt(150, TextBlockNode::create("q150", BlockType::quote))
                      ->replaceBlockAt(20, para("b20", "fine", attrs([](auto &a) { a.indent = 0; })));
    auto normalized = schema().normalize(edited);
    ASSERT_NE(normalized, edited);
    const auto &list = normalized->persistentBlocks();
    ASSERT_TRUE(list);
    // The result must have no pending indexes left, or the next pass would visit the same blocks
    // again.
    EXPECT_TRUE(list->pendingNormalizationIndexes().empty());
    EXPECT_EQ(normalized->block(150)->type(), BlockType::paragraph);
    EXPECT_EQ(normalized->block(150)->attributes().quoted, true);
    EXPECT_EQ(normalized->block(20), edited->block(20));
    // The quote at index 0 survives because it was already in the list when the snapshot was taken
    // and was not edited since.
    EXPECT_EQ(normalized->block(0)->type(), BlockType::quote);
    // The delta is measured from the original snapshot, so it includes 20, which the edit
    // replaced, as well as 150. Normalising must keep this link to the earlier list for the
    // difference to be computed.
    EXPECT_EQ(list->deltaSince(snapshot->persistentBlocks())->changedIndexes, (IndexSet{20, 150}));

    // Pending indexes whose blocks conform still give a new, clean document.
    auto conforming = snapshot->replaceBlockAt(5, para("b5", "x", attrs([](auto &a) { a.indent = 0; })));
    auto clean = schema().normalize(conforming);
    // The blocks are the same, but the cleared pending set has to be recorded, and that takes a
    // new document. Once it is clear, the following pass returns its input.
    EXPECT_NE(clean, conforming);
    EXPECT_EQ(clean->block(5), conforming->block(5));
    EXPECT_TRUE(clean->persistentBlocks()->pendingNormalizationIndexes().empty());
    EXPECT_EQ(schema().normalize(clean), clean);
}
