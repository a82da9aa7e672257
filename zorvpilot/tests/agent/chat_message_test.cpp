/*
 * Pins the JSON form of chat messages and of the tool calls and results inside them: what is
 * written, what is read back and what is refused. Output is mostly compared as dumped text, so key
 * order and left-out keys count as much as values. Reading falls back to defaults for missing keys
 * and unknown role or status names, but throws on many values of the wrong type. The last test
 * covers the factories, copyWith, equality and the text form.
 */
#include "persistence/agent_store_fixture.h"
#include "zorvpilot/agent/entity/chat_message.h"

using namespace zorv;
using namespace zorv::pilot;
using namespace zorv::pilot::fakes;

TEST(AgentChatMessage, ToJsonOfAPlainMessageWritesOnlyTheKeysItHas) {
    const ChatMessage message =
        ChatMessage::user(QStringLiteral("你好 👋"), QStringLiteral("emp-1"), QStringLiteral("m-1"),
                          Moment::fromMillisecondsSinceEpoch(1700000000123));
    // Unset members must leave no key behind, not a null. The moment is written in UTC with its
    // milliseconds: 1700000000123 ends in 20.123Z.
    const Json json = message.toJson();
    EXPECT_EQ(json.dump(), R"({"id":"m-1","employeeId":"emp-1","role":"user","type":"text","content":"你好 👋",)"
                           R"("createdAt":"2023-11-14T22:13:20.123Z"})");
}

TEST(AgentChatMessage, JsonRoundTripOfEveryMember) {
    ChatMessage message = ChatMessage::assistant(
        QStringLiteral("调用工具"), QStringLiteral("emp-1"), QStringLiteral("m-2"),
        Moment::fromMicrosecondsSinceEpoch(1700000000123456), Json{{"k", 1}}, QStringLiteral("想一想"),
        QList<ToolCall>{{QStringLiteral("c1"), QStringLiteral("file_read"), Json{{"path", "/tmp"}}}});
    message.updatedAt = Moment::fromMillisecondsSinceEpoch(1700000001000);
    message.toolCallId = QStringLiteral("c1");
    message.toolName = QStringLiteral("file_read");
    message.toolArguments = Json{{"path", "/tmp"}};
    message.toolResult = QStringLiteral("ok");
    message.status = MessageStatus::sendFailed;
    message.processingError = QStringLiteral("");
    message.seq = 7;
    message.deleted = true;
    message.isRead = true;
    message.inputTokens = 12;
    message.outputTokens = 0;
    message.deviceId = QStringLiteral("dev-a");
    const Json json = message.toJson();
    // Writing is checked against a stored record before reading is tried, so a mistake made the
    // same way in both directions still shows.
    EXPECT_EQ(json.dump(), recordFixture(QStringLiteral("chat_message.json")).dump());
    const ChatMessage back = ChatMessage::fromJson(json);
    EXPECT_EQ(back.toJson().dump(), json.dump());
    // Microseconds survive the text form; at millisecond precision the final 456 would be lost.
    EXPECT_EQ(back.createdAt.microsecondsSinceEpoch(), 1700000000123456);
    // The test did not assign type; the factory chose it for a message built with tool calls.
    EXPECT_EQ(back.type, QStringLiteral("functionCall"));
    EXPECT_EQ(back.thinking, QStringLiteral("想一想"));
}

