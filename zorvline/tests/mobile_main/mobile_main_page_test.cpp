// The phone main page on a real router: tabs built on their first visit and kept alive, the
// active 笔记 or 文档 item scrolling its list up, the import wizard pushed once after the first
// frame, the 我的 dot following the version service, and a rebuilt route keeping every tab.
#include "mobile_main_fixture.h"

#include "fake_maker_server/fake_maker_server.h"
#include "zorvline_shared/log_util.h"

using namespace zorv;
using namespace zorv::mobile_main_test;
using zorv::test::FakeMakerServer;
using zorv::test::FakeReply;

TEST_F(MobileMainTest, AFreshPageShowsNotesAndBuildsEachTabOnItsFirstVisitOnly) {
    MobileMainPage *p = openMain();
    ASSERT_TRUE(p);
    EXPECT_EQ(main()->currentTab(), 0);
    EXPECT_EQ(p->shownTab(), 0);
    EXPECT_EQ(main()->builtTabs(), QSet<int>{0});
    EXPECT_EQ(viewsMade[0], 1);
    EXPECT_EQ(viewsMade[1] + viewsMade[2] + viewsMade[3], 0);
    // The documents controller exists from the first build (the drawer reads it), its view not.
    EXPECT_EQ(made[1], 1);
    EXPECT_FALSE(p->tabView(1));

    auto *notesView = static_cast<FakeTabView *>(p->tabView(0));
    notesView->scroll->verticalScrollBar()->setValue(300);
    for (int tab : {1, 2, 3, 0, 1, 3}) {
        tapTab(tab);
        EXPECT_EQ(main()->currentTab(), tab);
        EXPECT_EQ(p->shownTab(), tab);
        ASSERT_TRUE(p->tabView(tab));
        EXPECT_TRUE(p->tabView(tab)->isVisible());
    }
    EXPECT_EQ(main()->builtTabs(), (QSet<int>{0, 1, 2, 3}));
    for (int tab = 0; tab < 4; ++tab)
        EXPECT_EQ(viewsMade[tab], 1) << tab;
    EXPECT_EQ(made[0], 1);
    EXPECT_EQ(made[1], 1);
    EXPECT_EQ(p->tabView(0), notesView);
    EXPECT_EQ(notesView->scroll->verticalScrollBar()->value(), 300);
    EXPECT_EQ(main()->userController(), nullptr); // the stand-in view is no view of a controller
}

TEST_F(MobileMainTest, TheActiveItemTappedAgainScrollsOnlyTheNotesOrDocumentsList) {
    struct Case {
        int tab;
        int noteJumps, docJumps;
    };
    for (const Case &c : {Case{0, 1, 0}, Case{1, 0, 1}, Case{2, 0, 0}, Case{3, 0, 0}}) {
        SCOPED_TRACE(c.tab);
        openMain();
        if (c.tab != 0)
            tapTab(c.tab);
        const int builds = page()->buildCount();
        tapTab(c.tab);
        EXPECT_EQ(notes->jumps, c.noteJumps);
        EXPECT_EQ(docs->jumps, c.docJumps);
        EXPECT_EQ(main()->currentTab(), c.tab);
        EXPECT_EQ(page()->buildCount(), builds); // nothing else changes
        router.reset();
    }
}

TEST_F(MobileMainTest, OnlyAnImportFlagOfTruePushesTheWizardOnceAfterTheFirstFrame) {
    struct Case {
        QVariant extra;
        int pushes;
    };
    const Case cases[] = {
        {QVariantMap{{QStringLiteral("import"), true}}, 1},
        {QVariantMap{{QStringLiteral("import"), false}}, 0},
        {QVariantMap{{QStringLiteral("import"), QStringLiteral("true")}}, 0},
        {QVariantMap{{QStringLiteral("other"), true}}, 0},
        {QVariant(QStringLiteral("import")), 0},
        {QVariant(), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.extra.toString().toStdString() + " " + std::to_string(c.pushes));
        built.clear();
        openMain(c.extra);
        if (c.pushes) {
            ASSERT_TRUE(test::waitUntil([&] { return built[QStringLiteral("/mobile/import/source")] == 1; }));
            EXPECT_EQ(router->view()->depth(), 2);
            EXPECT_TRUE(mainBelow()); // the wizard lies above the main page
            // A rebuilt route with the same flag does not open it again.
            router->pop();
            router->go(QStringLiteral("/mobile"), c.extra);
        }
        test::pump(50ms);
        window->settle();
        EXPECT_EQ(built[QStringLiteral("/mobile/import/source")], c.pushes);
        router.reset();
    }
}

TEST_F(MobileMainTest, TheMeDotFollowsTheVersionServiceWithoutATap) {
    FakeMakerServer server(false);
    configService().writeConfig<QString>(AppVersionService::kUpdateServerUrlKey, server.baseUrl() + QStringLiteral("api"));
    QString code = QStringLiteral("1.0.12");
    server.route("GET", QStringLiteral("api/versions/latest"), [&code](const test::FakeRequest &) {
        const Json r{{"id", 7}, {"title", "新版本"}, {"version_code", code.toStdString()}, {"channel", "stable"},
                     {"content", "修复问题"}, {"attachments", Json::array()}};
        return FakeReply::json(Json{{"code", 0}, {"data", r}});
    });
    MobileMainPage *p = openMain();
    EXPECT_FALSE(p->bottomNav()->showsBadge());
    test::run(AppVersionService::instance().forceCheckUpdate());
    ASSERT_TRUE(test::waitUntil([&] { return p->bottomNav()->showsBadge(); }));
    code = QStringLiteral("v1.0.11.BETA"); // the app's own version: no update
    test::run(AppVersionService::instance().forceCheckUpdate());
    ASSERT_TRUE(test::waitUntil([&] { return !p->bottomNav()->showsBadge(); }));
}

