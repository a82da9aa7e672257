// The cached proxy's pulls from the owner device: messages, summary, state, specs, to-dos,
// and the pending-request queries.
#include "zorvpilot/agent/client/cached_agent_proxy.h"

#include "cached_agent_proxy_support.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/persistence/entities/session_summary_entity.h"
#include "zorvpilot/persistence/entities/spec_item_entity.h"
#include "zorvpilot/persistence/entities/todo_task_item_entity.h"
#include "zorvpilot/persistence/entities/todo_topic_entity.h"
#include "zorvpilot/persistence/stores/spec_store.h"
#include "zorvpilot/persistence/stores/todo_store.h"
#include "zorvpilot/service/message_store_service.h"

namespace zorv::pilot {

using namespace cached_proxy;

namespace {

constexpr int kPageSize = 20;
constexpr int kMaxPages = 50;
constexpr std::int64_t kAllCompleted = 9999;

QString whatOf(const std::exception &error) { return QString::fromUtf8(error.what()); }

std::int64_t seqOf(const AgentMessage &message) {
    if (!message.metadata || !message.metadata->is_object())
        return 0;
    const auto it = message.metadata->find("seq");
    return it != message.metadata->end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

bool deletedOf(const AgentMessage &message) {
    if (!message.metadata || !message.metadata->is_object())
        return false;
    const auto it = message.metadata->find("deleted");
    if (it == message.metadata->end())
        return false;
    if (it->is_boolean())
        return it->get<bool>();
    return it->is_number_integer() && it->get<std::int64_t>() != 0;
}

} // namespace

void CachedAgentProxy::debouncedSyncMessages(std::chrono::milliseconds delay) {
    if (_isDisposed)
        return;
    if (_sessionClearGuard) {
        log().debug(QStringLiteral("会话清空保护期内，记录待补偿同步"));
        return;
    }
    const std::weak_ptr<CachedAgentProxy> weak = weak_from_this();
    _syncDebounceTimer = _clock->startTimer(delay, false, [weak] {
        const Self self = weak.lock();
        if (!self || self->_isDisposed)
            return;
        releaseTimerLater(std::move(self->_syncDebounceTimer));
        if (self->_sessionClearGuard)
            return;
        fireAndForget(self->lockedPull(self));
    });
}

QCoro::Task<> CachedAgentProxy::lockedPull(Self self) {
    if (!pullsFromOwner())
        co_return;
    auto locking = _syncLock.lock();
    const AsyncMutex::Guard guard = co_await locking;
    try {
        co_await syncMessagesFromRemote();
    } catch (const std::exception &error) {
        log().error(QStringLiteral("同步远程消息失败: ") + whatOf(error));
    }
    (void)self;
}

QCoro::Task<> CachedAgentProxy::syncWithRemote() {
    if (isLocal())
        co_return;
    const Self self = shared_from_this();
    auto locking = _syncLock.lock();
    AsyncMutex::Guard guard = co_await locking;
    log().debug(QStringLiteral("syncWithRemote: 获取同步锁，开始同步"));
    updateCacheState(CacheState::syncing);
    std::exception_ptr failure;
    try {
        co_await syncMessagesFromRemote();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        updateCacheState(CacheState::error);
        guard.unlock();
        std::rethrow_exception(failure);
    }
    updateCacheState(CacheState::idle);
}

QCoro::Task<> CachedAgentProxy::syncFromRemote() {
    if (!pullsFromOwner())
        co_return;
    const Self self = shared_from_this();
    auto locking = _syncLock.lock();
    const AsyncMutex::Guard guard = co_await locking;
    log().debug(QStringLiteral("syncFromRemote: 获取同步锁，开始同步"));
    try {
        co_await syncMessagesFromRemote();
    } catch (const std::exception &error) {
        log().error(QStringLiteral("同步远程消息失败: ") + whatOf(error));
    }
    try {
        co_await syncRemoteStateAndPermission();
        log().info(QStringLiteral("同步远程状态成功"));
    } catch (const std::exception &error) {
        log().error(QStringLiteral("同步远程状态失败"), whatOf(error));
    }
}

QCoro::Task<> CachedAgentProxy::syncMessagesFromRemote() {
    if (!pullsFromOwner())
        co_return;
    const Self self = shared_from_this();
    log().debug(QStringLiteral("开始从远程同步消息..."));

    // The owner's clear mark: rows below it belong to a conversation cleared there.
    try {
        const std::int64_t clearSeq = co_await _agentProxy->getClearSeq();
        if (clearSeq > 0) {
            const std::int64_t removed = co_await _messageStore.deleteMessagesBeforeSeq(_deviceId, _employeeId, clearSeq);
            if (removed > 0) {
                log().info(QStringLiteral("根据 clearSeq=") + QString::number(clearSeq) + QStringLiteral(" 删除了 ") +
                           QString::number(removed) + QStringLiteral(" 条本地消息"));
                co_await _messageStore.resetLastSeq(_deviceId, _employeeId, clearSeq);
            }
            try {
                co_await _agentProxy->clearClearSeq();
            } catch (const std::exception &error) {
                log().debug(QStringLiteral("清除远程 clearSeq 标记失败: ") + whatOf(error));
            }
        }
    } catch (const std::exception &error) {
        log().error(QStringLiteral("获取远程 clearSeq 失败"), whatOf(error));
    }

    bool reachedOwner = true;
    try {
        const std::int64_t localLastSeq = co_await _messageStore.getLastSeq(_deviceId, _employeeId);
        std::int64_t remoteMaxSeq = 0;
        try {
            remoteMaxSeq = co_await _agentProxy->getMaxSeq();
        } catch (const std::exception &error) {
            log().error(QStringLiteral("获取远程 lastSeq 失败"), whatOf(error));
            reachedOwner = false;
        }
        if (reachedOwner) {
            log().debug(QStringLiteral("localLastSeq=") + QString::number(localLastSeq) + QStringLiteral(", remoteLastSeq=") +
                        QString::number(remoteMaxSeq));
            bool reset = false;
            if (localLastSeq > remoteMaxSeq) {
                log().warn(QStringLiteral("本地水位线(") + QString::number(localLastSeq) + QStringLiteral(") > 远程maxSeq(") +
                           QString::number(remoteMaxSeq) +
                           QStringLiteral(")，远程可能做了清空/重启，重置本地水位线并重新同步"));
                co_await _messageStore.resetLastSeq(_deviceId, _employeeId, 0, false);
                co_await _messageStore.deleteMessages(_deviceId, _employeeId);
                reset = true;
                notify();
                log().info(QStringLiteral("水位线已重置为 0，本地消息已清空，开始全量重新同步"));
            }
            std::int64_t cursor = co_await _messageStore.getLastSeq(_deviceId, _employeeId);
            if (reset)
                cursor = 0;
            if (remoteMaxSeq <= cursor) {
                log().debug(QStringLiteral("无新消息需要同步"));
            } else {
                QList<AgentMessage> pulled;
                int pages = 0;
                for (int page = 0; page < kMaxPages; ++page) {
                    QList<AgentMessage> batch;
                    try {
                        batch = co_await _agentProxy->getMessagesAfterSeq(cursor);
                    } catch (const std::exception &error) {
                        log().error(QStringLiteral("拉取消息批次失败(batch=") + QString::number(page) +
                                    QStringLiteral(", seq=") + QString::number(cursor) + QStringLiteral("): ") +
                                    whatOf(error));
                        break;
                    }
                    if (batch.isEmpty())
                        break;
                    ++pages;
                    pulled.append(batch);
                    for (const AgentMessage &message : batch)
                        cursor = std::max(cursor, seqOf(message));
                    if (batch.size() < kPageSize)
                        break;
                }
                if (pages == kMaxPages)
                    log().warn(QStringLiteral("同步达到最大批次数限制(") + QString::number(kMaxPages) +
                               QStringLiteral(")，已拉取 ") + QString::number(pulled.size()) +
                               QStringLiteral(" 条，剩余消息将在下次同步时拉取"));
                if (!pulled.isEmpty()) {
                    for (const AgentMessage &message : pulled) {
                        if (deletedOf(message)) {
                            try {
                                const bool mine = co_await ownsOrFree(message.id);
                                if (mine)
                                    co_await _messageStore.hardDeleteMessage(message.id);
                            } catch (const std::exception &error) {
                                log().debug(QStringLiteral("hard delete synced deleted message failed: ") + whatOf(error));
                            }
                            continue;
                        }
                        const ChatMessage row = toChatMessage(message, _employeeId, _deviceId);
                        const bool mine = co_await ownsOrFree(row.id);
                        if (!mine)
                            continue;
                        co_await _messageStore.addMessage(_deviceId, row, true);
                    }
                    co_await cleanupSupersededLocalToolCalls(pulled);
                    notify();
                    log().info(QStringLiteral("同步完成: 拉取 ") + QString::number(pulled.size()) +
                               QStringLiteral(" 条, lastSeq=") + QString::number(cursor));
                }
            }
        }
    } catch (const std::exception &error) {
        log().error(QStringLiteral("同步远程消息失败: ") + whatOf(error));
    }
    if (!reachedOwner)
        co_return;
    fireAndForget(cleanupStaleToolCallMessages(self));
    try {
        co_await syncSessionSummaryFromRemote();
    } catch (const std::exception &error) {
        log().debug(QStringLiteral("同步会话摘要失败(非阻塞): ") + whatOf(error));
    }
}

QCoro::Task<> CachedAgentProxy::cleanupSupersededLocalToolCalls(QList<AgentMessage> pulled) {
    if (isLocal())
        co_return;
    QStringList ids;
    for (const AgentMessage &message : pulled) {
        if (message.toolCalls)
            for (const ToolCall &call : *message.toolCalls)
                if (!call.id.isEmpty() && !ids.contains(call.id))
                    ids.append(call.id);
        if (message.toolCallId && !message.toolCallId->isEmpty() && !ids.contains(*message.toolCallId))
            ids.append(*message.toolCallId);
    }
    int count = 0;
    for (const QString &id : ids) {
        try {
            const QString placeholder = toolCallPrefix() + id;
            const bool mine = co_await ownsOrFree(placeholder);
            if (!mine)
                continue;
            co_await _messageStore.hardDeleteMessage(placeholder);
            ++count;
        } catch (const std::exception &error) {
            log().debug(QStringLiteral("cleanup superseded local tool call failed, message not found: ") + whatOf(error));
        }
    }
    if (count > 0)
        log().info(QStringLiteral("已清理 ") + QString::number(count) + QStringLiteral(" 条被远程消息取代的本地工具调用临时消息"));
}

QCoro::Task<> CachedAgentProxy::cleanupStaleToolCallMessages(Self self) {
    if (isLocal())
        co_return;
    try {
        const QStringList stale = co_await _messageStore.getStaleLocalToolCallMessages(_deviceId, _employeeId);
        if (stale.isEmpty())
            co_return;
        for (const QString &id : stale)
            fireAndForget(_messageStore.updateMessageStatus(_deviceId, id, MessageStatus::failed,
                                                            QStringLiteral("工具调用无结果（agent 可能已重启）")));
        log().info(QStringLiteral("已清理 ") + QString::number(stale.size()) + QStringLiteral(" 条残留工具调用消息"));
        notify();
    } catch (const std::exception &error) {
        log().error(QStringLiteral("清理残留工具调用消息失败"), whatOf(error));
    }
    (void)self;
}

QCoro::Task<> CachedAgentProxy::syncSessionSummaryFromRemote() {
    if (!pullsFromOwner())
        co_return;
    const Self self = shared_from_this();
    try {
        const std::optional<Json> summary = co_await _agentProxy->getSessionSummary();
        if (!summary)
            co_return;
        const SessionSummaryEntity remote = SessionSummaryEntity::fromMap(*summary);
        SessionSummaryEntity local;
        local.employee_id = _employeeId;
        local.device_id = _deviceId;
        local.unread_count = remote.unread_count;
        local.last_msg_id = remote.last_msg_id;
        local.last_msg_role = remote.last_msg_role;
        local.last_msg_content = remote.last_msg_content;
        local.last_msg_time = remote.last_msg_time;
        local.last_msg_seq = remote.last_msg_seq;
        local.update_time = remote.update_time;
        co_await _messageStore.upsertSummaryFromRemote(local);
        if (_onSessionSummarySynced)
            _onSessionSummarySynced(_employeeId, *summary);
        log().debug(QStringLiteral("会话摘要已同步: unreadCount=") + QString::number(remote.unread_count));
    } catch (const std::exception &error) {
        log().debug(QStringLiteral("同步会话摘要失败: ") + whatOf(error));
    }
}

QCoro::Task<> CachedAgentProxy::syncRemoteStateAndPermission() {
    if (!pullsFromOwner())
        co_return;
    const Self self = shared_from_this();
    log().debug(QStringLiteral("开始同步远程 Agent 状态..."));
    try {
        const AgentStateSnapshot snapshot = co_await _agentProxy->getStateSnapshotAsync();
        log().debug(QStringLiteral("远程 Agent 状态: ") + agentStatusName(snapshot.status));
        if (snapshot.currentProcessingMessageId != _currentProcessingMessageId ||
            snapshot.queuedMessageIds != _queuedMessageIds) {
            _currentProcessingMessageId = snapshot.currentProcessingMessageId;
            _queuedMessageIds = snapshot.queuedMessageIds;
            notify();
        }
        try {
            const std::optional<ProviderConfig> provider = co_await _agentProxy->getProviderConfigAsync();
            if (!provider)
                log().debug(QStringLiteral("远程无 Provider 配置"));
            else
                log().debug(QStringLiteral("远程 Provider 配置: ") + llmProviderText(provider->provider) +
                            QStringLiteral(" · ") + provider->model);
        } catch (const std::exception &error) {
            log().error(QStringLiteral("同步远程 Provider 配置失败"), whatOf(error));
        }
        try {
            const std::optional<QString> uuid = co_await _agentProxy->getCurrentProjectUuidAsync();
            log().debug(QStringLiteral("远程项目 UUID: ") + uuid.value_or(QStringLiteral("null")));
        } catch (const std::exception &error) {
            log().error(QStringLiteral("同步远程项目 UUID 失败"), whatOf(error));
        }
        try {
            const QList<Json> skills = co_await _agentProxy->getSkillsConfigAsync();
            log().debug(QStringLiteral("远程技能配置: ") + QString::number(skills.size()) + QStringLiteral(" 个"));
        } catch (const std::exception &error) {
            log().error(QStringLiteral("同步远程技能配置失败"), whatOf(error));
        }
        try {
            const QList<Json> configs = co_await _agentProxy->getMcpConfigsAsync();
            log().debug(QStringLiteral("远程 MCP 配置: ") + QString::number(configs.size()) + QStringLiteral(" 个"));
        } catch (const std::exception &error) {
            log().error(QStringLiteral("同步远程 MCP 配置失败"), whatOf(error));
        }
        co_await syncSpecsFromRemote();
        co_await syncTodosFromRemote();
        log().info(QStringLiteral("远程状态同步完成"));
    } catch (const std::exception &error) {
        log().error(QStringLiteral("同步远程会话状态失败"), whatOf(error));
    }
}

QCoro::Task<> CachedAgentProxy::syncSpecsFromRemote() {
    if (!pullsFromOwner())
        co_return;
    const Self self = shared_from_this();
    try {
        QList<Json> specs = co_await _agentProxy->getActiveSpecs();
        const QList<Json> completed = co_await _agentProxy->getCompletedSpecs(kAllCompleted);
        specs.append(completed);
        if (specs.isEmpty())
            co_return;
        QList<SpecItemEntity> entities;
        for (const Json &map : specs)
            entities.append(SpecItemEntity::fromMap(map));
        SpecStore store(_database);
        const std::int64_t written = co_await store.upsertAllFromRemote(entities);
        if (written > 0)
            log().info(QStringLiteral("远程 Spec 同步完成: merge 写入 ") + QString::number(written) + QStringLiteral(" 条"));
    } catch (const std::exception &error) {
        log().debug(QStringLiteral("同步远程 Spec 数据失败: ") + whatOf(error));
    }
}

QCoro::Task<> CachedAgentProxy::syncTodosFromRemote() {
    if (!pullsFromOwner())
        co_return;
    const Self self = shared_from_this();
    try {
        QList<Json> topics = co_await _agentProxy->getPendingTopics();
        const QList<Json> completed = co_await _agentProxy->getCompletedTopics(kAllCompleted);
        topics.append(completed);
        if (topics.isEmpty())
            co_return;
        QList<TodoTopicEntity> entities;
        for (const Json &map : topics)
            entities.append(TodoTopicEntity::fromMap(map));
        TodoStore store(_database);
        const std::int64_t topicCount = co_await store.upsertAllTopicsFromRemote(entities);
        std::int64_t itemCount = 0;
        for (const TodoTopicEntity &topic : entities) {
            try {
                const QList<Json> items = co_await _agentProxy->getTaskItemsByTopic(topic.id);
                if (items.isEmpty())
                    continue;
                QList<TodoTaskItemEntity> itemEntities;
                for (const Json &map : items)
                    itemEntities.append(TodoTaskItemEntity::fromMap(map));
                itemCount += co_await store.upsertAllTaskItemsFromRemote(itemEntities);
            } catch (const std::exception &error) {
                log().debug(QStringLiteral("同步远程 Todo TaskItems 失败 (topic=") + topic.id + QStringLiteral("): ") +
                            whatOf(error));
            }
        }
        if (topicCount > 0 || itemCount > 0)
            log().info(QStringLiteral("远程 Todo 同步完成: topics=") + QString::number(topicCount) +
                       QStringLiteral(", taskItems=") + QString::number(itemCount));
    } catch (const std::exception &error) {
        log().debug(QStringLiteral("同步远程 Todo 数据失败: ") + whatOf(error));
    }
}

QCoro::Task<> CachedAgentProxy::queryPendingConfirm(Self self) {
    if (!pullsFromOwner())
        co_return;
    log().debug(QStringLiteral("查询待处理的确认请求..."));
    try {
        std::optional<AgentConfirmRequest> request = co_await _agentProxy->getPendingConfirmRequestAsync();
        if (request && !_isDisposed) {
            const QString id = request->requestId;
            putEntry(_pendingConfirms, id, std::move(*request));
            log().info(QStringLiteral("已缓存确认请求: ") + id);
            notify();
        }
    } catch (const std::exception &error) {
        log().error(QStringLiteral("查询确认请求失败"), whatOf(error));
    }
    (void)self;
}

QCoro::Task<> CachedAgentProxy::queryPendingPermission(Self self) {
    if (!pullsFromOwner())
        co_return;
    log().debug(QStringLiteral("查询待处理的权限请求..."));
    try {
        std::optional<AgentPermissionRequest> request = co_await _agentProxy->getPendingPermissionRequestAsync();
        if (request && !_isDisposed) {
            const QString id = request->requestId;
            putEntry(_pendingPermissions, id, std::move(*request));
            log().info(QStringLiteral("已缓存权限请求: ") + id);
            notify();
        }
    } catch (const std::exception &error) {
        log().error(QStringLiteral("查询权限请求失败"), whatOf(error));
    }
    (void)self;
}

} // namespace zorv::pilot
