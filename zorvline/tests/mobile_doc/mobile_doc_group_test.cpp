// The phone folder page over a real space with the real editors: the tree pane closing when a
// document opens, rich text for an empty type and the mind map for "mindmap", the same editor
// kept for the open document, undo and redo in the bar while editing, a document given by the
// route, switching folders, and deleting the only folder landing on the repository page.
#include "mobile_doc_fixture.h"
#include "../doc_workspace/outside_doc_writers.h"

#include "features/doc/ui/group/tab/doc_group_tab_controller.h"
#include "features/doc/mobile/group/mobile_doc_group_view.h"
#include "features/doc/mobile/group/tree/mobile_doc_tree_controller.h"
#include "features/doc/mobile/group/tree/mobile_doc_tree_view.h"
#include "features/doc/mobile/widgets/mobile_doc_tree_node_widget.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/desktop/desktop_button.h"
#include "parts/editor/mindmap/zorv_mind_content_controller.h"
#include "parts/editor/mindmap/zorv_mind_content_view.h"
#include "parts/editor/richtext/zorv_mobile_rich_content_view.h"
#include "parts/editor/richtext/zorv_rich_content_controller.h"
#include "zorv_ui/split_layout.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>

#include <functional>
#include <vector>

using namespace zorv;
using namespace zorv::mobiledoctest;

