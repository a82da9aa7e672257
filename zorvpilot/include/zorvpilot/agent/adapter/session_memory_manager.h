#pragma once
// The conversations of an agent's employees in memory, per device, written through to
// the message store in the background. A write that failed is kept in memory and makes
// the next waitForPendingWrites fail with its error, so nobody reports a message stored
// that never reached the store.
#include "zorvline_shared/json_fwd.h"
#include "zorvline_shared/moment.h"
#include "zorvpilot/agent/entity/chat_message.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zorv::pilot {

class MessageStoreService;

class SessionHistory {
public:
    explicit SessionHistory(QString employeeId, Moment createdAt = Moment::now());

    QString employeeId;
    Moment createdAt;
    // Device id to its messages, devices in insertion order.
    std::vector<std::pair<QString, QList<ChatMessage>>> messagesMap;
    QString pruneStartId;
    std::int64_t messagesSinceCompression = 0;
    std::int64_t lastCompressionTime = 0;

    void addMessage(const QString &deviceId, ChatMessage message);
    // Removes the first message with the id from every device's list.
    bool removeMessage(const QString &messageId);
    void sortMessages(const QString &deviceId);
    // Every device's messages in conversation order: creation time, then seq when both
    // are stored, then the order of devices (ascending id) and of addition. A single
    // device's list already in order comes back shared (a copy of the list, not of its
    // messages), which another thread may read while this one goes on changing the history.
    QList<ChatMessage> allMessages() const;
    // The same order without copies; valid until the history changes.
    std::vector<const ChatMessage *> orderedMessages() const;
    bool containsMessage(const QString &messageId) const;
    std::int64_t messageCount() const;
    void clear();
    Json toMap() const;

    QList<ChatMessage> *listOf(const QString &deviceId);
};

class SessionMemoryManager {
public:
    SessionMemoryManager();
    ~SessionMemoryManager();
    SessionMemoryManager(const SessionMemoryManager &) = delete;
    SessionMemoryManager &operator=(const SessionMemoryManager &) = delete;

    // The store must outlive the manager (the services are kept per device for the process).
    void configurePersistence(QString deviceId, MessageStoreService *messageStore);
    std::shared_ptr<SessionHistory> getOrCreateSession(const QString &employeeId);
    std::shared_ptr<SessionHistory> getSession(const QString &employeeId) const;
    // Appends the stored messages of the employee on the configured device, read in one
    // ordered pass, then sorts that device's list.
    QCoro::Task<> loadFromDb(QString employeeId);
    // Adds to memory at once and starts the store write.
    void addMessage(const QString &employeeId, const QString &deviceId, ChatMessage message);
    // Completes when no write is pending; fails with the first write failure since the
    // last wait (which it then forgets).
    QCoro::Task<> waitForPendingWrites();
    int pendingWriteCount() const;
    QList<ChatMessage> buildMessages(const QString &employeeId, const std::optional<QString> &systemPrompt) const;
    // The same from messages taken from a history (`allMessages`); touches no state, so it
    // may run on a worker.
    static QList<ChatMessage> buildMessagesFrom(const QList<ChatMessage> &history, const QString &employeeId,
                                                const std::optional<QString> &systemPrompt);
    QCoro::Task<> softDeleteMessage(QString messageId);
    void clearSession(const QString &employeeId);
    QCoro::Task<> clearSessionFromDb(QString employeeId);
    QCoro::Task<std::int64_t> getMaxSeq(QString employeeId);
    void dispose();

    struct Pending;

private:
    std::vector<std::pair<QString, std::shared_ptr<SessionHistory>>> _sessions;
    MessageStoreService *_store = nullptr;
    std::optional<QString> _deviceId;
    std::shared_ptr<Pending> _pending;
};

} // namespace zorv::pilot
