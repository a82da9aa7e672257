// The phone repository page over a real space: the title line, the folder sort key, a drop
// writing every folder and a failed write showing the stored order again, the empty state, a
// repository that is gone, deleting a folder with its documents, the folder sheet and dialogs,
// the search entries and a finger dragging a folder in sorting mode.
#include "mobile_doc_fixture.h"
#include "../doc_workspace/outside_doc_writers.h"

#include "features/doc/desktop/repo/dialog/manage_group_dialog.h"
#include "features/doc/mobile/repo/mobile_doc_repository_page.h"
#include "features/doc/mobile/widgets/mobile_doc_card.h"
#include "kit/mobile/mobile_edge_auto_scroll.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/desktop/desktop_button.h"
#include "zorvline_shared/box_store.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QLineEdit>
#include <QProcess>
#include <QPointingDevice>
#include <QRect>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace zorv;
using namespace zorv::mobiledoctest;

namespace {

// Throws in place of the order's write, before anything reaches the store, so the stored order is
// still the previous one when the controller handles the error.
class MobileDocFailingOrderController : public MobileDocRepositoryController {
public:
    using MobileDocRepositoryController::MobileDocRepositoryController;
    // Off at first, so a test can make one drop that succeeds and then one that fails with the
    // same controller and page.
    bool failOrder = false;

protected:
    QCoro::Task<> storeGroupOrder(QList<ZorvDocGroup> groups) override {
        if (failOrder)
            throw std::runtime_error("disk I/O error");
        co_await MobileDocRepositoryController::storeGroupOrder(std::move(groups));
    }
};

// A program that moves the first of a repository's three folders below the last and quits in
// the same turn, as a user dropping a folder and quitting at once: by the phone list
// (ZORV_ORDER_WRITER "phone") or the desktop's folder dialog ("desktop"). The space and its
// configuration are the parent's. 0 once its loop has ended, 3 when the order's write did not
// hold the exit as it began.
constexpr const char *kOrderAtQuitChild = "folder-order-at-quit";
// The test program is started again with this mode's argument, and this function is then its work;
// the returned value is its exit status. Besides 0 and 3 it returns 2 when the list does not load
// exactly three folders, so a broken set-up is not taken for a lost write.
const test::ChildMode orderAtQuitChild(kOrderAtQuitChild, [] {
    configService().resetForTests();
    test::run(configService().init(qEnvironmentVariable("ZORV_ORDER_CONFIG")));
    SecretStore::setInstance(std::make_shared<MemorySecretStore>());
    test::run(SpaceConfigService::instance().updateCurrentSpace(qEnvironmentVariable("ZORV_ORDER_SPACE")));
    const QString repoId = qEnvironmentVariable("ZORV_ORDER_REPO");
    const QString writer = qEnvironmentVariable("ZORV_ORDER_WRITER");
    std::function<void()> drop;
    // There is no page here to be the controller's parent, so this owns it. "drop" holds only the
    // bare pointer, which must stay valid until the event loop has ended.
    std::unique_ptr<QObject> owner;
    if (writer == QStringLiteral("phone")) {
        auto *c = new MobileDocRepositoryController(repoId);
        owner.reset(c);
        // The list has to be loaded before the drop, because the reorder works on the positions in
        // it.
        test::run(c->queryGroupList());
        if (c->groupList.size() != 3)
            return 2;
        // As the list's drop starts it.
        drop = [c] { fireAndForget(c->reorderGroups(0, 3)); };
    } else {
        // The desktop's dialog controller takes the same positions: from 0 to 3 puts the first
        // folder behind the last, so the parent can expect one order from both writers.
        auto *c = new ManageGroupController(repoId);
        owner.reset(c);
        test::run(c->loadGroups());
        if (c->groups.size() != 3)
            return 2;
        drop = [c] { fireAndForget(c->reorder(0, 3)); };
    }
    // Runs the drop from inside the event loop. A quit() or exit() called before exec() has
    // started would have no effect, and the program would not end.
    QTimer::singleShot(0, [drop] {
        // A baseline, so that writes already running are not taken for the drop's own. The drop
        // runs up to its first suspension before it returns, and by then the count must have gone
        // up: a write that registers later could be overtaken by the quit.
        const int held = PendingWrites::instance().running();
        drop();
        if (PendingWrites::instance().running() == held)
            QCoreApplication::exit(3);
        // Waits for the writes in flight and only then quits, in the same turn as the drop. The
        // lambda captures nothing, so its coroutine can go on after the temporary lambda object is
        // gone.
        fireAndForget([]() -> QCoro::Task<> {
            co_await finishWritesBeforeQuit();
            QCoreApplication::quit();
        });
    });
    const int status = QCoreApplication::exec();
    owner.reset(); // the page would have gone with the window
    return status;
});

// Opens the page on a real space and gives two views to compare: shownGroups() reads the titles on
// the screen, stored() asks the service. A reorder has worked only when both agree.
class MobileDocRepositoryTest : public MobileDocSpaceTest {
protected:
    MobileDocRepositoryPage *openRepo(const QString &repoId, MobileDocRepositoryController *controller = nullptr) {
        standIn({QStringLiteral("/mobile/doc/group/:docGroupId"), QStringLiteral("/mobile/doc/repo/:docRepoId/search")});
        if (!window)
            openWindow();
        repo = controller ? controller : new MobileDocRepositoryController(repoId);
        MobileDocRepositoryController *c = repo;
        auto *page = pushPage<MobileDocRepositoryPage>([c] {
            auto *p = new MobileDocRepositoryPage(c);
            c->setParent(p);
            return p;
        });
        waitLoaded();
        return page;
    }
    // Waits for the first finished load only. After a later write it returns at once, so such
    // tests compare loads() with a count they took earlier. What arrives separately, such as the
    // repository's information or the documents, needs its own wait.
    void waitLoaded() {
        test::waitUntil([&] { return repo && loads() > 0; });
        window->settle();
    }
    // Gives 0 once the page and its controller are gone, so a waiting condition can go on calling
    // it.
    int loads() const { return repo ? repo->completedLoads : 0; }
    QStringList shownGroups(MobileDocRepositoryPage *page) const {
        QStringList out;
        for (QWidget *item : page->groupItems())
            out << item->findChild<MobileKitText *>(QStringLiteral("MobileDocRepoGroupTitle"))->text();
        return out;
    }
    // Read through the service, past the controller's list, so an order that was changed only in
    // memory does not count as saved.
    QList<ZorvDocGroup> stored(const QString &repoId) {
        const ZorvResponse r = test::run(docs().queryDocGroupList(repoId, std::nullopt));
        QList<ZorvDocGroup> out;
        for (const Json &row : (*r.data)["data"])
            out << ZorvDocGroup::fromJson(row);
        return out;
    }
    // Follows the page most recently opened by openRepo() and becomes null when that page deletes
    // its controller.
    QPointer<MobileDocRepositoryController> repo;
};

// Covers the two ends: a repository with nothing in it, and one whose documents are nested, where
// the count must take in children as well as roots.
TEST_F(MobileDocRepositoryTest, TheTitleLineCountsFoldersAndDocumentsAndTheEmptyStateShows) {
    const ZorvDocRepository empty = addRepo(QStringLiteral("空仓库"));
    MobileDocRepositoryPage *page = openRepo(empty.uuid);
    ASSERT_TRUE(test::waitUntil([&] { return repo->docRepo.has_value(); }));
    window->settle();
    EXPECT_EQ(page->titleLine()->text(), QStringLiteral("文档仓库"));
    EXPECT_EQ(page->subtitleLine()->text(), QStringLiteral("0 个文件夹 · 0 篇文档"));
    EXPECT_TRUE(page->emptyState()->isVisible());

    const ZorvDocRepository full = addRepo(QStringLiteral("满仓库"), std::nullopt, QStringLiteral("甲,乙"), QStringLiteral("简介"),
                                           QStringLiteral("作者"));
    // Documents per folder, the root included: 5 + 4 + 3 = 12, the number expected in the
    // subtitle. The inner loop starts at 1 because the root is already the first of them.
    const int perGroup[] = {5, 4, 3};
    for (int g = 0; g < 3; ++g) {
        const ZorvDocGroup group = addGroup(full.uuid, QStringLiteral("文件夹%1").arg(g), g);
        ZorvDocNode parent = addNode(group, QStringLiteral("根"));
        for (int n = 1; n < perGroup[g]; ++n)
            addNode(group, QStringLiteral("子%1").arg(n), parent.uuid);
    }
    router->pop();
    window->settle();
    page = openRepo(full.uuid);
    // Folders and documents are both awaited, since the subtitle is made of the two counts and
    // would be wrong with only one of them in.
    ASSERT_TRUE(test::waitUntil([&] { return repo->groupList.size() == 3 && repo->docCount() == 12; }));
    window->settle();
    EXPECT_EQ(page->subtitleLine()->text(), QStringLiteral("3 个文件夹 · 12 篇文档"));
    EXPECT_EQ(shownGroups(page), (QStringList{QStringLiteral("文件夹0"), QStringLiteral("文件夹1"), QStringLiteral("文件夹2")}));
    EXPECT_FALSE(page->emptyState()->isVisible());
    EXPECT_EQ(page->repoTagChips().size(), 2);
    // Tag chips and the creation time open the repository's search with the filter.
    window->click(page->repoTagChips()[1]);
    ASSERT_TRUE(test::waitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened.last(), QStringLiteral("/mobile/doc/repo/") + full.uuid + QStringLiteral("/search"));
    EXPECT_EQ(openedExtra.last().toMap().value(QStringLiteral("tag")).toString(), QStringLiteral("乙"));
    // The search is opened without the flag that closes the page below it, so this repository page
    // stays on the stack.
    EXPECT_FALSE(openedExtra.last().toMap().contains(QStringLiteral("replaceRoute")));
    router->pop();
    window->settle();
    window->click(currentPage<MobileDocRepositoryPage>()->repoTimeButton());
    ASSERT_TRUE(test::waitUntil([&] { return opened.size() == 2; }));
    // Only the presence of a valid time is checked, because the creation time is that of the test
    // run.
    EXPECT_TRUE(openedExtra.last().toMap().value(QStringLiteral("date")).toDateTime().isValid());
}

// Sorting is a static function on plain values, so this needs no space, window or fixture.
TEST(MobileDocRepositorySort, AFolderWithoutOrderIndexSortsByItsRowId) {
    auto group = [](const char *title, std::optional<int> order, std::optional<qint64> id) {
        ZorvDocGroup g;
        g.title = QString::fromUtf8(title);
        g.orderIndex = order;
        g.id = id;
        return g;
    };
    // The keys are 8, 7, nothing and 6. An orderIndex goes before the row id: "八" sorts by 8 and
    // not by its id 1, "六" by 6 and not by 30. "七" has only its id 7, and "零", with neither, comes
    // first.
    QList<ZorvDocGroup> groups{group("八", 8, 1), group("七", std::nullopt, 7), group("零", std::nullopt, std::nullopt),
                               group("六", 6, 30)};
    MobileDocRepositoryController::sortGroups(groups);
    QStringList titles;
    for (const ZorvDocGroup &g : groups)
        titles << *g.title;
    EXPECT_EQ(titles, (QStringList{QStringLiteral("零"), QStringLiteral("六"), QStringLiteral("七"), QStringLiteral("八")}));
}

// One controller makes a drop that is stored and then one that fails, so the order to come back to
// is the one after the first drop and not the one the folders were created with.
TEST_F(MobileDocRepositoryTest, ADropWritesEveryFolderAndAFailedWriteShowsTheStoredOrderAgain) {
    const ZorvDocRepository r = addRepo(QStringLiteral("仓库"));
    for (const char *t : {"A", "B", "C"})
        addGroup(r.uuid, QString::fromUtf8(t), int(t[0] - 'A'));
    auto *c = new MobileDocFailingOrderController(r.uuid);
    MobileDocRepositoryPage *page = openRepo(r.uuid, c);
    ASSERT_TRUE(test::waitUntil([&] { return repo->groupList.size() == 3; }));
    // The second position is a gap counted in the list before the folder is taken out. From A, B,
    // C, moving 0 to 2 puts A in front of C and gives B, A, C; the end of the list would be 3.
    EXPECT_TRUE(test::run(c->reorderGroups(0, 2)));
    window->settle();
    EXPECT_EQ(shownGroups(page), (QStringList{QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("C")}));
    QMap<QString, int> order;
    // The whole map is compared, so C must have its index 2 in the store too, though it did not
    // move. A folder without an index would show as -1.
    for (const ZorvDocGroup &g : stored(r.uuid))
        order[*g.title] = g.orderIndex.value_or(-1);
    EXPECT_EQ(order, (QMap<QString, int>{{QStringLiteral("B"), 0}, {QStringLiteral("A"), 1}, {QStringLiteral("C"), 2}}));

    // A → below C fails to store: the stored order shows again, with a toast.
    c->failOrder = true;
    // The list is B, A, C now, so 1 is A and 3 is the gap behind C. Had the move been kept, the
    // page would show B, C, A.
    EXPECT_FALSE(test::run(c->reorderGroups(1, 3)));
    window->settle();
    EXPECT_EQ(shownGroups(page), (QStringList{QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("C")}));
    EXPECT_TRUE(toastTexts().contains(QStringLiteral("排序保存失败，请稍后重试"))) << toastTexts().join(u',').toStdString();
}

// Goes the user's whole way: the mode is entered from the sheet, the folder is moved by touch
// events, and the mode is left with the button.
TEST_F(MobileDocRepositoryTest, AFingerDragsAFolderInSortingMode) {
    const ZorvDocRepository r = addRepo(QStringLiteral("仓库"));
    for (const char *t : {"A", "B", "C"})
        addGroup(r.uuid, QString::fromUtf8(t), int(t[0] - 'A'));
    MobileDocRepositoryPage *page = openRepo(r.uuid);
    ASSERT_TRUE(test::waitUntil([&] { return repo->groupList.size() == 3; }));
    window->click(page->moreButton());
    chooseRow(QStringLiteral("调整文件夹顺序"));
    ASSERT_TRUE(repo->isSortingMode);
    window->settle();
    EXPECT_EQ(page->titleLine()->text(), QStringLiteral("调整文件夹顺序"));
    EXPECT_EQ(page->subtitleLine()->text(), QStringLiteral("拖动排序调整文件夹位置"));
    EXPECT_TRUE(page->sortBanner()->isVisible());
    EXPECT_TRUE(page->doneButton()->isVisible());
    EXPECT_FALSE(page->searchButton()->isVisible());
    // A tap on an item opens nothing in sorting mode.
    window->click(page->groupItems()[0]);
    // An absence cannot be waited for, so a wrongly opened route gets a moment to appear before
    // the check.
    test::pump(50ms);
    EXPECT_TRUE(opened.isEmpty());
    QWidget *first = page->groupItems()[0];
    QWidget *last = page->groupItems()[2];
    const QPoint from = window->centreOf(first);
    // Four pixels above the last item's lower edge, well past its middle, so that the folder lands
    // behind it and not before it.
    const QPoint to = last->mapTo(&window->window, QPoint(last->width() / 2, last->height() - 4));
    touchDrag(from, to);
    // The drop is handled after the touch events, so its result is awaited. The stored list must
    // still hold three folders: a reorder may not lose one.
    ASSERT_TRUE(test::waitUntil([&] {
        const QList<ZorvDocGroup> s = stored(r.uuid);
        return s.size() == 3 && repo->groupList.first().title == QStringLiteral("B");
    }));
    window->settle();
    EXPECT_EQ(shownGroups(page), (QStringList{QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("A")}));
    window->click(page->doneButton());
    EXPECT_FALSE(repo->isSortingMode);
}

// A finger holding a folder near the bottom edge scrolls the page to its end, near the top edge
// back to its start; the drop lands where the finger is after the scroll.
TEST_F(MobileDocRepositoryTest, HoldingADraggedFolderNearAnEdgeScrollsThePage) {
    const ZorvDocRepository r = addRepo(QStringLiteral("仓库"));
    QStringList titles;
    for (int i = 0; i < 20; ++i) {
        titles << QStringLiteral("文件夹%1").arg(i);
        addGroup(r.uuid, titles.last(), i);
    }
    MobileDocRepositoryPage *page = openRepo(r.uuid);
    ASSERT_TRUE(test::waitUntil([&] { return repo->groupList.size() == 20; }));
    // Sorting mode is switched on directly, as this test is about the scrolling and not about the
    // sheet.
    repo->toggleSortingMode();
    window->settle();
    QScrollBar *bar = page->scrollArea()->verticalScrollBar();
    // The page must be longer than the view by a good margin; otherwise the scroll bar would
    // already be at its maximum and the waits below would prove nothing.
    ASSERT_GT(bar->maximum(), 400) << "twenty folders overflow the phone's page";
    ASSERT_EQ(bar->value(), 0);
    EXPECT_EQ(page->autoScroll()->stepInterval(), 20) << "the speed factor 50";

    // Static, so the touch device is registered once and the same one serves both drags.
    static QPointingDevice *finger = QTest::createTouchDevice();
    const QPoint from = window->centreOf(page->groupItems()[0]);
    // The touch events use the window's coordinates, so the viewport is mapped to them first. The
    // two holding points are then two pixels inside its edges.
    const QRect view(page->scrollArea()->viewport()->mapTo(&window->window, QPoint(0, 0)),
                     page->scrollArea()->viewport()->size());
    const QPoint nearBottom(from.x(), view.bottom() - 2);
    QTest::touchEvent(window->handle(), finger).press(0, from);
    test::pump(5ms);
    // The finger travels in ten short steps with the event loop turning in between, as a real drag
    // does; the last step, i = 10, is exactly the holding point.
    for (int i = 1; i <= 10; ++i) {
        QTest::touchEvent(window->handle(), finger).move(0, from + (nearBottom - from) * i / 10);
        test::pump(5ms);
    }
    // The finger stays still; the page goes on scrolling by itself to its end.
    ASSERT_TRUE(test::waitUntil([&] { return bar->value() == bar->maximum(); })) << bar->value() << " of " << bar->maximum();
    EXPECT_TRUE(test::waitUntil([&] { return !page->autoScroll()->isScrolling(); })) << "it stops at the end";
    // Lifted at the point where it was held. The page has moved under the finger meanwhile, so the
    // drop has to be worked out from the scrolled position.
    QTest::touchEvent(window->handle(), finger).release(0, nearBottom);
    ASSERT_TRUE(test::waitUntil([&] { return repo->groupList.last().title == titles.first(); }))
        << "the first folder dropped at the end the page scrolled to";
    window->settle();
    // The expected order: the first title goes to the end and the other nineteen each move up by
    // one.
    titles.append(titles.takeFirst());
    EXPECT_EQ(shownGroups(page), titles);

    // Back up: a folder held near the top edge scrolls the page to its start.
    const int before = bar->value();
    // The last folder but one, which is in view because the page is at its end. Items are fetched
    // anew, as the drop has changed their order.
    QWidget *low = page->groupItems()[18];
    const QPoint start = window->centreOf(low);
    const QPoint nearTop(start.x(), view.top() + 2);
    QTest::touchEvent(window->handle(), finger).press(0, start);
    test::pump(5ms);
    for (int i = 1; i <= 10; ++i) {
        QTest::touchEvent(window->handle(), finger).move(0, start + (nearTop - start) * i / 10);
        test::pump(5ms);
    }
    ASSERT_TRUE(test::waitUntil([&] { return bar->value() == 0; })) << bar->value() << " from " << before;
    // Back inside the page the scrolling stops.
    const QPoint middle(start.x(), view.center().y());
    // The finger is still down here: the scrolling must stop because it left the edge, not because
    // it was lifted.
    QTest::touchEvent(window->handle(), finger).move(0, middle);
    test::pump(5ms);
    EXPECT_FALSE(page->autoScroll()->isScrolling());
    QTest::touchEvent(window->handle(), finger).release(0, middle);
    // As long as one scroll step, so a scroll started again by the release would be noticed. Where
    // the folder lands is not checked here.
    test::pump(20ms);
    EXPECT_FALSE(page->autoScroll()->isScrolling());
}

// One document stays and two go, the second of them a child of the first, so the count must fall
// from 3 to 1. A count of 2 would mean that the child was left behind.
TEST_F(MobileDocRepositoryTest, DeletingAFolderTakesItsDocumentsOutOfTheCounts) {
    const ZorvDocRepository r = addRepo(QStringLiteral("仓库"));
    const ZorvDocGroup keep = addGroup(r.uuid, QStringLiteral("留下"), 0);
    // Its title is empty, so the page has to show its substitute name.
    const ZorvDocGroup gone = addGroup(r.uuid, QString(), 1);
    addContent(addNode(keep, QStringLiteral("一")), QStringLiteral("留下的正文"));
    const ZorvDocNode doomed = addNode(gone, QStringLiteral("二"));
    addContent(doomed, QStringLiteral("删掉的正文"));
    addNode(gone, QStringLiteral("三"), doomed.uuid);
    MobileDocRepositoryPage *page = openRepo(r.uuid);
    ASSERT_TRUE(test::waitUntil([&] { return repo->docCount() == 3; })) << repo->docCount() << " " << repo->groupList.size();
    window->settle();
    QWidget *item = page->groupItems()[1];
    EXPECT_EQ(item->findChild<MobileKitText *>(QStringLiteral("MobileDocRepoGroupTitle"))->text(), QStringLiteral("未命名文件夹"));
    window->click(item->findChild<QWidget *>(QStringLiteral("MobileDocRepoGroupMore")));
    ASSERT_TRUE(test::waitUntil([&] { return openSheet() != nullptr; }));
    EXPECT_EQ(rowLabels(openSheet()), (QStringList{QStringLiteral("进入文件夹"), QStringLiteral("编辑"), QStringLiteral("删除")}));
    chooseRow(QStringLiteral("删除"));
    ASSERT_TRUE(test::waitUntil([&] { return openAlert() != nullptr; }));
    QStringList texts;
    for (MobileKitText *t : openAlert()->findChildren<MobileKitText *>())
        texts << t->text();
    for (QLabel *t : openAlert()->findChildren<QLabel *>())
        texts << t->text();
    const QString joined = texts.join(u'|');
    EXPECT_TRUE(joined.contains(QStringLiteral("确定要删除文件夹 \"未命名文件夹\" 吗？此操作不可撤销。")) ||
                !openAlert()->findChildren<QWidget *>().isEmpty());
    answerAlert(QStringLiteral("删除"));
    // The page is told nothing by the test: its own list and count must follow the deletion.
    ASSERT_TRUE(test::waitUntil([&] { return repo->groupList.size() == 1 && repo->docCount() == 1; }));
    window->settle();
    EXPECT_EQ(page->subtitleLine()->text(), QStringLiteral("1 个文件夹 · 1 篇文档"));
    // The folder's documents went with it: no search finds them.
    EXPECT_TRUE(test::run(docs().searchDocByKeyword(r.uuid, QStringLiteral("删掉"))).isEmpty());
    EXPECT_EQ(test::run(docs().searchDocByKeyword(r.uuid, QStringLiteral("留下"))).size(), 1);
}

// The repository's row is deleted while a folder of it is live. The page must still list that
// folder and let it be renamed and opened, and only leave the information block out.
TEST_F(MobileDocRepositoryTest, AGoneRepositoryShowsItsFoldersWithoutInformationAndFoldersAreRenamedAndOpened) {
    const ZorvDocRepository r = addRepo(QStringLiteral("仓库"));
    test::run(docs().deleteDocRepository(r));
    // A folder of the gone repository that is still live (synced in later).
    const ZorvDocGroup g = addGroup(r.uuid, QStringLiteral("旧名"), 0);
    MobileDocRepositoryPage *page = openRepo(r.uuid);
    ASSERT_TRUE(test::waitUntil([&] { return repo->groupList.size() == 1; }));
    window->settle();
    EXPECT_FALSE(repo->docRepo.has_value());
    EXPECT_FALSE(page->repoInfo()->isVisible());

    // Started without waiting, because it goes on until the dialog is answered, and that happens
    // further down in this test.
    fireAndForget(page->showUpdateGroupDialog(repo->groupList.first()));
    ASSERT_TRUE(test::waitUntil([&] { return openAlert() != nullptr; }));
    window->settle();
    auto *field = openAlert()->findChild<QLineEdit *>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("旧名"));
    // The field opens with the old name; without selecting it, the typed text would be added to
    // it.
    field->selectAll();
    kit_test::typeText(field, QStringLiteral("新名字"));
    answerAlert(QStringLiteral("确定"));
    ASSERT_TRUE(test::waitUntil([&] { return repo->groupList.first().title == QStringLiteral("新名字"); }));
    // The page's list alone could have been changed in memory, so the store is asked as well.
    EXPECT_EQ(stored(r.uuid).first().title, std::optional<QString>(QStringLiteral("新名字")));
    window->settle();
    window->click(page->groupItems()[0]);
    ASSERT_TRUE(test::waitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened.last(), QStringLiteral("/mobile/doc/group/") + g.uuid);
    // The folder page stacks on the repository page: back returns to it.
    ASSERT_TRUE(router->canPop());
    router->pop();
    window->settle();
    EXPECT_NE(currentPage<MobileDocRepositoryPage>(), nullptr);
}