namespace {

class MobileDocGroupTest : public MobileDocSpaceTest {
protected:
    void SetUp() override {
        MobileDocSpaceTest::SetUp();
        // The tab cache and the remembered pane width are static. Without these resets a test
        // would start with the folders or the tree width left by the one before.
        DocGroupTabController::resetCacheForTests();
        MobileDocGroupController::lastDocTreePaneWidth().reset();
        standIn({QStringLiteral("/mobile/doc/repo/:docRepoId"), QStringLiteral("/mobile/doc/repo/:docRepoId/search")});
        repo = addRepo(QStringLiteral("仓库"));
        group = addGroup(repo.uuid, QStringLiteral("第一"), 0);
    }
    // The window is made only on the first call, so a test can open a second folder in the same
    // window.
    MobileDocGroupView *openGroup(const QString &groupId, std::optional<QString> node = std::nullopt) {
        if (!window)
            openWindow();
        auto *c = new MobileDocGroupController(groupId, node);
        // Set before the push because the wait below reads it. The view owns the controller, so
        // this guarded pointer turns null once the view is deleted.
        page = c;
        auto *view = pushPage<MobileDocGroupView>([c] {
            auto *v = new MobileDocGroupView(c);
            c->setParent(v);
            return v;
        });
        // Two loads run here, the tree's and the folder list's, and the list's controller may not
        // exist at first. Both must be done before a test reads rows or titles.
        test::waitUntil([&] { return page && page->docTreeController()->completedLoads >= 1 && page->groupTabController() &&
                                     page->groupTabController()->loaded; });
        window->settle();
        return view;
    }
    // Position is the width given to the tree pane; 0 means closed.
    bool treeOpen() const { return page->splitLayoutController()->position > 0; }
    QPointer<MobileDocGroupController> page;
    ZorvDocRepository repo;
    ZorvDocGroup group;
};

TEST_F(MobileDocGroupTest, OpeningADocumentClosesTheTreeAndPicksItsEditor) {
    const ZorvDocNode rich = addNode(group, QStringLiteral("正文"));
    const ZorvDocNode mind = addNode(group, QStringLiteral("导图"), std::nullopt, std::nullopt, QStringLiteral("mindmap"));
    const ZorvDocNode other = addNode(group, QStringLiteral("画板"), std::nullopt, std::nullopt, QStringLiteral("drawboard"));
    MobileDocGroupView *view = openGroup(group.uuid);
    EXPECT_TRUE(treeOpen());
    // isVisible implies not isHidden, so this comes down to the state not being explicitly hidden,
    // whether or not its parents are on screen yet.
    EXPECT_TRUE(view->emptyState()->isVisible() || !view->emptyState()->isHidden());
    EXPECT_EQ(view->titleText()->text(), QStringLiteral("第一"));
    MobileDocTreeNodeWidget *row = view->treeView()->nodeRow(rich.uuid);
    ASSERT_NE(row, nullptr);
    window->click(row);
    // The tap only starts the opening; the editor's controller appears later, and the tree and the
    // title are checked after that.
    ASSERT_TRUE(test::waitUntil([&] { return page->richController() != nullptr; }));
    window->settle();
    EXPECT_FALSE(treeOpen());
    EXPECT_FALSE(page->isDocTreeVisible);
    EXPECT_EQ(page->docTreeController()->currentDocNodeUuid, std::optional<QString>(rich.uuid));
    EXPECT_NE(qobject_cast<ZorvMobileRichContentView *>(view->contentView()), nullptr);
    EXPECT_EQ(view->titleText()->text(), QStringLiteral("第一 / 正文"));
    // The open document again: the same editor, the tree closes again.
    ZorvRichContentController *first = page->richController();
    page->toggleDocTree();
    window->settle();
    EXPECT_TRUE(treeOpen());
    test::run(page->openDocNode(rich));
    // The same pointer shows that the editor was kept; a rebuilt one would come with a new
    // controller.
    EXPECT_EQ(page->richController(), first);
    EXPECT_FALSE(treeOpen());
    // "mindmap" opens the mind-map editor.
    test::run(page->openDocNode(mind));
    window->settle();
    EXPECT_NE(page->mindController(), nullptr);
    EXPECT_TRUE(page->isMindMapContent());
    EXPECT_NE(qobject_cast<ZorvMobileMindContentView *>(view->contentView()), nullptr);
    // A type that is neither: a rich-text controller, but the empty state shows.
    test::run(page->openDocNode(other));
    window->settle();
    EXPECT_NE(page->richController(), nullptr);
    // A rich-text controller exists here without any content view, so a non-null richController
    // alone does not mean that an editor is on screen.
    EXPECT_EQ(view->contentView(), nullptr);
    EXPECT_TRUE(view->emptyState()->isVisibleTo(view));
}

TEST_F(MobileDocGroupTest, TheBarShowsUndoAndRedoWhileEditing) {
    const ZorvDocNode rich = addNode(group, QStringLiteral("正文"));
    MobileDocGroupView *view = openGroup(group.uuid, rich.uuid);
    // The document comes with the opening, so no row is tapped; the wait covers both the
    // controller and the view that shows it.
    ASSERT_TRUE(test::waitUntil([&] { return page->richController() && view->contentView(); }));
    window->settle();
    EXPECT_TRUE(view->searchButton()->isVisible());
    EXPECT_FALSE(view->undoButton()->isVisible());
    ZorvRichContentController *rc = page->richController();
    // The inner text controller arrives later than the content controller, and focus is requested
    // only once it is there.
    ASSERT_TRUE(test::waitUntil([&] { return rc->richTextController() != nullptr; }));
    rc->requestRichTextFocus();
    ASSERT_TRUE(test::waitUntil([&] { return rc->isRichTextFocused(); }));
    // The keys go to whichever widget the editor made the focus widget, not to the content view.
    QWidget *focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    kit_test::typeText(focused, QStringLiteral("你好"));
    // The bar is refreshed by hand, so the checks below do not depend on when the editor reports
    // its change.
    page->updateView();
    window->settle();
    EXPECT_TRUE(page->isEditing());
    EXPECT_TRUE(view->undoButton()->isVisible());
    EXPECT_FALSE(view->searchButton()->isVisible());
    // The buttons follow the editor's own answers.
    test::waitUntil([&] { return rc->canUndo(); }, 3s);
    page->updateView();
    window->settle();
    // The buttons are compared with the editor's own answers rather than with fixed values, so the
    // check holds whether or not the typed text has become an undo step within the 3 s above.
    EXPECT_EQ(view->undoButton()->isEnabled(), rc->canUndo());
    EXPECT_EQ(view->redoButton()->isEnabled(), rc->canRedo());
    page->undo();
    page->redo();
    // The document sheet hides the create rows while editing.
    fireAndForget(view->showDocumentSheet());
    ASSERT_TRUE(test::waitUntil([&] { return openSheet() != nullptr; }));
    const QStringList rows = rowLabels(openSheet());
    EXPECT_FALSE(rows.contains(QStringLiteral("新建节点")));
    EXPECT_TRUE(rows.contains(QStringLiteral("保存")));
    // Picking a row closes the sheet, so the test does not end with it still open.
    chooseRow(QStringLiteral("刷新"));
}

TEST_F(MobileDocGroupTest, SwitchingFoldersAndDeletingTheOnlyFolderLandsOnTheRepositoryPage) {
    const ZorvDocGroup second = addGroup(repo.uuid, QStringLiteral("第二"), 1);
    addNode(group, QStringLiteral("一号"));
    const ZorvDocNode two = addNode(second, QStringLiteral("二号"));
    MobileDocGroupView *view = openGroup(group.uuid);
    // The rows are 第一, 第二 and 一号. The document 二号 is not listed, because only the active folder
    // shows its documents.
    ASSERT_EQ(view->treeView()->entries().size(), 3) << "two folder rows and the active folder's node";
    test::run(page->switchDocGroup(second));
    window->settle();
    EXPECT_EQ(page->activeGroupId(), second.uuid);
    EXPECT_NE(view->treeView()->nodeRow(two.uuid), nullptr);
    // Deleting the active folder switches to the other one.
    fireAndForget(view->deleteGroup(second));
    answerAlert(QStringLiteral("删除"));
    ASSERT_TRUE(test::waitUntil([&] { return page->activeGroupId() == group.uuid; }));
    // The active folder and the folder list are waited for separately. The next deletion counts as
    // that of the only folder just when the list is down to 1.
    ASSERT_TRUE(test::waitUntil([&] { return page->groupTabController()->groups.size() == 1; }));
    window->settle();
    // The only folder goes: the repository page replaces this one.
    fireAndForget(view->deleteGroup(group));
    answerAlert(QStringLiteral("删除"));
    ASSERT_TRUE(test::waitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened.last(), QStringLiteral("/mobile/doc/repo/") + repo.uuid);
    EXPECT_EQ(currentPage<MobileDocGroupView>(), nullptr);
}

TEST_F(MobileDocGroupTest, AnIdOfNoFolderShowsItsStateAndLeadsBack) {
    // The id is well formed but belongs to no stored folder, and the loads must still finish for
    // openGroup to stop waiting.
    MobileDocGroupView *view = openGroup(QStringLiteral("0b5c1b9e-0000-4000-8000-00000000f00d"));
    ASSERT_TRUE(view);
    EXPECT_TRUE(page->isGroupMissing());
    ASSERT_TRUE(view->missingState());
    EXPECT_TRUE(view->missingState()->isVisible());
    EXPECT_FALSE(view->splitLayout()->isVisible());
    EXPECT_FALSE(view->searchButton()->isVisible());
    EXPECT_FALSE(view->moreButton()->isVisible());
    auto *back = view->missingState()->findChild<DesktopButton *>(QStringLiteral("MobileMissingItemButton"));
    ASSERT_TRUE(back);
    window->click(back);
    ASSERT_TRUE(test::waitUntil([&] { return currentPage<MobileDocGroupView>() == nullptr; }));
    // A folder that exists shows its panes.
    MobileDocGroupView *shown = openGroup(group.uuid);
    // page now points to the controller of the second opening, made in the same window after the
    // first page was left.
    EXPECT_FALSE(page->isGroupMissing());
    EXPECT_FALSE(shown->missingState()->isVisible());
    EXPECT_TRUE(shown->splitLayout()->isVisible());
}

} // namespace

