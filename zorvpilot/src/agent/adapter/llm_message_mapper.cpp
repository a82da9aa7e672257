/*
 * Turns a stored chat history into messages an LLM client can take, mending tool calls and tool
 * results that do not pair up. sanitizeForLlm walks the list once with a set of awaited call ids,
 * then hands its output to validateStrictSequence, which puts results right behind their call and
 * strips calls left without one. mergeConsecutiveToolResults folds runs of single results into
 * groups, and toLlmClientList converts messages through toLlmClient, with thinking stored under a
 * provider-specific key. These three steps do not call one another, so the caller picks the order;
 * input lists are not modified.
 */
#include "zorvpilot/agent/adapter/llm_message_mapper.h"

#include "zorvline_shared/json.h"
#include "zorvline_shared/ordered_map.h"
#include "zorvpilot/utils/logger.h"

#include <QHash>
#include <QUuid>

#include <algorithm>
#include <map>

namespace zorv::pilot {
namespace {

const Logger &mapperLog() {
    static const Logger logger(QStringLiteral("LlmMessageMapper"));
    return logger;
}

// Missing, empty and whitespace-only text count alike, so content of two spaces is handled as if
// the message had none.
bool isBlank(const std::optional<QString> &text) { return !text || text->trimmed().isEmpty(); }
// A tool message has two forms: one result held in the message's own fields, or a group held in
// toolResults. This picks the first form.
bool isSingleToolResult(const ChatMessage &m) { return m.role == MessageRole::tool && !m.isToolResultGroup(); }
// An empty toolCalls list fails this test, so code behind it may dereference toolCalls and count
// on at least one call.
bool hasCalls(const ChatMessage &m) { return m.role == MessageRole::assistant && m.toolCalls && !m.toolCalls->isEmpty(); }

// The limit does not include the dots: with max 60, a text of 61 characters comes back as 60
// characters plus "...", 63 in total.
QString cut(const QString &text, int max) { return text.size() <= max ? text : text.left(max) + QStringLiteral("..."); }

// Strings are taken raw because dump() would quote and escape them; other values appear as JSON
// text.
QString valueText(const Json &value) {
    if (value.is_string())
        return value.get<QString>();
    return QString::fromStdString(value.dump());
}

// The note replaces the removed calls with readable text, so the model still sees what was called
// and is told not to repeat it. Existing content stays in front, separated by a newline; blank
// content gives way to the note alone.
QString repairNote(const std::optional<QString> &content, const QList<ToolCall> &removed) {
    QStringList descriptions;
    for (const ToolCall &call : removed)
        descriptions << LlmMessageMapper::describeToolCall(call);
    const QString note = QStringLiteral("[已调用工具: ") + descriptions.join(QStringLiteral("; ")) +
                         QStringLiteral("，但结果因消息序列修复被移除，请勿重复调用]");
    return isBlank(content) ? note : *content + u'\n' + note;
}

// Needs a message that passes hasCalls, since toolCalls is dereferenced without a test.
ChatMessage stripped(const ChatMessage &message) {
    ChatMessageChanges changes;
    changes.clearToolCalls = true;
    changes.type = QStringLiteral("text");
    changes.content = repairNote(message.content, *message.toolCalls);
    return message.copyWith(changes);
}

void stripAssistantToolCallsAt(QList<ChatMessage> &list, qsizetype index) {
    if (index < 0 || index >= list.size() || !hasCalls(list[index]))
        return;
    list[index] = stripped(list[index]);
}

// Walks back to the nearest assistant message that still has calls and strips all of them,
// answered ones included. If it called a and b and only a got a result, both calls go, and
// validateStrictSequence later drops the result of a as an orphan.
void stripLastAssistantToolCalls(QList<ChatMessage> &list) {
    for (qsizetype i = list.size() - 1; i >= 0; --i)
        if (hasCalls(list[i])) {
            list[i] = stripped(list[i]);
            return;
        }
}

// Takes out the calls whose id is in unmatched and keeps the rest in order. When none would
// remain, stripAssistantToolCallsAt does the work, so the message does not end up with an empty
// toolCalls list.
void stripUnmatchedToolCallsAt(QList<ChatMessage> &list, qsizetype index, const QSet<QString> &unmatched) {
    if (index < 0 || index >= list.size() || !hasCalls(list[index]))
        return;
    QList<ToolCall> kept, removed;
    for (const ToolCall &call : *list[index].toolCalls)
        (unmatched.contains(call.id) ? removed : kept).append(call);
    if (kept.isEmpty()) {
        stripAssistantToolCallsAt(list, index);
        return;
    }
    ChatMessageChanges changes;
    changes.toolCalls = kept;
    changes.content = repairNote(std::nullopt, removed);
    list[index] = list[index].copyWith(changes);
}

// Carries over id, employee, device and creation time, so a trimmed group still stands for the
// same stored message.
ChatMessage rebuiltGroup(const ChatMessage &source, QList<ToolResult> results) {
    return ChatMessage::toolResultGroup(source.employeeId, source.id, std::move(results), source.createdAt,
                                        source.deviceId);
}

// Call it only after hasCalls. Repeated ids stay repeated; callers that need them unique pass them
// through OrderedIds.
QStringList callIds(const ChatMessage &m) {
    QStringList ids;
    for (const ToolCall &call : *m.toolCalls)
        ids << call.id;
    return ids;
}

// The position in this list equals ToolResultInfo::resultIndex. A single result gives one entry,
// at index 0, even when its id is missing.
QStringList resultIds(const ChatMessage &m) {
    QStringList ids;
    if (m.isToolResultGroup()) {
        for (const ToolResult &r : *m.toolResults)
            ids << r.toolCallId;
    } else {
        ids << m.toolCallId.value_or(QString());
    }
    return ids;
}

// An insertion-ordered set of ids.
struct OrderedIds {
    // Both fields hold the same ids and must change together: members answers lookups, while order
    // supplies the stable sequence that a QSet does not have.
    QStringList order;
    QSet<QString> members;
    void add(const QString &id) {
        if (!members.contains(id)) {
            members.insert(id);
            order << id;
        }
    }
    void remove(const QString &id) {
        if (members.remove(id))
            order.removeOne(id);
    }
    bool isEmpty() const { return order.isEmpty(); }
    void clear() {
        order.clear();
        members.clear();
    }
};

// Locates one result: the message it sits in and its place in that message's group, or 0 for a
// single result.
struct ToolResultInfo {
    QString toolCallId;
    qsizetype messageIndex = 0;
    qsizetype resultIndex = 0;
    // Built from the position, not the id, because an id may occur more than once in a history.
    // The second result of message 4 has the key "4:1"; validateStrictSequence builds the same
    // format by hand, so the two must stay in step.
    QString key() const { return QString::number(messageIndex) + u':' + QString::number(resultIndex); }
};

// Claims the given results and returns the messages that carry them. Results from one message are
// gathered into one output message, and the messages follow the order in which infos first names
// them. Keys already in consumed are passed over, so a result is not emitted twice.
QList<ChatMessage> consumeToolResultInfos(const QList<ToolResultInfo> &infos, QSet<QString> &consumed,
                                          const QList<ChatMessage> &messages) {
    QList<qsizetype> order;
    std::map<qsizetype, QList<ToolResultInfo>> filed;
    for (const ToolResultInfo &info : infos) {
        if (consumed.contains(info.key()))
            continue;
        consumed.insert(info.key());
        if (!filed.count(info.messageIndex))
            order << info.messageIndex;
        filed[info.messageIndex].append(info);
    }
    QList<ChatMessage> out;
    for (qsizetype index : order) {
        const ChatMessage &source = messages[index];
        if (!source.isToolResultGroup()) {
            out << source;
            continue;
        }
        QList<ToolResult> results;
        // Results follow the order of infos, which is that of the calls. With calls a, b and a
        // group at message 3 holding b, a, the infos are 3:1 then 3:0, and the rebuilt group reads
        // a, b.
        for (const ToolResultInfo &info : filed[index])
            results << source.toolResults->at(info.resultIndex);
        if (!results.isEmpty())
            out << rebuiltGroup(source, results);
    }
    return out;
}

// Rebuilds the list so that the results of an assistant message stand directly behind it, wherever
// they stood further down. Calls without a result are stripped with a note, results without a call
// are dropped, and other messages keep their relative order.
QList<ChatMessage> validateStrictSequence(const QList<ChatMessage> &messages) {
    // Filled before the main walk so that a call can find results that come later. Entries under
    // one id are in message order, so the first unclaimed one is the earliest.
    QHash<QString, QList<ToolResultInfo>> byId;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const ChatMessage &m = messages[i];
        if (m.isToolResultGroup()) {
            for (qsizetype j = 0; j < m.toolResults->size(); ++j)
                byId[m.toolResults->at(j).toolCallId].append({m.toolResults->at(j).toolCallId, i, j});
        } else if (m.role == MessageRole::tool) {
            const QString id = m.toolCallId.value_or(QString());
            byId[id].append({id, i, 0});
        }
    }
    QList<ChatMessage> out;
    QSet<QString> matchedIds;
    QSet<QString> consumed;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const ChatMessage &m = messages[i];
        if (hasCalls(m)) {
            OrderedIds ids;
            for (const QString &id : callIds(m))
                ids.add(id);
            QList<ToolResultInfo> matching;
            QStringList matched, unmatched;
            // One result per call: a model that reuses an id in a later round has a later
            // result for it, which belongs behind that later call.
            for (const QString &id : ids.order) {
                bool any = false;
                // Take call a, result a, call a, result a at indexes 0 to 3. The first call claims
                // 1:0; at index 2 that key is consumed, so the second call moves on to 3:0.
                for (const ToolResultInfo &info : byId.value(id))
                    if (!consumed.contains(info.key())) {
                        matching << info;
                        any = true;
                        break;
                    }
                (any ? matched : unmatched) << id;
            }
            if (unmatched.isEmpty()) {
                out << m;
                out << consumeToolResultInfos(matching, consumed, messages);
            } else if (!matched.isEmpty()) {
                mapperLog().warn(QStringLiteral("_validateStrictSequence: assistant(toolCalls) 部分未匹配 matched=") +
                                 LlmMessageMapper::setText(matched) + QStringLiteral(", unmatched=") +
                                 LlmMessageMapper::setText(unmatched) + QStringLiteral("，strip 未匹配的 toolCalls"));
                out << m;
                // The message was just appended, hence the last index. At least one id matched
                // here, so some calls are kept.
                stripUnmatchedToolCallsAt(out, out.size() - 1, QSet<QString>(unmatched.begin(), unmatched.end()));
                out << consumeToolResultInfos(matching, consumed, messages);
            } else {
                mapperLog().warn(QStringLiteral("_validateStrictSequence: assistant(toolCalls) 全部未匹配 tool_use_ids=") +
                                 LlmMessageMapper::setText(ids.order) + QStringLiteral("，strip 所有 toolCalls"));
                out << m;
                stripAssistantToolCallsAt(out, out.size() - 1);
            }
            for (const QString &id : matched)
                matchedIds.insert(id);
        } else if (m.role == MessageRole::tool) {
            QStringList keys;
            const QStringList ids = resultIds(m);
            for (qsizetype j = 0; j < ids.size(); ++j)
                keys << QString::number(i) + u':' + QString::number(j);
            // True when calls further up have already pulled in the whole message; emitting it
            // again would duplicate the results.
            bool allConsumed = true;
            for (const QString &key : keys)
                allConsumed = allConsumed && consumed.contains(key);
            if (allConsumed)
                continue;
            // From here on the message is dropped, whether or not it is logged. Marking its keys
            // also stops a later call from claiming a result that stood before it.
            for (const QString &key : keys)
                consumed.insert(key);
            // Decides only about the warning. If a group holds two results for a, the call takes
            // the first; the second is left over, but a is in matchedIds, so it goes without a log
            // line.
            bool answered = false;
            for (const QString &id : ids)
                answered = answered || matchedIds.contains(id);
            if (!answered)
                mapperLog().warn(QStringLiteral("_validateStrictSequence: 丢弃孤立 tool_result tool_use_ids=") +
                                 LlmMessageMapper::setText(ids) + QStringLiteral("（无匹配的 assistant(toolCalls)）"));
        } else {
            out << m;
        }
    }
    return out;
}

