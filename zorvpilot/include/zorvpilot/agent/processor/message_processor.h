#pragma once
// Takes an agent's messages one at a time, oldest first, runs one conversation turn for
// each and reports the processor's status and each message's processing status.
// Interruption cancels the turn under way and goes on with the next message.
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/entity/agent_status.h"
#include "zorvpilot/agent/entity/chat_message.h"
#include "zorvpilot/agent/entity/message_input.h"
#include "zorvpilot/agent/entity/stream_response.h"
#include "zorvpilot/agent/processor/message_queue.h"
#include "zorvpilot/agent/processor/message_tracker.h"

#include <QCoro/QCoroAsyncGenerator>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace zorv::pilot {

class CancellationToken;

class MessageProcessor {
public:
    using StreamHandler = std::function<QCoro::AsyncGenerator<StreamResponse>(
        QString messageId, MessageInput input, std::shared_ptr<CancellationToken> cancellationToken)>;
    using StopHandler = std::function<QCoro::Task<>()>;

    MessageProcessor(StreamHandler streamHandler, StopHandler stopHandler);
    ~MessageProcessor();
    MessageProcessor(const MessageProcessor &) = delete;
    MessageProcessor &operator=(const MessageProcessor &) = delete;

    // Queues the message; it starts at once when nothing is under way. Throws
    // std::runtime_error("MessageProcessor 已销毁") after dispose.
    QCoro::Task<> submitMessage(QString messageId, Json messageData);
    // Removes a waiting message; the message under way is not touched.
    void revokeMessage(const QString &messageId);
    // Cancels the turn under way, reports it interrupted and takes the next message.
    QCoro::Task<> interruptCurrentTask();
    // A question opens (a request id) or closes (none). When the last one closes the
    // status returns to processing, or to idle when no message is current any more.
    void setPermissionBlocked(const std::optional<QString> &requestId);
    // Stops taking messages and drops the waiting ones without reports.
    void dispose();

    AgentStatus status() const { return _status; }
    const std::optional<QString> &currentMessageId() const { return _currentMessageId; }
    int queueLength() const { return _queue.length(); }
    QStringList queuedMessageIds() const { return _queue.messageIds(); }
    QList<TrackedMessage> allTrackedMessages() const { return _tracker.allMessages(); }
    int permissionBlockedCount() const { return _permissionBlockedCount; }
    bool isDisposed() const { return _isDisposed; }

    std::function<void(AgentStatus status)> onStatusChanged;
    std::function<void(const QString &messageId, AgentMessageStatus status, const std::optional<QString> &error)>
        onMessageStatusChanged;
    std::function<QCoro::Task<>()> onBeforeComplete;
    std::function<void(const QString &messageId, const Json &messageData)> onMessageStarted;
    // Told when a message stops being current (finished, failed, interrupted or dropped
    // by dispose), so that questions it left open can be answered.
    std::function<void(const QString &messageId)> onMessageEnded;

private:
    void processNext();
    void scheduleNext();
    QCoro::Task<> processMessage(QString messageId, MessageInput input, std::shared_ptr<CancellationToken> token);
    bool stillCurrent(const QString &messageId, const std::shared_ptr<CancellationToken> &token) const;
    void finish(AgentMessageStatus status, const QString &messageId, const std::optional<QString> &error);
    void finishProcessing();
    void endCurrent(const QString &messageId);
    void setStatus(AgentStatus status);
    void report(const QString &messageId, AgentMessageStatus status, const std::optional<QString> &error = {});

    StreamHandler _streamHandler;
    StopHandler _stopHandler;
    MessageQueue _queue;
    std::optional<QString> _currentMessageId;
    std::shared_ptr<CancellationToken> _currentToken;
    bool _isDisposed = false;
    AgentStatus _status = AgentStatus::idle;
    MessageTracker _tracker;
    int _permissionBlockedCount = 0;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace zorv::pilot
