/*
 * Checks the value side of the rich-text model: the text that blocks yield, their defaults,
 * equality and hashing, enum parsing, run merging, copying, list numbering and the JSON writer.
 * Nodes are built through their create factories and held by shared pointer, so comparing two
 * pointers tests identity while comparing ids, text or JSON tests content. Several tests depend on
 * that difference to tell a shared node from a copied one. The tests share no mutable state and
 * can run in any order.
 */
#include "richtext_fixtures.h"

#include "zorv_richtext/block_node.h"
#include "zorv_richtext/comment_thread.h"
#include "zorv_richtext/ordered_list_numbers.h"
#include "zorv_richtext/revision_change.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

// U+FFFC, the Unicode object replacement character, stands in plain text where an embed has no
// text of its own.
const QString objectReplacement = QString(QChar(0xFFFC));

TableCellPtr cell(const QString &id, std::vector<BlockPtr> blocks) {
    return TableCellNode::create({.id = id, .blocks = BlockVector(std::move(blocks))});
}

} // namespace

TEST(BlockPlainText, EachKindGivesItsOwnText) {
    // The run gives "ab" and the two embeds together add the two characters after it. The latex
    // source "x" does not reach the plain text.
    auto text = TextBlockNode::paragraph(
        "t", InlineList{TextRun::create("ab"), InlineEmbed::create("formula", Json{{"latex", "x"}}),
                        InlineEmbed::create("mention")});
    EXPECT_EQ(text->plainText(), "ab " + objectReplacement);

    // The title is trimmed and put on its own line above the content. The newline is written only
    // between two non-empty parts, so a blank title gives "x" and a title without content gives
    // "T" with no trailing newline.
    EXPECT_EQ(CalloutBlockNode::create("c", runs({"x"}), "info", "  ")->plainText(), "x");
    EXPECT_EQ(CalloutBlockNode::create("c", runs({"x"}), "info", "T")->plainText(), "T\nx");
    EXPECT_EQ(CalloutBlockNode::create("c", {}, "info", " T ")->plainText(), "T");

    EXPECT_EQ(CodeBlockNode::create("k", {.code = "a\nb"})->plainText(), "a\nb");
    EXPECT_EQ(DividerBlockNode::create("d")->plainText(), "");
    // Only the caption counts as an image's text; alternative text is left out.
    EXPECT_EQ(ImageBlockNode::create("i", {.assetId = "a", .altText = "alt"})->plainText(), "");
    EXPECT_EQ(ImageBlockNode::create("i", {.caption = "cap"})->plainText(), "cap");

    // Tabs separate cells, and newlines separate both rows and the blocks inside one cell. The
    // first row gives "a\tb\nc"; the final "\n" in the expected text is the separator before the
    // second row, whose single cell is empty.
    TableModel table{SharedList<TableRow>{TableRow{cell("c1", {para("p1", "a")}), cell("c2", {para("p2", "b"), para("p3", "c")})},
                                          TableRow{cell("c3", {})}},
                     {},
                     {}};
    EXPECT_EQ(TableBlockNode::create("tb", table)->plainText(), "a\tb\nc\n");
    EXPECT_EQ(table.columnCount(), 2);
    // The second row is shorter than the column count. Position (1, 1) is therefore inside the
    // table's width but has no cell, and yields null just as a negative row does, so callers must
    // test the pointer.
    EXPECT_EQ(table.cellAt(1, 0)->id(), "c3");
    EXPECT_EQ(table.cellAt(1, 1), nullptr);
    EXPECT_EQ(table.cellAt(-1, 0), nullptr);
}

TEST(TextBlockNode, TakesOnlyTextTypes) {
    for (BlockType type : {BlockType::paragraph, BlockType::heading, BlockType::quote, BlockType::listItem})
        EXPECT_EQ(TextBlockNode::create("t", type)->type(), type);
    // Code has its own node class, so a text node refuses that type when it is created.
    EXPECT_THROW(TextBlockNode::create("t", BlockType::code), std::invalid_argument);
}

