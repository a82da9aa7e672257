// The content panes of a repository page: opening, moving and closing tabs,
// the selected page across both panes, the tab menu, the layout state per
// repository (and the older per-group key), and the parameters written into
// the current history entry.
#include "doc_pages_fixture.h"

#include "core/navigation/global_route_history_service.h"
#include "core/navigation/navigation_helper.h"
#include "features/doc/desktop/group/content/layout/zorv_doc_content_layout_controller.h"
#include "features/doc/desktop/group/content/layout/zorv_doc_content_layout_view.h"
#include "features/doc/desktop/group/content/zorv_doc_content_controller.h"
#include "features/doc/desktop/group/page/zorv_doc_group_controller.h"
#include "features/doc/desktop/group/page/zorv_doc_page_controller.h"
#include "kit/desktop/desktop_menu.h"
#include "zorv_ui/drop_menu.h"
#include "zorv_ui/reorderable_tab_view.h"
#include "zorv_ui/split_layout.h"
#include "zorv_ui/toggle_item.h"

#include <QApplication>
#include <QLabel>

using namespace zorv;
using namespace zorv::docpages;

namespace {

// Where a pane is drawn inside the content area, and both panes as text for a failure.
QRect docPanesBox(QWidget *area, QWidget *pane) { return QRect(pane->mapTo(area, QPoint(0, 0)), pane->size()); }
// QRect::right() is inclusive (left + width - 1), so a pane filling a 1000 wide area prints as
// 0..999 and not 0..1000.
std::string docPanesText(ZorvDocContentLayoutView *view) {
    const QRect l = docPanesBox(view, view->leftPane()), r = docPanesBox(view, view->rightPane());
    return QStringLiteral("left %1..%2, right %3..%4 in %5").arg(l.left()).arg(l.right()).arg(r.left()).arg(r.right())
        .arg(view->width()).toStdString();
}

// Each test starts with one repository, one group and four pages titled a to d, opened by
// repository id. The view is a raw pointer drawn on the layout that controller leads to, so it has
// to be deleted before that controller is replaced or reset.
class DocContentPanesTest : public DocPagesTest {
protected:
    void SetUp() override {
        DocPagesTest::SetUp();
        GlobalRouteHistoryService::instance().reset();
        // The override stands in for the page editor: each opened tab gets a plain label, parented
        // to the context widget. It is static state, so it stays in force until TearDown sets it
        // back to null.
        ZorvDocContentController::contentViewOverride() = [](QWidget *context, ui::TabItem &tab) -> QWidget * {
            auto *label = new QLabel(QStringLiteral("editor:") + tab.id, context);
            label->setObjectName(QStringLiteral("FakeDocEditor"));
            return label;
        };
        // The order matters: the group needs its repository and the pages need the group. The list
        // keeps title order, so pages[0] is "a" and pages[3] is "d"; open() and the expectations
        // rely on those indexes.
        repo = addRepo(QStringLiteral("仓库"));
        group = addGroup(repo, QStringLiteral("分组"), 0);
        for (const char *t : {"a", "b", "c", "d"})
            pages << addPage(group, QString::fromLatin1(t));
        makeController(std::nullopt, repo.uuid);
    }
    // The view goes first because it was built on the layout reached through the controller. The
    // override and the history service are shared by the whole process, so both are cleared here,
    // or the next test would start with this one's entries.
    void TearDown() override {
        delete view;
        controller.reset();
        ZorvDocContentController::contentViewOverride() = nullptr;
        GlobalRouteHistoryService::instance().reset();
        DocPagesTest::TearDown();
    }
    // Builds a fresh controller, which is how the tests reopen a repository and read its stored
    // state back. The old view is deleted while its controller still exists, and layout is fetched
    // again because the previous pointer belongs to the controller being replaced. Exactly one of
    // the two ids is given by the callers here.
    void makeController(std::optional<QString> groupId, std::optional<QString> repoId) {
        delete view;
        view = nullptr;
        controller = std::make_unique<ZorvDocGroupController>(std::nullopt, groupId, repoId);
        controller->setDocService(docs);
        layout = controller->pageController->contentController->layoutController;
    }
    // The panes on screen, 1000 wide.
    void showPanes() {
        // The pointer is overwritten without a delete, so view must be null at this point: call
        // this once after SetUp or makeController, both of which leave it null.
        view = new ZorvDocContentLayoutView(layout);
        view->resize(1000, 600);
        view->show();
        settle();
    }
    // Runs the event loop for five short turns, about 25 ms, without checking any result. Where a
    // test depends on a width or an animation arriving, it calls this inside waitUntil instead of
    // relying on one round.
    void settle() {
        for (int i = 0; i < 5; ++i)
            test::pump(std::chrono::milliseconds(5));
    }
    // Without a position, a page that is already open is only selected. With one, an open page
    // moves to that pane, so the same call both opens and moves tabs.
    void open(int i, std::optional<OpenPosition> position = std::nullopt) {
        controller->pageController->contentController->openDocNode(pages[i], position);
        settle();
    }
    // Keeps tab order and turns ids into titles, so an expectation can read "a,b". A pane without
    // tabs gives an empty list, which joins to an empty text.
    QStringList tabIds(ui::ReorderableTabController *pane) const {
        QStringList out;
        for (const auto &t : pane->tabs)
            out << titleOf(t->id);
        return out;
    }
    // An id that matches no page comes back unchanged. A foreign tab therefore shows up in the
    // comparison, for example as "a,b,x", and is not silently dropped.
    QString titleOf(const QString &uuid) const {
        for (const ZorvDocNode &n : pages)
            if (n.uuid == uuid)
                return *n.title;
        return uuid;
    }
    // This is the one page selected across both panes. Each pane also has its own selected tab, so
    // the two can differ; "-" means that no page is selected.
    QString selected() const { return layout->selectId ? titleOf(*layout->selectId) : QStringLiteral("-"); }
    QString left() const { return tabIds(layout->primaryTabController).join(u','); }
    QString right() const { return tabIds(layout->secondaryTabController).join(u','); }
    QString storedState() { return storedConfig(QStringLiteral("doc.repo.state.") + repo.uuid); }
    // Overwrites the stored state with a text that no save would produce. If the key still reads
    // "mark" later, nothing was saved in between; comparing two real states would miss a save that
    // wrote the same content again.
    void markStored() { configService().writeConfig<QString>(QStringLiteral("doc.repo.state.") + repo.uuid, QStringLiteral("mark")); }

