#include "agent/impl/agent_impl_fixture.h"
#include "zorvpilot/agent/tool/permission_rule.h"
#include "zorvpilot/agent/tool/tool_permission_manager.h"

#include <QDir>
#include <QTemporaryDir>

using namespace zorv;
using namespace zorv::pilot;
using namespace zorv::pilot::fakes;

TEST_F(AgentImplTest, FileToolResultsAreRecordedUnderTheMessageThatRanThem) {
    start();
    // The employee's rules let the file tools run without a question.
    auto config = std::make_shared<PermissionConfig>();
    for (const char *tool : {"file_write", "file_read", "file_delete"}) {
        PermissionRule rule;
        rule.tool = QString::fromLatin1(tool);
        rule.pattern = QStringLiteral("*");
        rule.mode = PermissionMatchMode::all;
        config->whitelist.append(rule);
    }
    agent->permissionManager()->configure(config);
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("笔记 1.md"));
    const QString arguments = QString::fromUtf8(Json{{"path", path.toStdString()}, {"content", "你好"}}.dump().c_str());
    say(call(QStringLiteral("w1"), QStringLiteral("file_write"), arguments));
    say(call(QStringLiteral("r1"), QStringLiteral("file_read"), QString::fromUtf8(Json{{"path", path.toStdString()}}.dump().c_str())));
    say(call(QStringLiteral("d1"), QStringLiteral("file_delete"),
             QString::fromUtf8(Json{{"path", (path + QStringLiteral(".missing")).toStdString()}}.dump().c_str())));
    say(text({QStringLiteral("写好了")}));
    const QString id = send(QStringLiteral("写个笔记"));
    ASSERT_TRUE(waitStatus(id + QStringLiteral(":completed")));
    QList<Json> operations;
    ASSERT_TRUE(test::waitUntil([&] {
        operations = test::run(agent->getFileOperationsByMessage(id));
        return operations.size() == 2;
    }));
    EXPECT_EQ(operations[0]["toolName"], "file_write");
    EXPECT_EQ(operations[0]["operationType"], "modified");
    EXPECT_EQ(operations[0]["fileSize"], 6); // "你好" in UTF-8
    EXPECT_EQ(operations[0]["messageId"], id.toStdString());
    EXPECT_EQ(operations[1]["toolName"], "file_delete");
    EXPECT_EQ(operations[1]["success"], false); // failed calls are recorded too
    EXPECT_TRUE(agent->getCallingToolIds().isEmpty());
    const QList<AgentEvent> results = eventsOf(AgentEventType::toolCallResult);
    ASSERT_EQ(results.size(), 3);
    EXPECT_EQ(results[0].data["toolCallId"], "w1");
    EXPECT_EQ(eventsOf(AgentEventType::toolCallStart)[0].data["arguments"]["path"], path.toStdString());
    EXPECT_EQ(test::run(agent->getFileOperations()).size(), 2);
    test::run(agent->clearFileOperations());
    EXPECT_TRUE(test::waitUntil([&] { return test::run(agent->getFileOperations()).isEmpty(); }));
}

TEST_F(AgentImplTest, AToolResultWithoutItsStartHandsOnAnEmptyArgumentMap) {
    start();
    agent->chatAdapter().onToolEvent(ToolCallResultEvent{QStringLiteral("x1"), QStringLiteral("file_write"), QStringLiteral("ok"), false});
    ASSERT_TRUE(test::waitUntil([&] { return eventsOf(AgentEventType::toolCallResult).size() == 1; }));
    EXPECT_EQ(eventsOf(AgentEventType::toolCallResult)[0].data["toolCallId"], "x1");
    agent->chatAdapter().onToolEvent(ToolCallStartEvent{QStringLiteral("x2"), QStringLiteral("file_read"), Json::object()});
    const QStringList before = agent->getCallingToolIds();
    agent->chatAdapter().onToolEvent(ToolCallStartEvent{QStringLiteral("x3"), QStringLiteral("file_read"), Json::object()});
    EXPECT_EQ(before, QStringList{QStringLiteral("x2")}); // a copy
    EXPECT_EQ(agent->getCallingToolIds(), (QStringList{QStringLiteral("x2"), QStringLiteral("x3")}));
    EXPECT_TRUE(test::run(agent->getFileOperations()).isEmpty());
}
