// The AI team page on screen over a real agent database: the route's "tab" and
// "sessionId", going back and forward, the route built again, the status bar,
// the sidebar sections with their tiles (made only around the visible part) and menu,
// and the new-session dialog.
#include "team_page_fixture.h"

#include "core/route/routes.h"
#include "features/ai/ui/session_list/session_list_controller.h"
#include "features/ai/ui/desktop_ai_team_style.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "features/ai/desktop/employee/desktop_ai_employee_page.h"
#include "features/ai/desktop/employee/message_tab/list/new_session_dialog.h"
#include "features/ai/desktop/employee/message_tab/list/session_list_view.h"
#include "kit/layout/lazy_row_column.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_menu.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text.h"
#include "parts/nav/desktop_page_wrapper.h"
#include "zorvpilot/agent/entity/agent_message.h"
#include "zorvpilot/agent/notification/agent_notification_hub.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::team_test;

namespace {

// Runs the page inside a real router and window. Opening goes through the route history, whose
// navigate hook calls the router, so back and forward leave and rebuild the page by the same path
// as a first visit.
class TeamPageViewTest : public TeamPageTest {
protected:
    void SetUp() override {
        TeamPageTest::SetUp();
        DesktopAiEmployeePage::registerRoutes();
        DesktopPageWrapper::installGlobalStatusBar();
        // Starts on another route, so that no team page exists until a case opens one and can seed
        // the database first.
        router = std::make_unique<Router>(QStringLiteral("/note"));
        router->setCurrentSpaceIdProvider([this] { return spaceId; });
        window = std::make_unique<kit_test::KitWindow>(QSize(1280, 800));
        auto *box = new QVBoxLayout(&window->window);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(router->view(&window->window));
        // The hook captures the fixture and uses its router, so it is removed at the start of
        // TearDown, before the router goes. A missing extra is passed on as an invalid QVariant,
        // not as an empty map.
        GlobalRouteHistoryService::instance().setNavigate(
            [this](QWidget *, const QString &location, const std::optional<QVariantMap> &extra) {
                router->go(location, extra ? QVariant(*extra) : QVariant());
            });
    }
    void TearDown() override {
        GlobalRouteHistoryService::instance().setNavigate({});
        // The router's view was created inside this window, so the window and the page in it go
        // first, then the router, and after that the base fixture closes the database the page was
        // reading.
        window.reset();
        router.reset();
        TeamPageTest::TearDown();
    }
    // Looked up anew on each call because navigation replaces the page. It is null while another
    // route is shown, and controller() passes that null on.
    DesktopAiEmployeePage *page() const { return qobject_cast<DesktopAiEmployeePage *>(router->view()->currentPage()); }
    DesktopAiEmployeeController *controller() const { return page() ? page()->pageController() : nullptr; }
    // Needs the team page to be shown: neither the controller nor its tab is checked for null
    // here.
    SessionListController *sessions() const { return controller()->messageTabController()->sessionListController(); }
    // Opens the page and waits for its first list.
    DesktopAiEmployeePage *open(const QString &location, const QVariant &extra = QVariant()) {
        // An invalid extra becomes no extra at all, so a case can open the bare route as well as
        // one with parameters.
        GlobalRouteHistoryService::instance().push(&window->window, NavigationHelper::createPageItem(location,
            extra.isValid() ? std::optional<QVariantMap>(extra.toMap()) : std::nullopt));
        // page() is tested first because sessions() would dereference null while the page is not
        // there yet.
        EXPECT_TRUE(test::waitUntil([&] { return page() && sessions()->completedRefreshes() >= 1; }));
        window->settle();
        return page();
    }
    // Reads the tiles that exist, not the rows that are listed. For a short list these are the
    // same; a long one has tiles just around its visible part, where shownIds() gives the full
    // list.
    QStringList tileNames(SessionListView *section) const {
        QStringList out;
        for (auto *t : section->tiles())
            out << t->displayName();
        return out;
    }
    std::unique_ptr<Router> router;
    std::unique_ptr<kit_test::KitWindow> window;
};

} // namespace

