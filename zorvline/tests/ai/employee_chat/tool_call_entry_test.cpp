// What a tool call shows: its Chinese name, its state and a one-line summary of its result.
#include "chat_message_fixture.h"
#include "features/ai/service/entity/tool_call_entry.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::test;

TEST(ToolCallEntry, PendingSucceededAndFailedEntriesSummariseByState) {
    const QString note = QStringLiteral("mcp__zorvline__create_note");
    // The state is settled before the result's content is looked at. In the second row a result
    // with a title is already there, but the call is still processing, so the summary stays the
    // pending one.
    struct Case {
        const char *name;
        ToolCallEntry entry;
        bool success;
        std::optional<QString> error;
        QString summary;
    } cases[] = {
        {"no result", ToolCallEntry(callMsg("c1", note)), false, std::nullopt, QStringLiteral("正在创建笔记...")},
        {"still processing",
         ToolCallEntry(callMsg("c1", note, MessageProcessingStatus::processing), resultMsg("c1", R"({"title":"周报"})")),
         false, std::nullopt, QStringLiteral("正在创建笔记...")},
        {"synthetic result counts as success",
         [] {
             ChatMessage r = resultMsg("c1", QStringLiteral("(结果不可用：会话重启后工具调用结果未持久化)"));
             // The metadata is replaced whole, which leaves resultLost and no isError. The entry
             // then counts as a success and shows the ordinary summary for Read, not the
             // placeholder text of the result.
             r.metadata = Json{{"toolCallId", "c1"}, {"resultLost", true}};
             return ToolCallEntry(callMsg("c1", QStringLiteral("Read")), r);
         }(),
         true, std::nullopt, QStringLiteral("文件已读取")},
        {"failed with a message", ToolCallEntry(callMsg("c1", "Bash"), resultMsg("c1", "x", true, QStringLiteral("权限不足"))),
         false, QStringLiteral("权限不足"), QStringLiteral("权限不足")},
        {"failed without a message", ToolCallEntry(callMsg("c1", "Bash"), resultMsg("c1", "x", true)), false, std::nullopt,
         QStringLiteral("执行命令失败")},
        {"isError not a boolean", [] {
             ChatMessage r = resultMsg("c1", "");
             // Only a boolean isError marks a failure. The string "true" is passed over, so the
             // entry succeeds and the empty result gives the summary for a command without output.
             r.metadata = Json{{"isError", "true"}};
             return ToolCallEntry(callMsg("c1", "Bash"), r);
         }(),
         true, std::nullopt, QStringLiteral("命令执行完成（无输出）")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.entry.isSuccess(), c.success);
        // A failure without a message keeps the error empty, while its summary falls back on the
        // display name followed by 失败, as in 执行命令失败.
        EXPECT_EQ(c.entry.errorMessage(), c.error);
        EXPECT_EQ(c.entry.resultSummary(), c.summary);
        // A failed call whose message speaks of missing permission still has no permission status,
        // so the status is not derived from the error text.
        EXPECT_EQ(c.entry.permissionStatus(), PermissionStatus::none);
    }
}

TEST(ToolCallEntry, DisplayNamesFollowTheTableAndUnknownNamesStayAsTheyAre) {
    // The lookup is case-sensitive: Read is translated, while read and file_read come back
    // unchanged.
    const std::pair<const char *, const char *> names[] = {
        {"mcp__zorvline__create_note", "创建笔记"},     {"mcp__zorvline__get_task_actual_time", "获取任务耗时"},
        {"mcp__zorvline__query_task_tree", "查询任务树"}, {"mcp__web_reader__webReader", "读取网页内容"},
        {"Read", "读取文件"}, {"Grep", "搜索内容"}, {"Glob", "查找文件"}, {"Bash", "执行命令"},
        {"Write", "写入文件"}, {"Edit", "编辑文件"}, {"read", "read"}, {"file_read", "file_read"}, {"", ""},
    };
    for (const auto &[fn, shown] : names)
        EXPECT_EQ(ToolCallEntry::displayNameOf(QString::fromUtf8(fn)), QString::fromUtf8(shown)) << fn;
    // A call may lack its function name altogether, and the display name is then empty.
    ChatMessage noName = callMsg("c1");
    noName.functionName.reset();
    EXPECT_EQ(ToolCallEntry(noName).displayName(), QString());
}

