// Replies of the assistant chat against the scripted LLM server: the responses the screen
// receives, the messages the session keeps, stopping, function results, titles, and the
// faults of failed, overlapping and abandoned replies.
#include "chat_fixture.h"

#include <QRegularExpression>

using namespace zorv;
using namespace zorv::test;

namespace {

// Most tests here queue scripted replies on the fixture's server under this path, then send a text
// through the chat service. They compare the responses in arrival order, the session's messages in
// memory and the rows read back from the store. Responses and messages are flattened to strings
// such as progress:你好 and user/text:你好, so a whole exchange compares as one list. Replies have to
// be queued before the call that consumes them. The tests that stop or overlap replies step the
// stream by hand inside a coroutine, because they must act between two particular responses.
const QString kChatStreamPath = QStringLiteral("v1/chat/completions");

// Only the text is set, so the reply asks for no function calls. The pieces stay separate entries,
// which lets a test act between two of them.
ScriptedReply chatStreamSaid(QStringList pieces) {
    ScriptedReply r;
    r.text = std::move(pieces);
    return r;
}

// Says one text, then fails the way a broken connection does inside the provider.
class ChatThrowingProvider : public BaseAIProvider {
public:
    QCoro::Task<> initialize(AIProviderConfig) override { co_return; }
    Stream streamChat(QList<FunctionCallDefinition>, QList<ChatMessage>, QString) override {
        StreamChatResponse half = StreamChatResponse::text(QStringLiteral("半"));
        co_yield half;
        // Reached only when the reader asks for the item after the yielded text, so that text has
        // already been delivered when the failure arrives.
        throw std::runtime_error("network is unreachable");
    }
    QCoro::Task<std::optional<QString>> simpleChat(QString, QString) override { co_return std::nullopt; }
};

class ChatStreamingTest : public ChatTest {
protected:
    // The session's rows as stored, oldest first.
    QStringList storedTexts(const QString &sessionId) {
        // Each row becomes role/type:content, the form chatMessageTexts gives for messages in
        // memory, so the two lists can be compared directly.
        QStringList out;
        for (const Json &row : run(store().getMessages(sessionId)))
            out.append(row["role"].get<QString>() + u'/' + row["type"].get<QString>() + u':' +
                       row["content"].get<QString>());
        return out;
    }
};

TEST_F(ChatStreamingTest, WithoutAProviderTheTextIsEchoedAndRefused) {
    // useServer is not called in this test, so the chat has no provider to ask.
    const QList<StreamChatResponse> responses = send(QStringLiteral("你好"));
    EXPECT_EQ(chatContents(responses), (QStringList{"progress:你好", "done:error=AI未配置，请先选择AI提供商"}));
    const ChatSessionPtr s = chat().currentSession();
    // A fatal check, because the lines below dereference the session.
    ASSERT_TRUE(s);
    EXPECT_EQ(s->title, QStringLiteral("新对话"));
    EXPECT_FALSE(s->isStreaming);
    // The user's text is kept in memory and in the store although no reply follows; the refusal
    // itself leaves no assistant message.
    EXPECT_EQ(chatMessageTexts(*s), QStringList{"user/text:你好"});
    EXPECT_EQ(storedTexts(s->id), QStringList{"user/text:你好"});
}

TEST_F(ChatStreamingTest, AReplyIsEchoedStreamedClosedAndStoredAsThreeMessages) {
    useServer();
    server.enqueue(kChatStreamPath, FakeLlmReply::openAiStream(chatStreamSaid({QStringLiteral("你好！😀")})));
    const QList<StreamChatResponse> responses = send(QStringLiteral("在吗"));
    // A completed reply ends with an empty progress and then the final response, and leaves an
    // extra empty assistant message. The stopped reply and the throwing provider below show
    // neither.
    EXPECT_EQ(chatContents(responses), (QStringList{"progress:在吗", "progress:你好！😀", "progress:", "done:"}));
    const ChatSessionPtr s = chat().currentSession();
    ASSERT_TRUE(s);
    const QStringList expected{"user/text:在吗", "assistant/text:你好！😀", "assistant/text:"};
    EXPECT_EQ(chatMessageTexts(*s), expected);
    EXPECT_FALSE(s->isStreaming);
    EXPECT_EQ(storedTexts(s->id), expected);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].json->at("messages").back().at("content"), "在吗");
}