TEST(AgentChatMessage, FromJsonFallbacksAndAlternativeKeys) {
    // Taken before the parse, because the input has no updatedAt and the reader fills in the
    // current time.
    const Moment before = Moment::now();
    // uuid, session_id and createTime stand in for id, employeeId and createdAt. A numeric time is
    // read as milliseconds and gives a moment that is not marked as UTC.
    const ChatMessage read = ChatMessage::fromJson(Json{{"uuid", "u1"}, {"session_id", "e1"}, {"createTime", 1700000000000}});
    EXPECT_EQ(read.id, QStringLiteral("u1"));
    EXPECT_EQ(read.employeeId, QStringLiteral("e1"));
    EXPECT_EQ(read.createdAt.millisecondsSinceEpoch(), 1700000000000);
    EXPECT_FALSE(read.createdAt.isUtc());
    EXPECT_EQ(read.role, MessageRole::user);
    EXPECT_EQ(read.type, QStringLiteral("text"));
    EXPECT_EQ(read.status, MessageStatus::none);
    ASSERT_TRUE(read.updatedAt);
    EXPECT_GE(*read.updatedAt, before); // the time of reading

    // deleted may be a number or a boolean. Text such as "yes" reads as false here and does not
    // throw, unlike isError in a tool result.
    struct FlagCase {
        Json deleted;
        bool expected;
    };
    for (const FlagCase &c : {FlagCase{1, true}, FlagCase{0, false}, FlagCase{"yes", false}, FlagCase{true, true}}) {
        const ChatMessage m = ChatMessage::fromJson(Json{{"id", "x"}, {"deleted", c.deleted}, {"isRead", 0}});
        EXPECT_EQ(m.deleted, c.expected) << c.deleted.dump();
        EXPECT_FALSE(m.isRead);
    }

    EXPECT_EQ(ChatMessage::fromJson(Json{{"status", "sendFailed"}}).status, MessageStatus::sendFailed);
    // An unknown status becomes none and an unknown role becomes user. processingStatus is a
    // second key for the status.
    EXPECT_EQ(ChatMessage::fromJson(Json{{"status", "done"}}).status, MessageStatus::none);
    EXPECT_EQ(ChatMessage::fromJson(Json{{"processingStatus", "failed"}}).status, MessageStatus::failed);
    EXPECT_EQ(ChatMessage::fromJson(Json{{"role", "robot"}}).role, MessageRole::user);
}

TEST(AgentChatMessage, ToolResultsFoldedIntoMetadataAreReadBack) {
    // Results found inside metadata are moved out into toolResults, and what remains, here k,
    // stays in metadata.
    const ChatMessage folded = ChatMessage::fromJson(
        Json{{"id", "m"}, {"metadata", {{"toolResults", {{{"toolCallId", "c1"}, {"content", "ok"}}}}, {"k", 1}}}});
    ASSERT_TRUE(folded.toolResults);
    ASSERT_EQ(folded.toolResults->size(), 1);
    EXPECT_EQ(folded.toolResults->first().toolCallId, QStringLiteral("c1"));
    EXPECT_FALSE(folded.toolResults->first().isError);
    EXPECT_FALSE(folded.toolResults->first().name);
    EXPECT_EQ(folded.metadata->dump(), R"({"k":1})");

    // An empty list is still a list, so toolResults is set. Metadata that held nothing else
    // becomes unset instead of an empty object.
    const ChatMessage empty = ChatMessage::fromJson(Json{{"id", "m"}, {"metadata", {{"toolResults", Json::array()}}}});
    ASSERT_TRUE(empty.toolResults);
    EXPECT_TRUE(empty.toolResults->isEmpty());
    EXPECT_FALSE(empty.metadata);
}

TEST(AgentChatMessage, ReadersRefuseValuesOfTheWrongType) {
    EXPECT_THROW(ChatMessage::fromJson(Json{{"content", 5}}), std::invalid_argument);
    EXPECT_THROW(ChatMessage::fromJson(Json{{"seq", "7"}}), std::invalid_argument);
    EXPECT_THROW(ChatMessage::fromJson(Json{{"createdAt", "yesterday"}}), MomentFormatError);
    // Text is parsed as JSON and must then be a list: broken JSON and a single object are both
    // refused.
    EXPECT_THROW(ToolCall::parseList(Json("not json")), std::invalid_argument);
    EXPECT_THROW(ToolCall::parseList(Json(R"({"id":"c"})")), std::invalid_argument);
    EXPECT_THROW(ToolResult::fromMap(Json{{"isError", "yes"}}), std::invalid_argument);
    EXPECT_THROW(ToolCall::fromMap(Json{{"arguments", "[1]"}}), std::invalid_argument);
}

