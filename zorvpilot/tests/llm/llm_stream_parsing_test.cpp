// Streamed replies parse the same however their bytes are split; a malformed line or a
// cut connection ends the stream with a clear error, never a crash or a hang.
#include "llm/llm_wire_format.h"
#include "llm_test_support.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace zorv::pilot::testing {
namespace {

// Feeds streamed replies to the decoders and compares the resulting events, both directly on bytes
// cut by hand and through a client talking to a fake server. One scripted reply is turned into
// each provider's wire form, joined to a single body, cut at chosen offsets and decoded. The
// events are then flattened into strings, so two runs compare as plain lists. The parameterised
// tests run for each provider listed here; the rest use hand-written bodies for one failure or
// ending at a time.
const LlmProvider kStreamForms[] = {LlmProvider::OpenAi, LlmProvider::Anthropic, LlmProvider::Ollama, LlmProvider::Google};

// Chosen to be awkward to cut: characters of three and four UTF-8 bytes, quotes and a newline that
// JSON must escape, and tool arguments whose two halves are valid JSON only once joined.
ScriptedReply mixedReply() {
    ScriptedReply said;
    said.reasoning = {QStringLiteral("想一想"), QStringLiteral("……ok")};
    said.text = {QStringLiteral("Hel"), QStringLiteral("lo, "), QStringLiteral("世界"), QStringLiteral("🌍🚀"), QStringLiteral("\"quoted\"\n")};
    said.toolCalls = {ScriptedToolCall{QStringLiteral("call_x"), QStringLiteral("write_file"),
                                       {QStringLiteral("{\"path\":\"a.txt\","), QStringLiteral("\"text\":\"行1\\n行2\"}")}}};
    said.usage = ScriptedUsage{40, 20, 5};
    return said;
}

// Joining drops the boundaries between the scripted events, so only the cuts passed to
// decodeInPieces decide where a piece ends.
QByteArray bodyOf(const FakeLlmReply &reply) {
    QByteArray all;
    for (const auto &event : reply.events)
        all += event;
    return all;
}

// A readable form of events, to compare two runs. Ids that the client made up differ from
// run to run; they are shown by the order they first appear in.
QStringList describe(const std::vector<LlmStreamEvent> &events) {
    QStringList out;
    QHash<QString, QString> shownIds;
    // The scripted id is shown as it is; any other gets a number from the map's size, so the first
    // is "made-up-0" and the next new one "made-up-1". A known id keeps its label, which means a
    // completion naming a different id than the earlier call event still shows up as a difference.
    auto shown = [&shownIds](const QString &id) {
        if (id == u"call_x")
            return id;
        if (!shownIds.contains(id))
            shownIds.insert(id, QStringLiteral("made-up-%1").arg(shownIds.size()));
        return shownIds.value(id);
    };
    for (const auto &e : events) {
        switch (e.type) {
        case LlmStreamEvent::Type::Text: out << QStringLiteral("text:") + e.text; break;
        case LlmStreamEvent::Type::Thinking: out << QStringLiteral("thinking:") + e.text; break;
        case LlmStreamEvent::Type::ToolCall:
            // The three values go into one arg() call, which substitutes in a single pass; chained
            // calls would also replace a "%1" that happened to stand in the arguments.
            out << QStringLiteral("call:%1|%2|%3").arg(shown(e.toolCall.id), e.toolCall.name, e.toolCall.arguments);
            break;
        case LlmStreamEvent::Type::Completion: {
            const auto &r = e.response;
            QStringList calls;
            for (const auto &c : r.toolCalls.value_or(QList<LlmToolCall>()))
                calls << shown(c.id) + u'|' + c.name + u'|' + c.arguments;
            // The order is text, thinking, calls, usage. Missing values print as nothing, so an
            // absent text and an empty one look the same here.
            out << QStringLiteral("done:%1|%2|%3|%4")
                       .arg(r.text.value_or(QString()), r.thinking.value_or(QString()), calls.join(u';'),
                            r.usage ? r.usage->toString() : QString());
            break;
        }
        case LlmStreamEvent::Type::Error: out << QStringLiteral("error:") + e.error->toString(); break;
        }
    }
    return out;
}

// Cuts are offsets into the body in rising order, none beyond its end, since each slice runs from
// the previous cut to the next. With cuts 2 and 5, nine bytes go in as 0–1, 2–4 and 5–8; with no
// cuts the body goes in whole.
std::vector<LlmStreamEvent> decodeInPieces(LlmProvider provider, const QByteArray &body, const std::vector<qsizetype> &cuts) {
    // A new decoder for each run, because it carries unfinished input from one feed to the next.
    const auto decoder = LlmWireFormat::forProvider(provider)->streamDecoder();
    std::vector<LlmStreamEvent> events;
    qsizetype at = 0;
    for (const qsizetype cut : cuts) {
        decoder->feed(QByteArrayView(body).sliced(at, cut - at), events);
        at = cut;
    }
    decoder->feed(QByteArrayView(body).sliced(at), events);
    // Has to follow the last feed: it tells the decoder that the body is over, which is what
    // completes a reply in a form without an end marker.
    decoder->finish(events);
    return events;
}

// Holds no state of its own; the parameter is the provider whose wire form is tested.
class LlmStreamSplits : public ::testing::TestWithParam<LlmProvider> {};

TEST_P(LlmStreamSplits, EverySplitOfTheBodyParsesTheSame) {
    const LlmProvider provider = GetParam();
    const QByteArray body = bodyOf(replyFor(provider, true, mixedReply()));
    const QStringList whole = describe(decodeInPieces(provider, body, {}));
    ASSERT_FALSE(whole.isEmpty());
    // Pins the uncut result to the script. Without it, a decoder that was wrong in the same way
    // for every split would pass. Calls and usage, after the second bar, are not pinned here.
    EXPECT_TRUE(whole.back().startsWith(QStringLiteral("done:Hello, 世界🌍🚀\"quoted\"\n|想一想……ok|"))) << whole.back().toStdString();

    // Two pieces, cut at every byte (inside multi-byte characters and "\r\n" too).
    for (qsizetype cut = 1; cut < body.size(); ++cut)
        ASSERT_EQ(describe(decodeInPieces(provider, body, {cut})), whole) << "cut at " << cut;
    // One byte at a time.
    std::vector<qsizetype> everyByte;
    for (qsizetype cut = 1; cut < body.size(); ++cut)
        everyByte.push_back(cut);
    EXPECT_EQ(describe(decodeInPieces(provider, body, everyByte)), whole);
    // Random pieces.
    QRandomGenerator random(42);
    for (int round = 0; round < 50; ++round) {
        std::vector<qsizetype> cuts;
        // bounded(1, 40) gives 1 to 39, never 0, so the cuts rise strictly and no piece is empty.
        for (qsizetype at = random.bounded(1, 40); at < body.size(); at += random.bounded(1, 40))
            cuts.push_back(at);
        ASSERT_EQ(describe(decodeInPieces(provider, body, cuts)), whole) << "round " << round;
    }
}

TEST_P(LlmStreamSplits, PiecesSplitByTheServerParseTheSame) {
    const LlmProvider provider = GetParam();
    FakeLlmServer server;
    server.enqueue(pathFor(provider, true), replyFor(provider, true, mixedReply()));
    // Small writes sent back to back can reach the client in one read; the pause makes it likelier
    // that they arrive apart.
    server.enqueue(pathFor(provider, true),
                   replyFor(provider, true, mixedReply()).splitInto({1, 2, 3, 5, 7, 11, 13}).pausedBy(std::chrono::milliseconds(1)));
    auto client = builderFor(server, provider).build();
    const auto whole = describe(collect(client->chatStream({LlmMessage::user(QStringLiteral("hi"))})));
    const auto split = describe(collect(client->chatStream({LlmMessage::user(QStringLiteral("hi"))})));
    // Two runs that failed alike would also compare equal, so the reference must have reached its
    // completion.
    EXPECT_TRUE(whole.back().startsWith(QStringLiteral("done:"))) << whole.back().toStdString();
    EXPECT_EQ(split, whole);
}

TEST_P(LlmStreamSplits, ACutConnectionEndsTheStreamWithAnError) {
    const LlmProvider provider = GetParam();
    FakeLlmServer server;
    server.enqueue(pathFor(provider, true), replyFor(provider, true, mixedReply()).cuttingAfter(3).pausedBy(std::chrono::milliseconds(5)));
    auto client = builderFor(server, provider).build();
    const auto events = collect(client->chatStream({LlmMessage::user(QStringLiteral("hi"))}));
    ASSERT_FALSE(events.empty());
    // Text received before the cut may still be delivered, but a completion would pass off a
    // partial reply as a whole one.
    for (const auto &event : events)
        EXPECT_NE(event.type, LlmStreamEvent::Type::Completion);
    ASSERT_EQ(events.back().type, LlmStreamEvent::Type::Error);
    EXPECT_EQ(events.back().error->httpFailure(), LlmError::HttpFailure::ConnectionError) << events.back().error->toString().toStdString();
    EXPECT_TRUE(events.back().error->toString().contains(QStringLiteral("closed prematurely")));
}

// The name generator puts the provider into the test name in place of an index. GoogleTest accepts
// only letters, digits and underscores there, and the names must differ.
INSTANTIATE_TEST_SUITE_P(Forms, LlmStreamSplits, ::testing::ValuesIn(kStreamForms),
                         [](const auto &info) { return std::string(providerLabel(info.param)); });

TEST(LlmStreamMalformed, AMalformedLineEndsTheStreamWithAClearError) {
    struct Case {
        const char *name;
        LlmProvider provider;
        FakeLlmReply reply;
    };
    const QByteArray openAiPiece = "data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\"ok\"}}]}\n\n";
    // Each body starts with a valid "ok" piece before the bad line. Several go on with valid lines
    // after it, which must not be delivered. The HTML line has no field name at all and has to end
    // the stream, not be skipped.
    const std::vector<Case> cases = {
        {"OpenAiBrokenJson", LlmProvider::OpenAi, FakeLlmReply::sse({openAiPiece, "data: {\"choices\": [\n\n", openAiPiece, "data: [DONE]\n\n"})},
        {"OpenAiNoField", LlmProvider::OpenAi, FakeLlmReply::sse({openAiPiece, "<html>502 Bad Gateway</html>\n\n", "data: [DONE]\n\n"})},
        {"AnthropicNotJson", LlmProvider::Anthropic,
         FakeLlmReply::sse({"event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"text_delta\",\"text\":\"ok\"}}\n\n",
                            "event: content_block_delta\ndata: not json at all\n\n", "event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n"})},
        {"OllamaGarbage", LlmProvider::Ollama,
         FakeLlmReply::ndjson({"{\"message\":{\"role\":\"assistant\",\"content\":\"ok\"},\"done\":false}\n", "garbage\n",
                               "{\"message\":{\"content\":\"\"},\"done\":true}\n"})},
        {"GoogleTruncatedJson", LlmProvider::Google,
         FakeLlmReply::sse({"data: {\"candidates\":[{\"content\":{\"parts\":[{\"text\":\"ok\"}]}}]}\n\n", "data: {\"candidates\":[{\n\n"})},
    };
    FakeLlmServer server;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.enqueue(pathFor(c.provider, true), c.reply);
        auto client = builderFor(server, c.provider).build();
        const auto events = collect(client->chatStream({LlmMessage::user(QStringLiteral("hi"))}));
        // Exactly one text and one error: a second "ok" or a completion after the bad line would
        // raise the count.
        ASSERT_EQ(events.size(), 2u) << describe(events).join(u'\n').toStdString();
        EXPECT_EQ(events[0].type, LlmStreamEvent::Type::Text);
        EXPECT_EQ(events[0].text, QStringLiteral("ok"));
        ASSERT_EQ(events[1].type, LlmStreamEvent::Type::Error);
        EXPECT_EQ(events[1].error->kind(), LlmError::Kind::Provider);
        EXPECT_TRUE(events[1].error->message().startsWith(QStringLiteral("malformed line in the streamed reply: ")))
            << events[1].error->message().toStdString();
    }
}