    ZorvDocRepository repo;
    ZorvDocGroup group;
    QList<ZorvDocNode> pages;
    std::unique_ptr<ZorvDocGroupController> controller;
    ZorvDocContentLayoutController *layout = nullptr;
    ZorvDocContentLayoutView *view = nullptr;
};

} // namespace

TEST_F(DocContentPanesTest, OpeningTheSamePageTwiceSelectsItsTabAndWritesNothing) {
    open(0);
    open(1);
    EXPECT_EQ(left(), QStringLiteral("a,b"));
    EXPECT_EQ(selected(), QStringLiteral("b"));
    EXPECT_NE(storedState(), QString());
    markStored();
    // The selection moves from b back to a, yet the key keeps the mark: selecting an open tab by
    // opening its page again changes no tab list and triggers no save.
    open(0);
    EXPECT_EQ(left(), QStringLiteral("a,b"));
    EXPECT_EQ(selected(), QStringLiteral("a"));
    EXPECT_EQ(layout->primaryTabController->selected->id, pages[0].uuid);
    EXPECT_EQ(storedState(), QStringLiteral("mark"));
}

TEST_F(DocContentPanesTest, MovingTabsBetweenPanesAndTheRightPaneCollapse) {
    showPanes();
    open(0);
    open(1);
    // Page a already has a tab on the left, so this moves it: the left pane goes from "a,b" to "b"
    // and the right one gets "a". No second tab for a remains on the left.
    open(0, OpenPosition::right);
    EXPECT_EQ(left(), QStringLiteral("b"));
    EXPECT_EQ(right(), QStringLiteral("a"));
    EXPECT_EQ(selected(), QStringLiteral("a"));
    ASSERT_TRUE(view->split());
    // The pane setting is empty while both panes show. It reads primary when only the right pane
    // shows and secondary when only the left one does, as the later steps check.
    EXPECT_FALSE(view->split()->settings().pane);
    // Both panes on screen: the right one took half of the 1000.
    EXPECT_NEAR(layout->splitLayoutController->position, 500, 1);

    // The left pane empties: only the right pane shows.
    open(1, OpenPosition::right);
    EXPECT_EQ(left(), QString());
    EXPECT_EQ(right(), QStringLiteral("a,b"));
    ASSERT_TRUE(view->split());
    EXPECT_EQ(view->split()->settings().pane, ui::Pane::primary);

    // Back to the left; the right pane is given a remembered width, then closes.
    open(1, OpenPosition::left);
    // The position is the width of the right pane, not of the left one. It is set to 420 while
    // both panes are on screen, so that the later reopening can tell a remembered width from the
    // default half, which would be 500.
    layout->splitLayoutController->updatePosition(420);
    settle();
    layout->closeTab(pages[0].uuid);
    settle();
    EXPECT_EQ(right(), QString());
    // Closing the only right tab drops the live position to 0. The 420 has to survive elsewhere,
    // because opening c on the right brings it back below.
    EXPECT_EQ(layout->splitLayoutController->position, 0);
    EXPECT_EQ(view->split()->settings().pane, ui::Pane::secondary);
    open(2, OpenPosition::right);
    EXPECT_EQ(right(), QStringLiteral("c"));
    EXPECT_FALSE(view->split()->settings().pane);
    EXPECT_NEAR(layout->splitLayoutController->position, 420, 1);

    // Closing everything: "请选择文档".
    layout->closeTab(pages[1].uuid);
    // With b and c gone neither pane holds a tab, so there is no neighbour or other pane to take
    // over the selection, and the view changes to its empty state.
    layout->closeTab(pages[2].uuid);
    settle();
    EXPECT_EQ(view->state(), QStringLiteral("empty"));
    EXPECT_EQ(selected(), QStringLiteral("-"));
}

