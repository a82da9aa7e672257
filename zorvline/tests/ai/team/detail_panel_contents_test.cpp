// The detail panel's spec and to-do tabs over a local agent whose records are in its real
// agent database: loads and reloads on the employee's own events, the newest list load
// deciding, optimistic status changes and deletions, two task toggles in a row on a detail
// tab, a spec deleted from its tab closing it, a spec saved as a note of a real space, the
// topic deletion's confirmation, and the record readers' texts.
#include "../../desktop_kit/kit_test_window.h"
#include "../employee_chat/agent_message_fixture.h"
#include "../employee_chat/chat_controller_fixture.h"
#include "features/note/service/note_service.h"
#include "features/ai/desktop/employee/message_tab/detail_panel/detail_panel_controller.h"
#include "features/ai/desktop/employee/message_tab/detail_panel/detail_panel_view.h"
#include "features/ai/desktop/employee/message_tab/detail_panel/spec_detail_controller.h"
#include "features/ai/desktop/employee/message_tab/detail_panel/spec_detail_view.h"
#include "features/ai/ui/employee/message_tab/detail_panel/spec_list_controller.h"
#include "features/ai/desktop/employee/message_tab/detail_panel/spec_list_view.h"
#include "features/ai/ui/employee/message_tab/detail_panel/todo_detail_controller.h"
#include "features/ai/desktop/employee/message_tab/detail_panel/todo_list_controller.h"
#include "features/ai/desktop/employee/message_tab/detail_panel/todo_views.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "zorvpilot/agent/client/cached_agent_proxy.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/persistence/stores/spec_store.h"
#include "zorvpilot/persistence/stores/todo_store.h"

#include <QLabel>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::test;

