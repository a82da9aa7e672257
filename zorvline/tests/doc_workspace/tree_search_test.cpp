// Search hits of one page content: which lines are hits, their numbers and
// the snippets of long lines, with positions that hold for any letters.
#include "features/doc/desktop/group/tree/search/doc_search_helper.h"

#include <gtest/gtest.h>

using namespace zorv;

namespace {

// A field stays null unless it is given. A null `text` and an empty one are different inputs: only
// the null one lets the body be searched.
ZorvDocNodeContent searchContent(std::optional<QString> text, std::optional<QString> body = std::nullopt) {
    ZorvDocNodeContent c;
    c.textContent = std::move(text);
    c.docNodeContent = std::move(body);
    return c;
}

// 300 characters of "x" with the keyword placed at `at`.
QString searchLine(int at, const QString &keyword = QStringLiteral("key")) {
    // Overwrites as many characters as the keyword has instead of inserting it, so the line stays
    // 300 long wherever the keyword fits.
    QString line(300, u'x');
    line.replace(at, keyword.size(), keyword);
    return line;
}

} // namespace

TEST(DocSearchSnippets, HitsAndTheirText) {
    // The match covers 120 to 122, so the snippet runs from 70 to 172: 50 + 3 + 50 = 103
    // characters, with dots at both cut ends.
    const QString line300at120 = searchLine(120, "abc");
    // A match at the very start keeps the first 200 characters, not just 0 + 3 + 50 = 53.
    const QString line300at0 = searchLine(0, "abc");
    // Fewer than 50 characters precede the match, so the left side begins at the line's start
    // without dots: 30 + 3 + 50 = 83.
    const QString line300at30 = searchLine(30, "abc");
    // 197 + 3 = 200 characters come back whole; cutting 50 before the match would drop the first
    // 147.
    const QString exactly200 = QString(197, u'y') + QStringLiteral("abc");
    struct Case {
        const char *name;
        QString text, keyword;
        QList<QPair<int, QString>> hits; // line number, hit text
    } cases[] = {
        {"capitals match inside a longer word", QStringLiteral("first\n\n  Some DOCUMENTATION here  \nnone"),
         QStringLiteral("Document"), {{3, QStringLiteral("Some DOCUMENTATION here")}}},
        {"300 characters matching at 120", line300at120, "ABC",
         {{1, QStringLiteral("...") + line300at120.mid(70, 103) + QStringLiteral("...")}}},
        {"300 characters matching at 0", line300at0, "abc", {{1, line300at0.left(200) + QStringLiteral("...")}}},
        {"300 characters matching at 30", line300at30, "abc", {{1, line300at30.left(83) + QStringLiteral("...")}}},
        {"exactly 200 characters", exactly200, "abc", {{1, exactly200}}},
        {"empty lines count, blank ones are skipped", QStringLiteral("\n   \nabc\r\nABC"), "abc",
         {{3, QStringLiteral("abc")}, {4, QStringLiteral("ABC")}}},
        {"no keyword", QStringLiteral("abc"), QString(), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<SearchItem> items = DocSearchHelper::_extractSearchItems(searchContent(c.text), c.keyword);
        QList<QPair<int, QString>> got;
        for (const SearchItem &i : items) {
            EXPECT_EQ(i.type, "doc");
            got.append({i.line(), i.text});
        }
        // Comparing the whole lists also checks the order of the hits and that no extra one
        // appears.
        EXPECT_EQ(got, c.hits);
    }
}

TEST(DocSearchSnippets, TheBodyServesWhenThereIsNoText) {
    // A null text falls back to the body, where a JSON key counts as a hit like any other word.
    EXPECT_EQ(DocSearchHelper::_extractSearchItems(searchContent(std::nullopt, QStringLiteral("{\"needle\":1}")), "needle")
                  .size(),
              1);
    // An empty text is still a text: the body holds the keyword here, yet it is not searched.
    EXPECT_TRUE(DocSearchHelper::_extractSearchItems(searchContent(QString(), QStringLiteral("needle")), "needle").isEmpty());
    const SearchItem item = DocSearchHelper::_extractSearchItems(searchContent(QStringLiteral("a\nneedle")), "needle").first();
    EXPECT_EQ(item.extra, Json::parse(R"({"line":2})"));
}

TEST(DocSearchSnippets, PositionsHoldForLettersWhoseLowerCaseIsLonger) {
    // "İ" lower-cases to two characters: a cut made in the lower-case line would
    // be shifted by one per "İ" before the match.
    const QString line = QString(100, QChar(0x0130)) + QStringLiteral("needle") + QString(194, u'z');
    // The line has 100 + 6 + 194 = 300 units and the match starts at 100, but at 200 in the
    // lower-case form. The expected cut starts at 100 - 50 = 50 of the original line.
    const QList<SearchItem> items = DocSearchHelper::_extractSearchItems(searchContent(line), "NEEDLE");
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().text, QStringLiteral("...") + QString(50, QChar(0x0130)) + QStringLiteral("needle") +
                                      QString(50, u'z') + QStringLiteral("..."));
    // "i" finds "İ" as the highlight does.
    EXPECT_EQ(DocSearchHelper::_extractSearchItems(searchContent(QStringLiteral("İstanbul")), "istanbul").size(), 1);
}