TEST_F(DocContentPanesTest, MenuCommandsCloseTheirTabs) {
    for (int i = 0; i < 4; ++i)
        open(i);
    auto *pane = layout->primaryTabController;
    // The mark is set after the four pages are open, because opening them saves the state. The
    // next four calls have nothing to close: a has no tab to its left, d has none to its right,
    // and the other two name an id that is not open. The mark must survive them all.
    markStored();
    layout->closeTabsToLeft(pages[0].uuid, pane);
    layout->closeTabsToRight(pages[3].uuid, pane);
    layout->closeTabsToLeft(QStringLiteral("not-open"), pane);
    layout->closeTabsToRight(QStringLiteral("not-open"), pane);
    EXPECT_EQ(left(), QStringLiteral("a,b,c,d"));
    EXPECT_EQ(storedState(), QStringLiteral("mark"));

    // From "a,b,c,d", closing to the right of c removes d, then closing to the left of b removes
    // a, which leaves "b,c". The named tab itself stays each time, and by then a save has replaced
    // the mark.
    layout->closeTabsToRight(pages[2].uuid, pane);
    EXPECT_EQ(left(), QStringLiteral("a,b,c"));
    layout->closeTabsToLeft(pages[1].uuid, pane);
    EXPECT_EQ(left(), QStringLiteral("b,c"));
    EXPECT_NE(storedState(), QStringLiteral("mark"));
    // Page d, the last one opened, was closed above, so the selection has already had to move.
    // Once only b is left, both the pane's own selected tab and the page selected across the panes
    // must be b.
    layout->closeOtherTabs(pages[1].uuid, layout->primaryTabController);
    EXPECT_EQ(left(), QStringLiteral("b"));
    EXPECT_EQ(selected(), QStringLiteral("b"));
    EXPECT_EQ(layout->primaryTabController->selected->id, pages[1].uuid);
    layout->closeAllTabs(layout->primaryTabController);
    EXPECT_EQ(left(), QString());
    EXPECT_EQ(selected(), QStringLiteral("-"));
}

TEST_F(DocContentPanesTest, TheTabMenuOffersItsFiveCommandsInOrder) {
    showPanes();
    open(0);
    open(1);
    ASSERT_TRUE(view->leftPane());
    layout->showTabContextMenu(view->leftPane(), pages[0].uuid, layout->primaryTabController);
    ui::DropMenuWidget *menu = nullptr;
    // The menu is a widget of its own, so it is searched among all widgets of the application. A
    // level must exist before it is accepted, because rows(0) below reads the first one.
    ASSERT_TRUE(test::waitUntil([&] {
        for (QWidget *w : QApplication::allWidgets())
            if (auto *m = qobject_cast<ui::DropMenuWidget *>(w); m && m->isVisible() && m->levelCount() > 0)
                menu = m;
        return menu != nullptr;
    }));
    // The labels are gathered row by row from the first level, so the comparison checks their
    // order as well as their wording.
    QStringList labels;
    for (ui::ToggleItem *row : menu->rows(0))
        for (auto *text : row->findChildren<DesktopMenuText *>())
            labels << text->text();
    EXPECT_EQ(labels, (QStringList{"关闭", "关闭其它标签", "关闭左侧标签", "关闭右侧标签", "关闭所有标签"}));
    EXPECT_EQ(menu->settings().width, 160);
    EXPECT_EQ(menu->settings().itemHeight, 40);
    ui::hideDropMenu(menu);
}