TEST_F(TeamPageViewTest, TheRoutesTabIsTakenOnlyAsAnInteger) {
    struct Case {
        QVariant tab;
        int shown;
        QString crumb;
    };
    // The text "2" is not converted, so it falls back to tab 0, while the 64-bit 3 counts as an
    // integer and opens tab 3.
    const Case cases[] = {{QVariant(2), 2, "技能"}, {QVariant(QStringLiteral("2")), 0, "会话"}, {QVariant(3LL), 3, "项目"}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.tab.toString().toStdString());
        // Leaves the team page so that the next open builds a new one. Going to the same route
        // while it is shown would keep its current tab, as the end of this test demonstrates.
        router->go(QStringLiteral("/note"));
        open(QStringLiteral("/ai/employee"), QVariantMap{{QStringLiteral("tab"), k.tab}});
        ASSERT_TRUE(page());
        EXPECT_EQ(controller()->currentTab, k.shown);
        EXPECT_EQ(page()->breadcrumbTitles(), (QStringList{QStringLiteral("AI 团队"), k.crumb}));
        ASSERT_TRUE(page()->wrapper()->statusBar());
        QStringList shown;
        // The search goes through children at any depth, so the checks ask for the two titles
        // among the texts and not for an exact list.
        for (auto *t : page()->wrapper()->statusBar()->findChildren<DesktopText *>())
            shown << t->text();
        EXPECT_TRUE(shown.contains(QStringLiteral("AI 团队"))) << shown.join(',').toStdString();
        EXPECT_TRUE(shown.contains(k.crumb)) << shown.join(',').toStdString();
    }
    // Built again while shown: the shown tab stays.
    controller()->switchTab(1);
    DesktopAiEmployeePage *shown = page();
    // This goes straight to the router, not through the history. The extra asks for tab 2, yet tab
    // 1, chosen just before, has to survive in the same page object.
    router->go(QStringLiteral("/ai/employee"), QVariantMap{{QStringLiteral("tab"), 2}});
    EXPECT_EQ(page(), shown);
    EXPECT_EQ(controller()->currentTab, 1);
    window->settle();
    EXPECT_EQ(page()->breadcrumbTitles().last(), QStringLiteral("员工"));
}

TEST_F(TeamPageViewTest, SessionIdFromTheQueryOrTheExtraRestoresAndBackAndForwardReopen) {
    installFakeChatSlots();
    const auto a = addEmployee(QStringLiteral("翻译助手"));
    const auto b = addEmployee(QStringLiteral("代码助手"));
    addSession(a.uuid, Moment::now().addSeconds(-10));
    addSession(b.uuid, Moment::now().addSeconds(-5));

    open(QStringLiteral("/ai/employee?sessionId=") + a.uuid);
    // open() returns after the first list load, and restoring the conversation may end later than
    // that, hence a second wait.
    EXPECT_TRUE(test::waitUntil([&] { return sessions()->selectedSessionId() == a.uuid; }));
    ASSERT_FALSE(fakeChats().isEmpty());
    EXPECT_EQ(fakeChats().last()->sessionId, a.uuid);

    // Through the extra map, after the first frame.
    router->go(QStringLiteral("/note"));
    open(QStringLiteral("/ai/employee"), QVariantMap{{QStringLiteral("sessionId"), b.uuid}});
    EXPECT_TRUE(test::waitUntil([&] { return sessions()->selectedSessionId() == b.uuid; }));

    // Choosing a conversation keeps its id in the history entry; back and forward reopen it.
    controller()->selectSession(a.uuid);
    // This entry was opened with b's id. Choosing a replaces it, so the way back below must lead
    // to a and not to the id the route was first opened with.
    EXPECT_EQ(currentParams().value(QStringLiteral("sessionId")), a.uuid);
    GlobalRouteHistoryService::instance().push(&window->window, NavigationHelper::createPageItem(QStringLiteral("/note")));
    // Checked without waiting: the page must already be gone when push returns.
    EXPECT_FALSE(page());
    // The page is built again here, so the conversation must come from the id kept in the history
    // entry and not from a controller that survived.
    GlobalRouteHistoryService::instance().goBack(&window->window);
    EXPECT_TRUE(test::waitUntil([&] { return page() && sessions()->selectedSessionId() == a.uuid; }));
    GlobalRouteHistoryService::instance().goForward(&window->window);
    EXPECT_FALSE(page());
    GlobalRouteHistoryService::instance().goBack(&window->window);
    EXPECT_TRUE(test::waitUntil([&] { return page() && sessions()->selectedSessionId() == a.uuid; }));
    // Each reopening makes another chat, so the one on screen is the last recorded.
    EXPECT_EQ(fakeChats().last()->sessionId, a.uuid);
}

