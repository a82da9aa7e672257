/*
 * Checks the text search of the editor: which spans a query matches, how the controller steps
 * through them, and how results and the current match survive edits. The static findMatches
 * searches a whole document from scratch; the first tests call it through a helper, and the last
 * one uses it to judge the list that the controller keeps up to date. A controller is given its
 * query first; selecting a match then moves the editor's selection and may open a collapsed
 * section. Matches carry block indexes as well as ids, so an edit that shifts blocks affects
 * matches it did not touch.
 */
#include "zorv_richtext/controller/zorv_find_replace_controller.h"

#include "zorv_richtext/controller/zorv_outline_controller.h"

#include "controller/satellite_fixtures.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

// Keeps only the offsets, start included and end excluded, so it suits cases where the matches lie
// in one block.
std::vector<std::pair<int, int>> matchSpans(const std::vector<FindReplaceMatch> &matches) {
    std::vector<std::pair<int, int>> result;
    for (const FindReplaceMatch &m : matches)
        result.emplace_back(m.start, m.end);
    return result;
}

// The document is released on return, so callers can only rely on what the matches carry
// themselves.
std::vector<FindReplaceMatch> findIn(std::vector<BlockPtr> blocks, const QString &query, bool caseSensitive = false,
                                     bool wholeWord = false) {
    const DocumentPtr document = RichTextDocument::create(1, BlockVector(std::move(blocks)));
    return ZorvFindReplaceController::findMatches(*document, query, {caseSensitive, wholeWord});
}

using MatchSpans = std::vector<std::pair<int, int>>;

} // namespace

TEST(FindReplace, MatchesInOneText) {
    struct Case {
        QString text;
        QString query;
        bool caseSensitive;
        bool wholeWord;
        MatchSpans expected;
    };
    // With wholeWord, "abab ab" keeps only 5..7: the match at 0 is followed by a letter and the
    // one at 2 is preceded by one. An underscore inside the query is fine, as "(a_b)" shows; only
    // the neighbours of the match decide. In "İx ix" full lowercasing would turn the first letter
    // into two units and shift later offsets, so it is left unfolded and 3..5 is the only match.
    // An empty text, an empty query or a query longer than the text gives no match.
    const std::vector<Case> cases{
        {"abab ab", "ab", false, false, {{0, 2}, {2, 4}, {5, 7}}},
        {"abab ab", "ab", false, true, {{5, 7}}},
        {"xa_b", "a_b", false, true, {}},
        {"(a_b)", "a_b", false, true, {{1, 4}}},
        {"FOO foo", "Foo", false, false, {{0, 3}, {4, 7}}},
        {"FOO foo", "Foo", true, false, {}},
        {"aaaa", "aa", false, false, {{0, 2}, {2, 4}}}, // never overlapping
        {"中文ab中文", "ab", false, true, {{2, 4}}},      // CJK letters are no word units
        {"İx ix", "ix", false, false, {{3, 5}}},         // no folding that changes the length
        {"", "a", false, false, {}},
        {"abc", "", false, false, {}},
        {"ab", "abc", false, false, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(matchSpans(findIn({para("p", c.text)}, c.query, c.caseSensitive, c.wholeWord)), c.expected)
            << c.text.toStdString() << " / " << c.query.toStdString();

    const auto matches = findIn({para("p", "FOO foo")}, "Foo");
    // A match holds the spelling found in the document, not that of the query.
    EXPECT_EQ(matches[0].text, QStringLiteral("FOO"));
    EXPECT_EQ(matches[1].text, QStringLiteral("foo"));
}

TEST(FindReplace, SearchesTextCodeAndVisibleCellsOnly) {
    // An embed reads as one blank.
    EXPECT_EQ(matchSpans(findIn({textBlock("p", InlineList({run("ab"), mention(), run("cd")}))}, "b c")),
              MatchSpans({{1, 4}}));

    TableCellNode::Fields visible{QStringLiteral("c0"), BlockVector({para("pa", "key")})};
    TableCellNode::Fields covered{QStringLiteral("c1"), BlockVector({para("pb", "key")})};
    covered.covered = true;
    TableModel model;
    // The covered cell comes first on purpose: it is not searched, yet it still takes column 0, so
    // the visible cell must be reported in column 1.
    model.rows = SharedList<TableRow>({TableRow({TableCellNode::create(covered), TableCellNode::create(visible)})});
    const auto matches =
        findIn({CalloutBlockNode::create("call", runs({"key"})), TableBlockNode::create("t", model),
                CodeBlockNode::create("k", {"a key", ""}), ImageBlockNode::create("i", {.caption = "key"})},
               "key");
    // All four blocks contain "key", but the callout text and the image caption are not searched,
    // nor is the covered cell.
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0].blockId, QStringLiteral("t"));
    // The skipped callout still counts in the numbering, so the table is block 1 and the code
    // block is block 2.
    EXPECT_EQ(matches[0].blockIndex, 1);
    EXPECT_EQ(matches[0].path, PositionPath::tableCellText("t", 0, 1));
    EXPECT_EQ(matches[0].selection.base, DocumentPosition::tableCell("t", 1, 0, 1, 0));
    EXPECT_EQ(matches[1].path, PositionPath::blockCode("k"));
    // In "a key" the match covers offsets 2 to 5; the extent is its end.
    EXPECT_EQ(matches[1].selection.extent, DocumentPosition::code("k", 2, 5));
}

