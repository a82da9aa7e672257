#pragma once
// What the scripted model server answers to the debug page's employee, turn by turn:
// 1. a text with six calls (two to-dos, two specs and a document group created, a folder
//    listing that fails), then the Markdown reply with a table and code;
// 2. a reply cut off after its first words (an error without retry);
// 3. a fetch of the page the server holds open (the call that stays running).
#include "fake_llm_server/fake_llm_server.h"
#include "debug/ai/ai_messages_debug_run.h"

#include <QString>
#include <QUrl>

namespace zorv::test {

inline QString amText(const char *s) { return QString::fromUtf8(s); }

inline ScriptedToolCall amCall(const char *id, const char *name, const char *arguments) {
    return ScriptedToolCall{QString::fromLatin1(id), QString::fromLatin1(name), {QString::fromUtf8(arguments)}};
}

inline QString amMarkdownReply() {
    return amText("## 本周工作整理\n\n"
                  "我已经建好了待办和规格说明，下面是**本周重点**：\n\n"
                  "| 项目 | 状态 | 负责人 |\n|---|---|---|\n| 知识库迁移 | 进行中 | 张三 |\n| 同步服务 | 已完成 | 李四 |\n\n"
                  "- 完成了 `sync` 模块的重构\n- 整理了 3 篇会议纪要\n\n"
                  "```cpp\nauto result = co_await service.sync(space);\n```\n\n"
                  "> 提示：周报草稿的文件夹不存在，请确认位置。");
}

// Queues the replies of one run of the employee on `server`.
inline void enqueueAiMessagesScript(FakeLlmServer &server) {
    const QString chat = QStringLiteral("api/chat");
    ScriptedReply working;
    working.text = {amText("好的，"), amText("我先把本周的任务记下来。")};
    working.toolCalls = {
        amCall("call_todo_1", "todo_manage", R"({"action":"add","title":"整理本周会议纪要","content":"按项目归类并标注负责人"})"),
        amCall("call_todo_2", "todo_manage", R"({"action":"add","title":"发布周报","status":"in_progress"})"),
        amCall("call_spec_1", "spec_manage", R"({"action":"add","title":"知识库迁移方案","priority":"high","status":"in_progress"})"),
        amCall("call_spec_2", "spec_manage", R"({"action":"add","title":"同步服务的错误处理与重试策略说明（很长的标题会被截断）","priority":"low","status":"draft"})"),
        amCall("call_group_1", "create_doc_group", R"({"title":"项目文档","repositoryId":"repo-1"})"),
        amCall("call_list_1", "file_list", R"({"path":"周报草稿"})"),
    };
    working.usage = ScriptedUsage{1200, 310, 0};
    server.enqueue(chat, FakeLlmReply::ollamaStream(working));

    ScriptedReply answer;
    const QString reply = amMarkdownReply();
    for (int at = 0; at < reply.size(); at += 40)
        answer.text << reply.mid(at, 40);
    answer.usage = ScriptedUsage{1830, 420, 64};
    server.enqueue(chat, FakeLlmReply::ollamaStream(answer));

    // Some words, then the connection goes: streamed text is never retried.
    ScriptedReply cut;
    cut.text = {amText("正在统计"), amText("任务完成情况，"), amText("请稍候")};
    server.enqueue(chat, FakeLlmReply::ollamaStream(cut).cuttingAfter(2));

    ScriptedReply fetching;
    fetching.text = {amText("我来打开状态页看看。")};
    const QString url = AiMessagesDebugRun::heldPageUrl(server.baseUrl());
    fetching.toolCalls = {ScriptedToolCall{QStringLiteral("call_fetch_1"), QStringLiteral("web_fetch"),
                                           {QStringLiteral("{\"url\":\"") + url + QStringLiteral("\",\"timeout\":600}")}}};
    server.enqueue(chat, FakeLlmReply::ollamaStream(fetching));
    server.enqueue(QUrl(url).path().mid(1), FakeLlmReply::stalled());
}

} // namespace zorv::test
