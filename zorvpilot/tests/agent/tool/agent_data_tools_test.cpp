/*
 * Drives three agent tools through execute and compares the text they return. The tools get their
 * data from callbacks assigned to their members, so the tests first call them with callbacks unset
 * to see the error, then install lambdas that serve fixed data and record what they were asked.
 * Callbacks and captured data change as a test proceeds, so its expectations depend on the order
 * of the statements.
 */
#include "test_printers.h"
#include "tool_fixtures.h"
#include "testsupport/run_task.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/moment.h"
#include "zorvpilot/agent/tool/builtin/agent_data_tools.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::pilot;
using zorv::pilot::tool_test::toolArgs;

namespace {

// Builds a project as the store callbacks return it. Empty strings play the part of unset values,
// and gitUrl starts empty so that a test can fill it where its line is wanted.
Json projectMap(const char *uuid, const char *title, const char *path, const char *description) {
    Json p = Json::object();
    p["uuid"] = uuid;
    p["title"] = title;
    p["description"] = description;
    p["workPath"] = path;
    p["gitUrl"] = "";
    return p;
}

} // namespace

// Walks through list, search and detail, each without its callback, with data, and with bad
// arguments.
TEST(ProjectListTool, ListsSearchesAndDescribesProjects) {
    ProjectListTool tool;
    // Holds the tool by reference, so callbacks installed later take effect without rebuilding the
    // lambda.
    const auto run = [&tool](Json args) { return test::run(tool.execute(std::move(args))); };
    EXPECT_EQ(run(toolArgs({{"action", "list"}})), tool::ToolResult::error(QStringLiteral("项目列表功能未初始化")));
    EXPECT_EQ(run(toolArgs({{"action", "search"}, {"keyword", "x"}})), tool::ToolResult::error(QStringLiteral("项目搜索功能未初始化")));
    EXPECT_EQ(run(toolArgs({{"action", "detail"}, {"project_uuid", "u"}})), tool::ToolResult::error(QStringLiteral("项目详情功能未初始化")));

    // The second project has no title, path or description: its name falls back to 未命名 and the
    // lines for path and description are left out.
    QList<Json> projects = {projectMap("u1", "墨枢 🙂", "/work/p1", "第一个"), projectMap("u2", "", "", "")};
    std::vector<QString> searched;
    // Reads projects by reference at call time, which is why clearing the list further down
    // changes the answer.
    tool.listProjects = [&projects]() -> QCoro::Task<QList<Json>> { co_return QList<Json>(projects); };
    tool.searchProjects = [&](QString keyword) -> QCoro::Task<QList<Json>> {
        searched.push_back(keyword);
        // Returns the second project for whatever keyword except "none". The search for 墨
        // therefore lists u2, showing that the tool prints the callback's matches without
        // filtering them again.
        co_return keyword == u"none" ? QList<Json>() : QList<Json>{projects[1]};
    };
    EXPECT_EQ(run(toolArgs({{"action", "list"}})),
              tool::ToolResult::success(QStringLiteral("## 项目列表（共 2 个）\n\n1. **墨枢 🙂**\n   - UUID: u1\n   - 路径: "
                                                       "/work/p1\n   - 描述: 第一个\n2. **未命名**\n   - UUID: u2")));
    // Installed after the first listing, so that listing shows the output without a marker. The
    // marker goes to the project whose UUID equals the returned one.
    tool.getCurrentProjectUuid = [] { return std::optional<QString>(QStringLiteral("u2")); };
    EXPECT_TRUE(run(toolArgs({{"action", "list"}})).content.contains(QStringLiteral("2. **未命名** ← 当前项目\n")));
    EXPECT_EQ(run(toolArgs({{"action", "search"}, {"keyword", "墨"}})),
              tool::ToolResult::success(QStringLiteral("## 搜索结果：\"墨\"（共 1 个）\n\n1. **未命名** ← 当前项目\n   - UUID: u2")));
    EXPECT_EQ(run(toolArgs({{"action", "search"}, {"keyword", "none"}})),
              tool::ToolResult::success(QStringLiteral("未找到匹配 \"none\" 的项目。")));
    EXPECT_EQ(run(toolArgs({{"action", "search"}, {"keyword", ""}})),
              tool::ToolResult::error(QStringLiteral("search 操作需要提供 keyword 参数。")));
    // The empty keyword is absent from the record, so it was refused before the callback ran.
    EXPECT_EQ(searched, (std::vector<QString>{QStringLiteral("墨"), QStringLiteral("none")}));
    projects.clear();
    EXPECT_EQ(run(toolArgs({{"action", "list"}})), tool::ToolResult::success(QStringLiteral("当前设备没有可用项目。")));

    // Both times are built from local wall-clock values because the output is in local time; this
    // keeps the expected text the same in any time zone. The 59 seconds of the second one are cut,
    // not rounded: 23:59:59 prints as 23:59.
    const std::int64_t created = Moment::local(2024, 3, 5, 9, 5).millisecondsSinceEpoch();
    const std::int64_t updated = Moment::local(2024, 12, 31, 23, 59, 59).millisecondsSinceEpoch();
    // Gives nullopt for "gone", a mostly blank project for u2 and a full one otherwise. The Git
    // URL is set for u1 alone, so its line is expected there and must be missing for u2.
    tool.getProjectDetail = [&](QString uuid) -> QCoro::Task<std::optional<Json>> {
        if (uuid == u"gone")
            co_return std::nullopt;
        Json p = uuid == u"u2" ? projectMap("u2", "", "", "") : projectMap("u1", "墨枢", "/work/p1", "描述");
        if (uuid == u"u1")
            p["gitUrl"] = "git@example.invalid:a.git";
        p["createTime"] = created;
        p["updateTime"] = updated;
        co_return p;
    };
    EXPECT_EQ(run(toolArgs({{"action", "detail"}, {"project_uuid", "u1"}})),
              tool::ToolResult::success(QStringLiteral("## 项目详情\n\n- 名称: 墨枢\n- UUID: u1\n- 描述: 描述\n- 工作路径: "
                                                       "/work/p1\n- Git URL: git@example.invalid:a.git\n- 创建时间: 2024-03-05 "
                                                       "09:05\n- 更新时间: 2024-12-31 23:59")));
    EXPECT_EQ(run(toolArgs({{"action", "detail"}, {"project_uuid", "u2"}})),
              tool::ToolResult::success(QStringLiteral("## 项目详情\n\n- 名称: 未命名（当前项目）\n- UUID: u2\n- 创建时间: "
                                                       "2024-03-05 09:05\n- 更新时间: 2024-12-31 23:59")));
    EXPECT_EQ(run(toolArgs({{"action", "detail"}, {"project_uuid", "gone"}})),
              tool::ToolResult::error(QStringLiteral("未找到项目: gone")));
    EXPECT_EQ(run(toolArgs({{"action", "detail"}})),
              tool::ToolResult::error(QStringLiteral("detail 操作需要提供 project_uuid 参数。")));
    EXPECT_EQ(run(Json::object()), tool::ToolResult::error(QStringLiteral("action is required")));
    // Action names are case-sensitive, and the message repeats the rejected spelling.
    EXPECT_EQ(run(toolArgs({{"action", "List"}})),
              tool::ToolResult::error(QStringLiteral("Unknown action: List. Use \"list\", \"search\", or \"detail\".")));
    // A failing store is the loop's to report.
    tool.listProjects = []() -> QCoro::Task<QList<Json>> {
        // The co_return below is never reached, but it makes the lambda a coroutine, so the
        // exception travels inside the task and not out of the call itself.
        throw std::runtime_error("store closed");
        co_return QList<Json>();
    };
    // The project tool lets a store exception through, whereas the history and file tools turn
    // theirs into error results.
    EXPECT_THROW(run(toolArgs({{"action", "list"}})), std::runtime_error);
}

