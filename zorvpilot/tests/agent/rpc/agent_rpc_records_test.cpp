/*
 * Checks how agent RPC request records are decoded, filled with defaults and written back, and how
 * they reach the sender. A record comes from fromMap or from a constructor taking a Json map, and
 * toMap turns it back into a map whose dumped text is compared exactly, so key order matters as
 * much as values. The method table links a method name to a record shape and, for some rows, to an
 * operation; several tests compare it with the shapes and with the ZORV_AGENT_RPC_OPERATIONS list.
 * AgentRpcUtil runs against a lambda that records calls in place of a connection, so the tests
 * need no server.
 */
#include "testsupport/run_task.h"
#include "zorvpilot/agent/rpc/agent_rpc_util.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <set>
#include <string>

using namespace zorv;
using namespace zorv::pilot::rpc;

namespace {

Json recordJson(const char *text) { return Json::parse(text); }

// Hides the record type behind one std::function signature, so that different records can sit in
// the same array. The returned function does the full round trip, and an exception from either
// fromMap or toMap leaves through it.
template <typename Record>
std::function<Json(const Json &)> decoder() {
    return [](const Json &map) { return Record::fromMap(map).toMap(); };
}

// One row of the decoding table. The text members point at string literals, so a row owns no text
// and can be copied freely.
struct DecodeCase {
    const char *label;
    std::function<Json(const Json &)> decode;
    const char *input;
    // The decoded record's map form, or null when decoding must fail with a type error.
    const char *written;
};

} // namespace

