// The shared records of the providers: error classes, map text, actions and the retrier.
#include "ai_fixture.h"
#include "features/ai/service/entity/ai_action.h"
#include "features/ai/service/ai_error.h"
#include "features/ai/service/ai_provider/openai_provider.h"

using namespace zorv;
using namespace zorv::test;

// Pins how a failure's text decides its error code and whether it is retried, how records print,
// and how a failing stream is repeated and logged. The retry tests pair a coroutine that yields
// one chunk and then throws with a clock that records waits instead of sleeping, so exact delays
// can be checked without losing time. Tests whose errors leave log records run on the AiTest
// fixture, which supplies a current space; the others need no set-up.
TEST(AiErrorClassification, ParseErrorCodeTable) {
    // Several rows match more than one rule and so fix their order: the first holds both "Socket
    // closed" and "timeout" and counts as a network error, and "HTTP 503: rate limit reached"
    // counts as a rate limit, not as an unavailable service. Letter case does not matter, and "not
    // found" gives sessionNotFound even when a model is meant.
    const std::vector<std::pair<const char *, AIErrorCode>> cases{
        {"Socket closed after timeout", AIErrorCode::networkError},
        {"Network error: refused", AIErrorCode::networkError},
        {"read TIMEOUT", AIErrorCode::timeout},
        {"HTTP 503: rate limit reached", AIErrorCode::rateLimitExceeded},
        {"HTTP 429", AIErrorCode::rateLimitExceeded},
        {"Service Unavailable", AIErrorCode::serviceUnavailable},
        {"UnAuthorized", AIErrorCode::apiKeyInvalid},
        {"bad API key", AIErrorCode::apiKeyInvalid},
        {"model not found", AIErrorCode::sessionNotFound},
        {"HTTP 404", AIErrorCode::sessionNotFound},
        {"something odd 笔记", AIErrorCode::unknown},
    };
    for (const auto &[text, code] : cases)
        EXPECT_EQ(AIError::parseErrorCode(QString::fromUtf8(text)), code) << text;
}

TEST(AiErrorClassification, RetryableTable) {
    // Codes are found as plain substrings: "id 15001 failed" is retried because 15001 contains
    // 500. Text that matches nothing, the empty text included, is not retried.
    const std::vector<std::pair<const char *, bool>> cases{
        {"CONNECTION reset", true}, {"id 15001 failed", true}, {"ECONNREFUSED", true}, {"HTTP 408", true},
        {"HTTP 504", true},         {"HTTP 401 unauthorized", false}, {"bad request", false}, {"", false},
    };
    for (const auto &[text, retry] : cases)
        EXPECT_EQ(AIError::defaultIsRetryable(QString::fromUtf8(text)), retry) << text;
}

TEST(AiErrorClassification, ProviderTypeFromAgentName) {
    EXPECT_EQ(aiProviderTypeFromAgentName(QStringLiteral("claude")), AIProviderType::anthropic);
    EXPECT_EQ(aiProviderTypeFromAgentName(QStringLiteral("deepseek")), AIProviderType::deepseek);
    EXPECT_EQ(aiProviderTypeFromAgentName(QStringLiteral("ollama")), AIProviderType::ollama);
    // Names are matched exactly and with their case, so even "Claude" and "Anthropic" fall back to
    // openai.
    for (const char *other : {"Claude", "gpt", "", "Anthropic"})
        EXPECT_EQ(aiProviderTypeFromAgentName(QString::fromUtf8(other)), AIProviderType::openai) << other;
    EXPECT_EQ(aiProviderTypeText(AIProviderType::deepseek), QStringLiteral("AIProviderType.deepseek"));
}

TEST(AiErrorClassification, MapTextForm) {
    EXPECT_EQ(aiMapText(Json::parse(R"({"id":"a1","ok":true})")), QStringLiteral("{id: a1, ok: true}"));
    // Strings print without quotes at every depth, and 1.0 keeps its fraction because it was
    // parsed as a floating-point number.
    EXPECT_EQ(aiMapText(Json::parse(R"({"n":3,"r":1.0,"h":0.5,"x":null,"l":["a",{"k":"😀"}]})")),
              QStringLiteral("{n: 3, r: 1.0, h: 0.5, x: null, l: [a, {k: 😀}]}"));
    EXPECT_EQ(aiMapText(Json::object()), QStringLiteral("{}"));
    FunctionCall call{QStringLiteral("f"), QStringLiteral("{}"), Json::parse(R"({"a":1})"), true, QStringLiteral("secret err")};
    // The flag is printed but the error text is not, so "secret err" must not appear.
    EXPECT_EQ(call.toString(), QStringLiteral("FunctionCall(name: f, arguments: {}, result: {a: 1}, isError: true)"));
}

