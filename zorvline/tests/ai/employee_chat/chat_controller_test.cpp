// The conversation controller end to end on this device: an employee whose agent answers
// from the scripted LLM server with streamed text and two tool calls, one of them asking
// for permission; the tail status, the groups, token usage and the timing lines.
#include "chat_controller_fixture.h"
#include "core/lifecycle/pending_writes.h"
#include "features/ai/service/entity/message_group.h"
#include "zorvpilot/agent/entity/agent_permission_request.h"
#include "zorvpilot/agent/tool/permission_rule.h"
#include "zorvpilot/device/device_agent_manager.h"
#include "zorvpilot/device/device_rpc_handler.h"
#include "zorvpilot/device/employee_sync.h"
#include "zorvpilot/service/message_store_service.h"

#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

using namespace zorv;
using namespace zorv::test;

namespace {

QStringList ccGroupTypes(const GroupedMessages &grouped) {
    QStringList out;
    for (const MessageGroup &g : grouped.groups)
        out << messageGroupTypeText(g.type);
    return out;
}

// Whether `seen` holds `wanted` in this order, other values between.
bool ccInOrder(const QList<ChatWindowStatus> &seen, const QList<ChatWindowStatus> &wanted) {
    qsizetype at = 0;
    for (ChatWindowStatus s : seen)
        if (at < wanted.size() && s == wanted[at])
            ++at;
    return at == wanted.size();
}

QString ccStatusNames(const QList<ChatWindowStatus> &seen) {
    QStringList names;
    for (ChatWindowStatus s : seen)
        names << chatWindowStatusName(s);
    return names.join(u',');
}

} // namespace

