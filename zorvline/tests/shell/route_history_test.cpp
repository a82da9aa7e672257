/*
 * Checks the page history, the helpers that feed it and the router that turns a location into a
 * widget. The history keeps a current item between a back and a forward list and passes moves to a
 * navigate callback, which the fixture replaces with a recorder. The router cases use real
 * widgets: a location picks a builder slot, and the page shown is kept or replaced by its
 * identity. History, slots, repository lookup and pinned view host are shared by the whole
 * process, so cases reset them for the tests that follow.
 */
#include "core/navigation/global_route_history_service.h"
#include "core/navigation/navigation_helper.h"
#include "core/route/routes.h"
#include "testsupport/test_support.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_text.h"
#include "zorv_ui/mvc_view.h"

#include <QScopeGuard>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zorv;

namespace {
// Starts a case at /note with no router behind the history: what would have moved a view lands in
// moves instead.
class RouteHistoryTest : public ::testing::Test {
protected:
    // The reset comes first because a history that already has a current item ignores a new
    // starting route, and a page left by an earlier test would stay current.
    void SetUp() override {
        history().reset();
        history().setNavigate([this](QWidget *, const QString &location, const std::optional<QVariantMap> &extra) {
            moves.append({location, extra});
        });
        NavigationHelper::initialize();
    }
    void TearDown() override { history().reset(); }
    static GlobalRouteHistoryService &history() { return GlobalRouteHistoryService::instance(); }
    void push(const QString &key, const std::optional<QVariantMap> &params = std::nullopt) {
        history().push(nullptr, NavigationHelper::createPageItem(key, params));
    }
    QStringList backKeys() const {
        QStringList out;
        for (const auto &p : history().backStack())
            out << p.key;
        return out;
    }
    QStringList forwardKeys() const {
        QStringList out;
        for (const auto &p : history().forwardStack())
            out << p.key;
        return out;
    }
    QString current() const { return history().currentItem() ? history().currentItem()->key : QString(); }
    QList<std::pair<QString, std::optional<QVariantMap>>> moves;
};
} // namespace

// SetUp has already set /note, so the later initializeWithRoute for /task must change nothing. A
// starting route without a title of its own is named by its last segment: /foo/bar gives bar.
TEST_F(RouteHistoryTest, StartsAtTheNotePageOnce) {
    EXPECT_EQ(current(), QStringLiteral("/note"));
    EXPECT_EQ(history().currentItem()->name, QStringLiteral("笔记"));
    history().initializeWithRoute(QStringLiteral("/task"));
    EXPECT_EQ(current(), QStringLiteral("/note"));
    EXPECT_EQ(GlobalRouteHistoryService::initialRouteName(QStringLiteral("/mobile/note")), QStringLiteral("首页"));
    EXPECT_EQ(GlobalRouteHistoryService::initialRouteName(QStringLiteral("/foo/bar")), QStringLiteral("bar"));
}

// Sameness is key plus params. A repeated push leaves the lists and the listeners alone but still
// reaches the navigate callback, so the location is sent again.
TEST_F(RouteHistoryTest, PushingTheSamePageOnlyNavigates) {
    int notified = 0;
    const auto listener = history().addListener([&] { ++notified; });
    push(QStringLiteral("/note"));
    EXPECT_TRUE(backKeys().isEmpty());
    EXPECT_EQ(notified, 0);
    ASSERT_EQ(moves.size(), 1);
    EXPECT_EQ(moves[0].first, QStringLiteral("/note"));
    // None and an empty map are the same params; refresh false and true are two pages.
    push(QStringLiteral("/note"), QVariantMap());
    EXPECT_TRUE(backKeys().isEmpty());
    // The first push puts /note on the back list; the second, which differs only in refresh, puts
    // the first /doc there. Were only keys compared, the list would end at /note.
    push(QStringLiteral("/doc"), QVariantMap{{QStringLiteral("refresh"), false}});
    push(QStringLiteral("/doc"), QVariantMap{{QStringLiteral("refresh"), true}});
    EXPECT_EQ(backKeys(), QStringList({QStringLiteral("/note"), QStringLiteral("/doc")}));
    EXPECT_EQ(moves.last().second, QVariantMap({{QStringLiteral("refresh"), true}}));
    history().removeListener(listener);
}

// Before the third push the back list is /note, /a with /b current. Then /b joins the back list
// and the old /a leaves it, so a revisited page is not listed twice.
TEST_F(RouteHistoryTest, RevisitedPageMovesToTheFront) {
    push(QStringLiteral("/a"));
    push(QStringLiteral("/b"));
    push(QStringLiteral("/a"));
    EXPECT_EQ(backKeys(), QStringList({QStringLiteral("/note"), QStringLiteral("/b")}));
    EXPECT_EQ(current(), QStringLiteral("/a"));
}

