#pragma once
// A configured current space for the assistant's tests, a scripted LLM server and helpers
// to read provider streams and the space's log records.
#include "../service/service_fixture.h"
#include "features/ai/service/entity/ai_types.h"
#include "features/ai/service/entity/chat_message.h"
#include "fake_llm_server/fake_llm_server.h"
#include "features/ai/service/impl/ai_config_service.h"
#include "features/ai/service/retry/retry_helper.h"
#include "features/ai/service/functions/chat_functions.h"
#include "core/log/log_service.h"
#include "core/space/space_config_service.h"

#include <QCoro/QCoroAsyncGenerator>

#include <functional>

namespace zorv::test {

using AiStream = QCoro::AsyncGenerator<StreamChatResponse>;

// Reads a stream to its end; with `stopAtDone`, like the chat service: stops (and cancels)
// after the first chunk whose isDone is true. The error that ended it, if any, in `error`.
inline QList<StreamChatResponse> aiCollect(AiStream stream, bool stopAtDone = true, QString *error = nullptr) {
    QList<StreamChatResponse> chunks;
    auto body = [&]() -> QCoro::Task<> {
        try {
            auto first = stream.begin();
            auto it = co_await first;
            const auto end = stream.end();
            while (it != end) {
                chunks.append(*it);
                if (stopAtDone && chunks.last().isDone)
                    break;
                auto next = ++it;
                co_await next;
            }
        } catch (const std::exception &e) {
            if (error)
                *error = QString::fromUtf8(e.what());
        }
    };
    run(body());
    return chunks;
}

// Waits without a timer of our own.
class AiInstantClock : public RetryClock {
public:
    QList<int> waits;
    QCoro::Task<> sleep(std::chrono::milliseconds delay) override {
        waits.append(int(delay.count()));
        co_return;
    }
    double random() override { return next; }
    double next = 0.5;
};

class AiTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        run(SpaceConfigService::instance().updateCurrentSpace(spaceId));
    }
    void TearDown() override {
        for (int id : groups)
            ChatFunctions::removeGroup(id);
        // Let stored log records land before the database closes.
        waitUntil([] { return false; }, std::chrono::milliseconds(50));
        EXPECT_TRUE(waitUntil([&] { return !LogServiceImpl::getInstance(spaceId).isChecking(); }));
        AIConfigServiceImpl::resetForTests();
        ServiceTest::TearDown();
    }
    // The space's stored log records, oldest first, once `count` of them are there.
    QList<SystemLog> aiLogs(int count = 0) {
        QList<SystemLog> all;
        waitUntil([&] {
            all = run(LogServiceImpl::getInstance(spaceId).queryLogs(std::nullopt, 1000));
            return all.size() >= count;
        }, std::chrono::seconds(5));
        std::reverse(all.begin(), all.end());
        return all;
    }
    // A group of functions named in `names`; each call is recorded and answered by `answer`.
    void installFunctions(QStringList names, std::function<FunctionResult(const QString &, const Json &)> answer) {
        ChatFunctionGroup g;
        g.owns = [names](const QString &n) { return names.contains(n); };
        for (const QString &n : names)
            g.definitions.append(FunctionDefinition{n, QStringLiteral("does ") + n,
                                                    Json::parse(R"({"type":"object","properties":{"id":{"type":"string"}},"required":["id"]})")});
        g.execute = [this, answer](QString name, Json args, std::optional<QString>, std::optional<QString>,
                                   QString) -> QCoro::Task<FunctionResult> {
            calls.append(name + u' ' + QString::fromStdString(args.dump()));
            co_return answer(name, args);
        };
        groups.append(ChatFunctions::addGroup(std::move(g)));
    }
    QList<int> groups;
    QStringList calls;
};

inline ChatMessage aiText(ChatMessageRole role, QString text, QString id = QStringLiteral("m1")) {
    ChatMessage m;
    m.id = std::move(id);
    m.role = role;
    m.type = ChatMessageType::text;
    m.content = std::move(text);
    return m;
}

} // namespace zorv::test
