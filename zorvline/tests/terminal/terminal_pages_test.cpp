/*
 * Runs the terminal list, the full-screen page and the status bar's terminal button against real
 * shells and a local task database. A case usually starts its shells first, waits until the link
 * state manager reports them connected, then puts a page into one shared window and drives it with
 * key presses and clicks. The id joins the two sides: a terminal whose id is a task item's uuid is
 * shown with that item's names. Shells, refreshes and focus changes finish in their own time, so
 * expectations often wait for a state before reading it. Pages must be gone before the base
 * fixture checks that its terminals were freed.
 */
#include "terminal_fixture.h"

#include "core/navigation/navigation_helper.h"
#include "core/route/routes.h"
#include "core/space/space_config_service.h"
#include "core/space/space_util.h"
#include "features/task/service/task_service.h"
#include "features/terminal/desktop/full_screen/terminal_full_screen_controller.h"
#include "features/terminal/desktop/full_screen/terminal_full_screen_view.h"
#include "features/terminal/desktop/list/terminal_list_controller.h"
#include "features/terminal/desktop/list/terminal_list_page.h"
#include "features/terminal/desktop/terminal_emulator_view.h"
#include "features/terminal/desktop/terminal_pages.h"
#include "features/terminal/desktop/terminal_view.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text.h"
#include "parts/nav/desktop_page_wrapper.h"
#include "shell/status_bar/global_status_bar.h"
#include "parts/nav/pinned_view.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/local_task_service.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/secret_store.h"

#include <QFileInfo>

#include <QLineEdit>
#include <QTest>