// With the starting /note, 51 pushes make 52 pages. /p50 is current, which leaves /note and /p0 to
// /p49, 51 in all, for the back list; the cap drops the oldest one.
TEST_F(RouteHistoryTest, BackListHoldsAtMostFifty) {
    for (int i = 0; i < 51; ++i)
        push(QStringLiteral("/p%1").arg(i));
    EXPECT_EQ(history().backStack().size(), 50);
    EXPECT_EQ(backKeys().first(), QStringLiteral("/p0")); // "/note" was dropped
    EXPECT_EQ(current(), QStringLiteral("/p50"));
}

TEST_F(RouteHistoryTest, BackAndForward) {
    push(QStringLiteral("/a"));
    push(QStringLiteral("/b"));
    history().goBack(nullptr);
    EXPECT_EQ(current(), QStringLiteral("/a"));
    EXPECT_EQ(forwardKeys(), QStringList({QStringLiteral("/b")}));
    history().goForward(nullptr);
    EXPECT_EQ(current(), QStringLiteral("/b"));
    EXPECT_EQ(backKeys(), QStringList({QStringLiteral("/note"), QStringLiteral("/a")}));
    // This puts /b on the forward list again; pushing /c then starts a new branch, and /b can no
    // longer be reached by going forward.
    history().goBack(nullptr);
    push(QStringLiteral("/c"));
    EXPECT_TRUE(forwardKeys().isEmpty());
    EXPECT_EQ(moves.last().first, QStringLiteral("/c"));
    // Nothing to go to: nothing happens.
    history().reset();
    history().goBack(nullptr);
    history().goForward(nullptr);
    EXPECT_FALSE(history().currentItem());
}

// Removing the current page returns to the last page of the back list, as the /b step at the end
// shows. /note has nothing behind it, so no item is current, and /a waits on the forward list
// until goForward.
TEST_F(RouteHistoryTest, RemoveAndLookUp) {
    push(QStringLiteral("/a"));
    history().goBack(nullptr); // current /note, forward /a
    history().remove(NavigationHelper::createPageItem(QStringLiteral("/note")));
    EXPECT_FALSE(history().currentItem());
    history().goForward(nullptr);
    EXPECT_EQ(current(), QStringLiteral("/a"));
    EXPECT_TRUE(backKeys().isEmpty());
    // A key no item bears gives none, so nothing is removed.
    EXPECT_FALSE(history().getPageItem(QStringLiteral("/note/detail/x")));
    NavigationHelper::removePageItemByKey(QStringLiteral("/note/detail/x"));
    EXPECT_EQ(current(), QStringLiteral("/a"));
    push(QStringLiteral("/b"));
    NavigationHelper::removePageItemByKey(QStringLiteral("/b"));
    EXPECT_EQ(current(), QStringLiteral("/a"));
}

// The merge works param by param: taskId goes from s to t while x keeps its 1. The key is not
// rebuilt, so it still ends in s afterwards, and stateMap is left alone.
TEST_F(RouteHistoryTest, UpdateCurrentParamsMerges) {
    history().push(nullptr, PageItem{QStringLiteral("/task/detail/s"), QStringLiteral("任务详情"),
                                     QVariantMap{{QStringLiteral("taskId"), QStringLiteral("s")}, {QStringLiteral("x"), 1}},
                                     QVariantMap{{QStringLiteral("k"), 2}}});
    NavigationHelper::updateCurrentParams({{QStringLiteral("taskId"), QStringLiteral("t")}});
    const auto &item = *history().currentItem();
    EXPECT_EQ(item.params, QVariantMap({{QStringLiteral("taskId"), QStringLiteral("t")}, {QStringLiteral("x"), 1}}));
    EXPECT_EQ(item.key, QStringLiteral("/task/detail/s"));
    EXPECT_EQ(item.stateMap, QVariantMap({{QStringLiteral("k"), 2}}));
    EXPECT_EQ(item.toString(), QStringLiteral("PageItem(key: /task/detail/s, name: 任务详情)"));
}