TEST_F(ChatStreamingTest, AnErrorAfterOneTextKeepsTheTextClearsTheFlagAndEndsWithTheError) {
    useServer();
    // Both events travel in one stream: a content delta, then an error object where choices would
    // be. The blank line after each is what ends a server-sent event.
    server.enqueue(kChatStreamPath,
                   FakeLlmReply::sse({"data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\"前半\"}}]}\n\n",
                                      "data: {\"error\":{\"message\":\"model overloaded\",\"type\":\"server_error\"}}\n\n"}));
    const QList<StreamChatResponse> responses = send(QStringLiteral("写周报"));
    // Only the first two responses and the last are pinned down. What lies between is left open,
    // hence a lower bound here and mid(0, 2) below.
    ASSERT_GE(responses.size(), 3);
    EXPECT_EQ(chatContents(responses).mid(0, 2), (QStringList{"progress:写周报", "progress:前半"}));
    EXPECT_TRUE(responses.last().isDone);
    EXPECT_TRUE(responses.last().error);
    const ChatSessionPtr s = chat().currentSession();
    EXPECT_FALSE(s->isStreaming);
    EXPECT_EQ(chatMessageTexts(*s).mid(0, 2), (QStringList{"user/text:写周报", "assistant/text:前半"}));
    // Compared with memory instead of a fixed list, since the messages after the first two are not
    // pinned down.
    EXPECT_EQ(storedTexts(s->id), chatMessageTexts(*s));
}

TEST_F(ChatStreamingTest, AFailureWhileReadingClearsTheFlagAndSaves) {
    chat().setProviderForTests(std::make_shared<ChatThrowingProvider>());
    const QList<StreamChatResponse> responses = send(QStringLiteral("问"));
    // The exception does not escape to the reader: it becomes a final response with a message for
    // the user, and the text of the runtime_error does not appear in it.
    EXPECT_EQ(chatContents(responses), (QStringList{"progress:问", "progress:半", "done:error=网络连接失败，请检查网络设置"}));
    const ChatSessionPtr s = chat().currentSession();
    EXPECT_FALSE(s->isStreaming);
    EXPECT_EQ(storedTexts(s->id), (QStringList{"user/text:问", "assistant/text:半"}));
}

TEST_F(ChatStreamingTest, StoppingMidReplyRecordsNothingMoreDeniesPendingRequestsAndEndsWithTheFinal) {
    useServer();
    // The pause spaces the pieces out, so the stop lands while 二 and 三 are still outstanding.
    server.enqueue(kChatStreamPath, FakeLlmReply::openAiStream(chatStreamSaid({"一", "二", "三"}))
                                        .pausedBy(std::chrono::milliseconds(20)));
    QList<StreamChatResponse> responses;
    PermissionRequestPtr pending;
    // A coroutine lambda reaches its captures through the closure object, so the closure is kept
    // in a named local that lives until run has returned.
    auto body = [&]() -> QCoro::Task<> {
        ChatService::Stream stream = chat().streamMessage(QStringLiteral("数到三"));
        auto first = stream.begin();
        auto it = co_await first;
        const auto end = stream.end();
        while (it != end) {
            responses.append(*it);
            // Stopping on a known response instead of after a delay fixes the point of the stop: 一
            // has been received and the stream is suspended.
            if (responses.last().content == QStringLiteral("一")) {
                Json args = Json::object();
                args["noteId"] = "n1";
                // The request carries the current session's id and must be waiting before the
                // stop, so that stopping the reply has something to deny.
                auto checking = PermissionService::instance().checkPermission(
                    QStringLiteral("update_note"), args, std::nullopt, chat().currentSession()->id);
                pending = co_await std::move(checking);
                auto stopping = chat().stopStreaming();
                co_await std::move(stopping);
            }
            // After the stop this step brings the final response, not 二.
            auto next = ++it;
            co_await next;
        }
    };
    run(body());
    EXPECT_EQ(chatContents(responses), (QStringList{"progress:数到三", "progress:一", "done:"}));
    const ChatSessionPtr s = chat().currentSession();
    EXPECT_EQ(chatMessageTexts(*s), (QStringList{"user/text:数到三", "assistant/text:一"}));
    EXPECT_FALSE(s->isStreaming);
    // The pointer taken inside the loop keeps the request readable after it has left the list of
    // pending ones.
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->status, PermissionRequestStatus::denied);
    EXPECT_EQ(pending->denyReason, QStringLiteral("用户停止生成"));
    EXPECT_TRUE(PermissionService::instance().pendingRequests().isEmpty());
}

