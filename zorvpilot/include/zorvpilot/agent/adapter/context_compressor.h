#pragma once
// Keeps a conversation inside the model's context window without deleting anything:
// compression moves the session's prune point, and each request replaces what lies
// before it by a local summary, shortens older tool results and repairs call/result
// pairs. Estimates are cached per message id and the built list is reused while the
// message count and prune point stay.
#include "zorvpilot/agent/adapter/context_compression_config.h"
#include "zorvpilot/agent/adapter/token_estimator.h"
#include "zorvpilot/agent/entity/chat_message.h"

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <list>
#include <memory>
#include <optional>

namespace zorv::pilot {

class AgentClock;
class SessionHistory;

using MessageTurn = QList<ChatMessage>;

class ContextCompressor {
public:
    explicit ContextCompressor(ContextCompressionConfig config, std::shared_ptr<AgentClock> clock = {});

    const ContextCompressionConfig config;

    bool shouldCompress(const SessionHistory &history, std::int64_t estimatedTokens) const;
    void prepareCompression(const QList<ChatMessage> &messages, const QString &sessionKey, SessionHistory &history,
                            const std::optional<QString> &systemPrompt);
    // True when the prune point moved.
    bool forceCompress(const QList<ChatMessage> &messages, const QString &sessionKey, SessionHistory &history,
                       const std::optional<QString> &systemPrompt);
    QList<ChatMessage> buildCompressedMessages(const QList<ChatMessage> &messages, const QString &employeeId,
                                               const SessionHistory &history,
                                               const std::optional<QString> &systemPrompt);
    static QList<MessageTurn> groupIntoTurns(const QList<ChatMessage> &messages);
    void dispose();

    // For tests and benchmarks: the caches' state.
    int tokenCacheSize() const { return int(_tokenCache.size()); }
    bool hasBuildCache() const { return _buildCache.has_value(); }

private:
    std::int64_t cachedEstimate(const ChatMessage &message);
    std::int64_t estimateTotalCached(const QList<ChatMessage> &messages);
    bool doCompression(const QList<ChatMessage> &messages, const QString &sessionKey, SessionHistory &history,
                       const std::optional<QString> &systemPrompt, bool forceAdvance);
    std::int64_t recentSeqThreshold(const QList<ChatMessage> &messages, qsizetype pruneIndex) const;
    ChatMessage truncateToolResult(const ChatMessage &message, std::int64_t threshold) const;
    QString prunedSummary(const QList<ChatMessage> &messages, qsizetype count);

    std::shared_ptr<AgentClock> _clock;
    std::optional<AdaptiveTokenEstimator> _estimator;
    QHash<QString, bool> _sessionLocks;
    // Insertion-ordered, at most 500 entries, the oldest inserted dropped first.
    std::list<QString> _tokenOrder;
    QHash<QString, std::int64_t> _tokenCache;
    std::optional<QList<ChatMessage>> _buildCache;
    std::int64_t _buildCacheKey = -1;
    std::optional<QString> _summaryCache;
    std::size_t _summaryCacheKey = 0;
};

// The conversation summary that stands in for the pruned messages.
QString buildLocalSummary(const QList<ChatMessage> &pruned);
// The same for the first `count` messages.
QString buildLocalSummary(const QList<ChatMessage> &messages, qsizetype count);

} // namespace zorv::pilot