TEST(ToolCallEntry, SucceededSummariesExtractTitlesCountsAndCommandOutput) {
    // Titles are cut at 20 characters, so the last five of these 25 give way to "...".
    const QString title25 = QStringLiteral("一二三四五六七八九十一二三四五六七八九十甲乙丙丁戊");
    // Nineteen characters stand before the emoji, which takes two UTF-16 units, the 20th and the
    // 21st. A plain cut at 20 would leave half of it, so 19 characters remain.
    const QString emoji20 = QStringLiteral("一二三四五六七八九十一二三四五六七八九😀尾巴");
    // Command output has a longer limit than titles: "build finished: 123 targets co" is 30
    // characters.
    const QString line45 = QStringLiteral("build finished: 123 targets compiled, 0 errors");
    // The rows also fix what wins. An empty title gives way to name, a total of 12 beats the empty
    // tasks array, and a count too large for an integer is skipped in favour of size. Zero is a
    // valid count, yet an empty array gives the plain completion text. For Bash, blank lines and
    // escape sequences are dropped before the first line is taken, and output made only of these
    // reads differently from no output.
    struct Case {
        const char *function;
        QString result;
        QString summary;
    } cases[] = {
        {"mcp__zorvline__create_note", R"({"id":"n1","title":"周报"})", QStringLiteral("创建笔记：周报")},
        {"mcp__zorvline__create_note", R"({"title": ")" + title25 + R"("})",
         QStringLiteral("创建笔记：一二三四五六七八九十一二三四五六七八九十...")},
        {"mcp__zorvline__create_note", R"({"title":"","name":"备用名"})", QStringLiteral("创建笔记：备用名")},
        {"mcp__zorvline__create_note", R"({"title":"" })", QStringLiteral("笔记已创建")},
        // A cut that would split the emoji keeps the pair whole by leaving it out.
        {"mcp__zorvline__open_note", R"({"name":")" + emoji20 + R"("})",
         QStringLiteral("打开笔记：一二三四五六七八九十一二三四五六七八九...")},
        {"mcp__zorvline__search_tasks", R"({"tasks":[],"total": 12})", QStringLiteral("找到12个任务")},
        {"mcp__zorvline__search_tasks", R"([{"id":1},{"id":2},{"id":3}])", QStringLiteral("找到3个任务")},
        {"mcp__zorvline__search_tasks", "  [{\"id\":1},\n{\"id\":2}]", QStringLiteral("搜索完成")},
        {"mcp__zorvline__search_tasks", R"({"count":99999999999999999999999,"size":4})", QStringLiteral("找到4个任务")},
        {"mcp__zorvline__search_tasks", "nothing", QStringLiteral("搜索完成")},
        {"mcp__zorvline__search_notes", R"({"count":0})", QStringLiteral("找到0条笔记")},
        {"mcp__zorvline__update_task", "whatever", QStringLiteral("任务已更新")},
        {"mcp__zorvline__get_task_statistics", "", QStringLiteral("任务统计已获取")},
        {"mcp__web_reader__webReader", "<html>", QStringLiteral("网页内容已读取")},
        {"Grep", R"({"length":7})", QStringLiteral("找到7个匹配")},
        {"Glob", "[]", QStringLiteral("文件查找完成")},
        {"Bash", "", QStringLiteral("命令执行完成（无输出）")},
        {"Bash", "\n  \n\x1B[32m" + line45 + "\x1B[0m\nmore", QStringLiteral("命令：build finished: 123 targets co...")},
        {"Bash", "\x1B[1;31m\x1B[K\n   ", QStringLiteral("命令已执行")},
        {"Bash", "  ok  ", QStringLiteral("命令：ok")},
        {"my_tool", R"({"title":"结果"})", QStringLiteral("结果")},
        {"my_tool", R"({"size":3})", QStringLiteral("找到3项")},
        {"my_tool", "done", QStringLiteral("my_tool完成")},
    };
    for (const Case &c : cases) {
        // Several rows share a function, so the result is part of the trace.
        SCOPED_TRACE(std::string(c.function) + " " + c.result.toStdString());
        const ToolCallEntry entry(callMsg("c1", QString::fromUtf8(c.function)), resultMsg("c1", c.result));
        // Stops the test here, because a failed entry takes its summary from another branch and
        // the comparison below would mislead.
        ASSERT_TRUE(entry.isSuccess());
        EXPECT_EQ(entry.resultSummary(), c.summary);
    }
}