// Checks the defaults and arguments that reach the query callback, and the shape of the JSON sent
// back.
TEST(QueryConversationHistoryTool, PagesThroughMessagesAsCompactJson) {
    QueryConversationHistoryTool tool;
    const auto run = [&tool](Json args) { return test::run(tool.execute(std::move(args))); };
    // The employee is checked before the callback: with both unset, the employeeId error is the
    // one reported.
    EXPECT_EQ(run(Json::object()), tool::ToolResult::error(QStringLiteral("错误: 未设置 employeeId")));
    tool.employeeId = QStringLiteral("e1");
    EXPECT_EQ(run(Json::object()), tool::ToolResult::error(QStringLiteral("错误: 查询功能未初始化")));

    std::vector<ConversationHistoryQuery> queries;
    // Captured by reference and edited between calls, so one callback serves several answers.
    Json answer = Json::object();
    tool.queryHistory = [&](ConversationHistoryQuery query) -> QCoro::Task<Json> {
        queries.push_back(query);
        co_return Json(answer);
    };
    answer["messages"] = Json::array();
    // A total of 7 beside an empty list must not show through: the empty answer reports total 0
    // and hasMore false.
    answer["total"] = 7;
    EXPECT_EQ(run(Json::object()).content,
              QStringLiteral(R"({"messages":[],"total":0,"hasMore":false,"message":"未找到匹配的历史消息"})"));

    Json message = Json::object();
    message["createdAt"] = "2025-01-01T00:00:00.000";
    // One character over the limit: 501 are stored, and the output holds 500 followed by "...".
    message["content"] = QString(501, u'长').toStdString();
    message["role"] = "user";
    message["seq"] = 3;
    message["extra"] = "dropped";
    // Lacks content and createdAt, which are written as null so that the output objects all have
    // the same four keys in the same order.
    Json noContent = Json::object();
    noContent["seq"] = 4;
    noContent["role"] = "tool";
    answer["messages"] = Json::array({message, noContent});
    answer["total"] = 2;
    answer["hasMore"] = true;
    EXPECT_EQ(run(toolArgs({{"keyword", "长"}, {"role", "user"}, {"beforeSeq", 10}, {"afterSeq", 1}})).content,
              QStringLiteral(R"({"messages":[{"seq":3,"role":"user","content":")") + QString(500, u'长') +
                  QStringLiteral(R"(...","createdAt":"2025-01-01T00:00:00.000"},{"seq":4,"role":"tool","content":null,"createdAt":null}],"total":2,"hasMore":true})"));
    // Guards the indexing below. The two early failures left no entry, since no callback was
    // installed then.
    ASSERT_EQ(queries.size(), 2u);
    EXPECT_EQ(queries[0].employeeId, QStringLiteral("e1"));
    EXPECT_EQ(queries[0].limit, 20);
    EXPECT_FALSE(queries[0].keyword);
    EXPECT_EQ(queries[1].keyword, QStringLiteral("长"));
    EXPECT_EQ(queries[1].role, QStringLiteral("user"));
    EXPECT_EQ(queries[1].beforeSeq, 10);
    EXPECT_EQ(queries[1].afterSeq, 1);

    // Limits and offsets as numbers or texts.
    const std::vector<std::tuple<Json, int, std::optional<int>, int>> ints = {
        {Json(nullptr), 20, 100, 20}, {Json(500), 20, 100, 100}, {Json(-1), 20, 100, 20}, {Json(0), 20, 100, 0},
        {Json("30"), 20, 100, 30},    {Json("abc"), 20, 100, 20}, {Json(2.5), 20, 100, 20}, {Json(1000000), 0, std::nullopt, 1000000},
        {Json("-5"), 0, std::nullopt, 0}};
    // Null, non-numeric text and the fraction 2.5 give the fallback, and so does -1, while 0 is
    // accepted as a value. The maximum caps instead of falling back, so 500 becomes 100; without a
    // maximum, 1000000 passes unchanged.
    for (const auto &[value, fallback, maximum, expected] : ints)
        EXPECT_EQ(QueryConversationHistoryTool::parseInt(&value, fallback, maximum), expected) << value.dump();
    // A null pointer stands for an argument that was not given.
    EXPECT_EQ(QueryConversationHistoryTool::parseInt(nullptr, 20, 100), 20);
    run(toolArgs({{"limit", "30"}, {"offset", "7"}}));
    EXPECT_EQ(queries.back().limit, 30);
    EXPECT_EQ(queries.back().offset, 7);

    // Here a failing callback becomes an error result with a prefix, so the caller gets text and
    // no exception.
    tool.queryHistory = [](ConversationHistoryQuery) -> QCoro::Task<Json> {
        throw std::runtime_error("database is locked");
        co_return Json();
    };
    EXPECT_EQ(run(Json::object()), tool::ToolResult::error(QStringLiteral("查询历史消息失败: database is locked")));
    // No argument is mandatory, in keeping with the calls above that pass an empty object.
    EXPECT_FALSE(tool.inputJsonSchema().contains("required"));
}