TEST(BlockPlainText, ImageWithOnlyAltTextMakesAnEmptyDocument) {
    // Emptiness follows the text and not the number of blocks: this document holds one image and
    // still counts as empty.
    auto image = RichTextDocument::create(1, BlockVector{ImageBlockNode::create("i", {.altText = "alt"})});
    EXPECT_TRUE(image->isEmpty());
    EXPECT_TRUE(RichTextDocument::create()->isEmpty());
    // The divider's text is empty but it keeps its place in the join: "x", "" and "y" joined by
    // newlines give "x\n\ny".
    auto two = RichTextDocument::create(1, BlockVector{para("a", "x"), DividerBlockNode::create("d"), para("b", "y")});
    EXPECT_EQ(two->plainText(), "x\n\ny");
    EXPECT_FALSE(two->isEmpty());
}

TEST(BlockDisplayText, VideoFileAndEmbedFallBackInOrder) {
    // Title and description each win over the playback URL, and the file wins over the asset id.
    // The padded values show that the chosen text is trimmed.
    EXPECT_EQ(VideoBlockNode::create("v", {.playbackUrl = " u ", .title = " T "})->displayText(), "T");
    EXPECT_EQ(VideoBlockNode::create("v", {.playbackUrl = " u ", .description = " D "})->displayText(), "D");
    EXPECT_EQ(VideoBlockNode::create("v", {.assetId = "a", .file = " f "})->displayText(), "f");
    EXPECT_EQ(VideoBlockNode::create("v", {.assetId = " a "})->effectivePlaybackUrl(), "a");
    // A source needs a non-blank value: an asset id of spaces does not count, and neither does a
    // title.
    EXPECT_FALSE(VideoBlockNode::create("v", {.assetId = "  ", .title = "x"})->hasSource());

    // Zero is handled like an unset ratio and becomes 16:9, so it cannot reach a caller that
    // divides by it.
    EXPECT_DOUBLE_EQ(VideoBlockNode::create("v", {.aspectRatio = 0.0})->effectiveAspectRatio(), 16.0 / 9.0);
    EXPECT_DOUBLE_EQ(VideoBlockNode::create("v")->effectiveAspectRatio(), 16.0 / 9.0);
    EXPECT_DOUBLE_EQ(VideoBlockNode::create("v", {.aspectRatio = 1.5})->effectiveAspectRatio(), 1.5);

    // Here the asset id comes before the file, the reverse of the video order above.
    EXPECT_EQ(FileBlockNode::create("f", {.assetId = "a", .file = "x"})->displayName(), "a");
    EXPECT_EQ(FileBlockNode::create("f", {.file = "x"})->displayName(), "x");

    // The data is searched for a usable string, skipping blank ones and values of another type:
    // the number 3 as title is passed over and the url is shown. With no usable data the trimmed
    // fallback text is next, ahead of the embed type "x". A blank type with nothing else to show
    // ends as "custom".
    EXPECT_EQ(BlockEmbedNode::create("e", "card", Json{{"title", "T "}}, "  ")->displayText(), "T");
    EXPECT_EQ(BlockEmbedNode::create("e", "formula", Json{{"text", " "}, {"latex", " x^2 "}})->displayText(), "x^2");
    EXPECT_EQ(BlockEmbedNode::create("e", "card", Json{{"title", 3}, {"url", "u"}})->displayText(), "u");
    EXPECT_EQ(BlockEmbedNode::create("e", "  ")->displayText(), "custom");
    EXPECT_EQ(BlockEmbedNode::create("e", "x", Json::object(), " fb ")->displayText(), "fb");
}

