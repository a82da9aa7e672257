// The endpoint's task tools on item notes, files, issues, links, event records, figures and
// the open task, on a real space database, called over loopback.
#include "mcp_tools_fixture.h"
#include "features/mcp/service/tools/task_tools.h"
#include "features/task/service/task_records_service.h"
#include "features/task/service/task_service.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace zorv {
namespace {

using test::McpToolAnswer;

// The tests mix two ways in: they seed or inspect records through the services of the fixture's
// space, and act through the tools. Agreement between the two shows that the tools work on the
// same database. The open page and the chat context are global state that the current_task tools
// read.
class McpTaskMoreToolsTest : public test::McpToolsTest {
protected:
    void TearDown() override {
        // Cleared before the base TearDown, because the last test leaves a lambda here that refers
        // to one of its local cases, which no longer exists by now.
        taskToolChatContext = {};
        test::McpToolsTest::TearDown();
    }
    TaskServiceImpl &tasks() { return TaskServiceImpl::getInstance(spaceId); }
    TaskRecordsServiceImpl &records() { return TaskRecordsServiceImpl::getInstance(spaceId); }
    // The task is built without an id, so the uuid is taken from the record the service returns
    // and not from the local one.
    QString newTask(const QString &name, bool urgent = false) {
        ZorvTask t;
        t.name = name;
        t.urgency = urgent;
        t.createTime = Moment::now();
        return test::run(tasks().createTask(t)).uuid;
    }
    // Only the task, the name and the time are filled in. The remaining fields stay unset, which
    // is why the item read back in the last test shows nulls for them.
    QString newItem(const QString &taskId, const QString &name) {
        ZorvTaskNode n;
        n.taskId = taskId;
        n.name = name;
        n.createTime = Moment::now();
        return test::run(tasks().createTaskNode(n)).uuid;
    }
    // The page pushed last counts as the open one, so a test changes pages by calling this again.
    // The path serves for the first two fields of the item.
    void openPage(const QString &path, const QVariantMap &params = {}) {
        GlobalRouteHistoryService::instance().push(nullptr, PageItem{path, path, params, std::nullopt});
    }
};

TEST_F(McpTaskMoreToolsTest, ItemNotesGoThroughMarkdown) {
    const QString item = newItem(newTask(QStringLiteral("任务")), QStringLiteral("步骤"));
    // The whole text is compared, so this also fixes the key order. An item without a note is a
    // success with null content, not an error.
    EXPECT_EQ(call("query_task_note", Json{{"taskNodeId", item}}).text,
              QStringLiteral(R"({"success":true,"data":{"taskNodeId":")") + item +
                  QStringLiteral(R"(","content":null},"message":"该任务节点暂无笔记"})"));
    // Empty content is refused before anything is stored, which the service query on the next line
    // confirms.
    EXPECT_EQ(errorOf("create_task_note", Json{{"taskNodeId", item}, {"content", ""}}), QStringLiteral("笔记内容转换失败"));
    EXPECT_FALSE(test::run(tasks().queryTaskNodeNote(item)));

    const Json first = answerOf("create_task_note", Json{{"taskNodeId", item}, {"content", "# 标题\n\n第一版 😀"}});
    EXPECT_EQ(first["message"], "笔记创建成功");
    // An item holds one note, so a second create replaces the content and keeps the noteId. Only
    // the message tells the two cases apart.
    const Json second = answerOf("create_task_note", Json{{"taskNodeId", item}, {"content", "第二版"}});
    EXPECT_EQ(second["message"], "笔记更新成功");
    EXPECT_EQ(second["data"]["noteId"], first["data"]["noteId"]);
    EXPECT_EQ(second["data"]["taskNodeId"], item.toStdString());
    const Json read = answerOf("query_task_note", Json{{"taskNodeId", item}});
    EXPECT_EQ(read["data"]["content"], "第二版");
    EXPECT_EQ(read["data"]["noteId"], first["data"]["noteId"]);
    EXPECT_TRUE(read["data"]["updateTime"].is_string());
    // The service holds a form that begins with "[", not the Markdown that was sent. The tool
    // converts on writing and back on reading, so code that reads the stored content directly must
    // not expect Markdown.
    const std::optional<ZorvTaskNodeNoteRecord> stored = test::run(tasks().queryTaskNodeNote(item));
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->content.value_or(QString()).startsWith(u'['));
}

