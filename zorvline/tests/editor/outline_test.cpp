// The block-editor outline over an editor stand-in: the tree by heading level, the
// visible list, the expansion state across edits, the jump, and the rows on screen.
#include "parts/editor/widget/outline_controller.h"
#include "parts/editor/widget/outline_tree.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace zorv;

namespace {

// A block editor stand-in: text blocks with a level (0 for body text), edited in place.
class OutlineTestEditor : public OutlineEditSource {
public:
    struct Block {
        int level;
        QString text;
    };
    std::vector<std::shared_ptr<Block>> blocks;
    std::vector<std::pair<QString, int>> calls;

    const void *add(int level, const QString &text) {
        blocks.push_back(std::make_shared<Block>(Block{level, text}));
        return blocks.back().get();
    }
    void changed() { notifyListeners(); }

    std::vector<OutlineTextBlock> textBlocks() const override {
        std::vector<OutlineTextBlock> out;
        for (const auto &b : blocks)
            out.push_back({b.get(), b->level, b->text});
        return out;
    }
    int indexOfBlock(const void *block) const override {
        for (std::size_t i = 0; i < blocks.size(); ++i)
            if (blocks[i].get() == block)
                return int(i);
        return -1;
    }
    void jumpToLine(int index) override { calls.push_back({QStringLiteral("jump"), index}); }
    void moveCursorToBlockEnd(int index) override { calls.push_back({QStringLiteral("cursor"), index}); }
};

// The visible list as "text@depth" entries, a "+" after an expanded one.
QStringList outlineVisible(const OutlineController &c) {
    QStringList out;
    for (const auto &e : c.expandedList)
        out << QStringLiteral("%1@%2%3").arg(e->block.text).arg(e->depth).arg(e->isExpanded ? QStringLiteral("+") : QString());
    return out;
}

OutlineTreeNodePtr outlineEntry(const OutlineController &c, const QString &text) {
    for (const auto &e : c.expandedList)
        if (e->block.text == text)
            return e;
    return nullptr;
}

} // namespace

TEST(OutlineTreeBuild, HeadingsNestByLevel) {
    struct Case {
        const char *name;
        std::vector<std::pair<int, QString>> blocks;
        QStringList rootsAndChildren; // "root: child, child"
    };
    const std::vector<Case> cases = {
        {"levels 2, 1, 2", {{2, "a"}, {1, "b"}, {2, "c"}}, {"a:", "b: c"}},
        {"level 3 right after level 1", {{1, "a"}, {3, "b"}, {2, "c"}}, {"a: b, c"}},
        {"equal levels are siblings", {{2, "a"}, {2, "b"}}, {"a:", "b:"}},
        {"body text is no heading", {{1, "a"}, {0, "body"}, {2, "b"}}, {"a: b"}},
        {"a lower level than all before is top-level", {{3, "a"}, {2, "b"}, {1, "c"}}, {"a:", "b:", "c:"}},
    };
    for (const Case &c : cases) {
        OutlineTestEditor editor;
        for (const auto &[level, text] : c.blocks)
            editor.add(level, text);
        OutlineController outline;
        outline.setEditController(&editor);
        QStringList shape;
        for (const auto &root : outline.outlineRoots) {
            QStringList children;
            for (const auto &child : root->children)
                children << child->block.text;
            shape << (root->block.text + QStringLiteral(":") + (children.isEmpty() ? QString() : QStringLiteral(" ") + children.join(QStringLiteral(", "))));
        }
        EXPECT_EQ(shape, c.rootsAndChildren) << c.name;
        // A first outline shows only the top-level headings, all collapsed.
        EXPECT_EQ(outline.expandedList.size(), outline.outlineRoots.size()) << c.name;
    }
}

TEST(OutlineTreeBuild, WithoutAnEditorNothingHappens) {
    OutlineController outline;
    outline.onTitleUpdate();
    EXPECT_TRUE(outline.headings.empty());
    EXPECT_TRUE(outline.expandedList.empty());
    OutlineTestEditor editor;
    editor.add(1, QStringLiteral("a"));
    outline.setEditController(&editor);
    ASSERT_EQ(outline.expandedList.size(), 1u);
    // Unbound: the old editor's changes no longer reach the outline.
    outline.setEditController(nullptr);
    editor.add(1, QStringLiteral("b"));
    editor.changed();
    EXPECT_EQ(outline.headings.size(), 1u);
}