// Deeper pages can carry the title of their section, so a task's timer reads as the task detail. A
// query is ignored, and a path with no title of its own gives its last segment, as /terminal/list
// gives list.
TEST(NavigationHelper, DisplayNames) {
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"/mobile/task/detail/t/timer", "任务详情"}, {"/mobile/doc/repo/r/search", "文档"},
        {"/mobile/space/list", "空间列表"},          {"/mobile/import/source", "导入来源"},
        {"/terminal/list", "list"},                  {"/mobile", "首页"},
        {"/", "首页"},                               {"/login", "login"},
        {"/desktop/import?space=abc", "导入"},       {"/note/detail/n", "笔记详情"},
        {"/mobile/note/share/n", "分享笔记"},        {"/tags/manage", "标签管理"},
        {"/ai/skill-shop", "技能商店"},              {"/ai/employee", "AI团队"},
        {"/user/info", "个人信息"},                  {"/settings", "设置"},
        {"/task/statistic", "任务统计"},             {"/mobile/search", "搜索"},
        {"/mobile/user/welcome", "欢迎"},            {"/mobile/doc", "文档"}};
    for (const auto &[path, name] : cases)
        EXPECT_EQ(NavigationHelper::pageName(QString::fromUtf8(path)), QString::fromUtf8(name)) << path;
}

TEST_F(RouteHistoryTest, NavigateHelpersBuildTheirItems) {
    NavigationHelper::navigateToTaskDetail(nullptr, QStringLiteral("t"), false, std::nullopt, QStringLiteral("i"));
    EXPECT_EQ(current(), QStringLiteral("/task/detail/t"));
    EXPECT_EQ(history().currentItem()->params,
              QVariantMap({{QStringLiteral("taskId"), QStringLiteral("t")}, {QStringLiteral("taskItemId"), QStringLiteral("i")}}));
    // The space id becomes part of the location and so of the key, which makes imports into two
    // spaces two pages. The title ignores the query and stays the same.
    NavigationHelper::navigateToDesktopImport(nullptr, QStringLiteral("s1"));
    EXPECT_EQ(current(), QStringLiteral("/desktop/import?space=s1"));
    EXPECT_EQ(history().currentItem()->name, QStringLiteral("导入"));
    NavigationHelper::navigateToDoc(nullptr);
    EXPECT_EQ(history().currentItem()->params, QVariantMap({{QStringLiteral("refresh"), false}}));
}

// A repository id leads to the repository's page, while no id and an exception both fall back to
// the group's own page: a failed lookup must not stop the navigation.
TEST_F(RouteHistoryTest, DocGroupGoesToItsRepositoryOrItsOwnLocation) {
    NavigationHelper::setDocGroupRepoLookup([](QString id) -> QCoro::Task<std::optional<QString>> {
        if (id == u"known")
            co_return QStringLiteral("repo1");
        if (id == u"broken")
            throw std::runtime_error("lookup failed");
        co_return std::nullopt;
    });
    test::run(NavigationHelper::navigateToDocGroup(nullptr, QStringLiteral("known"), QStringLiteral("n")));
    EXPECT_EQ(current(), QStringLiteral("/doc/repo/repo1"));
    EXPECT_EQ(history().currentItem()->params,
              QVariantMap({{QStringLiteral("docGroupId"), QStringLiteral("known")},
                           {QStringLiteral("docNodeId"), QStringLiteral("n")},
                           {QStringLiteral("docNodeContentId"), QStringLiteral("n")},
                           {QStringLiteral("docRepoId"), QStringLiteral("repo1")}}));
    test::run(NavigationHelper::navigateToDocGroup(nullptr, QStringLiteral("missing")));
    EXPECT_EQ(current(), QStringLiteral("/doc/group/missing"));
    test::run(NavigationHelper::navigateToDocGroup(nullptr, QStringLiteral("broken")));
    EXPECT_EQ(current(), QStringLiteral("/doc/group/broken"));
    // The context went away during the lookup: nothing is pushed.
    auto *context = new QWidget;
    // The lookup itself deletes the widget, so the loss falls between the start of the call and
    // its continuation. The helper has to notice it before pushing, and the page of the previous
    // step stays current.
    NavigationHelper::setDocGroupRepoLookup([context](QString) -> QCoro::Task<std::optional<QString>> {
        delete context;
        co_return QStringLiteral("repo2");
    });
    test::run(NavigationHelper::navigateToDocGroup(context, QStringLiteral("g")));
    EXPECT_EQ(current(), QStringLiteral("/doc/group/broken"));
    // The lookup outlives the test, and the last one set still holds a pointer to the deleted
    // widget.
    NavigationHelper::setDocGroupRepoLookup(nullptr);
}

// The router shows the pages of its builder slots and the not-found page elsewhere.
namespace {
class NoteController : public ui::MvcController {
public:
    // Filled from docGroupId by the builder below, in spite of its name.
    QString noteId;
};
} // namespace