TEST(CalloutDefaults, VariantTitleAndIcon) {
    // Trimming and lower-casing come before the lookup. Unknown names and a null string both
    // become "info", so later code can rely on a known variant.
    EXPECT_EQ(CalloutBlockNode::normalizeVariant(" Danger "), "danger");
    EXPECT_EQ(CalloutBlockNode::normalizeVariant("error"), "info");
    EXPECT_EQ(CalloutBlockNode::normalizeVariant(QString()), "info");
    // Both the empty title and the blank icon count as unset, so the variant supplies them.
    auto warning = CalloutBlockNode::create("c", {}, "warning", "", "  ");
    // The second code unit, U+FE0F, asks for the emoji form of the sign. It is part of the stored
    // default, so a comparison with U+26A0 alone would fail.
    EXPECT_EQ(warning->effectiveIcon(), QString::fromUtf16(u"\u26A0\uFE0F"));
    EXPECT_EQ(warning->effectiveTitle(), "Warning");
    EXPECT_EQ(CalloutBlockNode::defaultIconFor("nope"), QString::fromUtf16(u"\u2139\uFE0F"));
    EXPECT_EQ(CalloutBlockNode::create("c", {}, "success", " Mine ")->effectiveTitle(), "Mine");
}

TEST(ValueEquality, AttributesCompareAllFieldsAndHashAlike) {
    TextAttributes a;
    a.commentIds = {"x", "y"};
    TextAttributes b;
    // The same ids in another order make a different value: comment ids compare as a sequence, not
    // as a set.
    b.commentIds = {"y", "x"};
    EXPECT_NE(a, b);
    b.commentIds = {"x", "y"};
    EXPECT_EQ(a, b);
    // Equal values must hash alike to work as hash keys. Nothing is asserted about the hashes of
    // unequal values, since those may collide.
    EXPECT_EQ(qHash(a), qHash(b));
    b.fontSize = 12;
    EXPECT_NE(a, b);
    EXPECT_TRUE(TextAttributes{}.isEmpty());
    EXPECT_FALSE(a.isEmpty());

    BlockAttributes base;
    base.indent = 2;
    base.alignment = "left";
    BlockAttributes over;
    over.alignment = "center";
    // This false is a set value, not an absent one. The merge must test whether the field is set;
    // testing its truth would drop the override.
    over.checked = false;
    // Fields set in the argument win and the rest come from the base: indent 2 survives because
    // over leaves it unset, while "left" gives way to "center".
    const BlockAttributes merged = base.mergeWith(over);
    EXPECT_EQ(merged.indent, 2);
    EXPECT_EQ(merged.alignment, "center");
    EXPECT_EQ(merged.checked, false);
    EXPECT_TRUE(BlockAttributes{}.isEmpty());
}

TEST(ValueEquality, RevisionMetadataIgnoresKeyOrderAndTimesKeepTheirZone) {
    RevisionChange a;
    a.id = "r";
    a.metadata = Json{{"a", 1}, {"b", Json::array({1, 2})}};
    RevisionChange b = a;
    // The keys go in the other way round, yet the values must compare and hash alike, so the hash
    // cannot depend on insertion order.
    b.metadata = Json{{"b", Json::array({1, 2})}, {"a", 1}};
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.metadata["c"] = 3;
    EXPECT_NE(a, b);

    // Both moments are 5 microseconds after the epoch and differ only in the UTC flag. That is
    // enough to make them unequal, so equality here is stricter than being the same instant.
    CommentEntry utc{.id = "e", .createdAt = Moment::fromMicrosecondsSinceEpoch(5, true)};
    CommentEntry local = utc;
    local.createdAt = Moment::fromMicrosecondsSinceEpoch(5, false);
    EXPECT_NE(utc, local);
    CommentThread t1{.id = "t", .messages = {utc}};
    CommentThread t2 = t1;
    EXPECT_EQ(t1, t2);
    EXPECT_EQ(qHash(t1), qHash(t2));
    // A thread compares its messages by value, so the zone difference in one entry carries up to
    // the thread.
    t2.messages = {local};
    EXPECT_NE(t1, t2);
}