namespace {

// Seeds records straight into the agent's database, shows them through a real panel and view, and
// lets tests compare what the controllers show at once with what the store holds later.
class DetailContentsTest : public ChatControllerTest {
protected:
    void SetUp() override {
        ChatControllerTest::SetUp();
        DetailPanelContentSlots::instance() = {};
        worker = employee(ccText("规划助手"));
        proxy = run(client->getOrCreateAgentProxy(worker.uuid));
        window = std::make_unique<kit_test::KitWindow>(QSize(520, 760));
        auto *box = new QVBoxLayout(&window->window);
        box->setContentsMargins(0, 0, 0, 0);
        // The window owns the panel. Its proxy and employee id are set before a view is built on
        // it, so content opened later finds both.
        panel = new DetailPanelController(&window->window);
        panel->agentProxy = proxy;
        panel->employeeId = worker.uuid;
        view = new DetailPanelView(panel);
        box->addWidget(view);
        window->settle();
    }
    void TearDown() override {
        // The view is built on the panel and the window owns both, so deleting the view first
        // keeps it from outliving the panel.
        delete view;
        window.reset();
        test::pump(std::chrono::milliseconds(20));
        ChatControllerTest::TearDown();
    }
    // Keyed by the same space id as the fixture, so tests can write and read records without going
    // through the controllers.
    pilot::DatabaseManager &db() { return pilot::DatabaseManager::getInstance(spaceId); }
    // Writes to the store directly and sends no event. An open list therefore learns of the record
    // when it next loads, which the event test uses.
    void spec(const QString &id, const char *status, const QString &content = QString(), const char *priority = "medium",
              const QString &tags = QString()) {
        pilot::SpecItemEntity s;
        s.id = id;
        s.employeeId = worker.uuid;
        s.title = ccText("规格 ") + id;
        s.content = content;
        s.status = QString::fromUtf8(status);
        s.priority = QString::fromUtf8(priority);
        // Leaves tags at the entity's default when none are given, instead of storing an empty
        // string.
        if (!tags.isEmpty())
            s.tags = tags;
        s.createTime = Moment::now();
        s.updateTime = s.createTime;
        run(pilot::SpecStore(db()).save(s));
    }
    // Builds one task per status in the list, in that order: for "t1" the ids are "t1-item-0",
    // "t1-item-1" and so on, and the sort order equals the position.
    void topic(const QString &id, const char *status, QList<const char *> items) {
        pilot::TodoTopicEntity t;
        t.id = id;
        t.employeeId = worker.uuid;
        t.title = ccText("主题 ") + id;
        t.status = QString::fromUtf8(status);
        t.createTime = Moment::now();
        t.updateTime = t.createTime;
        // A completed topic also gets a completion time, so its record is consistent.
        if (t.status == QLatin1String("completed"))
            t.completedAt = t.createTime;
        pilot::TodoStore store(db());
        run(store.saveTopic(t));
        for (int i = 0; i < items.size(); ++i) {
            pilot::TodoTaskItemEntity item;
            item.id = id + QStringLiteral("-item-") + QString::number(i);
            item.employeeId = worker.uuid;
            item.topicId = id;
            item.title = ccText("任务 ") + QString::number(i);
            item.status = QString::fromUtf8(items[i]);
            item.sortOrder = i;
            run(store.saveTaskItem(item));
        }
    }
    // Sends on the client's own event channel, so listeners receive it the way they receive an
    // agent's events.
    void event(pilot::AgentEventType type, const QString &employeeId) {
        pilot::AgentEvent e;
        e.type = type;
        e.employeeId = employeeId;
        client->onAgentEvent().send(e);
    }
    // Null while other content, or none, is on screen. Tests call it inside a wait and take the
    // pointer from the poll that succeeded.
    template <typename V>
    V *shown() const {
        return view->content() ? qobject_cast<V *>(view->content()) : nullptr;
    }
    pilot::AiEmployeeEntity worker;
    std::shared_ptr<pilot::CachedAgentProxy> proxy;
    std::unique_ptr<kit_test::KitWindow> window;
    DetailPanelController *panel = nullptr;
    DetailPanelView *view = nullptr;
};

TEST_F(DetailContentsTest, TheSpecListLoadsAdvancesAndDeletesAtOnceAndReloadsOnItsEmployeesEvents) {
    spec(QStringLiteral("a"), "in_progress", ccText("# 方案\n\n细节"), "high");
    spec(QStringLiteral("b"), "draft");
    spec(QStringLiteral("c"), "completed");
    // The tab is opened with an empty array, so the three rows must come from the list's own load.
    panel->openTab(DetailTab::fromSpecList(Json::array()));
    SpecListView *list = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (list = shown<SpecListView>()) && list->rows().size() == 3; }));
    QStringList statuses;
    for (SpecRow *row : list->rows())
        statuses << row->spec().status;
    EXPECT_EQ(statuses, (QStringList{QStringLiteral("in_progress"), QStringLiteral("not_started"), QStringLiteral("completed")}))
        << "active specs first; draft reads as not started";
    EXPECT_TRUE(list->rows()[0]->findChild<QLabel *>(QStringLiteral("highBadge")));
    // Saving as a note is offered for "a" because it has content; "b" was written without any and
    // can just be deleted.
    EXPECT_EQ(list->rows()[0]->menuLabels(), (QStringList{ccText("保存到笔记"), ccText("删除")}));
    EXPECT_EQ(list->rows()[1]->menuLabels(), QStringList{ccText("删除")}) << "no detail content, no note";
    EXPECT_EQ(list->rows()[2]->findChild<QLabel *>(QStringLiteral("specTime"))->text(), ccText("刚刚"));

    // Advancing shows at once; the agent gets the call.
    SpecListController *c = list->listController();
    // One step moves in_progress to paused. The check right after it, with no wait between, is
    // what proves the change is optimistic.
    c->toggleSpecStatus(c->specs[0]);
    EXPECT_EQ(c->specs[0].status, QStringLiteral("paused"));
    // Reads the store until the agent's write arrives, since the call runs on behind the changed
    // row.
    ASSERT_TRUE(waitUntil([&] { return run(pilot::SpecStore(db()).findByIdIncludingDeleted(QStringLiteral("a")))->status == u"paused"; }));
    c->deleteSpec(c->specs[1]);
    EXPECT_EQ(c->specs.size(), 2);
    // Deletion marks the record and keeps it, so the lookup has to include deleted ones; an
    // ordinary search could not tell this apart from a missing record.
    ASSERT_TRUE(waitUntil([&] { return run(pilot::SpecStore(db()).findByIdIncludingDeleted(QStringLiteral("b")))->deleted; }));

    // Another employee's event is filtered out; its own reloads.
    ConsoleLines log;
    spec(QStringLiteral("d"), "pending");
    event(pilot::AgentEventType::specChanged, QStringLiteral("someone-else"));
    // Ignoring an event changes nothing on screen, so the log line is the evidence that it arrived
    // and was dropped.
    EXPECT_TRUE(waitUntil([&] { return !log.withTag(QStringLiteral("[SpecListController] 事件过滤: event.employeeId=someone-else")).isEmpty(); }));
    // Counted after the foreign event has been handled, so the rise awaited below belongs to the
    // employee's own event.
    const int loads = c->completedLoads();
    event(pilot::AgentEventType::specChanged, worker.uuid);
    EXPECT_TRUE(waitUntil([&] { return !log.withTag(ccText("[SpecListController] ✅ 收到 specChanged")).isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return c->completedLoads() > loads; }));
    QStringList ids;
    for (const SpecItemData &s : c->specs)
        ids << s.id;
    // The reload has to pick up "d", written behind the list's back, and must not bring the
    // deleted "b" back.
    EXPECT_TRUE(ids.contains(QStringLiteral("d")));
    EXPECT_FALSE(ids.contains(QStringLiteral("b")));
}

