// Copies with the real clipboard: the HTML skeleton, the plain text and the copy cache byte for
// byte, the Markdown forms, select all and the walks over the selection.
#include "editor_fixture.h"

#include "zorv_editor/editor/utils/copy_utils.h"
#include "zorv_editor/entity/block_json.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

namespace editortest {
namespace {

// Gives an empty string when the clipboard carries no HTML, which the tests use to tell a copy of
// text alone from one that also offers HTML.
QString copiedHtml() {
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    return mime && mime->hasHtml() ? mime->html() : QString();
}

QString copiedText() { return QGuiApplication::clipboard()->text(); }

// A file that can't be opened yields an empty array, so a cache that wasn't written shows up as a
// plain mismatch with the expected bytes.
QByteArray copyCacheFile(EditorFixture &f) {
    QFile file(f.copies->cacheFilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Rebuilds the full HTML page that a copy is expected to place on the clipboard. The copy id sits
// in the body tag and the blocks' fragments follow each other without a separator, so one changed
// character in the frame fails the comparison.
QString copySkeleton(const QString &id, const QString &fragments) {
    return QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\"></meta></head><body copyid='") + id +
           QStringLiteral("'>") + fragments + QStringLiteral("</body></html>");
}

TEST(EditorCopy, ThePieceOfOneBlockHtmlTextAndCacheByteForByte) {
    EDITOR_TEST_ON_X_DISPLAY();
    EditorFixture f(R"([{"type":"text","level":0,"text":"abc中文"}])");
    // Offsets count UTF-16 units and each of the two Chinese characters takes one, so the text has
    // five units and the range 2 to 5 covers "c中文".
    f.select(0, 2, 0, 5);
    zorv::test::run(CopyUtils::copySelect(f.c()));
    // The id changes with the copy, so it is read back and put into the expected strings. The
    // ASSERT guards the dereference on the next line.
    ASSERT_TRUE(f.copies->copyId());
    const QString id = *f.copies->copyId();
    EXPECT_EQ(copiedText(), QStringLiteral("c中文"));
    ASSERT_TRUE(f.copies->copiedElements());
    EXPECT_EQ(copiedHtml(), copySkeleton(id, f.copies->copiedElements()->front()->getHtml()));
    EXPECT_TRUE(copiedHtml().contains(QStringLiteral("c中文")));
    // The block's runs: its own text empty, the piece of the run after it.
    const std::string expected =
        std::string(R"({"copyId":")") + id.toStdString() +
        R"(","copyContent":"[{\"type\":\"text\",\"level\":0,\"text\":\"\",\"children\":[{\"type\":\"text\",\"level\":0,\"text\":\"c中文\"}]}]"})";
    EXPECT_EQ(copyCacheFile(f).toStdString(), expected);
}

TEST(EditorCopy, ASelectionOverThreeBlocks) {
    EDITOR_TEST_ON_X_DISPLAY();
    EditorFixture f(R"([{"type":"text","level":0,"text":"alpha"},{"type":"title","level":2,"text":"beta"},{"type":"text","level":0,"text":"gamma"}])");
    // The range cuts the first and the last block and takes the middle one whole: "alpha" from 2
    // gives "pha", "beta" stays complete and "gamma" up to 3 gives "gam".
    f.select(0, 2, 2, 3);
    zorv::test::run(CopyUtils::copySelect(f.c()));
    EXPECT_EQ(copiedText(), QStringLiteral("pha\nbeta\ngam"));
    const QString id = *f.copies->copyId();
    ASSERT_TRUE(f.copies->copiedElements());
    const ElementList &pieces = *f.copies->copiedElements();
    ASSERT_EQ(pieces.size(), 3u);
    QString fragments;
    for (const auto &piece : pieces)
        fragments += piece->getHtml();
    EXPECT_EQ(copiedHtml(), copySkeleton(id, fragments));
    // The piece of a heading keeps its level, which the Markdown copy further down turns into the
    // two number signs of "## beta".
    EXPECT_EQ(pieces[1]->level, 2);
    EXPECT_TRUE(copiedHtml().contains(QStringLiteral("copyid='") + id));
    // As Markdown: a blank line between the parts; as text: a line feed.
    zorv::test::run(CopyUtils::copySelectMarkdown(f.c()));
    EXPECT_EQ(copiedText(), QStringLiteral("pha\n\n## beta\n\ngam"));
    // The earlier copy had put HTML on the clipboard. The Markdown copy has to replace the whole
    // content; otherwise a program that prefers HTML would paste the old form.
    EXPECT_TRUE(copiedHtml().isEmpty());
    zorv::test::run(CopyUtils::copySelectText(f.c()));
    EXPECT_EQ(copiedText(), QStringLiteral("pha\nbeta\ngam"));
    EXPECT_EQ(f.c().getSelectText(), QStringLiteral("pha\nbeta\ngam"));
    // Without a selection nothing is copied.
    f.c().selectState.clearSelect();
    // A known text is put there first, so that a copy without a selection would be noticed if it
    // overwrote or emptied the clipboard.
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    zorv::test::run(CopyUtils::copySelect(f.c()));
    zorv::test::run(CopyUtils::copySelectText(f.c()));
    EXPECT_EQ(copiedText(), QStringLiteral("kept"));
    EXPECT_EQ(f.c().getSelectText(), QString());
}

TEST(EditorCopy, TheWholeDocumentWithAndWithoutHtml) {
    EDITOR_TEST_ON_X_DISPLAY();
    EditorFixture f(R"([{"type":"text","level":0,"text":"A"},{"type":"text","level":0,"text":"B"}])");
    // With true the copy offers plain text without HTML, but the copied elements are kept all the
    // same. Each block's text is preceded by a line feed, so the result begins with one, unlike
    // the text of a selection.
    zorv::test::run(CopyUtils::copyAll(f.c(), true));
    EXPECT_EQ(copiedText(), QStringLiteral("\nA\nB"));
    EXPECT_TRUE(copiedHtml().isEmpty());
    ASSERT_TRUE(f.copies->copiedElements());
    EXPECT_EQ(f.copies->copiedElements()->size(), 2u);
    const QString textOnlyId = *f.copies->copyId();
    zorv::test::run(CopyUtils::copyAll(f.c(), false));
    EXPECT_EQ(copiedText(), QStringLiteral("\nA\nB"));
    const QString id = *f.copies->copyId();
    // A second copy of the same unchanged document must get an id of its own, so the two copies
    // can be told apart.
    EXPECT_NE(id, textOnlyId);
    // The expected fragments come from newly built elements and not from the copied ones, so an
    // error in the copied elements can't hide on both sides of the comparison.
    EXPECT_EQ(copiedHtml(), copySkeleton(id, ZovTextElement(QStringLiteral("A")).getHtml() + ZovTextElement(QStringLiteral("B")).getHtml()));
    EXPECT_EQ(f.copies->copiedElements()->size(), 2u);
}

TEST(EditorCopy, MarkdownOfTheDocument) {
    EDITOR_TEST_ON_X_DISPLAY();
    EditorFixture f(R"([{"type":"title","level":1,"text":"T"},{"type":"text","level":0,"itemType":"li","text":"x"},{"type":"line","level":0}])");
    QString expected;
    // Each block is preceded by a blank line, the first one included, which is why the whole text
    // starts with two line feeds. The literal prefix check below keeps the comparison from resting
    // on getMarkDown alone.
    for (const auto &block : f.c().blockManager.blocks)
        expected += QStringLiteral("\n\n") + block->element().getMarkDown();
    EXPECT_EQ(f.c().getMarkdown(), expected);
    EXPECT_TRUE(expected.startsWith(QStringLiteral("\n\n# T\n\n- x")));
    f.c().copyMarkdown();
    EXPECT_EQ(copiedText(), expected);
    // The path builder maps pictures.
    EditorFixture pictures(R"([{"type":"image","level":0,"id":"p1","file":"","width":2,"height":2}])");
    // The callback receives the picture's id, here "p1", and returns the path to write, so the
    // Markdown must contain "files/p1".
    const QString md = pictures.c().getMarkdown([](const QString &id) { return std::optional<QString>(QStringLiteral("files/") + id); });
    EXPECT_TRUE(md.contains(QStringLiteral("files/p1"))) << md.toStdString();
}

TEST(EditorCopy, SelectAllReachesTheEndOfALongDocumentAndLeavesTheCaret) {
    std::string json = "[";
    // The comma goes before each entry but the first, which keeps the array valid JSON.
    for (int i = 0; i < 3000; ++i)
        json += (i ? "," : "") + std::string(R"({"type":"text","level":0,"text":"line )") + std::to_string(i) + R"("})";
    json += "]";
    EditorFixture f(json);
    f.caret(5, 2);
    f.c().selectAll();
    const auto start = f.c().selectState.realStart();
    const auto end = f.c().selectState.realEnd();
    ASSERT_TRUE(start && end);
    EXPECT_EQ(start->blockIndex, 0);
    EXPECT_EQ(start->offset(), 0);
    EXPECT_EQ(end->blockIndex, 2999);
    EXPECT_EQ(end->offset(), int(QStringLiteral("line 2999").size()));
    EXPECT_EQ(f.viewCaret(), std::make_pair(5, 2));
}

// The first block has the runs "ab" at 0 to 2, "cd" at 2 to 4 and "ef" at 4 to 6. Offset 3 lies
// inside "cd", while offset 4 is the border between two runs, where the downstream affinity picks
// "ef".
TEST(EditorCopy, WalksOverTheSelectionAndAroundTheCaret) {
    EditorFixture f(R"([{"type":"text","level":0,"text":"ab","children":[{"type":"text","level":0,"text":"cd","bold":true},)"
                    R"({"type":"text","level":0,"text":"ef"}]},{"type":"text","level":0,"text":"gh"},{"type":"text","level":0,"text":"ij"}])");
    std::vector<std::pair<int, QString>> seen;
    // The cast holds because the document consists of text elements alone. A missing text is
    // recorded as an empty string, which is how the parent elements appear in the lists below.
    const ElementVisitor record = [&](ZorvBlock &block, ZovElement &element) {
        seen.emplace_back(f.c().blockManager.indexOfBlockByBlock(block), static_cast<ZovTextElement &>(element).text.value_or(QString()));
    };
    // The caret after "c" (upstream) visits that character's run; downstream the next one's.
    f.caret(0, 3);
    f.c().updateCursor(f.position(0, 3, TextAffinity::upstream), false, false);
    f.c().visitSelectElement(record);
    // The block's element (its own text empty: its runs carry the text), then the runs touched.
    EXPECT_EQ(seen, (std::vector<std::pair<int, QString>>{{0, QString()}, {0, QStringLiteral("cd")}}));
    seen.clear();
    f.c().updateCursor(f.position(0, 4, TextAffinity::downstream), false, false);
    f.c().visitSelectElement(record);
    EXPECT_EQ(seen, (std::vector<std::pair<int, QString>>{{0, QString()}, {0, QStringLiteral("ef")}}));
    seen.clear();
    // The range starts inside "ef" and ends after the "i" of the third block. Runs that are
    // touched in part are visited whole, and "ab" and "cd" are left out as they lie before the
    // start.
    f.select(0, 5, 2, 1);
    f.c().visitSelectElement(record);
    EXPECT_EQ(seen, (std::vector<std::pair<int, QString>>{{0, QString()}, {0, QStringLiteral("ef")}, {1, QString()},
                                                          {1, QStringLiteral("gh")}, {2, QString()}, {2, QStringLiteral("ij")}}));
    std::vector<int> blocks;
    // The walk over blocks reports each of the three once, however many runs of it the selection
    // touches.
    f.c().visitSelectBlock([&](ZorvBlock &block) { blocks.push_back(f.c().blockManager.indexOfBlockByBlock(block)); });
    EXPECT_EQ(blocks, (std::vector<int>{0, 1, 2}));
}

} // namespace
} // namespace editortest
