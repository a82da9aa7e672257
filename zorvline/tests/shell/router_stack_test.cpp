// The router's page stack: push covers the current page, pop uncovers it and hands the result back.
#include "core/navigation/global_route_history_service.h"
#include "core/navigation/navigation_helper.h"
#include "core/route/routes.h"
#include "testsupport/test_support.h"

#include <QPointer>
#include <QSignalSpy>
#include <QVariantMap>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <vector>

using namespace zorv;

namespace {
// Waits for a push's result the way a caller of push does.
QCoro::Task<> awaitPushResult(Router &router, QString location, std::optional<QVariant> &out) {
    // The out parameter stays empty until push completes, so a test can tell a caller that still
    // waits (no value) from one answered without a result (an invalid QVariant held in the
    // optional).
    QVariant result = co_await router.push(std::move(location));
    out = result;
}

// Each case gets a fresh router that starts at "/note" and a shown host widget. Builders and route
// history are process-wide, so SetUp and TearDown reset them around every case. Members are
// destroyed in reverse order, so host goes before router.
class RouterStackTest : public ::testing::Test {
protected:
    // The stack is tested on the router's own placeholder pages: a page that an earlier test of
    // the process registered (the task page needs an open space) is put aside until the end.
    void SetUp() override {
        for (const char *pattern : {"/note", "/task", "/mobile/settings", "/mobile/about"}) {
            const Routes::Builder *b = Routes::builder(QString::fromLatin1(pattern));
            // The builder is copied before the next line overwrites the entry. A pattern without a
            // builder is saved as an empty function, and TearDown then puts that empty function
            // back.
            savedBuilders[QString::fromLatin1(pattern)] = b ? *b : Routes::Builder();
            Routes::setBuilder(QString::fromLatin1(pattern), Routes::Builder());
        }
        GlobalRouteHistoryService::instance().reset();
        NavigationHelper::initialize();
        router.setCurrentSpaceIdProvider([] { return QStringLiteral("s"); });
        host.resize(400, 300);
        view = router.view(&host);
        // A child widget counts as visible only while its window is shown, so without this call
        // the isVisible checks in the cases could not hold.
        host.show();
    }
    void TearDown() override {
        GlobalRouteHistoryService::instance().reset();
        for (const auto &[pattern, builder] : savedBuilders)
            Routes::setBuilder(pattern, builder);
    }
    std::map<QString, Routes::Builder> savedBuilders;
    Router router{QStringLiteral("/note")};
    QWidget host;
    RouterView *view = nullptr;
};
} // namespace

TEST_F(RouterStackTest, PushCoversThePagePopShowsItAgainAndCompletesThePush) {
    // QPointer turns null when its widget is destroyed, which lets the cases tell a page that is
    // merely hidden from one that was deleted.
    QPointer<QWidget> root = view->currentPage();
    ASSERT_TRUE(root);
    // The property marks this very widget. Finding it again after the pops proves that the page
    // was kept with its state and not rebuilt.
    root->setProperty("draft", QStringLiteral("kept"));
    EXPECT_FALSE(router.canPop());
    // With just the root page left, pop refuses: it returns false, drops the value and leaves the
    // depth at 1.
    EXPECT_FALSE(router.pop(QStringLiteral("ignored")));
    EXPECT_EQ(view->depth(), 1);

    QSignalSpy moves(&router, &Router::locationChanged);
    std::optional<QVariant> settingsResult, aboutResult;
    // A QCoro task starts running when it is called and goes on until it first suspends, so the
    // new page can be checked on the next line without turning the event loop.
    auto settingsPush = awaitPushResult(router, QStringLiteral("/mobile/settings"), settingsResult);
    QPointer<QWidget> settings = view->currentPage();
    EXPECT_NE(settings, root);
    EXPECT_TRUE(settings->isVisible());
    EXPECT_FALSE(root->isVisible()); // covered, not gone
    EXPECT_EQ(router.location(), QStringLiteral("/mobile/settings"));
    EXPECT_TRUE(router.canPop());

    auto aboutPush = awaitPushResult(router, QStringLiteral("/mobile/about"), aboutResult);
    EXPECT_EQ(view->depth(), 3);
    // Results go to the push on top of the stack: 42 answers the about page, and "saved" later
    // answers the settings page below it.
    ASSERT_TRUE(router.pop(42));
    EXPECT_EQ(view->currentPage(), settings);
    EXPECT_EQ(router.location(), QStringLiteral("/mobile/settings"));

    ASSERT_TRUE(router.pop(QStringLiteral("saved")));
    EXPECT_EQ(view->currentPage(), root);
    EXPECT_TRUE(root->isVisible());
    EXPECT_EQ(root->property("draft"), QStringLiteral("kept"));
    EXPECT_EQ(router.location(), QStringLiteral("/note"));
    EXPECT_FALSE(router.canPop());
    // The callers resume from the event loop, not inside pop.
    EXPECT_FALSE(settingsResult.has_value());
    // This turns the event loop until both callers have resumed. It is an ASSERT because the
    // optionals are dereferenced further down.
    ASSERT_TRUE(test::waitUntil([&] { return settingsResult && aboutResult; }));
    // Pages removed with deleteLater go when a deferred-delete event is handled. Sending those
    // events here makes the deletion check independent of loop timing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(settings); // popped pages go
    EXPECT_EQ(*aboutResult, QVariant(42));
    EXPECT_EQ(*settingsResult, QVariant(QStringLiteral("saved")));
    // Two pushes and two pops give one signal each: settings, about, settings, note. The refused
    // pop came before the spy was set up.
    EXPECT_EQ(moves.size(), 4);
    EXPECT_EQ(moves.last().first().toString(), QStringLiteral("/note"));
}