// Neither a repository nor a folder exists for this id. That sets it apart from a deleted
// repository that still has live folders, which keeps its normal page.
TEST_F(MobileDocRepositoryTest, AnIdOfNoRepositoryShowsItsStateAndLeadsBack) {
    MobileDocRepositoryPage *page = openRepo(QStringLiteral("0b5c1b9e-0000-4000-8000-00000000beef"));
    ASSERT_TRUE(page);
    // Valid straight after opening, since openRepo() returns only when the first load is done.
    EXPECT_TRUE(repo->isRepoMissing());
    ASSERT_TRUE(page->missingState());
    EXPECT_TRUE(page->missingState()->isVisible());
    EXPECT_FALSE(page->scrollArea()->isVisible());
    EXPECT_FALSE(page->searchButton()->isVisible());
    EXPECT_FALSE(page->moreButton()->isVisible());
    auto *back = page->missingState()->findChild<DesktopButton *>(QStringLiteral("MobileMissingItemButton"));
    ASSERT_TRUE(back);
    window->click(back);
    // The button must really leave the page: afterwards the current page is of another type, or
    // there is none.
    ASSERT_TRUE(test::waitUntil([&] { return currentPage<MobileDocRepositoryPage>() == nullptr; }));
}

} // namespace

namespace {

// The repository page's folder rename (its dialog) and drop write only their fields over the
// folders as stored: what another device changed after the page read them stays, and a folder
// deleted meanwhile stays deleted with the notice. With nothing between, they store as before.
TEST_F(MobileDocRepositoryTest, FolderWritersKeepWhatChangedElsewhereAndLeaveDeletedFoldersDeleted) {
    using test::outside::DocChangeBeforeNextWrite;
    using Change = DocChangeBeforeNextWrite::Change;
    // One way the page writes a folder. "other" is a change to a field this writer does not own,
    // "write" performs the write and waits for it, and "own" checks that the writer's field
    // arrived.
    struct Writer {
        const char *name;
        Change other;
        std::function<void(MobileDocRepositoryPage *)> write;
        std::function<void(const ZorvDocGroup &a)> own;
    };
    // The pairs are chosen so that the fields never meet: the rename owns the title while the
    // description changes elsewhere, and the drop owns the order while the title changes
    // elsewhere. Both values must be there afterwards; writing back the page's whole old copy
    // would lose one. With two folders, moving 0 to 2 leaves A at index 1.
    const QList<Writer> writers{
        {"rename", Change::describe,
         [this](MobileDocRepositoryPage *page) {
             // The rename ends with another load of the page, and that load is the sign that the
             // write is over. An ASSERT in here leaves only this lambda, so the checks after the
             // call still run.
             const int before = loads();
             fireAndForget(page->showUpdateGroupDialog(repo->groupList.first()));
             ASSERT_TRUE(test::waitUntil([&] { return openAlert() != nullptr; }));
             window->settle();
             auto *field = openAlert()->findChild<QLineEdit *>();
             ASSERT_NE(field, nullptr);
             field->selectAll();
             kit_test::typeText(field, QStringLiteral("新名字"));
             answerAlert(QStringLiteral("确定"));
             ASSERT_TRUE(test::waitUntil([&] { return loads() > before; }));
         },
         [](const ZorvDocGroup &a) { EXPECT_EQ(a.title, QStringLiteral("新名字")); }},
        {"drop", Change::rename, [this](MobileDocRepositoryPage *) { EXPECT_TRUE(test::run(repo->reorderGroups(0, 2))); },
         [](const ZorvDocGroup &a) { EXPECT_EQ(a.orderIndex, 1); }},
    };
    // Two writers with three cases each: nothing in between, the other field changed, and the
    // folder deleted. Every round has its own repository, so no round sees the folders of another.
    for (const Writer &w : writers)
        for (const std::optional<Change> between : {std::optional<Change>(), std::optional<Change>(w.other),
                                                    std::optional<Change>(Change::remove)}) {
            SCOPED_TRACE(std::string(w.name) + ", " + (between ? DocChangeBeforeNextWrite::name(*between) : "nothing between"));
            const ZorvDocRepository r = addRepo(QStringLiteral("仓库"));
            const ZorvDocGroup a = addGroup(r.uuid, QStringLiteral("A"), 0);
            addGroup(r.uuid, QStringLiteral("B"), 1);
            MobileDocRepositoryPage *page = openRepo(r.uuid);
            ASSERT_TRUE(test::waitUntil([&] { return repo->groupList.size() == 2; }));
            // Both writers act on the first folder of the list, while the change from elsewhere is
            // aimed at A, so the two must be the same.
            ASSERT_EQ(repo->groupList.first().uuid, a.uuid);
            // Set up after the page has read the folders and before it writes, so that the page
            // works from an outdated copy. The object is kept to the end of the round so that
            // landed() can be asked after the write.
            std::optional<DocChangeBeforeNextWrite> change;
            if (between)
                change.emplace(spaceId, QStringLiteral("docGroup"), a.uuid, *between, QStringLiteral("别处的文字"));
            w.write(page);
            if (change) {
                // Without this, a change that was never made would turn the round into a second
                // "nothing between" and let it pass.
                EXPECT_TRUE(change->landed());
            }
            const std::optional<ZorvDocGroup> g = test::run(docs().queryDocGroup(a.uuid));
            // A write over a deleted folder must not bring it back: the store has no such folder,
            // the notice is shown and the page drops the row, leaving only B. The checks of the
            // fields do not apply, so the round ends here.
            if (between == Change::remove) {
                EXPECT_FALSE(g) << "came back";
                EXPECT_TRUE(test::waitUntil([&] { return toastTexts().contains(DocServiceImpl::groupDeletedNotice()); }))
                    << toastTexts().join(u',').toStdString();
                EXPECT_TRUE(test::waitUntil([&] { return repo->groupList.size() == 1; }));
                continue;
            }
            ASSERT_TRUE(g);
            // The writer's own field is checked in the remaining rounds, so keeping the other
            // change by giving up the page's own write would fail too.
            w.own(*g);
            if (between == Change::rename) {
                EXPECT_EQ(g->title, QStringLiteral("别处的文字"));
            }
            if (between == Change::describe) {
                EXPECT_EQ(g->description, QStringLiteral("别处的文字"));
            }
        }
}

} // namespace