// Runs one table through the round trip. A new default, a renamed key or a changed field order in
// a shape shows up here as a differing string.
TEST(AgentRpcRecords, DecodingReadsRequiredDefaultedAndOptionalKeysAndWritesInTableOrder) {
    // Input order is deliberately shuffled in some rows. For example, limit, receiverDeviceId,
    // employeeId comes back as employeeId, receiverDeviceId, offset, limit, with the absent offset
    // filled in as 0. Optional keys without a default stay out of the output, whereas projectData
    // is written as null when absent. Unknown keys such as "extra" vanish, but the contents of
    // messageData pass through untouched.
    const DecodeCase cases[] = {
        {"limit defaults to 50", decoder<GetCompletedTopicsRequest>(), R"({"employeeId":"e"})",
         R"({"employeeId":"e","limit":50})"},
        {"null limit is 50", decoder<GetCompletedTopicsRequest>(), R"({"employeeId":"e","limit":null})",
         R"({"employeeId":"e","limit":50})"},
        {"limit as text fails", decoder<GetCompletedTopicsRequest>(), R"({"employeeId":"e","limit":"5"})", nullptr},
        {"specs limit defaults to 50", decoder<GetCompletedSpecsRequest>(), R"({"employeeId":"e"})",
         R"({"employeeId":"e","limit":50})"},
        {"after seq defaults 0 and 20", decoder<GetMessagesAfterSeqRequest>(), R"({"employeeId":"e"})",
         R"({"employeeId":"e","lastSeq":0,"limit":20})"},
        {"file operations default 100 and 0", decoder<GetFileOperationsRequest>(), R"({"employeeId":"e"})",
         R"({"employeeId":"e","limit":100,"offset":0})"},
        {"paged defaults 20 and 0", decoder<GetSessionMessagesPagedRequest>(), R"({"employeeId":"e"})",
         R"({"employeeId":"e","pageSize":20,"offset":0})"},
        {"user count defaults 20", decoder<GetSessionMessagesByUserCountRequest>(), R"({"employeeId":"e"})",
         R"({"employeeId":"e","userMessageLimit":20})"},
        {"unreceived needs the receiver", decoder<GetUnreceivedMessagesRequest>(), R"({"employeeId":"e"})", nullptr},
        {"unreceived keys in table order", decoder<GetUnreceivedMessagesRequest>(),
         R"({"limit":5,"receiverDeviceId":"d","employeeId":"e"})",
         R"({"employeeId":"e","receiverDeviceId":"d","offset":0,"limit":5})"},
        {"read file with only a path", decoder<ReadFileRequest>(), R"({"path":"/a"})", R"({"path":"/a"})"},
        {"read file offset 0 kept", decoder<ReadFileRequest>(), R"({"path":"/a","offset":0})",
         R"({"path":"/a","offset":0})"},
        {"write without append is false", decoder<WriteFileRequest>(), R"({"path":"/a","contentBase64":""})",
         R"({"path":"/a","contentBase64":"","append":false})"},
        {"upload without overwrite is true", decoder<UploadFileRequest>(), R"({"path":"/a"})",
         R"({"path":"/a","overwrite":true})"},
        {"ping without employee", decoder<PingRequest>(), R"({})", R"({})"},
        {"mark all without from device", decoder<MarkAllMessagesAsReadRequest>(),
         R"({"employeeId":"e","readerDeviceId":"r"})", R"({"employeeId":"e","readerDeviceId":"r"})"},
        {"null project data is written", decoder<SetProjectRequest>(), R"({"employeeId":"e"})",
         R"({"employeeId":"e","projectData":null})"},
        {"project data as a list fails", decoder<SetProjectRequest>(), R"({"employeeId":"e","projectData":[]})",
         nullptr},
        {"skills holding a number fail when decoding", decoder<SetSkillsRequest>(),
         R"({"employeeId":"e","skills":[{"id":1},2]})", nullptr},
        {"skills of maps", decoder<SetSkillsRequest>(), R"({"employeeId":"e","skills":[{"id":1}]})",
         R"({"employeeId":"e","skills":[{"id":1}]})"},
        {"topic ids holding a number decode", decoder<ReorderTopicsRequest>(),
         R"({"employeeId":"e","topicIds":["a",2]})", R"({"employeeId":"e","topicIds":["a",2]})"},
        {"read by seq has no default", decoder<MarkMessagesAsReadBySeqRequest>(),
         R"({"employeeId":"e","readerDeviceId":"r"})", nullptr},
        {"negative and empty values pass", decoder<MarkMessagesAsReadBySeqRequest>(),
         R"({"employeeId":"","readerDeviceId":"","readSeq":-3,"extra":1})",
         R"({"employeeId":"","readerDeviceId":"","readSeq":-3})"},
        {"permission answer without scope", decoder<RespondPermissionRequest>(),
         R"({"employeeId":"e","requestId":"q","decision":"allow"})",
         R"({"employeeId":"e","requestId":"q","decision":"allow"})"},
        {"permission answer with scope", decoder<RespondPermissionRequest>(),
         R"({"scope":"pattern","decision":"deny","requestId":"q","employeeId":"e","customPattern":"ls *"})",
         R"({"employeeId":"e","requestId":"q","decision":"deny","scope":"pattern","customPattern":"ls *"})"},
        {"receive list decoded eagerly", decoder<MarkMessagesAsReceivedRequest>(),
         R"({"employeeId":"e","receiverDeviceId":"d","messageReceiveList":[{"messageId":"m"}]})", nullptr},
        {"receive list", decoder<MarkMessagesAsReceivedRequest>(),
         R"({"employeeId":"e","receiverDeviceId":"d","messageReceiveList":[{"updateTime":"2026-01-02T03:04:05Z","messageId":"m"}]})",
         R"({"employeeId":"e","receiverDeviceId":"d","messageReceiveList":[{"messageId":"m","updateTime":"2026-01-02T03:04:05Z"}]})"},
        {"message data kept unchanged", decoder<SendMessageRequest>(),
         R"({"employeeId":"e","messageData":{"content":"你好 😀","x":[1]}})",
         R"({"employeeId":"e","messageData":{"content":"你好 😀","x":[1]}})"},
        {"message data required", decoder<SendMessageRequest>(), R"({"employeeId":"e"})", nullptr},
        {"sessions flag always written", decoder<GetSessionsRequest>(), R"({})", R"({"includeArchived":false})"},
        {"employees keyword and status optional", decoder<GetEmployeesRequest>(), R"({"status":"active"})",
         R"({"status":"active"})"},
        {"the params must be a map", decoder<GetStateRequest>(), R"([])", nullptr},
    };
    for (const DecodeCase &c : cases) {
        // A null written selects the failure branch. The two branches exclude each other, so a row
        // cannot state both an output and an exception.
        if (c.written) {
            // Comparing the dumped text instead of Json values makes key order part of the check;
            // the label identifies the failing row, since the loop carries on after a mismatch.
            EXPECT_EQ(c.decode(recordJson(c.input)).dump(), c.written) << c.label;
        } else {
            // A missing required key and a value of the wrong type both surface as
            // std::invalid_argument, so callers can handle them with one catch.
            EXPECT_THROW(c.decode(recordJson(c.input)), std::invalid_argument) << c.label;
        }
    }
}