TEST_F(ChatControllerTest, AnEmployeeAnswersWithStreamedTextAndTwoToolCallsOneAskingPermission) {
    LogCapture log;
    QFile note(workPath + QStringLiteral("/笔记.txt"));
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.write(QByteArray("周报：完成 🌏"));
    note.close();
    // The employee may read in its work path; the command asks.
    auto e = employee(ccText("写作助手"));
    pilot::PermissionRule mayRead;
    mayRead.tool = QStringLiteral("file_read");
    mayRead.arg = QStringLiteral("path");
    mayRead.pattern = QStringLiteral("^") + QRegularExpression::escape(workPath) + QStringLiteral("/.*");
    mayRead.mode = pilot::PermissionMatchMode::regex;
    e.permissionConfig = pilot::PermissionConfig().addWhitelistRule(mayRead).toJsonString();
    test::run(client->employeeManager().saveEmployee(e));

    const QString readArgs = QStringLiteral("{\"path\":\"") + workPath + QStringLiteral("/笔记.txt\"}");
    server.enqueue(QStringLiteral("v1/chat/completions"),
                   ccStream({ccText("我先"), ccText("看看文件")}, {ScriptedToolCall{QStringLiteral("call_read"),
                                                                                   QStringLiteral("file_read"), {readArgs}}})
                       .pausedBy(std::chrono::milliseconds(40)));
    server.enqueue(QStringLiteral("v1/chat/completions"),
                   ccStream({}, {ScriptedToolCall{QStringLiteral("call_cmd"), QStringLiteral("command_execute"),
                                                  {QStringLiteral("{\"command\":\"echo 完成\"}")}}}));
    server.enqueue(QStringLiteral("v1/chat/completions"),
                   ccStream({ccText("文件里"), ccText("写着周报已完成。"), ccText("好了 ✅")}, {}, ScriptedUsage{120, 30, 0})
                       .pausedBy(std::chrono::milliseconds(60)));

    auto &c = loaded(e.uuid);
    ASSERT_TRUE(c.agentProxy());
    EXPECT_TRUE(c.agentProxy()->isLocal());
    EXPECT_EQ(c.connectionState(), pilot::DeviceConnectionState::connected);
    EXPECT_TRUE(log.contains(QStringLiteral("[ChatPerf:Desktop] getEmployee: "))) << log.text().toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("[ChatPerf:Desktop] loadSession END (UI updated) total=")));
    EXPECT_EQ(c.chatWindowStatus(), ChatWindowStatus::idle);

    // Each state the agent reports, as the controller derives it right after taking it.
    QList<ChatWindowStatus> seen;
    zorv::Subscription watching = c.agentProxy()->onStateChanged().subscribe([&](const pilot::AgentStateSnapshot &) {
        if (seen.isEmpty() || seen.last() != c.chatWindowStatus())
            seen << c.chatWindowStatus();
    });

    test::run(c.sendMessage(ccText("帮我看看笔记，然后运行命令")));
    EXPECT_TRUE(c.inputText().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return c.chatWindowStatus() == ChatWindowStatus::waitingPermission; }, std::chrono::seconds(20)))
        << ccStatusNames(seen).toStdString();
    // The card appears with the request's arguments.
    ASSERT_TRUE(waitUntil([&] {
        for (const ChatMessage &m : c.messages())
            if (m.type == ChatMessageType::permissionRequest)
                return true;
        return false;
    }));
    const std::optional<pilot::AgentPermissionRequest> pending = c.agentProxy()->getPendingPermissionRequest();
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->functionName, QStringLiteral("command_execute"));
    const ChatMessage *card = nullptr;
    for (const ChatMessage &m : c.messages())
        if (m.type == ChatMessageType::permissionRequest)
            card = &m;
    ASSERT_TRUE(card);
    EXPECT_EQ(card->id, QStringLiteral("perm_") + pending->requestId);
    EXPECT_EQ(card->metadata->at("args").value("command", Json()), "echo 完成");

    test::run(c.handlePermissionDecision(pending->requestId, PermissionDecision::allowOnce));
    ASSERT_TRUE(waitUntil([&] { return c.permissionDecisions().contains(pending->requestId); }));
    // The agent's own answer ("allow") or the hub's notice that the request is settled.
    EXPECT_TRUE(QStringList({QStringLiteral("allow"), QStringLiteral("resolved")})
                    .contains(c.permissionDecisions().value(pending->requestId)));
    ASSERT_TRUE(waitUntil(
        [&] {
            const QStringList types = ccGroupTypes(c.groupedMessages());
            return c.chatWindowStatus() == ChatWindowStatus::idle && !types.isEmpty() && types.last() == u"MessageGroupType.assistant" &&
                   c.messages().last().content.contains(ccText("好了 ✅"));
        },
        std::chrono::seconds(20)))
        << ccGroupTypes(c.groupedMessages()).join(u',').toStdString();
    EXPECT_TRUE(ccInOrder(seen, {ChatWindowStatus::thinking, ChatWindowStatus::replying, ChatWindowStatus::waitingPermission,
                                 ChatWindowStatus::idle}))
        << ccStatusNames(seen).toStdString();

    // user, the assistant's text with its read, the finished command, the closing text.
    const QStringList types = ccGroupTypes(c.groupedMessages());
    ASSERT_GE(types.size(), 3) << types.join(u',').toStdString();
    EXPECT_EQ(types.first(), QStringLiteral("MessageGroupType.user"));
    EXPECT_TRUE(types.contains(QStringLiteral("MessageGroupType.assistant")));
    EXPECT_TRUE(types.contains(QStringLiteral("MessageGroupType.completedAction"))) << types.join(u',').toStdString();
    EXPECT_EQ(types.last(), QStringLiteral("MessageGroupType.assistant"));
    bool readDone = false;
    for (const MessageGroup &g : c.groupedMessages().groups)
        for (const ToolCallEntry &t : g.toolCalls)
            readDone = readDone || (t.callMessage().functionName == QStringLiteral("file_read") && t.resultMessage() &&
                                    t.resultMessage()->functionResult.value_or(t.resultMessage()->content).contains(ccText("周报")));
    EXPECT_TRUE(readDone) << "the read's result is in the groups";
    bool commandRan = false;
    for (const MessageGroup &g : c.groupedMessages().groups)
        for (const ToolCallEntry &t : g.toolCalls)
            commandRan = commandRan || (t.callMessage().functionName == QStringLiteral("command_execute") && t.isSuccess());
    EXPECT_TRUE(commandRan) << "the allowed command ran";

    // Token usage of the reply and of the session.
    ASSERT_TRUE(waitUntil([&] { return c.sessionUsage().totalTokens > 0; }));
    EXPECT_EQ(c.sessionUsage().promptTokens, 120);
    EXPECT_EQ(c.sessionUsage().completionTokens, 30);
    bool perMessage = false;
    for (const ChatMessage &m : c.messages())
        if (const auto usage = c.getMessageTokenUsage(m.id))
            perMessage = perMessage || usage->completionTokens == 30;
    EXPECT_TRUE(perMessage);
    EXPECT_FALSE(log.contains(QStringLiteral("sk-chat-test")));
}

