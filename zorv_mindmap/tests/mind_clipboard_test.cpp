/*
 * Checks how mind map branches travel through the clipboard as tab-indented text. The write tests
 * build nodes, run writeTextClipboard to completion and read the system clipboard back. The paste
 * tests feed text to readTextClipboard, either directly or through the clipboard, and compare the
 * resulting branches by their shape string. The clipboard is shared state, so a later check in a
 * test can depend on what an earlier write left there.
 */
#include "mindmap_fixtures.h"

#include "testsupport/run_task.h"
#include "zorv_mindmap/utils/mind_clipboard.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

namespace zorv::mindmap::test {
namespace {

// Joins the shapes of the top-level branches with one space, so two branches read as "x(y(z)) w"
// and an empty list gives an empty string.
QString clipboardShape(const MindNodeList &nodes) {
    QStringList parts;
    for (const MindNodePtr &node : nodes)
        parts << mmShape(node);
    return parts.join(u' ');
}

TEST(MindTextClipboard, CopyWritesTabIndentedLines) {
    MindNodePtr plan = mmNode(QStringLiteral("Plan"), {mmNode(QStringLiteral("A"), {mmNode(QStringLiteral("A1"))}),
                                                       mmNode(QStringLiteral("B"))});
    zorv::test::run(writeTextClipboard({plan}));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Plan\n\tA\n\t\tA1\n\tB\n"));

    // Branches one after the other, a node without content as an empty line body, collapsed ones included.
    MindNodePtr empty = MindNode::create();
    // The collapsed branch goes in first and the empty node second. The empty node adds only its
    // line end, which is why the expected text closes with two newlines.
    MindNodePtr collapsed = mmNode(QStringLiteral("闭合 📁"), {mmNode(QStringLiteral("inside"))});
    collapsed->info->expand = false;
    zorv::test::run(writeTextClipboard({collapsed, empty}));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("闭合 📁\n\tinside\n\n"));

    // No nodes: the clipboard stays as it was.
    zorv::test::run(writeTextClipboard({}));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("闭合 📁\n\tinside\n\n"));
}

TEST(MindTextClipboard, PasteBuildsBranchesFromIndentation) {
    struct Case {
        QString text;
        QString shape;
    };
    const Case cases[] = {
        {QStringLiteral("x\n\n\ty\n\t\t\tz\nw"), QStringLiteral("x(y(z)) w")},
        // A line of tabs alone is top-level text.
        {QStringLiteral("\t\t\t"), QStringLiteral("\t\t\t")},
        {QStringLiteral("a\n\tb\n\t\tc\n\td\ne"), QStringLiteral("a(b(c),d) e")},
        // A deeper jump attaches to the line before; a shallower line to the nearest smaller one.
        {QStringLiteral("a\n\t\t\tb\n\t\tc\n\td"), QStringLiteral("a(b,c,d)")},
        {QStringLiteral("\tlead\nnext"), QStringLiteral("lead next")},
        {QString(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const MindNodeList nodes = zorv::test::run(readTextClipboard(c.text));
        EXPECT_EQ(clipboardShape(nodes), c.shape);
    }
    const MindNodeList nodes = zorv::test::run(readTextClipboard(QStringLiteral("x\n\ty\n\t\t\tz")));
    const MindNodePtr z = nodes[0]->children[0]->children[0];
    EXPECT_EQ(z->depth, 2);
    EXPECT_EQ(z->parent(), nodes[0]->children[0]);
    // The raw indentation survives as tabCount 3, while the depth is the real one in the tree, 2.
    EXPECT_EQ(*z->getProperty<int>(QStringLiteral("tabCount")), 3);
    EXPECT_NE(z->info->uuid, nodes[0]->info->uuid);
}

TEST(MindTextClipboard, CarriageReturnsStayInTheContent) {
    QGuiApplication::clipboard()->setText(QStringLiteral("one\r\n\ttwo\r\n"));
    const MindNodeList nodes = zorv::test::run(readTextClipboard());
    ASSERT_EQ(nodes.size(), 1u);
    // Lines are split at the newline alone. The text's final newline adds no further node, so one
    // branch with one child results.
    EXPECT_EQ(nodes[0]->info->content, QStringLiteral("one\r"));
    EXPECT_EQ(nodes[0]->children[0]->info->content, QStringLiteral("two\r"));
}

TEST(MindTextClipboard, ParentSearchGoesByTabCountElseDepth) {
    MindNodePtr tabbed = mmNode(QStringLiteral("t"));
    tabbed->properties[QStringLiteral("tabCount")] = 4;
    tabbed->depth = 0;
    MindNodePtr deep = mmNode(QStringLiteral("d"));
    deep->depth = 2;
    const MindNodeList earlier = {deep, tabbed};
    // Both nodes are below 5 and the later one wins. For 3, the 4 of "t" is too large although its
    // depth is 0, so the search falls back to "d" with depth 2. For 2 nothing is strictly smaller,
    // and the result is null.
    EXPECT_EQ(getParentNode(earlier, 5), tabbed);
    EXPECT_EQ(getParentNode(earlier, 3), deep);
    EXPECT_EQ(getParentNode(earlier, 2), nullptr);
}

} // namespace
} // namespace zorv::mindmap::test