TEST_F(DetailContentsTest, ASpecDetailShowsItsChipsAndIsSavedAsANoteAndDeletingItClosesItsTab) {
    spec(QStringLiteral("n"), "pending", ccText("# 登录接口\n\n第一段说明。\n\n第二段说明。"), "low", ccText("后端,安全"));
    // Repeats the stored record's fields because the tab opens from this map, while status changes
    // and deletion reach the record through the id "n".
    Json map = Json{{"id", "n"}, {"title", ccText("规格 n")}, {"content", ccText("# 登录接口\n\n第一段说明。\n\n第二段说明。")},
                    {"status", "pending"}, {"priority", "low"}, {"tags", ccText("后端,安全")}};
    panel->openTab(DetailTab::fromSpec(map));
    SpecDetailView *detail = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (detail = shown<SpecDetailView>()) && detail->moreButton(); }));
    // The tags stay together in one chip, comma included.
    EXPECT_EQ(detail->chipTexts(), (QStringList{ccText("低优先级"), ccText("后端,安全")}));
    EXPECT_TRUE(detail->readButton());
    EXPECT_EQ(detail->moreLabels(), (QStringList{ccText("保存到笔记"), ccText("删除")}));

    QStringList toasts;
    // Replaces a shared hook with one that captures a local list by reference, so it has to be
    // reset before the list goes out of scope.
    SpecNotes::toast() = [&toasts](QWidget *, const QString &t) { toasts << t; };
    run(detail->detailController()->saveToNote(*detail->detailController()->spec));
    ASSERT_EQ(toasts, QStringList{ccText("已保存到笔记")});
    // Asks for notes after id 0, up to 100, and searches by title, so other notes in the space do
    // not disturb the check.
    const auto notes = run(NoteServiceImpl::getInstance(spaceId).queryLiveNotesAfterId(0, 100));
    bool found = false;
    for (const ZorvNote &note : notes)
        if (note.title == ccText("规格 n")) {
            found = true;
            EXPECT_EQ(note.noteType, QStringLiteral("rich"));
            EXPECT_TRUE(note.previewContent.value_or(QString()).contains(ccText("第一段说明。")));
        }
    EXPECT_TRUE(found);
    // Works on a copy, so the open detail keeps its content for the steps that follow.
    SpecItemData empty = *detail->detailController()->spec;
    empty.content.clear();
    run(SpecNotes::saveToNote(empty, nullptr));
    EXPECT_EQ(toasts.last(), ccText("内容为空，无法保存"));
    SpecNotes::toast() = {};

    // Advancing from the detail changes its record; deleting it closes its tab.
    detail->detailController()->toggleStatus(*detail->detailController()->spec);
    // The record began as pending, which counts as not started, so one step makes it in_progress.
    EXPECT_EQ(detail->detailController()->spec->status, QStringLiteral("in_progress"));
    // Opening the list adds a second tab, and switching back to index 0 shows the spec again. The
    // view is then fetched anew, because the earlier pointer may no longer be the one on screen.
    panel->openTab(DetailTab::fromSpecList(Json::array()));
    panel->switchTab(0);
    ASSERT_TRUE(waitUntil([&] { return (detail = shown<SpecDetailView>()) != nullptr; }));
    detail->detailController()->deleteSpec(*detail->detailController()->spec);
    // One tab remains, and its type shows that the spec's tab was closed and the list kept.
    ASSERT_EQ(panel->tabs().size(), 1);
    EXPECT_EQ(panel->tabs()[0].type, DetailTabType::specList);
    ASSERT_TRUE(waitUntil([&] { return run(pilot::SpecStore(db()).findByIdIncludingDeleted(QStringLiteral("n")))->deleted; }));
}

