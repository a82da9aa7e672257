// The assistant's chat records: reading and writing their JSON, the factories and the session's listeners.
#include "features/ai/service/entity/chat_context.h"
#include "features/ai/service/entity/chat_message.h"
#include "features/ai/service/entity/chat_session.h"
#include "zorvline_shared/log_util.h"

#include <gtest/gtest.h>
#include <QRegularExpression>

using namespace zorv;

namespace {

// Checks how chat messages and sessions turn into JSON and back, what the message factories put
// into a record, and how a session tells its listeners of changes. The tests share no fixture:
// each builds its records in memory, and tables of cases run through one loop. Round trips are
// compared as JSON, so one check covers every key written. The log sink belongs to the whole
// process, so the test that replaces it also puts the earlier one back.
struct MessageReadCase {
    const char *name;
    const char *json;
    ChatMessageRole role;
    ChatMessageType type;
    MessageProcessingStatus status;
    int maxRetryCount;
};

// Reading is lenient about names and strict about shapes: an unknown role or type falls back to
// user or text, while a missing id or a value of the wrong kind throws.
TEST(ChatRecordsTest, MessagesReadUnknownNamesAndMissingFieldsAsTheirDefaults) {
    const MessageReadCase cases[] = {
        {"unknown role", R"({"id":"a","role":"tool","type":"text","content":"x"})", ChatMessageRole::user,
         ChatMessageType::text, MessageProcessingStatus::none, 3},
        {"unknown type", R"({"id":"a","role":"assistant","type":"image"})", ChatMessageRole::assistant,
         ChatMessageType::text, MessageProcessingStatus::none, 3},
        {"bare id", R"({"id":"a"})", ChatMessageRole::user, ChatMessageType::text, MessageProcessingStatus::none, 3},
        {"all given", R"({"id":"a","role":"system","type":"functionResult","processingStatus":"exhausted",
            "maxRetryCount":7})", ChatMessageRole::system, ChatMessageType::functionResult,
         MessageProcessingStatus::exhausted, 7},
    };
    for (const auto &c : cases) {
        // All rows share the assertions below, so a failure would not tell which row broke without
        // this name.
        SCOPED_TRACE(c.name);
        const ChatMessage m = ChatMessage::fromJson(Json::parse(c.json));
        EXPECT_EQ(m.role, c.role);
        EXPECT_EQ(m.type, c.type);
        EXPECT_EQ(m.processingStatus, c.status);
        EXPECT_EQ(m.maxRetryCount, c.maxRetryCount);
        // No row gives these fields, so one expected value fits them all.
        EXPECT_EQ(m.retryCount, 0);
        EXPECT_FALSE(m.isStreaming);
        EXPECT_FALSE(m.isRead);
        EXPECT_TRUE(m.streamingContent.isEmpty());
        EXPECT_FALSE(m.metadata);
    }
    // Each text is well-formed JSON, so the throw has to come from the reader. Parsing stands
    // inside the expectation too, and a typo here would pass for the wrong reason.
    const char *unreadable[] = {R"({"role":"user"})", R"({"id":42})", R"({"id":null})",
                                R"({"id":"a","functionName":3})", R"({"id":"a","metadata":[1]})",
                                R"({"id":"a","createdAt":"yesterday"})"};
    for (const char *json : unreadable) {
        SCOPED_TRACE(json);
        EXPECT_THROW(ChatMessage::fromJson(Json::parse(json)), std::exception);
    }
}

TEST(ChatRecordsTest, AMessageWritesEveryKeyInOrderAndReadsBackTheSame) {
    ChatMessage m = ChatMessage::user(QStringLiteral("周报 😀"));
    // The last two arguments are 20 milliseconds and 300 microseconds, which tests the zero
    // padding of the fraction: 020300, not 20300.
    m.createdAt = Moment::local(2024, 3, 5, 9, 7, 1, 20, 300);
    m.relatedMessageId = QStringLiteral("msg_1");
    m.processingError = QStringLiteral("超时");
    m.processingStatus = MessageProcessingStatus::retrying;
    m.retryCount = 2;
    const Json j = m.toJson();
    std::vector<std::string> keys;
    // Comparing the collected keys as a vector catches a changed order as well as a key added or
    // lost.
    for (auto it = j.begin(); it != j.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "role", "type", "content", "functionName", "functionArguments",
                                              "functionResult", "metadata", "createdAt", "isStreaming",
                                              "streamingContent", "processingStatus", "processingError",
                                              "relatedMessageId", "isRead", "retryCount", "maxRetryCount"}));
    EXPECT_EQ(j["createdAt"], "2024-03-05T09:07:01.020300");
    // An unset field is written as null, not left out, so the key list is the same whatever the
    // message holds.
    EXPECT_TRUE(j["functionName"].is_null());
    EXPECT_EQ(j["processingStatus"], "retrying");
    const ChatMessage back = ChatMessage::fromJson(j);
    EXPECT_EQ(back.toJson(), j);
    // With no microseconds the fraction has three digits instead of six, so a reader of these
    // times must take both lengths.
    m.createdAt = Moment::local(2024, 3, 5, 9, 7, 1, 20);
    EXPECT_EQ(m.toJson()["createdAt"], "2024-03-05T09:07:01.020");
}

