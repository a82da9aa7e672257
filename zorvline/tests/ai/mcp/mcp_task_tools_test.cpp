// The endpoint's task tools on a real space database, called over loopback.
#include "mcp_tools_fixture.h"
#include "../../task_items/outside_writers.h"
#include "features/mcp/service/tools/mcp_tool_support.h"
#include "features/mcp/service/tools/task_tools.h"
#include "features/task/service/task_service.h"
#include "core/utils/zorv_date_utils.h"

#include <gtest/gtest.h>

namespace zorv {
namespace {

using test::McpToolAnswer;

// The helpers write through the endpoint's tools and read back through the task service on the
// fixture's space. A test can therefore compare what a tool answers with what the row really
// holds, and units or aliases lost on the way show up.
class McpTaskToolsTest : public test::McpToolsTest {
protected:
    TaskServiceImpl &tasks() { return TaskServiceImpl::getInstance(spaceId); }
    // Creates through the tool and returns the new id. The message check does not stop the test,
    // so the full answer is printed when a creation goes wrong.
    QString createTask(const Json &arguments) {
        const Json j = answerOf("create_task", arguments);
        EXPECT_EQ(j.value("message", std::string()), "任务创建成功") << j.dump();
        return j["data"]["taskId"].get<QString>();
    }
    // An answer without data gives an empty id, so a refused creation is reported by the message
    // check instead of by reading a key that is not there.
    QString createItem(const Json &arguments) {
        const Json j = answerOf("create_task_item", arguments);
        EXPECT_EQ(j.value("message", std::string()), "任务项创建成功") << j.dump();
        return j.contains("data") ? j["data"]["itemId"].get<QString>() : QString();
    }
    // Reads the row past the tools. If the task is absent the expectation fails and a default task
    // is returned, which lets the remaining checks run and report too.
    ZorvTask storedTask(const QString &id) {
        const std::optional<ZorvTask> t = test::run(tasks().queryTask(id));
        EXPECT_TRUE(t);
        return t.value_or(ZorvTask{});
    }
    // The service looks items up by a list of ids, so one id must give exactly one row.
    // QList::value(0) returns a default item when the list is empty, where at(0) would assert.
    ZorvTaskNode storedItem(const QString &id) {
        const QList<ZorvTaskNode> found = test::run(tasks().queryTaskNodesByUuids({id}));
        EXPECT_EQ(found.size(), 1);
        return found.value(0);
    }
};

// Text without an offset is read as local time, and an offset is taken off to reach UTC:
// 09:30+08:00 is 01:30 UTC, and 09:30-05 is 14:30 UTC. A bare date means local midnight. An offset
// after a bare date is refused, as are hour 24, a two-digit year and a day the month does not
// have.
TEST(TaskDueDate, TheIsoGrammar) {
    struct Case {
        const char *text;
        // No value means the text must be refused.
        std::optional<Moment> expected;
    } cases[] = {
        {"2025-03-01", Moment::local(2025, 3, 1)},
        {"20250301", Moment::local(2025, 3, 1)},
        {"2025-03-01T09:30", Moment::local(2025, 3, 1, 9, 30)},
        {"2025-03-01 09", Moment::local(2025, 3, 1, 9)},
        {"20250301T093015", Moment::local(2025, 3, 1, 9, 30, 15)},
        {"2025-03-01T09:30:15.5", Moment::local(2025, 3, 1, 9, 30, 15, 500)},
        {"2025-03-01T09:30:15,123456", Moment::local(2025, 3, 1, 9, 30, 15, 123, 456)},
        {"2025-03-01T09:30:00Z", Moment::utc(2025, 3, 1, 9, 30)},
        {"2025-03-01T09:30+08:00", Moment::utc(2025, 3, 1, 1, 30)},
        {"2025-03-01T0930+0800", Moment::utc(2025, 3, 1, 1, 30)},
        {"2025-03-01T09:30-05", Moment::utc(2025, 3, 1, 14, 30)},
        {"+012025-03-01", Moment::local(12025, 3, 1)},
        {"+2025-03-01", Moment::local(2025, 3, 1)},
        {"2025-13-01", std::nullopt},
        {"2025-02-30T10:00", std::nullopt},
        {"2025-03-01T24:00", std::nullopt},
        {"2025-03-01Z", std::nullopt},
        {"25-03-01", std::nullopt},
        {"明天", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases) {
        const std::optional<Moment> parsed = parseTaskDueDate(QString::fromUtf8(c.text));
        // Checked before the values, so an accepted text that should be refused fails here, and so
        // does the reverse.
        EXPECT_EQ(parsed.has_value(), c.expected.has_value()) << c.text;
        if (parsed && c.expected) {
            // The instants are compared, because an expected moment may be in UTC while the parsed
            // one is local.
            EXPECT_EQ(parsed->microsecondsSinceEpoch(), c.expected->microsecondsSinceEpoch()) << c.text;
        }
        if (parsed) {
            // Holds for text with Z or an offset as well: the instant is kept, but the result is
            // expressed in local time.
            EXPECT_FALSE(parsed->isUtc()) << c.text;
        }
    }
}

// Follows a task from creation through reading to deletion, including the defaults for omitted or
// unusable arguments. Both spellings of the due date, dueDate and due_date, are accepted on
// creation.
TEST_F(McpTaskToolsTest, TasksAreCreatedReadAndAnsweredAsCompactJson) {
    const QString id = createTask(Json{{"title", "季度 Q3 报告 😀"},
                                       {"description", "整理\"数据\""},
                                       {"priority", "high"},
                                       {"dueDate", "2025-03-01T09:30:00Z"},
                                       {"tags", Json::array({"工作", "周报"})}});
    const ZorvTask task = storedTask(id);
    // A priority is not stored as a word. "high" becomes difficulty 5 with urgency and importance
    // both set, and reading the task turns that back into "high".
    EXPECT_EQ(task.difficulty, 5);
    EXPECT_EQ(task.urgency, true);
    EXPECT_EQ(task.importance, true);
    // The tags share one text column, joined by commas.
    EXPECT_EQ(task.tags, QStringLiteral("工作,周报"));
    ASSERT_TRUE(task.completeDate);
    EXPECT_EQ(*task.completeDate, Moment::utc(2025, 3, 1, 9, 30));
    const McpToolAnswer got = call("get_task", Json{{"taskId", id}});
    EXPECT_FALSE(got.isError);
    // The whole text is compared, so key order, the lack of spaces, the escaped quotes and the
    // unescaped Chinese and emoji are all part of the contract. The due date was sent in UTC but
    // comes back as local ISO text.
    EXPECT_EQ(got.text, QStringLiteral(R"({"success":true,"data":{"taskId":")") + id +
                            QStringLiteral(R"(","title":"季度 Q3 报告 😀","description":"整理\"数据\"","status":"pending",)"
                                           R"("priority":"high","dueDate":")") +
                            Moment::utc(2025, 3, 1, 9, 30).toLocal().toIso8601String() +
                            QStringLiteral(R"(","tags":["工作","周报"],"createTime":")") +
                            task.createTime->toLocal().toIso8601String() + QStringLiteral(R"(","updateTime":")") +
                            task.updateTime->toLocal().toIso8601String() + QStringLiteral(R"("}})"));