namespace {

// The folder sheet's rename writes the title alone over the folder as stored: what another device
// changed after the page read the folder stays, and a folder deleted meanwhile stays deleted
// with the notice. With nothing between, it stores as before.
TEST_F(MobileDocGroupTest, TheSheetsRenameKeepsWhatChangedElsewhereAndLeavesADeletedFolderDeleted) {
    using test::outside::DocChangeBeforeNextWrite;
    using Change = DocChangeBeforeNextWrite::Change;
    // One page serves all three rounds. Each round makes its own folder and hands it to the sheet
    // directly, so the folder need not be the active one.
    MobileDocGroupView *view = openGroup(group.uuid);
    for (const std::optional<Change> between : {std::optional<Change>(), std::optional<Change>(Change::describe),
                                                std::optional<Change>(Change::remove)}) {
        SCOPED_TRACE(between ? DocChangeBeforeNextWrite::name(*between) : "nothing between");
        // As the page lists it: the row as stored.
        const ZorvDocGroup g = *test::run(docs().queryDocGroup(addGroup(repo.uuid, QStringLiteral("旧名"), 5).uuid));
        // Set up after the folder has been stored and read into g: g lacks the outside change, and
        // the rename is the write that meets it.
        std::optional<DocChangeBeforeNextWrite> change;
        if (between)
            change.emplace(spaceId, QStringLiteral("docGroup"), g.uuid, *between, QStringLiteral("别处的说明"));
        fireAndForget(view->showGroupSheet(g));
        ASSERT_TRUE(test::waitUntil([&] { return openSheet() != nullptr; }));
        chooseRow(QStringLiteral("重命名文件夹"));
        ASSERT_TRUE(test::waitUntil([&] { return openAlert() != nullptr; }));
        window->settle();
        auto *field = openAlert()->findChild<QLineEdit *>();
        ASSERT_NE(field, nullptr);
        // Typing replaces the selected text; without the selection 新名 would be added to 旧名 instead
        // of taking its place.
        field->selectAll();
        kit_test::typeText(field, QStringLiteral("新名"));
        answerAlert(QStringLiteral("确定"));
        if (between) {
            ASSERT_TRUE(test::waitUntil([&] { return change->landed(); }));
        }
        // Comparing an empty optional with a value is false, so the round with nothing between
        // goes on to the checks below.
        if (between == Change::remove) {
            EXPECT_TRUE(test::waitUntil([&] { return toastTexts().contains(DocServiceImpl::groupDeletedNotice()); }))
                << toastTexts().join(u',').toStdString();
            EXPECT_FALSE(test::run(docs().queryDocGroup(g.uuid))) << "came back";
            continue;
        }
        // The alert closes before the rename is known to be stored, so the row is polled. The
        // folder exists in both rounds that get here, which the dereference relies on.
        ASSERT_TRUE(test::waitUntil([&] { return test::run(docs().queryDocGroup(g.uuid))->title == QStringLiteral("新名"); }));
        const std::optional<ZorvDocGroup> stored = test::run(docs().queryDocGroup(g.uuid));
        ASSERT_TRUE(stored);
        // g was read before the outside description was written. Storing g whole would wipe that
        // description out; writing the title alone leaves it in place.
        EXPECT_EQ(stored->description, between ? std::optional<QString>(QStringLiteral("别处的说明")) : std::nullopt);
    }
}

} // namespace