TEST_F(ChatControllerTest, WithoutAnEmployeeTheLoadFailsAndTheControllerStaysIdle) {
    LogCapture log;
    auto &c = loaded(QStringLiteral("no-such-employee"));
    EXPECT_FALSE(c.agentProxy());
    EXPECT_EQ(c.chatWindowStatus(), ChatWindowStatus::idle);
    EXPECT_FALSE(c.isSending());
    EXPECT_EQ(c.queueLength(), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("[ChatPerf:Desktop] loadSession ERROR after "))) << log.text().toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Employee not found: no-such-employee"))) << log.text().toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("加载会话失败")));
    // Commands without a proxy: the send only clears the input, the rest do nothing.
    c.setInputText(QStringLiteral("x"));
    test::run(c.sendMessage(QStringLiteral("你好")));
    EXPECT_TRUE(c.inputText().isEmpty());
    test::run(c.loadMessages());
    EXPECT_TRUE(log.contains(QStringLiteral("AgentProxy 未初始化，无法加载消息")));
    EXPECT_TRUE(toasts.isEmpty());
}

// A reload over a conversation that did not change neither reads nor groups it again; a
// stored change, a status set here and a row removed show with the next reload. 300
// messages: the list is merged, sorted and grouped off the UI thread.
TEST_F(ChatControllerTest, AReloadOfAnUnchangedConversationDoesNothingAndAChangeShowsWithTheNext) {
    const auto e = employee(ccText("长对话"));
    QList<pilot::ChatMessage> all;
    const Moment start = Moment::now().addSeconds(-3600);
    for (int i = 0; i < 150; ++i) {
        all << pilot::ChatMessage::user(ccText("问题 %1 🔍").arg(i), e.uuid, QStringLiteral("q%1").arg(i), start.addSeconds(i * 4));
        all << pilot::ChatMessage::assistant(ccText("回答 %1 ✅").arg(i), e.uuid, QStringLiteral("a%1").arg(i),
                                             start.addSeconds(i * 4 + 2));
    }
    auto &store = pilot::MessageStoreService::getInstance(spaceId);
    run(store.addMessages(spaceId, all));
    auto &c = loaded(e.uuid);
    ASSERT_TRUE(waitUntil([&] { return c.messages().size() == 300 && !c.reloadBusy(); }));
    // Opening marks the replies read (a change of the rows): taken in by one more reload.
    ASSERT_TRUE(waitUntil([&] { return run(c.agentProxy()->getMessagesStamp()).readRows == 150; }));
    run(c.loadMessages());
    const auto groupText = [&](const QString &id) {
        for (const MessageGroup &g : c.groupedMessages().groups)
            if (g.message.id == id)
                return g.message.content;
        return QString();
    };
    EXPECT_EQ(c.groupedMessages().signatures.size(), c.groupedMessages().groups.size());

    const int groupings = c.regroupCount();
    {
        LogCapture log;
        run(c.loadMessages());
        EXPECT_EQ(c.regroupCount(), groupings);
        EXPECT_TRUE(log.contains(QStringLiteral("getSessionMessages unchanged"))) << log.text().toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("groupMessages unchanged"))) << log.text().toStdString();
    }

    // A stored edit.
    pilot::ChatMessage edited = all[101]; // a50
    edited.content = ccText("改过的回答 ✍️");
    run(store.updateMessage(spaceId, edited));
    run(c.loadMessages());
    EXPECT_EQ(groupText(QStringLiteral("a50")), ccText("改过的回答 ✍️"));
    EXPECT_EQ(c.regroupCount(), groupings + 1);

    // A status set here is merged with the next reload, not lost to the unchanged read. The
    // status may also ask for a reload of its own, which can run first or after, and finds the
    // list as the first left it.
    c.updateMessageStatus(QStringLiteral("q149"), MessageProcessingStatus::failed, ccText("超时"), std::nullopt);
    {
        LogCapture log;
        run(c.loadMessages());
        EXPECT_TRUE(log.contains(QStringLiteral("getSessionMessages unchanged"))) << log.text().toStdString();
        const QStringList groupings = log.lines().filter(QStringLiteral("groupMessages"));
        ASSERT_FALSE(groupings.isEmpty()) << log.text().toStdString();
        EXPECT_FALSE(groupings.first().contains(QStringLiteral("groupMessages unchanged"))) << log.text().toStdString();
    }

    // A removed row goes.
    run(store.hardDeleteMessage(QStringLiteral("q0")));
    run(c.loadMessages());
    EXPECT_EQ(c.messages().size(), 299);
    EXPECT_TRUE(groupText(QStringLiteral("q0")).isEmpty());
    EXPECT_EQ(c.messages().first().id, QStringLiteral("a0"));
}