TEST_F(TeamPageViewTest, SidebarSectionsTilesAndTheirMenu) {
    const Moment now = Moment::now();
    const auto a = addEmployee(QStringLiteral("翻译助手"));
    const auto b = addEmployee(QStringLiteral("代码助手（负责后端服务与数据库迁移的超长名字）"));
    const auto c = addEmployee(QStringLiteral("周报助手"));
    addSession(a.uuid, now.addSeconds(-30));
    addSession(b.uuid, now.addSeconds(-20));
    addSession(c.uuid, now.addSeconds(-10));
    // The counts sit on both sides of the badge's limit: 99 is written out, 120 becomes "99+", and
    // the third employee, without a summary, shows no badge text. The blanks around the content
    // must be trimmed in the preview.
    addSummary(a.uuid, QStringLiteral("  译文已经完成  "), now.addSeconds(-30), 99);
    addSummary(b.uuid, QStringLiteral("迁移脚本"), now.addSeconds(-20), 120);
    addSession(QStringLiteral("gone"), now.addSeconds(-40)); // an employee no longer listed

    DesktopAiEmployeePage *p = open(QStringLiteral("/ai/employee"));
    ASSERT_TRUE(p);
    // No pinned conversation: the whole section is hidden, header included.
    EXPECT_FALSE(p->pinnedSection()->isVisible());
    EXPECT_TRUE(p->sessionSection()->isVisible());
    // Three employees and the conversation whose employee is gone make four; an unknown employee
    // does not drop its conversation from the list.
    EXPECT_EQ(tileNames(p->sessionSection()).size(), 4);
    QHash<QString, SessionPreviewTile *> byId;
    for (auto *t : p->sessionSection()->tiles())
        byId[t->sessionId()] = t;
    EXPECT_EQ(byId[a.uuid]->unreadText(), QStringLiteral("99"));
    EXPECT_EQ(byId[b.uuid]->unreadText(), QStringLiteral("99+"));
    EXPECT_EQ(byId[c.uuid]->unreadText(), QString());
    EXPECT_EQ(byId[a.uuid]->previewText(), QStringLiteral("译文已经完成"));
    EXPECT_TRUE(byId[b.uuid]->nameText()->isElided());
    EXPECT_TRUE(byId[a.uuid]->showsOnlineDot());
    // The unknown employee: its title and a primary avatar; the online dot follows its id.
    auto *gone = qobject_cast<DesktopAiTeamAvatar *>(byId[QStringLiteral("gone")]->avatar());
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->accent(), DesktopLayoutTokens::primaryColor(currentDesktopTheme()));
    EXPECT_FALSE(byId[QStringLiteral("gone")]->showsOnlineDot());

    // Selecting a tile: the selected colours.
    window->click(byId[c.uuid]);
    EXPECT_EQ(sessions()->selectedSessionId(), c.uuid);
    EXPECT_EQ(controller()->currentTab, 0);
    window->settle();
    // Found by id again instead of through byId, so this check does not depend on whether
    // selecting kept the widget or made a new one.
    SessionPreviewTile *selected = nullptr;
    for (auto *t : p->sessionSection()->tiles())
        if (t->sessionId() == c.uuid)
            selected = t;
    ASSERT_TRUE(selected);
    EXPECT_TRUE(selected->isSelected());
    EXPECT_EQ(selected->backgroundColor(), DesktopLayoutTokens::neutralSurfacePressedColor(currentDesktopTheme()));
    EXPECT_EQ(selected->nameText()->textStyle().color, DesktopLayoutTokens::primaryStrongColor(currentDesktopTheme()));

    // The menu pins: the conversation moves to the pinned section, whose menu then unpins.
    SessionPreviewTile *tileA = nullptr;
    for (auto *t : p->sessionSection()->tiles())
        if (t->sessionId() == a.uuid)
            tileA = t;
    ASSERT_TRUE(tileA);
    const QPoint at = window->centreOf(tileA);
    // The pointer is moved there first, and the right click goes to the window at that point, so
    // the tile receives it through ordinary hit testing.
    window->moveTo(at);
    QTest::mouseClick(window->handle(), Qt::RightButton, {}, at);
    window->settle();
    auto *menu = kit_test::shownInPopups<DesktopPopupMenuCard>(window->window);
    ASSERT_TRUE(menu);
    QStringList labels;
    for (const auto &e : menu->entries())
        labels << e.label;
    // The order matters to what follows: the click below takes row 0, which has to be the pin
    // entry.
    EXPECT_EQ(labels, (QStringList{"置顶", "标记为已读", "删除会话"}));
    EXPECT_GE(menu->width(), 150);
    for (QWidget *row : menu->rows())
        EXPECT_EQ(row->height(), 34);
    window->click(menu->rows()[0]);
    // The pin reaches the sections later than the click, so the test waits for the tile to show up
    // there. The other section drops from four to three.
    EXPECT_TRUE(test::waitUntil([&] { return tileNames(p->pinnedSection()) == QStringList{QStringLiteral("翻译助手")}; }));
    EXPECT_TRUE(p->pinnedSection()->isVisible());
    EXPECT_EQ(tileNames(p->sessionSection()).size(), 3);

    // The sidebar search sends the trimmed text to the list.
    QLineEdit *edit = p->searchField()->edit();
    edit->setFocus();
    kit_test::typeText(edit, QStringLiteral(" 周报 "));
    EXPECT_TRUE(test::waitUntil([&] { return tileNames(p->sessionSection()) == QStringList{QStringLiteral("周报助手")}; }));
    EXPECT_EQ(edit->text(), QStringLiteral(" 周报 ")); // the field keeps what was typed
    // The pinned 翻译助手 does not match 周报, so its section is left empty and hides, just as it did
    // before anything was pinned.
    EXPECT_FALSE(p->pinnedSection()->isVisible());
    window->click(p->searchField()->clearButton());
    // Clearing brings back three and not four, because the pinned conversation stays in the other
    // section.
    EXPECT_TRUE(test::waitUntil([&] { return tileNames(p->sessionSection()).size() == 3; }));

    // Folding the conversations section keeps its header and its create button.
    controller()->toggleSessionSection();
    window->settle();
    // A folded section gives up its tiles altogether, while the button for a new conversation must
    // remain within reach.
    EXPECT_TRUE(p->sessionSection()->tiles().isEmpty());
    EXPECT_TRUE(p->sessionSection()->createButton()->isVisible());
}

