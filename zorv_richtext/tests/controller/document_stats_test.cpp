/*
 * Checks the counts taken from a document (characters, words, blocks, reading time), first through
 * the static DocumentStats::fromDocument and then through the controller that follows an editor.
 * The first tests build a throwaway document from text or blocks and need no editor. The
 * controller tests change the document through a ControllerProbe and read the followed value back,
 * several of them comparing it with a fresh fromDocument count. Listeners are attached before the
 * edits, so their counts show which changes are announced.
 */
#include "zorv_richtext/controller/zorv_document_stats_controller.h"

#include "controller/satellite_fixtures.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

// The document is a temporary that lives until the end of the return statement; the statistics
// come back by value and do not need it afterwards.
DocumentStats countBlocks(std::vector<BlockPtr> blocks) {
    return DocumentStats::fromDocument(*RichTextDocument::create(1, BlockVector(std::move(blocks))));
}

DocumentStats countText(const QString &text) { return countBlocks({para("p", text)}); }

// wordList(3) gives "w0 w1 w2". Letters followed by digits stay one word, so the word count equals
// the argument, and 0 gives an empty text.
QString wordList(int count) {
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QStringLiteral("w%1").arg(i);
    return list.join(u' ');
}

} // namespace

TEST(DocumentStats, CountsCharactersAndWordsOfText) {
    struct Case {
        QString text;
        int characters;
        int nonWhitespace;
        int words;
    };
    // A run of letters or digits is one word and each ideograph is a word of its own, so "abc中文"
    // has 1 + 2 = 3. Apostrophe, underscore and full stop split words: "don't" gives "don" and
    // "t". Characters are code points, so the emoji counts once although it takes two UTF-16
    // units, and it is no word. In the row of special blanks, U+00A0, U+3000 and U+FEFF count as
    // characters but as whitespace: 6 - 3 = 3.
    const std::vector<Case> cases{
        {QStringLiteral("Hello, world"), 12, 11, 2},
        {QStringLiteral("中文字"), 3, 3, 3},
        {QStringLiteral("abc中文"), 5, 5, 3},
        {QStringLiteral("don't"), 5, 5, 2},
        {QStringLiteral("snake_case"), 10, 10, 2},
        {QStringLiteral("3.14"), 4, 4, 2},
        {QStringLiteral("café"), 4, 4, 1},
        {QStringLiteral("😀"), 1, 1, 0},
        {QStringLiteral("a😀b"), 3, 3, 2},
        {QStringLiteral("\u00a0a\u3000b\ufeffc"), 6, 3, 3},
        {QStringLiteral("𠀀𠀁x"), 3, 3, 3}, // ideographs outside the BMP
        {QStringLiteral("한국어 日本"), 6, 5, 3},
        {QStringLiteral("a\ufffcb"), 2, 2, 2}, // U+FFFC ends a word and is not counted
        {QString(QChar(0xD800)) + u'a', 2, 2, 1},  // a lone surrogate counts as itself
    };
    for (const Case &c : cases) {
        const DocumentStats s = countText(c.text);
        EXPECT_EQ(s.characterCount, c.characters) << c.text.toStdString();
        EXPECT_EQ(s.nonWhitespaceCharacterCount, c.nonWhitespace) << c.text.toStdString();
        EXPECT_EQ(s.wordCount, c.words) << c.text.toStdString();
    }
}

TEST(DocumentStats, ReadingMinutesRoundUpAt275WordsAMinute) {
    // Exactly 275 words fill one minute and the 276th starts a second. No words give 0, not a
    // minimum of one minute.
    EXPECT_EQ(countText(wordList(275)).readingMinutes, 1);
    EXPECT_EQ(countText(wordList(276)).readingMinutes, 2);
    EXPECT_EQ(countText(QString()).readingMinutes, 0);
}

TEST(DocumentStats, AnEmptyDocumentIsAllZero) {
    const DocumentStats s = DocumentStats::fromDocument(*RichTextDocument::create());
    EXPECT_EQ(s, DocumentStats{});
    EXPECT_TRUE(s.isEmpty());
}

TEST(DocumentStats, RunsJoinWithinABlockAndBlocksEndWords) {
    // A change of formatting is no word boundary: "ab" and bold "cd" read as "abcd". The same
    // letters in two paragraphs stay two words.
    EXPECT_EQ(countBlocks({textBlock("p", InlineList({run("ab"), bold("cd")}))}).wordCount, 1);
    EXPECT_EQ(countBlocks({para("a", "ab"), para("b", "cd")}).wordCount, 2);
}