TEST(AgentChatMessage, ToolRecordMapsAndLists) {
    EXPECT_EQ(ToolCall::fromMap(Json{{"arguments", R"({"path":"/tmp"})"}}).arguments.dump(), R"({"path":"/tmp"})");
    // A number in place of the arguments gives an empty object, whereas text holding a list
    // throws.
    EXPECT_EQ(ToolCall::fromMap(Json{{"arguments", 5}}).arguments.dump(), "{}");
    EXPECT_TRUE(ToolCall::parseList(Json("")).isEmpty());
    EXPECT_TRUE(ToolResult::parseList(Json(42)).isEmpty());
    EXPECT_TRUE(ToolResult::parseList(Json(nullptr)).isEmpty());
    const QList<ToolCall> calls = ToolCall::parseList(Json(R"([{"id":"a","name":"n","arguments":{"x":1}}])"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls.first().toMap().dump(), R"({"id":"a","name":"n","arguments":{"x":1}})");
    // A false isError and an unset name leave no key. The outer parentheses keep the commas inside
    // the braces from splitting the macro's arguments.
    EXPECT_EQ((ToolResult{QStringLiteral("c"), QStringLiteral("v"), false, std::nullopt}).toMap().dump(),
              R"({"toolCallId":"c","content":"v"})");
    EXPECT_EQ((ToolResult{QStringLiteral("c"), QStringLiteral("v"), true, QStringLiteral("t")}).toMap().dump(),
              R"({"toolCallId":"c","content":"v","isError":true,"name":"t"})");
    // Equality leaves the arguments out: x is 1 in one call and 2 in the other.
    EXPECT_EQ((ToolCall{QStringLiteral("a"), QStringLiteral("n"), Json{{"x", 1}}}),
              (ToolCall{QStringLiteral("a"), QStringLiteral("n"), Json{{"x", 2}}}));
}

TEST(AgentChatMessage, FactoriesCopiesEqualityAndTextForm) {
    const ChatMessage group = ChatMessage::toolResultGroup(
        QStringLiteral("e"), QStringLiteral("g"),
        {{QStringLiteral("c1"), QStringLiteral("one"), false, std::nullopt},
         {QStringLiteral("c2"), QStringLiteral("two"), true, QStringLiteral("t")}});
    EXPECT_EQ(group.content, QStringLiteral("one\ntwo"));
    EXPECT_TRUE(group.isToolResultGroup());
    EXPECT_EQ(group.type, QStringLiteral("functionResult"));

    const ChatMessage file =
        ChatMessage::file(QStringLiteral("f"), QStringLiteral("e"), QStringLiteral("dev"), MessageRole::user,
                          QStringLiteral("fid"), QStringLiteral("报告.pdf"), 2048, QStringLiteral("h"),
                          QStringLiteral("/x/报告.pdf"), QStringLiteral(""), QStringLiteral("application/pdf"));
    // The empty argument between the path and the MIME type leaves no key in the metadata.
    EXPECT_EQ(file.metadata->dump(), R"({"fileId":"fid","fileName":"报告.pdf","fileSize":2048,"fileHash":"h",)"
                                     R"("filePath":"/x/报告.pdf","mimeType":"application/pdf"})");

    ChatMessage tool = group;
    tool.metadata = Json{{"isError", true}};
    EXPECT_TRUE(tool.isError());
    // With the metadata flag gone the group is no error, although its second result has isError
    // set: the results are not consulted, and an empty processingError does not count.
    tool.metadata.reset();
    tool.processingError = QStringLiteral("");
    EXPECT_FALSE(tool.isError());
    ChatMessage assistant = ChatMessage::assistant(QStringLiteral("a"), QStringLiteral("e"), QStringLiteral("x"));
    // Even a processing error with text does not make an assistant message count as an error here.
    assistant.processingError = QStringLiteral("boom");
    EXPECT_FALSE(assistant.isError());

    ChatMessageChanges clear;
    clear.toolCalls = QList<ToolCall>{{QStringLiteral("c"), QStringLiteral("n"), Json::object()}};
    // The clear flag wins over the value given beside it.
    clear.clearToolCalls = true;
    EXPECT_FALSE(assistant.copyWith(clear).toolCalls);

    ChatMessage a = ChatMessage::user(QStringLiteral("one"), QStringLiteral("e"), QStringLiteral("same"));
    ChatMessage b = a;
    // Different content leaves two messages with the same id equal, but seq takes part in the
    // comparison.
    b.content = QStringLiteral("two");
    EXPECT_EQ(a, b);
    b.seq = 3;
    EXPECT_NE(a, b);

    // 21 characters: the text form keeps the first 20 and adds dots.
    a.content = QStringLiteral("123456789012345678901");
    EXPECT_EQ(a.toString(), QStringLiteral("ChatMessage(id: same, role: user, status: none, content: 12345678901234567890...)"));
    EXPECT_EQ(toString(MessageRole::tool), QStringLiteral("MessageRole.tool"));
    // MessageStatus knows this name, but this second status type does not and falls back to none.
    EXPECT_EQ(agentMessageStatusFromString(QStringLiteral("sendFailed")), AgentMessageStatus::none);
}