TEST_F(McpTaskMoreToolsTest, FilesAreRecordedAndDetachedByTheIdTheToolsReport) {
    const QString task = newTask(QStringLiteral("带文件"));
    // Three items of one task, with one file each, so that asking for all files can be told apart
    // from asking for one item's.
    const QStringList items{newItem(task, QStringLiteral("一")), newItem(task, QStringLiteral("二")),
                            newItem(task, QStringLiteral("三"))};
    // Without a fileId the tool makes one itself, 13 digits long, and that is the id
    // detach_task_file takes later.
    const Json plain = answerOf("attach_task_file", Json{{"taskNodeId", items[0]}, {"filePath", "/a/b/report.pdf"}});
    EXPECT_EQ(plain["message"], "文件关联成功");
    const QString plainId = plain["data"]["fileId"].get<QString>();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{13}$")).match(plainId).hasMatch()) << plainId.toStdString();
    // A description takes the place of the file name: this file is listed as "说明书", not as
    // "路径.txt". A given fileId is kept as it is.
    answerOf("attach_task_file",
             Json{{"taskNodeId", items[1]}, {"filePath", "相对/路径.txt"}, {"description", "说明书"}, {"fileId", "f-2"}});
    // A null fileId counts as not given, and a path without a slash is its own file name. The
    // number 5 in the next call is refused, and the count of 3 further down shows that it left no
    // record.
    answerOf("attach_task_file", Json{{"taskNodeId", items[2]}, {"filePath", "无斜杠.md"}, {"fileId", nullptr}});
    EXPECT_TRUE(errorOf("attach_task_file", Json{{"taskNodeId", items[2]}, {"filePath", "x"}, {"fileId", 5}})
                    .startsWith(QStringLiteral("关联文件失败: ")));

    const Json own = answerOf("query_task_files", Json{{"taskNodeId", items[0]}});
    ASSERT_EQ(own["count"], 1);
    // The time cannot be known in advance, so it is copied from the answer to let one comparison
    // cover the other fields. The line after checks its type.
    EXPECT_EQ(own["data"][0], (Json{{"fileId", plainId.toStdString()}, {"taskNodeId", items[0].toStdString()},
                                    {"fileName", "report.pdf"}, {"filePath", "/a/b/report.pdf"}, {"fileUrl", ""},
                                    {"createTime", own["data"][0]["createTime"]}}));
    EXPECT_TRUE(own["data"][0]["createTime"].is_string());
    // The item given is still the first one, but the answer now covers the files of all three.
    const Json all = answerOf("query_task_files", Json{{"taskNodeId", items[0]}, {"is_all", true}});
    EXPECT_EQ(all["count"], 3);
    QStringList names;
    for (const Json &f : all["data"])
        names << f["fileName"].get<QString>();
    // Sorted first, so that the test does not depend on the order in which the files are returned.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("report.pdf"), QStringLiteral("无斜杠.md"), QStringLiteral("说明书")}));

    const McpToolAnswer update = call("update_task_file", Json{{"fileId", "f-2"}, {"description", "新"}});
    EXPECT_TRUE(update.isError);
    EXPECT_EQ(update.text, QStringLiteral(R"({"success":false,"error":"更新文件功能待完善"})"));

    EXPECT_EQ(answerOf("detach_task_file", Json{{"fileId", plainId}})["message"], "文件关联已取消");
    EXPECT_EQ(answerOf("query_task_files", Json{{"taskNodeId", items[0]}})["count"], 0);
    // Detaching an unknown id also reports success, so callers can repeat it. The last count, 3 -
    // 1 = 2, shows that it removed nothing more.
    EXPECT_EQ(answerOf("detach_task_file", Json{{"fileId", "no-such-file"}})["message"], "文件关联已取消");
    // The flag is accepted as "isAll" as well as "is_all".
    EXPECT_EQ(answerOf("query_task_files", Json{{"taskNodeId", items[0]}, {"isAll", true}})["count"], 2);
}