// Text lists are checked late: decoding accepts ["a",2] and toMap writes it back, and the number
// is rejected when textList converts the elements. Code that decodes such a record must therefore
// expect the exception at the point of reading.
TEST(AgentRpcRecords, TextListsFailOnlyWhenTheBadElementIsRead) {
    const auto reorder = ReorderTopicsRequest::fromMap(recordJson(R"({"employeeId":"e","topicIds":["a",2]})"));
    EXPECT_THROW(reorder.textList("topicIds"), std::invalid_argument);
    // The input is in reverse alphabetical order to show that textList keeps the order given,
    // which is what a reorder request carries.
    const auto good = ReorderSpecsRequest::fromMap(recordJson(R"({"employeeId":"e","specIds":["b","a"]})"));
    EXPECT_EQ(good.textList("specIds"), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    // An absent optional list reads as empty instead of throwing, so has() is the way to tell "not
    // given" from "given but empty".
    const auto read = MarkMessagesAsReadRequest::fromMap(recordJson(R"({"employeeId":"e","readerDeviceId":"r"})"));
    EXPECT_FALSE(read.has("messageIds"));
    EXPECT_TRUE(read.textList("messageIds").isEmpty());
}

// Building a record from a Json map applies the same rules as decoding: defaults are added,
// unknown keys are dropped and the keys are put in shape order.
TEST(AgentRpcRecords, BuiltRecordsTakeDefaultsAndDropUnknownKeys) {
    const GetCompletedTopicsRequest topics(Json{{"employeeId", "e"}});
    EXPECT_EQ(topics.toMap().dump(), R"({"employeeId":"e","limit":50})");
    const SetProjectRequest unbind(Json{{"employeeId", "e"}, {"other", 1}});
    EXPECT_EQ(unbind.toMap().dump(), R"({"employeeId":"e","projectData":null})");
    // Given limit before path, the record still writes path first. The missing offset is not
    // filled with 0.
    const ReadFileRequest range(Json{{"limit", 10}, {"path", "/a"}});
    EXPECT_EQ(range.toMap().dump(), R"({"path":"/a","limit":10})");
    EXPECT_EQ(range.optionalInteger("limit"), 10);
    // An empty optional lets a caller tell an offset that was left out from an explicit 0, which
    // the decoding table shows is kept.
    EXPECT_FALSE(range.optionalInteger("offset").has_value());
}

// Pins the size and uniqueness of the tables, so adding or removing a record or method means
// updating these counts together with the lists they describe.
TEST(AgentRpcRecords, TheMethodTableHas80RecordsAnd30EmployeeOnlyShapes) {
    const auto shapes = allRecordShapes();
    EXPECT_EQ(shapes.size(), 80u); // with the phone to-do page's AddTaskItemRequest
    // Collecting the names in a set exposes duplicates: 80 shapes must yield 80 distinct names.
    std::set<std::string> names;
    int employeeOnly = 0;
    for (const RpcRecordShape *shape : shapes) {
        names.insert(shape->name);
        // Counts a shape when employeeId is its sole field and is required; one further optional
        // field rules it out. The size test comes first so that fields[0] is not read on a shape
        // without fields, such as one with nothing to send. Wrapping the key in std::string
        // compares its characters.
        const bool onlyEmployee = shape->fields.size() == 1 && std::string(shape->fields[0].key) == "employeeId" &&
                                  shape->fields[0].rule == RpcFieldRule::required;
        employeeOnly += onlyEmployee ? 1 : 0;
    }
    EXPECT_EQ(names.size(), 80u);
    EXPECT_EQ(employeeOnly, 30);
    // agentGetMaxSeq shares the record of agentGetSessionMessages.
    EXPECT_EQ(findAgentRpcMethod(QStringLiteral("agentGetMaxSeq"))->record, &GetSessionMessagesRequest::shape());
    // Two different nulls are possible. agentGetFileInfo has a row whose record is null, while an
    // unknown name gives no row at all, so a caller has to check the row before looking at its
    // record.
    EXPECT_EQ(findAgentRpcMethod(QStringLiteral("agentGetFileInfo"))->record, nullptr);
    EXPECT_EQ(findAgentRpcMethod(QStringLiteral("agentNoSuchMethod")), nullptr);
    // Equal sizes of the set and the table prove that no method name occurs twice, which a lookup
    // by name depends on.
    std::set<std::string> methods;
    for (const AgentRpcMethod &row : agentRpcMethods())
        methods.insert(row.method);
    EXPECT_EQ(methods.size(), agentRpcMethods().size());
}

// Covers the employee-only records with shared probes, since they differ in type but not in rules.
TEST(AgentRpcRecords, EveryEmployeeOnlyRecordNeedsTheEmployeeButTakesAnEmptyOne) {
    const std::function<Json(const Json &)> decoders[] = {
        decoder<ClearSessionRequest>(),        decoder<InterruptRequest>(),          decoder<GetSessionMessagesRequest>(),
        decoder<GetMinSeqRequest>(),           decoder<GetClearSeqRequest>(),        decoder<ClearClearSeqRequest>(),
        decoder<GetSessionSummaryRequest>(),   decoder<GetStateRequest>(),           decoder<GetTokenUsageRequest>(),
        decoder<GetCallingToolIdsRequest>(),   decoder<GetOrCreateAgentRequest>(),   decoder<GetContextRequest>(),
        decoder<ClearContextRequest>(),        decoder<GetProviderRequest>(),        decoder<AgentGetSkillsRequest>(),
        decoder<GetSkillsRequest>(),           decoder<GetMcpConfigsRequest>(),      decoder<GetProjectUuidRequest>(),
        decoder<GetRegisteredToolsRequest>(),  decoder<GetPendingPermissionRequest>(),
        decoder<GetPendingConfirmRequest>(),   decoder<GetCurrentTopicsRequest>(),   decoder<GetPendingTopicsRequest>(),
        decoder<GetAllTopicsRequest>(),        decoder<GetTodoStatsRequest>(),       decoder<ClearCompletedTopicsRequest>(),
        decoder<GetActiveSpecsRequest>(),      decoder<GetSpecStatsRequest>(),       decoder<ClearCompletedSpecsRequest>(),
        decoder<ClearFileOperationsRequest>(),
    };
    // Matches the employeeOnly count of 30 in the method table test. A new record of this form
    // needs an entry here and a change to both numbers.
    EXPECT_EQ(std::size(decoders), 30u);
    for (const auto &decode : decoders) {
        // Three probes: a missing employeeId fails, the number 7 fails because it is not converted
        // to text, and an empty string passes while the unknown key x is dropped. Rejecting empty
        // ids is thus left to code beyond the record.
        EXPECT_THROW(decode(Json::object()), std::invalid_argument);
        EXPECT_THROW(decode(recordJson(R"({"employeeId":7})")), std::invalid_argument);
        EXPECT_EQ(decode(recordJson(R"({"employeeId":"","x":1})")).dump(), R"({"employeeId":""})");
    }
}

// Follows a request from an operation through the injected sender and back, first with an answer
// and then with a failure.
TEST(AgentRpcUtilTest, EachOperationSendsItsMethodWithTheRecordsMapAndPassesTheResultOrFailureOn) {
    struct Sent {
        QString method;
        Json params;
    };
    // The sender lambda captures sent and fail by reference, so both are declared before util and
    // outlive it.
    std::vector<Sent> sent;
    bool fail = false;
    AgentRpcUtil util([&](QString method, Json params) -> QCoro::Task<Json> {
        // Recorded before the failure check, so a failed call also appears in sent; the last
        // expectation of this test relies on that.
        sent.push_back({method, params});
        if (fail)
            throw std::runtime_error("未连接到服务器");
        // The whole envelope with success, result and error comes back to the caller, so the
        // operation neither unwraps result nor interprets success.
        Json answer = Json{{"success", true}, {"result", {{"messageId", "m-1"}}}, {"error", nullptr}};
        co_return answer;
    });
    // Moves the task into the test runner, which hands back its Json or lets its exception out.
    const auto run = [](QCoro::Task<Json> task) { return zorv::test::run(std::move(task)); };

    const Json answer = run(util.sendMessage(SendMessageRequest(Json{{"employeeId", "e"}, {"messageData", {{"content", "hi"}}}})));
    EXPECT_EQ(answer.dump(), R"({"success":true,"result":{"messageId":"m-1"},"error":null})");
    // An ASSERT rather than an EXPECT, because the following lines index sent[0].
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, QStringLiteral("agentSendMessage"));
    EXPECT_EQ(sent[0].params.dump(), R"({"employeeId":"e","messageData":{"content":"hi"}})");

    // getMaxSeq takes the record type of another method, so this checks that the sent name comes
    // from the operation and not from the record.
    run(util.getMaxSeq(GetSessionMessagesRequest(Json{{"employeeId", "e"}})));
    EXPECT_EQ(sent.back().method, QStringLiteral("agentGetMaxSeq"));
    // The explicit limit of 50 must survive; had the default been applied over it, the map would
    // show 100.
    run(util.getFileOperations(GetFileOperationsRequest(Json{{"employeeId", "e"}, {"limit", 50}, {"offset", 0}})));
    EXPECT_EQ(sent.back().params.dump(), R"({"employeeId":"e","limit":50,"offset":0})");

    // From here the sender throws. Being a coroutine, it stores the exception in its task, and the
    // exception must pass through the operation with type and text unchanged.
    fail = true;
    try {
        run(util.interrupt(InterruptRequest(Json{{"employeeId", "e"}})));
        // Reached when run returns normally, which would mean that the exception was lost on the
        // way.
        ADD_FAILURE() << "the failure was swallowed";
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "未连接到服务器");
    }
    EXPECT_EQ(sent.back().method, QStringLiteral("agentInterrupt"));
}

