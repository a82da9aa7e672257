/*
 * Checks how the agent's records turn into JSON maps and back. The usual path is to fill a record,
 * compare the text of its map with a stored fixture or a literal, and read that map into a record
 * that must write the same text. Since dumped text is compared, key order counts as well as
 * values. Further cases feed incomplete or odd maps to pin which input falls back to a default and
 * which throws. The tests share only constants and fixtures, so they can run in any order.
 */
#include "persistence/agent_store_fixture.h"
#include "zorvpilot/agent/entity/agent_event.h"
#include "zorvpilot/agent/entity/agent_message.h"
#include "zorvpilot/agent/entity/agent_permission_request.h"
#include "zorvpilot/agent/entity/agent_state_snapshot.h"
#include "zorvpilot/agent/entity/message_enums.h"
#include "zorvpilot/agent/entity/message_input.h"
#include "zorvpilot/agent/entity/pending_message.h"
#include "zorvpilot/agent/entity/project_data.h"
#include "zorvpilot/agent/entity/queued_message.h"
#include "zorvpilot/agent/entity/tool_event_mapper.h"
#include "zorvpilot/agent/tracker/token_usage_record.h"
#include "zorvpilot/llm/llm_types.h"

using namespace zorv;
using namespace zorv::pilot;
using namespace zorv::pilot::fakes;