TEST(ModelEnums, NamesAndParsing) {
    EXPECT_EQ(toString(BlockType::listItem), "BlockType.listItem");
    // The enumerator ends in an underscore because delete is a C++ keyword; its name and its
    // parsed form leave the underscore out.
    EXPECT_EQ(name(RevisionChangeType::delete_), "delete");
    EXPECT_EQ(toString(ZorvEditorPermission::read), "ZorvEditorPermission.read");
    EXPECT_EQ(parseBlockType(Json("callout")), BlockType::callout);
    // Unknown names, null and values of the wrong JSON type yield a default instead of throwing,
    // so documents with unfamiliar values still load.
    EXPECT_EQ(parseBlockType(Json("bogus")), BlockType::paragraph);
    EXPECT_EQ(parseBlockType(Json()), BlockType::paragraph);
    EXPECT_EQ(parseFileUploadStatus(Json("uploading")), FileUploadStatus::uploading);
    EXPECT_EQ(parseFileUploadStatus(Json(3)), FileUploadStatus::none);
    EXPECT_EQ(parseRevisionChangeType(Json("delete")), RevisionChangeType::delete_);
    EXPECT_EQ(parseCommentThreadStatus(Json("resolved")), CommentThreadStatus::resolved);
    // The numeric order carries meaning: read ranks below edit, so reordering the enumerators
    // would break comparisons.
    EXPECT_LT(int(ZorvEditorPermission::read), int(ZorvEditorPermission::edit));
}

TEST(MergeAdjacentTextRuns, JoinsEqualNeighboursAndKeepsTheListWhenNothingJoins) {
    auto embed = InlineEmbed::create("mention");
    // Only the first two runs can join: they touch and have equal attributes. The embed keeps "b"
    // and "c" apart, and their attributes differ as well.
    InlineList content{TextRun::create("a", boldAttrs()), TextRun::create("b", boldAttrs()), embed,
                       TextRun::create("c")};
    InlineList merged = mergeAdjacentTextRuns(content);
    ASSERT_EQ(merged.size(), 3);
    EXPECT_EQ(merged[0]->asTextRun()->text(), "ab");
    EXPECT_EQ(merged[0]->attributes(), boldAttrs());
    // The embed is passed on as the same node, not rebuilt.
    EXPECT_EQ(merged[1], embed);
    EXPECT_EQ(merged[2]->asTextRun()->text(), "c");

    // When nothing joins, the input list itself comes back, so a caller can detect "no change" by
    // identity. An empty run whose attributes differ from its neighbour's is no reason to rebuild
    // either.
    EXPECT_TRUE(mergeAdjacentTextRuns(merged).isSameObject(merged));
    InlineList withEmpty{TextRun::create(""), TextRun::create("x", boldAttrs())};
    EXPECT_TRUE(mergeAdjacentTextRuns(withEmpty).isSameObject(withEmpty));
    InlineList three = runs({"a", "b", "c"});
    InlineList one = mergeAdjacentTextRuns(three);
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0]->asTextRun()->text(), "abc");
}