TEST_F(DocContentPanesTest, TheSelectionAfterCloses) {
    open(0);
    open(1);
    open(2);
    open(3, OpenPosition::right);
    EXPECT_EQ(selected(), QStringLiteral("d"));
    // The selected tab of the left pane closes while the right pane's page is selected:
    // the left pane's new selected tab becomes the selected page.
    layout->closeTab(pages[2].uuid);
    EXPECT_EQ(left(), QStringLiteral("a,b"));
    EXPECT_EQ(selected(), QStringLiteral("b"));
    // The selected page closes: its neighbour in the same pane.
    layout->primaryTabController->setSelectTab(pages[0].uuid);
    EXPECT_EQ(selected(), QStringLiteral("a"));
    layout->closeTab(pages[0].uuid);
    EXPECT_EQ(selected(), QStringLiteral("b"));
    // That pane empties: the other pane's selected tab.
    layout->closeTab(pages[1].uuid);
    EXPECT_EQ(selected(), QStringLiteral("d"));
    // An id that no pane holds changes no tab.
    layout->closeTab(QStringLiteral("nothing"));
    EXPECT_EQ(right(), QStringLiteral("d"));
    EXPECT_EQ(selected(), QStringLiteral("d"));
}

TEST_F(DocContentPanesTest, BothPanesRestoreAtTheStoredFraction) {
    open(0);
    open(1);
    open(2, OpenPosition::right);
    open(3, OpenPosition::right);
    layout->primaryTabController->setSelectTab(pages[0].uuid);
    layout->secondaryTabController->setSelectTab(pages[2].uuid);
    // No view is shown yet, so nothing has measured the area; width and position are set by hand.
    // The save stores their ratio, 300 / 1000 = 0.3, which lets the split be restored in a window
    // of another width.
    layout->splitLayoutController->layoutWidth = 1000;
    layout->splitLayoutController->position = 300;
    layout->saveLayoutState();
    const Json state = Json::parse(storedState().toStdString());
    EXPECT_DOUBLE_EQ(state["splitPosition"].get<double>(), 0.3);
    EXPECT_EQ(state["primaryOpenItems"].size(), 2u);
    EXPECT_EQ(state["primaryOpenItems"][0]["type"], "ZorvDocNode");
    EXPECT_EQ(state["primaryOpenItems"][0]["title"], "a");
    // The first id is the left pane's selected tab and the second is the right pane's. The order
    // is fixed, since the ids themselves do not say which pane they belong to.
    EXPECT_EQ(state["selectItems"], Json::array({pages[0].uuid.toStdString(), pages[2].uuid.toStdString()}));

    // A stored record of another kind is skipped.
    Json edited = state;
    // The added record goes into the left pane's list with a type other than ZorvDocNode. If it
    // were taken over, the left pane would read "a,b,x" after the restore.
    edited["primaryOpenItems"].push_back(Json{{"id", "x"}, {"title", "x"}, {"type", "ZorvNote"}, {"data", Json::object()}});
    configService().writeConfig<QString>(QStringLiteral("doc.repo.state.") + repo.uuid, QString::fromStdString(edited.dump()));

    makeController(std::nullopt, repo.uuid);
    view = new ZorvDocContentLayoutView(layout);
    // The width differs from the 1000 used for the save, so a restored pixel position would show:
    // 0.3 * 1200 = 360, whereas a copied position would still be 300.
    view->resize(1200, 600);
    view->show();
    // The stored share can become a position only when the real width is known. The test waits for
    // both the width and the end of the pending fraction, or it could read the position too early.
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        return layout->splitLayoutController->layoutWidth == 1200 && !layout->pendingSplitFraction;
    }));
    EXPECT_EQ(left(), QStringLiteral("a,b"));
    EXPECT_EQ(right(), QStringLiteral("c,d"));
    EXPECT_NEAR(layout->splitLayoutController->position, 360, 1);
    EXPECT_EQ(layout->primaryTabController->selected->id, pages[0].uuid);
    EXPECT_EQ(layout->secondaryTabController->selected->id, pages[2].uuid);
    // Both panes have a selected tab after the restore, a and c, but only one page is selected
    // across them: that of the right pane.
    EXPECT_EQ(selected(), QStringLiteral("c"));
}