TEST_F(ChatStreamingTest, FunctionResultsAreStoredAsCompactJsonOrNullWithDistinctIds) {
    installFunctions({QStringLiteral("create_note"), QStringLiteral("touch_note")},
                     [](const QString &name, const Json &) {
                         // touch_note succeeds without data and create_note with an object, so
                         // both forms of a stored result occur.
                         if (name == QStringLiteral("touch_note"))
                             return FunctionResult::success(name);
                         Json data = Json::object();
                         data["id"] = "note-1";
                         return FunctionResult::success(name, data);
                     });
    useServer();
    ScriptedReply calls;
    // One reply asks for three calls and names create_note twice, so results of the same function
    // must also stay apart.
    calls.toolCalls = {ScriptedToolCall{QStringLiteral("c1"), QStringLiteral("create_note"), {R"({"id":"a"})"}},
                       ScriptedToolCall{QStringLiteral("c2"), QStringLiteral("touch_note"), {R"({"id":"b"})"}},
                       ScriptedToolCall{QStringLiteral("c3"), QStringLiteral("create_note"), {R"({"id":"c"})"}}};
    // Two requests are expected: the first is answered with the calls, the second, made after the
    // functions have run, with the closing text.
    server.enqueue(kChatStreamPath, FakeLlmReply::openAiJson(calls));
    server.enqueue(kChatStreamPath, FakeLlmReply::openAiJson(chatStreamSaid({QStringLiteral("完成")})));
    const QList<StreamChatResponse> responses = send(QStringLiteral("建一篇笔记"));
    // The echo, three calls, 完成, the empty progress and the final response make seven. The check
    // is fatal because the next line indexes the list.
    ASSERT_EQ(responses.size(), 7);
    EXPECT_TRUE(responses[1].functionCall && responses[1].functionCall->name == QStringLiteral("create_note"));
    const ChatSessionPtr s = chat().currentSession();
    const QStringList expected{"user/text:建一篇笔记",
                               "user/functionResult:Function result: create_note",
                               "user/functionResult:Function result: touch_note",
                               "user/functionResult:Function result: create_note",
                               "assistant/text:完成",
                               "assistant/text:"};
    EXPECT_EQ(chatMessageTexts(*s), expected);
    // Message 0 is the user's text, so the three results stand at 1 to 3 in call order.
    EXPECT_EQ(s->messages[1].functionResult, QStringLiteral(R"({"id":"note-1"})"));
    // A result without data is stored as the JSON word null, not as an empty string.
    EXPECT_EQ(s->messages[2].functionResult, QStringLiteral("null"));
    QSet<QString> ids;
    // Thirteen digits, optionally followed by an underscore and a number. The form alone does not
    // prove the ids differ, so the set below checks that.
    const QRegularExpression idForm(QStringLiteral("^\\d{13}(_\\d+)?$"));
    for (int i = 1; i <= 3; ++i) {
        EXPECT_TRUE(idForm.match(s->messages[i].id).hasMatch()) << s->messages[i].id.toStdString();
        ids.insert(s->messages[i].id);
    }
    EXPECT_EQ(ids.size(), 3);
    EXPECT_EQ(storedTexts(s->id), expected);
}

TEST_F(ChatStreamingTest, ANewerReplyOfTheSameSessionStopsTheOlderOneAtItsNextChunk) {
    useServer();
    server.enqueue(kChatStreamPath, FakeLlmReply::openAiStream(chatStreamSaid({"旧1", "旧2", "旧3"}))
                                        .pausedBy(std::chrono::milliseconds(20)));
    server.enqueue(kChatStreamPath, FakeLlmReply::openAiStream(chatStreamSaid({QStringLiteral("新")})));
    QList<StreamChatResponse> older, newer;
    auto body = [&]() -> QCoro::Task<> {
        ChatService::Stream first = chat().streamMessage(QStringLiteral("问1"));
        auto begin = first.begin();
        auto it = co_await begin;
        const auto end = first.end();
        older.append(*it); // the echo
        // The increment only makes the awaitable; the iterator stands on the next response once
        // that has been awaited, so it is read afterwards.
        auto step = ++it;
        co_await step;
        older.append(*it); // 旧1
        // The older stream is left suspended on 旧1 while this one runs to its end in the same
        // session.
        ChatService::Stream second = chat().streamMessage(QStringLiteral("问2"));
        auto begin2 = second.begin();
        auto it2 = co_await begin2;
        const auto end2 = second.end();
        while (it2 != end2) {
            newer.append(*it2);
            auto next2 = ++it2;
            co_await next2;
        }
        // The older stream moves again only here, after the newer has finished. It yields its
        // final response instead of 旧2 and adds no message after 问2.
        auto rest = ++it;
        co_await rest;
        while (it != end) {
            older.append(*it);
            auto next = ++it;
            co_await next;
        }
    };
    run(body());
    EXPECT_EQ(chatContents(newer), (QStringList{"progress:问2", "progress:新", "progress:", "done:"}));
    EXPECT_EQ(chatContents(older), (QStringList{"progress:问1", "progress:旧1", "done:"}));
    const ChatSessionPtr s = chat().currentSession();
    EXPECT_EQ(chatMessageTexts(*s), (QStringList{"user/text:问1", "assistant/text:旧1", "user/text:问2",
                                                 "assistant/text:新", "assistant/text:"}));
    EXPECT_FALSE(s->isStreaming);
}