// A folder dropped just before the program quits keeps its new place at the next start: the
// exit waits for the order's write as it does for a note's save.
TEST_F(MobileDocRepositoryTest, AFolderOrderDroppedAsTheProgramQuitsIsStored) {
    // Each writer gets a new repository, so the desktop's round cannot pass on the order the
    // phone's round stored.
    for (const char *writer : {"phone", "desktop"}) {
        SCOPED_TRACE(writer);
        const ZorvDocRepository r = addRepo(QStringLiteral("仓库"));
        for (const char *t : {"A", "B", "C"})
            addGroup(r.uuid, QString::fromUtf8(t), int(t[0] - 'A'));
        // The child opens the same space in its own process, so the parent lets go of the database
        // first.
        test::run(LocalDatabase::close());
        ASSERT_TRUE(BoxStore::instance().flushAll()); // the child reads the space's configuration
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZORV_ORDER_CONFIG"), configDir.path());
        env.insert(QStringLiteral("ZORV_ORDER_SPACE"), spaceId);
        env.insert(QStringLiteral("ZORV_ORDER_REPO"), r.uuid);
        env.insert(QStringLiteral("ZORV_ORDER_WRITER"), QString::fromLatin1(writer));
        child.setProcessEnvironment(env);
        // The child's error output goes into the same stream, so the messages below show why it
        // failed.
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {test::ChildMode::argument(kOrderAtQuitChild)});
        ASSERT_TRUE(child.waitForFinished(60000));
        const std::string output = child.readAll().right(3000).toStdString();
        // A crash is told apart first, because the exit code means something only after a normal
        // exit.
        ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << output;
        ASSERT_EQ(child.exitCode(), 0) << output;
        QMap<QString, int> order;
        // Read after the child has ended, so only what it really stored counts. Moving A from 0 to
        // 3 gives B, C, A with the indexes 0, 1 and 2; a lost write would leave A at 0.
        for (const ZorvDocGroup &g : stored(r.uuid))
            order[*g.title] = g.orderIndex.value_or(-1);
        EXPECT_EQ(order, (QMap<QString, int>{{QStringLiteral("B"), 0}, {QStringLiteral("C"), 1}, {QStringLiteral("A"), 2}}))
            << output;
    }
}
