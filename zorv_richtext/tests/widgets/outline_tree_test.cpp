// The outline beside the editor: folding rules against the direct definitions on random
// outlines, the active heading, real clicks and keys on the tree, and the panel over a real
// outline controller.
#include "zorv_richtext/widgets/outline_tree.h"

#include "zorv_richtext/controller/editor_focus_node.h"

#include "controller/satellite_fixtures.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <random>

using namespace zorv;
using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

// The folding rules read literally: every pair of items compared.
bool directCollapsible(const std::vector<OutlineItem> &items, const OutlineItem &item) {
    // An empty range, such as 8 to 8, can hold no heading, so it is settled before any pair is
    // compared.
    if (item.collapseRange.end - item.collapseRange.start < 1)
        return false;
    // Only headings are in the list, so a section of paragraphs never counts. Items are told apart
    // by id, not by position: where an id repeats, its second item does not make the first one
    // collapsible, even when it lies inside the first one's range.
    for (const OutlineItem &other : items)
        if (other.blockId != item.blockId && other.blockIndex >= item.collapseRange.start &&
            other.blockIndex < item.collapseRange.end)
            return true;
    return false;
}

// Serves as the slow reference for outlineVisibleItems. It asks each kept item whether it hides
// the next one, so the result depends on list order as well as on block indexes.
std::vector<OutlineItem> directVisible(const std::vector<OutlineItem> &items, const QSet<QString> &folded) {
    std::vector<OutlineItem> out;
    for (const OutlineItem &item : items) {
        bool hidden = false;
        // Looks only at items already kept. A folded heading that is itself hidden therefore hides
        // nothing on its own account, and a heading listed before its folded parent stays visible.
        for (const OutlineItem &shown : out)
            if (folded.contains(shown.blockId) && shown.collapseRange.isNotEmpty() && directCollapsible(items, shown) &&
                item.blockIndex >= shown.collapseRange.start && item.blockIndex < shown.collapseRange.end)
                hidden = true;
        if (hidden)
            continue;
        out.push_back(item);
        // The flag follows set membership alone, so a folded heading without sub-headings is
        // marked collapsed although it hides nothing.
        out.back().collapsed = folded.contains(item.blockId);
    }
    return out;
}

// Keeps order and repeats, so comparing the result with a list of names checks the row order too.
QStringList ids(const std::vector<OutlineItem> &items) {
    QStringList out;
    for (const OutlineItem &item : items)
        out << item.blockId;
    return out;
}

// H1 A, P, H2 B, H3 C, P, H2 D (only a paragraph under it), P, H1 E at indexes 0 to 7.
std::vector<BlockPtr> nestedSections() {
    // Folding A must hide B, C and D at indexes 2, 3 and 5 but stop before E at 7, which has A's
    // own level. Folding B must hide C alone, because D is its sibling.
    return {heading("A", "Alpha", 1), para("p1", "one"), heading("B", "Beta", 2), heading("C", "Gamma", 3),
            para("p4", "four"),       heading("D", "Delta", 2), para("p6", "six"), heading("E", "Epsilon", 1)};
}

// Reports focus from the first request onwards and keeps the count, so a test can tell a single
// request from a repeated one.
struct FocusProbe : EditorFocusNode {
    int requests = 0;
    bool hasFocus() const override { return requests > 0; }
    void requestFocus() override { ++requests; }
};

// The object name lets a test recognise this very widget as the one the tree shows when there are
// no headings. The parent owns the label.
QWidget *emptyLabel(QWidget *parent) {
    auto *label = new QLabel(QStringLiteral("暂无大纲"), parent);
    label->setObjectName(QStringLiteral("empty"));
    return label;
}

// A panel over a real controller in a shown window of the given size.
struct PanelHarness {
    // The order of these members matters. The outline is built on the probe's controller, and
    // destruction runs backwards, so the window and its panel go first, while the outline they
    // listen to still exists.
    ControllerProbe probe;
    ZorvOutlineController outline;
    std::unique_ptr<QWidget> window;
    // Owned by the window through Qt's parent link, so it dangles once the window is reset.
    ZorvOutlinePanel *panel;

