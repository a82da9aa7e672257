// Both providers' tool loops against the scripted LLM server when a request or a function fails:
// a function never runs twice in one turn.
#include "ai_fixture.h"
#include "features/ai/service/ai_provider/anthropic_provider.h"
#include "features/ai/service/ai_provider/openai_provider.h"
#include "zorvpilot/llm/anthropic_messages_client.h"

using namespace zorv;
using namespace zorv::test;

namespace {

class ToolLoopNoWaitClock : public pilot::LlmRetryClock {
public:
    QCoro::Task<> sleep(std::chrono::milliseconds) override { co_return; }
};

// One chunk as "fn:<name>", "text:<content>", "error:<error>" or "done".
QString toolLoopChunkText(const StreamChatResponse &c) {
    if (c.error)
        return QStringLiteral("error:") + *c.error;
    if (c.functionCall)
        return QStringLiteral("fn:") + c.functionCall->name;
    if (c.isDone)
        return QStringLiteral("done");
    return QStringLiteral("text:") + c.content;
}

struct ToolLoopCase {
    const char *name;
    bool anthropic;
    bool busyFirst;       // the first request is answered 503
    QStringList asked;    // functions the first reply asks for
    int requests;
    QStringList ran;      // functions that ran, in order
    QStringList chunks;   // each a prefix of the chunk's text
    QString thrown;       // the error the stream ended with
};

class ToolLoopFailureTest : public AiTest {
protected:
    void SetUp() override {
        AiTest::SetUp();
        installFunctions({QStringLiteral("create_note"), QStringLiteral("fails_inside")},
                         [](const QString &name, const Json &) {
                             if (name == QStringLiteral("fails_inside"))
                                 throw std::runtime_error("timeout 503");
                             return FunctionResult::success(name, Json::object());
                         });
        // Finding the function that runs "fails_to_start" fails with a text that looks transient.
        ChatFunctionGroup g;
        g.owns = [](const QString &name) -> bool {
            if (name == QStringLiteral("fails_to_start"))
                throw std::runtime_error("upstream timeout 503");
            return false;
        };
        groups.append(ChatFunctions::addGroup(std::move(g)));
    }
};

TEST_F(ToolLoopFailureTest, FunctionsRunOnceWhateverFails) {
    const QString busy = QStringLiteral("error:网络错误: ");
    const QString openAiFailed = QStringLiteral("error:请求失败: upstream timeout 503");
    const QString anthropicFailed = QStringLiteral("error:Request failed: upstream timeout 503");
    const QString note = QStringLiteral("create_note");
    const QString inside = QStringLiteral("fails_inside");
    const QString start = QStringLiteral("fails_to_start");
    const QString fnNote = QStringLiteral("fn:create_note");
    const QString fnInside = QStringLiteral("fn:fails_inside");
    const QString finished = QStringLiteral("text:完成");
    const QString done = QStringLiteral("done");
    const QString thrown = QStringLiteral("upstream timeout 503");
    const QList<ToolLoopCase> cases{
        // A function that cannot start ends the turn; the one that ran before it is not run again.
        {"openai, second cannot start", false, false, {note, start}, 1, {note}, {fnNote, openAiFailed}, thrown},
        {"openai, only one cannot start", false, false, {start}, 1, {}, {openAiFailed}, thrown},
        {"anthropic, second cannot start", true, false, {note, start}, 1, {note}, {fnNote, anthropicFailed}, {}},
        {"anthropic, only one cannot start", true, false, {start}, 1, {}, {anthropicFailed}, {}},
        // A function that fails while running answers the model with its failure.
        {"openai, fails inside", false, false, {inside, note}, 2, {inside, note},
         {fnInside, fnNote, finished, done}, {}},
        {"anthropic, fails inside", true, false, {inside, note}, 2, {inside, note},
         {fnInside, fnNote, finished, done}, {}},
        // A busy server before any function ran is still tried again.
        {"openai, busy first", false, true, {note}, 3, {note}, {busy, fnNote, finished, done}, {}},
        {"anthropic, busy first", true, true, {note}, 3, {note}, {fnNote, finished, done}, {}},
    };
    for (const ToolLoopCase &t : cases) {
        SCOPED_TRACE(t.name);
        calls.clear();
        FakeLlmServer server;
        AIProviderConfig config;
        config.apiKey = QStringLiteral("sk-test");
        config.baseUrl = server.baseUrl() + QStringLiteral("/v1");
        config.model = QStringLiteral("m");
        OpenAIProvider openAi;
        AnthropicProvider anthropic{std::make_shared<ToolLoopNoWaitClock>()};
        if (t.anthropic) {
            config.providerType = AIProviderType::anthropic;
            test::run(anthropic.initialize(config));
        } else {
            test::run(openAi.initialize(config));
            openAi.setRetryClock(std::make_shared<AiInstantClock>());
        }
        const QString path = t.anthropic ? QStringLiteral("v1/messages") : QStringLiteral("v1/chat/completions");
        ScriptedReply asking;
        for (int i = 0; i < t.asked.size(); ++i)
            asking.toolCalls.append(ScriptedToolCall{QStringLiteral("c%1").arg(i), t.asked[i], {QStringLiteral("{}")}});
        ScriptedReply last;
        last.text = {QStringLiteral("完成")};
        if (t.busyFirst)
            server.enqueue(path, FakeLlmReply::serviceUnavailable());
        // A turn that ends early would get the same reply again on every retry.
        const bool endsEarly = t.asked.contains(start);
        for (const ScriptedReply &r : endsEarly ? QList<ScriptedReply>{asking, asking, asking} : QList{asking, last})
            server.enqueue(path, t.anthropic ? FakeLlmReply::anthropicJson(r) : FakeLlmReply::openAiJson(r));
        BaseAIProvider &provider = t.anthropic ? static_cast<BaseAIProvider &>(anthropic) : openAi;
        QString error;
        const auto chunks = aiCollect(provider.streamChat(provider.supportedFunctions(), {}, {}), false, &error);

        QStringList got;
        for (const StreamChatResponse &c : chunks)
            got.append(toolLoopChunkText(c));
        EXPECT_EQ(got.size(), t.chunks.size()) << got.join(u'|').toStdString();
        for (int i = 0; i < std::min(got.size(), t.chunks.size()); ++i)
            EXPECT_TRUE(got[i].startsWith(t.chunks[i])) << got[i].toStdString();
        QStringList ran;
        for (const QString &c : calls)
            ran.append(c.section(u' ', 0, 0));
        EXPECT_EQ(ran.join(u',').toStdString(), t.ran.join(u',').toStdString());
        EXPECT_EQ(server.requests().size(), t.requests);
        EXPECT_EQ(error, t.thrown);
    }
}

} // namespace