TEST(AiErrorClassification, ActionRecords) {
    AIAction a = AIAction::create(AIActionType::createNote, Json::parse(R"({"title":"笔记"})"));
    AIAction b = AIAction::create(AIActionType::createNote, Json::object());
    EXPECT_TRUE(a.id.startsWith(QStringLiteral("action_")));
    EXPECT_EQ(a.id.count(u'_'), 2);
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a.status, AIActionStatus::pending);
    // An action that is still pending, with no error text, already reads as "Failed"; the status
    // has to be checked to tell the two apart.
    EXPECT_EQ(a.resultText(), QStringLiteral("Failed"));
    a.markSuccess(std::nullopt);
    EXPECT_EQ(a.resultText(), QStringLiteral("Success"));
    a.markSuccess(Json::parse(R"({"id":"a1"})"));
    EXPECT_EQ(a.resultText(), QStringLiteral("{id: a1}"));
    const Json j = a.toJson();
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "type", "parameters", "status", "result", "error", "createdAt",
                                              "completedAt"}));
    EXPECT_EQ(j["type"], "createNote");
    // The result is stored as its map text, a string, and not as a nested JSON object.
    EXPECT_EQ(j["result"], "{id: a1}");
    EXPECT_EQ(a.toString(),
              QStringLiteral("AIAction(type: AIActionType.createNote, status: AIActionStatus.success, parameters: {title: 笔记})"));
    EXPECT_EQ(aiActionTypeForFunction(QStringLiteral("get_current_note_info")), AIActionType::getCurrentNote);
    // Function names are case-sensitive, and an unknown one falls back to search instead of
    // failing.
    EXPECT_EQ(aiActionTypeForFunction(QStringLiteral("Create_Note")), AIActionType::search);
}

using AiErrorRecordTest = AiTest;

TEST_F(AiErrorRecordTest, CreateLeavesOneErrorRecordWithItsCode) {
    AIError e = AIError::create(AIErrorCode::apiKeyMissing);
    EXPECT_EQ(e.message, QStringLiteral("API密钥缺失"));
    EXPECT_EQ(e.userMessage, QStringLiteral("API密钥未设置，请在设置中配置"));
    EXPECT_EQ(e.toString(), QStringLiteral("AIError(code: AIErrorCode.apiKeyMissing, message: API密钥缺失)"));
    // Records are stored asynchronously, so aiLogs waits up to five seconds for the first one
    // before the size is checked.
    const QList<SystemLog> logs = aiLogs(1);
    ASSERT_EQ(logs.size(), 1);
    EXPECT_EQ(logs[0].level, LogLevel::error);
    EXPECT_EQ(logs[0].message, QStringLiteral("API密钥缺失"));
    EXPECT_EQ(logs[0].module, QStringLiteral("AI"));
    ASSERT_TRUE(logs[0].extra);
    EXPECT_EQ((*logs[0].extra)["errorCode"], "API_KEY_MISSING");
}

TEST_F(AiErrorRecordTest, ArgumentsThatAreNoObjectRunNoFunction) {
    installFunctions({QStringLiteral("create_note")}, [](const QString &n, const Json &) {
        return FunctionResult::success(n);
    });
    OpenAIProvider provider;
    // Two of these are valid JSON but no object, and one does not parse; all three must end in the
    // same failed action.
    for (const char *args : {"[1,2]", "not json", "\"text\""}) {
        const AIAction a = test::run(provider.executeFunctionCall(FunctionCall{QStringLiteral("create_note"), QString::fromUtf8(args)}));
        // The type is search although create_note is a known name, so bad arguments are turned
        // away before the name sets the type.
        EXPECT_EQ(a.type, AIActionType::search);
        EXPECT_EQ(a.status, AIActionStatus::failed);
        EXPECT_TRUE(a.error->startsWith(QStringLiteral("Invalid arguments: "))) << a.error->toStdString();
        EXPECT_EQ(a.parameters, Json::object());
    }
    EXPECT_TRUE(calls.isEmpty());
    // A failure without text; an unknown name.
    installFunctions({QStringLiteral("delete_note")}, [](const QString &n, const Json &) {
        // Neither success nor an error text is set, which leads to the "Unknown error" expected
        // below.
        FunctionResult r;
        r.functionName = n;
        return r;
    });
    AIAction failed = test::run(provider.executeFunctionCall(FunctionCall{QStringLiteral("delete_note"), QStringLiteral("{}")}));
    EXPECT_EQ(failed.type, AIActionType::deleteNote);
    EXPECT_EQ(failed.resultText(), QStringLiteral("Unknown error"));
    AIAction unknown = test::run(provider.executeFunctionCall(FunctionCall{QStringLiteral("nope"), QStringLiteral("{}")}));
    EXPECT_EQ(unknown.error, QStringLiteral("未知函数: nope"));
}