TEST(BlockCopy, CopiesAreDeepAndKeepIds) {
    auto embedded = InlineEmbed::create("formula", Json{{"text", "x"}});
    auto text = TextBlockNode::paragraph("t", InlineList{TextRun::create("a"), embedded});
    auto textCopy = std::static_pointer_cast<const TextBlockNode>(text->copy());
    EXPECT_EQ(textCopy->id(), "t");
    // The copy has its own child nodes with equal data. Comparing the addresses two lines further
    // down also rules out shared storage for that data.
    EXPECT_NE(textCopy->content()[1], text->content()[1]);
    EXPECT_EQ(textCopy->content()[1]->asEmbed()->data(), embedded->data());
    EXPECT_NE(&textCopy->content()[1]->asEmbed()->data(), &embedded->data());

    TableModel model{SharedList<TableRow>{TableRow{cell("c1", {para("p1", "a")})}}, {{0, "left"}}, {{0, 120.0}}};
    auto table = TableBlockNode::create("tb", model);
    auto tableCopy = std::static_pointer_cast<const TableBlockNode>(table->copy());
    // Depth matters at two levels here: the cell is a new object, and so is the paragraph inside
    // it.
    EXPECT_NE(tableCopy->table().cellAt(0, 0), table->table().cellAt(0, 0));
    EXPECT_EQ(tableCopy->table().cellAt(0, 0)->id(), "c1");
    EXPECT_NE(tableCopy->table().cellAt(0, 0)->blocks()[0], table->table().cellAt(0, 0)->blocks()[0]);
    // Comparing the JSON text covers whatever the writer emits without listing the fields here.
    EXPECT_EQ(detail::blockJsonText(*tableCopy), detail::blockJsonText(*table));
}

TEST(BlockCopy, CopyWithReplacesAndClears) {
    auto image = ImageBlockNode::create("i", {.showWidth = 10, .showHeight = 20, .caption = "c"});
    // An unset field means "keep", so removing a value needs its own clear flag. Designated
    // initialisers must follow declaration order, and this struct has caption before the sizes,
    // unlike the one passed to create.
    auto changed = image->copyWith({.caption = "d", .showWidth = 30, .clearShowHeight = true});
    EXPECT_EQ(changed->caption, "d");
    EXPECT_EQ(changed->showWidth, 30);
    EXPECT_FALSE(changed->showHeight);
    // When a new value and its clear flag are both given, clearing wins.
    EXPECT_FALSE(image->copyWith({.showWidth = 5, .clearShowWidth = true})->showWidth);
    EXPECT_EQ(image->caption, "c");

    auto video = VideoBlockNode::create("v", {.assetId = "a", .showWidth = 1});
    auto renamed = video->copyWith({.id = QStringLiteral("w"), .clearShowWidth = true});
    EXPECT_EQ(renamed->id(), "w");
    EXPECT_FALSE(renamed->showWidth);
    EXPECT_EQ(renamed->assetId, "a");

    auto file = FileBlockNode::create("f", {.name = "n"});
    auto failed = file->copyWith({.uploadStatus = FileUploadStatus::failed, .uploadError = QStringLiteral("e")});
    EXPECT_EQ(failed->uploadStatus, FileUploadStatus::failed);
    EXPECT_EQ(failed->name, "n");

    auto callout = CalloutBlockNode::create("c", runs({"x"}), "info", "T", "I");
    // This overload takes positional optionals, and nullopt leaves its field as it was.
    auto danger = callout->copyWith(std::nullopt, QStringLiteral("danger"));
    EXPECT_EQ(danger->variant(), "danger");
    EXPECT_EQ(danger->title(), "T");
    // Unlike copy(), copyWith shares the content it does not replace.
    EXPECT_TRUE(danger->content().isSameObject(callout->content()));
}

namespace {
// One row of the numbering table: numbers runs parallel to blocks, with nullopt for a block that
// gets no number.
struct NumberingCase {
    const char *name;
    std::vector<std::pair<char, int>> blocks; // 'o' ordered, 'b' bullet, 'p' paragraph; indent
    std::vector<std::optional<int>> numbers;
};

// The position serves as the id, which keeps ids unique within a case. A bullet is a list item
// without a list type; only 'o' sets one.
BlockPtr numberingBlock(char kind, int indent, int i) {
    BlockAttributes a;
    a.indent = indent;
    if (kind == 'o')
        a.listType = "ordered";
    return TextBlockNode::create(QString::number(i), kind == 'p' ? BlockType::paragraph : BlockType::listItem, {}, a);
}
} // namespace

