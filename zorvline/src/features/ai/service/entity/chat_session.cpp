/*
 * Holds a conversation in memory, tells registered callbacks about its changes and turns it into
 * JSON and back. The add and update methods set their fields first and call _notify last, so a
 * listener reads the finished state. toJson writes the same keys that fromJson reads, while
 * listeners and the edit count stay out of the record. fromJson fills missing optional fields with
 * defaults but throws ChatRecordError when a value has the wrong kind.
 */
#include "features/ai/service/entity/chat_session.h"
#include "features/ai/service/entity/chat_context.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/log_util.h"

#include <QDateTime>
#include <QRandomGenerator>

namespace zorv {

namespace {
// Missing and null both give no value, and the constructor then takes the current time. A stored
// time is brought to local time, the form chatTimeText writes.
std::optional<Moment> chatSessionTime(const Json &json, const char *key) {
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw ChatRecordError(std::string("\"") + key + "\" is not a text");
    return Moment::parse(it->get<QString>()).toLocal();
}
} // namespace

// updatedAt comes before createdAt in the parameters, the reverse of the member order, which
// matters for positional calls. Metadata that is not an object becomes an empty object, so
// context() can look up its key without testing the kind first.
ChatSession::ChatSession(QString id_, QString spaceId_, QString title_, std::optional<Moment> updatedAt_,
                         std::optional<Moment> createdAt_, bool isArchived_, bool isStreaming_,
                         QList<ChatMessage> messages_, Json metadata_)
    : id(std::move(id_)), title(std::move(title_)), messages(std::move(messages_)),
      createdAt(createdAt_.value_or(Moment::now())), updatedAt(updatedAt_.value_or(Moment::now())),
      spaceId(std::move(spaceId_)), isArchived(isArchived_), isStreaming(isStreaming_),
      metadata(metadata_.is_object() ? std::move(metadata_) : Json::object()) {}

QString ChatSession::_generateId() {
    return QStringLiteral("session_") + QString::number(QDateTime::currentMSecsSinceEpoch()) + u'_' +
           QString::number(QRandomGenerator::global()->bounded(2147483647u));
}

ChatSessionPtr ChatSession::create(const QString &spaceId) {
    const Moment now = Moment::now();
    return std::make_shared<ChatSession>(_generateId(), spaceId, QStringLiteral("新对话"), now, now);
}

// Leaves the edit count alone, so an append is not taken for an edit of earlier messages.
void ChatSession::addMessage(ChatMessage message) {
    messages.append(std::move(message));
    updatedAt = Moment::now();
    _notify();
}

void ChatSession::updateStreaming(bool streaming) {
    isStreaming = streaming;
    _notify();
}

void ChatSession::updateTitle(QString newTitle) {
    title = std::move(newTitle);
    updatedAt = Moment::now();
    _notify();
}

std::optional<ChatMessage> ChatSession::lastMessage() const {
    if (messages.isEmpty())
        return std::nullopt;
    return messages.last();
}

QList<ChatMessage> ChatSession::apiMessages() const {
    QList<ChatMessage> out;
    // Errors are recognised by type and system messages by role, so permission and confirm
    // requests of other roles stay in the list.
    for (const ChatMessage &m : messages)
        if (m.type != ChatMessageType::error && m.role != ChatMessageRole::system)
            out.append(m);
    return out;
}

std::optional<ChatContext> ChatSession::context() const {
    const auto it = metadata.find("context");
    if (it == metadata.end() || !it->is_object())
        return std::nullopt;
    try {
        return ChatContext::fromJson(*it);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// newMetadata replaces the old metadata as a whole and is not merged into it. The copy keeps the
// id but starts without listeners and with an edit count of 0.
ChatSessionPtr ChatSession::copyWith(Json newMetadata, std::optional<QList<ChatMessage>> newMessages,
                                     std::optional<Moment> newUpdatedAt) const {
    return std::make_shared<ChatSession>(id, spaceId, title, newUpdatedAt.value_or(updatedAt), createdAt, isArchived,
                                         isStreaming, newMessages ? *newMessages : messages, std::move(newMetadata));
}

Json ChatSession::toJson() const {
    Json j = Json::object();
    j["id"] = id;
    j["title"] = title;
    Json list = Json::array();
    for (const ChatMessage &m : messages)
        list.push_back(m.toJson());
    j["messages"] = std::move(list);
    j["createdAt"] = chatTimeText(createdAt);
    j["updatedAt"] = chatTimeText(updatedAt);
    j["spaceId"] = spaceId;
    j["isArchived"] = isArchived;
    j["isStreaming"] = isStreaming;
    j["metadata"] = metadata;
    return j;
}

ChatSessionPtr ChatSession::fromJson(const Json &json) {
    if (!json.is_object())
        throw ChatRecordError("a session is not an object");
    const auto idIt = json.find("id");
    if (idIt == json.end() || !idIt->is_string())
        throw ChatRecordError("\"id\" is not a text");
    const auto text = [&](const char *key, const QString &fallback) {
        const auto it = json.find(key);
        if (it == json.end() || it->is_null())
            return fallback;
        if (!it->is_string())
            throw ChatRecordError(std::string("\"") + key + "\" is not a text");
        return it->get<QString>();
    };
    const auto flag = [&](const char *key) {
        const auto it = json.find(key);
        if (it == json.end() || it->is_null())
            return false;
        if (!it->is_boolean())
            throw ChatRecordError(std::string("\"") + key + "\" is not a boolean");
        return it->get<bool>();
    };
    QList<ChatMessage> list;
    const auto messagesIt = json.find("messages");
    if (messagesIt != json.end() && !messagesIt->is_null()) {
        if (!messagesIt->is_array())
            throw ChatRecordError("\"messages\" is not a list");
        // One unreadable message throws, and the whole session then fails to load.
        for (const Json &m : *messagesIt)
            list.append(ChatMessage::fromJson(m));
    }
    Json meta = Json::object();
    const auto metaIt = json.find("metadata");
    if (metaIt != json.end() && !metaIt->is_null()) {
        if (!metaIt->is_object())
            throw ChatRecordError("\"metadata\" is not a map");
        meta = *metaIt;
    }
    // The order in which these arguments are evaluated is not fixed, so with two bad fields either
    // may be the one named in the error.
    return std::make_shared<ChatSession>(idIt->get<QString>(), text("spaceId", QString()),
                                         text("title", QStringLiteral("新对话")), chatSessionTime(json, "updatedAt"),
                                         chatSessionTime(json, "createdAt"), flag("isArchived"), flag("isStreaming"),
                                         std::move(list), std::move(meta));
}

QString ChatSession::toString() const {
    return QStringLiteral("ChatSession(id: ") + id + QStringLiteral(", title: ") + title +
           QStringLiteral(", messageCount: ") + QString::number(messages.size()) + u')';
}

int ChatSession::addListener(std::function<void()> listener) {
    // Handles count up from 1 and are not reused after a removal, so a late removeListener with an
    // old handle cannot hit a newer listener.
    const int handle = _nextListener++;
    _listeners.emplace_back(handle, std::move(listener));
    return handle;
}

void ChatSession::removeListener(int handle) {
    std::erase_if(_listeners, [handle](const auto &entry) { return entry.first == handle; });
}

void ChatSession::_notify() {
    const auto listeners = _listeners; // a listener may remove itself or others
    for (const auto &[handle, listener] : listeners) {
        // Skips a listener that was removed during this round: with handles 1, 2 and 3, if 1
        // removes 2, then 3 runs next. A listener added during the round is not in the copy and
        // waits for the next change.
        if (std::none_of(_listeners.begin(), _listeners.end(), [h = handle](const auto &e) { return e.first == h; }))
            continue;
        // A throwing listener is logged and the rest still run; the exception does not reach the
        // caller that changed the session.
        try {
            listener();
        } catch (...) {
            LogUtil::print(describeException(std::current_exception()).text);
        }
    }
}

} // namespace zorv