namespace zorv::test {
namespace {

// Terminals over a real space database of the test's own (the current space).
class TerminalPagesTest : public TerminalFixture {
protected:
    // The base goes first because it resets and opens the configuration store. A space is then
    // added before it is made current, and its id is kept for the task helpers.
    void SetUp() override {
        TerminalFixture::SetUp();
        SecretStore::setInstance(std::make_shared<MemorySecretStore>());
        spaceId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        SpaceConfig config;
        config.uuid = spaceId;
        config.storagePath = spaceDir.path();
        run(SpaceConfigService::instance().addConfig(config));
        run(SpaceConfigService::instance().updateCurrentSpace(spaceId));
        DesktopPageWrapper::installGlobalStatusBar();
        installTerminalPages();
        window.resize(1200, 800);
        window.show();
        window.activateWindow();
        // Qt gives keyboard focus only inside an active window, so the focus and Escape checks
        // depend on these two waits. A fatal failure here skips the case's body, but TearDown
        // still runs.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // Views go before the base TearDown, which drops its hold on the controllers and waits for
    // each to be destroyed. The guarded pointer is null if the case already deleted its page, and
    // deleting null does nothing. The database closes last.
    void TearDown() override {
        delete page;
        // Direct children only: deleting one also deletes its own children, so a recursive list
        // would hold pointers that die during the loop.
        qDeleteAll(window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
        pump(std::chrono::milliseconds(20));
        TerminalFixture::TearDown();
        run(LocalDatabase::close());
    }
    ZorvTask addTask(const QString &name) {
        ZorvTask t;
        t.name = name;
        // Returns the task as the service hands it back, since its uuid is what addItem links to.
        return run(TaskService::get(spaceId).createTask(t));
    }
    ZorvTaskNode addItem(const ZorvTask &task, const QString &name) {
        ZorvTaskNode n;
        n.name = name;
        n.taskId = task.uuid;
        return run(TaskService::get(spaceId).createTaskNode(n));
    }
    // A started, connected terminal of the id, working in `dir` when given.
    TerminalController &runningTerminal(const QString &id, std::optional<QString> dir = std::nullopt) {
        TerminalController &c = newTerminal(id);
        startShell(c, TerminalType::sh, dir);
        // EXPECT rather than ASSERT: a fatal assertion returns without a value, which a function
        // returning a reference can't do.
        EXPECT_TRUE(waitUntil([&] { return TerminalLinkStateManager::instance().isConnected(id); }));
        return c;
    }
    // Shows the list as the case's page and waits for its first counted refresh, so that callers
    // can read cards at once. The controller becomes a child of the list and the list a child of
    // the window, so deleting the page frees both.
    TerminalListPage *showList() {
        auto *controller = new TerminalListController;
        auto *list = new TerminalListPage(controller);
        controller->setParent(list);
        list->setParent(&window);
        list->setGeometry(0, 0, 1200, 800);
        list->show();
        page = list;
        waitUntil([&] { return controller->refreshCount() > 0; });
        pump(std::chrono::milliseconds(20));
        return list;
    }
    // Reads the controller's items, not the card widgets. Comparing the result with a one-element
    // list therefore also proves that nothing else matched.
    static QStringList cardIds(TerminalListPage *list) {
        QStringList ids;
        for (const TerminalItem &i : list->listController()->terminalItems)
            ids << i.terminalId;
        return ids;
    }

    QTemporaryDir spaceDir;
    QString spaceId;
    QWidget window;
    QPointer<QWidget> page;
};

// No path and an empty path both give the prefixed id, "终端 t1". A path ending in a separator has
// an empty last piece and gives the bare id, "t1". Both separators count within one path, so
// "mixed\dir/last" ends in "last".
TEST(TerminalName, TheLastPieceOfTheDirectoryAtSlashOrBackslash) {
    const struct {
        std::optional<QString> path;
        const char *name;
    } cases[] = {
        {std::nullopt, "终端 t1"},
        {QStringLiteral(""), "终端 t1"},
        {QStringLiteral("/home/ann/projects/zorv"), "zorv"},
        {QStringLiteral("C:\\Users\\ann\\work"), "work"},
        {QStringLiteral("/home/ann/mixed\\dir/last"), "last"},
        {QStringLiteral("/home/ann/trailing/"), "t1"},
        {QStringLiteral("/"), "t1"},
    };
    for (const auto &k : cases)
        EXPECT_EQ(TerminalListController::_getTerminalName(QStringLiteral("t1"), k.path), QString::fromUtf8(k.name))
            << k.path.value_or(QStringLiteral("(none)")).toStdString();
    // Widths are cut to kMaxContentWidth first, as on the page. An uncut 1500 already gives 3
    // columns, so the 2 expected for 1920 and 2100 rests on that cap.
    for (double width : {320.0, 959.0, 1400.0, 1440.0, 1920.0, 2100.0})
        EXPECT_EQ(TerminalListPage::columnsForWidth(std::min<double>(width, TerminalListPage::kMaxContentWidth)), 2);
    EXPECT_EQ(TerminalListPage::columnsForWidth(1500), 3);
    EXPECT_EQ(TerminalListPage::columnsForWidth(5000), 4);
}

TEST_F(TerminalPagesTest, TheListShowsConnectedTerminalsWithTheirTaskItemsAndSearches) {
    const ZorvTask task = addTask(QStringLiteral("Release ABC"));
    const ZorvTaskNode item = addItem(task, QStringLiteral("构建"));
    QTemporaryDir work;
    // Using the item's uuid as the terminal's id is what ties this card to the task.
    runningTerminal(item.uuid);
    TerminalController &plain = runningTerminal(QStringLiteral("default-") + QUuid::createUuid().toString(QUuid::WithoutBraces), work.path());
    // A terminal without a folder is named "终端 <id>": the search for "abc" below must not find
    // it in a random id.
    QString exitedId;
    do
        exitedId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    while (exitedId.contains(u"abc"));
    TerminalController &exited = runningTerminal(exitedId);
    type(exited, QStringLiteral("exit 0"));
    // The pty object stays after the shell exits by itself; only its running state changes. That
    // separates this terminal from the one closed below.
    ASSERT_TRUE(waitUntil([&] { return exited.pty() && !exited.pty()->isRunning(); }));
    TerminalController &closed = runningTerminal(QUuid::createUuid().toString(QUuid::WithoutBraces));
    closed.close();
    // A start in a missing folder is expected to fail, so connect is called directly; startShell
    // would insist on a pty and a prompt.
    TerminalController &failed = newTerminal();
    failed.setTerminalType(TerminalType::sh);
    failed.connect(home.path() + QStringLiteral("/missing"));
    ASSERT_TRUE(waitUntil([&] { return terminalText(failed.terminal).contains(QStringLiteral("Please try")); }));

    TerminalListPage *list = showList();
    const QStringList ids = cardIds(list);
    EXPECT_TRUE(ids.contains(item.uuid));
    EXPECT_TRUE(ids.contains(plain.terminalId));
    EXPECT_TRUE(ids.contains(exited.terminalId)); // exited by itself: still connected
    EXPECT_FALSE(ids.contains(closed.terminalId));
    EXPECT_FALSE(ids.contains(failed.terminalId));
    // The checks inside run only for matching ids. The contains checks above are what keep this
    // loop from passing with nothing compared.
    for (const TerminalItem &i : list->listController()->terminalItems) {
        if (i.terminalId == item.uuid) {
            EXPECT_EQ(i.taskId, task.uuid);
            EXPECT_EQ(i.taskName, u"Release ABC");
            EXPECT_EQ(i.taskNodeName, u"构建");
            EXPECT_EQ(terminalCardBreadcrumb(i), u"任务 / 终端 / 构建");
        }
        if (i.terminalId == plain.terminalId) {
            EXPECT_EQ(i.taskId, QString());
            // Without a task item, the last crumb falls back to the working folder's name.
            EXPECT_EQ(terminalCardBreadcrumb(i), QStringLiteral("任务 / 终端 / ") + QFileInfo(work.path()).fileName());
        }
    }
    EXPECT_EQ(list->columnCount(), 2);
    EXPECT_EQ(list->cards().size(), ids.size());

    // "abc" finds the task named "Release ABC".
    QTest::keyClicks(list->searchField()->edit(), QStringLiteral("abc"));
    // Keys arrive one at a time, so lists for "a" and "ab" may appear on the way; waiting for the
    // exact final list skips them. The match ignores case.
    ASSERT_TRUE(waitUntil([&] { return cardIds(list) == QStringList{item.uuid}; })) << cardIds(list).join(',').toStdString();
    list->listController()->clearSearch();
    // The search removed the plain terminal's card, so the full list must be back before that card
    // is looked up.
    ASSERT_TRUE(waitUntil([&] { return cardIds(list).size() == ids.size(); }));

    // Closing a terminal in its card refreshes the list, and the card goes.
    QWidget *card = list->findChild<QWidget *>(QStringLiteral("TerminalCard_") + plain.terminalId);
    ASSERT_NE(card, nullptr);
    auto *view = card->findChild<TerminalView *>();
    ASSERT_TRUE(waitUntil([&] { return view->floatingButton(QStringLiteral("关闭")) != nullptr; }));
    QTest::mouseClick(view->floatingButton(QStringLiteral("关闭")), Qt::LeftButton);
    // The item leaves the controller's list and the widget goes separately, hence two waits. The
    // card and view pointers must not be used after the click.
    EXPECT_TRUE(waitUntil([&] { return !cardIds(list).contains(plain.terminalId); }));
    EXPECT_TRUE(waitUntil([&] { return !list->findChild<QWidget *>(QStringLiteral("TerminalCard_") + plain.terminalId); }));
}

TEST_F(TerminalPagesTest, AtThreeHundredTwentyTheListFitsTheWidthWithTheMenuOnlyOnItsCards) {
    runningTerminal(QUuid::createUuid().toString(QUuid::WithoutBraces));
    runningTerminal(QUuid::createUuid().toString(QUuid::WithoutBraces));
    TerminalListPage *list = showList();
    ASSERT_EQ(list->cards().size(), 2);
    window.resize(320, 320);
    // The list is sized by hand along with the window, since showList places it with a fixed
    // geometry and no layout.
    list->setGeometry(0, 0, 320, 320);
    pump(std::chrono::milliseconds(50));
    // Global coordinates let widgets at different depths be compared. This rectangle hides the
    // fixture's page member for the rest of the case.
    const QRect page(list->mapToGlobal(QPoint(0, 0)), list->size());
    auto inside = [&](QWidget *w) {
        const QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
        // QRect's right edge is left + width - 1, so a 320 wide page at x 0 ends at 319. Both
        // sides count alike, so equality still means inside.
        return r.left() >= page.left() && r.right() <= page.right();
    };
    EXPECT_TRUE(inside(list->searchField())) << list->searchField()->width();
    EXPECT_EQ(list->columnCount(), 2);
    for (QWidget *card : list->cards()) {
        EXPECT_TRUE(inside(card)) << card->geometry().x() << "+" << card->width();
        auto *view = card->findChild<TerminalView *>();
        ASSERT_TRUE(waitUntil([&] { return view->floatingButton(QStringLiteral("更多选项")) != nullptr; }));
        pump(std::chrono::milliseconds(20));
        // Too narrow for four buttons: the menu alone, which holds every action, inside the card.
        EXPECT_TRUE(view->floatingButton(QStringLiteral("更多选项"))->isVisibleTo(view));
        // isVisibleTo asks whether the button would show if the view did, so it reports the
        // button's own hiding and not the state of the window.
        EXPECT_FALSE(view->floatingButton(QStringLiteral("全屏"))->isVisibleTo(view));
        EXPECT_TRUE(inside(view->floatingActions()));
    }
    // Wide again: the whole row comes back.
    window.resize(1200, 800);
    list->setGeometry(0, 0, 1200, 800);
    pump(std::chrono::milliseconds(50));
    auto *view = list->cards().first()->findChild<TerminalView *>();
    EXPECT_TRUE(view->floatingButton(QStringLiteral("全屏"))->isVisibleTo(view));
    EXPECT_EQ(list->searchField()->width(), TerminalListPage::kSearchWidth);
}

TEST_F(TerminalPagesTest, ItemsBeyondTheFirst500AreFoundAndTheNewestRefreshWins) {
    const ZorvTask task = addTask(QStringLiteral("Big task"));
    const ZorvTaskNode old = addItem(task, QStringLiteral("最早的任务项"));
    // 510 newer items, so the terminal's item is not among the first 500 of the list query.
    QList<ZorvTaskNode> many;
    for (int i = 0; i < 510; ++i) {
        ZorvTaskNode n;
        n.name = QStringLiteral("item %1").arg(i);
        n.taskId = task.uuid;
        // Item 0 is dated 1 second ahead and item 509 about 1.5 seconds ahead, so all of them are
        // newer than the terminal's item.
        n.createTime = Moment::fromMillisecondsSinceEpoch(Moment::now().millisecondsSinceEpoch() + 1000 + i);
        many.append(n);
    }
    const QString db = run(SpaceUtil::getDatabasePath(spaceId));
    run(LocalZorvTaskService::getInstance(db).batchInsertTaskNodes(many));
    // 511 items are stored, so an answer of at most 500 shows that the query is cut. Without that
    // cut the case would prove nothing about older items.
    ASSERT_FALSE(run(TaskService::get(spaceId).queryTaskNodeList(QString(), QString())).size() > 500);
    runningTerminal(old.uuid);
    TerminalController &other = runningTerminal(QUuid::createUuid().toString(QUuid::WithoutBraces));

    TerminalListPage *list = showList();
    TerminalListController *c = list->listController();
    ASSERT_TRUE(waitUntil([&] { return cardIds(list).contains(old.uuid); }));
    for (const TerminalItem &i : c->terminalItems)
        if (i.terminalId == old.uuid) {
            EXPECT_EQ(i.taskNodeName, u"最早的任务项");
        }

    // Two refreshes overlap: the list ends up matching the later search text.
    const int before = c->refreshCount();
    c->setSearchText(QStringLiteral("最早"));
    // The first 8 characters of the id are enough to match, because a terminal without a folder
    // carries its id in its name.
    c->setSearchText(other.terminalId.left(8));
    ASSERT_TRUE(waitUntil([&] { return c->refreshCount() > before; }));
    // Leaves time for the overtaken refresh to arrive late and spoil the list, if it could.
    pump(std::chrono::milliseconds(200));
    EXPECT_EQ(cardIds(list), QStringList{other.terminalId});
    // Two searches, one counted refresh: from 1 the count must reach 2, not 3, so the overtaken
    // one is not counted.
    EXPECT_EQ(c->refreshCount(), before + 1);

    // The full-screen page finds the item too.
    TerminalFullScreenController full(old.uuid);
    auto *view = new TerminalFullScreenView(&full);
    view->setParent(&window);
    view->show();
    ASSERT_TRUE(waitUntil([&] { return full.taskNode.has_value(); }));
    EXPECT_EQ(view->nameCrumb()->text(), u"最早的任务项");
    // The view uses the controller on this stack frame, so it must go before the case returns;
    // TearDown would be too late.
    delete view;
}

TEST_F(TerminalPagesTest, FullScreenTakesEscapeOnlyWithTheFocusInside) {
    QTemporaryDir work;
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    TerminalController &terminal = runningTerminal(id, work.path());
    // cat -v prints control characters visibly, so an Escape that reached the shell would show up
    // as ^[.
    type(terminal, QStringLiteral("cat -v"));
    page = buildTerminalFullScreenPage(id);
    page->setParent(&window);
    page->setGeometry(0, 0, 1200, 800);
    page->show();
    auto *view = static_cast<TerminalFullScreenView *>(page.data());
    ASSERT_TRUE(waitUntil([&] { return view->emulatorView() != nullptr; }));
    // No item with that id: the terminal's name is the last crumb.
    ASSERT_TRUE(waitUntil([&] { return view->fullScreenController()->taskNode.has_value(); }));
    // taskNode gets a value even when no item has the id, so the wait above marks the end of the
    // lookup rather than a find.
    EXPECT_EQ(view->nameCrumb()->text(), QFileInfo(work.path()).fileName());
    ASSERT_TRUE(waitUntil([&] { return view->emulatorView()->hasFocus(); }));
    EXPECT_TRUE(view->fullScreenController()->isEscapeHandlerRegistered());

    // Focus elsewhere: the page does not listen for Escape.
    auto *outside = new QLineEdit(&window);
    outside->setGeometry(0, 0, 10, 10);
    outside->show();
    // The line edit is a sibling of the page, so focus leaves the page's whole widget tree.
    outside->setFocus();
    pump(std::chrono::milliseconds(20));
    EXPECT_FALSE(view->fullScreenController()->isEscapeHandlerRegistered());

    // Focus inside: Escape leaves the page and never reaches the shell.
    view->emulatorView()->setFocus();
    pump(std::chrono::milliseconds(20));
    EXPECT_TRUE(view->fullScreenController()->isEscapeHandlerRegistered());
    QTest::keyClick(view->emulatorView(), Qt::Key_Escape);
    QTest::keyClicks(view->emulatorView(), QStringLiteral("qz7"));
    QTest::keyClick(view->emulatorView(), Qt::Key_Return);
    // The text shows twice, once as the terminal's echo and once as cat's output. It was typed
    // after Escape, so once it is back, a leaked Escape would already be visible and the next
    // check means something.
    EXPECT_TRUE(waitUntil([&] { return terminalText(terminal.terminal).count(QStringLiteral("qz7")) >= 2; }));
    EXPECT_FALSE(terminalText(terminal.terminal).contains(QStringLiteral("^[")));
    delete page;
    pump(std::chrono::milliseconds(20));
    // The fixture still holds the controller, so this tests that deleting the page does not end
    // the shell.
    EXPECT_TRUE(terminal.pty() && terminal.pty()->isRunning()); // leaving keeps the shell
}

TEST_F(TerminalPagesTest, TheRoutesBuildTheirPages) {
    page = buildDesktopTerminalPage(QStringLiteral("default"));
    page->setParent(&window);
    page->show();
    pump(std::chrono::milliseconds(50));
    auto *view = page->findChild<TerminalView *>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->terminalController()->terminalId, u"default");
    // The member tracks one page at a time, so the first is deleted before the pointer is reused.
    delete page;
    // A full-screen page of a terminal never started has no start button.
    page = buildTerminalFullScreenPage(QStringLiteral("never-started"));
    page->setParent(&window);
    page->show();
    auto *full = static_cast<TerminalFullScreenView *>(page.data());
    ASSERT_TRUE(waitUntil([&] { return full->uninitializedState() != nullptr; }));
    EXPECT_TRUE(full->uninitializedState()->findChild<DesktopText *>()->text() == u"终端未启动");
    EXPECT_EQ(full->findChild<TerminalView *>(), nullptr);
}

// The status bar's terminal button shows the list alone over the page, not a second page with
// its own title and status bar inside the window; the next press hides it again.
TEST_F(TerminalPagesTest, TheStatusBarsTerminalButtonTogglesTheListOverThePage) {
    // The host is set outside this fixture, so the case clears it again at its end.
    PinnedView::installNavigationHost();
    page = buildDesktopTerminalPage(QStringLiteral("default"));
    page->setParent(&window);
    page->setGeometry(0, 0, 1200, 800);
    page->show();
    pump(std::chrono::milliseconds(50));
    auto *frame = page->findChild<DesktopPageWrapper *>();
    ASSERT_NE(frame, nullptr);
    auto *status = qobject_cast<GlobalStatusBar *>(frame->statusBar());
    ASSERT_TRUE(status && status->terminalButton());
    // Counts the frames below the page. The page's own frame is the one expected; a second would
    // mean the pinned list brought its own.
    auto wrappers = [&] { return page->findChildren<DesktopPageWrapper *>().size(); };
    // The second round shows that opening again after hiding does not leave two lists in the
    // pinned view.
    for (int round = 0; round < 2; ++round) {
        QTest::mouseClick(status->terminalButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return frame->isPinnedViewShown() && frame->pinnedView()->findChild<TerminalListPage *>(); }))
            << round;
        pump(std::chrono::milliseconds(20));
        EXPECT_EQ(wrappers(), 1) << "a page frame inside the pinned view, round " << round;
        EXPECT_EQ(frame->pinnedView()->findChildren<TerminalListPage *>().size(), 1);
        QTest::mouseClick(status->terminalButton(), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return !frame->isPinnedViewShown(); })) << round;
    }
    NavigationHelper::setPinnedViewHost({});
}

} // namespace
} // namespace zorv::test
