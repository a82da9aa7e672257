// The task list's controllers over a real space: progress texts, the page request,
// the four loads, the actions on rows and the remembered controller.
#include "task_list_fixture.h"

#include "core/route/route_table.h"
#include "core/space/space_config_service.h"
#include "features/task/ui/detail/task_tree_node.h"

namespace zorv::test::tasklist {

namespace {

// Only the fields that the progress count works on are set. A parent of std::nullopt makes a root;
// a parent id that no item of the list has is passed on as it is, which one case below relies on.
ZorvTaskNode taskListItem(const QString &id, std::optional<QString> parent, bool done) {
    ZorvTaskNode n;
    n.uuid = id;
    n.puuid = parent;
    n.isCompleted = done;
    return n;
}

// Turns the filters into one line, so a single comparison checks their names, values and order
// together. Each is written as name=values with the values as JSON, a filter without a value list
// ends in "null", and no filters at all give the empty text.
QString taskListFilters(const QList<ZorvPageFilter> &filters) {
    QStringList out;
    for (const ZorvPageFilter &f : filters)
        out << f.fn.value_or(QString()) + QStringLiteral("=") +
                   QString::fromStdString(f.fvList ? Json(*f.fvList).dump() : std::string("null"));
    return out.join(u' ');
}

} // namespace

// In the list of seven, "a" is completed and carries its open children "a1" and "a2" with it,
// which makes 3; "b1" is completed itself, which makes 4. A completed child does not complete its
// parent: "b" stays open, like "c" and "d", hence (4/7).
TEST(TaskProgressText, CountsTheTreeByItsDoneRule) {
    struct Case {
        const char *what;
        QList<ZorvTaskNode> items;
        QString expected;
    };
    // 7 items, 2 completed, one of them with 2 open children: those count as done.
    const QList<ZorvTaskNode> seven{taskListItem("a", std::nullopt, true), taskListItem("a1", "a", false),
                                    taskListItem("a2", "a", false),        taskListItem("b", std::nullopt, false),
                                    taskListItem("b1", "b", true),         taskListItem("c", std::nullopt, false),
                                    taskListItem("d", std::nullopt, false)};
    // Only items that hang from a root are counted. "x" and "y" are each other's parent, so
    // neither is reached: alone they give "-" as an empty list does, and beside the open root "r"
    // they add nothing to either number, although both are completed. An item whose parent is not
    // in the list counts as a root itself, or it would be lost from the total.
    const QList<Case> cases{
        {"no items", {}, QStringLiteral("-")},
        {"seven items", seven, QStringLiteral("(4/7)")},
        {"a circle only", {taskListItem("x", "y", false), taskListItem("y", "x", true)}, QStringLiteral("-")},
        {"a circle beside a root", {taskListItem("x", "y", true), taskListItem("y", "x", true), taskListItem("r", std::nullopt, false)},
         QStringLiteral("(0/1)")},
        {"a missing parent is a root", {taskListItem("o", "gone", true)}, QStringLiteral("(1/1)")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TaskPageController::calculateTaskProgress(c.items), c.expected) << c.what;
}

TEST_F(TaskListTest, TheRequestCarriesStatusTagsDayAndSearch) {
    TaskController c;
    TaskPageController *p = c.pageController;
    const QStringList statuses{QString(), QStringLiteral("isCompleted=[false]"), QStringLiteral("isCompleted=[true]")};
    // Index 0 means all tasks and must send no filter at all, not one that names both values; 1
    // asks for the open tasks and 2 for the completed ones. The filters follow statusIndex without
    // a load in between.
    for (int status = 0; status < 3; ++status) {
        p->statusIndex = status;
        EXPECT_EQ(taskListFilters(p->columnFilters()), statuses[status]) << status;
    }
    p->statusIndex = 0;
    p->filterTags = {QStringLiteral("工作"), QStringLiteral("读书")};
    p->filterDate = QStringLiteral("2026-12-01");
    p->searchController()->setText(QStringLiteral("周报"));
    const ZorvPageRequest r = p->buildRequest();
    // The global filters come in the order search, tags, day, whatever order they were set in
    // above. Each value goes out as a list, even the single search text and the single day.
    EXPECT_EQ(taskListFilters(r.globalFilters.value_or(QList<ZorvPageFilter>{})),
              QStringLiteral("searchKey=[\"周报\"] tags=[\"工作\",\"读书\"] completeDate=[\"2026-12-01\"]"));
    EXPECT_FALSE(r.globalFilters->front().ft.has_value());
    EXPECT_EQ(r.page, 1);
    EXPECT_EQ(r.pageSize, 20);
}

// The two tasks are stored with difficulty 1 first and 3 second, so a descending sort has to put
// the second one on top.
TEST_F(TaskListTest, ColumnFiltersOfferNoValuesAndTheirSortIsTheTablesOrder) {
    storeFull(QStringLiteral("乙"), {}, std::nullopt, std::nullopt, 1);
    storeFull(QStringLiteral("甲"), {}, std::nullopt, std::nullopt, 3);
    TaskController *c = loadedController();
    TaskPageController *p = c->pageController;
    FilterController &f = p->getFilterController(QStringLiteral("difficulty"));
    // Fetching the values of the column leaves its filter with nothing to choose, and a column
    // with nothing chosen must not turn up in the request.
    run(f.fetchData());
    EXPECT_EQ(f.filterCount(), 0);
    EXPECT_TRUE(p->buildRequest().columnFilters->isEmpty());
    f.toggleDesc();
    // The sort direction is set on the column's filter first; applying the filter then brings the
    // rows in the new order.
    run(p->applyColumnFilter(QStringLiteral("difficulty")));
    ASSERT_EQ(p->rows().size(), 2);
    EXPECT_EQ(p->rows().front()->at("difficulty").get<int>(), 3);
}

TEST_F(TaskListTest, TheSameHeatMapDayTwiceLeavesAnEmptyDayFilter) {
    TaskController *c = loadedController();
    const QDate day(2026, 11, 30);
    c->updateSelectDate(day);
    EXPECT_EQ(c->selectDate, day);
    EXPECT_EQ(c->pageController->filterDate, QStringLiteral("2026-11-30"));
    // Choosing the chosen day again takes the choice back. The two fields show that differently:
    // selectDate has no value, while filterDate becomes an empty text.
    c->updateSelectDate(day);
    EXPECT_FALSE(c->selectDate.has_value());
    EXPECT_EQ(c->pageController->filterDate, QString());
    // Nothing returned by updateSelectDate is awaited here, so the event loop gets 100 ms for work
    // that is still under way before the test ends.
    pump(100ms);
}

TEST_F(TaskListTest, RefreshLoadsTagsRowsProgressHeatMapAndStatistics) {
    // 45 tasks with CJK names and emoji, tags, items; the first page holds 20.
    for (int i = 0; i < 45; ++i) {
        // The number is padded to two digits, as in "任务 04 📋". Every third task has two tags in
        // one comma-separated text, so the 45 tasks hold three different tags, and refresh has to
        // split the texts and drop the repeats.
        const ZorvTask t = storeFull(QStringLiteral("任务 %1 📋").arg(i, 2, 10, QChar(u'0')),
                                     i % 3 == 0 ? QStringLiteral("工作,读书") : QStringLiteral("生活"));
        // Both tasks get a completed root with an open child. The child counts as done through its
        // parent, so their progress reads (2/2), not (1/2).
        if (i == 42 || i == 43) {
            const ZorvTaskNode a = storeNode(t, QStringLiteral("甲"));
            storeNode(t, QStringLiteral("乙"), a.uuid);
            auto done = a;
            done.isCompleted = true;
            run(tasks().updateTaskNodeStatus(done));
        }
        if (i == 44)
            complete(t);
    }
    TaskController *c = TaskController::makeRemembered();
    // Before any load the statistics are missing (the page shows "0", "0分钟", "0").
    EXPECT_FALSE(c->weekCompleteText.has_value());
    // Three tabs with the first one chosen, which is the "all tasks" status; the controller is the
    // tab controller's parent and so deletes it.
    c->statusTabController = new GlobalTabController(3, 0, c);
    run(c->refresh());
    EXPECT_EQ(c->allTags, (QStringList{QStringLiteral("工作"), QStringLiteral("生活"), QStringLiteral("读书")}));
    EXPECT_EQ(c->pageController->rows().size(), 20);
    // 45 tasks at 20 a page make 20 + 20 + 5, so three pages.
    EXPECT_EQ(c->pageController->pageTotal, 3);
    int withItems = 0, dashes = 0;
    for (const ZorvPageRow &row : c->pageController->rows()) {
        const QString progress = rowText(row, "progress");
        withItems += progress == u"(2/2)";
        dashes += progress == u"-";
    }
    // Tasks 42 and 43 are among the last ones stored, so finding both here also shows that the
    // first page starts with the newest tasks. The other 18 rows have no items and show "-", not
    // "(0/0)".
    EXPECT_EQ(withItems, 2);
    EXPECT_EQ(dashes, 18);
    const QDate today = QDate::currentDate();
    // The heat map is keyed by the start of the day, so the lookup needs midnight, not the current
    // time.
    EXPECT_EQ(c->heatMapData.value(QDateTime(today, QTime(0, 0))).value_or(0), 45);
    // The expected texts are built from a second query to the service, so the test checks how the
    // controller writes the numbers without fixing what they are.
    const ZorvResponse stats = run(tasks().queryTaskStatistics());
    const Json &d = *stats.data;
    EXPECT_EQ(c->weekCompleteText, QString::number(d["weekCompleteCount"].get<qint64>()));
    EXPECT_EQ(c->todayProgressText, QStringLiteral("%1/%2").arg(d["todayCompleteCount"].get<qint64>()).arg(d["todayCount"].get<qint64>()));
    EXPECT_EQ(c->todayUseTimeText, QStringLiteral("0秒"));

    // Pending only: the completed task leaves the rows.
    c->statusTabController->setIndex(1);
    // 44 open tasks still need three pages (20 + 20 + 4), so the page count is the same as before
    // and the missing row is what shows the filter at work.
    run(c->refresh());
    EXPECT_EQ(c->pageController->pageTotal, 3);
    EXPECT_EQ(rowIndexByName(c, QStringLiteral("任务 44 📋")), -1);
}

TEST_F(TaskListTest, ATagNoTaskUsesAnyMoreLeavesTheSelection) {
    storeFull(QStringLiteral("唯一"), QStringLiteral("临时"));
    storeFull(QStringLiteral("别的"), QStringLiteral("工作"));
    TaskController *c = loadedController();
    c->toggleTag(QStringLiteral("工作"));
    c->toggleTag(QStringLiteral("临时"));
    EXPECT_EQ(c->selectTags, (QStringList{QStringLiteral("工作"), QStringLiteral("临时")}));
    run(c->refresh());
    // Several chosen tags widen the result: each task has just one of the two tags and both are
    // shown.
    EXPECT_EQ(c->pageController->rows().size(), 2);
    // "临时" is no longer among the tags of tasks (as after its removal in tag management).
    c->selectTags.replace(1, QStringLiteral("已删除的标签"));
    // The unknown name was put into the selection directly, so it is the refresh that has to
    // notice it. It must go from selectTags and from filterTags alike, or the chips and the
    // request would disagree.
    run(c->refresh());
    EXPECT_EQ(c->selectTags, QStringList{QStringLiteral("工作")});
    EXPECT_EQ(c->pageController->filterTags, QStringList{QStringLiteral("工作")});
    ASSERT_EQ(c->pageController->rows().size(), 1);
    EXPECT_EQ(rowText(c->pageController->rows()[0], "name"), QStringLiteral("别的"));
}

TEST_F(TaskListTest, CompletingKeepsTheSelectionWhileTheRowStaysOnThePage) {
    storeFull(QStringLiteral("甲"));
    storeFull(QStringLiteral("乙"));
    // Both rounds work on the same two tasks. The first completes "甲", so in the second, which
    // lists pending tasks, only "乙" is left to complete. Clearing the cache keeps the first
    // round's controller and its selection out of the second.
    for (int status : {0, 1}) {
        TaskController::clearCache();
        TaskController *c = loadedController(status);
        const int at = rowIndexByName(c, status == 0 ? QStringLiteral("甲") : QStringLiteral("乙"));
        ASSERT_GE(at, 0);
        c->pageController->updateSelectedRow(at);
        // Taken before the update, so its uuid can be compared with whatever row is selected
        // afterwards; the index alone says nothing once the order has changed.
        const ZorvPageRow row = c->pageController->rows()[at];
        run(c->updateTaskStaus(row, true));
        if (status == 0) {
            // All tasks: the completed one moves down the order and stays selected.
            ASSERT_GE(c->pageController->selectedIndex, 0);
            EXPECT_EQ(rowText(c->pageController->rows()[c->pageController->selectedIndex], "uuid"), rowText(row, "uuid"));
        } else {
            // Pending: it left the page, nothing is selected.
            EXPECT_EQ(c->pageController->selectedIndex, -1);
        }
    }
}

TEST_F(TaskListTest, DifficultyShowsAtOnceStoresAndDoesNotReload) {
    const ZorvTask t = storeFull(QStringLiteral("难题"), {}, std::nullopt, std::nullopt, 3);
    TaskController *c = loadedController();
    const int loads = c->pageController->loadCount();
    ZorvPageRow row = rowByName(c, QStringLiteral("难题"));
    // The call runs up to its first wait and then returns, so the row is already changed while the
    // store is still pending. The task is kept and awaited further down.
    auto storing = c->updateDifficulty(row, 4);
    // The row at its place shows 4 before the store answers.
    EXPECT_EQ(TaskPage::rowDifficulty(*rowByName(c, QStringLiteral("难题"))), 4);
    run(std::move(storing));
    run(c->updateDifficulty(rowByName(c, QStringLiteral("难题")), 5));
    EXPECT_EQ(stored(t.uuid)->difficulty, 5);
    // Two updates were stored and the load count is still the one from before: the new value
    // reached the row without fetching the page again.
    EXPECT_EQ(c->pageController->loadCount(), loads);
}

TEST_F(TaskListTest, AFailedStorePutsTheStoredValuesBackInTheRow) {
    const ZorvTask t = storeFull(QStringLiteral("拒绝"), {}, false, false, 2);
    TaskController *c = loadedController();
    // From here on updates of tasks fail, so each action below first shows its new value and then
    // has to take it back.
    refuseTaskUpdates();
    ZorvPageRow row = rowByName(c, QStringLiteral("拒绝"));
    auto storing = c->updateDifficulty(row, 5);
    EXPECT_EQ(TaskPage::rowDifficulty(*rowByName(c, QStringLiteral("拒绝"))), 5);
    // The failure must reach the caller and not end in the controller, and by then the row must
    // show 2 again.
    EXPECT_THROW(run(std::move(storing)), std::exception);
    EXPECT_EQ(TaskPage::rowDifficulty(*rowByName(c, QStringLiteral("拒绝"))), 2);

    auto urgent = c->updateTaskUrgency(rowByName(c, QStringLiteral("拒绝")), true);
    EXPECT_TRUE((*rowByName(c, QStringLiteral("拒绝")))["urgency"].get<bool>());
    EXPECT_THROW(run(std::move(urgent)), std::exception);
    EXPECT_FALSE((*rowByName(c, QStringLiteral("拒绝")))["urgency"].get<bool>());
    EXPECT_EQ(stored(t.uuid)->difficulty, 2);
    EXPECT_FALSE(stored(t.uuid)->urgency.value_or(false));
}

TEST_F(TaskListTest, DeletingTheSelectionWithNoTicksDoesNothing) {
    storeFull(QStringLiteral("留下"));
    TaskController *c = loadedController();
    // The load count tells whether anything happened: with no row ticked, not even a reload may
    // follow.
    const int loads = c->pageController->loadCount();
    run(c->deleteSelectTasks());
    EXPECT_EQ(c->pageController->loadCount(), loads);
    // A tick is set with setSelect and is separate from the selected row that updateSelectedRow
    // sets; deleting goes by the ticks.
    c->pageController->setSelect(c->pageController->rows()[0], true);
    run(c->deleteSelectTasks());
    EXPECT_TRUE(c->pageController->rows().isEmpty());
}

TEST_F(TaskListTest, TheRouteReusesTheRememberedControllerUntilTheSpaceChanges) {
    storeFull(QStringLiteral("路由"));
    RouteState state;
    state.arguments.insert(QStringLiteral("search"), QStringLiteral("路"));
    state.arguments.insert(QStringLiteral("date"), QStringLiteral("2026-12-01"));
    // The page is built without a parent, so the unique_ptr owns it, and resetting it below
    // deletes the page while the remembered controller lives on.
    std::unique_ptr<QWidget> first(TaskPage::buildRoute(nullptr, state));
    TaskController *c = TaskController::remembered();
    ASSERT_TRUE(c);
    // Serves as a mark: a later page that still finds the card view got this controller with its
    // state, not a new one.
    c->viewType = TaskViewType::card;
    EXPECT_EQ(c->pageController->searchController()->text(), QStringLiteral("路"));
    EXPECT_EQ(c->selectDate, QDate(2026, 12, 1));
    EXPECT_EQ(c->pageController->filterDate, QStringLiteral("2026-12-01"));
    first.reset();

    std::unique_ptr<QWidget> again(TaskPage::buildRoute(nullptr, RouteState{}));
    EXPECT_EQ(TaskController::remembered(), c);
    EXPECT_EQ(c->viewType, TaskViewType::card);
    again.reset();

    RouteState fresh;
    // This argument asks for a new controller even though one is remembered for the same space.
    fresh.arguments.insert(QStringLiteral("refresh"), true);
    std::unique_ptr<QWidget> third(TaskPage::buildRoute(nullptr, fresh));
    EXPECT_NE(TaskController::remembered(), c);
    TaskController *renewed = TaskController::remembered();
    third.reset();

    // Another space made current: the remembered controller is dropped.
    SpaceConfig other;
    other.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QTemporaryDir otherDir;
    other.storagePath = otherDir.path();
    // The configuration is added before its uuid is made current, so the switch refers to a space
    // that is known.
    run(SpaceConfigService::instance().addConfig(other));
    run(SpaceConfigService::instance().updateCurrentSpace(*other.uuid));
    Q_UNUSED(renewed);
    EXPECT_EQ(TaskController::remembered(), nullptr);
    // The fixture's own space becomes current again while otherDir still exists; the directory is
    // removed when the test ends.
    run(SpaceConfigService::instance().updateCurrentSpace(spaceId));
}

} // namespace zorv::test::tasklist