TEST_F(McpTaskMoreToolsTest, IssuesLinksAndRecords) {
    const QString task = newTask(QStringLiteral("问题任务"));
    const QString item = newItem(task, QStringLiteral("步骤"));
    const QString issue = answerOf("create_task_issue", Json{{"taskNodeId", item}, {"title", "为什么慢？"}})["data"]["issueId"]
                              .get<QString>();
    // The item id may be spelled task_node_id or taskNodeId. An issue without an answer is listed
    // with an empty text, not null.
    const Json issues = answerOf("query_task_issues", Json{{"task_node_id", item}});
    EXPECT_EQ(issues["data"], Json::array({Json{{"issueId", issue.toStdString()}, {"taskNodeId", item.toStdString()},
                                                {"title", "为什么慢？"}, {"answer", ""}}}));
    // Read before the update, because an update that names no field must still move the
    // updateTime.
    const std::optional<Moment> before = test::run(records().queryTaskIssueByUuid(issue))->updateTime;
    EXPECT_EQ(answerOf("update_task_issue", Json{{"issueId", issue}})["message"], "问题更新成功");
    EXPECT_NE(test::run(records().queryTaskIssueByUuid(issue))->updateTime, before);
    // Only the answer is sent here. The title checked two lines on must survive, so fields left
    // out of an update keep their values.
    answerOf("update_task_issue", Json{{"issueId", issue}, {"answer", "索引缺失"}});
    EXPECT_EQ(answerOf("query_task_issues", Json{{"taskNodeId", item}})["data"][0]["answer"], "索引缺失");
    EXPECT_EQ(answerOf("query_task_issues", Json{{"taskNodeId", item}})["data"][0]["title"], "为什么慢？");
    EXPECT_EQ(errorOf("update_task_issue", Json{{"issueId", "missing"}}), QStringLiteral("更新问题失败: Exception: 问题不存在"));
    EXPECT_EQ(answerOf("delete_task_issue", Json{{"issueId", issue}})["message"], "问题删除成功");
    // A deleted issue gives the same error as one that never existed.
    EXPECT_EQ(errorOf("update_task_issue", Json{{"issueId", issue}}), QStringLiteral("更新问题失败: Exception: 问题不存在"));

    // The Chinese host and path must come back character for character, neither percent-encoded
    // nor otherwise normalised.
    const QString link = answerOf("create_task_link", Json{{"taskNodeId", item}, {"url", "https://例子.cn/路径?q=1"}})["data"]["linkId"]
                             .get<QString>();
    EXPECT_EQ(answerOf("query_task_links", Json{{"taskNodeId", item}})["data"],
              Json::array({Json{{"linkId", link.toStdString()}, {"taskNodeId", item.toStdString()},
                                {"url", "https://例子.cn/路径?q=1"}, {"title", ""}}}));
    EXPECT_EQ(answerOf("delete_task_link", Json{{"linkId", link}})["message"], "链接删除成功");
    EXPECT_EQ(answerOf("query_task_links", Json{{"taskNodeId", item}})["count"], 0);

    // Leaving out the id is not an error for these three tools. They answer with an empty list and
    // do not fall back to listing everything.
    for (const char *tool : {"query_task_issues", "query_task_links", "query_task_records"})
        EXPECT_EQ(call(tool, Json::object()).text, QStringLiteral(R"({"success":true,"data":[],"count":0})")) << tool;

    const QString start = answerOf("create_task_record", Json{{"taskId", task}, {"eventType", "startTimer"}})["data"]["recordId"]
                              .get<QString>();
    // The event type is free text, so a name that nothing uses is stored and listed like the
    // others. The record created first is listed first.
    answerOf("create_task_record", Json{{"taskId", task}, {"eventType", "无人使用的事件"}});
    const Json listed = answerOf("query_task_records", Json{{"task_id", task}});
    ASSERT_EQ(listed["count"], 2);
    EXPECT_EQ(listed["data"][0]["recordId"], start.toStdString());
    EXPECT_EQ(listed["data"][1]["eventType"], "无人使用的事件");
    // As with files, deleting an unknown record reports success. Of the two records only the real
    // one goes, which leaves the count of 1 below.
    EXPECT_EQ(answerOf("delete_task_record", Json{{"recordId", "never"}})["message"], "记录删除成功");
    EXPECT_EQ(answerOf("delete_task_record", Json{{"recordId", start}})["message"], "记录删除成功");
    EXPECT_EQ(answerOf("query_task_records", Json{{"taskId", task}})["count"], 1);
}

