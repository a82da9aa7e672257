/*
 * Cuts a streamed reply into lines, whatever the byte boundaries, and turns them into events for
 * the caller. Bytes go in through feed(), whole lines reach the virtual line(), and for
 * server-sent events a blank line then passes the gathered fields on to event(). The add methods
 * both emit a piece and store it, so that complete() can build the full response from the same
 * state and close the decoder. finish() has to follow the last feed(), as it reads a tail that has
 * no line end. The rest picks the wire form of a provider and holds small JSON helpers.
 */
#include "llm/llm_wire_format.h"
#include "zorvline_shared/outside_json.h"

#include <QRandomGenerator>

namespace zorv::pilot {

void LlmStreamDecoder::feed(QByteArrayView bytes, std::vector<LlmStreamEvent> &out) {
    if (_complete)
        return;
    // Lines that lie whole inside `bytes` are read in place; only an unfinished tail is kept.
    qsizetype start = 0;
    // A line begun in an earlier call is ended first: fed "data: a" and then "b\nda", the decoder
    // reads the line "data: ab" and keeps "da".
    if (!_pending.isEmpty()) {
        const qsizetype end = bytes.indexOf('\n');
        if (end < 0) {
            _pending.append(bytes);
            return;
        }
        _pending.append(bytes.first(end));
        // Emptied before line() runs, so that a throw from there leaves no old bytes behind;
        // `whole` keeps the bytes alive that the view points into.
        const QByteArray whole = std::exchange(_pending, QByteArray());
        QByteArrayView view(whole);
        if (view.endsWith('\r'))
            view.chop(1);
        line(view, out);
        start = end + 1;
    }
    // line() may append the completion, and the lines after it in the same bytes are then left
    // unread.
    while (start < bytes.size() && !_complete) {
        const qsizetype end = bytes.indexOf('\n', start);
        if (end < 0) {
            _pending = bytes.sliced(start).toByteArray();
            return;
        }
        QByteArrayView view = bytes.sliced(start, end - start);
        if (view.endsWith('\r'))
            view.chop(1);
        line(view, out);
        start = end + 1;
    }
}

void LlmStreamDecoder::finish(std::vector<LlmStreamEvent> &out) {
    // A last line without its line end still counts.
    if (!_pending.isEmpty() && !_complete) {
        const QByteArray rest = std::exchange(_pending, QByteArray());
        line(QByteArrayView(rest), out);
    }
}

void LlmSseDecoder::finish(std::vector<LlmStreamEvent> &out) {
    // The tail may be the last data line of the event, so it is read before the blank line below
    // closes that event.
    LlmStreamDecoder::finish(out);
    if (!_complete)
        line(QByteArrayView(), out); // an event that lacked its blank line
}

void LlmStreamDecoder::addText(const QString &piece, std::vector<LlmStreamEvent> &out) {
    if (piece.isEmpty())
        return;
    _text += piece;
    out.push_back(LlmStreamEvent::textPiece(piece));
}

void LlmStreamDecoder::addThinking(const QString &piece, std::vector<LlmStreamEvent> &out) {
    if (piece.isEmpty())
        return;
    _thinking += piece;
    out.push_back(LlmStreamEvent::thinkingPiece(piece));
}

void LlmStreamDecoder::addToolPiece(LlmToolCall piece, std::vector<LlmStreamEvent> &out) {
    // Stored before the move in the next line, which may empty `piece`. The event carries the
    // fragment alone; the joined call comes with the completion.
    _calls.add(piece);
    out.push_back(LlmStreamEvent::toolCallPiece(std::move(piece)));
}

void LlmStreamDecoder::complete(std::vector<LlmStreamEvent> &out) {
    // A second call does nothing, so a stream yields one completion at most.
    if (_complete)
        return;
    _complete = true;
    LlmChatResponse response;
    if (!_text.isEmpty())
        response.text = _text;
    if (!_thinking.isEmpty())
        response.thinking = _thinking;
    QList<LlmToolCall> calls = _calls.completedCalls();
    // A call that came without arguments gets "{}", so that a reader of the arguments finds valid
    // JSON.
    for (auto &call : calls)
        if (call.arguments.trimmed().isEmpty())
            call.arguments = QStringLiteral("{}");
    if (!calls.isEmpty())
        response.toolCalls = std::move(calls);
    response.usage = _usage;
    out.push_back(LlmStreamEvent::completion(std::move(response)));
}

void LlmSseDecoder::line(QByteArrayView line, std::vector<LlmStreamEvent> &out) {
    if (line.isEmpty()) {
        // An event without data is dropped together with its name, which would otherwise stick to
        // the next event. The fields are reset before event() is called, so they are empty for the
        // next event even if it throws.
        if (_hasData) {
            const QByteArray name = std::exchange(_name, QByteArray());
            const QByteArray data = std::exchange(_data, QByteArray());
            _hasData = false;
            event(name, data, out);
        } else {
            _name.clear();
        }
        return;
    }
    if (line.startsWith(':'))
        return; // a comment, used as a keep-alive
    const qsizetype colon = line.indexOf(':');
    const QByteArrayView field = colon < 0 ? line : line.first(colon);
    QByteArrayView value = colon < 0 ? QByteArrayView() : line.sliced(colon + 1);
    // One space belongs to the separator, further ones to the value: "data:  x" gives " x".
    if (value.startsWith(' '))
        value = value.sliced(1);
    if (field == "data") {
        // Several data lines make one payload: "data: a" and "data: b" give "a\nb".
        if (_hasData)
            _data.append('\n');
        _data.append(value);
        _hasData = true;
    } else if (field == "event") {
        _name = value.toByteArray();
    } else if (field != "id" && field != "retry") {
        throw LlmError::provider(QStringLiteral("malformed line in the streamed reply: ") +
                                 QString::fromUtf8(line.first(std::min<qsizetype>(line.size(), 200))));
    }
}

namespace wire {

QString madeUpCallId() {
    return QStringLiteral("call_") + QString::number(QRandomGenerator::global()->generate64(), 16);
}

Json argumentsObject(const QString &arguments) {
    if (arguments.trimmed().isEmpty())
        return Json::object();
    std::optional<Json> parsed = tryParseOutsideJson(arguments.toUtf8());
    return parsed && parsed->is_object() ? std::move(*parsed) : Json::object();
}

QString reasoningOf(const LlmMessage &message) {
    const Json deepseek = message.extension(QStringLiteral("deepseek"));
    return stringOf(deepseek, "reasoning_content");
}

QString joinUrl(const QString &base, const QString &path) {
    QString joined = base;
    while (joined.endsWith(u'/'))
        joined.chop(1);
    return joined + path;
}

QString errorMessageOf(const Json &body) {
    if (!body.is_object())
        return {};
    // A null "error" counts as absent, so {"error": null, "message": "x"} gives "x".
    if (const Json *error = memberOf(body, "error")) {
        if (error->is_string())
            return QString::fromStdString(error->get<std::string>());
        const QString message = stringOf(*error, "message");
        if (!message.isEmpty())
            return message;
        return dump(*error);
    }
    return stringOf(body, "message");
}

LlmError providerErrorOf(const Json &body) {
    QString message = errorMessageOf(body);
    if (message.isEmpty())
        message = dump(body);
    return LlmError::provider(message, dump(body));
}

} // namespace wire

std::unique_ptr<LlmWireFormat> LlmWireFormat::forProvider(LlmProvider provider) {
    switch (provider) {
    case LlmProvider::OpenAi:
    case LlmProvider::DeepSeek:
        return makeOpenAiWireFormat();
    case LlmProvider::Anthropic:
        return makeAnthropicWireFormat();
    case LlmProvider::Ollama:
        return makeOllamaWireFormat();
    case LlmProvider::Google:
        return makeGoogleWireFormat();
    }
    return makeOpenAiWireFormat();
}

} // namespace zorv::pilot
