#include "persistence/agent_store_fixture.h"
#include "testsupport/test_support.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/entity/agent_event.h"
#include "zorvpilot/agent/impl/agent_todos_and_specs.h"
#include "zorvpilot/agent/tool/builtin/todo_spec_tools.h"
#include "zorvpilot/agent/tool/tool_registry.h"
#include "zorvpilot/persistence/stores/spec_store.h"
#include "zorvpilot/persistence/stores/todo_store.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::pilot;
using namespace zorv::pilot::fakes;

namespace {

class AgentTodosAndSpecsTest : public TwoDeviceStoreTest {
protected:
    void SetUp() override {
        TwoDeviceStoreTest::SetUp();
        ops = std::make_unique<AgentTodosAndSpecs>(idA(), QStringLiteral("emp"), [this](const AgentEvent &event) {
            // Each event comes after its writes: the rows it names are already there.
            events << event;
            topicRowsAtEvent << intA("SELECT COUNT(*) FROM todo_topics WHERE deleted = 0");
        });
    }
    TodoTopicEntity topic(const QString &id, const QString &status = QStringLiteral("pending"), std::int64_t sort = 0) {
        TodoTopicEntity t;
        t.id = id;
        t.employeeId = QStringLiteral("emp");
        t.title = id;
        t.status = status;
        t.sortOrder = sort;
        t.createTime = Moment::fromMillisecondsSinceEpoch(1000 + sort);
        if (status == QLatin1String("completed"))
            t.completedAt = Moment::fromMillisecondsSinceEpoch(5000 + sort);
        test::run(todo().saveTopic(t));
        return t;
    }
    void item(const QString &id, const QString &topicId, const QString &status) {
        TodoTaskItemEntity i;
        i.id = id;
        i.employeeId = QStringLiteral("emp");
        i.topicId = topicId;
        i.title = id;
        i.status = status;
        test::run(todo().saveTaskItem(i));
    }
    void spec(const QString &id, const QString &status, std::int64_t updated) {
        SpecItemEntity s;
        s.id = id;
        s.employeeId = QStringLiteral("emp");
        s.title = QStringLiteral("标题");
        s.content = QStringLiteral("内容");
        s.status = status;
        s.updateTime = Moment::fromMillisecondsSinceEpoch(updated);
        test::run(SpecStore(deviceA()).save(s));
    }
    TodoStore todo() { return TodoStore(deviceA()); }
    QString topicStatus(const QString &id) {
        return test::run(todo().findTopicByIdIncludingDeleted(id))->status;
    }
    QStringList ids(const QList<Json> &maps) {
        QStringList out;
        for (const Json &m : maps)
            out << m["id"].get<QString>();
        return out;
    }

    std::unique_ptr<AgentTodosAndSpecs> ops;
    QList<AgentEvent> events;
    QList<std::int64_t> topicRowsAtEvent;
};

} // namespace

TEST_F(AgentTodosAndSpecsTest, StatsPresetsAndListings) {
    EXPECT_EQ(test::run(ops->getTodoStats()), Json::parse(R"({"pending":0,"in_progress":0,"completed":0})"));
    EXPECT_EQ(test::run(ops->getSpecStats()), Json::parse(R"({"draft":0,"pending":0,"in_progress":0,"completed":0})"));
    for (int i = 0; i < 55; ++i)
        topic(QStringLiteral("done%1").arg(i, 2, 10, QChar(u'0')), QStringLiteral("completed"), i);
    topic(QStringLiteral("p"), QStringLiteral("pending"));
    topic(QStringLiteral("odd"), QStringLiteral("blocked"));
    const QList<Json> completed = test::run(ops->getCompletedTopics());
    ASSERT_EQ(completed.size(), 50);
    EXPECT_EQ(completed.first()["id"], "done54");
    EXPECT_EQ(test::run(ops->getTodoStats()), Json::parse(R"({"pending":1,"in_progress":0,"completed":55,"blocked":1})"));
    EXPECT_EQ(ids(test::run(ops->getPendingTopics())), QStringList{"p"});
    EXPECT_TRUE(test::run(ops->getCurrentTopics()).isEmpty());

    spec("s1", "completed", 100);
    spec("s2", "completed", 300);
    spec("s3", "completed", 200);
    spec("s4", "draft", 1);
    EXPECT_EQ(ids(test::run(ops->getCompletedSpecs(2))), (QStringList{"s2", "s3"}));
    EXPECT_EQ(ids(test::run(ops->getActiveSpecs())), QStringList{"s4"});
}