TEST(FindReplace, NextAndPreviousWrapUnlessToldNot) {
    ControllerProbe p({para("p", "ab ab ab")});
    ZorvFindReplaceController find(p.controller);
    find.setQuery("ab");
    ASSERT_EQ(find.matches().size(), 3u);
    // Setting a query makes the first match current and selects it in the editor.
    EXPECT_EQ(find.currentIndex(), 0);
    EXPECT_EQ(p.controller.selection(), find.matches()[0].selection);

    find.selectMatch(2);
    // The matches start at 0, 3 and 6. Without wrapping, a step past the last one stays there and
    // still returns it, not an empty result.
    EXPECT_EQ(find.next(false)->start, 6);
    EXPECT_EQ(find.currentIndex(), 2);
    EXPECT_EQ(find.next()->start, 0);
    EXPECT_EQ(find.previous()->start, 6);
    EXPECT_EQ(find.currentIndex(), 2);
    find.selectMatch(0);
    EXPECT_EQ(find.previous(false)->start, 0);

    // An index outside the list is refused and leaves the current match as it was.
    EXPECT_FALSE(find.selectMatch(5));
    EXPECT_EQ(find.currentIndex(), 0);
    EXPECT_FALSE(find.selectMatch(-1));
}

TEST(FindReplace, SettingTheSameQueryAgainDoesNothing) {
    ControllerProbe p({para("p", "ab ab")});
    ZorvFindReplaceController find(p.controller);
    find.setQuery("ab");
    find.selectMatch(1);
    NotificationCounter counter(find);
    p.resetCounts();
    // Running the search again would select the first match and lose the current index 1, so an
    // unchanged query must neither notify nor touch the editor.
    find.setQuery("ab");
    EXPECT_EQ(counter.count, 0);
    EXPECT_EQ(p.notifications, 0);
    EXPECT_EQ(find.currentIndex(), 1);
}

TEST(FindReplace, EditsKeepTheCurrentOccurrence) {
    ControllerProbe p({para("p", "ab ab ab"), para("q", "ab")});
    ZorvFindReplaceController find(p.controller);
    find.setQuery("ab");
    find.selectMatch(1); // 3..5 of p
    // Typing before it moves it: it is found again at or after the old start.
    p.select(DocumentPosition::text("p", 0, 0));
    p.controller.insertText("x");
    // The text is now "xab ab ab" with matches at 1, 4 and 7, plus the one in "q". The first at or
    // after the old start 3 is the one at 4.
    EXPECT_EQ(find.matches().size(), 4u);
    EXPECT_EQ(find.currentIndex(), 1);
    EXPECT_EQ(find.currentMatch()->start, 4);

    // Deleting the current occurrence makes the next one after it current.
    p.controller.deleteSelection(DocumentSelection{DocumentPosition::text("p", 0, 4), DocumentPosition::text("p", 0, 6)});
    // Removing 4..6 leaves "xab  ab", with matches at 1 and 5. The search goes forward from the
    // old start 4, so 5 becomes current and not 1.
    EXPECT_EQ(find.matches().size(), 3u);
    EXPECT_EQ(find.currentMatch()->start, 5);

    // A changed option keeps the position too.
    find.setOptions(std::nullopt, true);
    EXPECT_EQ(find.options(), (FindReplaceOptions{false, true}));
    EXPECT_EQ(find.currentMatch()->blockId, QStringLiteral("p"));
}