TEST_F(ChatStreamingTest, ALeavingListenerCancelsTheProvidersRequest) {
    useServer();
    server.enqueue(kChatStreamPath, FakeLlmReply::openAiStream(chatStreamSaid({"一", "二", "三", "四"}))
                                        .pausedBy(std::chrono::milliseconds(30)));
    // The predicate turns false at 一, which is still recorded, and reading ends there, so no final
    // response is seen.
    const QList<StreamChatResponse> responses =
        send(QStringLiteral("数"), nullptr, [](const StreamChatResponse &r) { return r.content != QStringLiteral("一"); });
    EXPECT_EQ(chatContents(responses), (QStringList{"progress:数", "progress:一"}));
    // The server notices the closed connection some time later, hence the wait. The emptiness test
    // comes first because last() needs an element.
    ASSERT_TRUE(waitUntil([&] { return !server.requests().isEmpty() && server.requests().last().clientClosed; }));
    EXPECT_EQ(chatMessageTexts(*chat().currentSession()), (QStringList{"user/text:数", "assistant/text:一"}));
}

// An empty reply doubles as the sign that no request may be made. The blank case therefore uses
// two spaces: it is not empty, so it is queued and requested, yet gives no title.
struct ChatTitleCase {
    const char *name;
    QString title;
    QStringList roles; // u = user text, a = assistant text
    QString reply;     // empty: no request expected
    QString expected;
};

TEST_F(ChatStreamingTest, TitlesComeFromTheFirstExchangeOfANewConversation) {
    useServer();
    const ChatTitleCase cases[] = {
        {"marks and a trailing blank", QStringLiteral("新对话"), {"u", "a"}, QStringLiteral("《周报整理》 "),
         QStringLiteral("周报整理")},
        {"quotes", QStringLiteral("新对话"), {"u", "a"}, QStringLiteral("\u201C项目计划\u201D"), QStringLiteral("项目计划")},
        {"51 characters", QStringLiteral("新对话"), {"u", "a"}, QString(51, u'字'), QStringLiteral("新对话")},
        {"blank", QStringLiteral("新对话"), {"u", "a"}, QStringLiteral("  "), QStringLiteral("新对话")},
        {"titled already", QStringLiteral("周报"), {"u", "a"}, QString(), QStringLiteral("周报")},
        {"only user messages", QStringLiteral("新对话"), {"u", "u"}, QString(), QStringLiteral("新对话")},
    };
    for (const ChatTitleCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The server is shared by all cases; without this the count and requests()[0] below would
        // still show earlier ones.
        server.clearRequests();
        const ChatSessionPtr s = run(chat().createSession());
        s->title = c.title;
        for (const QString &role : c.roles) {
            // The exchange is built directly, without sending, so the title request is the only
            // one counted. The assistant's 250 characters are long enough to be shortened in the
            // prompt.
            ChatMessage m = ChatMessage::user(role == u"u" ? QStringLiteral("帮我整理这周的周报") : QString(250, u'长'));
            if (role == u"a")
                m.role = ChatMessageRole::assistant;
            s->messages.append(m);
        }
        if (!c.reply.isEmpty())
            server.enqueue(kChatStreamPath, FakeLlmReply::openAiJson(chatStreamSaid({c.reply})));
        run(chat().generateTitle(s));
        EXPECT_EQ(s->title, c.expected);
        EXPECT_EQ(server.requests().size(), c.reply.isEmpty() ? 0 : 1);
        if (c.reply.isEmpty())
            continue;
        // This refers into the server's recorded request, so it must not be used after the next
        // clearRequests.
        const Json &messages = server.requests()[0].json->at("messages");
        EXPECT_EQ(messages[0].at("content"), "你是一个标题生成器。根据用户提供的对话内容，生成一个简短、准确的中文标题。");
        const QString prompt = messages[1].at("content").get<QString>();
        EXPECT_TRUE(prompt.startsWith(QStringLiteral("请根据以下对话内容，生成一个简短的标题（不超过20个字），只返回标题文本，不要加引号或其他格式：\n\n用户: 帮我整理这周的周报\n助手: ")));
        // Of the 250 characters the prompt ends with 200 and three dots, while the short user text
        // above appears whole.
        EXPECT_TRUE(prompt.endsWith(QString(200, u'长') + QStringLiteral("...")));
    }
    // A title that was set is stored.
    const QList<Json> rows = run(store().getSessions());
    // The store holds a session for each case, so any row may be the match and no order is
    // assumed.
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const Json &r) { return r["title"] == "周报整理"; }));
}

} // namespace