// The phone opens a long conversation at its newest page: the first view shows the newest
// messages without the session's usage, then the whole conversation follows with the usage
// and the to-do card of an early call, the newest groups unchanged. A conversation shorter than
// the page, and the desktop, read everything at once.
TEST_F(ChatControllerTest, APhoneOpensALongConversationAtItsNewestPageAndThenListsAllOfIt) {
    const auto e = employee(ccText("长对话"));
    const auto shortOne = employee(ccText("短对话"));
    QList<pilot::ChatMessage> all, few;
    const Moment start = Moment::now().addSeconds(-7200);
    all << pilot::ChatMessage::assistant(QString(), e.uuid, QStringLiteral("call0"), start, std::nullopt, std::nullopt,
                                         QList<pilot::ToolCall>{{QStringLiteral("c0"), QStringLiteral("todo_manage"),
                                                                 Json{{"action", "add"}, {"title", "整理登录问题 📝"}}}});
    all << pilot::ChatMessage::toolResultGroup(
        e.uuid, QStringLiteral("result0"), {pilot::ToolResult{QStringLiteral("c0"), ccText("已添加"), false, QStringLiteral("todo_manage")}},
        start.addSeconds(1));
    for (int i = 0; i < 150; ++i) {
        all << pilot::ChatMessage::user(ccText("问题 %1 🔍").arg(i), e.uuid, QStringLiteral("q%1").arg(i), start.addSeconds(10 + i * 4));
        pilot::ChatMessage answer = pilot::ChatMessage::assistant(ccText("回答 %1 ✅").arg(i), e.uuid, QStringLiteral("a%1").arg(i),
                                                                  start.addSeconds(12 + i * 4));
        answer.inputTokens = 10;
        answer.outputTokens = 5;
        all << answer;
    }
    for (int i = 0; i < 5; ++i) {
        few << pilot::ChatMessage::user(ccText("短问 %1").arg(i), shortOne.uuid, QStringLiteral("s%1").arg(i), start.addSeconds(i * 4));
        few << pilot::ChatMessage::assistant(ccText("短答 %1").arg(i), shortOne.uuid, QStringLiteral("t%1").arg(i), start.addSeconds(i * 4 + 2));
    }
    auto &store = pilot::MessageStoreService::getInstance(spaceId);
    run(store.addMessages(spaceId, all));
    run(store.addMessages(spaceId, few));

    struct Shown {
        qsizetype messages = 0;
        bool pageOnly = false;
        std::int64_t usage = 0;
        QString lastGroup;
        std::uint64_t lastSignature = 0;
        int todoCards = 0;
    };
    // Each watch ends with the test: the lists it fills are the test's own.
    QList<std::pair<ChatControllerBase *, ui::ChangeNotifier::ListenerId>> watches;
    const auto watch = [&watches](ChatControllerBase &c, QList<Shown> &seen) {
        watches << std::pair(&c, c.addListener([&c, &seen] {
            if (c.messages().isEmpty())
                return; // before the load
            Shown s;
            s.messages = c.messages().size();
            s.pageOnly = c.showsFirstPageOnly();
            s.usage = c.sessionUsage().totalTokens;
            const GroupedMessages &g = c.groupedMessages();
            for (qsizetype i = 0; i < g.groups.size(); ++i) {
                if (g.groups[i].message.type == ChatMessageType::todoSummary)
                    ++s.todoCards;
                if (g.groups[i].message.id == u"q149") {
                    s.lastGroup = g.groups[i].message.id;
                    s.lastSignature = i < g.signatures.size() ? g.signatures[i] : 0;
                }
            }
            seen << s;
        }));
    };
    const auto unwatch = qScopeGuard([&watches] {
        for (const auto &[c, id] : watches)
            c->removeListener(id);
    });

    QList<Shown> phone;
    auto &c = controller<mobile::ChatViewController>(e.uuid);
    watch(c, phone);
    run(c.loadSession());
    ASSERT_TRUE(waitUntil([&] { return phone.size() >= 2 && phone.last().messages == 302 && !phone.last().pageOnly; }));
    const Shown &first = phone.first();
    EXPECT_EQ(first.messages, mobile::ChatViewController::kFirstPageMessages);
    EXPECT_TRUE(first.pageOnly);
    EXPECT_EQ(first.usage, 0);
    EXPECT_EQ(first.lastGroup, QStringLiteral("q149"));
    EXPECT_EQ(first.todoCards, 0);
    const Shown &last = phone.last();
    EXPECT_EQ(last.messages, 302);
    EXPECT_FALSE(last.pageOnly);
    EXPECT_EQ(last.usage, 150 * 15);
    EXPECT_EQ(last.todoCards, 1);
    EXPECT_EQ(last.lastGroup, QStringLiteral("q149"));
    EXPECT_EQ(last.lastSignature, first.lastSignature);
    EXPECT_TRUE(c.messages().first().id.startsWith(QStringLiteral("call0"))) << c.messages().first().id.toStdString();
    EXPECT_EQ(c.sessionUsage().promptTokens, 1500);

    QList<Shown> small;
    auto &s = controller<mobile::ChatViewController>(shortOne.uuid);
    watch(s, small);
    run(s.loadSession());
    ASSERT_FALSE(small.isEmpty());
    EXPECT_EQ(small.first().messages, 10);
    EXPECT_FALSE(small.first().pageOnly);

    QList<Shown> desk;
    auto &d = controller(e.uuid);
    watch(d, desk);
    run(d.loadSession());
    ASSERT_FALSE(desk.isEmpty());
    EXPECT_EQ(desk.first().messages, 302);
    EXPECT_EQ(desk.first().usage, 150 * 15);
}