TEST(DocSearchSnippets, CutsNeverSplitASurrogatePair) {
    const QString face = QStringLiteral("😀"); // two UTF-16 units
    // Checks both directions: a high half needs a low one after it, a low half needs a high one
    // before it. With dots around the snippet, a pair cut at either end shows up.
    auto valid = [](const QString &s) {
        for (qsizetype i = 0; i < s.size(); ++i) {
            if (s.at(i).isHighSurrogate() && (i + 1 >= s.size() || !s.at(i + 1).isLowSurrogate()))
                return false;
            if (s.at(i).isLowSurrogate() && (i == 0 || !s.at(i - 1).isHighSurrogate()))
                return false;
        }
        return true;
    };
    // Context ends that fall on either half of a pair, on both sides of the match.
    for (const QString &before : {QString(), QStringLiteral("b")})
        for (const QString &after : {QString(), QStringLiteral("a")}) {
            // The pairs before the match start at even positions. The left cut falls at 120 - 50 =
            // 70, between two pairs, or with "b" at 121 - 50 = 71, inside one; "a" shifts the
            // right cut into a pair likewise. At 243 units or more the line is long enough to be
            // cut.
            const QString line = face.repeated(60) + before + QStringLiteral("key") + after + face.repeated(60);
            const QString hit = DocSearchHelper::_extractSearchItems(searchContent(line), "key").first().text;
            SCOPED_TRACE(hit.toStdString());
            EXPECT_TRUE(valid(hit));
            EXPECT_TRUE(hit.startsWith(QStringLiteral("...")) && hit.endsWith(QStringLiteral("...")));
            // A cut inside a pair takes in one more unit on that side instead of dropping one: 109
            // units with no such cut, 111 with one on both sides.
            EXPECT_GE(hit.size(), 3 + 50 + 3 + 50 + 3);
            EXPECT_LE(hit.size(), 3 + 51 + 3 + 51 + 3);
        }
    // 301 units with the pairs starting at odd positions: a cut after 200 units falls between the
    // halves at 199 and 200.
    const QString atStart = QStringLiteral("k") + face.repeated(150);
    const QString first = DocSearchHelper::_extractSearchItems(searchContent(atStart), "k").first().text;
    EXPECT_TRUE(valid(first));
    EXPECT_TRUE(first.endsWith(QStringLiteral("...")));
}

// The flag is set before the call and the text does hold the keyword, so only the flag can make
// the result empty.
TEST(DocSearchSnippets, ACancelledScanYieldsNothing) {
    std::atomic<bool> cancelled{true};
    EXPECT_TRUE(DocSearchHelper::_extractSearchItems(searchContent(QStringLiteral("abc")), "abc", &cancelled).isEmpty());
}

// ---- the result rows

#include "tree_controller_fixture.h"
#include "features/doc/desktop/group/tree/search/doc_page_search_result_widget.h"

#include <QTest>

namespace {

// Hit number i carries line i * 10, so a line number in the host's log tells which hit was
// clicked.
SearchResult searchResultOf(const QString &uuid, int hits) {
    SearchResult r;
    r.docNode.uuid = uuid;
    r.docNode.title = QStringLiteral("Alpha page");
    for (int i = 1; i <= hits; ++i) {
        SearchItem item;
        item.text = QStringLiteral("alpha line %1").arg(i);
        item.extra["line"] = i * 10;
        r.items.append(item);
    }
    return r;
}

} // namespace

TEST(DocSearchResults, ACollapsedResultStaysCollapsedWhenTheSidebarRebuilds) {
    zorv::doctree::FakeTreeHost host;
    // Locals go in reverse order: the host outlives the tree bound to it, and the tree outlives
    // the view.
    ZorvDocTreeController tree;
    tree.bindDocGroupController(&host);
    auto *first = new DocPageSearchResultController(QStringLiteral("alpha"), searchResultOf("p1", 2));
    first->treeController = &tree;
    DocPageSearchResultWidget view(first);
    view.resize(320, 200);
    view.show();
    // One header row and two hits.
    ASSERT_TRUE(test::waitUntil([&] { return view.rowCount() == 3; }));
    // A hit opens the page at its line; the header opens it without one.
    QTest::mouseClick(view.row(2), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !host.log.isEmpty(); }));
    EXPECT_EQ(host.log.last(), "open:p1:-:20");
    QTest::mouseClick(view.row(0), Qt::LeftButton, {}, QPoint(200, 16));
    // Waiting for the second entry keeps last() from reading the first click's entry again.
    ASSERT_TRUE(test::waitUntil([&] { return host.log.size() == 2; }));
    EXPECT_EQ(host.log.last(), "open:p1:-:-");

    first->toggleExpanded();
    ASSERT_TRUE(test::waitUntil([&] { return view.rowCount() == 1; }));
    // The sidebar rebuilds with a new controller for the same page.
    auto *second = new DocPageSearchResultController(QStringLiteral("alpha"), searchResultOf("p1", 2));
    view.setController(second);
    // The view already has one row, so waiting for that count would end at once; the pause gives a
    // wrong expansion time to show.
    test::pump(std::chrono::milliseconds(20));
    EXPECT_FALSE(second->expanded);
    // Only `first` was given the tree by hand: setController() hands it on along with the
    // collapsed state.
    EXPECT_EQ(second->treeController, &tree);
    EXPECT_EQ(view.rowCount(), 1);
    // Another page's result in the same place shows expanded.
    auto *third = new DocPageSearchResultController(QStringLiteral("alpha"), searchResultOf("p2", 3));
    view.setController(third);
    ASSERT_TRUE(test::waitUntil([&] { return view.rowCount() == 4; }));
    // The test deletes the controllers itself. The first two have been replaced by now; `third` is
    // still in the view, so dispose() comes before its delete.
    delete first;
    delete second;
    view.dispose();
    delete third;
}