TEST_F(AgentTodosAndSpecsTest, TheTopicFollowsItsItems) {
    topic(QStringLiteral("t"));
    item("a", "t", "completed");
    item("b", "t", "completed");
    struct Step {
        const char *item;
        const char *status; // empty: delete the item
        const char *topic;
    };
    const std::vector<Step> steps{
        {"a", "completed", "completed"},
        {"a", "in_progress", "in_progress"},
        {"a", "pending", "pending"},
        {"a", "completed", "completed"},
        {"a", "", "completed"},
        {"b", "", "pending"},
        {"b", "", "pending"}, // already deleted: the topic stays, the event still comes
    };
    for (const Step &step : steps) {
        if (*step.status)
            test::run(ops->updateTaskItemStatus(step.item, step.status));
        else
            test::run(ops->deleteTaskItem(step.item));
        EXPECT_EQ(topicStatus("t"), QString::fromLatin1(step.topic)) << step.item << " " << step.status;
    }
    EXPECT_FALSE(test::run(todo().findTopicByIdIncludingDeleted("t"))->completedAt);
    EXPECT_EQ(events.last().type, AgentEventType::todoTaskItemChanged);
    EXPECT_EQ(events.last().data, Json::parse(R"({"action":"removed","taskId":"b"})"));
    EXPECT_EQ(events[1].data, Json::parse(R"({"action":"updated","taskId":"a","status":"in_progress"})"));
    EXPECT_EQ(*events[0].employeeId, QStringLiteral("emp"));

    // Deleting the topic hides it and its items.
    item("c", "t", "pending");
    test::run(ops->deleteTopic("t"));
    EXPECT_TRUE(test::run(ops->getAllTopics()).isEmpty());
    EXPECT_TRUE(test::run(ops->getTaskItemsByTopic("t")).isEmpty());
    EXPECT_EQ(topicRowsAtEvent.last(), 0);
}

TEST_F(AgentTodosAndSpecsTest, ReorderClearAndEventData) {
    topic(QStringLiteral("A"), QStringLiteral("pending"), 0);
    topic(QStringLiteral("B"), QStringLiteral("pending"), 1);
    topic(QStringLiteral("C"), QStringLiteral("completed"), 2);
    item("ci", "C", "completed");
    test::run(ops->reorderTopics({QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("unknown")}));
    EXPECT_EQ(ids(test::run(ops->getAllTopics())), (QStringList{"B", "A", "C"}));
    EXPECT_EQ(events.last().data, Json::parse(R"({"action":"reordered","topicIds":["B","A","unknown"]})"));
    // One write time for the whole reorder.
    EXPECT_EQ(intA("SELECT COUNT(DISTINCT update_time) FROM todo_topics WHERE id IN ('A','B')"), 1);

    test::run(ops->clearCompletedTopics());
    EXPECT_EQ(events.last().data, Json::parse(R"({"action":"cleared"})"));
    EXPECT_EQ(intA("SELECT COUNT(*) FROM todo_topics WHERE id = 'C'"), 0);
    EXPECT_EQ(intA("SELECT COUNT(*) FROM todo_task_items WHERE id = 'ci'"), 0);

    test::run(ops->updateTopicContent("A", std::nullopt, std::nullopt));
    EXPECT_EQ(events.last().data, Json::parse(R"({"action":"updated","topicId":"A"})"));

    spec("s1", "completed", 1);
    spec("s2", "draft", 2);
    test::run(ops->updateSpecContent("s2", QStringLiteral("新内容")));
    EXPECT_EQ(events.last().data["spec"]["title"], "标题");
    EXPECT_EQ(events.last().data["spec"]["content"], "新内容");
    test::run(ops->deleteSpec("s2"));
    EXPECT_EQ(events.last().data["action"], "deleted");
    EXPECT_EQ(events.last().data["spec"]["deleted"], 1);
    test::run(ops->updateSpecStatus("nope", "pending"));
    EXPECT_EQ(events.last().data, Json::parse(R"({"action":"updated","specId":"nope","status":"pending"})"));
    test::run(ops->clearCompletedSpecs());
    EXPECT_EQ(events.last().data, Json::parse(R"({"action":"cleared","employeeId":"emp"})"));
    EXPECT_EQ(events.last().type, AgentEventType::specChanged);

    ops->onTodoChanged(QStringLiteral("somethingElse"), Json{{"action", "added"}});
    EXPECT_EQ(events.last().type, AgentEventType::todoTopicChanged);
    ops->onTodoChanged(QStringLiteral("todoTaskItemChanged"), Json{{"action", "added"}});
    EXPECT_EQ(events.last().type, AgentEventType::todoTaskItemChanged);
}