TEST(DocumentStats, CountsBlocksOfEachKind) {
    TableCellNode::Fields a{QStringLiteral("c0"), BlockVector({para("pa", "a")})};
    TableCellNode::Fields b{QStringLiteral("c1"), BlockVector({para("pb", "b")})};
    TableModel model;
    model.rows = SharedList<TableRow>({TableRow({TableCellNode::create(a), TableCellNode::create(b)})});
    const DocumentStats table = countBlocks({TableBlockNode::create("t", model)});
    // blockCount takes in the top-level table only, while paragraphs and words are also gathered
    // from inside its cells.
    EXPECT_EQ(table.blockCount, 1);
    EXPECT_EQ(table.paragraphCount, 2);
    EXPECT_EQ(table.wordCount, 2);

    ImageBlockFields image;
    image.caption = QStringLiteral("sunset view");
    const DocumentStats withImage = countBlocks({ImageBlockNode::create("i", image), VideoBlockNode::create("v"),
                                             DividerBlockNode::create("d")});
    EXPECT_EQ(withImage.blockCount, 3);
    // Video and divider raise the block count but not the image count. All the text comes from the
    // caption: "sunset view" has 11 characters and 2 words.
    EXPECT_EQ(withImage.imageCount, 1);
    EXPECT_EQ(withImage.wordCount, 2);
    EXPECT_EQ(withImage.characterCount, 11);

    // The default title of a callout is not counted, a stored one is.
    EXPECT_EQ(countBlocks({CalloutBlockNode::create("c", runs({"body"}))}).wordCount, 1);
    // "my", "tip" and "body" make 3; the blanks around the title add no word.
    EXPECT_EQ(countBlocks({CalloutBlockNode::create("c", runs({"body"}), "info", "  my tip ")}).wordCount, 3);

    // A quote is a text block but does not count as a paragraph, so paragraphCount stays 0.
    const DocumentStats headings = countBlocks({heading("h", "Title", 1), textBlock("q", runs({"x"}), BlockType::quote)});
    EXPECT_EQ(headings.headingCount, 1);
    EXPECT_EQ(headings.paragraphCount, 0);

    // The words are "int", "x" and "1"; signs add none, and the language "cpp" is left out, or the
    // result would be 4.
    EXPECT_EQ(countBlocks({CodeBlockNode::create("k", {"int x = 1;", "cpp"})}).wordCount, 3);
    FileBlockFields file;
    file.name = QStringLiteral("report final.pdf");
    // The file name is counted as text, and its full stop splits: "report", "final", "pdf".
    EXPECT_EQ(countBlocks({FileBlockNode::create("f", file)}).wordCount, 3);
}

TEST(DocumentStats, InlineEmbedsCountByTheirDisplayText) {
    struct Case {
        InlinePtr embed;
        int characters;
        int words;
    };
    // A mention shows "@" and its label, then its id, then the word "mention": "@Ann" has 4
    // characters, "@u1" has 3. The type is compared as it stands, so " formula " with blanks is
    // treated like an unknown type and shows nothing.
    const std::vector<Case> cases{
        {embed("mention", {{"label", "Ann"}}), 4, 1},
        {embed("mention", {{"id", "u1"}}), 3, 1},
        {embed("mention"), 8, 1}, // "@mention"
        {embed("formula", {{"latex", "x^2"}}), 3, 2},
        {embed("formula"), 9, 1}, // "[formula]"
        {embed("emoji", {{"emoji", "😀"}}), 1, 0},
        {embed("emoji", {{"label", "smile"}}), 7, 1}, // no label step: "[emoji]"
        {embed("custom"), 0, 0},
        {embed(" formula "), 0, 0},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const DocumentStats s = countBlocks({textBlock("p", InlineList({cases[i].embed}))});
        // The embed itself is counted even where its display text is empty, as for "custom".
        EXPECT_EQ(s.inlineEmbedCount, 1) << i;
        EXPECT_EQ(s.characterCount, cases[i].characters) << i;
        EXPECT_EQ(s.wordCount, cases[i].words) << i;
    }
    // A custom embed ends the word before it.
    const DocumentStats split = countBlocks({textBlock("p", InlineList({run("ab"), embed("custom"), run("cd")}))});
    EXPECT_EQ(split.wordCount, 2);
    EXPECT_EQ(split.characterCount, 4);
}