// Without the fixture the case prepares the history itself: the router merges a route's ids into
// the current item, so there has to be one.
TEST(Router, BuilderSlotsIdentityAndNotFound) {
    GlobalRouteHistoryService::instance().reset();
    NavigationHelper::initialize();
    int built = 0;
    Routes::setBuilder(QStringLiteral("/doc/repo/:docRepoId"), [&](QWidget *context, const RouteState &state) -> QWidget * {
        // Counts builder calls, not pages shown: the second navigation calls the builder too,
        // although the view keeps its old page.
        ++built;
        auto *c = new NoteController;
        c->noteId = state.arguments.value(QStringLiteral("docGroupId")).toString();
        auto *view = new ui::MvcView(c, context);
        c->setParent(view);
        return view;
    });
    Router router(QStringLiteral("/note"));
    // Set before the view is made, because a location resolved without a space is redirected to
    // the welcome page.
    router.setCurrentSpaceIdProvider([] { return QStringLiteral("s"); });
    QWidget host;
    RouterView *view = router.view(&host);
    EXPECT_TRUE(qobject_cast<RouteNotFoundPage *>(view->currentPage())); // "/note" has no screen yet
    EXPECT_EQ(Routes::currentContext(), Routes::webRouter().view() ? Routes::webRouter().view() : view);

    router.go(QStringLiteral("/doc/repo/r"), QVariantMap{{QStringLiteral("docGroupId"), QStringLiteral("g1")}});
    auto *first = qobject_cast<ui::MvcView *>(view->currentPage());
    ASSERT_TRUE(first);
    first->mount();
    // The route merged its ids into the current history item.
    EXPECT_EQ(GlobalRouteHistoryService::instance().currentItem()->params->value(QStringLiteral("docRepoId")),
              QStringLiteral("r"));
    // The identity comes from the repository id alone, so g1 and g2 share one page and the new
    // group must reach its controller.
    router.go(QStringLiteral("/doc/repo/r"), QVariantMap{{QStringLiteral("docGroupId"), QStringLiteral("g2")}});
    EXPECT_EQ(view->currentPage(), first); // same key: updated in place
    EXPECT_EQ(static_cast<NoteController *>(first->controller())->noteId, QStringLiteral("g2"));
    router.go(QStringLiteral("/doc/repo/other"));
    EXPECT_NE(view->currentPage(), first);
    EXPECT_EQ(built, 3);
    router.go(QStringLiteral("/unknown"));
    EXPECT_TRUE(qobject_cast<RouteNotFoundPage *>(view->currentPage()));
    Routes::setBuilder(QStringLiteral("/doc/repo/:docRepoId"), nullptr);
    GlobalRouteHistoryService::instance().reset();
}

// The terminal list toggles as the pinned view of the desktop page frame; the history stays.
TEST_F(RouteHistoryTest, TerminalListTogglesThePinnedView) {
    // The list's page an earlier test of the process registered (it needs an open space) is put
    // aside, and put back when the case ends.
    const Routes::Builder *registered = Routes::builder(QStringLiteral("/terminal/list"));
    // A copy taken before the slot is overwritten. An empty builder stands for nothing registered,
    // so the guard can put it back either way.
    const Routes::Builder keptListPage = registered ? *registered : Routes::Builder();
    // A guard rather than a last line, because a failed ASSERT returns early.
    const auto putBackListPage = qScopeGuard([&] { Routes::setBuilder(QStringLiteral("/terminal/list"), keptListPage); });
    Routes::setBuilder(QStringLiteral("/terminal/list"), Routes::Builder());
    const auto movesBefore = moves.size();
    NavigationHelper::navigateToTerminalList(nullptr); // no desktop page frame yet: nothing
    EXPECT_EQ(current(), QStringLiteral("/note"));

    // A frame that keeps one pinned view per context.
    QWidget frame;
    // Turns null as soon as the widget is deleted, so after a hide the first callback reports that
    // nothing is pinned.
    QPointer<QWidget> pinned;
    int shows = 0, hides = 0;
    // In order, the callbacks tell whether a view is pinned, show one made by a builder, and hide
    // it. The first answer decides between the other two, which makes one call a toggle.
    NavigationHelper::setPinnedViewHost({
        [&](QWidget *) { return !pinned.isNull(); },
        [&](QWidget *, std::function<QWidget *(QWidget *)> builder) {
            ++shows;
            pinned = builder(&frame);
        },
        [&](QWidget *) {
            ++hides;
            delete pinned;
        },
    });
    NavigationHelper::navigateToTerminalList(&frame);
    ASSERT_TRUE(pinned);
    EXPECT_TRUE(qobject_cast<RouteNotFoundPage *>(pinned.data())); // the list's screen is not built yet
    NavigationHelper::navigateToTerminalList(&frame);
    EXPECT_FALSE(pinned);

    // Once the route's builder slot is filled, the pinned view is that page, made afresh each time.
    int built = 0;
    Routes::setBuilder(QStringLiteral("/terminal/list"), [&](QWidget *parent, const RouteState &state) -> QWidget * {
        ++built;
        EXPECT_EQ(state.pattern, QStringLiteral("/terminal/list"));
        EXPECT_TRUE(state.arguments.value(QStringLiteral("pinned")).toBool()) << "the list alone, without a page frame";
        return new QLabel(QStringLiteral("终端"), parent);
    });
    NavigationHelper::navigateToTerminalList(&frame);
    ASSERT_TRUE(qobject_cast<QLabel *>(pinned.data()));
    // Hides the label; the next call shows a new one. The whole case runs show, hide, show, hide,
    // show: three shows, two hides, and only two builds, because the first show found the slot
    // empty.
    NavigationHelper::navigateToTerminalList(&frame);
    NavigationHelper::navigateToTerminalList(&frame);
    EXPECT_EQ(built, 2);
    EXPECT_EQ(shows, 3);
    EXPECT_EQ(hides, 2);
    EXPECT_EQ(current(), QStringLiteral("/note"));
    EXPECT_TRUE(backKeys().isEmpty());
    EXPECT_EQ(moves.size(), movesBefore);
    // Drops the callbacks while the locals they capture still exist.
    NavigationHelper::setPinnedViewHost({});
}