TEST_F(McpTaskMoreToolsTest, FiguresAndTimeTexts) {
    ZorvTask tagged;
    tagged.name = QStringLiteral("有标签");
    // The tags are one comma-separated text on the task, and the tool splits it into two entries.
    tagged.tags = QStringLiteral("乙,甲");
    tagged.createTime = Moment::now();
    test::run(tasks().createTask(tagged));
    const Json tags = answerOf("get_task_tags", Json::object());
    EXPECT_EQ(tags["count"], 2);
    QStringList names;
    for (const Json &n : tags["data"])
        names << n.get<QString>();
    // The expected order is QString's own, by character code: 乙 (U+4E59) comes before 甲 (U+7532).
    QStringList sorted = names;
    sorted.sort();
    EXPECT_EQ(names, sorted);

    const Json stats = answerOf("get_task_statistics", Json::object());
    // The tool wraps the service's whole answer, so the figures lie two levels down, under "data"
    // and then "data" again.
    const Json &record = stats["data"];
    std::vector<std::string> keys;
    for (auto it = record.begin(); it != record.end(); ++it)
        keys.push_back(it.key());
    // The order is part of the check. It is not alphabetical, so the JSON type has to keep keys in
    // the order they were added.
    EXPECT_EQ(keys, (std::vector<std::string>{"code", "message", "error", "data"}));
    EXPECT_EQ(record["code"], 200);
    EXPECT_TRUE(record["message"].is_null());
    // The task service's figures, passed on as they are.
    EXPECT_EQ(record["data"], *test::run(tasks().queryTaskStatistics()).data);
    // Only the tagged task exists at this point, so both counts are 1. Any task created earlier in
    // this test would change them.
    EXPECT_EQ(record["data"]["waitCount"], 1);
    EXPECT_EQ(record["data"]["weekCount"], 1);

    const Json heat = answerOf("get_task_heatmap", Json::object());
    // Without a year the tool reports the current one, and a year that is given is repeated in the
    // answer.
    EXPECT_EQ(heat["year"], QDate::currentDate().year());
    const Json heat2020 = answerOf("get_task_heatmap", Json{{"year", 2020}});
    EXPECT_EQ(heat2020["year"], 2020);
    EXPECT_EQ(heat2020["data"], heat["data"]);
    // The year must be a whole number: 2020.5 is refused, not rounded.
    EXPECT_TRUE(errorOf("get_task_heatmap", Json{{"year", 2020.5}}).startsWith(QStringLiteral("获取热力图失败: ")));

    const QString task = newTask(QStringLiteral("计时"));
    // With no task the call still succeeds, with nulls and "无数据". A task without any records gives
    // "0.0 小时" instead, so the two cases stay distinct.
    EXPECT_EQ(call("get_task_actual_time", Json::object()).text,
              QStringLiteral(R"({"success":true,"data":{"taskId":null,"actualTime":null,"formatted":"无数据"}})"));
    EXPECT_EQ(answerOf("get_task_actual_time", Json{{"taskId", task}})["data"]["formatted"], "0.0 小时");
    // Each duration is chosen so that a sum shows which event types went into it.
    struct Seed {
        const char *type;
        qint64 ms;
    } seeds[] = {{"startTimer", 100000}, {"progress", 3600000}, {"progress", 1800000}, {"stopTimer", 720000},
                 {"pauseTimer", 360000}};
    for (const Seed &s : seeds) {
        // No createTime is set on these records, yet the figure for today below includes them.
        ZorvTaskNodeRecord r;
        r.taskId = task;
        r.eventType = QString::fromUtf8(s.type);
        r.actualTime = s.ms;
        test::run(records().createTaskNodeRecord(r));
    }
    // Only progress events count: 3600000 + 1800000 = 5400000 ms, and divided by 3600000 ms per
    // hour that is 1.5.
    const Json actual = answerOf("get_task_actual_time", Json{{"task_id", task}});
    EXPECT_EQ(actual["data"], (Json{{"taskId", task.toStdString()}, {"actualTime", 5400000}, {"formatted", "1.5 小时"}}));
    // Today's figure also takes in the stop and pause events: 5400000 + 720000 + 360000 = 6480000
    // ms, or 1.8 hours. The 100000 ms of the start event is in neither sum.
    const Json today = answerOf("get_task_today_time", Json{{"taskId", task}});
    EXPECT_EQ(today["data"], (Json{{"taskId", task.toStdString()}, {"todayTime", 6480000}, {"formatted", "1.8 小时"}}));
}

