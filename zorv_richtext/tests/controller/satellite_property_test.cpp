// Random editing of a 300-block document: after every step the statistics, the outline
// and the find results that follow the editor incrementally equal a count from scratch.
#include "zorv_richtext/controller/zorv_document_stats_controller.h"
#include "zorv_richtext/controller/zorv_find_replace_controller.h"
#include "zorv_richtext/controller/zorv_outline_controller.h"

#include "controller/satellite_fixtures.h"

#include <gtest/gtest.h>

#include <random>

using namespace zorv;
using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

// The generator is passed by reference, so each call goes on in the sequence and a later load gets
// other text. The ids b0 to b299 are the same each time.
std::vector<BlockPtr> propertyDocument(std::mt19937 &random) {
    // The words are picked around the query "ab": "abab" holds it twice, "cab" only inside a word,
    // "Ab" only when case is ignored.
    static const QStringList words{"ab", "abc", "cab", "中文", "x_y", "Ab", "b", "a😀b", "don't", "abab"};
    std::vector<BlockPtr> blocks;
    for (int i = 0; i < 300; ++i) {
        const QString id = QStringLiteral("b%1").arg(i);
        QStringList text;
        // Draws 0 to 5 words, so the text can be empty.
        for (int w = 0, n = int(random() % 6); w < n; ++w)
            text << words[int(random() % words.size())];
        const QString joined = text.join(u' ');
        switch (i % 23) {
        case 0:
            // An empty text is replaced by a title, because a heading without one would be no
            // outline item.
            blocks.push_back(heading(id, joined.isEmpty() ? QStringLiteral("Title") : joined, 1 + int(random() % 3)));
            break;
        case 7:
            blocks.push_back(table(id, 2, 2));
            break;
        case 11:
            // The added line "ab()" gives each code block at least one match, also as a whole
            // word.
            blocks.push_back(CodeBlockNode::create(id, {joined + "\nab()", "cpp"}));
            break;
        case 13:
            blocks.push_back(ImageBlockNode::create(id, {.caption = joined}));
            break;
        case 17:
            blocks.push_back(heading(id, QStringLiteral("   "), 2)); // no outline item
            break;
        default:
            // The mention counts as text in the statistics but reads as one blank in the search,
            // so both views of an embed are exercised. The bold " ab" adds a sure match.
            blocks.push_back(textBlock(id, InlineList({run(joined), embed("mention", {{"label", "ab"}}), bold(" ab")})));
        }
    }
    return blocks;
}

// A caret somewhere in the document, on a path that fits the block.
DocumentPosition randomPosition(const RichTextDocument &document, std::mt19937 &random) {
    // Needs a document with at least one block, as the remainder by 0 is undefined.
    const int index = int(random() % uint(document.blockCount()));
    const BlockPtr &block = document.block(index);
    const int length = int(block->plainText().size());
    // The extra 1 allows the position after the last character. Offsets count UTF-16 units, so the
    // draw can fall between the two halves of an emoji.
    const int offset = length > 0 ? int(random() % uint(length + 1)) : 0;
    if (block->as<TextBlockNode>() || block->as<CalloutBlockNode>())
        return DocumentPosition::text(block->id(), index, std::min(offset, int(block->plainText().size())));
    if (block->as<CodeBlockNode>())
        return DocumentPosition::code(block->id(), index, offset);
    if (const auto *t = block->as<TableBlockNode>()) {
        const int row = int(random() % uint(std::max(1, t->table().rows.size())));
        const int column = int(random() % uint(std::max(1, t->table().columnCount())));
        return DocumentPosition::tableCell(block->id(), index, row, column, int(random() % 3));
    }
    return DocumentPosition::object(block->id(), index, int(random() % 2));
}

// Works on its own copy, so the controller's items keep their flags.
std::vector<OutlineItem> withoutCollapse(std::vector<OutlineItem> items) {
    for (OutlineItem &item : items)
        item.collapsed = false;
    return items;
}

} // namespace

