// The phone drawer over stand-in tab controllers: its title and figures by tab and segment,
// "0" for totals not yet counted, the chips' order and toggling, a heat-map day tapped twice,
// the task controller followed once the notes tab makes it, listeners only while open, and the
// menus pushing or replacing as tabled.
#include "mobile_main_fixture.h"

#include "zorv_ui/heat_map.h"

using namespace zorv;
using namespace zorv::mobile_main_test;

namespace {

// The heat map's square of a day, in window coordinates.
QPoint mobileDrawerDayPoint(QWidget &window, MobileDrawer *drawer, const QDate &day) {
    // The cast is unchecked and its result is used at once, so the drawer must be showing a heat
    // map. Among the four tabs tested below, 0 and 1 have one.
    auto *map = static_cast<ui::HeatMap *>(drawer->heatMap());
    const ui::HeatMapContainer *square = map->page()->square(day);
    // A day outside the drawn range has no square. The caller then gets a null point, which it can
    // test with isNull() before clicking.
    if (!square)
        return {};
    // The square's rect is in the heat map page's own coordinates, while clicks are given in
    // window coordinates, hence the mapping.
    return map->page()->mapTo(&window, square->rect.center());
}

} // namespace

TEST_F(MobileMainTest, TheDrawerTitleAndFiguresFollowTheTabAndTheNotesSegment) {
    struct Case {
        int tab;
        int segment;
        QString title;
        QStringList labels;
        QStringList values;
    };
    // Tab 1 is given no figures, so its zeros stand for totals not yet counted. Tabs 2 and 3
    // expect empty lists, as their drawers hold a menu in place of figures.
    const Case cases[] = {
        {0, 0, QStringLiteral("笔记"), {QStringLiteral("总笔记"), QStringLiteral("本周"), QStringLiteral("标签")},
         {QStringLiteral("120"), QStringLiteral("7"), QStringLiteral("3")}},
        {0, 1, QStringLiteral("任务"), {QStringLiteral("本周"), QStringLiteral("今日"), QStringLiteral("时长")},
         {QStringLiteral("9"), QStringLiteral("2"), QStringLiteral("1.5h")}},
        {1, 0, QStringLiteral("文档"), {QStringLiteral("总文档"), QStringLiteral("本周"), QStringLiteral("标签")},
         {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")}},
        {2, 0, QStringLiteral("消息"), {}, {}},
        {3, 0, QStringLiteral("我的"), {}, {}},
    };
    // Figures, segment and tab are all set before the drawer opens, so this checks what a newly
    // opened drawer reads, not how it follows later changes.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        openMain();
        notes->tags = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
        notes->all = QStringLiteral("120");
        notes->week = QStringLiteral("7");
        notes->seg = c.segment;
        // The task segment reads its own controller. The notes' week stays "7" while the tasks' is
        // "9", so a drawer reading the wrong source would show 7 as its first figure.
        if (c.segment == 1) {
            FakeListTab *tasks = notes->makeTasks();
            tasks->week = QStringLiteral("9");
            tasks->today = QStringLiteral("2");
            tasks->todayTime = QStringLiteral("1.5h");
        }
        if (c.tab != 0)
            tapTab(c.tab);
        MobileDrawer *d = openDrawer();
        ASSERT_TRUE(d);
        EXPECT_EQ(d->title(), c.title);
        EXPECT_EQ(d->statisticLabels(), c.labels);
        EXPECT_EQ(d->statisticValues(), c.values);
        // A drawer has either the heat map or menu entries: the list tabs 0 and 1 have the first,
        // tabs 2 and 3 the second.
        EXPECT_EQ(d->heatMap() != nullptr, c.tab < 2);
        EXPECT_EQ(d->menuEntries().isEmpty(), c.tab < 2);
        router.reset();
    }
}

TEST_F(MobileMainTest, ChipsShowTheSelectedTagsFirstAndATapTogglesTheTabsFilter) {
    openMain();
    notes->tags = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    notes->selected = {QStringLiteral("c")};
    MobileDrawer *d = openDrawer();
    // The selected c comes first, and the unselected a and b keep the order of the tag list.
    EXPECT_EQ(d->chipTexts(), (QStringList{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(d->chip(QStringLiteral("c"))->property("selected").toBool());
    EXPECT_FALSE(d->chip(QStringLiteral("a"))->property("selected").toBool());

    window->click(d->chip(QStringLiteral("b")));
    window->settle();
    // The filter keeps the order of tapping, so b is added after c. The chips are ordered by the
    // tag list instead, which puts b before c.
    EXPECT_EQ(notes->selected, (QStringList{QStringLiteral("c"), QStringLiteral("b")}));
    EXPECT_EQ(notes->reloads, 1);
    // The drawer follows the change at once: b moves up behind c, in the list's order.
    EXPECT_EQ(d->chipTexts(), (QStringList{QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("a")}));
    // A tap on a selected chip takes it out of the filter. That leaves b in front, and c drops
    // back behind a.
    window->click(d->chip(QStringLiteral("c")));
    window->settle();
    EXPECT_EQ(notes->selected, QStringList{QStringLiteral("b")});
    EXPECT_EQ(d->chipTexts(), (QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")}));
}

TEST_F(MobileMainTest, ATabWithoutTagsSaysSoAndCJKAndLongTagsStillShow) {
    openMain();
    tapTab(1);
    MobileDrawer *d = openDrawer();
    EXPECT_TRUE(d->showsNoTags());
    EXPECT_TRUE(d->chipTexts().isEmpty());
    // The emoji lies outside the basic plane and takes two QString units, so a tag cut by units or
    // shortened for display would no longer equal the one expected below.
    const QString longTag = QStringLiteral("非常长的标签名称用于检查换行与截断是否正确显示在抽屉之中") + QStringLiteral("🙂");
    // The tags arrive while the drawer is already open. Setting the list is followed by
    // updateView(), which tells the listening drawer to replace its no-tags state with chips.
    docs->tags = {QStringLiteral("工作"), longTag};
    docs->updateView();
    window->settle();
    EXPECT_FALSE(d->showsNoTags());
    EXPECT_EQ(d->chipTexts(), (QStringList{QStringLiteral("工作"), longTag}));
    // A long chip stays inside the drawer.
    QWidget *chip = d->chip(longTag);
    // The point at x = width() is the chip's right edge. Mapped into the drawer, it may touch the
    // drawer's edge but not pass it.
    EXPECT_LE(chip->mapTo(d, QPoint(chip->width(), 0)).x(), d->width());
}

TEST_F(MobileMainTest, AHeatMapDayTappedTwiceClearsTheDayFilterAndAnotherDayMovesIt) {
    openMain();
    const QDate today = QDate::currentDate();
    // Today is read once and reused, so the days with counts and the days tapped stay the same
    // through the test.
    notes->days = {{today, 5}, {today.addDays(-2), 1}};
    MobileDrawer *d = openDrawer();
    const QPoint first = mobileDrawerDayPoint(window->window, d, today);
    ASSERT_FALSE(first.isNull());
    window->clickAt(first);
    window->settle();
    // The three taps go: today sets the filter, two days ago moves it, two days ago again clears
    // it. Each one reloads the list, which gives the count of 3 at the end.
    EXPECT_EQ(notes->day, today);
    d = mainBelow()->drawer();
    window->clickAt(mobileDrawerDayPoint(window->window, d, today.addDays(-2)));
    window->settle();
    EXPECT_EQ(notes->day, today.addDays(-2));
    d = mainBelow()->drawer();
    window->clickAt(mobileDrawerDayPoint(window->window, d, today.addDays(-2)));
    window->settle();
    EXPECT_FALSE(notes->day.has_value());
    EXPECT_EQ(notes->reloads, 3);
    // The map's own selection must go along with the filter, or a square would stay marked with no
    // filter behind it.
    EXPECT_FALSE(static_cast<ui::HeatMap *>(d->heatMap())->settings().selectedDate.has_value());
}

TEST_F(MobileMainTest, ATaskControllerMadeWhileTheDrawerIsOpenIsFollowedAndListenersLastOnlyWhileOpen) {
    openMain();
    // The segment is set to tasks without makeTasks(), so the title already says tasks while there
    // is no controller to follow and the figures fall back to "0".
    notes->seg = 1;
    MobileDrawer *d = openDrawer();
    EXPECT_EQ(d->title(), QStringLiteral("任务"));
    EXPECT_EQ(d->statisticValues(), (QStringList{QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")}));
    MobileDrawerController *dc = main()->drawerController();
    EXPECT_EQ(dc->followedTaskController(), nullptr);

    FakeListTab *tasks = notes->makeTasks();
    notes->updateView(); // the notes tab tells of its new controller
    window->settle();
    EXPECT_EQ(dc->followedTaskController(), static_cast<MobileListTabSource *>(tasks));
    // The new controller now reports changes by itself: its own updateView(), not the notes tab's,
    // brings the "4" and the new chip into the open drawer.
    tasks->week = QStringLiteral("4");
    tasks->tags = {QStringLiteral("家务")};
    tasks->updateView();
    window->settle();
    d = mainBelow()->drawer();
    EXPECT_EQ(d->statisticValues().first(), QStringLiteral("4"));
    window->click(d->chip(QStringLiteral("家务")));
    window->settle();
    EXPECT_EQ(tasks->selected, QStringList{QStringLiteral("家务")});
    // With the task segment shown, a chip tap filters the tasks and must leave the notes' filter
    // alone.
    EXPECT_TRUE(notes->selected.isEmpty());

    mainBelow()->closeDrawer();
    window->settle();
    // Closing must detach from all three sources, including the task controller that was added
    // after the drawer opened.
    EXPECT_FALSE(dc->isListening());
    EXPECT_FALSE(notes->hasListeners());
    EXPECT_FALSE(docs->hasListeners());
    EXPECT_FALSE(tasks->hasListeners());
    // Opened again, it listens again.
    openDrawer();
    // The same drawer controller is used again, and it picks up the existing task controller
    // without another notice from the notes tab.
    EXPECT_TRUE(dc->isListening());
    EXPECT_TRUE(tasks->hasListeners());
}

TEST_F(MobileMainTest, MenuEntriesPushAboveTheMainPageOrReplaceItAsTabled) {
    struct Case {
        int tab;
        QString label;
        QString path;
        bool replaces;
    };
    // Labels and paths are taken from the drawer's own menus; only the choice between pushing and
    // replacing is written out here.
    QList<Case> cases;
    for (const MobileDrawerMenuEntry &e : MobileDrawer::messageMenu())
        cases << Case{2, e.label, e.path, false};
    for (const MobileDrawerMenuEntry &e : MobileDrawer::userMenu())
        if (e.path != QStringLiteral("/mobile/ai/chat"))
            cases << Case{3, e.label, e.path,
                          e.path == QStringLiteral("/mobile/note") || e.path == QStringLiteral("/mobile/doc") ||
                              e.path == QStringLiteral("/mobile/user/info")};
    // Without the fixed count, an empty or shortened menu would make the loop below pass while
    // checking less.
    ASSERT_EQ(cases.size(), 12);
    for (const Case &c : cases) {
        SCOPED_TRACE((c.label + QStringLiteral(" ") + c.path).toStdString());
        // The counts start from nothing in each round, so a count of 1 means that this tap built
        // the page, and built it once.
        built.clear();
        openMain();
        tapTab(c.tab);
        MobileDrawer *d = openDrawer();
        QWidget *entry = d->menuEntry(c.label);
        ASSERT_TRUE(entry);
        EXPECT_FALSE(entry->property("highlighted").toBool()); // the main page's location is "/mobile"
        window->click(entry);
        ASSERT_TRUE(test::waitUntil([&] { return built[c.path] == 1; }));
        window->settle();
        // After a replacement mainBelow() is null, so it is tested before the drawer is asked
        // about.
        EXPECT_FALSE(mainBelow() && mainBelow()->isDrawerOpen());
        EXPECT_EQ(router->location(), c.path);
        // For example, /mobile/doc replaces the main page and leaves a depth of 1, while a message
        // menu entry is pushed and gives 2.
        EXPECT_EQ(router->view()->depth(), c.replaces ? 1 : 2);
        EXPECT_EQ(mainBelow() != nullptr, !c.replaces); // pushed pages leave it underneath
        router.reset();
    }
}

TEST_F(MobileMainTest, TheUserMenusMessageEntrySwitchesToTheMessageTab) {
    openMain();
    tapTab(3);
    MobileDrawer *d = openDrawer();
    // This entry differs from the tabled ones: it changes the tab inside the main page, so the
    // location stays "/mobile" and the depth stays 1.
    window->click(d->menuEntry(QStringLiteral("消息")));
    ASSERT_TRUE(test::waitUntil([&] { return main()->currentTab() == 2; }));
    window->settle();
    EXPECT_FALSE(page()->isDrawerOpen());
    EXPECT_EQ(router->location(), QStringLiteral("/mobile"));
    EXPECT_EQ(router->view()->depth(), 1);
    // The tab number alone would not show that the message tab's view has really come to the
    // front.
    EXPECT_TRUE(page()->tabView(2)->isVisible());
}

TEST(MobileDrawerRules, WidthAndChipOrder) {
    // The three results fit the screen width less 56, held between 0 and 304: 390 gives 334,
    // capped at 304; 320 gives 264; 40 gives -16, raised to 0.
    EXPECT_EQ(MobileDrawer::widthFor(390), 304);
    EXPECT_EQ(MobileDrawer::widthFor(320), 264);
    EXPECT_EQ(MobileDrawer::widthFor(40), 0);
    const QStringList tags{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
    const QStringList picked{QStringLiteral("d"), QStringLiteral("b")};
    // The picked list has d before b, yet b comes out first: the predicate only splits the tags,
    // and both halves keep the order of the tag list.
    EXPECT_EQ(MobileDrawer::chipOrder(tags, [&](const QString &t) { return picked.contains(t); }),
              (QStringList{QStringLiteral("b"), QStringLiteral("d"), QStringLiteral("a"), QStringLiteral("c")}));
}