TEST(FindReplace, SelectingAMatchInACollapsedSectionRevealsIt) {
    ControllerProbe p({heading("A", "Alpha", 1), para("p", "needle"), heading("B", "Beta", 1)});
    ZorvOutlineController outline(p.controller);
    ZorvFindReplaceController find(p.controller, &outline);
    ASSERT_TRUE(outline.toggleBodyHeadingByBlockId("A"));
    // The first match lies in "p", which the collapsed "A" hides; selecting it has to open "A"
    // first.
    find.setQuery("needle");
    EXPECT_FALSE(outline.collapsedIds().contains("A"));
    EXPECT_EQ(p.controller.selection(), find.matches()[0].selection);

    // The outline of another editor is not asked.
    ControllerProbe other({heading("A", "Alpha", 1), para("p", "needle"), heading("B", "Beta", 1)});
    ZorvOutlineController otherOutline(other.controller);
    ASSERT_TRUE(otherOutline.toggleBodyHeadingByBlockId("A"));
    find.attachOutlineController(&otherOutline);
    find.selectMatch(0);
    EXPECT_TRUE(otherOutline.collapsedIds().contains("A"));
}

TEST(FindReplace, AnEditReSearchesOnlyTheBlocksItChanged) {
    ControllerProbe p({para("a", "ab"), para("b", "xab ab"), para("c", "ab"), para("d", "none")});
    ZorvFindReplaceController find(p.controller);
    find.setQuery("ab", false);
    // The blocks hold 1, 2, 1 and 0 matches.
    ASSERT_EQ(find.matchCount(), 4);
    // Reads the current document at each call, so after an edit it asks for the block that now
    // stands at that index.
    const auto list = [&](int index) { return find.matchesInBlock(index, p.document()->block(index)); };
    // Kept to be compared after the edits: equality then shows that the list was carried over and
    // not built again.
    const FindMatchList first = list(0);
    const FindMatchList third = list(2);
    // A block without matches has no list at all, not an empty one.
    EXPECT_EQ(list(3), nullptr);
    EXPECT_EQ(find.matchesInBlock(0, p.document()->block(1)), nullptr) << "another block at that index";

    // Typing in "b": the other blocks keep their lists.
    p.select(DocumentPosition::text("b", 1, 0));
    p.controller.insertText("ab");
    // "b" now reads "abxab ab" with matches at 0, 3 and 6: 1 + 3 + 1 = 5.
    EXPECT_EQ(find.matchCount(), 5);
    EXPECT_EQ(list(0), first);
    EXPECT_EQ(list(2), third);
    EXPECT_EQ(list(1)->size(), 3u);

    // Enter moves the blocks after it: their lists are numbered anew, the ones before stay.
    p.select(DocumentPosition::text("b", 1, 2));
    // Splits "b" into "ab" and "xab ab", which pushes "c" from index 2 to 3. Its text is
    // unchanged, but the indexes in its matches and selections must follow.
    p.controller.enter("b2");
    ASSERT_EQ(p.document()->blockCount(), 5);
    EXPECT_EQ(list(0), first);
    ASSERT_TRUE(list(3));
    EXPECT_EQ(list(3)->front().blockIndex, 3);
    EXPECT_EQ(list(3)->front().selection, (DocumentSelection{DocumentPosition::text("c", 3, 0),
                                                              DocumentPosition::text("c", 3, 2)}));
    EXPECT_EQ(list(3), list(3)) << "numbered once";
    EXPECT_EQ(find.matches(), ZorvFindReplaceController::findMatches(*p.document(), "ab", {}));

    // The match at an index and the current match, across blocks without matches.
    for (int i = 0; i < find.matchCount(); ++i)
        EXPECT_EQ(find.matchAt(i), find.matches()[size_t(i)]) << i;
    EXPECT_FALSE(find.matchAt(find.matchCount()));
    // The matches are numbered through the blocks: "a" has 0, "b" has 1, "b2" has 2 and 3, so 4 is
    // the one in "c".
    find.selectMatch(4);
    EXPECT_EQ(find.currentMatch()->blockId, QStringLiteral("c"));
    // One edit that empties the start of the document, merges blocks and moves "c" back, so
    // changed and renumbered lists meet in the same step.
    p.controller.deleteSelection(DocumentSelection{DocumentPosition::text("a", 0, 0), DocumentPosition::text("b2", 2, 0)});
    EXPECT_EQ(find.matches(), ZorvFindReplaceController::findMatches(*p.document(), "ab", {}));
}