TEST(LlmStreamMalformed, EndOfBodyWithoutTheEndMarkerGivesNoCompletion) {
    FakeLlmServer server;
    // CRLF line ends, a keep-alive comment, and no "[DONE]" before the body ends.
    server.enqueue(pathFor(LlmProvider::OpenAi, true),
                   FakeLlmReply::sse({": keep-alive\r\n\r\n", "data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\"partial\"}}]}\r\n\r\n"}));
    auto client = builderFor(server, LlmProvider::OpenAi).build();
    const auto events = collect(client->chatStream({LlmMessage::user(QStringLiteral("hi"))}));
    // Neither "done" nor "error" appears, so a reader must not take the mere end of the events for
    // a finished reply.
    EXPECT_EQ(describe(events), QStringList{QStringLiteral("text:partial")});
}

TEST(LlmStreamBursts, TwentyThousandPiecesReadAtOnce) {
    // A long reply that arrives in large reads: every piece reaches the reader, in order,
    // without the hand-overs piling up on the stack.
    FakeLlmServer server;
    ScriptedReply said;
    // The pieces are "0,", "1,", "2," and so on, so one that is lost, doubled or out of place
    // changes the joined text.
    for (int i = 0; i < 20000; ++i)
        said.text.append(QStringLiteral("%1,").arg(i));
    server.enqueue(pathFor(LlmProvider::OpenAi, true), FakeLlmReply::openAiStream(said));
    auto client = builderFor(server, LlmProvider::OpenAi).build();
    const auto events = collect(client->chatStream({LlmMessage::user(QStringLiteral("hi"))}));
    // 20000 text events and one completion: pieces that arrive in the same read must not be
    // merged.
    ASSERT_EQ(events.size(), 20001u);
    EXPECT_EQ(joinedText(events, LlmStreamEvent::Type::Text), said.text.join(QString()));
    EXPECT_EQ(events.back().response.text, said.text.join(QString()));
}