// The right pane is drawn at least 300 wide (half an area narrower than 600): a stored share
// smaller than that, or a window made small, once left the divider inside that width, so the
// right pane ran past the area's edge and its text was cut. Both panes stay inside the area.
TEST_F(DocContentPanesTest, BothPanesStayInsideTheAreaWhateverItsWidth) {
    open(0);
    open(2, OpenPosition::right);
    layout->splitLayoutController->layoutWidth = 1000;
    layout->splitLayoutController->position = 300;
    layout->saveLayoutState();
    // The stored share is 0.3. At 1200 it gives 360, which is kept; at 800 it gives 240, raised to
    // the minimum of 300; at 320 the area is narrower than 600, so the right pane gets half, 160,
    // and not 96.
    const struct {
        int width;
        double rightPane;
    } cases[] = {{1200, 360}, {800, 300}, {320, 160}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        makeController(std::nullopt, repo.uuid);
        view = new ZorvDocContentLayoutView(layout);
        view->resize(c.width, 500);
        view->show();
        ASSERT_TRUE(test::waitUntil([&] {
            settle();
            return layout->splitLayoutController->layoutWidth == c.width && !layout->pendingSplitFraction &&
                   view->leftPane() && view->rightPane();
        }));
        EXPECT_NEAR(layout->splitLayoutController->position, c.rightPane, 1);
        // The panes slide to their places: the right one ends inside the area at its size, the
        // left one beside it up to the divider.
        EXPECT_TRUE(test::waitUntil([&] {
            settle();
            const QRect right = docPanesBox(view, view->rightPane());
            const QRect left = docPanesBox(view, view->leftPane());
            // The inclusive right edge may be at most width - 1. At 1200 the right pane should
            // start at 1200 - 360 = 840, with 8 pixels of tolerance, and the left pane may reach
            // no further than 8 pixels past that start.
            return right.right() <= c.width - 1 && std::abs(right.left() - (c.width - c.rightPane)) <= 8 &&
                   left.left() >= 0 && left.right() <= right.left() + 8;
        })) << docPanesText(view);
    }
    // Made smaller while shown: the right pane keeps its share down to the minimum, then the minimum.
    makeController(std::nullopt, repo.uuid);
    view = new ZorvDocContentLayoutView(layout);
    view->resize(1200, 500);
    view->show();
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        return layout->splitLayoutController->layoutWidth == 1200 && !layout->pendingSplitFraction && view->rightPane();
    }));
    // The same view is resized here without a new restore, so only the width is waited for. At 900
    // the share would be 270 and becomes 300; at 400 it would be 120 and becomes half the area,
    // 200.
    for (const auto &[width, rightPane] : {std::pair{900, 300.0}, std::pair{400, 200.0}}) {
        SCOPED_TRACE(width);
        view->resize(width, 500);
        ASSERT_TRUE(test::waitUntil([&] {
            settle();
            return layout->splitLayoutController->layoutWidth == width;
        }));
        EXPECT_NEAR(layout->splitLayoutController->position, rightPane, 1);
        EXPECT_TRUE(test::waitUntil([&] {
            settle();
            const QRect right = docPanesBox(view, view->rightPane());
            return right.right() <= width - 1 && std::abs(right.left() - (width - rightPane)) <= 8;
        })) << docPanesText(view);
    }
}

