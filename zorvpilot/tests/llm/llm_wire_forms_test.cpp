// The client against the scripted server in the four wire forms, streamed and whole:
// the settings reach the wire, pieces arrive in order, tool-call pieces gather by id,
// the completion carries text, reasoning, calls and usage, and the per-provider
// extensions and tool results go back to the provider.
#include "llm/llm_wire_format.h"
#include "llm_test_support.h"
#include "zorvpilot/llm/llm_tool_call_aggregator.h"

#include <gtest/gtest.h>

namespace zorv::pilot::testing {
namespace {

// One parameter of the suite: which provider is spoken to, and whether its reply is streamed or
// sent whole.
struct FormCase {
    LlmProvider provider;
    bool stream;
};

// Gives each case a readable suffix such as "AnthropicStreamed". GoogleTest accepts only unique
// names made of letters, digits and underscores, so the provider labels must stay within that.
std::string formName(const ::testing::TestParamInfo<FormCase> &info) {
    return std::string(providerLabel(info.param.provider)) + (info.param.stream ? "Streamed" : "Whole");
}

// Five providers in two modes give ten cases. DeepSeek shares the OpenAI reply form but has its
// own path, so it gets its own pair. A new provider needs two entries here as well as a branch in
// the switches of the tests.
const std::vector<FormCase> kAllForms = {
    {LlmProvider::OpenAi, true},    {LlmProvider::OpenAi, false},    {LlmProvider::DeepSeek, true},
    {LlmProvider::DeepSeek, false}, {LlmProvider::Anthropic, true},  {LlmProvider::Anthropic, false},
    {LlmProvider::Ollama, true},    {LlmProvider::Ollama, false},    {LlmProvider::Google, true},
    {LlmProvider::Google, false},
};

// The pieces are cut so that joining them matters: the arguments of the first call are split after
// the colon, and neither half parses as JSON alone. The second call arrives in one piece with an
// empty object. Chinese text and an emoji check that multi-byte characters survive the trip.
ScriptedReply weatherReply() {
    ScriptedReply said;
    said.reasoning = {QStringLiteral("Let me "), QStringLiteral("think.")};
    said.text = {QStringLiteral("Hel"), QStringLiteral("lo "), QStringLiteral("世界🌍")};
    said.toolCalls = {ScriptedToolCall{QStringLiteral("call_a"), QStringLiteral("get_weather"),
                                       {QStringLiteral("{\"city\":"), QStringLiteral("\"巴黎\"}")}},
                      ScriptedToolCall{QStringLiteral("call_b"), QStringLiteral("get_time"), {QStringLiteral("{}")}}};
    // The three counts differ from one another, so a swapped field shows up in the comparison with
    // expectedUsage.
    said.usage = ScriptedUsage{12, 7, 3};
    return said;
}

// Ollama and Google send calls without ids; the client makes up unique ones.
bool idsAreMadeUp(LlmProvider provider) { return provider == LlmProvider::Ollama || provider == LlmProvider::Google; }

// What the client should report for the 12, 7 and 3 scripted in weatherReply. The plain total is
// 12 + 7 = 19, while Google's is 12 + 7 + 3 = 22. Anthropic and Ollama are expected to give no
// reasoning count at all, which is nullopt and not zero.
LlmUsage expectedUsage(LlmProvider provider) {
    switch (provider) {
    case LlmProvider::OpenAi:
    case LlmProvider::DeepSeek:
        return {12, 7, 19, 3};
    case LlmProvider::Google:
        return {12, 7, 22, 3}; // Google's total counts the thoughts too
    case LlmProvider::Anthropic:
    case LlmProvider::Ollama:
        return {12, 7, 19, std::nullopt};
    }
    return {};
}

// Runs the same assertions over both modes. The ask method hides whether the response came from
// chat or from the last event of chatStream, so a test only looks at the mode where the wire
// itself differs.
class LlmWireForms : public ::testing::TestWithParam<FormCase> {
protected:
    LlmChatResponse ask(LlmChatClient &client, QList<LlmMessage> messages, std::optional<QList<LlmTool>> tools,
                        std::vector<LlmStreamEvent> *events = nullptr) {
        // A whole reply has no events, so the caller's vector is left untouched in this branch.
        if (!GetParam().stream)
            return test::run(client.chat(std::move(messages), std::move(tools)));
        std::vector<LlmStreamEvent> got = collect(client.chatStream(std::move(messages), std::move(tools)));
        EXPECT_FALSE(got.empty());
        // The stream has to finish with a completion event, whose response stands for the whole
        // reply. If it ended in an error, the error text is added to the failure message.
        EXPECT_EQ(got.back().type, LlmStreamEvent::Type::Completion)
            << (got.back().error ? got.back().error->toString().toStdString() : std::string());
        // The response is copied out before the vector is moved to the caller; the other order
        // would read from a moved-from vector.
        LlmChatResponse response = got.empty() ? LlmChatResponse() : got.back().response;
        if (events)
            *events = std::move(got);
        return response;
    }

