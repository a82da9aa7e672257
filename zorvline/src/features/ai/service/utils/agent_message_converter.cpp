#include "features/ai/service/utils/agent_message_converter.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/outside_json.h"

#include <QStringList>

#include <QHash>
#include <vector>

namespace zorv {

namespace {

const QString kTag = QStringLiteral("[AgentMessageConverter");

void line(const QString &text) { LogUtil::print(kTag + text); }

// Agent times are UTC instants; the App's messages hold local ones.
Moment toLocal(const Moment &m) { return m.toLocal(); }

bool isTrue(const std::optional<Json> &meta, const char *key) {
    return meta && meta->is_object() && meta->contains(key) && (*meta)[key].is_boolean() && (*meta)[key].get<bool>();
}

// Keeps insertion order, as the console lines show the maps; removal leaves a gap.
template <typename V> class MessageOrderedMap {
public:
    V *find(const QString &key) {
        const auto it = _index.constFind(key);
        return it == _index.constEnd() ? nullptr : &_items[*it].value;
    }
    void set(const QString &key, V value) {
        if (V *v = find(key)) {
            *v = std::move(value);
            return;
        }
        _index.insert(key, _items.size());
        _items.push_back(Item{key, std::move(value), true});
    }
    void remove(const QString &key) {
        const auto it = _index.constFind(key);
        if (it == _index.constEnd())
            return;
        _items[*it].alive = false;
        _index.erase(it);
    }
    void clear() {
        _items.clear();
        _index.clear();
    }
    qsizetype size() const { return _index.size(); }
    bool empty() const { return _index.isEmpty(); }
    template <typename F> void forEach(F f) const {
        for (const Item &item : _items)
            if (item.alive)
                f(item.key, item.value);
    }

private:
    struct Item {
        QString key;
        V value;
        bool alive;
    };
    std::vector<Item> _items;
    QHash<QString, size_t> _index;
};

struct WaitingCall {
    QString id;
    QString name;
    Json arguments;
};

const char *statusName(MessageProcessingStatus s) {
    switch (s) {
    case MessageProcessingStatus::none: return "none";
    case MessageProcessingStatus::queued: return "queued";
    case MessageProcessingStatus::processing: return "processing";
    case MessageProcessingStatus::completed: return "completed";
    case MessageProcessingStatus::failed: return "failed";
    case MessageProcessingStatus::interrupted: return "interrupted";
    case MessageProcessingStatus::revoked: return "revoked";
    case MessageProcessingStatus::retrying: return "retrying";
    case MessageProcessingStatus::exhausted: return "exhausted";
    }
    return "none";
}

// The retry fields of a user or assistant message, read from its metadata.
void applyRetry(ChatMessage &m, const std::optional<Json> &meta) {
    if (!meta || !meta->is_object())
        return;
    const Json *progress = nullptr;
    if (meta->contains("retryProgress") && (*meta)["retryProgress"].is_object())
        progress = &(*meta)["retryProgress"];
    if (progress) {
        if (progress->contains("attempt") && (*progress)["attempt"].is_number())
            m.retryCount = int((*progress)["attempt"].get<double>());
        if (progress->contains("maxRetries") && (*progress)["maxRetries"].is_number())
            m.maxRetryCount = int((*progress)["maxRetries"].get<double>());
    }
    if (meta->contains("processingError") && (*meta)["processingError"].is_string() &&
        !(*meta)["processingError"].get<QString>().isEmpty())
        m.processingError = (*meta)["processingError"].get<QString>();
    else if (progress && progress->contains("error") && (*progress)["error"].is_string() &&
             !(*progress)["error"].get<QString>().isEmpty())
        m.processingError = (*progress)["error"].get<QString>();
}

// The grouped results of a tool message: a list of maps, or a text holding one.
QList<Json> groupedResults(const Json &value) {
    QList<Json> out;
    Json list;
    if (value.is_array()) {
        list = value;
    } else if (value.is_string()) {
        list = tryParseOutsideJson(value.get_ref<const std::string &>()).value_or(Json());
        if (!list.is_array())
            return {};
        for (const Json &e : list)
            if (!e.is_object())
                return {};
    } else {
        return {};
    }
    for (const Json &e : list)
        if (e.is_object())
            out.append(e);
    return out;
}

QString jsonAsText(const Json &v) {
    if (v.is_string())
        return v.get<QString>();
    return QString::fromStdString(v.dump());
}

} // namespace

MessageProcessingStatus AgentMessageConverter::mapStatus(const std::optional<QString> &agentStatus) {
    using S = MessageProcessingStatus;
    if (!agentStatus)
        return S::completed;
    static const QHash<QString, S> table{
        {QStringLiteral("queued"), S::queued},       {QStringLiteral("processing"), S::processing},
        {QStringLiteral("streaming"), S::processing}, {QStringLiteral("retrying"), S::retrying},
        {QStringLiteral("completed"), S::completed}, {QStringLiteral("failed"), S::failed},
        {QStringLiteral("sendFailed"), S::failed},   {QStringLiteral("interrupted"), S::interrupted},
        {QStringLiteral("revoked"), S::revoked},     {QStringLiteral("pending"), S::queued},
    };
    return table.value(*agentStatus, S::completed);
}

ConvertResult AgentMessageConverter::convert(const QList<pilot::AgentMessage> &agentMessages,
                                             const QSet<QString> &callingToolIds) const {
    ConvertResult result;
    QList<ChatMessage> &out = result.messages;
    ConvertStats &stats = result.stats;
    QSet<QString> seen;
    MessageOrderedMap<WaitingCall> waiting;
    MessageOrderedMap<MessageProcessingStatus> statuses;

    line(QStringLiteral("] convert: 输入 ") + QString::number(agentMessages.size()) + QStringLiteral(" 条 AgentMessage"));

    const auto textMessage = [](const pilot::AgentMessage &a, ChatMessageRole role, ChatMessageType type,
                                const QString &content) {
        ChatMessage m;
        m.id = a.id;
        m.role = role;
        m.type = type;
        m.content = content;
        m.metadata = a.metadata;
        m.processingStatus = mapStatus(a.status);
        applyRetry(m, a.metadata);
        m.createdAt = toLocal(a.createdAt);
        return m;
    };
    const auto resultMessage = [](const QString &id, const QString &name, bool failed) {
        ChatMessage m;
        m.id = id;
        m.role = ChatMessageRole::assistant;
        m.type = ChatMessageType::functionResult;
        m.content = (failed ? QStringLiteral("Function error: ") : QStringLiteral("Function result: ")) + name;
        m.functionName = name;
        return m;
    };
    const auto setStatus = [&](const QString &id, MessageProcessingStatus s) {
        if (MessageProcessingStatus *held = statuses.find(id))
            *held = s;
    };

    for (const pilot::AgentMessage &a : agentMessages) {
        const QString content = a.content.value_or(QString());
        if (a.role.isEmpty()) {
            line(QStringLiteral("] 跳过: role 为空, id=") + a.id);
            ++stats.skippedMessages;
            continue;
        }
        if (a.type == QLatin1String("file")) {
            line(QStringLiteral("] file: id=") + a.id + QStringLiteral(", role=") + a.role);
            if (seen.contains(a.id)) {
                ++stats.duplicateMessages;
                continue;
            }
            seen.insert(a.id);
            QString shown = content;
            if (a.metadata && a.metadata->is_object() && a.metadata->contains("fileName") &&
                (*a.metadata)["fileName"].is_string())
                shown = (*a.metadata)["fileName"].get<QString>();
            ChatMessage m;
            m.id = a.id;
            m.role = a.role == QLatin1String("assistant") ? ChatMessageRole::assistant : ChatMessageRole::user;
            m.type = ChatMessageType::file;
            m.content = QStringLiteral("[文件] ") + shown;
            m.metadata = a.metadata;
            m.processingStatus = MessageProcessingStatus::none;
            m.createdAt = toLocal(a.createdAt);
            out.append(std::move(m));
            ++stats.userMessages;
            continue;
        }
        if (a.role == QLatin1String("user")) {
            if (seen.contains(a.id)) {
                ++stats.duplicateMessages;
                continue;
            }
            seen.insert(a.id);
            out.append(textMessage(a, ChatMessageRole::user, ChatMessageType::text, content));
            ++stats.userMessages;
            continue;
        }
        if (a.role == QLatin1String("assistant")) {
            if (isTrue(a.metadata, "localToolCall")) {
                ++stats.skippedMessages;
                continue;
            }
            if (!content.isEmpty()) {
                if (seen.contains(a.id)) {
                    ++stats.duplicateMessages;
                    continue;
                }
                seen.insert(a.id);
                out.append(textMessage(a, ChatMessageRole::assistant,
                                       a.type == QLatin1String("error") ? ChatMessageType::error : ChatMessageType::text,
                                       content));
                ++stats.assistantMessages;
            }
            for (const pilot::ToolCall &call : a.toolCalls.value_or(QList<pilot::ToolCall>())) {
                const QString callMessageId = a.id + QStringLiteral("_call_") + call.id;
                if (seen.contains(callMessageId)) {
                    ++stats.duplicateMessages;
                    continue;
                }
                seen.insert(callMessageId);
                waiting.set(call.id, WaitingCall{call.id, call.name, call.arguments});
                statuses.set(call.id, MessageProcessingStatus::processing);
                ChatMessage m;
                m.id = callMessageId;
                m.role = ChatMessageRole::assistant;
                m.type = ChatMessageType::functionCall;
                m.content = QStringLiteral("Calling function: ") + call.name;
                m.functionName = call.name;
                m.functionArguments = QString::fromStdString(call.arguments.dump());
                m.metadata = Json{{"toolCallId", call.id}};
                m.processingStatus = MessageProcessingStatus::processing;
                m.createdAt = toLocal(a.createdAt);
                out.append(std::move(m));
                ++stats.assistantMessages;
            }
            continue;
        }
        if (a.role == QLatin1String("tool")) {
            if (a.toolCallId) {
                if (seen.contains(a.id)) {
                    ++stats.duplicateMessages;
                    continue;
                }
                seen.insert(a.id);
                const QString &callId = *a.toolCallId;
                QString name;
                if (const WaitingCall *w = waiting.find(callId); w && !w->name.isEmpty())
                    name = w->name;
                else
                    name = a.toolName.value_or(QStringLiteral("unknown"));
                const bool hasError = a.metadata && a.metadata->is_object() && a.metadata->contains("error");
                const bool failed = isTrue(a.metadata, "isError") || hasError;
                const auto status = failed ? MessageProcessingStatus::failed : MessageProcessingStatus::completed;
                setStatus(callId, status);
                ChatMessage m = resultMessage(a.id, name, failed);
                m.functionResult = content;
                Json meta{{"isError", failed}};
                if (hasError && (*a.metadata)["error"].is_string())
                    meta["errorMessage"] = (*a.metadata)["error"];
                meta["toolCallId"] = callId;
                m.metadata = std::move(meta);
                m.processingStatus = status;
                m.createdAt = toLocal(a.createdAt);
                out.append(std::move(m));
                ++stats.toolMessages;
                waiting.remove(callId);
                continue;
            }
            const bool hasResults = a.metadata && a.metadata->is_object() && a.metadata->contains("toolResults");
            if (!hasResults) {
                if (waiting.empty()) {
                    ++stats.skippedMessages;
                    continue;
                }
                waiting.forEach([&](const QString &id, const WaitingCall &w) {
                    setStatus(id, MessageProcessingStatus::completed);
                    const QString name = w.name.isEmpty() ? QStringLiteral("unknown") : w.name;
                    ChatMessage m = resultMessage(a.id + u'_' + id, name, false);
                    m.functionResult = content;
                    m.metadata = Json{{"toolCallId", id}};
                    m.processingStatus = MessageProcessingStatus::completed;
                    m.createdAt = toLocal(a.createdAt);
                    out.append(std::move(m));
                    ++stats.toolMessages;
                });
                waiting.clear();
                continue;
            }
            int unnamed = 0;
            for (const Json &r : groupedResults((*a.metadata)["toolResults"])) {
                std::optional<QString> callId;
                if (r.contains("toolCallId") && r["toolCallId"].is_string())
                    callId = r["toolCallId"].get<QString>();
                QString name = r.contains("name") && r["name"].is_string() ? r["name"].get<QString>()
                                                                          : QStringLiteral("unknown");
                if (callId)
                    if (const WaitingCall *w = waiting.find(*callId); w && !w->name.isEmpty())
                        name = w->name;
                std::optional<QString> text;
                if (r.contains("content") && !r["content"].is_null())
                    text = jsonAsText(r["content"]);
                const bool failed = r.contains("isError") && r["isError"].is_boolean() && r["isError"].get<bool>();
                const auto status = failed ? MessageProcessingStatus::failed : MessageProcessingStatus::completed;
                if (callId)
                    setStatus(*callId, status);
                // Results without an id are numbered so that their ids stay apart.
                const QString id = callId ? a.id + u'_' + *callId
                                          : a.id + QStringLiteral("_null_") + QString::number(++unnamed);
                ChatMessage m = resultMessage(id, name, failed);
                m.functionResult = text;
                Json meta{{"isError", failed}};
                if (callId)
                    meta["toolCallId"] = *callId;
                m.metadata = std::move(meta);
                m.processingStatus = status;
                m.createdAt = toLocal(a.createdAt);
                out.append(std::move(m));
                ++stats.toolMessages;
                if (callId)
                    waiting.remove(*callId);
            }
            continue;
        }
        ++stats.skippedMessages;
    }

    line(QStringLiteral("] 遍历完成: messages=") + QString::number(out.size()) + QStringLiteral(", toolCallsMap=") +
         QString::number(waiting.size()) + QStringLiteral(", skipped=") + QString::number(stats.skippedMessages) +
         QStringLiteral(", duplicates=") + QString::number(stats.duplicateMessages));

    if (!waiting.empty()) {
        std::vector<WaitingCall> lost;
        waiting.forEach([&](const QString &id, const WaitingCall &w) {
            if (!callingToolIds.contains(id))
                lost.push_back(w);
        });
        for (const WaitingCall &w : lost) {
            const QString name = w.name.isEmpty() ? QStringLiteral("unknown") : w.name;
            Moment time = Moment::now();
            for (const ChatMessage &m : std::as_const(out)) {
                if (m.type == ChatMessageType::functionCall && m.metadataText("toolCallId") == w.id) {
                    time = m.createdAt;
                    break;
                }
            }
            ChatMessage m = resultMessage(QStringLiteral("synthetic_result_") + w.id, name, false);
            m.functionResult = kLostResultText;
            m.metadata = Json{{"toolCallId", w.id}, {"resultLost", true}};
            m.processingStatus = MessageProcessingStatus::completed;
            m.createdAt = time;
            out.append(std::move(m));
            statuses.set(w.id, MessageProcessingStatus::completed);
            ++stats.toolMessages;
        }
        waiting.clear();
    }

    QStringList running(callingToolIds.begin(), callingToolIds.end());
    running.sort();
    QStringList held;
    statuses.forEach([&](const QString &id, MessageProcessingStatus s) {
        held << id + QStringLiteral(": ") + QLatin1String(statusName(s));
    });
    line(QStringLiteral("] callingToolIds={") + running.join(QStringLiteral(", ")) + QStringLiteral("}, toolCallStatuses={") +
         held.join(QStringLiteral(", ")) + u'}');

    for (ChatMessage &m : out) {
        if (m.type != ChatMessageType::functionCall)
            continue;
        const auto id = m.metadataText("toolCallId");
        if (!id)
            continue;
        if (callingToolIds.contains(*id))
            m.processingStatus = MessageProcessingStatus::processing;
        else if (const MessageProcessingStatus *s = statuses.find(*id))
            m.processingStatus = *s;
        else
            m.processingStatus = MessageProcessingStatus::interrupted;
    }

    line(QStringLiteral("] convert 完成: 输入=") + QString::number(agentMessages.size()) + QStringLiteral(" → 输出=") +
         QString::number(out.size()) + QStringLiteral(" (user=") + QString::number(stats.userMessages) +
         QStringLiteral(", assistant=") + QString::number(stats.assistantMessages) + QStringLiteral(", tool=") +
         QString::number(stats.toolMessages) + QStringLiteral(", skipped=") + QString::number(stats.skippedMessages) +
         QStringLiteral(", duplicates=") + QString::number(stats.duplicateMessages) + u')');
    return result;
}

} // namespace zorv