// Checks the operation list against the method table from both sides: the macro list is expanded
// row by row, then the table rows that name an operation are counted.
TEST(AgentRpcUtilTest, OperationsAreNamedAfterTheirMethodsAndSendTheTablesRecord) {
    int operations = 0;
// Expanded once per operation. The name rule drops the five letters of "agent" and lowers the next
// one, so agentSendMessage gives SendMessage and then sendMessage, which must equal the
// operation's identifier. ASSERT_NE ends the test on a missing row, since the checks after it read
// through the pointer.
#define ZORV_CHECK_OPERATION(op, method, Record)                                                               \
    {                                                                                                          \
        ++operations;                                                                                          \
        const AgentRpcMethod *row = findAgentRpcMethod(QStringLiteral(method));                                \
        ASSERT_NE(row, nullptr) << method;                                                                     \
        EXPECT_STREQ(row->operation, #op);                                                                     \
        EXPECT_EQ(row->record, &Record::shape()) << method;                                                    \
        std::string expected = std::string(method).substr(5);                                                 \
        expected[0] = char(std::tolower(expected[0]));                                                         \
        EXPECT_EQ(expected, #op);                                                                              \
    }
    ZORV_AGENT_RPC_OPERATIONS(ZORV_CHECK_OPERATION)
#undef ZORV_CHECK_OPERATION
    EXPECT_EQ(operations, 48);
    // Counting from the table side catches a row naming an operation that the macro list lacks,
    // which walking the list alone would miss.
    int sentByAnOperation = 0;
    for (const AgentRpcMethod &row : agentRpcMethods())
        sentByAnOperation += row.operation ? 1 : 0;
    EXPECT_EQ(sentByAnOperation, 48);
}