TEST(ChatRecordsTest, FactoriesFillContentAndMetadataOfTheirKind) {
    // The result "null" here is a text of four characters, not an absent value, and must come back
    // as that text even though the call failed.
    const ChatMessage failed = ChatMessage::functionResultMessage(QStringLiteral("create_note"), QStringLiteral("null"),
                                                                  QStringLiteral("笔记不存在"), QStringLiteral("17"), true);
    EXPECT_EQ(failed.content, QStringLiteral("Function error: create_note"));
    // A function's result carries the user role although no user typed it; its type is what tells
    // it apart.
    EXPECT_EQ(failed.role, ChatMessageRole::user);
    EXPECT_EQ(failed.type, ChatMessageType::functionResult);
    EXPECT_EQ(failed.id, QStringLiteral("17"));
    EXPECT_EQ(failed.functionResult, QStringLiteral("null"));
    EXPECT_FALSE(failed.functionArguments);
    // Comparing the dumped text fixes the key order and shows that no other key slipped in.
    EXPECT_EQ(failed.metadata->dump(), R"({"isError":true,"errorMessage":"笔记不存在"})");
    const ChatMessage ok = ChatMessage::functionResultMessage(QStringLiteral("create_note"), QStringLiteral("{}"),
                                                              std::nullopt, QStringLiteral("18"), false);
    EXPECT_EQ(ok.content, QStringLiteral("Function result: create_note"));
    // Without an error text the errorMessage key is absent, not null.
    EXPECT_EQ(ok.metadata->dump(), R"({"isError":false})");

    // No message id is passed, so one is generated. The missing arguments and suggested pattern
    // leave no keys in the metadata.
    const ChatMessage card = ChatMessage::permissionRequest(std::nullopt, QStringLiteral("删除笔记"),
                                                            QStringLiteral("delete_note"), QStringLiteral("note:*"),
                                                            QStringLiteral("noteDelete"), QStringLiteral("req-1"));
    EXPECT_TRUE(card.id.startsWith(QStringLiteral("msg_")));
    EXPECT_EQ(card.role, ChatMessageRole::assistant);
    EXPECT_EQ(card.metadata->dump(),
              R"({"requestId":"req-1","functionName":"delete_note","permissionPattern":"note:*","permissionType":"noteDelete"})");
    // The reverse case: arguments and a suggested pattern are given and the permission type is
    // not, so the first two gain keys and permissionType disappears. The given id is used as it
    // stands.
    const ChatMessage withArgs = ChatMessage::permissionRequest(
        Json::parse(R"({"id":"n1"})"), QStringLiteral("x"), QStringLiteral("f"), QStringLiteral("p"), std::nullopt,
        QStringLiteral("r"), QStringLiteral("card-1"), QStringLiteral("p/*"));
    EXPECT_EQ(withArgs.id, QStringLiteral("card-1"));
    EXPECT_EQ(withArgs.metadata->dump(),
              R"({"requestId":"r","functionName":"f","permissionPattern":"p","args":{"id":"n1"},"suggestedPattern":"p/*"})");

    // The title serves twice, as the message's content and as confirmTitle, and the nullopt
    // argument adds no key.
    const ChatMessage confirm = ChatMessage::confirmRequest(QStringLiteral("c1"), QStringLiteral("继续吗"),
                                                            QStringLiteral("将覆盖"), Json::parse(R"([{"key":"yes"}])"),
                                                            std::nullopt, QStringLiteral("m9"));
    EXPECT_EQ(confirm.content, QStringLiteral("继续吗"));
    EXPECT_EQ(confirm.metadata->dump(),
              R"({"requestId":"c1","confirmTitle":"继续吗","confirmMessage":"将覆盖","confirmOptions":[{"key":"yes"}]})");

    // nullopt means "keep the source's value": only the status and the retry count are replaced,
    // and the metadata is carried over.
    ChatMessage copy = failed.copyWith(std::nullopt, MessageProcessingStatus::failed, std::nullopt, 2);
    EXPECT_EQ(copy.processingStatus, MessageProcessingStatus::failed);
    EXPECT_EQ(copy.retryCount, 2);
    EXPECT_EQ(copy.metadata, failed.metadata);
    copy.processingError = QStringLiteral("e");
    EXPECT_EQ(copy.copyWith().processingError, QStringLiteral("e"));

    // Ids taken back to back must still differ. The pattern allows, for example,
    // msg_1700000000000_1.
    const QString a = ChatMessage::_generateId(), b = ChatMessage::_generateId();
    EXPECT_NE(a, b);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^msg_\\d{13}_\\d+$")).match(a).hasMatch()) << a.toStdString();
}

// These forms put the type's name in front, unlike the JSON, which holds the bare name, such as
// "retrying".
TEST(ChatRecordsTest, EnumsHaveTheirTextForms) {
    EXPECT_EQ(toString(ChatMessageRole::assistant), QStringLiteral("ChatMessageRole.assistant"));
    EXPECT_EQ(toString(ChatMessageType::permissionRequest), QStringLiteral("ChatMessageType.permissionRequest"));
    EXPECT_EQ(toString(MessageProcessingStatus::interrupted), QStringLiteral("MessageProcessingStatus.interrupted"));
    EXPECT_EQ(toString(ChatContextType::searchResult), QStringLiteral("ChatContextType.searchResult"));
}

TEST(ChatRecordsTest, SessionsReadWithDefaultsAndWriteTheirKeysInOrder) {
    const ChatSessionPtr bare = ChatSession::fromJson(Json::parse(R"({"id":"s1"})"));
    EXPECT_EQ(bare->title, QStringLiteral("新对话"));
    EXPECT_TRUE(bare->spaceId.isEmpty());
    EXPECT_TRUE(bare->messages.isEmpty());
    EXPECT_FALSE(bare->isArchived);
    EXPECT_FALSE(bare->isStreaming);
    // Missing metadata reads as an empty object, not as null.
    EXPECT_TRUE(bare->metadata.is_object() && bare->metadata.empty());
    EXPECT_THROW(ChatSession::fromJson(Json::parse(R"({"id":5})")), std::exception);
    // One unreadable message, here without an id, fails the reading of the whole session; it is
    // not skipped.
    EXPECT_THROW(ChatSession::fromJson(Json::parse(R"({"id":"s","messages":[{"role":"user"}]})")), std::exception);

    const ChatSessionPtr created = ChatSession::create(QStringLiteral("space-1"));
    EXPECT_EQ(created->title, QStringLiteral("新对话"));
    EXPECT_EQ(created->createdAt, created->updatedAt);
    EXPECT_TRUE(created->id.startsWith(QStringLiteral("session_")));
    // With a message in the list the round trip also covers nested records, and the text form
    // below has a count of 1.
    created->addMessage(ChatMessage::user(QStringLiteral("你好")));
    const Json j = created->toJson();
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "title", "messages", "createdAt", "updatedAt", "spaceId",
                                              "isArchived", "isStreaming", "metadata"}));
    const ChatSessionPtr back = ChatSession::fromJson(j);
    EXPECT_EQ(back->toJson(), j);
    EXPECT_EQ(back->toString(), QStringLiteral("ChatSession(id: ") + created->id +
                                    QStringLiteral(", title: 新对话, messageCount: 1)"));
}

TEST(ChatRecordsTest, ApiMessagesKeepUserTextAndPermissionCardsAndLeaveOutErrorsAndSystem) {
    ChatSession s(QStringLiteral("s"), QStringLiteral("space"), QStringLiteral("t"));
    ChatMessage error = ChatMessage::user(QStringLiteral("失败"));
    error.role = ChatMessageRole::assistant;
    error.type = ChatMessageType::error;
    ChatMessage system = ChatMessage::user(QStringLiteral("系统"));
    system.role = ChatMessageRole::system;
    const ChatMessage card = ChatMessage::permissionRequest(std::nullopt, QStringLiteral("c"), QStringLiteral("f"),
                                                            QStringLiteral("p"), std::nullopt, QStringLiteral("r"));
    // Four messages go in and two come out, in their order: the question and the card. The list is
    // assigned directly, without addMessage.
    s.messages = {ChatMessage::user(QStringLiteral("问题")), error, system, card};
    const QList<ChatMessage> api = s.apiMessages();
    ASSERT_EQ(api.size(), 2);
    EXPECT_EQ(api[0].content, QStringLiteral("问题"));
    EXPECT_EQ(api[1].type, ChatMessageType::permissionRequest);
    EXPECT_EQ(s.lastMessage()->id, card.id);
}

TEST(ChatRecordsTest, ChangesNotifyAndOnlyStreamingKeepsUpdatedAt) {
    // A moment years back lets a refreshed updatedAt show as greater at once, with no waiting for
    // the clock to move.
    const Moment old = Moment::local(2020, 1, 1);
    ChatSession s(QStringLiteral("s"), QStringLiteral("space"), QStringLiteral("t"), old, old);
    int calls = 0;
    const int h = s.addListener([&] { ++calls; });
    s.updateStreaming(true);
    EXPECT_EQ(s.updatedAt, old);
    EXPECT_TRUE(s.isStreaming);
    s.updateTitle(QStringLiteral("周报"));
    EXPECT_GT(s.updatedAt, old);
    // Set back so that the next comparison proves addMessage itself moves the time, not the title
    // change before it.
    s.updatedAt = old;
    s.addMessage(ChatMessage::user(QStringLiteral("x")));
    EXPECT_GT(s.updatedAt, old);
    // Streaming, title and message make three calls; the plain assignment to updatedAt between
    // them notifies nobody.
    EXPECT_EQ(calls, 3);

    QStringList printed;
    // The sink holds a reference to the local list, so it must be replaced before that list goes
    // out of scope.
    const LogUtil::Sink previous = LogUtil::setSink([&](const QString &line) { printed.append(line); });
    s.removeListener(h);
    // Added ahead of the counter, so that one broken listener is shown not to keep the change from
    // the others. With the first counter removed, calls goes from 3 to 4, not 5.
    s.addListener([] { throw std::runtime_error("listener broke"); });
    s.addListener([&] { ++calls; });
    s.addMessage(ChatMessage::user(QStringLiteral("y")));
    LogUtil::setSink(previous);
    EXPECT_EQ(s.messages.size(), 2);
    EXPECT_EQ(s.messages.last().content, QStringLiteral("y"));
    EXPECT_EQ(calls, 4);
    EXPECT_TRUE(printed.join(u'\n').contains(QStringLiteral("listener broke")));
}

TEST(ChatRecordsTest, SessionContextIsReadFromMetadataOrIsNone) {
    ChatSession s(QStringLiteral("s"), QStringLiteral("space"), QStringLiteral("t"));
    // No key, a plain string and an object whose data is an array all give no context, and none of
    // them throws.
    EXPECT_FALSE(s.context());
    s.metadata["context"] = "task";
    EXPECT_FALSE(s.context());
    s.metadata["context"] = Json::parse(R"({"type":"task","data":[1]})");
    EXPECT_FALSE(s.context());
    s.metadata["context"] = ChatContext::task(QStringLiteral("d"), QStringLiteral("t1"), QStringLiteral("周报")).toJson();
    // The metadata was edited directly, and the next call already sees the new context, so nothing
    // read earlier is held on to.
    ASSERT_TRUE(s.context());
    EXPECT_EQ(s.context()->entityId, QStringLiteral("t1"));
    // The given object replaces the metadata whole, which drops the context. Copying does not
    // count as a change, so updatedAt stays.
    const ChatSessionPtr copy = s.copyWith(Json::object());
    EXPECT_FALSE(copy->context());
    EXPECT_EQ(copy->id, s.id);
    EXPECT_EQ(copy->updatedAt, s.updatedAt);
}

TEST(ChatRecordsTest, TextCutsNeverSplitASurrogatePair) {
    // One visible character, but two UTF-16 units in a QString, and the limits below count units.
    const QString face = QStringLiteral("😀");
    struct Case {
        QString text;
        int limit;
        QString cut;
    } cases[] = {
        {QStringLiteral("abc"), 3, QStringLiteral("abc")},
        {QStringLiteral("abcd"), 3, QStringLiteral("abc...")},
        {QStringLiteral("ab") + face + QStringLiteral("c"), 3, QStringLiteral("ab...")},
        {QStringLiteral("ab") + face + QStringLiteral("c"), 4, QStringLiteral("ab") + face + QStringLiteral("...")},
        {QStringLiteral("周报整理周报"), 4, QStringLiteral("周报整理...")},
    };
    // "ab😀c" has five units. A limit of 3 would fall between the halves of the face, so the cut
    // steps back to "ab"; a limit of 4 keeps the face whole. The dots come on top of the limit,
    // and a text exactly as long as the limit gets none.
    for (const Case &c : cases)
        EXPECT_EQ(chatTextCut(c.text, c.limit), c.cut) << c.text.toStdString();
}

} // namespace