TEST_F(AgentTodosAndSpecsTest, AFailedWriteSendsNoEvent) {
    AgentTodosAndSpecs closed(uniqueDeviceId(), QStringLiteral("emp"), [this](const AgentEvent &e) { events << e; });
    EXPECT_THROW(test::run(closed.updateTopicStatus("x", "completed")), StateError);
    EXPECT_THROW(test::run(closed.clearCompletedSpecs()), StateError);
    EXPECT_TRUE(events.isEmpty());
}

TEST(AgentEventMap, MapFormAndNames) {
    AgentEvent event;
    event.type = AgentEventType::specChanged;
    event.data = Json{{"action", "cleared"}};
    event.employeeId = QStringLiteral("e");
    EXPECT_EQ(event.toMap(), Json::parse(R"({"type":"specChanged","data":{"action":"cleared"},"employeeId":"e"})"));
    EXPECT_EQ(event.toString(), QStringLiteral("AgentEvent(type: AgentEventType.specChanged, employeeId: e)"));
    const AgentEvent back = AgentEvent::fromMap(Json::parse(R"({"type":"nope","data":[1],"fromId":"d2"})"));
    EXPECT_EQ(back.type, AgentEventType::unknown);
    EXPECT_EQ(back.data, Json::object());
    EXPECT_EQ(back.fromDeviceId, QStringLiteral("d2"));
    EXPECT_EQ(agentEventTypeFromString(QStringLiteral("llmRetrying")), AgentEventType::llmRetrying);
    EXPECT_EQ(agentEventTypeFromString(QStringLiteral("LLMRETRYING")), AgentEventType::unknown);
}