// The program's exit ends the employees' runs under way as their employees' ends do: a reply
// the model is still sending and a fetch a run waits for both stop (their connections closed,
// where the fetch alone would wait ten minutes), and no agent is left when the exit returns.
TEST_F(ChatControllerTest, TheExitEndsTheEmployeesRunsUnderWay) {
    const QString chat = QStringLiteral("v1/chat/completions");
    const auto e = employee(ccText("写作员工"));
    server.enqueue(chat, FakeLlmReply::stalled());
    auto &writing = loaded(e.uuid);
    run(writing.sendMessage(ccText("写一篇周报")));
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 1; }));

    // The second employee may fetch the page the server holds.
    const QString heldUrl = server.baseUrl() + QStringLiteral("/held-page");
    pilot::PermissionRule mayFetch;
    mayFetch.tool = QStringLiteral("web_fetch");
    mayFetch.arg = QStringLiteral("url");
    mayFetch.pattern = QStringLiteral("^") + QRegularExpression::escape(heldUrl) + QStringLiteral("$");
    mayFetch.mode = pilot::PermissionMatchMode::regex;
    auto f = employee(ccText("查询员工"));
    f.permissionConfig = pilot::PermissionConfig().addWhitelistRule(mayFetch).toJsonString();
    run(client->employeeManager().saveEmployee(f));
    server.enqueue(chat, ccStream({ccText("我去看看")}, {ScriptedToolCall{QStringLiteral("call_fetch"), QStringLiteral("web_fetch"),
                                                                        {QStringLiteral("{\"url\":\"") + heldUrl +
                                                                         QStringLiteral("\",\"timeout\":600}")}}}));
    server.enqueue(QStringLiteral("held-page"), FakeLlmReply::stalled());
    auto &fetching = loaded(f.uuid);
    run(fetching.sendMessage(ccText("看看状态页")));
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 3; }));
    EXPECT_EQ(server.requests()[2].path, QStringLiteral("held-page"));

    run(finishWritesBeforeQuit());
    EXPECT_EQ(pilot::DeviceAgentManager::getInstance(spaceId).localAgentCount(), 0);
    for (int i : {0, 2})
        EXPECT_TRUE(waitUntil([&] { return server.requests()[i].clientClosed; })) << server.requests()[i].path.toStdString();
}