namespace {
// The error is taken by value because it is used after the co_yield, when a caller's temporary
// would be gone. Its text also decides whether the retrier tries again.
AiStream aiFailingAttempt(int *attempts, QString error) {
    ++*attempts;
    StreamChatResponse chunk = StreamChatResponse::text(QStringLiteral("try %1").arg(*attempts));
    co_yield chunk;
    throw std::runtime_error(error.toStdString());
}
} // namespace

TEST_F(AiErrorRecordTest, RetrierTriesThreeTimesWithGrowingWaits) {
    // The two ends of the random range, so the waits are checked at their shortest and longest.
    for (double r : {0.0, 0.999}) {
        auto clock = std::make_shared<AiInstantClock>();
        clock->next = r;
        int attempts = 0;
        QList<RetryProgress> progress;
        QString error;
        const auto chunks = aiCollect(
            RetryHelper::executeStream([&] { return aiFailingAttempt(&attempts, QStringLiteral("Connection reset")); },
                                       QStringLiteral("OpenAI流式聊天"),
                                       [&](const RetryProgress &p) { progress.append(p); }, clock),
            false, &error);
        EXPECT_EQ(attempts, 3);
        EXPECT_EQ(chunks.size(), 3); // each attempt's chunk stays delivered
        EXPECT_EQ(error, QStringLiteral("Connection reset"));
        // Three attempts leave two waits: after the last failure the error is passed on at once.
        ASSERT_EQ(clock->waits.size(), 2);
        EXPECT_GE(clock->waits[0], 1000);
        EXPECT_LE(clock->waits[0], 1099);
        EXPECT_GE(clock->waits[1], 1800);
        EXPECT_LE(clock->waits[1], 2199);
        ASSERT_EQ(progress.size(), 2);
        EXPECT_EQ(progress[0].attempt, 1);
        EXPECT_EQ(progress[1].attempt, 2);
        EXPECT_EQ(progress[1].maxAttempts, 3);
        EXPECT_EQ(progress[0].delayMs, clock->waits[0]);
    }
    const QList<SystemLog> logs = aiLogs(2);
    ASSERT_EQ(logs.size(), 2); // one record per failed stream
    EXPECT_EQ(logs[0].message, QStringLiteral("OpenAI流式聊天 流式失败: Connection reset"));
    EXPECT_EQ((*logs[0].extra)["attempts"], "3");
}

TEST_F(AiErrorRecordTest, RetrierGivesUpAtOnceOnLastingErrors) {
    auto clock = std::make_shared<AiInstantClock>();
    int attempts = 0;
    int retries = 0;
    QString error;
    aiCollect(RetryHelper::executeStream([&] { return aiFailingAttempt(&attempts, QStringLiteral("HTTP 401")); },
                                         QStringLiteral("X"), [&](const RetryProgress &) { ++retries; }, clock),
              false, &error);
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(retries, 0);
    EXPECT_TRUE(clock->waits.isEmpty());
    EXPECT_EQ(error, QStringLiteral("HTTP 401"));
    const QList<SystemLog> logs = aiLogs(1);
    ASSERT_EQ(logs.size(), 1);
    EXPECT_EQ((*logs[0].extra)["attempts"], "1");
}

TEST(AiRetryDelay, Bounds) {
    // The values fit 1000 ms doubled with each attempt, spread by a tenth either way and cut to
    // whole milliseconds. Attempt 1 at 0.0 would give 900 and becomes 1000; attempt 2 at 0.0 gives
    // 2000 * 0.9 = 1800; attempt 6 would give 32000 and becomes 10000.
    EXPECT_EQ(RetryHelper::calculateDelay(1, 0.0), 1000); // raised to the floor
    EXPECT_EQ(RetryHelper::calculateDelay(1, 0.999), 1099);
    EXPECT_EQ(RetryHelper::calculateDelay(2, 0.0), 1800);
    EXPECT_EQ(RetryHelper::calculateDelay(2, 0.9999), 2199);
    EXPECT_EQ(RetryHelper::calculateDelay(6, 0.5), 10000); // lowered to the ceiling
}