TEST_F(McpTaskMoreToolsTest, TheOpenTaskComesFromThePageThenFromTheChatContext) {
    // Two live tasks that differ in urgency, which shows in the status: the urgent one is reported
    // as "in_progress", the other as "pending". The answers can thus be told apart by more than
    // the id.
    const QString urgent = newTask(QStringLiteral("紧急"), true);
    const QString calm = newTask(QStringLiteral("平常"));
    // Created and then deleted, so that its id is a real one that no longer leads to a task.
    const QString gone = newTask(QStringLiteral("已删"));
    test::run(tasks().deleteTask({gone}));
    const QString item = newItem(calm, QStringLiteral("选中的步骤"));

    // Must come before the first openPage: with neither a page nor a chat context there is nothing
    // to fall back on.
    EXPECT_EQ(errorOf("current_task", Json::object()), QStringLiteral("当前没有打开的任务"));
    EXPECT_EQ(errorOf("current_task_item", Json::object()), QStringLiteral("当前没有选中的任务项"));

    // This page has no parameters, so the task id can only come from the end of the path.
    openPage(QStringLiteral("/task/detail/") + urgent);
    const Json open = answerOf("current_task", Json::object());
    EXPECT_EQ(open["data"]["taskId"], urgent.toStdString());
    EXPECT_EQ(open["data"]["status"], "in_progress");
    std::vector<std::string> keys;
    for (auto it = open["data"].begin(); it != open["data"].end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"taskId", "title", "description", "status", "priority", "dueDate", "tags"}));
    // An open task alone selects no item; that needs the task_node_id parameter.
    EXPECT_EQ(errorOf("current_task_item", Json::object()), QStringLiteral("当前没有选中的任务项"));

    // The page parameters win over the path; a selected item is read from them.
    openPage(QStringLiteral("/task/detail/") + urgent, {{QStringLiteral("task_id"), calm}, {QStringLiteral("task_node_id"), item}});
    EXPECT_EQ(answerOf("current_task", Json::object())["data"]["status"], "pending");
    EXPECT_EQ(answerOf("current_task", Json::object())["data"]["taskId"], calm.toStdString());
    const Json selected = answerOf("current_task_item", Json::object());
    // Fields that were never set come back as null, except the description, which becomes an empty
    // text.
    EXPECT_EQ(selected["data"], (Json{{"taskItemId", item.toStdString()}, {"taskId", calm.toStdString()},
                                      {"title", "选中的步骤"}, {"description", ""}, {"isCompleted", false},
                                      {"estimatedTime", nullptr}, {"sortOrder", nullptr}, {"parentNodeId", nullptr}}));
    // The item belongs to the other task, so looking it up under the urgent one finds nothing. An
    // item is accepted only together with its own task.
    openPage(QStringLiteral("/task"), {{QStringLiteral("task_id"), urgent}, {QStringLiteral("task_node_id"), item}});
    EXPECT_EQ(errorOf("current_task_item", Json::object()), QStringLiteral("任务项不存在"));
    // An id of the wrong type ends in an error and is not treated as "no task open".
    openPage(QStringLiteral("/task"), {{QStringLiteral("task_id"), 5}});
    EXPECT_TRUE(errorOf("current_task", Json::object()).startsWith(QStringLiteral("获取任务失败: ")));

    // A deleted task's page falls back to the chat context.
    openPage(QStringLiteral("/task/detail/") + gone);
    // The deleted task's page stays open throughout, so each outcome depends on the context alone.
    // A note context counts as no context, while a task context with no id or an unknown id has
    // its own error. Only the last case leads to a task.
    struct Case {
        std::optional<ChatContext> context;
        QString error; // empty: the context's task
    } cases[] = {
        {std::nullopt, QStringLiteral("当前没有打开的任务")},
        {ChatContext{ChatContextType::note, QStringLiteral("n")}, QStringLiteral("当前没有打开的任务")},
        {ChatContext{ChatContextType::task, std::nullopt}, QStringLiteral("任务ID不存在")},
        {ChatContext{ChatContextType::task, QStringLiteral("missing")}, QStringLiteral("任务不存在")},
        {ChatContext::task(QStringLiteral("描述"), urgent, QStringLiteral("紧急")), {}},
    };
    for (const Case &c : cases) {
        // The tool asks for the context on each call, so replacing the function is enough to
        // switch cases. The reference to c holds only during its own round, and the next round
        // replaces it before calling again.
        taskToolChatContext = [&c] { return c.context; };
        if (c.error.isEmpty())
            EXPECT_EQ(answerOf("current_task", Json::object())["data"]["taskId"], urgent.toStdString());
        else
            EXPECT_EQ(errorOf("current_task", Json::object()), c.error);
    }
}

} // namespace
} // namespace zorv