TEST_F(TeamPageViewTest, NewSessionDialogSearchesAndReusesAConversation) {
    installFakeChatSlots();
    const auto a = addEmployee(QStringLiteral("Translator"), QStringLiteral("translates documents"));
    // The blank in the name and the description made of blanks serve the one-space keyword below.
    const auto b = addEmployee(QStringLiteral("代码 助手"), QStringLiteral("  "));
    const auto c = addEmployee(QStringLiteral("周报助手"));
    addSession(a.uuid, Moment::now());
    DesktopAiEmployeePage *p = open(QStringLiteral("/ai/employee"));
    ASSERT_TRUE(p);
    // Taken before the dialog opens, to prove later that choosing an employee who already has a
    // conversation adds none.
    const int sessionsBefore = int(sessions()->sessions().size());

    window->click(p->sessionSection()->createButton());
    window->settle();
    auto *dialog = kit_test::shownInPopups<NewSessionDialog>(window->window);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->rows().size(), 3);
    EXPECT_EQ(dialog->rows()[0]->accent(), DesktopLayoutTokens::primaryColor(currentDesktopTheme()));
    struct Case {
        QString keyword;
        QStringList names;
    };
    // The keyword is matched without regard to case against both name and description, and it is
    // not trimmed: one space finds "translates documents" and "代码 助手" but not 周报助手, which has no
    // blank. The case without matches has to come last, because the empty text is read after the
    // loop.
    const Case cases[] = {
        {QStringLiteral("TRANS"), {QStringLiteral("Translator")}},
        {QStringLiteral("DOCUMENTS"), {QStringLiteral("Translator")}},
        {QStringLiteral(" "), {QStringLiteral("Translator"), QStringLiteral("代码 助手")}}, // blanks in a description or a name
        {QStringLiteral("周报"), {QStringLiteral("周报助手")}},
        {QStringLiteral("nobody"), {}},
    };
    for (const auto &k : cases) {
        dialog->setKeyword(k.keyword);
        QStringList names;
        for (auto *r : dialog->rows())
            names << r->employee().name;
        EXPECT_EQ(names, k.names) << k.keyword.toStdString();
    }
    EXPECT_EQ(dialog->emptyText(), QStringLiteral("没有找到匹配的员工"));
    dialog->setKeyword(QStringLiteral("周报"));
    // The only match takes the first accent.
    EXPECT_EQ(dialog->rows()[0]->accent(), DesktopLayoutTokens::primaryColor(currentDesktopTheme()));
    dialog->setKeyword(QString());
    EXPECT_EQ(dialog->rows().size(), 3);

    // Choosing the employee with a conversation selects that one; no second is made.
    window->click(dialog->rows()[0]);
    EXPECT_TRUE(test::waitUntil([&] { return sessions()->selectedSessionId() == a.uuid; }));
    EXPECT_FALSE(kit_test::shownInPopups<NewSessionDialog>(window->window));
    EXPECT_EQ(int(sessions()->sessions().size()), sessionsBefore);
    Q_UNUSED(b);
    Q_UNUSED(c);

    // An open dialog goes with its page.
    window->click(p->sessionSection()->createButton());
    ASSERT_TRUE(test::waitUntil([&] { return kit_test::shownInPopups<NewSessionDialog>(window->window) != nullptr; }));
    // The dialog is left open on purpose, so its removal can come from nothing but the page going
    // away.
    router->go(QStringLiteral("/note"));
    EXPECT_TRUE(test::waitUntil([&] {
        // Widgets released with deleteLater go when their deferred delete event is delivered, so
        // each round of the wait delivers those events itself.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the old page goes
        return !page() && !kit_test::shownInPopups<NewSessionDialog>(window->window);
    }));
}

