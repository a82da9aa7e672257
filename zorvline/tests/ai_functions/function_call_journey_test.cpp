// One function call from the model to the disk and back: the scripted LLM server on
// 127.0.0.1 asks for write_file three times; the user's answers decide what runs.
#include "../ai/ai_fixture.h"
#include "functions_fixture.h"

#include "features/ai/service/ai_provider/openai_provider.h"

#include <QFile>
#include <QFileInfo>

using namespace zorv;
using namespace zorv::test;

// Runs one whole tool conversation: the scripted server hands out three write_file calls and then
// a plain text reply, the provider passes each call through the permission service, and a
// subscriber in the test plays the user. The replies are queued and the subscription is in place
// before streamChat starts, because the answers are given while the chat is being collected.
// Afterwards three traces of the same run are compared: the published permission requests, the
// files on disk and the request bodies the server recorded.
TEST_F(FunctionsTest, AModelsWriteIsAskedRememberedForItsFolderAndRefusedElsewhere) {
    autoApprove = false;
    QDir().mkpath(workDir + QStringLiteral("/项目"));
    QDir().mkpath(workDir + QStringLiteral("/other"));
    FakeLlmServer server;
    AIProviderConfig config;
    config.apiKey = QStringLiteral("sk-test");
    config.baseUrl = server.baseUrl() + QStringLiteral("/v1");
    config.model = QStringLiteral("m");
    OpenAIProvider provider;
    run(provider.initialize(config));
    provider.setRetryClock(std::make_shared<AiInstantClock>());
    // The published request carries this session id, and the remembered rule is counted under it
    // further down.
    provider.setSessionInfo(std::nullopt, QStringLiteral("journey"));
    const QString path = QStringLiteral("v1/chat/completions");
    // The first two targets share a folder and the third lies beside it, so a rule remembered for
    // the first folder covers the second write but not the third.
    const QStringList targets{QStringLiteral("项目/one.txt"), QStringLiteral("项目/two.txt"),
                              QStringLiteral("other/three.txt")};
    for (int i = 0; i < targets.size(); ++i) {
        ScriptedReply asking;
        Json arguments = Json::object();
        arguments["path"] = targets[i];
        arguments["content"] = QStringLiteral("第%1次").arg(i + 1);
        asking.toolCalls.append(ScriptedToolCall{QStringLiteral("call_%1").arg(i), QStringLiteral("write_file"),
                                                 {QString::fromStdString(arguments.dump())}});
        server.enqueue(path, FakeLlmReply::openAiJson(asking));
    }
    ScriptedReply last;
    last.text = {QStringLiteral("完成")};
    server.enqueue(path, FakeLlmReply::openAiJson(last));

    // The user: the first request is allowed for its folder, any later one refused.
    QList<PermissionRequestPtr> published;
    // The request is appended before the size is tested, so the first one sees a size of 1 and is
    // approved. The list is declared before the subscription and therefore outlives it.
    Subscription answering = PermissionService::instance().requestStream().subscribe([&](const PermissionRequestPtr &r) {
        published.append(r);
        if (published.size() == 1)
            fireAndForget(PermissionService::instance().approvePermission(r->id, ApprovalMode::rememberFolder));
        else
            fireAndForget(PermissionService::instance().denyPermission(r->id));
    });
    QString error;
    const auto chunks = aiCollect(provider.streamChat(provider.supportedFunctions(), {}, {}), false, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();

    // Two questions: the second write ran under the remembered folder rule.
    ASSERT_EQ(published.size(), 2);
    EXPECT_EQ(published[0]->sessionId, QStringLiteral("journey"));
    // The second question belongs to the third write, since targets[1] raised none.
    EXPECT_EQ(published[1]->args["path"].get<QString>(), targets[2]);
    // Still one rule after both answers: the refusal added nothing to the count.
    EXPECT_EQ(PermissionService::instance().getRememberedRuleCount(
                  PermissionService::permissionTypeToCode(published[0]->permissionType), QStringLiteral("journey")),
              1);
    // A file that cannot be opened gives a marker text, so it is not mistaken for an empty file.
    const auto contentOf = [&](const QString &relative) {
        QFile f(workDir + u'/' + relative);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<missing>");
    };
    EXPECT_EQ(contentOf(targets[0]), QStringLiteral("第1次"));
    EXPECT_EQ(contentOf(targets[1]), QStringLiteral("第2次"));
    EXPECT_FALSE(QFileInfo::exists(workDir + u'/' + targets[2]));

    // Each tool result went back to the model in the next request.
    ASSERT_EQ(server.requests().size(), 4);
    // Request 0 opens the chat, so the result of call_0 first appears in request 1, that of call_1
    // in request 2, and so on. Content that is no string is dumped as JSON; without a matching
    // tool message the text is empty and the contains checks fail.
    const auto toolResultOf = [&](int request, const QString &callId) -> QString {
        const Json body = server.requests()[request].json.value_or(Json());
        for (const Json &m : body.value("messages", Json::array()))
            if (m.value("role", "") == "tool" && m.value("tool_call_id", "") == callId.toStdString())
                return QString::fromStdString(m.value("content", Json("")).is_string() ? m["content"].get<std::string>()
                                                                                       : m["content"].dump());
        return QString();
    };
    EXPECT_TRUE(toolResultOf(1, QStringLiteral("call_0")).contains(workDir + QStringLiteral("/项目/one.txt")))
        << toolResultOf(1, QStringLiteral("call_0")).toStdString();
    EXPECT_TRUE(toolResultOf(2, QStringLiteral("call_1")).contains(QStringLiteral("two.txt")));
    EXPECT_TRUE(toolResultOf(3, QStringLiteral("call_2")).contains(QStringLiteral("权限被用户拒绝")))
        << toolResultOf(3, QStringLiteral("call_2")).toStdString();
    // The catalogue went with every request.
    EXPECT_EQ(server.requests()[0].json.value_or(Json())["tools"].size(), 49u);
}