// An employee deleted while its agent answers takes the agent with it: the reply the model is
// still sending stops (its connection closed) and no agent of it is left to run on.
TEST_F(ChatControllerTest, DeletingAnEmployeeEndsItsRunUnderWay) {
    const auto e = employee(ccText("临时员工"));
    server.enqueue(QStringLiteral("v1/chat/completions"), FakeLlmReply::stalled());
    auto &c = loaded(e.uuid);
    run(c.sendMessage(ccText("写一篇周报")));
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 1; }));
    ASSERT_TRUE(pilot::DeviceAgentManager::getInstance(spaceId).getLocalAgent(e.uuid));

    run(client->deleteEmployee(e.uuid));
    EXPECT_FALSE(pilot::DeviceAgentManager::getInstance(spaceId).getLocalAgent(e.uuid));
    EXPECT_TRUE(waitUntil([&] { return server.requests()[0].clientClosed; })) << "the deleted employee's reply still streams";
}

// The same when the delete was made on another device and reaches this one by the sync: sent
// here by that device, or taken by this device's pull. Its tombstone is later than the record
// here, so the merge stores it, and the agent goes with the record.
TEST_F(ChatControllerTest, AnEmployeeDeletedOnAnotherDeviceEndsItsRunHere) {
    struct Case {
        const char *how;
        std::function<void(const pilot::AiEmployeeEntity &)> receive;
    };
    const std::vector<Case> cases = {
        {"sent by the other device",
         [&](const pilot::AiEmployeeEntity &tombstone) {
             Json params = Json::object();
             params["employees"] = Json::array({tombstone.toMap()});
             params["_fromDeviceId"] = "device-elsewhere";
             const Json answer = run(pilot::DeviceRpcHandler::getInstance(spaceId).callHost(QStringLiteral("hostSyncEmployees"), params));
             EXPECT_EQ(answer.value("count", Json()), 1);
         }},
        {"pulled from the other device",
         [&](const pilot::AiEmployeeEntity &tombstone) { run(pilot::EmployeeSync::mergeEmployee(spaceId, tombstone)); }},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.how);
        const auto e = employee(ccText("远端删除的员工"));
        const qsizetype at = server.requests().size();
        server.enqueue(QStringLiteral("v1/chat/completions"), FakeLlmReply::stalled());
        auto &c = loaded(e.uuid);
        run(c.sendMessage(ccText("写一篇周报")));
        ASSERT_TRUE(waitUntil([&] { return server.requests().size() == at + 1; }));
        ASSERT_TRUE(pilot::DeviceAgentManager::getInstance(spaceId).getLocalAgent(e.uuid));

        const std::optional<pilot::AiEmployeeEntity> stored = run(client->employeeManager().getEmployee(e.uuid));
        ASSERT_TRUE(stored);
        pilot::AiEmployeeEntity tombstone = *stored;
        tombstone.deleted = 1;
        tombstone.updateTime = stored->updateTime.addSeconds(5);
        tombstone.deletedTime = tombstone.updateTime;
        k.receive(tombstone);

        EXPECT_FALSE(run(client->employeeManager().getEmployee(e.uuid))) << "the delete was not stored";
        EXPECT_FALSE(pilot::DeviceAgentManager::getInstance(spaceId).getLocalAgent(e.uuid));
        EXPECT_TRUE(waitUntil([&] { return server.requests()[at].clientClosed; })) << "the deleted employee's reply still streams";
    }
}