TEST(OutlineExpansion, CollapseExpandAndStateKeptAcrossEdits) {
    OutlineTestEditor editor;
    editor.add(1, QStringLiteral("A"));
    editor.add(2, QStringLiteral("A1"));
    editor.add(3, QStringLiteral("A1a"));
    editor.add(2, QStringLiteral("A2"));
    editor.add(1, QStringLiteral("B"));
    editor.add(2, QStringLiteral("B1"));
    OutlineController outline;
    int notified = 0;
    outline.addListener([&] { ++notified; });
    outline.setEditController(&editor);
    EXPECT_EQ(outlineVisible(outline), (QStringList{"A@0", "B@0"}));

    outline.toggleExpanded(*outlineEntry(outline, QStringLiteral("A")));
    outline.toggleExpanded(*outlineEntry(outline, QStringLiteral("A1")));
    outline.toggleExpanded(*outlineEntry(outline, QStringLiteral("B")));
    EXPECT_EQ(outlineVisible(outline), (QStringList{"A@0+", "A1@1+", "A1a@2", "A2@1", "B@0+", "B1@1"}));
    EXPECT_GE(notified, 4);

    // Collapsing A hides all its descendants; A1 keeps its own state below it.
    outline.toggleExpanded(*outlineEntry(outline, QStringLiteral("A")));
    EXPECT_EQ(outlineVisible(outline), (QStringList{"A@0", "B@0+", "B1@1"}));
    outline.toggleExpanded(*outlineEntry(outline, QStringLiteral("A")));
    EXPECT_EQ(outlineVisible(outline), (QStringList{"A@0+", "A1@1+", "A1a@2", "A2@1", "B@0+", "B1@1"}));

    // An edit: a new heading comes in collapsed, the others keep their state.
    editor.blocks[0]->text = QStringLiteral("A'");
    editor.add(3, QStringLiteral("B1a"));
    editor.add(4, QStringLiteral("B1a-x"));
    editor.changed();
    EXPECT_EQ(outlineVisible(outline),
              (QStringList{"A'@0+", "A1@1+", "A1a@2", "A2@1", "B@0+", "B1@1"}));
    outline.toggleExpanded(*outlineEntry(outline, QStringLiteral("B1")));
    EXPECT_EQ(outlineVisible(outline).mid(5), (QStringList{"B1@1+", "B1a@2"}));

    // A heading hidden under a collapsed parent loses its state at the next edit.
    outline.toggleExpanded(*outlineEntry(outline, QStringLiteral("A'")));
    editor.changed();
    outline.toggleExpanded(*outlineEntry(outline, QStringLiteral("A'")));
    EXPECT_EQ(outlineVisible(outline).mid(0, 3), (QStringList{"A'@0+", "A1@1", "A2@1"}));
}

TEST(OutlineJump, ScrollsToTheHeadingAndPutsTheCaretAtItsEnd) {
    OutlineTestEditor editor;
    editor.add(0, QStringLiteral("body"));
    editor.add(1, QStringLiteral("A"));
    editor.add(0, QStringLiteral("body"));
    editor.add(2, QStringLiteral("B"));
    OutlineController outline;
    outline.setEditController(&editor);
    outline.toggleExpanded(*outline.expandedList[0]);
    outline.jumpTo(*outline.expandedList[1]);
    EXPECT_EQ(editor.calls, (std::vector<std::pair<QString, int>>{{"jump", 3}, {"cursor", 3}}));
    // A block removed since the outline was built: no jump.
    const OutlineTreeNodePtr gone = outline.expandedList[1];
    editor.blocks.pop_back();
    editor.calls.clear();
    outline.jumpTo(*gone);
    EXPECT_TRUE(editor.calls.empty());
}

TEST(OutlineTreeView, RowsFollowTheListAndTapsExpandAndJump) {
    OutlineTestEditor editor;
    editor.add(1, QStringLiteral("第一章"));
    editor.add(2, QStringLiteral("第一节"));
    editor.add(1, QStringLiteral("第二章"));
    OutlineController outline;
    outline.setEditController(&editor);
    OutlineTree view(&outline);
    view.resize(300, 400);
    view.show();
    QApplication::processEvents();
    QApplication::processEvents();
    QList<OutlineItemWidget *> rows = view.rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->toolTip(), QStringLiteral("H1"));
    EXPECT_EQ(rows[0]->height(), 30);
    EXPECT_FALSE(rows[0]->arrowRect().isEmpty());
    EXPECT_TRUE(rows[1]->arrowRect().isEmpty()); // a leaf: a gap, no arrow

    // A tap on the text of an entry with children jumps, then expands it.
    QTest::mouseClick(rows[0], Qt::LeftButton, {}, QPoint(150, 15));
    QApplication::processEvents();
    EXPECT_EQ(editor.calls, (std::vector<std::pair<QString, int>>{{"jump", 0}, {"cursor", 0}}));
    rows = view.rows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[1]->entry()->block.text, QStringLiteral("第一节"));
    EXPECT_EQ(rows[1]->toolTip(), QStringLiteral("H2"));
    // A tap on the arrow only flips the entry.
    editor.calls.clear();
    QTest::mouseClick(rows[0], Qt::LeftButton, {}, rows[0]->arrowRect().center().toPoint());
    QApplication::processEvents();
    EXPECT_TRUE(editor.calls.empty());
    EXPECT_EQ(view.rows().size(), 2);
}