TEST_F(DetailContentsTest, TimesAndRecordsReadAsShown) {
    // A fixed present is passed to each formatter, so the results do not depend on when the test
    // runs.
    const QDateTime now = QDateTime::fromString(QStringLiteral("2025-03-20T10:00:00"), Qt::ISODate);
    // Pairs of values sit on either side of each change of unit, and fractions are cut off: 3599
    // seconds is 59 minutes, 86399 is 23 hours, and one second short of seven days is still 6
    // days.
    struct Case {
        qint64 secondsAgo;
        const char *text;
    } cases[] = {{0, "刚刚"}, {59, "刚刚"}, {60, "1分钟前"}, {3599, "59分钟前"}, {3600, "1小时前"}, {86399, "23小时前"},
                 {86400, "1天前"}, {7 * 86400 - 1, "6天前"}};
    for (const Case &c : cases)
        EXPECT_EQ(SpecNotes::formatDateTime(now.addSecs(-c.secondsAgo), now), ccText(c.text)) << c.secondsAgo;
    // Thirteen days back is past the relative range, so the full date and time appear.
    EXPECT_EQ(SpecNotes::formatDateTime(QDateTime::fromString(QStringLiteral("2025-03-07T09:05:00"), Qt::ISODate), now),
              QStringLiteral("2025/03/07 09:05"));
    // A time 30 seconds ahead gives a negative age, which must read as just now and not as a
    // negative count.
    EXPECT_EQ(SpecNotes::formatDateTime(now.addSecs(30), now), ccText("刚刚")) << "a time ahead";
    // The to-do detail has its own wording under a minute, but from there it counts minutes
    // likewise: 120 seconds is 2.
    EXPECT_EQ(TodoDetailController::relativeCreateTime(now.addSecs(-10), now), ccText("刚刚创建"));
    EXPECT_EQ(TodoDetailController::relativeCreateTime(now.addSecs(-120), now), ccText("2分钟前"));
    // The row in the list uses a shorter form than the detail for the same moment: month and day
    // without padding, year or time.
    EXPECT_EQ(SpecRow::relativeTime(QDateTime::fromString(QStringLiteral("2025-03-07T09:05:00"), Qt::ISODate), now), QStringLiteral("3/7"));
}