TEST_F(RouterStackTest, GoReplacesThePushedPagesAndTheirCallersGetNoResult) {
    std::optional<QVariant> result;
    auto push = awaitPushResult(router, QStringLiteral("/mobile/settings"), result);
    QPointer<QWidget> pushed = view->currentPage();
    router.go(QStringLiteral("/task"));
    EXPECT_EQ(view->depth(), 1);
    EXPECT_FALSE(router.canPop());
    EXPECT_EQ(router.location(), QStringLiteral("/task"));
    // A replaced page still completes its push, so the waiting coroutine ends instead of hanging;
    // it receives an invalid QVariant.
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(result->isValid());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(pushed);
}

// A page that fails to build (its builder throws) changes nothing: the pushed page stays on top
// with its caller still waiting, and the router tells the location of the page it shows.
TEST_F(RouterStackTest, APageThatFailsToBuildLeavesTheStackAndItsCallersAsTheyWere) {
    std::optional<QVariant> result;
    auto push = awaitPushResult(router, QStringLiteral("/mobile/settings"), result);
    QPointer<QWidget> pushed = view->currentPage();
    // "/task" is among the patterns SetUp saved, so TearDown removes this throwing builder again.
    Routes::setBuilder(QStringLiteral("/task"), [](QWidget *, const RouteState &) -> QWidget * {
        throw std::runtime_error("no space is open");
    });
    QSignalSpy moves(&router, &Router::locationChanged);
    EXPECT_THROW(router.go(QStringLiteral("/task")), std::runtime_error);
    // go throws straight to its caller, but push hands back something to await. An exception
    // escaping this call would end the test here.
    auto failedPush = router.push(QStringLiteral("/task"));
    // Any late effect of the failed push gets a chance to run before the state is compared.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(view->depth(), 2);
    EXPECT_EQ(view->currentPage(), pushed);
    EXPECT_TRUE(pushed);
    EXPECT_EQ(router.location(), QStringLiteral("/mobile/settings"));
    EXPECT_TRUE(moves.isEmpty());
    EXPECT_FALSE(result.has_value()); // the caller of the push still waits for its page

    // The first push is still the one on top, so this value reaches its caller as if the two
    // failed moves had not happened.
    EXPECT_TRUE(router.pop(7));
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, QVariant(7));
    EXPECT_EQ(router.location(), QStringLiteral("/note"));
}

// No view is made here, so there is no page to cover. The push completes within the call, without
// an event loop, and its caller gets an invalid QVariant instead of waiting forever.
TEST(RouterStack, PushBeforeTheViewExistsAnswersAtOnce) {
    Router router(QStringLiteral("/note"));
    std::optional<QVariant> result;
    auto push = awaitPushResult(router, QStringLiteral("/mobile"), result);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->isValid());
    EXPECT_FALSE(router.canPop());
    EXPECT_FALSE(router.pop());
}