TEST_F(DocContentPanesTest, TheLegacyGroupKeyIsReadAndTheRepositoryKeyWritten) {
    // Opened through the group route: no repository id yet.
    const QString legacy = QStringLiteral("group.doc.state.") + group.uuid;
    // The state is written by hand in the stored form: a null split position means that no share
    // is kept, and the null second entry of selectItems means that the right pane has no selected
    // tab.
    Json state = Json::object();
    state["splitPosition"] = nullptr;
    state["primaryOpenItems"] = Json::array({Json{{"id", pages[1].uuid}, {"title", "b"}, {"type", "ZorvDocNode"}, {"data", pages[1].toJson()}}});
    state["secondaryOpenItems"] = Json::array();
    state["selectItems"] = Json::array({pages[1].uuid, nullptr});
    configService().writeConfig<QString>(legacy, QString::fromStdString(state.dump()));
    // Only the group id is given, so the layout cannot form a repository key yet and reads its
    // state from the group key.
    makeController(group.uuid, std::nullopt);
    EXPECT_EQ(layout->layoutStateKey(), legacy);
    showPanes();
    EXPECT_EQ(left(), QStringLiteral("b"));
    EXPECT_EQ(selected(), QStringLiteral("b"));
    // Once the repository is known the next save goes under its key; the legacy text stays.
    controller->onInit(view, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return controller->firstLoadDone(); }));
    EXPECT_EQ(layout->layoutStateKey(), QStringLiteral("doc.repo.state.") + repo.uuid);
    // Opening c triggers the save. The stored list must hold b, which came from the group key,
    // followed by c; this shows that the older state is carried over and not started afresh.
    open(2);
    const Json stored = Json::parse(storedState().toStdString());
    ASSERT_EQ(stored["primaryOpenItems"].size(), 2u);
    EXPECT_EQ(stored["primaryOpenItems"][0]["title"], "b");
    EXPECT_EQ(stored["primaryOpenItems"][1]["title"], "c");

    // Text that is not layout JSON starts with empty panes.
    configService().writeConfig<QString>(QStringLiteral("doc.repo.state.") + repo.uuid, QStringLiteral("{not json"));
    delete view;
    view = nullptr;
    makeController(std::nullopt, repo.uuid);
    showPanes();
    EXPECT_EQ(left(), QString());
    EXPECT_EQ(view->state(), QStringLiteral("empty"));
}

TEST_F(DocContentPanesTest, TypesAreComparedInLowerCase) {
    // A missing type stands for a page that names none; it gets the same editor and icon as rich
    // text.
    struct Case {
        std::optional<QString> type;
        const char *editor;
        const char *icon;
    };
    const Case cases[] = {
        {std::nullopt, "rich", "file-text"},
        {QStringLiteral("richtext"), "rich", "file-text"},
        {QStringLiteral("RichText"), "rich", "file-text"},
        {QStringLiteral("MindMap"), "mind", "git-branch"},
        {QStringLiteral("mind"), "mind", "git-branch"},
        {QStringLiteral("my-Mind-sketch"), "mind", "file-text"},
        {QStringLiteral("DrawBoard"), "draw", "brush"},
        {QStringLiteral("DRAW"), "draw", "brush"},
        {QStringLiteral("pdf"), "", "file-text"},
    };
    // Letter case makes no difference, but editor and icon match differently. "my-Mind-sketch"
    // contains "mind", which is enough for the mind editor, while its icon stays file-text; only
    // "mind" and "mindmap" get git-branch in these cases. "pdf" also falls back to file-text.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type.value_or(QStringLiteral("<none>")).toStdString());
        EXPECT_EQ(ZorvDocContentController::editorKindForType(c.type), QString::fromLatin1(c.editor));
        EXPECT_EQ(ZorvDocContentController::iconForType(c.type), QString::fromLatin1(c.icon));
    }
}

TEST_F(DocContentPanesTest, TheSelectionIsWrittenIntoTheCurrentHistoryEntry) {
    GlobalRouteHistoryService &history = GlobalRouteHistoryService::instance();
    // The navigate callback does nothing, so push() leaves a current entry behind without a router
    // or a page to show.
    history.setNavigate([](QWidget *, const QString &, const std::optional<QVariantMap> &) {});
    history.push(nullptr, NavigationHelper::createPageItem(QStringLiteral("/doc/repo/") + repo.uuid,
                                                           QVariantMap{{QStringLiteral("docRepoId"), repo.uuid}}));
    open(1);
    // The entry began with docRepoId alone. Opening b adds the group and page ids beside it, so
    // the parameters are merged and the repository id is kept.
    const QVariantMap params = history.currentItem()->params.value_or(QVariantMap());
    EXPECT_EQ(params.value(QStringLiteral("docRepoId")).toString(), repo.uuid);
    EXPECT_EQ(params.value(QStringLiteral("docGroupId")).toString(), group.uuid);
    EXPECT_EQ(params.value(QStringLiteral("docNodeId")).toString(), pages[1].uuid);
    EXPECT_EQ(params.value(QStringLiteral("docNodeContentId")).toString(), pages[1].uuid);
    // Closing the only tab leaves no selected page. The key must stay in the map with an invalid
    // value; contains() is checked as well because value() also returns an invalid QVariant for a
    // key that is absent.
    layout->closeTab(pages[1].uuid);
    const QVariantMap after = history.currentItem()->params.value_or(QVariantMap());
    EXPECT_TRUE(after.contains(QStringLiteral("docNodeId")));
    EXPECT_FALSE(after.value(QStringLiteral("docNodeId")).isValid());
}