namespace {

// Returns the keys in the order the map holds them, so a comparison with a list catches a missing
// key, an extra one and a changed order.
std::vector<std::string> keysOf(const Json &map) {
    std::vector<std::string> keys;
    for (auto it = map.begin(); it != map.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

// The instant 2023-11-14T22:13:20.123Z; some tests below spell it out as text and compare with
// this value.
const Moment kAt = Moment::fromMillisecondsSinceEpoch(1700000000123);

} // namespace

// Reading an event is lenient: a missing type or data of the wrong kind gives a usable record
// instead of an exception.
TEST(AgentEventRecord, ReadingEdgeCases) {
    EXPECT_EQ(AgentEvent::fromMap(Json{{"data", Json::object()}}).type, AgentEventType::unknown);
    EXPECT_EQ(AgentEvent::fromMap(Json{{"type", "streamDelta"}, {"data", Json::array({1})}}).data, Json::object());
    // The sender may also arrive under the key fromId, which fills the same field.
    const AgentEvent fromId = AgentEvent::fromMap(Json{{"type", "streamDelta"}, {"fromId", "dev-b"}});
    EXPECT_EQ(fromId.fromDeviceId, QStringLiteral("dev-b"));
    // Employee and device are left out of the map when unset, not written as null.
    EXPECT_EQ(keysOf(AgentEvent{AgentEventType::sessionCleared}.toMap()), (std::vector<std::string>{"type", "data"}));

    // Each name goes through both parsers, so a status name also serves as an unknown event type
    // and the other way round.
    struct NameCase {
        const char *name;
        AgentEventType type;
        AgentStatus status;
    };
    // Matching is exact, including case: StreamDelta is not streamDelta. What is not recognised,
    // the empty name included, becomes unknown as an event type but idle as a status.
    const NameCase cases[] = {
        {"streamDelta", AgentEventType::streamDelta, AgentStatus::idle},
        {"StreamDelta", AgentEventType::unknown, AgentStatus::idle},
        {"waitingPermission", AgentEventType::unknown, AgentStatus::waitingPermission},
        {"WAITINGPERMISSION", AgentEventType::unknown, AgentStatus::idle},
        {"busy", AgentEventType::unknown, AgentStatus::idle},
        {"disposed", AgentEventType::unknown, AgentStatus::disposed},
        {"", AgentEventType::unknown, AgentStatus::idle},
    };
    for (const NameCase &c : cases) {
        EXPECT_EQ(agentEventTypeFromString(QString::fromUtf8(c.name)), c.type) << c.name;
        EXPECT_EQ(agentStatusFromString(QString::fromUtf8(c.name)), c.status) << c.name;
    }
    // The printed form carries the type name, unlike the bare names that the parsers accept.
    EXPECT_EQ(toString(AgentStatus::streaming), QStringLiteral("AgentStatus.streaming"));
}

TEST(AgentStateSnapshotRecord, MapFormAgainstTheFixtureAndItsDefaults) {
    AgentRetryProgress progress;
    progress.attempt = 2;
    progress.maxRetries = 5;
    progress.error = QStringLiteral("HTTP 503");
    progress.errors = {QStringLiteral("HTTP 503"), QStringLiteral("HTTP 503")};
    progress.delayMs = 4000;
    // Fits the other two fields: the last update plus the delay of 4000 ms, so 1700000004123.
    progress.nextRetryAt = kAt.addMilliseconds(4000);
    progress.updatedAt = kAt;
    AgentStateSnapshot snapshot;
    snapshot.status = AgentStatus::retrying;
    snapshot.currentProcessingMessageId = QStringLiteral("m-7");
    snapshot.queuedMessageIds = {QStringLiteral("m-8"), QStringLiteral("m-9")};
    // A field of its own, set here by hand to match the two ids above.
    snapshot.queueLength = 2;
    snapshot.retryProgress = progress;
    // The extra 456 microseconds make the fixture comparison sensitive to a loss of precision
    // below the millisecond.
    snapshot.timestamp = kAt.addMicroseconds(456);
    const Json fixture = recordFixture(QStringLiteral("agent_state_snapshot.json"));
    EXPECT_EQ(snapshot.toMap().dump(), fixture.dump());
    // Round trip to the same keys and values.
    EXPECT_EQ(AgentStateSnapshot::fromMap(fixture).toMap().dump(), fixture.dump());

    const Json idle = AgentStateSnapshot::idle().toMap();
    // The two unset values are written differently: the current message stays in the map as null,
    // while the retry progress is left out altogether.
    ASSERT_TRUE(idle.contains("currentProcessingMessageId"));
    EXPECT_TRUE(idle["currentProcessingMessageId"].is_null());
    EXPECT_FALSE(idle.contains("retryProgress"));

    // Taken before the read, because a map without a timestamp gets the current time, which can
    // then only be equal or later.
    const Moment before = Moment::now();
    // An unknown status name and a retryProgress that is not an object are both read as if nothing
    // had been given.
    const AgentStateSnapshot read = AgentStateSnapshot::fromMap(Json{{"status", "nope"}, {"retryProgress", "x"}});
    EXPECT_EQ(read.status, AgentStatus::idle);
    EXPECT_FALSE(read.retryProgress);
    EXPECT_FALSE(read.currentProcessingMessageId);
    EXPECT_TRUE(read.queuedMessageIds.isEmpty());
    EXPECT_EQ(read.queueLength, 0);
    EXPECT_GE(read.timestamp, before);
    // A time written with another zone reads as the same instant.
    EXPECT_EQ(AgentStateSnapshot::fromMap(Json{{"timestamp", "2023-11-15T06:13:20.123+08:00"}}).timestamp, kAt);
}

// The progress share is worked out while writing, from attempt and maxRetries, and numbers are
// read leniently.
TEST(AgentRetryProgressRecord, MapEdgeCases) {
    struct Case {
        int attempt, maxRetries;
        double progress;
    };
    // 2 of 5 gives 0.4. With maxRetries 0 the share is 1.0 whatever the attempt, so nothing is
    // divided by zero.
    for (const Case c : {Case{0, 0, 1.0}, Case{2, 5, 0.4}, Case{3, 0, 1.0}, Case{5, 5, 1.0}}) {
        AgentRetryProgress p;
        p.attempt = c.attempt;
        p.maxRetries = c.maxRetries;
        const Json map = p.toMap();
        EXPECT_DOUBLE_EQ(map["progress"].get<double>(), c.progress) << c.attempt << "/" << c.maxRetries;
        // Empty error fields, an unset delay and false flags are left out, whereas attempt and
        // maxRetries are written even when they are 0.
        EXPECT_EQ(keysOf(map), (std::vector<std::string>{"attempt", "maxRetries", "progress", "updatedAt"}));
    }
    // A lone error also becomes the single entry of the error list, so a reader of the list finds
    // it there.
    const AgentRetryProgress onlyError = AgentRetryProgress::fromMap(Json{{"error", "x"}});
    EXPECT_EQ(onlyError.errors, QStringList{QStringLiteral("x")});
    EXPECT_EQ(onlyError.attempt, 0);
    EXPECT_EQ(onlyError.maxRetries, 0);
    // Fractions are cut off, not rounded: 2.7 reads as 2 and 1500.9 as 1500.
    EXPECT_EQ(AgentRetryProgress::fromMap(Json{{"attempt", 2.7}}).attempt, 2);
    EXPECT_EQ(AgentRetryProgress::fromMap(Json{{"attempt", -2.7}, {"delayMs", 1500.9}}).delayMs, 1500);
    EXPECT_TRUE(AgentRetryProgress::fromMap(Json::object()).errors.isEmpty());
    AgentRetryProgress flags;
    // A flag is written only when it is true, so an absent key means false when the map is read
    // back.
    flags.contextOverflow = true;
    EXPECT_TRUE(flags.toMap()["contextOverflow"].get<bool>());
    EXPECT_FALSE(flags.toMap().contains("contextCompressed"));
    EXPECT_TRUE(AgentRetryProgress::fromMap(flags.toMap()).contextOverflow);
}

TEST(ToolEventMapperRecord, BothKindsBecomeEventsOfTheirType) {
    // The path has a space and non-ASCII characters, which must appear in the text as they are and
    // not as escapes.
    const Json start = ToolEventMapper::toMap(
        ToolCallStartEvent{QStringLiteral("c1"), QStringLiteral("file_read"), Json{{"path", "/a 文件"}}});
    EXPECT_EQ(start.dump(),
              R"({"type":"toolCallStart","data":{"toolCallId":"c1","toolName":"file_read","arguments":{"path":"/a 文件"}}})");
    const Json result = ToolEventMapper::toMap(
        ToolCallResultEvent{QStringLiteral("c1"), QStringLiteral("file_read"), QStringLiteral("ok"), true});
    EXPECT_EQ(result.dump(),
              R"({"type":"toolCallResult","data":{"toolCallId":"c1","toolName":"file_read","result":"ok","isError":true}})");
    // The employee id is added at the top level, beside type and data, which is where the event
    // reader looks for it.
    Json stamped = result;
    stamped["employeeId"] = "e-1";
    const AgentEvent event = AgentEvent::fromMap(stamped);
    EXPECT_EQ(event.type, AgentEventType::toolCallResult);
    EXPECT_EQ(event.employeeId, QStringLiteral("e-1"));
    EXPECT_FALSE(event.fromDeviceId);
}

// Covers where the metadata of an input comes from, which bad values are refused, and what
// equality leaves out.
TEST(MessageInputRecord, MapFormMetadataAndEquality) {
    MessageInput input;
    input.content = QStringLiteral("看一下 report.pdf 📄");
    input.type = QStringLiteral("file");
    input.id = QStringLiteral("m-1");
    input.employeeId = QStringLiteral("e-1");
    input.role = QStringLiteral("user");
    input.createdAt = kAt;
    input.metadata = Json{{"fileId", "f-1"}, {"fileName", "report.pdf"}, {"fileSize", 2048}};
    const Json fixture = recordFixture(QStringLiteral("message_input.json"));
    EXPECT_EQ(input.toMap().dump(), fixture.dump());
    EXPECT_EQ(MessageInput::fromMap(fixture).toMap().dump(), fixture.dump());

    struct MetadataCase {
        const char *name;
        Json map;
        std::optional<Json> metadata;
    };
    // Known top-level keys are gathered into the metadata in a fixed order, so fileName before
    // fileId comes out as fileId, fileName. A metadata map of its own replaces them entirely, and
    // a false value is kept because the presence of the key decides.
    const MetadataCase cases[] = {
        {"top-level file keys", Json{{"content", "c"}, {"fileName", "a.txt"}, {"fileId", "f"}},
         Json{{"fileId", "f"}, {"fileName", "a.txt"}}},
        {"content alone", Json{{"content", "c"}}, std::nullopt},
        {"metadata map wins", Json{{"content", "c"}, {"fileId", "f"}, {"metadata", {{"k", 1}}}}, Json{{"k", 1}}},
        {"schedule keys", Json{{"trigger", "scheduled_task"}, {"taskName", "日报"}, {"isLocalFile", false}},
         Json{{"isLocalFile", false}, {"trigger", "scheduled_task"}, {"taskName", "日报"}}},
    };
    for (const MetadataCase &c : cases) {
        const MessageInput read = MessageInput::fromMap(c.map);
        // Presence is compared first; the texts are compared only when both sides have a value,
        // which keeps the dereference valid.
        EXPECT_EQ(read.metadata.has_value(), c.metadata.has_value()) << c.name;
        if (read.metadata && c.metadata) {
            EXPECT_EQ(read.metadata->dump(), c.metadata->dump()) << c.name;
        }
    }
    const MessageInput empty = MessageInput::fromMap(Json::object());
    EXPECT_EQ(empty.content, QString());
    EXPECT_EQ(empty.type, QStringLiteral("text"));
    EXPECT_FALSE(empty.createdAt);
    // Zero is a real time, the epoch, and must not be taken for a missing one. It is read as local
    // time, not UTC.
    const MessageInput epoch = MessageInput::fromMap(Json{{"createdAt", 0}});
    ASSERT_TRUE(epoch.createdAt);
    EXPECT_EQ(epoch.createdAt->millisecondsSinceEpoch(), 0);
    EXPECT_FALSE(epoch.createdAt->isUtc());
    // Unlike an unknown name in the records above, an id that is not a string and a time that
    // cannot be parsed are refused with an exception.
    EXPECT_THROW(MessageInput::fromMap(Json{{"id", 5}}), std::invalid_argument);
    EXPECT_THROW(MessageInput::fromMap(Json{{"createdAt", "yesterday"}}), MomentFormatError);

    const MessageInput a{QStringLiteral("same"), QStringLiteral("text"), QStringLiteral("a")};
    // Two inputs with the same content and type are equal even when their ids differ, so equality
    // cannot tell two sends of the same text apart.
    EXPECT_EQ(a, a.copyWith(QStringLiteral("b")));
    EXPECT_EQ(a.copyWith(QStringLiteral("b")).id, QStringLiteral("b"));
    EXPECT_FALSE(a == (MessageInput{QStringLiteral("other")}));
    // The printed content stops after 50 characters and gets three dots; here 60 are given.
    EXPECT_EQ(MessageInput{QString(60, u'字')}.toString(),
              QStringLiteral("MessageInput(content: ") + QString(50, u'字') + QStringLiteral("..., type: text)"));
}

TEST(AgentMessageRecord, ReadingEdgeCasesAndRoundTrip) {
    struct ResultsCase {
        const char *name;
        Json map;
        std::optional<Json> metadata;
    };
    // Top-level toolResults move into the metadata unless it already has that key, in which case
    // its own value 2 wins over the list. An empty metadata object reads as no metadata.
    const ResultsCase cases[] = {
        {"toolResults joins the metadata", Json{{"id", "m"}, {"toolResults", {1}}, {"metadata", {{"k", 1}}}},
         Json{{"k", 1}, {"toolResults", {1}}}},
        {"the metadata's own value stays", Json{{"id", "m"}, {"toolResults", {1}}, {"metadata", {{"toolResults", 2}}}},
         Json{{"toolResults", 2}}},
        {"neither", Json{{"id", "m"}}, std::nullopt},
        {"empty metadata", Json{{"id", "m"}, {"metadata", Json::object()}}, std::nullopt},
    };
    for (const ResultsCase &c : cases) {
        const AgentMessage read = AgentMessage::fromMap(c.map);
        EXPECT_EQ(read.metadata.has_value(), c.metadata.has_value()) << c.name;
        if (read.metadata && c.metadata) {
            EXPECT_EQ(read.metadata->dump(), c.metadata->dump()) << c.name;
        }
    }
    // The id is the one field that has to be there: the map with only an id, read below, gets
    // defaults for role, type and time.
    EXPECT_THROW(AgentMessage::fromMap(Json{{"role", "user"}}), std::invalid_argument);
    const Moment before = Moment::now();
    const AgentMessage defaults = AgentMessage::fromMap(Json{{"id", "m"}});
    EXPECT_GE(defaults.createdAt, before);
    EXPECT_EQ(defaults.role, QStringLiteral("user"));
    EXPECT_EQ(defaults.type, QStringLiteral("text"));
    EXPECT_FALSE(defaults.toMap().contains("content"));

    AgentMessage full;
    full.id = QStringLiteral("m-5");
    full.role = QStringLiteral("assistant");
    full.content = QStringLiteral("好的 ✅");
    // Ends in 456 microseconds, which the round trip has to keep; a time stored in milliseconds
    // would lose them.
    full.createdAt = Moment::fromMicrosecondsSinceEpoch(1700000000123456);
    full.toolCalls = QList<ToolCall>{{QStringLiteral("c1"), QStringLiteral("file_read"), Json{{"path", "/a"}}}};
    full.toolArguments = Json{{"path", "/a"}};
    full.metadata = Json{{"k", "v"}};
    full.status = QStringLiteral("completed");
    const AgentMessage back = AgentMessage::fromMap(full.toMap());
    EXPECT_EQ(back.toMap().dump(), full.toMap().dump());
    EXPECT_EQ(back.createdAt.microsecondsSinceEpoch(), 1700000000123456);
    ASSERT_TRUE(back.toolCalls);
    EXPECT_EQ(back.toolCalls->first().arguments, (Json{{"path", "/a"}}));
    // The empty object goes out with the map but comes back as no metadata, so this one value does
    // not survive a round trip.
    full.metadata = Json::object();
    EXPECT_FALSE(AgentMessage::fromMap(full.toMap()).metadata);

    // The copy gets the new status, and the empty metadata object of the source is not carried
    // over.
    const AgentMessage changed = full.copyWith({std::nullopt, QStringLiteral("failed"), std::nullopt});
    EXPECT_EQ(changed.status, QStringLiteral("failed"));
    EXPECT_FALSE(changed.metadata);
    EXPECT_EQ(full.toString(), QStringLiteral("AgentMessage(id: m-5, role: assistant, type: text, content: 好的 ✅)"));
}

// The fixture is read first and written again, so the record has to understand every key that the
// text comparison covers.
TEST(QueuedMessageRecord, FixtureStatusAndTimes) {
    const Json fixture = recordFixture(QStringLiteral("queued_message.json"));
    const QueuedMessage read = QueuedMessage::fromMap(fixture);
    EXPECT_EQ(read.processingStatus, MessageProcessingStatus::failed);
    // The last digit is a single microsecond, so any rounding to milliseconds would show.
    EXPECT_EQ(read.completedAt->microsecondsSinceEpoch(), 1700000002000001);
    EXPECT_EQ(read.toMap().dump(), fixture.dump());

    struct StatusCase {
        Json map;
        MessageProcessingStatus status;
    };
    // A missing status and an unknown one both mean queued.
    const StatusCase statuses[] = {
        {Json{{"id", "m"}, {"processingStatus", "bogus"}}, MessageProcessingStatus::queued},
        {Json{{"id", "m"}}, MessageProcessingStatus::queued},
        {Json{{"id", "m"}, {"processingStatus", "revoked"}}, MessageProcessingStatus::revoked},
    };
    for (const StatusCase &c : statuses)
        EXPECT_EQ(QueuedMessage::fromMap(c.map).processingStatus, c.status) << c.map.dump();
    // Without an enqueue time of its own, the message takes its creation time for it.
    const QueuedMessage fallback = QueuedMessage::fromMap(Json{{"id", "m"}, {"createdAt", "2023-11-14T22:13:20.123Z"}});
    EXPECT_EQ(fallback.enqueuedAt, kAt);
    // Unlike AgentMessage, an empty metadata object is kept here as a value that is present but
    // empty.
    const QueuedMessage emptyMeta = QueuedMessage::fromMap(Json{{"id", "m"}, {"metadata", Json::object()}});
    ASSERT_TRUE(emptyMeta.metadata);
    EXPECT_TRUE(emptyMeta.metadata->empty());

    QueuedMessage queued;
    queued.id = QStringLiteral("q");
    // Each update returns a new record and leaves the old one alone. Processing sets the start
    // time, which the second step carries along while it adds the completion time.
    const QueuedMessage done = queued.updateStatus(MessageProcessingStatus::processing)
                                   .updateStatus(MessageProcessingStatus::completed);
    EXPECT_TRUE(done.startedAt);
    EXPECT_TRUE(done.completedAt);
    // Built again from the untouched queued record. Revoking sets neither time, as the message was
    // never worked on.
    const QueuedMessage revoked = queued.updateStatus(MessageProcessingStatus::revoked);
    EXPECT_FALSE(revoked.startedAt);
    EXPECT_FALSE(revoked.completedAt);
    EXPECT_EQ(revoked.toString(), QStringLiteral("QueuedMessage(id: q, status: MessageProcessingStatus.revoked, content: null)"));
}

TEST(PendingMessageRecord, AlwaysPending) {
    PendingMessage pending;
    pending.id = QStringLiteral("m-3");
    pending.content = QStringLiteral("hi");
    pending.createdAt = kAt;
    pending.sentAt = kAt.addMilliseconds(1);
    pending.deviceId = QStringLiteral("dev-b");
    pending.employeeId = QStringLiteral("e-1");
    pending.status = QStringLiteral("completed"); // never written
    // The map is the same as the fixture although the status was set to completed, because the map
    // does not take it from the field.
    EXPECT_EQ(pending.toMap().dump(), recordFixture(QStringLiteral("pending_message.json")).dump());
    // The status given to the copy is dropped as well: the field stays empty and the map still
    // says pending. The tool result is taken over, and fields not named, such as the device id,
    // come from the source.
    const PendingMessage copy = pending.copyWith({QStringLiteral("r"), QStringLiteral("failed"), Json{{"k", 1}}});
    EXPECT_FALSE(copy.status);
    EXPECT_EQ(copy.toMap()["status"], "pending");
    EXPECT_EQ(copy.toolResult, QStringLiteral("r"));
    EXPECT_EQ(copy.deviceId, QStringLiteral("dev-b"));
    // The printed form shows the field itself, hence null and not pending.
    EXPECT_EQ(copy.toString(), QStringLiteral("PendingMessage(id: m-3, status: null, content: hi)"));
}

TEST(MessageEnums, NamesAndFallbacks) {
    struct ScopeCase {
        const char *text;
        PermissionApprovalScope scope;
    };
    // Names must match exactly; Pattern with a capital or an empty text falls back to once, which
    // approves nothing beyond the single request.
    for (const ScopeCase c : {ScopeCase{"pattern", PermissionApprovalScope::pattern},
                              ScopeCase{"all", PermissionApprovalScope::all}, ScopeCase{"exact", PermissionApprovalScope::exact},
                              ScopeCase{"Pattern", PermissionApprovalScope::once}, ScopeCase{"", PermissionApprovalScope::once}})
        EXPECT_EQ(permissionApprovalScopeFromString(QString::fromUtf8(c.text)), c.scope) << c.text;
    struct DecisionCase {
        const char *text;
        PermissionDecision decision;
    };
    // An unknown decision such as yes reads as deny, so text that cannot be understood never
    // grants a permission.
    for (const DecisionCase c : {DecisionCase{"allow", PermissionDecision::allow},
                                 DecisionCase{"allowAlways", PermissionDecision::allowAlways},
                                 DecisionCase{"yes", PermissionDecision::deny}})
        EXPECT_EQ(permissionDecisionFromString(QString::fromUtf8(c.text)), c.decision) << c.text;
    EXPECT_EQ(toString(MessageProcessingStatus::interrupted), QStringLiteral("MessageProcessingStatus.interrupted"));
    EXPECT_EQ(toString(PermissionDecision::allowAlways), QStringLiteral("PermissionDecision.allowAlways"));
}

// Three small records whose maps have different rules for unset fields: usage writes zeros,
// project data leaves them out, and the permission request does some of each.
TEST(AgentSmallRecords, TokenUsageProjectAndPermissionRequestMaps) {
    LlmUsage usage;
    usage.promptTokens = 10;
    usage.totalTokens = 12;
    // The total is taken over as given, not added up: 10 prompt tokens and no completion tokens
    // still give 12.
    const TokenUsageRecord a = TokenUsageRecord::fromUsageInfo(usage);
    EXPECT_EQ(a, (TokenUsageRecord{10, 0, 12, 0}));
    EXPECT_TRUE(TokenUsageRecord::fromUsageInfo(LlmUsage{}).isEmpty());
    // Records are added field by field, so 10 and 12 become 20 and 24, and the fields that are 0
    // are still written.
    EXPECT_EQ((a + a).toMap().dump(), R"({"promptTokens":20,"completionTokens":0,"totalTokens":24,"reasoningTokens":0})");
    EXPECT_EQ(TokenUsageRecord::fromMap(Json{{"completionTokens", 3}}), (TokenUsageRecord{0, 3, 0, 0}));
    EXPECT_EQ(a.toString(), QStringLiteral("TokenUsageRecord(prompt: 10, completion: 0, total: 12, reasoning: 0)"));

    ProjectData project;
    project.projectUuid = QStringLiteral("p-1");
    project.workPath = QStringLiteral("/w/项目");
    // Only the two fields that were set appear in the map.
    EXPECT_EQ(project.toMap().dump(), R"({"projectUuid":"p-1","workPath":"/w/项目"})");
    EXPECT_EQ(ProjectData::fromMap(project.toMap()).toMap(), project.toMap());

    AgentPermissionRequest request;
    request.requestId = QStringLiteral("perm_1");
    request.type = QStringLiteral("tool");
    request.functionName = QStringLiteral("command_execute");
    request.permissionType = QStringLiteral("command_execute");
    request.createTime = kAt;
    request.suggestedPattern = QStringLiteral("ls *");
    const Json map = request.toMap();
    // The keys description, permissionPattern and data are present although nothing was assigned
    // to them above, so a reader can count on finding them.
    EXPECT_EQ(keysOf(map), (std::vector<std::string>{"requestId", "type", "description", "functionName",
                                                     "permissionPattern", "permissionType", "data", "createTime",
                                                     "suggestedPattern"}));
    // Compares the maps themselves, so reading must restore the unassigned fields as well as the
    // assigned ones.
    EXPECT_EQ(AgentPermissionRequest::fromMap(map).toMap(), map);
}