// The phone entry points of the navigation helper stack their page on the page that called
// them, hand it their values, and back returns to the caller.
TEST_F(RouterStackTest, PhoneHelpersStackTheirPageAndBackReturnsToTheCaller) {
    struct Case {
        const char *pattern;
        std::function<void(QWidget *)> open;
        const char *location;
        QVariant extra;
    };
    // Only the two ids are expected in the extra; the true and nullopt arguments passed to the
    // helper do not show up in it.
    const QVariantMap task{{QStringLiteral("taskId"), QStringLiteral("t1")},
                           {QStringLiteral("taskItemId"), QStringLiteral("i1")}};
    // The two search rows differ in the type argument: with one, the extra is a map; without one,
    // it is an invalid QVariant, not an empty map. The Chinese values check that text reaches the
    // page and the location unchanged.
    const std::vector<Case> cases{
        {"/mobile/task/detail/:taskId",
         [](QWidget *c) { NavigationHelper::navigateToTaskDetail(c, QStringLiteral("t1"), true, std::nullopt, QStringLiteral("i1")); },
         "/mobile/task/detail/t1", task},
        {"/mobile/search", [](QWidget *c) { NavigationHelper::navigateToSearch(c, QStringLiteral("文档")); }, "/mobile/search",
         QVariantMap{{QStringLiteral("type"), QStringLiteral("文档")}}},
        {"/mobile/search", [](QWidget *c) { NavigationHelper::navigateToSearch(c); }, "/mobile/search", QVariant()},
        {"/mobile/privacy", [](QWidget *c) { NavigationHelper::navigateToPrivacy(c); }, "/mobile/privacy", QVariant()},
        {"/mobile/terms", [](QWidget *c) { NavigationHelper::navigateToTerms(c); }, "/mobile/terms", QVariant()},
        {"/mobile/note/detail/:noteId", [](QWidget *c) { NavigationHelper::navigateToMobileNoteDetail(c, QStringLiteral("笔记-1")); },
         "/mobile/note/detail/笔记-1", QVariantMap{{QStringLiteral("noteId"), QStringLiteral("笔记-1")}}},
    };
    std::map<QString, Routes::Builder> saved;
    QList<QVariant> extras;
    for (const Case &k : cases) {
        const QString pattern = QString::fromLatin1(k.pattern);
        // "/mobile/search" occurs twice. Saving it again would store the recording builder below
        // as the original, and the restore at the end would leave a lambda that refers to the dead
        // local extras.
        if (saved.count(pattern))
            continue;
        const Routes::Builder *b = Routes::builder(pattern);
        saved[pattern] = b ? *b : Routes::Builder();
        Routes::setBuilder(pattern, [&extras](QWidget *, const RouteState &state) -> QWidget * {
            extras << state.extra;
            return new QWidget;
        });
    }
    QPointer<QWidget> caller = view->currentPage();
    ASSERT_TRUE(caller);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.location);
        // Cleared for each case, so a size of 1 below means that the helper built its page exactly
        // once.
        extras.clear();
        k.open(caller);
        // The helpers return nothing to await, so the depth shows when the page has arrived. Each
        // round starts at depth 1 because the previous one popped its page.
        ASSERT_TRUE(test::waitUntil([&] { return view->depth() == 2; }));
        EXPECT_EQ(router.location(), QString::fromUtf8(k.location));
        EXPECT_NE(view->currentPage(), caller);
        EXPECT_FALSE(caller->isVisible()); // covered, not replaced
        ASSERT_EQ(extras.size(), 1);
        EXPECT_EQ(extras.first(), k.extra);
        ASSERT_TRUE(router.canPop());
        ASSERT_TRUE(router.pop());
        EXPECT_EQ(view->currentPage(), caller);
        EXPECT_EQ(router.location(), QStringLiteral("/note"));
        EXPECT_FALSE(router.canPop());
    }
    for (const auto &[pattern, builder] : saved)
        Routes::setBuilder(pattern, builder);
}