TEST(LlmStreamMalformed, ALastEventWithoutItsBlankLineStillCounts) {
    // Google's form has no end marker: the body's end completes the reply.
    FakeLlmServer server;
    // The last line ends in a single newline, so no blank line closes its event; only the end of
    // the body can release it.
    server.enqueue(pathFor(LlmProvider::Google, true),
                   FakeLlmReply::sse({"data: {\"candidates\":[{\"content\":{\"parts\":[{\"text\":\"ok\"}]}}]}\n\n",
                                      "data: {\"candidates\":[{\"content\":{\"parts\":[{\"text\":\"!\"}]}}],"
                                      "\"usageMetadata\":{\"promptTokenCount\":3,\"candidatesTokenCount\":2,\"totalTokenCount\":5}}\n"}));
    auto client = builderFor(server, LlmProvider::Google).build();
    const auto events = collect(client->chatStream({LlmMessage::user(QStringLiteral("hi"))}));
    // The completion joins "ok" and "!" to "ok!". The two empty fields between the bars are
    // thinking and calls, and the usage comes from the unclosed last event.
    EXPECT_EQ(describe(events), (QStringList{QStringLiteral("text:ok"), QStringLiteral("text:!"),
                                             QStringLiteral("done:ok!|||LlmUsage(prompt: 3, completion: 2, total: 5, reasoning: null)")}));
}

} // namespace
} // namespace zorv::pilot::testing
