#pragma once
// One assistant conversation with its ordered messages. Its holder changes it in place;
// listeners hear of every append, streaming change and title change. A holder that edits
// `messages` otherwise than by addMessage tells of it with notifyChanged (a save that saw
// no such edit writes the appended messages only).
#include "features/ai/service/entity/chat_message.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zorv {

struct ChatContext;

class ChatSession {
public:
    ChatSession(QString id, QString spaceId, QString title, std::optional<Moment> updatedAt = std::nullopt,
                std::optional<Moment> createdAt = std::nullopt, bool isArchived = false, bool isStreaming = false,
                QList<ChatMessage> messages = {}, Json metadata = Json::object());

    // "session_<epoch ms>_<random>".
    static QString _generateId();
    // A new conversation titled "新对话", created and updated at the same instant.
    static std::shared_ptr<ChatSession> create(const QString &spaceId);

    QString id;
    QString title;
    QList<ChatMessage> messages;
    Moment createdAt;
    Moment updatedAt;
    QString spaceId;
    bool isArchived = false;
    bool isStreaming = false;
    Json metadata = Json::object();

    void addMessage(ChatMessage message);
    void updateStreaming(bool streaming); // updatedAt stays
    void updateTitle(QString newTitle);
    // The holder edited `messages` itself; tells the listeners.
    void notifyChanged() {
        ++_editCount;
        _notify();
    }
    // Edits told of by notifyChanged so far.
    std::uint64_t editCount() const { return _editCount; }

    std::optional<ChatMessage> lastMessage() const;
    // Everything but error messages and system messages, in order.
    QList<ChatMessage> apiMessages() const;
    // Metadata "context" read as a chat context; none when missing or unreadable.
    std::optional<ChatContext> context() const;

    std::shared_ptr<ChatSession> copyWith(Json newMetadata, std::optional<QList<ChatMessage>> newMessages = std::nullopt,
                                          std::optional<Moment> newUpdatedAt = std::nullopt) const;

    Json toJson() const;
    // Throws ChatRecordError for a missing or non-text id and for unreadable messages.
    static std::shared_ptr<ChatSession> fromJson(const Json &json);
    // "ChatSession(id: …, title: …, messageCount: N)"
    QString toString() const;

    // Returns the handle to remove it with.
    int addListener(std::function<void()> listener);
    void removeListener(int handle);
    int listenerCount() const { return int(_listeners.size()); }

private:
    void _notify();
    std::vector<std::pair<int, std::function<void()>>> _listeners;
    int _nextListener = 1;
    std::uint64_t _editCount = 0;
};

using ChatSessionPtr = std::shared_ptr<ChatSession>;

} // namespace zorv