// Keys typed as soon as the dialog shows go into its search field (the modal popup took the
// focus from the field right after showing it, and the keys went nowhere).
TEST_F(TeamPageViewTest, NewSessionDialogTakesTheKeysTypedAsItOpens) {
    installFakeChatSlots();
    addEmployee(QStringLiteral("Translator"), QStringLiteral("translates documents"));
    addEmployee(QStringLiteral("周报助手"));
    DesktopAiEmployeePage *p = open(QStringLiteral("/ai/employee"));
    ASSERT_TRUE(p);
    window->click(p->sessionSection()->createButton());
    window->settle();
    auto *dialog = kit_test::shownInPopups<NewSessionDialog>(window->window);
    ASSERT_TRUE(dialog);
    QLineEdit *search = dialog->searchField()->edit();
    // The test never sets the focus: the dialog has to give it to the search field. If the wait
    // fails, the class of the widget that has it is printed.
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == search; }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
    // The keys go to whichever widget has the focus, as real typing would, so a wrong focus would
    // leave the field without the text.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("trans"));
    window->settle();
    EXPECT_EQ(search->text(), QStringLiteral("trans"));
    QStringList names;
    for (auto *r : dialog->rows())
        names << r->employee().name;
    EXPECT_EQ(names, QStringList{QStringLiteral("Translator")});
}