    // One row per priority sent: the stored difficulty, the value shared by both flags, and the
    // word reported afterwards. "urgent" is not a known word, so it ends as 3 and is reported as
    // "medium", just like an omitted priority.
    struct PriorityCase {
        Json priority;
        int difficulty;
        bool flags;
        const char *reported;
    } priorities[] = {{"low", 1, false, "low"},       {"medium", 3, false, "medium"}, {"high", 5, true, "high"},
                      {"urgent", 3, false, "medium"}, {Json(), 3, false, "medium"}};
    for (const PriorityCase &c : priorities) {
        Json args{{"title", "p"}};
        // A null in the table stands for leaving the key out; no null is sent to the tool.
        if (!c.priority.is_null())
            args["priority"] = c.priority;
        const QString made = createTask(args);
        const ZorvTask t = storedTask(made);
        EXPECT_EQ(t.difficulty, c.difficulty) << c.priority.dump();
        EXPECT_EQ(t.urgency, c.flags) << c.priority.dump();
        // The word is worked out from the row, so an unknown one such as "urgent" does not come
        // back.
        EXPECT_EQ(answerOf("get_task", Json{{"taskId", made}})["data"]["priority"], c.reported);
    }
    // An empty title passes, since the key is present. A due date that is text but not a date is
    // dropped without failing the call.
    const QString empty = createTask(Json{{"title", ""}, {"tags", Json::array()}, {"due_date", "不是日期"}});
    // QString compares null and empty as equal, so this accepts either form in the row.
    EXPECT_EQ(storedTask(empty).name, QString());
    EXPECT_FALSE(storedTask(empty).completeDate);
    // An empty tags array reads back as one empty tag, while the task created below without tags
    // reads back as an empty array. Clients see the two cases differently.
    EXPECT_EQ(answerOf("get_task", Json{{"taskId", empty}})["data"]["tags"], Json::array({""}));
    const QString aliased = createTask(Json{{"title", "a"}, {"due_date", "2030-01-02"}});
    EXPECT_EQ(storedTask(aliased).completeDate, Moment::local(2030, 1, 2));
    // A due date of the wrong JSON type fails the whole creation, unlike text that cannot be
    // parsed.
    EXPECT_TRUE(errorOf("create_task", Json{{"title", "a"}, {"due_date", 5}}).startsWith(QStringLiteral("创建任务失败: ")));
    EXPECT_EQ(answerOf("get_task", Json{{"taskId", aliased}})["data"]["tags"], Json::array());