// Anthropic gets the thinking as a content block under "anthropic". Any other provider, and no
// provider at all, gets it as reasoning_content under "deepseek", because an empty optional does
// not compare equal to Anthropic.
LlmMessage withThinking(LlmMessage message, const QString &thinking, std::optional<LlmProvider> provider) {
    if (provider == LlmProvider::Anthropic) {
        Json block = Json::object();
        block["type"] = "thinking";
        block["thinking"] = thinking;
        Json value = Json::object();
        value["contentBlocks"] = Json::array({block});
        return message.withExtension(QStringLiteral("anthropic"), value);
    }
    Json value = Json::object();
    value["reasoning_content"] = thinking;
    return message.withExtension(QStringLiteral("deepseek"), value);
}

LlmMessage attachThinking(LlmMessage message, const ChatMessage &source, std::optional<LlmProvider> provider) {
    if (source.thinking && !source.thinking->isEmpty())
        return withThinking(std::move(message), *source.thinking, provider);
    return message;
}

LlmMessage assistantWithThinking(const ChatMessage &m, std::optional<LlmProvider> provider) {
    // Blank content becomes a single space, so a message that has only thinking does not go out
    // with empty text.
    const QString content = isBlank(m.content) ? QStringLiteral(" ") : *m.content;
    return attachThinking(LlmMessage::assistant(content), m, provider);
}

