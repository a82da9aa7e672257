#include "zorvpilot/agent/processor/message_processor.h"

#include "zorvline_shared/fire_and_forget.h"
#include "zorvpilot/agent/adapter/retry_util.h"
#include "zorvpilot/agent/processor/cancellation_token.h"
#include "zorvpilot/utils/logger.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <stdexcept>

namespace zorv::pilot {
namespace {

const Logger &processorLog() {
    static const Logger logger(QStringLiteral("MessageProcessor"));
    return logger;
}

MessageProcessingStatus processingStatusOf(AgentMessageStatus status) {
    return MessageProcessingStatus(int(status)); // the two enums share their values and order
}

} // namespace

MessageProcessor::MessageProcessor(StreamHandler streamHandler, StopHandler stopHandler)
    : _streamHandler(std::move(streamHandler)), _stopHandler(std::move(stopHandler)) {}

MessageProcessor::~MessageProcessor() {
    *_alive = false;
    if (_currentToken)
        _currentToken->cancel();
}

QCoro::Task<> MessageProcessor::submitMessage(QString messageId, Json messageData) {
    processorLog().debug(QStringLiteral("submitMessage: ") + messageId);
    if (_isDisposed)
        throw std::runtime_error("MessageProcessor 已销毁");
    Json data = messageData;
    data["id"] = messageId;
    data["processingStatus"] = "queued";
    data["enqueuedAt"] = Moment::now().toRecordString();
    QueuedMessage queued = QueuedMessage::fromMap(data);
    _tracker.track(queued); // the tracker's own copy
    _queue.enqueue(MessageQueueItem{std::move(queued)});
    report(messageId, AgentMessageStatus::queued);
    processorLog().debug(QStringLiteral("message queued, queue length: %1").arg(_queue.length()));
    processorLog().debug(QStringLiteral("current status: ") + toString(_status));
    if (_status == AgentStatus::idle) {
        processorLog().debug(QStringLiteral("status is idle, calling _processNext"));
        processNext();
    } else {
        processorLog().debug(QStringLiteral("message queued while processing (status: ") + toString(_status) +
                             QStringLiteral("), interrupt decision left to user"));
    }
    co_return;
}

void MessageProcessor::revokeMessage(const QString &messageId) {
    if (!_queue.revoke(messageId))
        return;
    report(messageId, AgentMessageStatus::revoked);
    _tracker.updateStatus(messageId, MessageProcessingStatus::revoked);
}

QCoro::Task<> MessageProcessor::interruptCurrentTask() {
    auto alive = _alive;
    if (_currentToken)
        _currentToken->cancel();
    const std::optional<QString> interrupted = _currentMessageId;
    if (_stopHandler) {
        auto stop = _stopHandler();
        co_await stop;
    }
    if (!*alive)
        co_return;
    // Only the message that was current when the interruption began is ended here; one
    // that finished meanwhile has been reported already.
    if (interrupted && _currentMessageId == interrupted) {
        report(*interrupted, AgentMessageStatus::interrupted);
        _tracker.updateStatus(*interrupted, MessageProcessingStatus::interrupted);
        _currentMessageId.reset();
        _currentToken.reset();
        endCurrent(*interrupted);
    }
    setStatus(AgentStatus::idle);
    processNext();
}

void MessageProcessor::setPermissionBlocked(const std::optional<QString> &requestId) {
    if (requestId) {
        ++_permissionBlockedCount;
        setStatus(AgentStatus::waitingPermission);
        return;
    }
    if (--_permissionBlockedCount > 0)
        return;
    _permissionBlockedCount = 0;
    if (_currentMessageId) {
        // A late close of a question of an earlier message leaves a streaming one alone.
        if (_status == AgentStatus::waitingPermission)
            setStatus(AgentStatus::processing);
        return;
    }
    // The question outlived its message: nothing is under way, so the next one may start.
    setStatus(AgentStatus::idle);
    if (!_isDisposed)
        scheduleNext();
}

void MessageProcessor::dispose() {
    _isDisposed = true;
    _queue.clear();
    if (_currentToken)
        _currentToken->cancel();
    _currentToken.reset();
    const std::optional<QString> current = std::exchange(_currentMessageId, std::nullopt);
    if (current)
        endCurrent(*current);
}

void MessageProcessor::processNext() {
    processorLog().debug(QStringLiteral("_processNext called, disposed: ") +
                         (_isDisposed ? QStringLiteral("true") : QStringLiteral("false")));
    if (_isDisposed || _currentMessageId)
        return;
    std::optional<MessageQueueItem> item = _queue.dequeue();
    if (!item) {
        processorLog().debug(QStringLiteral("queue is empty, setting status to idle"));
        setStatus(AgentStatus::idle);
        return;
    }
    const QString id = item->message.id;
    const Json data = item->messageData();
    processorLog().debug(QStringLiteral("processing message: ") + id);
    _currentMessageId = id;
    _currentToken = std::make_shared<CancellationToken>();
    setStatus(AgentStatus::processing);
    report(id, AgentMessageStatus::processing);
    _tracker.updateStatus(id, MessageProcessingStatus::processing);
    if (onMessageStarted)
        onMessageStarted(id, data);
    if (_currentMessageId != id)
        return; // a listener ended it already
    MessageInput input;
    try {
        input = MessageInput::fromMap(data);
    } catch (const std::exception &error) {
        processorLog().error(QStringLiteral("exception: ") + QString::fromUtf8(error.what()));
        finish(AgentMessageStatus::failed, id, QString::fromUtf8(error.what()));
        return;
    }
    fireAndForget(processMessage(id, std::move(input), _currentToken));
}

void MessageProcessor::scheduleNext() {
    std::weak_ptr<bool> alive = _alive;
    auto *app = QCoreApplication::instance();
    if (!app) {
        processNext();
        return;
    }
    QMetaObject::invokeMethod(
        app,
        [this, alive] {
            if (const auto a = alive.lock(); a && *a)
                processNext();
        },
        Qt::QueuedConnection);
}

bool MessageProcessor::stillCurrent(const QString &messageId, const std::shared_ptr<CancellationToken> &token) const {
    return !_isDisposed && _currentMessageId == messageId && !token->isCancelled();
}

QCoro::Task<> MessageProcessor::processMessage(QString messageId, MessageInput input,
                                               std::shared_ptr<CancellationToken> token) {
    const std::shared_ptr<bool> alive = _alive;
    processorLog().debug(QStringLiteral("_processMessage: ") + messageId);
    bool contentSeen = false;
    std::optional<QString> failure;
    try {
        QCoro::AsyncGenerator<StreamResponse> stream = _streamHandler(messageId, std::move(input), token);
        auto first = stream.begin();
        auto it = co_await first;
        bool done = false;
        while (true) {
            if (!*alive)
                co_return;
            if (!stillCurrent(messageId, token)) {
                processorLog().debug(QStringLiteral("cancelled"));
                co_return;
            }
            if (it == stream.end())
                break;
            const StreamResponse item = *it;
            if (item.error) {
                processorLog().error(QStringLiteral("error: ") + *item.error);
                finish(AgentMessageStatus::failed, messageId, *item.error);
                co_return;
            }
            if (!contentSeen && item.content && !item.content->isEmpty()) {
                if (_status != AgentStatus::streaming)
                    setStatus(AgentStatus::streaming);
                contentSeen = true;
            }
            if (item.isDone) {
                processorLog().debug(QStringLiteral("message completed: ") + messageId);
                done = true;
                break;
            }
            auto next = ++it;
            co_await next;
        }
        if (!done && (_isDisposed || _currentMessageId != messageId))
            co_return;
        if (const auto beforeComplete = onBeforeComplete) {
            auto waiting = beforeComplete();
            co_await waiting;
        }
        if (!*alive)
            co_return;
        if (!_isDisposed && _currentMessageId == messageId)
            finish(AgentMessageStatus::completed, messageId, std::nullopt);
        co_return;
    } catch (...) {
        failure = RetryUtil::errorText(std::current_exception());
    }
    if (!*alive)
        co_return;
    processorLog().error(QStringLiteral("exception: ") + *failure);
    if (!_isDisposed && _currentMessageId == messageId)
        finish(AgentMessageStatus::failed, messageId, failure);
}

void MessageProcessor::finish(AgentMessageStatus status, const QString &messageId, const std::optional<QString> &error) {
    report(messageId, status, error);
    _tracker.updateStatus(messageId, processingStatusOf(status));
    finishProcessing();
}

void MessageProcessor::finishProcessing() {
    const std::optional<QString> ended = std::exchange(_currentMessageId, std::nullopt);
    if (_currentToken)
        _currentToken->dispose();
    _currentToken.reset();
    if (ended)
        endCurrent(*ended);
    setStatus(AgentStatus::idle);
    if (!_isDisposed)
        scheduleNext();
}

void MessageProcessor::endCurrent(const QString &messageId) {
    // Questions of the ended message can no longer be answered for it.
    _permissionBlockedCount = 0;
    if (onMessageEnded)
        onMessageEnded(messageId);
}

void MessageProcessor::setStatus(AgentStatus status) {
    if (_status == status)
        return;
    _status = status;
    if (onStatusChanged)
        onStatusChanged(status);
}

void MessageProcessor::report(const QString &messageId, AgentMessageStatus status, const std::optional<QString> &error) {
    if (onMessageStatusChanged)
        onMessageStatusChanged(messageId, status, error);
}

} // namespace zorv::pilot