    explicit PanelHarness(std::vector<BlockPtr> blocks, QSize size = QSize(900, 700))
        : probe(std::move(blocks)), outline(probe.controller), window(std::make_unique<QWidget>()) {
        window->resize(size);
        auto *layout = new QHBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        panel = new ZorvOutlinePanel(&outline, 300, emptyLabel, EditorTheme::light(), window.get());
        layout->addWidget(panel);
        window->show();
        pump();
    }
    ZorvOutlineTree *tree() const { return panel->tree(); }
    // Runs several rounds so that work posted while handling one event, such as a new layout after
    // a resize, can finish before a test reads geometry or visibility.
    static void pump() {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    // Rows are counted among visible items, so a heading's row changes with folding: E is row 4 in
    // the open outline and row 1 once A is folded. A hidden or unknown id gives -1.
    int visibleIndexOf(const QString &id) const { return int(ids(tree()->visibleItems()).indexOf(id)); }
    // A failed ASSERT here leaves only this helper, not the calling test, which then goes on with
    // the fold state unchanged.
    void clickToggle(const QString &id) {
        const int row = visibleIndexOf(id);
        ASSERT_GE(row, 0) << id.toStdString();
        const std::optional<QRect> toggle = tree()->toggleRect(row);
        ASSERT_TRUE(toggle) << id.toStdString();
        QTest::mouseClick(tree()->rowsView(), Qt::LeftButton, {}, toggle->center());
        pump();
    }
    // Sends the event straight to the tree, so the result does not depend on which window the
    // platform has activated. Delivery is synchronous, which is why no pump is needed before
    // reading the focus.
    void key(int key, bool autoRepeat = false) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
        QApplication::sendEvent(tree(), &press);
    }
};

} // namespace

TEST(OutlineTree, RowInsetsAndBadgeAlphasByLevel) {
    struct Case {
        int level;
        double inset;
        int alpha;
    };
    // From level 1 to 6 the inset grows by 14 from 8 and the alpha drops by 4 from 32: level 3
    // gives 8 + 2 * 14 = 36 and 32 - 2 * 4 = 24. Level 0 is treated as level 1. The upper limits
    // differ: at level 9 the inset stays at level 6's 78, while the alpha is 8, below level 6's
    // 12.
    const Case cases[] = {{0, 8, 32},   {1, 8, 32},   {2, 22, 28},  {3, 36, 24},
                          {4, 50, 20},  {5, 64, 16},  {6, 78, 12},  {9, 78, 8}};
    for (const Case &c : cases) {
        EXPECT_EQ(outlineRowLeadingInset(c.level), c.inset) << c.level;
        EXPECT_EQ(outlineBadgeAlpha(c.level), c.alpha) << c.level;
    }
}

TEST(OutlineTree, SweepsEqualTheDirectRulesOnRandomOutlines) {
    // The fixed seed repeats the same outlines on each run of a build, so the round number in a
    // failure message is enough to find the case again.
    std::mt19937 random(66);
    for (int round = 0; round < 200; ++round) {
        std::vector<BlockPtr> blocks;
        const int count = 1 + int(random() % 40);
        // About one block in three is a paragraph and about one heading in nine has an empty
        // title. Levels are drawn independently, so jumps such as level 1 straight to level 5
        // occur as well.
        for (int i = 0; i < count; ++i) {
            const QString id = QStringLiteral("b%1").arg(i);
            if (random() % 3 == 0)
                blocks.push_back(para(id, QStringLiteral("text")));
            else
                blocks.push_back(heading(id, random() % 9 == 0 ? QString() : QStringLiteral("T%1").arg(i),
                                         1 + int(random() % 6)));
        }
        ControllerProbe probe(std::move(blocks));
        ZorvOutlineController outline(probe.controller);
        const std::vector<OutlineItem> &items = outline.items();
        const std::vector<bool> collapsible = outlineTreeCollapsible(items);
        // Stops the test on a mismatch, because the loop below indexes the flags by the size of
        // the item list.
        ASSERT_EQ(collapsible.size(), items.size());
        for (size_t i = 0; i < items.size(); ++i)
            ASSERT_EQ(collapsible[i], directCollapsible(items, items[i])) << "round " << round << " item " << i;
        QSet<QString> folded;
        for (const OutlineItem &item : items)
            if (random() % 3 == 0)
                folded.insert(item.blockId);
        // The block ids run b0, b1 and so on, so this one matches no item. It stands for a fold
        // whose heading has left the document and must change nothing.
        if (random() % 5 == 0)
            folded.insert(QStringLiteral("gone"));
        ASSERT_EQ(outlineVisibleItems(items, folded), directVisible(items, folded)) << "round " << round;
    }
}