TEST(OrderedListNumbers, FollowIndentAndInterruptions) {
    const std::nullopt_t no = std::nullopt;
    // A counter lives per indent and ends at a block that is not an ordered item at the same or a
    // shallower indent. In "nested" the inner items count 1, 2 while the outer counter waits, then
    // goes on to 2. A paragraph at indent 2 leaves the counter at indent 0 alone; one at indent 0
    // resets it.
    const std::vector<NumberingCase> cases = {
        {"nested", {{'o', 0}, {'o', 1}, {'o', 1}, {'o', 0}}, {1, 1, 2, 2}},
        {"paragraph between restarts", {{'o', 0}, {'p', 0}, {'o', 0}}, {1, no, 1}},
        {"deeper paragraph keeps", {{'o', 0}, {'p', 2}, {'o', 0}}, {1, no, 2}},
        {"shallower ends deeper", {{'o', 1}, {'p', 0}, {'o', 1}}, {1, no, 1}},
        {"bullet restarts", {{'o', 0}, {'b', 0}, {'o', 0}}, {1, no, 1}},
        {"run", {{'o', 0}, {'o', 0}, {'o', 0}}, {1, 2, 3}},
    };
    for (const NumberingCase &c : cases) {
        std::vector<BlockPtr> blocks;
        for (size_t i = 0; i < c.blocks.size(); ++i)
            blocks.push_back(numberingBlock(c.blocks[i].first, c.blocks[i].second, int(i)));
        EXPECT_EQ(orderedListNumbersFor(blocks), c.numbers) << c.name;
        // The document overload must agree with the one that takes a plain vector.
        EXPECT_EQ(orderedListNumbersFor(*RichTextDocument::create(1, PersistentBlockList::from(blocks))), c.numbers)
            << c.name;
    }
}

TEST(BlockJson, WriterLeavesOutUnsetKeys) {
    // The tests below compare exact text, so key order is part of what they fix.
    EXPECT_EQ(documentText(RichTextDocument::create()), R"({"version":1,"blocks":[]})");
    EXPECT_EQ(detail::blockJsonText(*para("p", "a")),
              R"({"id":"p","type":"paragraph","content":[{"type":"text","text":"a"}]})");
    // "Info " normalises to the default variant and the title is blank, so neither is written. The
    // content key stays even when its array is empty.
    EXPECT_EQ(detail::blockJsonText(*CalloutBlockNode::create("c", {}, "Info ", "  ")),
              R"({"id":"c","type":"callout","content":[]})");
    BlockAttributes ordered;
    ordered.listType = "ordered";
    EXPECT_EQ(detail::blockJsonText(*TextBlockNode::create("l", BlockType::listItem, {}, ordered)),
              R"({"id":"l","type":"listItem","attrs":{"listType":"ordered"},"content":[]})");
    EXPECT_EQ(detail::blockJsonText(
                  *VideoBlockNode::create("v", {.assetId = "a", .uploadStatus = FileUploadStatus::uploading})),
              R"({"id":"v","type":"video","assetId":"a","uploadStatus":"uploading"})");
    RevisionChange revision;
    revision.id = "r";
    revision.type = RevisionChangeType::format;
    revision.status = RevisionChangeStatus::accepted;
    revision.createdAt = Moment::utc(2024, 1, 2, 3, 4, 5);
    revision.range.path = PositionPath::blockText("b");
    auto withRevision = RichTextDocument::create(1, BlockVector{}, {}, SharedList<RevisionChange>{revision});
    // Unlike the optional keys, the range is written in full with its default block id, index and
    // offsets. The time is in UTC with three decimals and a Z.
    EXPECT_EQ(detail::documentJson(*withRevision)["revisions"][0].dump(),
              R"({"id":"r","type":"format","status":"accepted","range":{"blockId":"","blockIndex":0,"path":["block","b","text"],"startOffset":0,"endOffset":0},"createdAt":"2024-01-02T03:04:05.000Z"})");
}