    // GoogleTest builds a new fixture for each test, so the recorded requests start empty and
    // their number can be checked exactly.
    FakeLlmServer server;
};

// Sets each option to a recognisable value and then looks for it under the name and at the place
// the provider's API uses. The reply is a bare "ok", because the request is what matters here.
TEST_P(LlmWireForms, BuilderSettingsReachTheWire) {
    const auto [provider, stream] = GetParam();
    ScriptedReply said;
    said.text = {QStringLiteral("ok")};
    server.enqueue(pathFor(provider, stream), replyFor(provider, stream, said));
    auto client = builderFor(server, provider, QStringLiteral("key-123"))
                      .temperature(0.25)
                      .maxTokens(321)
                      .reasoningEffort(QStringLiteral("high"))
                      .topP(0.5)
                      .stop({QStringLiteral("END")})
                      .build();
    // The nested schema with a non-ASCII enum shows that the parameters reach the body unchanged,
    // not just the tool's name.
    const LlmTool tool = LlmTool::fromJsonSchema(
        QStringLiteral("get_weather"), QStringLiteral("天气"),
        Json{{"type", "object"},
             {"properties", Json{{"city", Json{{"type", "string"}, {"enum", Json::array({"巴黎", "北京"})}}}}},
             {"required", Json::array({"city"})}});
    const LlmChatResponse response =
        ask(*client, {LlmMessage::system(QStringLiteral("be brief")), LlmMessage::user(QStringLiteral("hi"))}, QList<LlmTool>{tool});
    EXPECT_EQ(response.text.value_or(QString()), QStringLiteral("ok"));

    // Fatal assertions, because the lines below take the first request and dereference its parsed
    // body.
    ASSERT_EQ(server.requests().size(), 1);
    const auto &request = server.requests().front();
    EXPECT_EQ(request.httpMethod, "POST");
    EXPECT_EQ(request.path, pathFor(provider, stream));
    ASSERT_TRUE(request.json.has_value()) << request.body.toStdString();
    const Json &body = *request.json;
    // Compared with the schema as the tool holds it, not with the literal above, so the check
    // covers the step from tool to wire alone.
    const Json schema = tool.parameters;
    switch (provider) {
    case LlmProvider::OpenAi:
    case LlmProvider::DeepSeek:
        EXPECT_EQ(request.header("authorization"), "Bearer key-123");
        EXPECT_EQ(body["model"], "test-model");
        EXPECT_EQ(body["temperature"], 0.25);
        EXPECT_EQ(body["max_tokens"], 321);
        EXPECT_EQ(body["top_p"], 0.5);
        EXPECT_EQ(body["stop"], Json::array({"END"}));
        EXPECT_EQ(body["reasoning_effort"], "high");
        EXPECT_EQ(body["stream"], stream);
        // In this form the system prompt stays an ordinary first message. Anthropic and Google
        // take it out of the list, which their branches check.
        EXPECT_EQ(body["messages"][0], (Json{{"role", "system"}, {"content", "be brief"}}));
        EXPECT_EQ(body["tools"][0]["type"], "function");
        EXPECT_EQ(body["tools"][0]["function"]["name"], "get_weather");
        EXPECT_EQ(body["tools"][0]["function"]["parameters"], schema);
        break;
    case LlmProvider::Anthropic:
        EXPECT_EQ(request.header("x-api-key"), "key-123");
        EXPECT_EQ(request.header("anthropic-version"), "2023-06-01");
        // The key travels in x-api-key, so there must be no bearer header beside it.
        EXPECT_TRUE(request.header("authorization").isEmpty());
        EXPECT_EQ(body["model"], "test-model");
        EXPECT_EQ(body["temperature"], 0.25);
        EXPECT_EQ(body["max_tokens"], 321);
        EXPECT_EQ(body["top_p"], 0.5);
        EXPECT_EQ(body["stop_sequences"], Json::array({"END"}));
        EXPECT_EQ(body["system"], "be brief");
        // Two messages went in, but the system prompt became the top-level "system" field, which
        // leaves just the user message.
        EXPECT_EQ(body["messages"].size(), 1u);
        EXPECT_EQ(body["tools"][0]["name"], "get_weather");
        EXPECT_EQ(body["tools"][0]["input_schema"], schema);
        // Reading with a default of false lets a whole request either leave out "stream" or send
        // it as false; a streamed one must send true.
        EXPECT_EQ(body.value("stream", false), stream);
        break;
    case LlmProvider::Ollama:
        EXPECT_EQ(request.header("authorization"), "Bearer key-123");
        EXPECT_EQ(body["model"], "test-model");
        // Ollama takes sampling settings inside "options" and calls the output limit num_predict.
        // At the top level they would not be found here.
        EXPECT_EQ(body["options"]["temperature"], 0.25);
        EXPECT_EQ(body["options"]["num_predict"], 321);
        EXPECT_EQ(body["options"]["top_p"], 0.5);
        EXPECT_EQ(body["options"]["stop"], Json::array({"END"}));
        EXPECT_EQ(body["stream"], stream);
        EXPECT_EQ(body["tools"][0]["function"]["parameters"], schema);
        break;
    case LlmProvider::Google:
        EXPECT_EQ(request.header("x-goog-api-key"), "key-123");
        // The key belongs in the header and must stay out of the URL. The query carries only
        // alt=sse, which asks Google for server-sent events, and is empty for a whole reply.
        EXPECT_FALSE(request.query.contains(QStringLiteral("key")));
        EXPECT_EQ(request.query, stream ? QStringLiteral("alt=sse") : QString());
        EXPECT_EQ(body["generationConfig"]["temperature"], 0.25);
        EXPECT_EQ(body["generationConfig"]["maxOutputTokens"], 321);
        EXPECT_EQ(body["generationConfig"]["topP"], 0.5);
        EXPECT_EQ(body["generationConfig"]["stopSequences"], Json::array({"END"}));
        EXPECT_EQ(body["systemInstruction"]["parts"][0]["text"], "be brief");
        EXPECT_EQ(body["contents"][0]["role"], "user");
        EXPECT_EQ(body["tools"][0]["functionDeclarations"][0]["parameters"], schema);
        break;
    }
}

// Sends one reply with reasoning, text, two calls and usage through every form and expects the
// same response from each, apart from call ids and usage. Streamed cases then look at the events
// themselves.
TEST_P(LlmWireForms, ReplyCarriesTextReasoningCallsAndUsage) {
    const auto [provider, stream] = GetParam();
    server.enqueue(pathFor(provider, stream), replyFor(provider, stream, weatherReply()));
    auto client = builderFor(server, provider).build();
    std::vector<LlmStreamEvent> events;
    const LlmChatResponse response = ask(*client, {LlmMessage::user(QStringLiteral("weather?"))}, std::nullopt, &events);

    EXPECT_EQ(response.text.value_or(QString()), QStringLiteral("Hello 世界🌍"));
    EXPECT_EQ(response.thinking.value_or(QString()), QStringLiteral("Let me think."));
    ASSERT_TRUE(response.toolCalls.has_value());
    ASSERT_EQ(response.toolCalls->size(), 2);
    QStringList ids{QStringLiteral("call_a"), QStringLiteral("call_b")};
    // Made-up ids can't be predicted, so they are taken from the response. The equality checks
    // below then prove only the other fields for these providers, and the prefix and uniqueness
    // are checked here instead.
    if (idsAreMadeUp(provider)) {
        ids = {response.toolCalls->at(0).id, response.toolCalls->at(1).id};
        EXPECT_TRUE(ids[0].startsWith(QStringLiteral("call_")) && ids[1].startsWith(QStringLiteral("call_")));
        EXPECT_NE(ids[0], ids[1]);
    }
    EXPECT_EQ(response.toolCalls->at(0), (LlmToolCall{ids[0], QStringLiteral("function"), QStringLiteral("get_weather"),
                                                      QStringLiteral("{\"city\":\"巴黎\"}")}));
    EXPECT_EQ(response.toolCalls->at(1),
              (LlmToolCall{ids[1], QStringLiteral("function"), QStringLiteral("get_time"), QStringLiteral("{}")}));
    ASSERT_TRUE(response.usage.has_value());
    EXPECT_EQ(*response.usage, expectedUsage(provider)) << response.usage->toString().toStdString();

    if (!stream)
        return;
    // Pieces in the order sent: reasoning, text, then the calls; each call piece names its id.
    QList<LlmStreamEvent::Type> order;
    // Keeps one entry per run of equal types: Thinking, Thinking, Text, Text, Text shrinks to
    // Thinking, Text. The number of pieces may therefore vary, but a type that comes back later
    // adds an entry and fails the comparison.
    for (const auto &event : events)
        if (order.isEmpty() || order.back() != event.type)
            order.append(event.type);
    EXPECT_EQ(order, (QList<LlmStreamEvent::Type>{LlmStreamEvent::Type::Thinking, LlmStreamEvent::Type::Text,
                                                  LlmStreamEvent::Type::ToolCall, LlmStreamEvent::Type::Completion}));
    EXPECT_EQ(joinedText(events, LlmStreamEvent::Type::Text), QStringLiteral("Hello 世界🌍"));
    EXPECT_EQ(joinedText(events, LlmStreamEvent::Type::Thinking), QStringLiteral("Let me think."));
    // Gathers the call pieces from the events a second time, as a user of the stream would, to
    // show that they suffice without the completion event. The id is the key for gathering, so a
    // piece with an empty id could not be placed.
    LlmToolCallAggregator gathered;
    for (const auto &event : events) {
        if (event.type != LlmStreamEvent::Type::ToolCall)
            continue;
        EXPECT_FALSE(event.toolCall.id.isEmpty());
        gathered.add(event.toolCall);
    }
    ASSERT_EQ(gathered.completedCalls().size(), 2);
    EXPECT_EQ(gathered.completedCalls()[0].name, QStringLiteral("get_weather"));
    // Compared as parsed JSON, so spacing and key order in the joined arguments don't matter.
    EXPECT_EQ(Json::parse(gathered.completedCalls()[0].arguments.toStdString()), (Json{{"city", "巴黎"}}));
}

// Sends a finished tool round back as history and checks how each form writes the call, its result
// and the earlier reasoning.
TEST_P(LlmWireForms, ExtensionsAndToolResultsGoBack) {
    const auto [provider, stream] = GetParam();
    ScriptedReply said;
    said.text = {QStringLiteral("done")};
    server.enqueue(pathFor(provider, stream), replyFor(provider, stream, said));
    auto client = builderFor(server, provider).build();

    const LlmToolCall call{QStringLiteral("call_a"), QStringLiteral("function"), QStringLiteral("get_weather"),
                           QStringLiteral("{\"city\":\"巴黎\"}")};
    // A result uses the same type as a call: the id ties it to the call, and the arguments field
    // holds the output instead of the input.
    const LlmToolCall result{QStringLiteral("call_a"), QStringLiteral("function"), QStringLiteral("get_weather"),
                             QStringLiteral("{\"result\":\"晴\"}")};
    // Both extensions are attached whichever provider is under test, and both hold the same
    // reasoning text. Each form has to pick what it can use and write it in its own shape.
    const Json deepseek{{"reasoning_content", "先查天气"}};
    const Json anthropic{{"contentBlocks", Json::array({Json{{"type", "thinking"}, {"thinking", "先查天气"}}})}};
    // Five messages with a fixed order: question, call, result, answer, thanks. The branches below
    // index the sent list by these positions, so 1 is the call, 2 the result and 3 the answer.
    const QList<LlmMessage> messages{
        LlmMessage::user(QStringLiteral("weather?")),
        LlmMessage::toolUse({call}, QStringLiteral("checking"))
            .withExtension(QStringLiteral("deepseek"), deepseek)
            .withExtension(QStringLiteral("anthropic"), anthropic),
        LlmMessage::toolResult({result}, QStringLiteral("{\"result\":\"晴\"}")),
        LlmMessage::assistant(QStringLiteral("It is sunny."))
            .withExtension(QStringLiteral("deepseek"), deepseek)
            .withExtension(QStringLiteral("anthropic"), anthropic),
        LlmMessage::user(QStringLiteral("thanks")),
    };
    // The response is dropped on purpose; only the recorded request is examined.
    ask(*client, messages, std::nullopt);
    ASSERT_EQ(server.requests().size(), 1);
    ASSERT_TRUE(server.requests().front().json.has_value());
    const Json &body = *server.requests().front().json;

    switch (provider) {
    case LlmProvider::OpenAi:
    case LlmProvider::DeepSeek: {
        const Json &sent = body["messages"];
        ASSERT_EQ(sent.size(), 5u);
        EXPECT_EQ(sent[1]["role"], "assistant");
        EXPECT_EQ(sent[1]["reasoning_content"], "先查天气");
        // The arguments stay a JSON string here, quotes escaped, whereas the other three forms
        // send them as an object.
        EXPECT_EQ(sent[1]["tool_calls"][0],
                  (Json{{"id", "call_a"}, {"type", "function"}, {"function", Json{{"name", "get_weather"}, {"arguments", "{\"city\":\"巴黎\"}"}}}}));
        EXPECT_EQ(sent[2], (Json{{"role", "tool"}, {"tool_call_id", "call_a"}, {"content", "{\"result\":\"晴\"}"}}));
        EXPECT_EQ(sent[3]["reasoning_content"], "先查天气");
        EXPECT_EQ(sent[3]["content"], "It is sunny.");
        break;
    }
    case LlmProvider::Anthropic: {
        const Json &sent = body["messages"];
        ASSERT_EQ(sent.size(), 5u);
        // Block order matters: the thinking block comes first, then the text, then the tool use.
        // Anthropic expects the thinking of a tool round to lead the assistant's content.
        EXPECT_EQ(sent[1]["content"][0], (Json{{"type", "thinking"}, {"thinking", "先查天气"}}));
        EXPECT_EQ(sent[1]["content"][1], (Json{{"type", "text"}, {"text", "checking"}}));
        EXPECT_EQ(sent[1]["content"][2],
                  (Json{{"type", "tool_use"}, {"id", "call_a"}, {"name", "get_weather"}, {"input", Json{{"city", "巴黎"}}}}));
        // Anthropic has no tool role, so the result goes back as a content block of a user
        // message.
        EXPECT_EQ(sent[2]["role"], "user");
        EXPECT_EQ(sent[2]["content"][0],
                  (Json{{"type", "tool_result"}, {"tool_use_id", "call_a"}, {"content", "{\"result\":\"晴\"}"}}));
        EXPECT_EQ(sent[3]["content"][0]["type"], "thinking");
        EXPECT_EQ(sent[3]["content"][1], (Json{{"type", "text"}, {"text", "It is sunny."}}));
        break;
    }
    case LlmProvider::Ollama: {
        const Json &sent = body["messages"];
        ASSERT_EQ(sent.size(), 5u);
        // Ollama has a thinking field of its own, so the reasoning appears under that name and not
        // as reasoning_content.
        EXPECT_EQ(sent[1]["thinking"], "先查天气");
        EXPECT_EQ(sent[1]["tool_calls"][0]["function"], (Json{{"name", "get_weather"}, {"arguments", Json{{"city", "巴黎"}}}}));
        EXPECT_EQ(sent[2]["role"], "tool");
        EXPECT_EQ(sent[2]["tool_call_id"], "call_a");
        // The result also names its tool, which is why the result message has to carry the
        // function name and not just the id.
        EXPECT_EQ(sent[2]["tool_name"], "get_weather");
        EXPECT_EQ(sent[2]["content"], "{\"result\":\"晴\"}");
        EXPECT_EQ(sent[3]["thinking"], "先查天气");
        break;
    }
    case LlmProvider::Google: {
        const Json &sent = body["contents"];
        ASSERT_EQ(sent.size(), 5u);
        EXPECT_EQ(sent[1]["role"], "model");
        // The call is the second part, with another part ahead of it. Google names the assistant
        // role "model".
        EXPECT_EQ(sent[1]["parts"][1]["functionCall"], (Json{{"name", "get_weather"}, {"args", Json{{"city", "巴黎"}}}, {"id", "call_a"}}));
        // The response is an object, so the result text {"result":"晴"} is sent parsed and not as a
        // string.
        EXPECT_EQ(sent[2]["parts"][0]["functionResponse"],
                  (Json{{"name", "get_weather"}, {"response", Json{{"result", "晴"}}}, {"id", "call_a"}}));
        break;
    }
    }
}

TEST_P(LlmWireForms, ConnectionCarriesTheNextRequest) {
    // A stream read to its completion leaves its connection for the next call: no new TCP
    // (and TLS) handshake per call.
    const auto [provider, stream] = GetParam();
    ScriptedReply said;
    said.text = {QStringLiteral("one"), QStringLiteral("two")};
    // The end of the chunked body comes a while after the stream's end marker.
    server.enqueue(pathFor(provider, stream), replyFor(provider, stream, said).pausedBy(std::chrono::milliseconds(30)));
    // The second reply has no pause, because nothing is sent after it that could need the
    // connection.
    server.enqueue(pathFor(provider, stream), replyFor(provider, stream, said));
    auto client = builderFor(server, provider).build();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(ask(*client, {LlmMessage::user(QStringLiteral("hi"))}, std::nullopt).text, QStringLiteral("onetwo"));
        // The completion can be delivered while the end of the body is still on its way. Pumping
        // the event loop for 60 ms, against a pause of 30 ms, lets that end arrive so that the
        // connection is free before the next request.
        test::pump(std::chrono::milliseconds(60));
    }
    ASSERT_EQ(server.requests().size(), 2);
    // Equal connection values mean the second request used the first one's socket, and the client
    // must not have closed it in between.
    EXPECT_EQ(server.requests()[0].connection, server.requests()[1].connection);
    EXPECT_FALSE(server.requests()[0].clientClosed);
}

// Four parameterised tests over ten cases make forty runs, named like
// AllForms/LlmWireForms.ConnectionCarriesTheNextRequest/GoogleWhole.
INSTANTIATE_TEST_SUITE_P(AllForms, LlmWireForms, ::testing::ValuesIn(kAllForms), formName);

// Checks how the reasoning switch and the effort "low" are expressed by each form, then what
// Anthropic receives when neither is set.
TEST(LlmWireFormsDefaults, ReasoningSwitchAndEffortPerForm) {
    FakeLlmServer server;
    ScriptedReply said;
    said.text = {QStringLiteral("ok")};
    // The pointer is a JSON pointer to the one place in the request body where the provider
    // expects its reasoning setting.
    struct Case {
        LlmProvider provider;
        const char *pointer;
        Json expected;
    };
    // Anthropic gets a token budget, Ollama and OpenAI the effort word, and Google just the wish
    // to see thoughts. The budget of 2048 fits under the output limit of 8000 set below, as
    // Anthropic requires the budget to be smaller than max_tokens.
    const std::vector<Case> cases = {
        {LlmProvider::Anthropic, "/thinking", Json{{"type", "enabled"}, {"budget_tokens", 2048}}},
        {LlmProvider::Ollama, "/think", "low"},
        {LlmProvider::Google, "/generationConfig/thinkingConfig", Json{{"includeThoughts", true}}},
        {LlmProvider::OpenAi, "/reasoning_effort", "low"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(providerLabel(c.provider));
        // The server is shared by all rounds, so its record is emptied first; otherwise the count
        // would be 2 in the second round and front() would still be the first provider's request.
        server.clearRequests();
        server.enqueue(pathFor(c.provider, false), replyFor(c.provider, false, said));
        auto client = builderFor(server, c.provider).reasoning(true).reasoningEffort(QStringLiteral("low")).maxTokens(8000).build();
        test::run(client->chat({LlmMessage::user(QStringLiteral("hi"))}));
        ASSERT_EQ(server.requests().size(), 1);
        // A missing path gives a null value, which equals none of the expected ones, so an absent
        // setting fails the comparison instead of throwing.
        EXPECT_EQ(server.requests().front().json->value(Json::json_pointer(c.pointer), Json()), c.expected);
    }
    // Without the switch no thinking is asked for; the Anthropic form still needs an output limit.
    server.clearRequests();
    server.enqueue(pathFor(LlmProvider::Anthropic, false), replyFor(LlmProvider::Anthropic, false, said));
    auto plain = builderFor(server, LlmProvider::Anthropic).build();
    test::run(plain->chat({LlmMessage::user(QStringLiteral("hi"))}));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_FALSE(server.requests().front().json->contains("thinking"));
    // No maxTokens was given, so 4096 is the client's own default.
    EXPECT_EQ((*server.requests().front().json)["max_tokens"], 4096);
}

// A bad URL scheme, a text that is no URL and a zero timeout are refused in build(), before a
// client exists. A tool schema is checked earlier, in fromJsonSchema.
TEST(LlmWireFormsDefaults, BuilderDefaultsAndBadSettings) {
    EXPECT_EQ(LlmClientBuilder().provider(LlmProvider::Ollama).build()->settings().baseUrl, QStringLiteral("http://127.0.0.1:11434"));
    EXPECT_THROW(LlmClientBuilder().baseUrl(QStringLiteral("ftp://example.com")).build(), std::invalid_argument);
    EXPECT_THROW(LlmClientBuilder().baseUrl(QStringLiteral("not a url")).build(), std::invalid_argument);
    EXPECT_THROW(LlmClientBuilder().timeout(std::chrono::milliseconds(0)).build(), std::invalid_argument);
    EXPECT_THROW(LlmTool::fromJsonSchema(QStringLiteral("t"), QString(), Json::array()), std::invalid_argument);
    // An empty object is a valid schema for a tool without parameters and is filled out to the
    // full object form, while the array above is rejected.
    const LlmTool empty = LlmTool::fromJsonSchema(QStringLiteral("t"), QString(), Json::object());
    EXPECT_EQ(empty.parameters, (Json{{"type", "object"}, {"properties", Json::object()}}));
}

// The OpenAI form keeps the text of the messages a request starts with for the next one;
// whatever the next request holds, its body is the body a fresh format writes, and the
// compact dump of itself.
TEST(LlmWireFormsDefaults, OpenAiBodiesOfAGrowingConversation) {
    LlmClientSettings settings;
    settings.model = QStringLiteral("gpt-test");
    settings.temperature = 0.7;
    settings.maxTokens = 64;
    // Nothing is sent in this test; only the bodies the format writes are compared.
    settings.baseUrl = QStringLiteral("http://127.0.0.1:9/v1");
    const QList<LlmTool> tools{
        LlmTool::fromJsonSchema(QStringLiteral("create_note"), QStringLiteral("新建笔记"),
                                Json{{"type", "object"}, {"properties", {{"title", {{"type", "string"}}}}}})};
    // Makes one tool round of two messages. For n = 0 the call has id "c0" and the result repeats
    // that id, with its arguments replaced by the output.
    const auto pass = [](int n) {
        const QList<LlmToolCall> calls{{QStringLiteral("c%1").arg(n), QStringLiteral("function"), QStringLiteral("create_note"),
                                        QStringLiteral("{\"title\":\"第%1\"}").arg(n)}};
        QList<LlmToolCall> results = calls;
        results[0].arguments = QStringLiteral("{\"ok\":true,\"n\":%1}").arg(n);
        return QList<LlmMessage>{LlmMessage::toolUse(calls, QStringLiteral("调用 %1").arg(n)),
                                 LlmMessage::toolResult(results, results[0].arguments)};
    };
    QList<LlmMessage> conversation{LlmMessage::system(QStringLiteral("简短")), LlmMessage::user(QStringLiteral("写三条笔记 😀"))};
    QList<QList<LlmMessage>> requests;
    requests.append(conversation);
    // Each append stores the conversation as it stands after += has added a round, so requests 0
    // to 3 hold 2, 4, 6 and 8 messages, each beginning with all of the one before.
    for (int n = 0; n < 3; ++n)
        requests.append(conversation += pass(n));
    // Changes the second of eight messages, so only the system message still matches the previous
    // request and all later text must not be reused blindly.
    QList<LlmMessage> edited = conversation;
    edited[1].content = QStringLiteral("写两条笔记");
    requests.append(edited);                                       // an earlier message changed
    requests.append({LlmMessage::user(QStringLiteral("另一段对话"))}); // another conversation
    QList<LlmMessage> reasoned = conversation;
    reasoned.append(LlmMessage::assistant(QStringLiteral("好")).withExtension(
        QStringLiteral("deepseek"), Json{{"reasoning_content", "想一想"}}));
    requests.append(reasoned);
    // Only the extension of the last message differs here. A comparison by role and content alone
    // would take the two messages for equal and send the old reasoning.
    QList<LlmMessage> extensionChanged = reasoned;
    extensionChanged.last() = LlmMessage::assistant(QStringLiteral("好")).withExtension(
        QStringLiteral("deepseek"), Json{{"reasoning_content", "再想"}});
    requests.append(extensionChanged);                              // same text, another extension
    requests.append(reasoned + QList<LlmMessage>{LlmMessage::toolResult({}, QStringLiteral("无调用的结果"))});
    // An empty list after a long one: nothing kept from earlier requests may leak into it.
    requests.append(QList<LlmMessage>{});

    // This one format object lives through all the requests and so carries its kept text along,
    // while a new one is made for every comparison.
    const auto kept = makeOpenAiWireFormat();
    int index = 0;
    for (const QList<LlmMessage> &messages : requests) {
        // Both modes go through the same object, so the kept messages must also hold when only the
        // stream flag changes.
        for (const bool stream : {false, true}) {
            const QByteArray body = kept->request(settings, messages, tools, stream).body;
            EXPECT_EQ(body, makeOpenAiWireFormat()->request(settings, messages, tools, stream).body) << "request " << index;
            // Parsing and dumping again must give the same bytes, which shows that text assembled
            // from kept pieces is valid JSON with no stray spaces and with the keys in the
            // library's order.
            EXPECT_EQ(QByteArray::fromStdString(Json::parse(body.toStdString()).dump()), body) << "request " << index;
        }
        ++index;
    }
    // Index 4 is the edited conversation: 2 messages plus 3 rounds of 2 make 8, and the last is
    // the result of round n = 2. Passing no tools must leave the key out, even though the earlier
    // requests had it.
    const Json last = Json::parse(kept->request(settings, requests[4], std::nullopt, false).body.toStdString());
    EXPECT_EQ(last["messages"].size(), 8u);
    EXPECT_EQ(last["messages"][7], (Json{{"role", "tool"}, {"tool_call_id", "c2"}, {"content", "{\"ok\":true,\"n\":2}"}}));
    EXPECT_FALSE(last.contains("tools"));
}

// Feeds pieces of two calls interleaved. For "a" the arguments {"p and ath":1} join to {"path":1},
// and the last piece adds a name but no arguments.
TEST(LlmToolCallAggregatorTest, GathersPiecesById) {
    LlmToolCallAggregator aggregator;
    aggregator.add({QStringLiteral("a"), QStringLiteral("function"), QStringLiteral("read"), QStringLiteral("{\"p")});
    aggregator.add({QStringLiteral("b"), QStringLiteral("function"), QString(), QStringLiteral("{}")});
    aggregator.add({QStringLiteral("a"), QStringLiteral("other"), QString(), QStringLiteral("ath\":1}")});
    aggregator.add({QStringLiteral("a"), QStringLiteral("function"), QStringLiteral("read_file"), QString()});
    // Both ids are held, although "b" never received a name and is therefore left out of
    // completedCalls below.
    ASSERT_EQ(aggregator.calls().size(), 2);
    // The name of a later piece wins, the type of the first stays; a call without a name is not complete.
    EXPECT_EQ(aggregator.completedCalls(),
              (QList<LlmToolCall>{{QStringLiteral("a"), QStringLiteral("function"), QStringLiteral("read_file"), QStringLiteral("{\"path\":1}")}}));
}

} // namespace
} // namespace zorv::pilot::testing