// Checks the permission settings, the path handed to the callback and the reporting of failures.
TEST(SendFileMessageTool, SendsAResolvedPath) {
    SendFileMessageTool tool;
    EXPECT_EQ(tool.permissionType(), QStringLiteral("file_read"));
    EXPECT_EQ(tool.permissionArgKey(), QStringLiteral("path"));
    EXPECT_TRUE(tool.requiresPermission());
    const auto run = [&tool](Json args) { return test::run(tool.execute(std::move(args))); };
    EXPECT_EQ(run(toolArgs({{"path", "/tmp/x"}})),
              tool::ToolResult::error(QStringLiteral("sendFileMessage 回调未注入，无法发送文件消息")));
    std::vector<std::pair<QString, std::optional<QString>>> sent;
    tool.sendFileMessage = [&sent](QString path, std::optional<QString> mime) -> QCoro::Task<QString> {
        // Throws before recording, so a failed send leaves no entry in sent.
        if (path.endsWith(QStringLiteral("missing")))
            throw std::runtime_error(("文件不存在: " + path).toStdString());
        sent.push_back({path, mime});
        co_return QStringLiteral("msg-1");
    };
    // The canonical form has symbolic links resolved, so the expected text also holds when the
    // working directory is reached through a link. The relative name must come back joined to this
    // directory.
    const QString dir = QDir::current().canonicalPath();
    EXPECT_EQ(run(toolArgs({{"path", "报告.pdf"}, {"mime_type", "application/pdf"}})),
              tool::ToolResult::success(QStringLiteral("文件消息已发送成功。\n- 文件路径: ") + dir +
                                        QStringLiteral("/报告.pdf\n- 消息ID: msg-1\n用户可以在聊天界面中看到并下载该文件。")));
    EXPECT_EQ(run(toolArgs({{"path", "/tmp/./a.png"}})).isError, false);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].second, QStringLiteral("application/pdf"));
    // A missing mime_type arrives as an empty optional, leaving the choice of type to the
    // callback.
    EXPECT_FALSE(sent[1].second);
    // The "." segment is gone from the path. /tmp itself can be a symbolic link, so the expected
    // value is resolved as well.
    EXPECT_EQ(sent[1].first, QDir(QStringLiteral("/tmp")).canonicalPath() + QStringLiteral("/a.png"));
    const tool::ToolResult missing = run(toolArgs({{"path", "/nowhere/missing"}}));
    EXPECT_EQ(missing, tool::ToolResult::error(QStringLiteral("发送文件消息失败: 文件不存在: /nowhere/missing")));
    // An empty path gets the parameter error prefix, not the send failure prefix used for
    // exceptions from the callback.
    EXPECT_EQ(run(toolArgs({{"path", ""}})), tool::ToolResult::error(QStringLiteral("参数错误: path 不能为空")));
}
