/*
 * Gives each chat test a freshly reset set of service singletons over the test space's database,
 * plus helpers that run the coroutine calls to completion, so a test body reads as plain
 * sequential code. A test usually calls useServer() first, then send(), and checks the outcome
 * through store(), sql() or the text helpers at the end. The services are process-wide, so they
 * are reset both before and after a test.
 */
#pragma once
// The assistant chat service of a test space, restarted at will, with the scripted LLM server
// behind an OpenAI-compatible configuration.
#include "../ai_fixture.h"
#include "features/ai/service/entity/chat_session.h"
#include "features/ai/service/ai_provider/openai_provider.h"
#include "features/ai/service/impl/chat_service.h"
#include "features/ai/service/impl/context_service.h"
#include "features/ai/service/permission_service.h"
#include "core/space/space_util.h"
#include "features/ai/desktop/chat/assistant_chat_parts.h"
#include "zorvline_local/local_ai_chat_service.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/sqlite_database.h"

namespace zorv::test {

class ChatTest : public AiTest {
protected:
    void SetUp() override {
        AiTest::SetUp();
        installAssistantChatParts();
        ChatService::resetForTests();
        ContextService::instance().resetForTests();
        PermissionService::instance().resetForTests();
    }
    void TearDown() override {
        // Work still running would use the services reset below, so it has to end first.
        waitUntil([&] { return chat().runningWork() == 0; });
        ChatService::resetForTests();
        ContextService::instance().resetForTests();
        PermissionService::instance().resetForTests();
        AiTest::TearDown();
    }
    ChatServiceImpl &chat() { return static_cast<ChatServiceImpl &>(ChatService::forSpace(spaceId)); }
    // A new service over the same database, as after a restart of the program.
    ChatServiceImpl &restart() {
        // Only the chat service is replaced here; the context and permission services keep their
        // state, and the database keeps its rows.
        waitUntil([&] { return chat().runningWork() == 0; });
        ChatService::resetForTests();
        return chat();
    }
    QString databasePath() { return run(SpaceUtil::getDatabasePath(spaceId)); }
    LocalAIChatService &store() { return LocalAIChatService::getInstance(databasePath()); }
    SqlRows sql(const QString &statement) {
        auto db = run(LocalDatabase::getInstance(databasePath()));
        return run(db->query(statement));
    }
    AIProviderConfig serverConfig(AIProviderType type = AIProviderType::openai) {
        AIProviderConfig c;
        c.providerType = type;
        c.apiKey = QStringLiteral("sk-test");
        c.baseUrl = server.baseUrl() + QStringLiteral("/v1");
        c.model = QStringLiteral("gpt-test");
        return c;
    }
    void useServer() {
        run(chat().setProvider(serverConfig()));
        // The provider exists only once setProvider has finished. The cast leaves a provider of
        // another type with its own clock.
        if (auto *openAi = dynamic_cast<OpenAIProvider *>(chat().currentProvider().get()))
            openAi->setRetryClock(std::make_shared<AiInstantClock>());
    }
    // Reads a reply; `onResponse` runs as each response arrives and may return false to leave.
    QList<StreamChatResponse> send(const QString &text, QString *error = nullptr,
                                   std::function<bool(const StreamChatResponse &)> onResponse = {}) {
        QList<StreamChatResponse> out;
        // The coroutine reaches its captures through this lambda object, so it is a named local
        // that outlives run().
        auto body = [&]() -> QCoro::Task<> {
            try {
                ChatService::Stream stream = chat().streamMessage(text);
                auto first = stream.begin();
                auto it = co_await first;
                const auto end = stream.end();
                while (it != end) {
                    out.append(*it);
                    // Leaving here asks for no further response; the one just refused is already
                    // in the returned list.
                    if (onResponse && !onResponse(out.last()))
                        break;
                    auto next = ++it;
                    co_await next;
                }
            } catch (const std::exception &e) {
                // Responses read before the failure are still returned. Without an error pointer
                // the exception is dropped silently.
                if (error)
                    *error = QString::fromUtf8(e.what());
            }
        };
        run(body());
        return out;
    }
    // As a member it outlives TearDown, which may still be waiting for work that talks to it.
    FakeLlmServer server;
};

// An error takes the place of the content: a final response with error "x" gives "done:error=x",
// an unfinished one with content "Hi" gives "progress:Hi".
inline QStringList chatContents(const QList<StreamChatResponse> &responses) {
    QStringList out;
    for (const StreamChatResponse &r : responses)
        out.append((r.isDone ? QStringLiteral("done:") : QStringLiteral("progress:")) +
                   (r.error ? QStringLiteral("error=") + *r.error : r.content));
    return out;
}

// One "role/type:content" entry per message, in session order.
inline QStringList chatMessageTexts(const ChatSession &session) {
    QStringList out;
    for (const ChatMessage &m : session.messages)
        out.append(chatMessageRoleName(m.role) + u'/' + chatMessageTypeName(m.type) + u':' + m.content);
    return out;
}

} // namespace zorv::test