TEST_F(MobileMainTest, ARebuiltRouteKeepsTheTabsTheirViewsAndControllers) {
    MobileMainPage *p = openMain();
    tapTab(2);
    tapTab(1);
    QPointer<MobileMainController> first = main();
    QPointer<QWidget> docsView = p->tabView(1), notesView = p->tabView(0), messagesView = p->tabView(2);
    QPointer<FakeNoteTab> noteController = notes;
    QPointer<MobileDrawerController> drawer = main()->drawerController();
    const auto key = main()->scaffoldKey();

    router->go(QStringLiteral("/mobile"));
    window->settle();
    ASSERT_EQ(page(), p); // the shown page takes the new controller
    EXPECT_NE(main(), first.data());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first); // the replaced controller goes; what it owned does not
    EXPECT_EQ(main()->currentTab(), 1);
    EXPECT_EQ(p->shownTab(), 1);
    EXPECT_EQ(main()->builtTabs(), (QSet<int>{0, 1, 2}));
    EXPECT_EQ(p->tabView(1), docsView.data());
    EXPECT_EQ(p->tabView(0), notesView.data());
    EXPECT_EQ(p->tabView(2), messagesView.data());
    ASSERT_TRUE(noteController);
    EXPECT_EQ(static_cast<MobileNoteTabSource *>(noteController.data()), main()->noteController());
    EXPECT_EQ(main()->drawerController(), drawer.data());
    EXPECT_EQ(main()->scaffoldKey(), key);
    EXPECT_EQ(made[0], 1);
    EXPECT_EQ(viewsMade[1], 1);
    // The new controller drives the page: taps, the drawer and the version listener work.
    tapTab(3);
    EXPECT_EQ(p->shownTab(), 3);
    main()->openDrawer();
    window->settle();
    EXPECT_TRUE(p->isDrawerOpen());
}

TEST_F(MobileMainTest, AMenuButtonInATabOpensTheDrawerOfTheMainPageAboveIt) {
    MobileMainPage *p = openMain();
    auto *notesView = static_cast<FakeTabView *>(p->tabView(0));
    openMobileMainDrawer(notesView->menu);
    window->settle();
    ASSERT_TRUE(p->isDrawerOpen());
    EXPECT_EQ(p->drawer()->currentTab(), 0);
    // The barrier closes it; the drawer's view goes with it.
    QPointer<MobileDrawer> drawer = p->drawer();
    window->clickAt(QPoint(380, 400));
    window->settle();
    EXPECT_FALSE(p->isDrawerOpen());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(drawer);
}

TEST_F(MobileMainTest, AnEmptyTabSlotLogsOneLineAndStaysEmpty) {
    mobileMessageTabBuilder = nullptr;
    QStringList lines;
    const LogUtil::Sink previous = LogUtil::setSink([&lines](const QString &line) { lines << line; });
    MobileMainPage *p = openMain();
    tapTab(2);
    tapTab(0);
    tapTab(2);
    LogUtil::setSink(previous);
    EXPECT_EQ(p->shownTab(), 2);
    EXPECT_FALSE(p->tabView(2));
    EXPECT_EQ(lines.filter(QStringLiteral("消息")).size(), 1) << lines.join(u'\n').toStdString();
}

TEST_F(MobileMainTest, ADragFromTheLeftEdgeOpensTheDrawerAndAPressThereDoesNot) {
    MobileMainPage *p = openMain();
    tapTab(3);
    const QPoint edge(4, 400);
    window->clickAt(edge);
    window->settle();
    EXPECT_FALSE(p->isDrawerOpen());
    // A drag that starts away from the edge does nothing either.
    window->moveTo(QPoint(60, 400));
    window->pressAt(QPoint(60, 400));
    QTest::mouseMove(window->handle(), QPoint(200, 400));
    window->releaseAt(QPoint(200, 400));
    window->settle();
    EXPECT_FALSE(p->isDrawerOpen());
    window->moveTo(edge);
    // The edge lies above the tab's own view.
    ASSERT_TRUE(window->window.childAt(edge));
    EXPECT_EQ(window->window.childAt(edge)->objectName(), QStringLiteral("MobileMainDrawerEdge"));
    window->pressAt(edge);
    for (int x : {12, 24, 40, 80})
        QTest::mouseMove(window->handle(), QPoint(x, 400));
    window->releaseAt(QPoint(80, 400));
    window->settle();
    ASSERT_TRUE(p->isDrawerOpen());
    EXPECT_EQ(p->drawer()->title(), QStringLiteral("我的"));
    // The bottom bar stays free of the edge: its items still take taps while the drawer is shut.
    p->closeDrawer();
    window->settle();
    tapTab(0);
    EXPECT_EQ(main()->currentTab(), 0);
}