TEST(OutlineTree, ListsOutOfBlockOrderFollowTheDirectRules) {
    // Hand-made lists that a controller never gives: out of order, sections not right after
    // their heading, a repeated id.
    auto item = [](const QString &id, int index, int start, int end) {
        OutlineItem out;
        out.blockId = id;
        out.blockIndex = index;
        out.title = id;
        out.collapseRange.start = start;
        out.collapseRange.end = end;
        return out;
    };
    // In the first list with a, b and c folded, a is kept; b at 2 lies outside a's 6 to 9 and is
    // kept too; c at 7 is hidden by a, and d at 3 by b. The result is a, b, although a's own index
    // 5 lies inside b's 3 to 6, because a comes earlier in the list.
    const std::vector<std::vector<OutlineItem>> lists = {
        {item("a", 5, 6, 9), item("b", 2, 3, 6), item("c", 7, 8, 8), item("d", 3, 4, 4)},
        {item("a", 0, 3, 10), item("b", 1, 2, 2), item("c", 4, 5, 6), item("d", 5, 6, 6)},
        {item("a", 0, 1, 5), item("a", 2, 3, 3), item("b", 6, 7, 7)},
    };
    for (size_t n = 0; n < lists.size(); ++n) {
        const std::vector<OutlineItem> &items = lists[n];
        const std::vector<bool> collapsible = outlineTreeCollapsible(items);
        for (size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ(collapsible[i], directCollapsible(items, items[i])) << n << " " << i;
        // The sets cover folds that hide something and folds that cannot. In the second list b has
        // the empty range 2 to 2, so folding it alone leaves all four items visible.
        for (const QSet<QString> &folded : {QSet<QString>{"a"}, QSet<QString>{"b"}, QSet<QString>{"a", "b", "c"}})
            EXPECT_EQ(outlineVisibleItems(items, folded), directVisible(items, folded)) << n;
    }
}

TEST(OutlinePanel, ActiveHeadingIsTheNearestAtOrAboveTheCaret) {
    // P0, H1 A, P, H2 B, P at indexes 0 to 4.
    PanelHarness h({para("p0", "intro"), heading("A", "Alpha", 1), para("p2", "two"), heading("B", "Beta", 2),
                    para("p4", "four")});
    EXPECT_EQ(h.tree()->activeBlockId(), std::nullopt) << "no selection";
    struct Case {
        const char *block;
        int index;
        std::optional<QString> active;
    };
    // A caret above the first heading gives no active heading, just as no selection does. At p4
    // both A at 1 and B at 3 lie above the caret, and B wins as the nearer one.
    const Case cases[] = {{"p0", 0, std::nullopt}, {"A", 1, "A"}, {"p2", 2, "A"}, {"B", 3, "B"}, {"p4", 4, "B"}};
    for (const Case &c : cases) {
        h.probe.select(DocumentPosition::text(c.block, c.index, 0));
        h.panel->rebuild();
        EXPECT_EQ(h.tree()->activeBlockId(), c.active) << c.block;
    }
}

TEST(OutlinePanel, FoldingHidesDeeperHeadingsAndNests) {
    PanelHarness h(nestedSections());
    ZorvOutlineTree &tree = *h.tree();
    EXPECT_EQ(ids(tree.visibleItems()), QStringList({"A", "B", "C", "D", "E"}));
    // Only headings with sub-headings have a toggle: D holds only a paragraph, C and E nothing.
    for (const auto &[id, toggle] : std::vector<std::pair<QString, bool>>{
             {"A", true}, {"B", true}, {"C", false}, {"D", false}, {"E", false}})
        EXPECT_EQ(tree.toggleRect(h.visibleIndexOf(id)).has_value(), toggle) << id.toStdString();

    h.clickToggle("A");
    EXPECT_EQ(ids(tree.visibleItems()), QStringList({"A", "E"}));
    EXPECT_TRUE(tree.visibleItems()[0].collapsed);
    // Unfolding A first leaves B's fold as the only one, so the next check shows that it hides C
    // and nothing else.
    h.clickToggle("A");
    h.clickToggle("B");
    EXPECT_EQ(ids(tree.visibleItems()), QStringList({"A", "B", "D", "E"}));
    h.clickToggle("A");
    EXPECT_EQ(ids(tree.visibleItems()), QStringList({"A", "E"}));
    h.clickToggle("A");
    EXPECT_EQ(ids(tree.visibleItems()), QStringList({"A", "B", "D", "E"})) << "B keeps its own fold";
    EXPECT_TRUE(tree.visibleItems()[1].collapsed);
    // The tree's folding never touches the document's.
    EXPECT_TRUE(h.outline.collapsedIds().isEmpty());

    // Toggling a heading without sub-headings does nothing.
    tree.toggleTreeCollapse(*h.outline.itemForBlockId("D"));
    // Still just B from the earlier clicks: the call for D neither added D nor dropped the
    // existing fold.
    EXPECT_EQ(tree.treeCollapsedIds(), QSet<QString>({"B"}));
}

TEST(OutlinePanel, HeaderButtonsFoldAndUnfoldAll) {
    PanelHarness h(nestedSections());
    ZorvOutlineTree &tree = *h.tree();
    ASSERT_TRUE(tree.collapseAllButton()->isVisible());
    ASSERT_TRUE(tree.expandAllButton()->isVisible());
    EXPECT_EQ(tree.collapseAllButton()->toolTip(), QStringLiteral("Collapse all"));
    EXPECT_EQ(tree.expandAllButton()->toolTip(), QStringLiteral("Expand all"));
    // B ends up in the set although A's fold already hides it, so unfolding A alone afterwards
    // would still show B folded.
    QTest::mouseClick(tree.collapseAllButton(), Qt::LeftButton);
    EXPECT_EQ(tree.treeCollapsedIds(), QSet<QString>({"A", "B"})) << "D has no sub-heading";
    EXPECT_EQ(ids(tree.visibleItems()), QStringList({"A", "E"}));
    QTest::mouseClick(tree.expandAllButton(), Qt::LeftButton);
    EXPECT_TRUE(tree.treeCollapsedIds().isEmpty());
    EXPECT_EQ(tree.visibleItems().size(), 5u);

    // Nothing to fold: no buttons.
    PanelHarness flat({heading("A", "Alpha", 1), para("p", "x"), heading("B", "Beta", 1)});
    EXPECT_FALSE(flat.tree()->collapseAllButton()->isVisible());
    EXPECT_FALSE(flat.tree()->expandAllButton()->isVisible());
}

TEST(OutlinePanel, NoHeadingsShowsTheHostsEmptyState) {
    PanelHarness h({para("p", "only text")});
    // Fatal, because the following lines use the pointer.
    ASSERT_NE(h.tree()->emptyView(), nullptr);
    EXPECT_TRUE(h.tree()->emptyView()->isVisible());
    EXPECT_EQ(h.tree()->emptyView()->objectName(), QStringLiteral("empty"));
    EXPECT_FALSE(h.tree()->scrollArea()->isVisible());
    EXPECT_FALSE(h.tree()->collapseAllButton()->isVisible());
    // A heading arriving replaces the empty state with the list.
    h.probe.controller.replaceDocument(RichTextDocument::create(2, BlockVector({heading("A", "Alpha", 1)})));
    h.pump();
    // The empty view is asked again after the heading arrives, so the tree has to hide it and keep
    // it rather than delete it.
    EXPECT_FALSE(h.tree()->emptyView()->isVisible());
    EXPECT_TRUE(h.tree()->scrollArea()->isVisible());
    EXPECT_EQ(ids(h.tree()->visibleItems()), QStringList({"A"}));
}

TEST(OutlinePanel, KeysMoveFocusWithoutWrapping) {
    PanelHarness h(nestedSections());
    ZorvOutlineTree &tree = *h.tree();
    std::vector<QString> chosen;
    // Records the ids in order, which shows both what Enter picked and how often it did so.
    tree.onSelect = [&](const OutlineItem &item) { chosen.push_back(item.blockId); };
    h.tree()->collapseAll();
    ASSERT_EQ(tree.visibleItems().size(), 2u);
    h.tree()->expandAll(); // five rows
    struct Step {
        int key;
        bool repeat;
        int focused;
    };
    // Traced over five rows: Up stays at 0, Down goes to 1, a repeated Down is ignored, three more
    // reach 4, another stays at 4, Up returns to 3, and a letter key changes nothing.
    const Step steps[] = {{Qt::Key_Up, false, 0},   {Qt::Key_Down, false, 1}, {Qt::Key_Down, true, 1},
                          {Qt::Key_Down, false, 2}, {Qt::Key_Down, false, 3}, {Qt::Key_Down, false, 4},
                          {Qt::Key_Down, false, 4}, {Qt::Key_Up, false, 3},   {Qt::Key_A, false, 3}};
    for (const Step &s : steps) {
        h.key(s.key, s.repeat);
        EXPECT_EQ(tree.focusedIndex(), s.focused) << s.key << (s.repeat ? " repeat" : "");
    }
    // The focus is on row 3, and with everything unfolded that row is D.
    h.key(Qt::Key_Return);
    EXPECT_EQ(chosen, std::vector<QString>({"D"}));
    h.key(Qt::Key_Return, true);
    EXPECT_EQ(chosen.size(), 1u) << "key-repeat ignored";
    // A fold leaving two rows re-clamps the focus.
    tree.collapseAll();
    // Focus 3 no longer exists among the two rows A and E, so it lands on the last one, row 1.
    EXPECT_EQ(tree.focusedIndex(), 1);
    // The row count comes first, then the wanted index. No rows gives 0 rather than -1, and a
    // negative index is raised to 0.
    EXPECT_EQ(tree.clampFocusedIndex(0, 5), 0);
    EXPECT_EQ(tree.clampFocusedIndex(3, -2), 0);

    // A tree with one row: focus 0 after the fold; with no rows Enter selects nothing.
    PanelHarness one({heading("A", "Alpha", 1), heading("B", "Beta", 2), heading("C", "Gamma", 2)});
    one.key(Qt::Key_Down);
    one.key(Qt::Key_Down);
    EXPECT_EQ(one.tree()->focusedIndex(), 2);
    one.clickToggle("A");
    EXPECT_EQ(one.tree()->visibleItems().size(), 1u);
    EXPECT_EQ(one.tree()->focusedIndex(), 0);

    PanelHarness none({para("p", "x")});
    int selected = 0;
    none.tree()->onSelect = [&](const OutlineItem &) { ++selected; };
    // With no rows the focus still reads 0, so Enter must check that such a row exists before
    // calling onSelect.
    none.key(Qt::Key_Return);
    none.key(Qt::Key_Down);
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(none.tree()->focusedIndex(), 0);
}

TEST(OutlinePanel, ReplacedItemsDropFoldsThatNoLongerApply) {
    PanelHarness h(nestedSections());
    h.tree()->collapseAll();
    ASSERT_EQ(h.tree()->treeCollapsedIds(), QSet<QString>({"A", "B"}));
    // C goes away: B loses its sub-heading, A keeps B and D.
    h.probe.controller.replaceDocument(RichTextDocument::create(
        2, BlockVector({heading("A", "Alpha", 1), para("p1", "one"), heading("B", "Beta", 2), para("p4", "four"),
                        heading("D", "Delta", 2), heading("E", "Epsilon", 1)})));
    h.pump();
    // B is still in the document, but its fold is dropped because nothing is left for it to hide.
    // A's fold survives the replacement.
    EXPECT_EQ(h.tree()->treeCollapsedIds(), QSet<QString>({"A"}));
    EXPECT_EQ(ids(h.tree()->visibleItems()), QStringList({"A", "E"}));
    // B is hidden under the folded A, so it has no row to ask about until everything is unfolded.
    h.tree()->expandAll();
    EXPECT_FALSE(h.tree()->toggleRect(h.visibleIndexOf("B")).has_value());
}

TEST(OutlinePanel, RowClickMovesTheCaretAndFocusesTheEditor) {
    PanelHarness h(nestedSections());
    auto focus = std::make_shared<FocusProbe>();
    h.probe.controller.setFocusNode(focus);
    // Starts the caret in another section and at offset 2, so ending up at offset 0 of C can only
    // come from the click.
    h.probe.select(DocumentPosition::text("p6", 6, 2));
    const int row = h.visibleIndexOf("C");
    const QRect rect = h.tree()->rowRect(row);
    // Clicks near the right end of the row, since the whole row has to answer and not just its
    // title.
    QTest::mouseClick(h.tree()->rowsView(), Qt::LeftButton, {}, QPoint(rect.right() - 20, rect.center().y()));
    h.pump();
    ASSERT_TRUE(h.probe.controller.selection());
    // C is on row 2 of the tree, but the caret must take its block index in the document, which is
    // 3.
    EXPECT_EQ(h.probe.controller.selection()->extent, DocumentPosition::text("C", 3, 0));
    EXPECT_TRUE(h.probe.controller.selection()->isCollapsed());
    EXPECT_EQ(focus->requests, 1);
    EXPECT_EQ(h.tree()->focusedIndex(), 0) << "a click does not move the keyboard focus";
    // The host's rebuild marks the chosen heading.
    h.panel->rebuild();
    EXPECT_EQ(h.tree()->activeBlockId(), QStringLiteral("C"));
}

TEST(OutlinePanel, WidthIs300OnDesktopAndFillsTheHostOnPhones) {
    PanelHarness desktop(nestedSections(), QSize(900, 700));
    EXPECT_EQ(desktop.tree()->width(), 300);
    EXPECT_EQ(desktop.tree()->objectName(), QStringLiteral("zorv-outline-tree"));
    // Focus can be checked only where the platform activates windows; without an active window the
    // check passes.
    EXPECT_TRUE(desktop.tree()->hasFocus() || !QApplication::activeWindow()) << "autofocus";

    PanelHarness phone(nestedSections(), QSize(420, 560));
    // Wider than the 300 given to the panel: the tree takes the full 420 of the window, as the
    // harness sets its layout margins to zero.
    EXPECT_EQ(phone.tree()->width(), 420);
}

TEST(OutlinePanel, FollowsAReplacedControllerAndLetsGoOfTheOldOne) {
    PanelHarness h(nestedSections());
    ControllerProbe other({heading("X", "Other", 1)});
    ZorvOutlineController otherOutline(other.controller);
    h.panel->setController(&otherOutline);
    // Read without pumping, so the tree must take over the new controller's items within the call
    // itself.
    EXPECT_EQ(ids(h.tree()->visibleItems()), QStringList({"X"}));
    EXPECT_FALSE(h.outline.hasListeners());
    EXPECT_TRUE(otherOutline.hasListeners());
    other.controller.replaceDocument(RichTextDocument::create(2, BlockVector({heading("Y", "Why", 1)})));
    EXPECT_EQ(ids(h.tree()->visibleItems()), QStringList({"Y"}));
    // Deletes the panel while the second controller still exists. That controller is declared
    // after the harness and so goes out of scope first; without this line the panel would outlive
    // the controller it listens to.
    h.window.reset();
    EXPECT_FALSE(otherOutline.hasListeners()) << "removal unsubscribes";
}

TEST(OutlineHeader, ShowsTheTitleWithoutButtons) {
    ZorvOutlineHeader header;
    header.show();
    const auto labels = header.findChildren<QLabel *>(QStringLiteral("zorv-outline-title"));
    // Fatal, because the first element is read next.
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0]->text(), QStringLiteral("大纲"));
    EXPECT_EQ(labels[0]->font().pixelSize(), 13);
    // The search covers the whole widget tree below the header, so a button nested in an inner
    // layout widget would be found too.
    EXPECT_TRUE(header.findChildren<QAbstractButton *>().isEmpty());
    const auto icons = header.findChildren<QLabel *>(QStringLiteral("zorv-outline-icon"));
    ASSERT_EQ(icons.size(), 1);
    EXPECT_FALSE(icons[0]->pixmap().isNull()) << "the icon resource holds account_tree_outlined";
}