TEST_F(DetailContentsTest, TheToDoListOpensItsFirstTopicChangesAtOnceAndAsksBeforeDeletingATopic) {
    // The three topics cover a mix of task states, no tasks at all, and everything completed.
    topic(QStringLiteral("t1"), "in_progress", {"in_progress", "completed", "paused"});
    topic(QStringLiteral("t2"), "pending", {});
    topic(QStringLiteral("t3"), "completed", {"completed"});
    panel->openTab(DetailTab::fromTodoList());
    TodoListView *list = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (list = shown<TodoListView>()) && list->sections().size() == 3; }));
    TodoListController *c = list->listController();
    EXPECT_EQ(c->expandedTopicIds, QSet<QString>{QStringLiteral("t1")}) << "the first topic opens by itself";
    EXPECT_EQ(c->data->topics[1].status, QStringLiteral("not_started")) << "pending reads as not started";
    TodoTopicSection *first = list->sections()[0];
    // Completed tasks alone count as done, while the total includes the paused one: 1 of 3.
    EXPECT_EQ(first->countText(), ccText("1/3 已完成"));
    EXPECT_EQ(first->findChildren<QWidget *>(QStringLiteral("todoTaskRow")).size(), 3) << "paused items are listed";
    EXPECT_EQ(list->sections()[1]->countText(), QString()) << "no items, no count";
    EXPECT_FALSE(list->sections()[1]->progressBar());
    EXPECT_EQ(list->sections()[2]->progressBar()->fillColor(), DesktopLayoutTokens::primaryColor(currentDesktopTheme()));

    // A status tap changes the row at once; the agent follows.
    const TodoItemData paused = c->data->itemsOf(QStringLiteral("t1"))[2];
    // The item is a copy, so its id can still be used for the store lookup after the list's own
    // data changes. A paused task steps to completed.
    c->toggleTaskStatus(paused);
    EXPECT_EQ(c->data->itemsOf(QStringLiteral("t1"))[2].status, QStringLiteral("completed"));
    ASSERT_TRUE(waitUntil([&] { return run(pilot::TodoStore(db()).findTaskItemById(paused.id))->status == u"completed"; }));
    c->deleteTaskItem(c->data->itemsOf(QStringLiteral("t1"))[0]);
    EXPECT_EQ(c->data->itemsOf(QStringLiteral("t1")).size(), 2);

    // Deleting a topic removes its section and items at once; the agent follows.
    c->deleteTopic(c->data->topics[1]);
    EXPECT_EQ(c->data->topics.size(), 2);
    EXPECT_FALSE(c->data->itemsByTopic.contains(QStringLiteral("t2")));
    // Accepts a record that is gone as well as one marked deleted, so it does not depend on how
    // the store removes a topic.
    ASSERT_TRUE(waitUntil([&] {
        const auto t = run(pilot::TodoStore(db()).findTopicByIdIncludingDeleted(QStringLiteral("t2")));
        return !t || t->deleted;
    }));

    // The section's "x" asks first: "取消" keeps the topic, "删除" deletes it.
    int deletions = 0;
    // A separate section with its own callback counts the requests, so confirming here deletes no
    // topic from the list behind it.
    TodoTopicSection::Inputs in;
    in.topic = c->data->topics[0];
    in.onDeleteTopic = [&deletions] { ++deletions; };
    auto *section = new TodoTopicSection(in, &window->window);
    // The section is in no layout, so it gets its geometry by hand, and raising it puts it above
    // the panel where the clicks must land.
    section->setGeometry(0, 0, 400, 60);
    section->show();
    section->raise();
    window->settle();
    // Cancel comes first because the counter is never reset: it must still be 0 after "取消" and
    // reach 1 after "删除".
    for (bool confirm : {false, true}) {
        window->click(section->deleteIcon());
        DesktopConfirmDialog *ask = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (ask = kit_test::shownInPopups<DesktopConfirmDialog>(window->window)); }));
        EXPECT_EQ(ask->confirmButton()->settings().label, ccText("删除"));
        window->click(confirm ? ask->confirmButton() : ask->cancelButton());
        // Waits for the dialog to leave before counting, and so that the next round cannot find
        // the old one.
        ASSERT_TRUE(waitUntil([&] { return !kit_test::shownInPopups<DesktopConfirmDialog>(window->window); }));
        EXPECT_EQ(deletions, confirm ? 1 : 0);
    }
}

