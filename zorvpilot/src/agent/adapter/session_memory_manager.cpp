#include "zorvpilot/agent/adapter/session_memory_manager.h"

#include "zorvline_shared/error_report.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/adapter/llm_message_mapper.h"
#include "zorvpilot/persistence/detached_writes.h"
#include "zorvpilot/service/message_store_service.h"
#include "zorvpilot/utils/logger.h"

#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <coroutine>

namespace zorv::pilot {
namespace {

const Logger &memoryLog() {
    static const Logger logger(QStringLiteral("SessionMemoryManager"));
    return logger;
}

struct Indexed {
    qsizetype index;
    const ChatMessage *message;
};

bool before(const Indexed &a, const Indexed &b) {
    const std::int64_t ta = a.message->createdAt.microsecondsSinceEpoch();
    const std::int64_t tb = b.message->createdAt.microsecondsSinceEpoch();
    if (ta != tb)
        return ta < tb;
    if (a.message->seq > 0 && b.message->seq > 0 && a.message->seq != b.message->seq)
        return a.message->seq < b.message->seq;
    return a.index < b.index;
}

} // namespace

struct SessionMemoryManager::Pending {
    int count = 0;
    // Bumped by dispose: writes of an earlier generation are forgotten.
    int generation = 0;
    QList<std::coroutine_handle<>> waiters;
    QList<std::exception_ptr> failures;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    void wakeAll() {
        const QList<std::coroutine_handle<>> woken = std::exchange(waiters, {});
        for (std::coroutine_handle<> handle : woken) {
            std::weak_ptr<bool> guard = alive;
            QTimer::singleShot(0, [guard, handle] {
                if (guard.lock())
                    handle.resume();
            });
        }
    }
};

namespace {

class IdleAwaiter {
public:
    explicit IdleAwaiter(std::shared_ptr<SessionMemoryManager::Pending> pending) : _pending(std::move(pending)) {}
    bool await_ready() const noexcept { return _pending->count == 0; }
    void await_suspend(std::coroutine_handle<> handle) { _pending->waiters.append(handle); }
    void await_resume() const noexcept {}

private:
    std::shared_ptr<SessionMemoryManager::Pending> _pending;
};

QCoro::Task<> writeThrough(std::shared_ptr<SessionMemoryManager::Pending> pending, int generation,
                           MessageStoreService *store, QString deviceId, ChatMessage message) {
    std::exception_ptr failure;
    try {
        co_await store->addMessage(deviceId, message);
    } catch (...) {
        failure = std::current_exception();
    }
    if (generation != pending->generation)
        co_return;
    if (failure) {
        memoryLog().error(QStringLiteral("persist message failed: ") + message.id, failure);
        pending->failures.append(failure);
    }
    if (--pending->count == 0)
        pending->wakeAll();
}

} // namespace

SessionHistory::SessionHistory(QString employeeId, Moment createdAt)
    : employeeId(std::move(employeeId)), createdAt(std::move(createdAt)) {}

QList<ChatMessage> *SessionHistory::listOf(const QString &deviceId) {
    for (auto &entry : messagesMap)
        if (entry.first == deviceId)
            return &entry.second;
    return nullptr;
}

void SessionHistory::addMessage(const QString &deviceId, ChatMessage message) {
    QList<ChatMessage> *list = listOf(deviceId);
    if (!list) {
        messagesMap.emplace_back(deviceId, QList<ChatMessage>());
        list = &messagesMap.back().second;
    }
    list->append(std::move(message));
}

bool SessionHistory::removeMessage(const QString &messageId) {
    bool removed = false;
    for (auto &[device, list] : messagesMap) {
        for (qsizetype i = 0; i < list.size(); ++i)
            if (list[i].id == messageId) {
                list.removeAt(i);
                memoryLog().debug(QStringLiteral("已删除消息: ") + messageId + QStringLiteral(" (设备: ") + device + u')');
                removed = true;
                break;
            }
    }
    return removed;
}

bool SessionHistory::containsMessage(const QString &messageId) const {
    for (const auto &entry : messagesMap)
        for (const ChatMessage &m : entry.second)
            if (m.id == messageId)
                return true;
    return false;
}

std::int64_t SessionHistory::messageCount() const {
    std::int64_t n = 0;
    for (const auto &entry : messagesMap)
        n += entry.second.size();
    return n;
}

void SessionHistory::sortMessages(const QString &deviceId) {
    QList<ChatMessage> *list = listOf(deviceId);
    if (!list || list->size() < 2)
        return;
    std::vector<Indexed> pairs;
    pairs.reserve(list->size());
    for (qsizetype i = 0; i < list->size(); ++i)
        pairs.push_back({i, &list->at(i)});
    std::sort(pairs.begin(), pairs.end(), before);
    QList<ChatMessage> sorted;
    sorted.reserve(list->size());
    for (const Indexed &p : pairs)
        sorted.append(*p.message);
    *list = std::move(sorted);
}

std::vector<const ChatMessage *> SessionHistory::orderedMessages() const {
    std::vector<const std::pair<QString, QList<ChatMessage>> *> devices;
    for (const auto &entry : messagesMap)
        devices.push_back(&entry);
    std::sort(devices.begin(), devices.end(), [](auto *a, auto *b) { return a->first < b->first; });
    std::vector<Indexed> pairs;
    qsizetype index = 0;
    for (auto *device : devices)
        for (const ChatMessage &m : device->second)
            pairs.push_back({index++, &m});
    // Usually one device whose messages are already in order.
    if (!std::is_sorted(pairs.begin(), pairs.end(), before))
        std::sort(pairs.begin(), pairs.end(), before);
    std::vector<const ChatMessage *> out;
    out.reserve(pairs.size());
    for (const Indexed &p : pairs)
        out.push_back(p.message);
    return out;
}

QList<ChatMessage> SessionHistory::allMessages() const {
    // Usually one device whose list is in order: that list is shared, not copied.
    const QList<ChatMessage> *only = nullptr;
    int lists = 0;
    for (const auto &entry : messagesMap)
        if (!entry.second.isEmpty()) {
            only = &entry.second;
            ++lists;
        }
    if (lists == 0)
        return {};
    if (lists == 1) {
        bool inOrder = true;
        for (qsizetype i = 1; i < only->size() && inOrder; ++i)
            inOrder = !before({i, &only->at(i)}, {i - 1, &only->at(i - 1)});
        if (inOrder)
            return *only;
    }
    const std::vector<const ChatMessage *> ordered = orderedMessages();
    QList<ChatMessage> out;
    out.reserve(qsizetype(ordered.size()));
    for (const ChatMessage *m : ordered)
        out.append(*m);
    return out;
}

void SessionHistory::clear() {
    for (auto &entry : messagesMap)
        entry.second.clear();
    pruneStartId.clear();
    messagesSinceCompression = 0;
    lastCompressionTime = 0;
}

Json SessionHistory::toMap() const {
    Json map = Json::object();
    map["employeeId"] = employeeId;
    map["title"] = nullptr;
    map["createdAt"] = createdAt.toRecordString();
    Json devices = Json::object();
    for (const auto &[device, list] : messagesMap) {
        Json messages = Json::array();
        for (const ChatMessage &m : list)
            messages.push_back(m.toJson());
        devices[device.toStdString()] = messages;
    }
    map["messagesMap"] = devices;
    if (!pruneStartId.isEmpty())
        map["pruneStartId"] = pruneStartId;
    if (messagesSinceCompression > 0)
        map["messagesSinceCompression"] = messagesSinceCompression;
    if (lastCompressionTime > 0)
        map["lastCompressionTime"] = lastCompressionTime;
    return map;
}

SessionMemoryManager::SessionMemoryManager() : _pending(std::make_shared<Pending>()) {}

SessionMemoryManager::~SessionMemoryManager() { *_pending->alive = false; }

void SessionMemoryManager::configurePersistence(QString deviceId, MessageStoreService *messageStore) {
    _deviceId = std::move(deviceId);
    _store = messageStore;
}

std::shared_ptr<SessionHistory> SessionMemoryManager::getOrCreateSession(const QString &employeeId) {
    if (auto existing = getSession(employeeId))
        return existing;
    auto history = std::make_shared<SessionHistory>(employeeId);
    _sessions.emplace_back(employeeId, history);
    return history;
}

std::shared_ptr<SessionHistory> SessionMemoryManager::getSession(const QString &employeeId) const {
    for (const auto &entry : _sessions)
        if (entry.first == employeeId)
            return entry.second;
    return nullptr;
}

QCoro::Task<> SessionMemoryManager::loadFromDb(QString employeeId) {
    if (!_store || !_deviceId)
        co_return;
    std::shared_ptr<SessionHistory> history = getOrCreateSession(employeeId);
    const QString deviceId = *_deviceId;
    // One ordered read: paging by offset rescans every earlier row for each page.
    QList<ChatMessage> stored = co_await _store->getMessagesWithDeviceId(deviceId, employeeId);
    if (stored.isEmpty())
        co_return;
    QList<ChatMessage> *list = history->listOf(deviceId);
    if (!list) {
        history->messagesMap.emplace_back(deviceId, QList<ChatMessage>());
        list = &history->messagesMap.back().second;
    }
    if (list->isEmpty())
        *list = std::move(stored);
    else
        list->append(stored);
    history->sortMessages(deviceId);
}

void SessionMemoryManager::addMessage(const QString &employeeId, const QString &deviceId, ChatMessage message) {
    if (auto history = getSession(employeeId)) {
        history->addMessage(deviceId, message);
        history->messagesSinceCompression += 1;
    }
    if (_store && _deviceId) {
        _pending->count += 1;
        startDetachedWrite(writeThrough(_pending, _pending->generation, _store, *_deviceId, std::move(message)));
    }
}

QCoro::Task<> SessionMemoryManager::waitForPendingWrites() {
    std::shared_ptr<Pending> pending = _pending;
    while (pending->count > 0) {
        IdleAwaiter idle(pending);
        co_await idle;
    }
    if (!pending->failures.isEmpty()) {
        const std::exception_ptr first = pending->failures.first();
        pending->failures.clear();
        std::rethrow_exception(first);
    }
}

int SessionMemoryManager::pendingWriteCount() const { return _pending->count; }

QList<ChatMessage> SessionMemoryManager::buildMessages(const QString &employeeId,
                                                       const std::optional<QString> &systemPrompt) const {
    const std::shared_ptr<SessionHistory> history = getSession(employeeId);
    return buildMessagesFrom(history ? history->allMessages() : QList<ChatMessage>(), employeeId, systemPrompt);
}

QList<ChatMessage> SessionMemoryManager::buildMessagesFrom(const QList<ChatMessage> &history, const QString &employeeId,
                                                           const std::optional<QString> &systemPrompt) {
    const QList<ChatMessage> merged = LlmMessageMapper::mergeConsecutiveToolResults(history);
    if (!systemPrompt || systemPrompt->isEmpty())
        return merged;
    QList<ChatMessage> out;
    out.reserve(merged.size() + 1);
    out << ChatMessage::system(*systemPrompt, employeeId, QUuid::createUuid().toString(QUuid::WithoutBraces));
    out << merged;
    return out;
}

QCoro::Task<> SessionMemoryManager::softDeleteMessage(QString messageId) {
    if (!_store || !_deviceId)
        co_return;
    co_await _store->softDeleteMessage(*_deviceId, messageId);
}

void SessionMemoryManager::clearSession(const QString &employeeId) {
    if (auto history = getSession(employeeId))
        history->clear();
}

QCoro::Task<> SessionMemoryManager::clearSessionFromDb(QString employeeId) {
    clearSession(employeeId);
    if (!_store || !_deviceId)
        co_return;
    co_await _store->deleteMessages(*_deviceId, employeeId);
}

QCoro::Task<std::int64_t> SessionMemoryManager::getMaxSeq(QString employeeId) {
    if (!_store || !_deviceId)
        co_return 0;
    const std::int64_t seq = co_await _store->getMaxSeq(*_deviceId, employeeId);
    co_return seq;
}

void SessionMemoryManager::dispose() {
    _sessions.clear();
    // Forget the running writes without waiting for them; a waiter goes on at once.
    _pending->generation += 1;
    _pending->count = 0;
    _pending->failures.clear();
    _pending->wakeAll();
}

} // namespace zorv::pilot
