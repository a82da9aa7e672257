// The phone task segment's controllers over a real space: rows and their sort keys, the
// progress texts ("(1/3)", "1/1", "0/1", "-" for a cycle), a failed load keeping the counts,
// a failing item query of one task, the status switch showing cached rows at once, the tag
// and day filters, the heat map by local day and the statistics.
#include "../task_list/task_list_fixture.h"

#include "features/task/mobile/mobile_task_controller.h"
#include "features/task/mobile/task_list_controller.h"
#include "zorv_ui/scroll_controller.h"

#include <QDate>
#include <QUuid>

#include <stdexcept>

using namespace zorv;
using namespace zorv::test;
using namespace zorv::test::tasklist;

namespace {

// Gives a null string for a missing key or a value that isn't a string, such as JSON null. The
// contains test must come first, because indexing a const object with an absent key is undefined.
QString text(const Json &row, const char *key) {
    return row.contains(key) && row[key].is_string() ? QString::fromStdString(row[key].get<std::string>()) : QString();
}

// Keeps the row order, so comparing the result also checks the sorting.
QStringList names(const QList<Json> &rows) {
    QStringList out;
    for (const Json &r : rows)
        out << text(r, "name");
    return out;
}

// The real list, with its task query or one task's item query failing on demand.
class ScriptedTaskList : public TaskListController {
public:
    using TaskListController::TaskListController;
    // The switches are read at each query, so a test can load normally first and then make the
    // next fetch fail.
    bool failTasks = false;
    QString failItemsOf;
    int taskQueries = 0;

protected:
    // The arguments are taken by value, so they live in the coroutine frame across the suspension.
    // The counter rises before the throw, so failed queries count too.
    QCoro::Task<QList<ZorvTask>> queryTasks(QStringList tags, QString day) override {
        ++taskQueries;
        if (failTasks)
            throw std::runtime_error("database is locked");
        QList<ZorvTask> found = co_await TaskListController::queryTasks(tags, day);
        co_return found;
    }
    QCoro::Task<QList<ZorvTaskNode>> queryTaskNodes(QString taskId) override {
        // The exception is thrown inside the coroutine, so the caller meets it when it awaits the
        // task. Other tasks' items still come from the real query.
        if (taskId == failItemsOf)
            throw std::runtime_error("disk I/O error");
        QList<ZorvTaskNode> items = co_await TaskListController::queryTaskNodes(taskId);
        co_return items;
    }
};

class ScriptedMobileTasks : public MobileTaskController {
public:
    using MobileTaskController::MobileTaskController;
    // The cast holds only while listController comes from makeListController below.
    ScriptedTaskList *list() const { return static_cast<ScriptedTaskList *>(listController); }

protected:
    // Hands the list the controller's current status, day and tags. A virtual call made from the
    // base constructor would not reach this override, so the list must be created after
    // construction.
    TaskListController *makeListController() override {
        return new ScriptedTaskList(completedStatus, this, selectDate, selectTags, taskService(), this);
    }
};

class MobileTaskControllerTest : public TaskListTest {
protected:
    // Loads run as coroutines that use the controller, so it is disposed and deleted only after
    // the list has stopped loading and the event loop has turned, and before the base fixture is
    // torn down. A test that never called start() skips this part.
    void TearDown() override {
        if (controller) {
            waitUntil([this] { return !controller->listController || !controller->listController->isLoading(); }, 5s);
            pump(50ms);
            controller->onDispose();
            delete controller;
        }
        TaskListTest::TearDown();
    }
    // A started controller after its first loads.
    ScriptedMobileTasks *start() {
        controller = new ScriptedMobileTasks;
        controller->onInitState(nullptr, nullptr);
        // The list, then the heat map, then the statistics (the week's count last).
        waitUntil([this] {
            // An idle list alone proves nothing, as it may be idle before its first load. The
            // query count shows that loading took place, and the week total is the last value to
            // arrive.
            return controller->list()->taskQueries >= 2 && !controller->list()->isLoading() && !controller->weekTotal().isEmpty();
        }, 10s);
        pump(50ms);
        return controller;
    }
    ScriptedMobileTasks *controller = nullptr;
};

// The finished task is urgent, important and of the lowest difficulty, so only its completion can
// put it last. The two flags of storeFull are importance, then urgency, as the rows named 重要
// (true, false) and 紧急 (false, true) show.
TEST_F(MobileTaskControllerTest, RowsAreSortedByCompletionUrgencyImportanceAndDifficultyWithTheirKeysInOrder) {
    const ZorvTask done = storeFull(QStringLiteral("已完成但紧急"), {}, true, true, 1);
    complete(done);
    storeFull(QStringLiteral("普通难度5"), {}, false, false, 5);
    storeFull(QStringLiteral("普通无难度"), {}, std::nullopt, std::nullopt, std::nullopt);
    storeFull(QStringLiteral("重要"), {}, true, false, 4);
    storeFull(QStringLiteral("紧急"), {}, false, true, 5);
    storeFull(QStringLiteral("普通难度2"), {}, false, false, 2);
    ScriptedMobileTasks *c = start();
    TaskListController *list = c->listController;
    // Status 0 holds all tasks, 1 the open ones and 2 the completed ones; a new controller starts
    // on 1.
    EXPECT_EQ(c->completedStatus, 1);
    // Urgency outranks difficulty: the urgent row of difficulty 5 stands before the important one
    // of 4. Among the plain rows, no difficulty comes first, then 2, then 5.
    EXPECT_EQ(names(list->tasksByStatus[0]), (QStringList{QStringLiteral("紧急"), QStringLiteral("重要"),
                                                          QStringLiteral("普通无难度"), QStringLiteral("普通难度2"),
                                                          QStringLiteral("普通难度5"), QStringLiteral("已完成但紧急")}));
    EXPECT_EQ(names(list->taskList), names(list->tasksByStatus[1]));
    EXPECT_EQ(names(list->tasksByStatus[2]), QStringList{QStringLiteral("已完成但紧急")});
    EXPECT_EQ(list->pendingCount, 5);
    EXPECT_EQ(list->completedCount, 1);
    // The key order is part of the check. A JSON type that sorts its keys would start with
    // actualTime instead of uuid.
    QStringList keys;
    for (auto it = list->taskList.first().begin(); it != list->taskList.first().end(); ++it)
        keys << QString::fromStdString(it.key());
    EXPECT_EQ(keys.join(u','), QStringLiteral("uuid,name,description,tags,urgency,importance,difficulty,isCompleted,"
                                              "createTime,completeDate,estimatedTime,actualTime"));
    EXPECT_TRUE(list->tasksByStatus[2].first()["isCompleted"].get<bool>());
}

// Texts in parentheses count items; bare ones stand for the task itself, which counts as a single
// unit when it has no items.
TEST_F(MobileTaskControllerTest, ProgressTextsCountItemsUnderCompletedAncestorsAndGiveADashForACycle) {
    const ZorvTask bare = storeTask(QStringLiteral("无任务项"));
    ZorvTask bareDone = storeTask(QStringLiteral("无任务项已完成"));
    complete(bareDone);
    const ZorvTask oneOfThree = storeTask(QStringLiteral("三项完成一项"));
    // Two roots and one child, with only the second root completed, give 1 of 3.
    const ZorvTaskNode a = storeNode(oneOfThree, QStringLiteral("甲"));
    storeNode(oneOfThree, QStringLiteral("乙"), a.uuid);
    ZorvTaskNode c3 = storeNode(oneOfThree, QStringLiteral("丙"));
    c3.isCompleted = true;
    run(tasks().updateTaskNodeStatus(c3));
    const ZorvTask rootDone = storeTask(QStringLiteral("根完成"));
    // A chain of three in which only the top item is completed. The two below it count as done
    // through their ancestor, hence (3/3).
    ZorvTaskNode root = storeNode(rootDone, QStringLiteral("根"));
    const ZorvTaskNode child = storeNode(rootDone, QStringLiteral("子"), root.uuid);
    storeNode(rootDone, QStringLiteral("孙"), child.uuid);
    root.isCompleted = true;
    run(tasks().updateTaskNodeStatus(root));
    // Two items whose parent links point at each other: no root.
    const ZorvTask cycle = storeTask(QStringLiteral("环"));
    // Both ids are made up front, because each item must name the other as its parent before
    // either is stored.
    const QString x = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString y = QUuid::createUuid().toString(QUuid::WithoutBraces);
    for (const auto &[id, parent] : {std::pair{x, y}, std::pair{y, x}}) {
        ZorvTaskNode n;
        n.uuid = id;
        n.taskId = cycle.uuid;
        n.puuid = parent;
        n.name = QStringLiteral("环项");
        run(tasks().createTaskNode(n));
    }
    ScriptedMobileTasks *c = start();
    const QHash<QString, QString> &p = c->listController->progressMap;
    EXPECT_EQ(p.value(bare.uuid), QStringLiteral("0/1"));
    EXPECT_EQ(p.value(bareDone.uuid), QStringLiteral("1/1"));
    EXPECT_EQ(p.value(oneOfThree.uuid), QStringLiteral("(1/3)"));
    EXPECT_EQ(p.value(rootDone.uuid), QStringLiteral("(3/3)"));
    // Items exist but none is a root, so the text is a dash and not the 0/1 of a task without
    // items.
    EXPECT_EQ(p.value(cycle.uuid), QStringLiteral("-"));
    // The completed task has an entry as well, although the list is showing only open ones.
    EXPECT_EQ(p.size(), 5);
}

TEST_F(MobileTaskControllerTest, AFailedLoadEmptiesTheListAndKeepsTheCountsAndAFailedItemQueryGivesTheFallback) {
    const ZorvTask open = storeTask(QStringLiteral("待办"));
    storeNode(open, QStringLiteral("项"));
    ZorvTask done = storeTask(QStringLiteral("已办"));
    storeNode(done, QStringLiteral("项"));
    complete(done);
    ScriptedMobileTasks *c = start();
    ScriptedTaskList *list = c->list();
    ASSERT_EQ(list->taskList.size(), 1);
    EXPECT_EQ(list->progressMap.value(open.uuid), QStringLiteral("(0/1)"));

    // When its items can't be read, the task falls back to its own completion: 1/1 without
    // parentheses, the same text as a completed task with no items. The other task keeps its item
    // count.
    list->failItemsOf = done.uuid;
    run(list->fetchTask());
    EXPECT_EQ(list->progressMap.value(done.uuid), QStringLiteral("1/1"));
    EXPECT_EQ(list->progressMap.value(open.uuid), QStringLiteral("(0/1)"));

    // The failure clears what is on show, while the counts and the rows cached by status remain
    // from the last good load. Loading must also end, or the page would go on waiting.
    list->failTasks = true;
    run(list->fetchTask());
    EXPECT_TRUE(list->taskList.isEmpty());
    EXPECT_TRUE(list->progressMap.isEmpty());
    EXPECT_EQ(list->pendingCount, 1);
    EXPECT_EQ(list->completedCount, 1);
    EXPECT_EQ(list->tasksByStatus[0].size(), 2);
    EXPECT_FALSE(list->isLoading());
}

TEST_F(MobileTaskControllerTest, SwitchingTheStatusShowsTheCachedRowsAtOnceAndReloadsQuietly) {
    storeTask(QStringLiteral("待办"));
    ZorvTask done = storeTask(QStringLiteral("已办"));
    complete(done);
    ScriptedMobileTasks *c = start();
    ScriptedTaskList *list = c->list();
    // Taken as a baseline, since start() has already caused several queries.
    const int queries = list->taskQueries;
    QList<bool> loadingSeen;
    // Records the loading flag at each notification, so even a brief loading state between two
    // checks would be caught.
    std::function<void()> watch = [&] { loadingSeen << list->isLoading(); };
    c->listen(list, watch);

    c->switchCompletedStatus(1); // already shown
    EXPECT_EQ(list->taskQueries, queries);

    c->switchCompletedStatus(2);
    // Checked before the event loop turns, so these rows can only come from the cache.
    EXPECT_EQ(names(list->taskList), QStringList{QStringLiteral("已办")});
    EXPECT_EQ(c->completedStatus, 2);
    // Exactly one more query must follow the switch; the rows must be the same after it.
    waitUntil([&] { return list->taskQueries == queries + 1 && !list->isLoading(); }, 5s);
    pump(30ms);
    EXPECT_FALSE(loadingSeen.contains(true));
    EXPECT_EQ(names(list->taskList), QStringList{QStringLiteral("已办")});

    c->switchCompletedStatus(0);
    EXPECT_EQ(list->taskList.size(), 2);
    // The listener refers to local variables of this test, so it has to be removed before they go
    // out of scope.
    c->clearListen();
}

// Each task has one tag, so two rows for two selected tags prove that either tag is enough;
// requiring both would give none.
TEST_F(MobileTaskControllerTest, TagsFilterByEitherTagAndATagNoTaskUsesLeavesTheSelection) {
    storeFull(QStringLiteral("工作任务"), QStringLiteral("工作"));
    storeFull(QStringLiteral("生活任务"), QStringLiteral("生活"));
    storeFull(QStringLiteral("读书任务"), QStringLiteral("读书"));
    ScriptedMobileTasks *c = start();
    EXPECT_EQ(c->tagList().size(), 3);
    c->toggleTag(QStringLiteral("工作"));
    c->toggleTag(QStringLiteral("生活"));
    EXPECT_TRUE(c->isSelectTag(QStringLiteral("生活")));
    run(c->refresh());
    EXPECT_EQ(c->listController->selectTags, (QStringList{QStringLiteral("工作"), QStringLiteral("生活")}));
    QStringList shown = names(c->listController->taskList);
    // Sorted because only membership matters here, not the list's order.
    shown.sort();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("工作任务"), QStringLiteral("生活任务")}));

    // Appended directly, past toggleTag, to stand for a selected tag that no task has any more.
    // The refresh drops it and keeps the other two in order.
    c->selectTags.append(QStringLiteral("已删除的标签"));
    run(c->refresh());
    EXPECT_EQ(c->selectTags, (QStringList{QStringLiteral("工作"), QStringLiteral("生活")}));
    // Toggling a tag that is already selected takes it out.
    c->toggleTag(QStringLiteral("工作"));
    EXPECT_EQ(c->selectTags, QStringList{QStringLiteral("生活")});
}