namespace {

// The tree keeps the user's place while the list is made shorter for a while: another folder's
// fewer rows, a taller view. The place comes back with the rows; what the user scrolls to
// afterwards is the new place.
TEST_F(MobileDocGroupTest, TheTreeKeepsItsPlaceWhileTheListIsShorterForAWhile) {
    const ZorvDocGroup second = addGroup(repo.uuid, QStringLiteral("第二"), 1);
    // Sixty rows, numbered 00 to 59, make the list far taller than the view, which the place
    // checks need.
    for (int i = 0; i < 60; ++i)
        addNode(group, QStringLiteral("文档 %1").arg(i, 2, 10, QLatin1Char('0')), std::nullopt, i);
    const ZorvDocNode other = addNode(second, QStringLiteral("二号"));
    MobileDocGroupView *view = openGroup(group.uuid);
    // The bar and the tree controller are fetched once and used through all cases, so they must be
    // the same objects after folders are switched and reloaded.
    QScrollBar *bar = view->treeView()->list()->verticalScrollBar();
    MobileDocTreeController *tree = page->docTreeController();
    // shorten and restore run back to back with no scrolling by the user in between, so any other
    // position afterwards comes from the list itself.
    struct Case {
        const char *name;
        std::function<void()> shorten;
        std::function<void()> restore;
    };
    const std::vector<Case> cases{
        {"another folder and back",
         [&] {
             test::run(page->switchDocGroup(second));
             window->settle();
             EXPECT_NE(view->treeView()->nodeRow(other.uuid), nullptr);
         },
         [&] {
             test::run(page->switchDocGroup(group));
             window->settle();
         }},
        {"a taller view and back",
         [&] {
             window->window.resize(390, 1400);
             window->settle();
         },
         [&] {
             window->window.resize(390, 844);
             window->settle();
         }},
        {"the folder and the tree reloaded",
         [&] {
             test::run(page->refresh());
             window->settle();
         },
         [&] {
             fireAndForget(tree->refresh());
             const int loads = tree->completedLoads;
             // completedLoads rises when a load finishes, so the wait ends with the tree's next
             // finished load.
             test::waitUntil([&] { return tree->completedLoads > loads; });
             window->settle();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // More than 1000 also leaves room in the 1400-pixel view, which takes about 556 from the
        // range: over 444 remain, so the later scroll to 100 is a real position.
        ASSERT_GT(bar->maximum(), 1000);
        // Near the end on purpose, so that a shorter range cannot hold it. With a maximum of 2000
        // the place is 1980; at a height of 1400 the maximum falls to about 1444 and the bar is
        // pushed down to that, yet 1980 must return.
        const int place = bar->maximum() - 20;
        bar->setValue(place);
        window->settle();
        // The controller's offset must already follow the bar here, since it is the remembered
        // place that the restored list goes back to.
        ASSERT_EQ(tree->scrollOffset, place);
        c.shorten();
        c.restore();
        EXPECT_EQ(bar->value(), place) << "max " << bar->maximum();
        EXPECT_EQ(tree->scrollOffset, place);
    }
    // Scrolled while shorter: that is the place from now on.
    window->window.resize(390, 1400);
    window->settle();
    // This value fits the shorter range, so it counts as a scroll by the user and replaces the
    // remembered place; growing the range again must not bring the old one back.
    bar->setValue(100);
    window->settle();
    window->window.resize(390, 844);
    window->settle();
    EXPECT_EQ(bar->value(), 100);
    EXPECT_EQ(tree->scrollOffset, 100);
}

// A folder opened from the tree lists its own documents once they are read, never the documents
// of the folder shown before it.
TEST_F(MobileDocGroupTest, AnotherFolderNeverListsTheDocumentsOfTheOneBefore) {
    const ZorvDocGroup second = addGroup(repo.uuid, QStringLiteral("第二"), 1);
    const ZorvDocNode first = addNode(group, QStringLiteral("一号"));
    const ZorvDocNode two = addNode(second, QStringLiteral("二号"));
    MobileDocGroupView *view = openGroup(group.uuid);
    // Folder rows have no node and are left out, so only document ids are compared.
    auto listed = [&] {
        QStringList out;
        for (const MobileDocTreeEntry &e : view->treeView()->entries())
            if (e.node)
                out << e.node->uuid();
        return out;
    };
    ASSERT_EQ(listed(), QStringList{first.uuid});
    fireAndForget(page->switchDocGroup(second));
    // The event loop has not been waited on since the switch began, so the old folder's rows must
    // go at the start of the switch and not when the new documents arrive.
    EXPECT_FALSE(listed().contains(first.uuid)) << "before the folder was read";
    // An exact match is required: 二号 once, and nothing from the first folder beside it.
    ASSERT_TRUE(test::waitUntil([&] { return listed() == QStringList{two.uuid}; }));
}

} // namespace