TEST_F(DetailContentsTest, OfOverlappingToDoLoadsTheNewestStartedDecides) {
    topic(QStringLiteral("old"), "in_progress", {"in_progress"});
    // Owned by the panel and driven without a view, so the employee id has to be set by hand.
    auto *c = new TodoListController(panel);
    c->employeeId = worker.uuid;
    // Two loads in a row: the first started sees one topic, the second two; whichever ends
    // last, the second's list stays.
    auto first = c->loadData();
    // Added between the two loads so that their results can differ; the topic count later tells
    // which one was kept.
    topic(QStringLiteral("new"), "pending", {});
    auto second = c->loadData();
    run(std::move(second));
    // Finishing the older load last is the hard case: without a check on the newest start, its
    // result could replace the newer list.
    run(std::move(first));
    ASSERT_TRUE(c->data);
    EXPECT_EQ(c->data->topics.size(), 2);
    // Both loads were really started; had they been merged into one, the test would prove nothing
    // about their order.
    EXPECT_EQ(c->startedLoads(), 2);
}

TEST_F(DetailContentsTest, TwoTaskTogglesInARowOnADetailTabKeepBothAndAMissingTopicSaysSo) {
    topic(QStringLiteral("d1"), "in_progress", {"not_started", "in_progress"});
    const auto topics = run(proxy->getCurrentTopics());
    ASSERT_EQ(topics.size(), 1);
    // Tasks are read through the proxy, so the tab gets them in the form the agent hands them out.
    Json tasks = Json::array();
    for (const Json &m : run(proxy->getTaskItemsByTopic(QStringLiteral("d1"))))
        tasks.push_back(m);
    panel->openTab(DetailTab::fromTodoTopicWithTasks(topics[0], tasks));
    TodoDetailView *detail = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (detail = shown<TodoDetailView>()) && detail->detailController()->tasks.size() == 2; }));
    TodoDetailController *c = detail->detailController();
    c->toggleTaskStatus(c->tasks[0]);
    // The second toggle follows without a wait. If it worked from the tab's earlier data, it would
    // write the first task back to not_started.
    c->toggleTaskStatus(c->tasks[1]);
    EXPECT_EQ(c->tasks[0].status, QStringLiteral("in_progress"));
    EXPECT_EQ(c->tasks[1].status, QStringLiteral("paused"));
    // The tab's own data must hold both changes as well, not just the controller's lists.
    const Json &data = panel->tabs()[0].data;
    EXPECT_EQ(data["tasks"][0]["status"], "in_progress");
    EXPECT_EQ(data["tasks"][1]["status"], "paused");
    // Twice on the same task: one step each time.
    c->toggleTaskStatus(c->tasks[1]);
    EXPECT_EQ(c->tasks[1].status, QStringLiteral("completed"));
    // One of two tasks is completed, which gives 0.5; the task in progress adds nothing.
    EXPECT_DOUBLE_EQ(c->progress(), 0.5);
    EXPECT_EQ(detail->countText(), ccText("1/2 已完成"));

    // Deleting the topic from its header closes the tab after the confirmation.
    c->deleteTopic();
    // The detail was the panel's one tab, so closing it leaves none.
    EXPECT_TRUE(panel->tabs().isEmpty());

    // This controller is given no topic, so its view must settle on the message that the to-do
    // does not exist.
    auto *missing = new TodoDetailController(panel);
    TodoDetailView none(missing);
    none.show();
    ASSERT_TRUE(waitUntil([&] { return none.findChild<QLabel *>(QStringLiteral("todoMissing")) != nullptr; }));
    EXPECT_EQ(none.findChild<QLabel *>(QStringLiteral("todoMissing"))->text(), ccText("Todo 不存在"));
}

} // namespace