TEST_F(AgentTodosAndSpecsTest, AnAddedTaskItemComesLastPendingAndReopensACompletedTopic) {
    topic(QStringLiteral("t"));
    topic(QStringLiteral("t-other"));
    item(QStringLiteral("a"), QStringLiteral("t"), QStringLiteral("completed"));
    item(QStringLiteral("b"), QStringLiteral("t"), QStringLiteral("completed"));
    test::run(todo().recalculateTopicStatus(QStringLiteral("t")));
    ASSERT_EQ(topicStatus(QStringLiteral("t")), QStringLiteral("completed"));
    events.clear();

    const Json added = test::run(ops->addTaskItem(QStringLiteral("t"), QStringLiteral("  写说明 📝  "), QStringLiteral("\n 第一步\n")));
    EXPECT_EQ(added["title"], "写说明 📝");
    EXPECT_EQ(added["content"], "第一步");
    EXPECT_EQ(added["status"], "pending");
    EXPECT_EQ(added["topicId"], "t");
    EXPECT_EQ(ids(test::run(ops->getTaskItemsByTopic(QStringLiteral("t")))),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), added["id"].get<QString>()}));
    EXPECT_EQ(topicStatus(QStringLiteral("t")), QStringLiteral("pending")) << "no longer completed";
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].type, AgentEventType::todoTaskItemChanged);
    EXPECT_EQ(events[0].data["action"], "added");
    // A second one goes after the first.
    const Json next = test::run(ops->addTaskItem(QStringLiteral("t"), QStringLiteral("第二"), QString()));
    EXPECT_EQ(ids(test::run(ops->getTaskItemsByTopic(QStringLiteral("t")))).last(), next["id"].get<QString>());

    // Refused before any write: a blank title, a topic that does not exist, is deleted or is
    // another employee's.
    TodoTopicEntity foreign;
    foreign.id = QStringLiteral("t-foreign");
    foreign.employeeId = QStringLiteral("someone-else");
    foreign.title = QStringLiteral("别人的");
    test::run(todo().saveTopic(foreign));
    test::run(todo().softDeleteTopic(QStringLiteral("t-other")));
    events.clear();
    for (const auto &[topicId, title] : std::vector<std::pair<QString, QString>>{
             {QStringLiteral("t"), QStringLiteral(" \t ")},
             {QStringLiteral("missing"), QStringLiteral("x")},
             {QStringLiteral("t-other"), QStringLiteral("x")},
             {QStringLiteral("t-foreign"), QStringLiteral("x")}}) {
        EXPECT_THROW(test::run(ops->addTaskItem(topicId, title, QString())), std::invalid_argument) << topicId.toStdString();
    }
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(intA("SELECT COUNT(*) FROM todo_task_items"), 4);
}

TEST_F(AgentTodosAndSpecsTest, TheToolsWorkOnTheStoresThroughTheirCallbacks) {
    ToolRegistry registry;
    auto todoTool = std::make_shared<TodoManageTool>();
    auto specTool = std::make_shared<SpecManageTool>();
    registry.registerTools({todoTool, specTool});
    ops->fillToolCallbacks(registry);
    EXPECT_EQ(todoTool->employeeId, QStringLiteral("emp"));

    const tool::ToolResult added = test::run(todoTool->execute(Json{{"action", "add"}, {"title", "发布"}}));
    ASSERT_FALSE(added.isError) << added.content.toStdString();
    const QList<Json> topics = test::run(ops->getAllTopics());
    ASSERT_EQ(topics.size(), 1);
    const QString topicId = topics[0]["id"].get<QString>();
    EXPECT_TRUE(topicId.startsWith(QStringLiteral("topic_")));
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.last().type, AgentEventType::todoTopicChanged);
    EXPECT_EQ(events.last().data["action"], "added");
    EXPECT_EQ(topicRowsAtEvent.last(), 1); // announced after the write

    const tool::ToolResult task =
        test::run(todoTool->execute(Json{{"action", "add_task"}, {"topic_id", topicId}, {"task_title", "写说明"}}));
    ASSERT_FALSE(task.isError) << task.content.toStdString();
    EXPECT_EQ(events.last().type, AgentEventType::todoTaskItemChanged);
    EXPECT_EQ(test::run(ops->getTaskItemsByTopic(topicId)).size(), 1);

    const tool::ToolResult spec = test::run(specTool->execute(Json{{"action", "add"}, {"title", "规格"}, {"content", "正文"}}));
    ASSERT_FALSE(spec.isError) << spec.content.toStdString();
    EXPECT_EQ(events.last().type, AgentEventType::specChanged);
    EXPECT_EQ(test::run(ops->getActiveSpecs()).size(), 1);

    // A registry whose tools are not the built-in ones is left alone.
    ToolRegistry other;
    AgentTodosAndSpecs quiet(idA(), QStringLiteral("emp"), {});
    quiet.fillToolCallbacks(other);
}