// Wraps the output in a one-key JSON object whose key tells success from failure: "ok" becomes
// {"result":"ok"}, or {"error":"ok"} when isError is set.
QString resultArguments(const QString &content, bool isError) {
    Json map = Json::object();
    map[isError ? "error" : "result"] = content;
    return QString::fromStdString(map.dump());
}

} // namespace

QString LlmMessageMapper::setText(const QStringList &ids) { return u'{' + ids.join(QStringLiteral(", ")) + u'}'; }
QString LlmMessageMapper::listText(const QStringList &ids) { return u'[' + ids.join(QStringLiteral(", ")) + u']'; }

// Gives a short text for notes and logs. A negative valueLimit leaves values uncut, and arguments
// that are not an object yield just "name()".
QString LlmMessageMapper::describeToolCall(const ToolCall &call, int valueLimit) {
    QStringList pairs;
    int count = 0;
    if (call.arguments.is_object()) {
        // count runs over the whole object though only three pairs are kept, because the suffix
        // needs the total: five arguments give "name(a=1, b=2, c=3, ...(共5个参数))".
        for (auto it = call.arguments.begin(); it != call.arguments.end(); ++it, ++count)
            if (count < 3)
                pairs << QString::fromStdString(it.key()) + u'=' +
                         (valueLimit < 0 ? valueText(it.value()) : cut(valueText(it.value()), valueLimit));
    }
    QString text = pairs.join(QStringLiteral(", "));
    if (count > 3)
        text += QStringLiteral(", ...(共%1个参数)").arg(count);
    return call.name + u'(' + text + u')';
}