namespace {

// Returns void because a failing ASSERT_ leaves the function with a plain return.
void runSatelliteProperty(unsigned seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    ControllerProbe p(propertyDocument(random));
    ZorvRichTextController &c = p.controller;
    ZorvOutlineController outline(c);
    // Declared after the outline it points to, so it is destroyed before it.
    ZorvFindReplaceController find(c, &outline);
    ZorvDocumentStatsController stats(c);
    find.setQuery(QStringLiteral("ab"), false);

    int counter = 0;
    int documentChanges = 0;
    int sameShapeChanges = 0;
    // The prefix "n" keeps new ids apart from those of propertyDocument, and a load does not reset
    // the number.
    auto newId = [&] { return QStringLiteral("n%1").arg(++counter); };
    for (int step = 0; step < 500; ++step) {
        // The caret jumps in about one step of three. In the others the edit goes on where the
        // last one ended, as in real typing.
        if (random() % 3 == 0 || !c.selection())
            c.setSelection(DocumentSelection::collapsed(randomPosition(*c.document(), random)));
        const int op = int(random() % 20);
        // Holding the old document keeps its address in use, so comparing pointers later tells
        // reliably whether the step made a new one.
        const DocumentPtr before = c.document();
        switch (op) {
        case 0:
        case 1:
        case 2:
        case 3:
            c.insertText(QStringList{"a", "b", " ", "ab", "中", "_", "😀"}[int(random() % 7)]);
            break;
        case 4:
            c.deleteBackward();
            break;
        case 5:
            c.deleteForward();
            break;
        case 6:
            c.enter(newId());
            break;
        case 7:
            c.setBlockType(BlockType::heading, {.level = 1 + int(random() % 4)});
            break;
        case 8:
            c.setBlockType(BlockType::paragraph);
            break;
        case 9: {
            const int count = c.document()->blockCount();
            c.moveBlock(int(random() % uint(count)), int(random() % uint(count)));
            break;
        }
        case 10: {
            // Across a few neighbouring blocks.
            const DocumentPosition from = randomPosition(*c.document(), random);
            DocumentPosition to = randomPosition(*c.document(), random);
            // Draws up to 20 times for an end within 3 blocks; if none fits, the last one is used.
            // The end may lie before the start, so backward selections occur too.
            for (int tries = 0; tries < 20 && std::abs(to.blockIndex - from.blockIndex) > 3; ++tries)
                to = randomPosition(*c.document(), random);
            c.setSelection(DocumentSelection{from, to});
            c.deleteSelection();
            break;
        }
        case 11:
            c.pasteText(QStringLiteral("ab cd\nnew ab line\n# heading ab"));
            break;
        case 12:
            c.undo();
            break;
        case 13:
            c.redo();
            break;
        case 14:
            c.insertTable(c.currentBlockInsertionIndex(), newId());
            break;
        case 15:
            // All titled headings may have been deleted, and the index needs a list that is not
            // empty.
            if (!outline.items().empty())
                outline.toggleBodyHeadingByBlockId(outline.items()[random() % outline.items().size()].blockId);
            break;
        case 16:
            find.setOptions(random() % 2 == 0, random() % 2 == 0);
            break;
        case 17:
            // Can land in a collapsed section and open it through the attached outline.
            find.next();
            break;
        case 18:
            // Only a fifth of the step numbers load a new document, so that edits and undo steps
            // can build up in between.
            if (step % 5 == 0)
                c.replaceDocument(RichTextDocument::create(1, BlockVector(propertyDocument(random)))); // a load
            else
                c.insertTextBlockBelow(newId());
            break;
        default:
            c.toggleTodo();
        }

        const DocumentPtr document = c.document();
        if (document != before)
            ++documentChanges;
        // The block count is the measure, so a move counts here along with typing.
        if (document->blockCount() == before->blockCount() && document != before)
            ++sameShapeChanges;
        ASSERT_EQ(stats.stats(), DocumentStats::fromDocument(*document)) << "step " << step << " op " << op;

        // This controller has seen no earlier edit, so its outline comes from the document alone.
        ZorvRichTextController fresh;
        fresh.replaceDocument(document);
        ZorvOutlineController freshOutline(fresh);
        // The fresh outline has nothing collapsed, so the flags are left out here and checked
        // against the collapsed ids below.
        ASSERT_EQ(withoutCollapse(outline.items()), withoutCollapse(freshOutline.items()))
            << "step " << step << " op " << op;
        for (const OutlineItem &item : outline.items())
            ASSERT_EQ(item.collapsed, outline.collapsedIds().contains(item.blockId));
        // Builds the projection anew from the same items, which would expose a cached one that was
        // not renewed after an edit or a toggle.
        ASSERT_EQ(outline.visibleBlockProjection().blockIndexes().toVector(),
                  OutlineBlockProjection::fromCollapsedItems(document, outline.items()).blockIndexes().toVector());

        // Takes the options from the controller, since the steps change them at random.
        const std::vector<FindReplaceMatch> expected =
            ZorvFindReplaceController::findMatches(*document, find.query(), find.options());
        ASSERT_EQ(find.matches(), expected) << "step " << step << " op " << op;
        // The current index is negative exactly when there are no matches, and the next check
        // keeps it below their number; with an empty list that is -1 < 0.
        ASSERT_EQ(find.currentIndex() < 0, expected.empty());
        ASSERT_LT(find.currentIndex(), int(expected.size()));
    }
    // The run edits within blocks and changes the block list alike.
    EXPECT_GT(sameShapeChanges, 100);
    EXPECT_GT(documentChanges - sameShapeChanges, 50);
}

} // namespace

TEST(SatelliteProperty, IncrementalWorkMatchesARecountFromScratch) {
    // A failed check ends only the run of its seed; the other seeds still run, and the trace names
    // the one that failed.
    for (unsigned seed : {20240611u, 7u, 99991u})
        runSatelliteProperty(seed);
}