    // The server refuses a call without its required title before the handler runs.
    EXPECT_TRUE(call("create_task", Json::object()).text.contains(QStringLiteral("-32602")));
    // The alias does not stand in for the required id here: task_id alone is refused with the same
    // invalid-parameters code.
    EXPECT_TRUE(call("get_task", Json{{"task_id", id}}).text.contains(QStringLiteral("-32602")));

    EXPECT_EQ(errorOf("get_task", Json{{"taskId", "no-such-task"}}), QStringLiteral("任务不存在"));
    // Deleting is idempotent: an unknown id gets the same success answer as a real one, although
    // get_task reports it as not found.
    EXPECT_EQ(call("delete_task", Json{{"taskId", "no-such-task"}}).text,
              QStringLiteral(R"({"success":true,"data":{"taskId":"no-such-task"},"message":"任务删除成功"})"));
    EXPECT_EQ(answerOf("delete_task", Json{{"taskId", empty}})["message"], "任务删除成功");
    EXPECT_EQ(errorOf("get_task", Json{{"taskId", empty}}), QStringLiteral("任务不存在"));
}

// Covers the search filters and limits, then runs a chain of updates on one task, where each step
// relies on the values the step before left in the row.
TEST_F(McpTaskToolsTest, SearchUpdateAndComplete) {
    QStringList ids;
    // Twelve tasks exceed the default limit of ten. Odd numbers carry one tag and even numbers the
    // other, so each tag has six tasks.
    for (int i = 0; i < 12; ++i)
        ids << createTask(Json{{"title", QStringLiteral("搜索 %1").arg(i)}, {"tags", Json::array({i % 2 ? "单" : "双"})}});
    const Json all = answerOf("search_tasks", Json::object());
    // Without a limit, ten of the twelve come back, and count gives the number returned, not the
    // number that match.
    EXPECT_EQ(all["count"], 10);
    EXPECT_EQ(all["data"].size(), 10u);
    // Search entries are a shorter form, with six fields.
    EXPECT_EQ(all["data"][0].size(), 6u);
    // The limit of 50 keeps the default from hiding matches, so the count depends on the filter
    // alone.
    EXPECT_EQ(answerOf("search_tasks", Json{{"tags", Json::array({"单"})}, {"limit", 50}})["count"], 6);
    EXPECT_EQ(answerOf("search_tasks", Json{{"keyword", "搜索 1"}, {"limit", 50}})["count"], 3); // 1, 10, 11
    // Zero means no rows, not no limit, and is still a success.
    EXPECT_EQ(call("search_tasks", Json{{"limit", 0}}).text, QStringLiteral(R"({"success":true,"data":[],"count":0})"));
    // The limit must be a JSON integer that is not negative. 3.0 and 1e1 are whole in value but
    // are floating-point numbers in JSON, so they are refused like 10.5.
    for (const Json &bad : {Json(10.5), Json(3.0), Json(1e1), Json(-1)})
        EXPECT_TRUE(errorOf("search_tasks", Json{{"limit", bad}}).startsWith(QStringLiteral("搜索任务失败: "))) << bad.dump();

    const QString id = ids.first();
    // The row keeps only a completed flag, so five words fall onto two values: "cancelled" counts
    // as completed, and an unknown word as not completed. The order matters, because the first
    // four steps each flip the flag and so show that the update was written.
    struct StatusCase {
        const char *status;
        bool completed;
    } statuses[] = {{"completed", true}, {"pending", false}, {"cancelled", true}, {"in_progress", false}, {"别的", false}};
    for (const StatusCase &c : statuses) {
        EXPECT_EQ(answerOf("update_task", Json{{"taskId", id}, {"status", c.status}})["message"], "任务更新成功");
        EXPECT_EQ(storedTask(id).isCompleted, c.completed) << c.status;
    }
    // Sets high priority and a date first, so that the next update has flags to clear and a date
    // it must leave alone.
    answerOf("update_task", Json{{"taskId", id}, {"priority", "high"}, {"dueDate", "2026-05-06T07:08"}});
    answerOf("update_task", Json{{"taskId", id},
                               {"priority", "low"},
                               {"title", "新标题"},
                               {"description", "新描述"},
                               {"tags", Json::array({"甲", "乙"})}});
    ZorvTask t = storedTask(id);
    // Going from high to low must bring difficulty from 5 to 1 and also clear both flags.
    EXPECT_EQ(t.difficulty, 1);
    EXPECT_EQ(t.urgency, false);
    EXPECT_EQ(t.importance, false);
    EXPECT_EQ(t.name, QStringLiteral("新标题"));
    EXPECT_EQ(t.description, QStringLiteral("新描述"));
    EXPECT_EQ(t.tags, QStringLiteral("甲,乙"));
    // The second update gave no date, so the one from the first must still be there.
    EXPECT_EQ(t.completeDate, Moment::local(2026, 5, 6, 7, 8));
    // On an update an unknown priority leaves the row as it is, here at 1; on creation it would
    // give 3.
    answerOf("update_task", Json{{"taskId", id}, {"priority", "unknown"}, {"due_date", "2027-01-01"}});
    EXPECT_EQ(storedTask(id).difficulty, 1);
    EXPECT_EQ(storedTask(id).completeDate, Moment::local(2027, 1, 1));
    // When both spellings are given, dueDate wins, even though only due_date holds a valid date.
    // Being unreadable, it clears the stored date instead of keeping it.
    answerOf("update_task", Json{{"taskId", id}, {"dueDate", "no date"}, {"due_date", "2028-01-01"}});
    EXPECT_FALSE(storedTask(id).completeDate);
    EXPECT_EQ(errorOf("update_task", Json{{"taskId", "missing"}, {"title", "x"}}), QStringLiteral("任务不存在"));

    // The last status written left the task open, so the completed flag read below comes from this
    // call.
    EXPECT_EQ(call("complete_task", Json{{"taskId", id}}).text,
              QStringLiteral(R"({"success":true,"data":{"taskId":")") + id + QStringLiteral(R"("},"message":"任务已完成"})"));
    EXPECT_TRUE(storedTask(id).isCompleted);
    EXPECT_EQ(answerOf("get_task", Json{{"taskId", id}})["data"]["status"], "completed");
    EXPECT_EQ(errorOf("complete_task", Json{{"taskId", "missing"}}), QStringLiteral("任务不存在"));
}

// Items are checked against their task and their parent on creation. The test then goes through
// search, update, completion, tree and deletion on the same three items, so the counts further
// down depend on the steps before them.
TEST_F(McpTaskToolsTest, ItemsBelongToATaskThatExists) {
    const QString task = createTask(Json{{"title", "父任务"}});
    const QString other = createTask(Json{{"title", "别的任务"}});
    const QString first = createItem(Json{{"taskId", task}, {"title", "第一步"}, {"estimatedTime", 30}, {"sortOrder", 2}});
    const ZorvTaskNode stored = storedItem(first);
    EXPECT_EQ(stored.taskId, task);
    // Minutes at the tool, milliseconds in the row, as the task pages read it.
    EXPECT_EQ(stored.estimatedTime, 30 * 60000);
    // Reading the row with the formatter confirms the unit: 30 minutes are stored as 1800000 ms,
    // which prints as 30 minutes.
    EXPECT_EQ(ZorvDateUtils::formatDuration(stored.estimatedTime), QStringLiteral("30分钟"));
    EXPECT_EQ(stored.orderIndex, 2);
    EXPECT_EQ(stored.description, QString());
    // An item created without a parent has no parent id at all, not an empty one.
    EXPECT_FALSE(stored.puuid);
    // The same arguments in their snake_case spellings, with the first item as parent.
    const QString nested =
        createItem(Json{{"taskId", task}, {"title", "子步"}, {"parent_node_id", first}, {"estimated_time", 5}, {"sort_order", 1}});
    EXPECT_EQ(storedItem(nested).puuid, first);
    EXPECT_EQ(storedItem(nested).estimatedTime, 5 * 60000);
    EXPECT_EQ(storedItem(nested).orderIndex, 1);
    // A real item in another task, needed below to show that a parent must exist and also belong
    // to the same task.
    const QString otherItem = createItem(Json{{"taskId", other}, {"title", "别的步"}});

    // The error is matched as a prefix, because some refusals add details after it. Minutes are
    // multiplied by 60000 for storage, so the largest 64-bit value would overflow and has to be
    // refused before that, as -1 is.
    struct Case {
        const char *label;
        Json arguments;
        QString error;
    } refusals[] = {
        {"empty title", Json{{"taskId", task}, {"title", ""}}, QStringLiteral("缺少必需参数")},
        {"no task", Json{{"taskId", "no-such-task"}, {"title", "x"}}, QStringLiteral("任务不存在")},
        {"no parent", Json{{"taskId", task}, {"title", "x"}, {"parentNodeId", "no-such-item"}}, QStringLiteral("父任务项不存在")},
        {"parent of another task", Json{{"taskId", task}, {"title", "x"}, {"parentNodeId", otherItem}},
         QStringLiteral("父任务项不存在")},
        {"fraction", Json{{"taskId", task}, {"title", "x"}, {"estimatedTime", 10.5}}, QStringLiteral("创建任务项失败: ")},
        {"negative minutes", Json{{"taskId", task}, {"title", "x"}, {"estimatedTime", -1}}, QStringLiteral("预估时间无效")},
        {"more minutes than milliseconds hold", Json{{"taskId", task}, {"title", "x"}, {"estimatedTime", 9223372036854775807LL}},
         QStringLiteral("预估时间无效")},
        {"alias of another kind", Json{{"taskId", task}, {"title", "x"}, {"sort_order", "1"}}, QStringLiteral("创建任务项失败: ")},
    };
    for (const Case &c : refusals) {
        const QString e = errorOf("create_task_item", c.arguments);
        EXPECT_TRUE(e.startsWith(c.error)) << c.label << ": " << e.toStdString();
    }
    // No refusal left a row behind: the task still has just the first item and the nested one.
    EXPECT_EQ(test::run(tasks().queryTaskNodeListByTaskId(task)).size(), 2);

    const Json mine = answerOf("search_task_items", Json{{"taskId", task}});
    EXPECT_EQ(mine["count"], 2);
    EXPECT_EQ(mine["data"][0].size(), 7u);
    EXPECT_EQ(answerOf("search_task_items", Json{{"task_id", other}})["count"], 1);
    // With both spellings present taskId wins, giving the two items of this task and not the one
    // of the other.
    EXPECT_EQ(answerOf("search_task_items", Json{{"taskId", task}, {"task_id", other}})["count"], 2);
    // An empty id means no filter, so the items of both tasks are counted: 2 + 1 = 3.
    EXPECT_EQ(answerOf("search_task_items", Json{{"taskId", ""}})["count"], 3);
    EXPECT_EQ(answerOf("search_task_items", Json{{"limit", 1}})["count"], 1);
    EXPECT_EQ(answerOf("search_task_items", Json{{"keyword", "子"}})["data"][0]["itemId"], nested.toStdString());

    // Mixes both spellings in one call. The tool takes 45 minutes, the row must hold 2700000 ms,
    // and a search must answer 45 again.
    EXPECT_EQ(answerOf("update_task_item", Json{{"itemId", first},
                                              {"title", "改名"},
                                              {"description", "说明"},
                                              {"estimated_time", 45},
                                              {"sortOrder", 9}})["message"],
              "任务项更新成功");
    ZorvTaskNode changed = storedItem(first);
    EXPECT_EQ(changed.name, QStringLiteral("改名"));
    EXPECT_EQ(changed.description, QStringLiteral("说明"));
    EXPECT_EQ(changed.estimatedTime, 45 * 60000);
    EXPECT_EQ(answerOf("search_task_items", Json{{"keyword", "改名"}})["data"][0]["estimatedTime"], 45);
    EXPECT_EQ(changed.orderIndex, 9);
    EXPECT_EQ(answerOf("complete_task_item", Json{{"itemId", nested}})["message"], "任务项已完成");
    EXPECT_TRUE(storedItem(nested).isCompleted.value_or(false));
    // The filter runs over both tasks: of three items the nested one is done, which leaves two
    // that are not.
    EXPECT_EQ(answerOf("search_task_items", Json{{"completed", true}})["count"], 1);
    EXPECT_EQ(answerOf("search_task_items", Json{{"completed", false}})["count"], 2);
    // For items, a missing row is reported as exception text behind the tool's own prefix, while
    // the task tools answer with the bare message.
    EXPECT_EQ(errorOf("update_task_item", Json{{"itemId", "missing"}}), QStringLiteral("更新任务项失败: Exception: 任务项不存在"));
    EXPECT_EQ(errorOf("complete_task_item", Json{{"itemId", "missing"}}), QStringLiteral("完成任务项失败: Exception: 任务项不存在"));

    const Json tree = answerOf("query_task_tree", Json{{"taskId", task}});
    // The whole object is compared, so an added field would fail here as well.
    EXPECT_EQ(tree["data"]["task"], (Json{{"taskId", task.toStdString()}, {"title", "父任务"}, {"description", ""}, {"status", "pending"}}));
    ASSERT_EQ(tree["data"]["items"].size(), 2u);
    // The first item leads although its order index is now 9 against 1 for the nested one, so the
    // list does not follow ascending order index. The nested item stands beside its parent, not
    // inside it.
    EXPECT_EQ(tree["data"]["items"][0]["itemId"], first.toStdString());
    EXPECT_EQ(tree["data"]["items"][1], (Json{{"itemId", nested.toStdString()}, {"title", "子步"}, {"description", ""},
                                             {"isCompleted", true}, {"orderIndex", 1}, {"estimatedTime", 5}}));
    // Leaving out completed items drops the nested one, and this tool does accept task_id.
    EXPECT_EQ(answerOf("query_task_tree", Json{{"task_id", task}, {"include_completed", false}})["data"]["items"].size(), 1u);
    // With an empty id the tool answers a list of tasks, each with three fields, instead of one
    // task's tree.
    const Json list = answerOf("query_task_tree", Json{{"taskId", ""}});
    EXPECT_EQ(list["count"], 2);
    EXPECT_EQ(list["data"][0].size(), 3u);
    EXPECT_EQ(errorOf("query_task_tree", Json{{"taskId", "missing"}}), QStringLiteral("任务不存在"));

    EXPECT_EQ(answerOf("delete_task_item", Json{{"itemId", first}})["message"], "任务项删除成功");
    EXPECT_EQ(answerOf("delete_task_item", Json{{"itemId", "never"}})["message"], "任务项删除成功");
    // The nested item outlives its deleted parent: of two items one remains.
    EXPECT_EQ(answerOf("query_task_tree", Json{{"taskId", task}})["data"]["items"].size(), 1u);
    EXPECT_EQ(errorOf("update_task_item", Json{{"itemId", first}}), QStringLiteral("更新任务项失败: Exception: 任务项不存在"));
}

// Separates searching, which reaches a limited number of rows, from addressing an item by id,
// which must work however many newer items the task has.
TEST_F(McpTaskToolsTest, AnItemBehindFiveHundredNewerOnesIsStillFoundById) {
    const QString task = createTask(Json{{"title", "大任务"}});
    const QString old = createItem(Json{{"taskId", task}, {"title", "最早的一步"}});
    // Completing it makes it the one item the completed filter below could match.
    answerOf("complete_task_item", Json{{"itemId", old}});
    // These rows go in through the service, not the tool, so that their creation times can be set.
    // Each lies one second further ahead, which makes all 500 newer than the first item.
    for (int i = 0; i < 500; ++i) {
        ZorvTaskNode n;
        n.taskId = task;
        n.name = QStringLiteral("步 %1").arg(i);
        n.createTime = Moment::now().addSeconds(i + 1);
        test::run(tasks().createTaskNode(n));
    }
    // The count is 0 although a completed item exists: the search filters a bounded set of the
    // newest rows, and the old item lies behind it.
    EXPECT_EQ(answerOf("search_task_items", Json{{"taskId", task}, {"completed", true}})["count"], 0);
    // Updating and completing must not go through that bounded search, or they would report this
    // item as missing.
    EXPECT_EQ(answerOf("update_task_item", Json{{"itemId", old}, {"title", "仍然找得到"}})["message"], "任务项更新成功");
    EXPECT_EQ(storedItem(old).name, QStringLiteral("仍然找得到"));
    EXPECT_EQ(answerOf("complete_task_item", Json{{"itemId", old}})["message"], "任务项已完成");
}

// A tool reads a task or item and writes it an await later; meanwhile another device renames or
// deletes it. Each tool writes only the fields it was given over the row as stored, so the rename
// stays; a row deleted meanwhile stays deleted and the tool answers its not-found failure. With
// nothing in between, the answers and rows are as before.
TEST_F(McpTaskToolsTest, ToolsWriteOnlyTheirFieldsOverAnOutsideChangeAndNeverReviveADeletedRow) {
    using Change = test::outside::ChangeBeforeNextWrite::Change;
    // One row per tool that reads, then writes. The flag onItem picks the table, the id key and
    // the row to check. The last member checks the fields the tool was given; it takes both rows
    // so that task and item tools fit in one list.
    struct Writer {
        const char *tool;
        bool onItem;
        Json arguments; // without the id
        const char *message;
        QString notFound;
        std::function<void(const ZorvTask &, const ZorvTaskNode &)> expectOwnFields;
    };
    const std::vector<Writer> writers = {
        {"update_task", false, Json{{"priority", "high"}, {"dueDate", "2026-05-06T07:08"}}, "任务更新成功",
         QStringLiteral("任务不存在"),
         [](const ZorvTask &t, const ZorvTaskNode &) {
             EXPECT_EQ(t.difficulty, 5);
             EXPECT_EQ(t.urgency, true);
             EXPECT_EQ(t.importance, true);
             EXPECT_EQ(t.completeDate, Moment::local(2026, 5, 6, 7, 8));
         }},
        {"complete_task", false, Json::object(), "任务已完成", QStringLiteral("任务不存在"),
         [](const ZorvTask &t, const ZorvTaskNode &) { EXPECT_TRUE(t.isCompleted); }},
        {"update_task_item", true, Json{{"estimatedTime", 45}, {"sortOrder", 9}}, "任务项更新成功",
         QStringLiteral("更新任务项失败: Exception: 任务项不存在"),
         [](const ZorvTask &, const ZorvTaskNode &n) {
             EXPECT_EQ(n.estimatedTime, 45 * 60000);
             EXPECT_EQ(n.orderIndex, 9);
         }},
        {"complete_task_item", true, Json::object(), "任务项已完成", QStringLiteral("完成任务项失败: Exception: 任务项不存在"),
         [](const ZorvTask &, const ZorvTaskNode &n) { EXPECT_EQ(n.isCompleted, true); }},
    };
    const QString otherName = QStringLiteral("另一台设备的名字 😀");
    // The numeric value appears in the failure trace: 0 for nothing, 1 for renamed, 2 for deleted.
    enum class Between { nothing, renamed, deleted };
    for (const Writer &writer : writers) {
        for (const Between between : {Between::nothing, Between::renamed, Between::deleted}) {
            SCOPED_TRACE(std::string(writer.tool) + " / " + std::to_string(int(between)));
            // Each combination gets its own task and item, since a rename or deletion would
            // otherwise carry over into the next one.
            const QString task = createTask(Json{{"title", "工具的任务"}, {"description", "说明"}});
            const QString item = createItem(Json{{"taskId", task}, {"title", "工具的任务项"}});
            const QString id = writer.onItem ? item : task;
            Json arguments = writer.arguments;
            arguments[writer.onItem ? "itemId" : "taskId"] = id;
            // Armed only after the task and item exist, so that their own writes do not set off
            // the change. It stays alive past the tool call, because it is asked afterwards
            // whether it happened.
            std::optional<test::outside::ChangeBeforeNextWrite> elsewhere;
            if (between != Between::nothing)
                elsewhere.emplace(spaceId, writer.onItem ? QStringLiteral("taskNode") : QStringLiteral("task"), id,
                                  between == Between::deleted ? Change::remove : Change::rename, otherName);
            const Json answer = answerOf(writer.tool, arguments);
            if (elsewhere) {
                // Confirms the outside change really took place, so a mismatch further down
                // concerns the tool and not the setup.
                EXPECT_TRUE(elsewhere->landed());
            }
            if (between == Between::deleted) {
                // The default of true makes an answer without the key fail as well.
                EXPECT_EQ(answer.value("success", true), false) << answer.dump();
                EXPECT_EQ(answer.value("error", std::string()), writer.notFound.toStdString()) << answer.dump();
                // The row is queried directly, because the reading helpers expect to find one.
                if (writer.onItem)
                    EXPECT_TRUE(test::run(tasks().queryTaskNodesByUuids({item})).isEmpty());
                else
                    EXPECT_FALSE(test::run(tasks().queryTask(task)));
                // The checks below need both rows to exist.
                continue;
            }
            EXPECT_EQ(answer.value("message", std::string()), writer.message) << answer.dump();
            EXPECT_EQ(answer["data"][writer.onItem ? "itemId" : "taskId"], id.toStdString());
            const ZorvTask storedT = storedTask(task);
            const ZorvTaskNode storedI = storedItem(item);
            const bool renamedHere = between == Between::renamed;
            // The new name may appear only on the row that was renamed. The tool was given no
            // name, so writing back its earlier copy of the row would restore the old one and fail
            // here.
            EXPECT_EQ(storedT.name, renamedHere && !writer.onItem ? otherName : QStringLiteral("工具的任务"));
            EXPECT_EQ(storedI.name, renamedHere && writer.onItem ? otherName : QStringLiteral("工具的任务项"));
            EXPECT_EQ(storedT.description, QStringLiteral("说明"));
            writer.expectOwnFields(storedT, storedI);
        }
    }
}

} // namespace
} // namespace zorv