// An employee made after the page loaded its list (the sidebar's creation, another device)
// is offered as soon as the dialog's reload ends; a later change keeps the typed keyword.
TEST_F(TeamPageViewTest, NewSessionDialogOffersEmployeesMadeAfterThePageLoaded) {
    installFakeChatSlots();
    DesktopAiEmployeePage *p = open(QStringLiteral("/ai/employee"));
    ASSERT_TRUE(p);
    // Proves that the page's list knew no employee, so the row found below must come from a later
    // load.
    ASSERT_TRUE(sessions()->employees().isEmpty());
    const auto made = addEmployee(QStringLiteral("周报助手"));

    window->click(p->sessionSection()->createButton());
    NewSessionDialog *dialog = nullptr;
    // The dialog is looked up again on each attempt, since it may not exist at first, and then
    // needs one row. The failure text copes with a dialog that never came.
    ASSERT_TRUE(test::waitUntil([&] {
        dialog = kit_test::shownInPopups<NewSessionDialog>(window->window);
        return dialog && dialog->rows().size() == 1;
    })) << (dialog ? dialog->emptyText().toStdString() : std::string("no dialog"));
    EXPECT_EQ(dialog->rows()[0]->employee().uuid, made.uuid);

    dialog->setKeyword(QStringLiteral("周报"));
    // Of these two, one contains the keyword and one does not. After the refresh the list has to
    // show two rows, not three.
    addEmployee(QStringLiteral("周报审校"));
    addEmployee(QStringLiteral("翻译"));
    const int before = sessions()->completedRefreshes();
    test::run(sessions()->refresh());
    ASSERT_GT(sessions()->completedRefreshes(), before);
    QPointer<NewSessionDialog> shown(dialog);
    ASSERT_TRUE(shown);
    EXPECT_EQ(dialog->keyword(), QStringLiteral("周报"));
    QStringList names;
    for (auto *r : dialog->rows())
        names << r->employee().name;
    // Sorted because this check is about which employees are offered and not about their order.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("周报助手"), QStringLiteral("周报审校")}));

    // An update that changes none of the employees keeps the rows (a press on one survives).
    QPointer<SessionEmployeeRow> first(dialog->rows()[0]);
    sessions()->updateView();
    EXPECT_TRUE(first);
}

TEST_F(TeamPageViewTest, ARouteNamingNoConversationSaysSoAndOpensNone) {
    installFakeChatSlots();
    const auto a = addEmployee(QStringLiteral("翻译助手"));
    addSession(a.uuid, Moment::now());
    // Created before the page opens, so that a line logged while the route is being restored is
    // caught.
    test::LogCapture log;
    DesktopAiEmployeePage *p = open(QStringLiteral("/ai/employee?sessionId=no-such-session"));
    ASSERT_TRUE(p);
    EXPECT_TRUE(test::waitUntil([&] { return log.contains(QStringLiteral("会话不存在")); }));
    EXPECT_TRUE(fakeChats().isEmpty());
    // An unknown id must also end the restoring state; the flag may not stay set after the search
    // has failed.
    EXPECT_FALSE(controller()->isRestoringRoute);
}

