#pragma once
// The wire forms of the providers: how a request is written, how a whole reply is read,
// and how a streamed reply (SSE or NDJSON, split anywhere) is turned into events.
#include "llm/llm_http_exchange.h"
#include "zorvpilot/llm/llm_chat_client.h"
#include "zorvpilot/llm/llm_tool_call_aggregator.h"
#include "zorvpilot/llm/llm_types.h"

#include <QByteArray>
#include <QByteArrayView>

#include <memory>
#include <vector>

namespace zorv::pilot {

// Reads a streamed body line by line, whatever the byte boundaries of the pieces fed.
class LlmStreamDecoder {
public:
    virtual ~LlmStreamDecoder() = default;

    // Takes the next bytes of the body and appends the events they complete. A line that
    // cannot be read, or an error that the provider sends inside the stream, throws a
    // provider LlmError after the events of the lines before it were appended.
    void feed(QByteArrayView bytes, std::vector<LlmStreamEvent> &out);
    // The body has ended: a form without an end marker appends its completion now.
    virtual void finish(std::vector<LlmStreamEvent> &out);
    // The end marker came and the completion was appended; later lines are ignored.
    bool isComplete() const { return _complete; }

protected:
    // One whole line, without its line end.
    virtual void line(QByteArrayView line, std::vector<LlmStreamEvent> &out) = 0;

    void addText(const QString &piece, std::vector<LlmStreamEvent> &out);
    void addThinking(const QString &piece, std::vector<LlmStreamEvent> &out);
    void addToolPiece(LlmToolCall piece, std::vector<LlmStreamEvent> &out);
    void complete(std::vector<LlmStreamEvent> &out);

    QString _text;
    QString _thinking;
    LlmToolCallAggregator _calls;
    std::optional<LlmUsage> _usage;
    bool _complete = false;

private:
    QByteArray _pending; // bytes of a line not ended yet
};

// Server-sent events: "event:" and "data:" fields up to a blank line.
class LlmSseDecoder : public LlmStreamDecoder {
public:
    void finish(std::vector<LlmStreamEvent> &out) override;

protected:
    void line(QByteArrayView line, std::vector<LlmStreamEvent> &out) final;
    // One whole event; `name` is empty when the event had no "event:" field.
    virtual void event(const QByteArray &name, const QByteArray &data, std::vector<LlmStreamEvent> &out) = 0;

private:
    QByteArray _name;
    QByteArray _data;
    bool _hasData = false;
};

class LlmWireFormat {
public:
    virtual ~LlmWireFormat() = default;
    virtual LlmHttpRequest request(const LlmClientSettings &settings, const QList<LlmMessage> &messages,
                                   const std::optional<QList<LlmTool>> &tools, bool stream) const = 0;
    // Throws a provider LlmError when the body holds an error or is not a reply.
    virtual LlmChatResponse parseResponse(const Json &body) const = 0;
    virtual std::unique_ptr<LlmStreamDecoder> streamDecoder() const = 0;

    static std::unique_ptr<LlmWireFormat> forProvider(LlmProvider provider);
};

std::unique_ptr<LlmWireFormat> makeOpenAiWireFormat();
std::unique_ptr<LlmWireFormat> makeAnthropicWireFormat();
std::unique_ptr<LlmWireFormat> makeOllamaWireFormat();
std::unique_ptr<LlmWireFormat> makeGoogleWireFormat();

// Small JSON helpers of the wire forms.
namespace wire {
inline std::string text(const QString &value) { return value.toStdString(); }
// The string member `key` of an object, or the empty text.
inline QString stringOf(const Json &object, const char *key) {
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get_ref<const std::string &>()) : QString();
}
// The member `key` when it is there and not null.
inline const Json *memberOf(const Json &object, const char *key) {
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}
inline std::optional<qint64> countOf(const Json &object, const char *key) {
    const Json *value = memberOf(object, key);
    if (value && value->is_number())
        return value->get<qint64>();
    return std::nullopt;
}
inline QString dump(const Json &value) { return QString::fromStdString(value.dump()); }
// Tool-call arguments as an object for the forms that carry them as one; anything that
// is not a JSON object becomes an empty one.
Json argumentsObject(const QString &arguments);
// The reasoning text that an assistant message carries in its "deepseek" extension.
QString reasoningOf(const LlmMessage &message);
// `base` without trailing "/" followed by `path` (which starts with "/").
QString joinUrl(const QString &base, const QString &path);
// The provider's own text in an error body ({"error": {"message"}}, {"error": "..."}, {"message"}).
QString errorMessageOf(const Json &body);
// A provider error for an error object found inside a reply or a stream.
LlmError providerErrorOf(const Json &body);
// An id for a tool call that the provider sent without one: unique, so that calls of
// later rounds never take the id of an earlier one.
QString madeUpCallId();
// The token counts of an Anthropic "usage" object (cache reads and writes count as prompt).
LlmUsage anthropicUsageOf(const Json &usage);
} // namespace wire

} // namespace zorv::pilot