TEST_F(MobileTaskControllerTest, TheHeatMapDayIsLocalAndTheSameDayTwiceClearsTheDayFilter) {
    storeTask(QStringLiteral("今天一"));
    storeTask(QStringLiteral("今天二"));
    ScriptedMobileTasks *c = start();
    const QDate today = QDate::currentDate();
    EXPECT_EQ(c->dayCounts().value(today), 2);
    const ZorvResponse stats = run(tasks().queryTaskStatistics());
    // The expected totals are asked from the service and compared as text, so the test checks that
    // the controller passes them on unchanged.
    EXPECT_EQ(c->weekTotal(), QString::number((*stats.data)["weekCount"].get<qint64>()));
    EXPECT_EQ(c->todayTotal(), QString::number((*stats.data)["todayCount"].get<qint64>()));
    EXPECT_EQ(c->todayTotalTime(), QStringLiteral("0秒"));

    // Both tasks were created today, so the day before must give an empty list.
    c->updateSelectDate(today.addDays(-1));
    run(c->refresh());
    EXPECT_TRUE(c->listController->taskList.isEmpty());
    c->updateSelectDate(today);
    run(c->refresh());
    EXPECT_EQ(c->listController->taskList.size(), 2);
    // The filter is cleared by the call itself; no refresh is needed before the check.
    c->updateSelectDate(today);
    EXPECT_FALSE(c->selectedDate().has_value());
}

TEST_F(MobileTaskControllerTest, JumpToTopAnimatesOnlyAnAttachedList) {
    ScriptedMobileTasks *c = start();
    ui::ScrollController *scroll = c->listController->scrollController;
    // Sets an offset without any view, so the first jumpToTop has something it must leave alone.
    scroll->jumpTo(400);
    c->jumpToTop();
    EXPECT_DOUBLE_EQ(scroll->offset(), 400);
    // Stands in for a view: 600 high with a scroll range of 0 to 2000, so the offset of 400 is
    // valid and there is a distance to animate.
    scroll->applyViewportDimension(600);
    scroll->applyContentDimensions(0, 2000);
    scroll->attach();
    c->jumpToTop();
    // The scroll must be under way right after the call, which tells an animation from an instant
    // jump to 0.
    EXPECT_TRUE(scroll->isAnimating());
    waitUntil([scroll] { return !scroll->isAnimating(); }, 5s);
    EXPECT_DOUBLE_EQ(scroll->offset(), 0);
    // Undoes the manual attach before TearDown deletes the controller.
    scroll->detach();
}

} // namespace