TEST(DocumentStatsController, TypingRecountsAndNotifiesOnce) {
    ControllerProbe p(paragraphs(1000));
    ZorvDocumentStatsController stats(p.controller);
    NotificationCounter counter(stats);
    const int typedWords = stats.stats().wordCount;
    EXPECT_EQ(typedWords, 2000);

    p.select(DocumentPosition::text("b500", 500, 4));
    p.controller.insertText(QStringLiteral("x"));
    // The caret move before the typing told nobody, so the single notification comes from the
    // insertion.
    EXPECT_EQ(counter.count, 1);
    // The letter lands inside an existing word: the characters change, the number of words does
    // not.
    EXPECT_EQ(stats.stats().wordCount, typedWords);
    EXPECT_EQ(stats.stats(), DocumentStats::fromDocument(*p.document()));

    // A blank at the end of a word changes the characters only.
    p.select(DocumentPosition::text("b500", 500, 10));
    const int characters = stats.stats().characterCount;
    p.controller.insertText(QStringLiteral(" "));
    EXPECT_EQ(stats.stats().characterCount, characters + 1);
    EXPECT_EQ(stats.stats().wordCount, typedWords);

    // A selection change leaves the value and tells nobody.
    counter.count = 0;
    p.controller.setSelection(caretAt("b1", 1, 0));
    EXPECT_EQ(counter.count, 0);
}

// A full recount (blocks inserted, removed or moved, a load) notifies too, so that a
// listening word count does not stay stale.
TEST(DocumentStatsController, AFullRecountNotifiesWhenTheValueChanged) {
    ControllerProbe p(paragraphs(10));
    ZorvDocumentStatsController stats(p.controller);
    NotificationCounter counter(stats);
    DocumentStats heard;
    // The listener reads the value during the callback, which shows that the controller has stored
    // the new counts before it notifies.
    stats.addListener([&] { heard = stats.stats(); });

    // Takes out one block at index 3 and puts nothing in its place: 10 - 1 = 9.
    p.controller.execute(std::make_shared<SpliceBlocksCommand>(3, 1, std::vector<BlockPtr>{}));
    EXPECT_EQ(counter.count, 1);
    EXPECT_EQ(heard.blockCount, 9);
    EXPECT_EQ(heard, DocumentStats::fromDocument(*p.document()));

    p.controller.moveBlock(0, 5);
    EXPECT_EQ(counter.count, 1) << "a move changes no count";

    p.controller.replaceDocument(RichTextDocument::create(1, BlockVector({para("n", "one two three")})));
    EXPECT_EQ(counter.count, 2);
    EXPECT_EQ(heard.wordCount, 3);
    EXPECT_EQ(heard.blockCount, 1);

    p.controller.undo(); // nothing to undo after a load
    EXPECT_EQ(counter.count, 2);
}

// Blocks may share an id (pasted or loaded content): the counts of one must not be
// taken for the other's.
TEST(DocumentStatsController, BlocksWithTheSameIdKeepTheirOwnCounts) {
    // The words add up to 2 + 1 + 3 = 6. The repeated id "x" makes any lookup by id ambiguous
    // between the first and the third block.
    ControllerProbe p({para("x", "one two"), para("y", "three"), para("x", "four five six")});
    ZorvDocumentStatsController stats(p.controller);
    ASSERT_EQ(stats.stats().wordCount, 6);
    // Offset 7 is the end of "one two". The insertion makes that block three words, so the total
    // is 3 + 1 + 3 = 7.
    p.select(DocumentPosition::text("x", 0, 7));
    p.controller.insertText(QStringLiteral(" more"));
    EXPECT_EQ(stats.stats(), DocumentStats::fromDocument(*p.document()));
    EXPECT_EQ(stats.stats().wordCount, 7);
}

TEST(DocumentStatsController, StopsFollowingAfterDispose) {
    ControllerProbe p(paragraphs(3));
    ZorvDocumentStatsController stats(p.controller);
    const DocumentStats before = stats.stats();
    stats.dispose();
    p.select(DocumentPosition::text("b0", 0, 0));
    p.controller.insertText(QStringLiteral("new words "));
    // After dispose the last value can still be read, but the three words typed since do not enter
    // it.
    EXPECT_EQ(stats.stats(), before);
    EXPECT_TRUE(stats.isDisposed());
}