TEST_F(TeamPageViewTest, AManyConversationSidebarMakesTilesOnlyAroundItsVisiblePartAndKeepsThemAcrossKeystrokes) {
    installFakeChatSlots();
    const Moment now = Moment::now();
    constexpr int kCount = 160;
    QStringList ids; // newest first, as listed
    for (int i = 0; i < kCount; ++i) {
        // Every tenth row from index 3 is a Writer: 3, 13 and so on up to 153, which makes 16 of
        // the 160.
        const auto e = addEmployee(i % 10 == 3 ? QStringLiteral("Writer %1").arg(i) : QStringLiteral("助手%1").arg(i));
        // Each conversation is one second older than the one before, so the order in which ids is
        // filled is also the listed order.
        addSession(e.uuid, now.addSeconds(-i));
        // Every fourth row gets a summary, with 120 unread where the index divides by three and 5
        // otherwise. Row 0 thus has the wide "99+" badge and row 4 a narrow "5"; the end of the
        // test compares these two.
        if (i % 4 == 0)
            addSummary(e.uuid, QStringLiteral("第 %1 条摘要").arg(i), now.addSeconds(-i), i % 3 == 0 ? 120 : 5);
        ids << e.uuid;
    }
    DesktopAiEmployeePage *p = open(QStringLiteral("/ai/employee"));
    ASSERT_TRUE(p);
    SessionListView *section = p->sessionSection();
    // shownIds() covers every listed row, including those without a tile, so it can be compared
    // with all 160.
    ASSERT_TRUE(test::waitUntil([&] { return section->shownIds() == ids; }));
    window->settle();

    // Tiles for the rows in and near view only: the first rows, in order, one below the next,
    // all of one height that holds every tile (badge or not, preview or not).
    auto placed = [&] {
        QStringList out;
        for (auto *t : section->tiles())
            out << t->sessionId();
        return out;
    };
    const QList<SessionPreviewTile *> first = section->tiles();
    ASSERT_GT(first.size(), 10);
    EXPECT_LT(first.size(), kCount / 2);
    EXPECT_EQ(placed(), ids.mid(0, first.size()));
    // made() counts tiles ever created, so it also reveals tiles built and thrown away during the
    // first layout. Twice the number now present is the allowance.
    EXPECT_LE(section->column()->made(), 2 * first.size());
    for (int i = 0; i < first.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(first[i]->height(), first[0]->height());
        // A common height must not be smaller than what a tile asks for, or the rows with a badge
        // and a preview would be cut off.
        EXPECT_GE(first[i]->height(), first[i]->sizeHint().height());
        if (i > 0) {
            // QRect::bottom() is the last pixel inside the rectangle: a tile at y 0 with height 50
            // has bottom 49. Adding 1 gives the first free pixel, and the gap follows.
            EXPECT_EQ(first[i]->y(), first[i - 1]->geometry().bottom() + 1 + SessionListView::kGap);
        }
    }

    // Keystrokes: the matching rows (all "Writer"s), then back to every row; the tiles still
    // listed and unchanged are the same widgets.
    QList<QPointer<SessionPreviewTile>> kept;
    // Guarded pointers, because a destroyed tile turns to null. With plain addresses a new tile
    // placed in the same memory could pass for the old one.
    for (auto *t : first)
        kept << t;
    QStringList writers;
    for (int i = 3; i < kCount; i += 10)
        writers << ids[i];
    const int madeBefore = section->column()->made();
    // The blanks and the small w show that the keyword is trimmed and matched without regard to
    // case.
    controller()->searchSidebar(QStringLiteral(" writer "));
    window->settle();
    EXPECT_EQ(section->shownIds(), writers);
    EXPECT_EQ(placed(), writers);
    controller()->searchSidebar(QString());
    window->settle();
    EXPECT_EQ(section->shownIds(), ids);
    // The filter removed most of these rows from the list, so this holds just when their tiles
    // were kept aside and used again once the rows came back.
    for (int i = 0; i < kept.size(); ++i)
        EXPECT_EQ(kept[i].data(), section->tiles().value(i)) << "row " << i << " was made anew";
    // Over both keystrokes at most 16 tiles may be new, one for each Writer that had none before.
    EXPECT_LE(section->column()->made() - madeBefore, writers.size());

    // Selecting a row restyles the kept tiles in the selected colours: none is made anew.
    SessionPreviewTile *neighbour = section->tiles().at(3);
    SessionPreviewTile *chosen = section->tiles().at(2);
    const int madeBeforeSelecting = section->column()->made();
    controller()->selectSession(ids[2]);
    window->settle();
    EXPECT_EQ(section->tiles().at(3), neighbour);
    EXPECT_EQ(section->tiles().at(2), chosen);
    EXPECT_EQ(section->column()->made(), madeBeforeSelecting);
    EXPECT_TRUE(chosen->isSelected());
    EXPECT_EQ(chosen->nameText()->textStyle().color, DesktopLayoutTokens::primaryStrongColor(currentDesktopTheme()));
    EXPECT_FALSE(neighbour->isSelected());
    // Moving the selection one row down tests the way back too: the tile that loses it must return
    // to the neutral colour, again without a new tile.
    controller()->selectSession(ids[3]);
    window->settle();
    EXPECT_FALSE(chosen->isSelected());
    EXPECT_EQ(chosen->nameText()->textStyle().color, DesktopLayoutTokens::neutralTextColor(currentDesktopTheme()));
    EXPECT_TRUE(neighbour->isSelected());
    EXPECT_EQ(section->column()->made(), madeBeforeSelecting);

    // Scrolling the sidebar to its end brings the last rows' tiles into view, in place.
    auto *scroll = qobject_cast<QAbstractScrollArea *>(section->parentWidget()->parentWidget()->parentWidget());
    ASSERT_TRUE(scroll);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    // Tiles for the lower rows are made after the scroll position changes, so the last id has to
    // be waited for.
    ASSERT_TRUE(test::waitUntil([&] { return placed().contains(ids.last()); }));
    window->settle();
    SessionPreviewTile *last = section->tiles().last();
    EXPECT_EQ(last->sessionId(), ids.last());
    // The rectangle is put into viewport coordinates and must lie wholly inside, since a tile that
    // is half cut off would still count as made.
    const QRect inView(last->mapTo(scroll->viewport(), QPoint(0, 0)), last->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(inView)) << "the last tile is not on screen";
    // The last index is 159, which does not end in 3, so the name is the ordinary one and not a
    // Writer.
    EXPECT_EQ(last->displayName(), QStringLiteral("助手%1").arg(kCount - 1));
    window->click(last);
    EXPECT_EQ(sessions()->selectedSessionId(), ids.last());

    // A new message of a conversation: its kept tile moves to the top and shows the message,
    // its time and the unread count ("99+" as wide as another's) in place; no tile is made.
    scroll->verticalScrollBar()->setValue(0);
    // Rows 0 and 4 are both needed, one as the measure for a wide badge and the other as the tile
    // that will move.
    ASSERT_TRUE(test::waitUntil([&] { return placed().contains(ids[4]) && placed().contains(ids[0]); }));
    window->settle();
    const auto tileOf = [&](const QString &id) -> SessionPreviewTile * {
        for (auto *t : section->tiles())
            if (t->sessionId() == id)
                return t;
        return nullptr;
    };
    // Guarded, as the tile must survive the move; the same pointer is read again after the message
    // has arrived.
    QPointer<SessionPreviewTile> moved = tileOf(ids[4]);
    ASSERT_TRUE(moved && moved->findChild<QWidget *>(QStringLiteral("unreadBadge")));
    const QWidget *wide = tileOf(ids[0])->findChild<QWidget *>(QStringLiteral("unreadBadge"));
    ASSERT_TRUE(wide);
    // With 5 unread the badge starts narrower than "99+", so the equal widths at the end prove
    // that it grew in place.
    EXPECT_LT(moved->findChild<QWidget *>(QStringLiteral("unreadBadge"))->width(), wide->width());
    const int madeBeforeMessage = section->column()->made();
    pilot::AgentMessage reply;
    reply.id = QStringLiteral("late-reply");
    reply.role = QStringLiteral("assistant");
    reply.content = QStringLiteral("新的回复 ✅ 已整理");
    reply.createdAt = Moment::nowUtc();
    // The message enters through the device's notification hub and not through the list, with 120
    // unread. A conversation's id is its employee's id, so ids[4] names the row. Being newer than
    // the other conversations, it has to rise to the top.
    client->notificationHub().onLatestMessageUpdated(ids[4], reply, 120);
    ASSERT_TRUE(test::waitUntil([&] { return section->shownIds().value(0) == ids[4]; }));
    window->settle();
    ASSERT_TRUE(moved);
    EXPECT_EQ(section->tiles().value(0), moved.data());
    EXPECT_EQ(section->column()->made(), madeBeforeMessage);
    QStringList shown;
    // Reads the texts of the labels inside the tile, so a value updated in the tile but not shown
    // would be noticed. The time is compared with the tile's own timeText(), as its wording
    // depends on when the test runs.
    for (const DesktopText *t : moved->findChildren<DesktopText *>())
        shown << t->text();
    EXPECT_TRUE(shown.contains(QStringLiteral("新的回复 ✅ 已整理"))) << shown.join(u'|').toStdString();
    EXPECT_TRUE(shown.contains(moved->timeText())) << shown.join(u'|').toStdString();
    EXPECT_EQ(moved->findChild<QWidget *>(QStringLiteral("unreadBadge"))->width(), wide->width());
}