TEST(Router, ANotFoundPageSaysSoInTheUsersWordsAndLeadsHome) {
    GlobalRouteHistoryService::instance().reset();
    NavigationHelper::initialize();
    struct Case {
        const char *location;
        const char *home;
    };
    for (const Case &c : {Case{"/nosuch/page?x=1", "/note"}, Case{"/mobile/nosuch", "/mobile"}}) {
        SCOPED_TRACE(c.location);
        Router router(QString::fromLatin1(c.location));
        // Without a space even an unknown path is redirected to the welcome page, and the
        // not-found page would not appear.
        router.setCurrentSpaceIdProvider([] { return QStringLiteral("s"); });
        QWidget host;
        host.resize(900, 600);
        auto *box = new QVBoxLayout(&host);
        box->addWidget(router.view(&host));
        host.show();
        auto *page = qobject_cast<RouteNotFoundPage *>(router.view()->currentPage());
        ASSERT_TRUE(page);
        QStringList texts;
        for (auto *t : page->findChildren<DesktopText *>())
            texts << t->text();
        for (auto *t : page->findChildren<MobileKitText *>())
            texts << t->text();
        EXPECT_TRUE(texts.contains(QStringLiteral("页面不存在"))) << texts.join(u'|').toStdString();
        const QString path = QString::fromLatin1(c.location).section(u'?', 0, 0);
        EXPECT_TRUE(texts.contains(QStringLiteral("没有找到“%1”对应的页面，链接可能已失效或输入有误。").arg(path)))
            << texts.join(u'|').toStdString();
        for (const QString &t : texts)
            EXPECT_FALSE(t.contains(QStringLiteral("Not Found")) || t.contains(QStringLiteral("no route"))) << t.toStdString();
        // A phone state takes the page's width up to the card's cap, in the middle of a wider page.
        if (auto *state = page->findChild<MobileEmptyState *>()) {
            // If the state fills the host, 900 leaves 860 and the cap of 420 applies, while 360
            // leaves 320 and the card shrinks to that.
            for (const int width : {900, 360}) {
                host.resize(width, 600);
                // No event loop runs between the resize and the measurement. Activating the layout
                // resizes the view, and the posted layout requests settle what is nested in it;
                // otherwise the card could still have its old geometry.
                host.layout()->activate();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                const QRect card = state->card()->geometry();
                EXPECT_EQ(card.width(), std::min(420, state->width() - 40)) << width;
                EXPECT_NEAR(card.center().x(), state->rect().center().x(), 1) << width;
            }
        }
        DesktopButton *home = nullptr;
        for (auto *b : page->findChildren<DesktopButton *>())
            if (b->settings().label == QStringLiteral("返回首页"))
                home = b;
        ASSERT_TRUE(home);
        QTest::mouseClick(home, Qt::LeftButton, {}, home->rect().center());
        EXPECT_EQ(router.location(), QString::fromLatin1(c.home));
    }
    GlobalRouteHistoryService::instance().reset();
}