// Replaces each unbroken run of single results with one group, even when the run has only one
// entry. Groups already in the list pass through unchanged and end a run like any other message.
QList<ChatMessage> LlmMessageMapper::mergeConsecutiveToolResults(const QList<ChatMessage> &messages) {
    if (messages.isEmpty() || std::none_of(messages.begin(), messages.end(), isSingleToolResult))
        return messages; // nothing to merge: the list is shared, not copied
    QList<ChatMessage> out;
    out.reserve(messages.size());
    std::optional<QList<ToolResult>> pending;
    auto flush = [&] {
        if (!pending)
            return;
        // The group has no stored counterpart: it gets a fresh id, an empty employee id and the
        // current time, and the ids of the merged messages are not kept.
        const QString id = QStringLiteral("merged_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        out << ChatMessage::toolResultGroup(QString(), id, *pending, Moment::now());
        pending.reset();
    };
    for (const ChatMessage &m : messages) {
        if (isSingleToolResult(m)) {
            if (!pending)
                pending.emplace();
            pending->append(ToolResult{m.toolCallId.value_or(QString()), m.content.value_or(QString()), m.isError(),
                                       m.toolName});
            continue;
        }
        // The pending group must go out before m, or the results would land behind the message
        // that followed them.
        flush();
        out << m;
    }
    // A run that reaches the end of the list has no following message to flush it.
    flush();
    return out;
}

// The first pass keeps expected, the ids of calls still waiting for a result. Outside cross-turn
// mode, a new call or a non-tool message that arrives while ids are waiting strips the last calls;
// in cross-turn mode they keep waiting.
QList<ChatMessage> LlmMessageMapper::sanitizeForLlm(const QList<ChatMessage> &messages, bool strictMode,
                                                    const std::optional<QSet<QString>> &knownToolCallIds) {
    if (messages.isEmpty())
        return messages;
    // Strict mode wins over known ids, and an empty set counts as none given.
    const bool crossTurn = !strictMode && knownToolCallIds && !knownToolCallIds->isEmpty();
    const QString strictText = strictMode ? QStringLiteral("true") : QStringLiteral("false");
    OrderedIds expected;
    QList<ChatMessage> out;
    // A known id only gets a result through this pass; validateStrictSequence still looks for the
    // call itself in the list.
    auto matches = [&](const QString &id) {
        return expected.members.contains(id) || (crossTurn && knownToolCallIds->contains(id));
    };
    for (const ChatMessage &m : messages) {
        if (hasCalls(m)) {
            if (!expected.isEmpty()) {
                if (crossTurn) {
                    mapperLog().debug(QStringLiteral("sanitizeForLlm: 跨轮次模式，保留之前未匹配的 expectedIds=") +
                                      setText(expected.order) + QStringLiteral(", 新增 toolCallIds=") +
                                      setText(callIds(m)));
                } else {
                    mapperLog().warn(QStringLiteral("sanitizeForLlm: 新 assistant(toolCalls) 但有未匹配的 expectedIds=") +
                                     setText(expected.order) + QStringLiteral(", 新 toolCallIds=") + setText(callIds(m)) +
                                     QStringLiteral(", strictMode=") + strictText +
                                     QStringLiteral(", 触发 _stripLastAssistantToolCalls"));
                    // Must run before m is appended: the search goes backwards, and with m already
                    // in out it would strip the new calls instead of the unanswered ones.
                    stripLastAssistantToolCalls(out);
                    expected.clear();
                }
            }
            for (const QString &id : callIds(m))
                expected.add(id);
            out << m;
        } else if (isSingleToolResult(m)) {
            const QString id = m.toolCallId.value_or(QString());
            if (!id.isEmpty() && matches(id)) {
                // Once the id is removed, a second single result for it is dropped as an orphan,
                // unless cross-turn mode knows the id.
                expected.remove(id);
                out << m;
            } else {
                mapperLog().warn(QStringLiteral("sanitizeForLlm: 丢弃孤立 tool result (toolCallId=") + id + u')');
            }
        } else if (m.role == MessageRole::tool) {
            QList<ToolResult> kept;
            // Matching and removal are separate loops so that two results with one id in the same
            // group are judged alike; validateStrictSequence then keeps one per call.
            for (const ToolResult &r : *m.toolResults)
                if (matches(r.toolCallId))
                    kept << r;
            for (const ToolResult &r : kept)
                expected.remove(r.toolCallId);
            if (kept.isEmpty()) {
                mapperLog().warn(QStringLiteral("sanitizeForLlm: 丢弃孤立 tool result group (无匹配 toolCallId)"));
            } else if (kept.size() == m.toolResults->size()) {
                out << m;
            } else {
                mapperLog().warn(QStringLiteral("sanitizeForLlm: 部分 tool result 孤立，保留 %1/%2 条")
                                     .arg(kept.size())
                                     .arg(m.toolResults->size()));
                out << rebuiltGroup(m, kept);
            }
        } else {
            if (!expected.isEmpty()) {
                const QString role = messageRoleName(m.role);
                if (crossTurn) {
                    mapperLog().debug(QStringLiteral("sanitizeForLlm: 跨轮次模式，遇到 ") + role +
                                      QStringLiteral(" 消息时保留未匹配的 expectedIds=") + setText(expected.order));
                } else {
                    mapperLog().warn(QStringLiteral("sanitizeForLlm: 遇到 ") + role +
                                     QStringLiteral(" 消息但有未匹配的 toolCallIds=") + setText(expected.order) +
                                     QStringLiteral(", msgId=") + m.id + QStringLiteral(", content=") +
                                     cut(m.content.value_or(QString()), 60) + QStringLiteral(", strictMode=") +
                                     strictText + QStringLiteral(", 触发 _stripLastAssistantToolCalls"));
                    stripLastAssistantToolCalls(out);
                    expected.clear();
                }
            }
            out << m;
        }
    }
    // Cross-turn mode leaves open calls to validateStrictSequence, which searches the whole list.
    // Call a, user text, result a thus comes out as call a, result a, user text, whereas the other
    // mode strips the call at the user text.
    if (!expected.isEmpty() && !crossTurn) {
        mapperLog().warn(QStringLiteral("sanitizeForLlm: 序列末尾仍有未匹配的 toolCallIds=") + setText(expected.order) +
                         QStringLiteral(", 总消息数=%1").arg(messages.size()) + QStringLiteral(", strictMode=") +
                         strictText + QStringLiteral(", 触发 _stripLastAssistantToolCalls"));
        stripLastAssistantToolCalls(out);
    }
    return validateStrictSequence(out);
}

// The output can be shorter than the input, so indexes of the two lists need not line up.
QList<LlmMessage> LlmMessageMapper::toLlmClientList(const QList<ChatMessage> &messages,
                                                    std::optional<LlmProvider> provider) {
    QList<LlmMessage> out;
    out.reserve(messages.size());
    for (const ChatMessage &m : messages) {
        if (m.role == MessageRole::assistant) {
            const bool calls = m.toolCalls && !m.toolCalls->isEmpty();
            // An assistant message is skipped only if it has no text, no calls, no complete
            // single-call pair of toolCallId and toolName, and no thinking. One with thinking
            // alone is kept and gets a space as content.
            if (isBlank(m.content) && !calls && (!m.toolCallId || !m.toolName) && isBlank(m.thinking)) {
                mapperLog().warn(QStringLiteral("toLlmClientList: 跳过空 assistant 消息 (id=") + m.id + u')');
                continue;
            }
            if (!isBlank(m.thinking))
                mapperLog().debug(QStringLiteral("toLlmClientList: assistant 消息有 thinking (%1 chars), hasContent=")
                                      .arg(m.thinking->size()) +
                                  (isBlank(m.content) ? QStringLiteral("false") : QStringLiteral("true")) +
                                  QStringLiteral(", hasToolCalls=") +
                                  (calls ? QStringLiteral("true") : QStringLiteral("false")) +
                                  QStringLiteral(", provider=") +
                                  (provider ? llmProviderName(*provider) : QStringLiteral("null")));
        }
        out << toLlmClient(m, provider);
    }
    return out;
}

// User, system and tool messages return from inside the switch; only assistant messages reach the
// code below it, which tries toolCalls first, then the single-call fields, then plain text.
LlmMessage LlmMessageMapper::toLlmClient(const ChatMessage &m, std::optional<LlmProvider> provider) {
    switch (m.role) {
    case MessageRole::user:
        return LlmMessage::user(m.content.value_or(QString()));
    case MessageRole::system:
        return LlmMessage::system(m.content.value_or(QString()));
    case MessageRole::tool: {
        QList<LlmToolCall> calls;
        if (m.isToolResultGroup()) {
            QStringList contents;
            for (const ToolResult &r : *m.toolResults) {
                contents << r.content;
                LlmToolCall call;
                call.id = r.toolCallId;
                call.name = r.name && !r.name->isEmpty() ? *r.name : QStringLiteral("unknown");
                call.arguments = resultArguments(r.content, r.isError);
                calls << call;
            }
            // The group travels twice: per result as JSON in the calls, and as one text with the
            // contents joined by newlines.
            return LlmMessage::toolResult(calls, contents.join(u'\n'));
        }
        LlmToolCall call;
        call.id = m.toolCallId.value_or(QString());
        call.name = m.toolName && !m.toolName->isEmpty() ? *m.toolName : QStringLiteral("unknown");
        call.arguments = resultArguments(m.content.value_or(QString()), m.isError());
        return LlmMessage::toolResult({call}, m.content.value_or(QString()));
    }
    case MessageRole::assistant:
        break;
    }
    if (m.toolCalls && !m.toolCalls->isEmpty()) {
        QList<LlmToolCall> calls;
        for (const ToolCall &c : *m.toolCalls) {
            // Calls with a blank name are left out one by one: of "" and "read", only "read" is
            // sent. If none is left, the message falls back to plain text below.
            if (c.name.trimmed().isEmpty())
                continue;
            LlmToolCall call;
            call.id = c.id;
            call.name = c.name;
            call.arguments = QString::fromStdString(c.arguments.dump());
            calls << call;
        }
        if (!calls.isEmpty())
            return attachThinking(LlmMessage::toolUse(calls, m.content.value_or(QString())), m, provider);
        mapperLog().warn(QStringLiteral("toLlmClient: assistant 消息的所有 toolCall name 为空，降级为纯文本 (id=") + m.id + u')');
        return assistantWithThinking(m, provider);
    }
    // Here the message itself describes one call. Missing arguments become "{}", so the field
    // still holds valid JSON, and a blank name falls through to plain text.
    if (m.toolCallId && m.toolName) {
        if (!m.toolName->trimmed().isEmpty()) {
            LlmToolCall call;
            call.id = *m.toolCallId;
            call.name = *m.toolName;
            call.arguments = m.toolArguments ? QString::fromStdString(m.toolArguments->dump()) : QStringLiteral("{}");
            return attachThinking(LlmMessage::toolUse({call}, m.content.value_or(QString())), m, provider);
        }
        mapperLog().warn(QStringLiteral("toLlmClient: 单工具调用的 toolName 为空，降级为纯文本 (id=") + m.id + u')');
    }
    return assistantWithThinking(m, provider);
}

} // namespace zorv::pilot
