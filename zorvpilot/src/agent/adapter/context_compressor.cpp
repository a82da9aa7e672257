/*
 * Keeps a conversation within a token budget by moving a start boundary forward in the session
 * history and building a shortened message list from that boundary. prepareCompression and
 * forceCompress both end in doCompression, which groups messages into turns, reserves room for the
 * newest ones and writes the id of the first retained message into history.pruneStartId.
 * buildCompressedMessages reads that id, puts a local summary in place of what lies before it,
 * shortens long tool results and handles tool calls left without answers. The boundary in
 * SessionHistory is the link between the two steps, so a compression shows up in the next list
 * built after it. Token estimates, the summary and the last built list are cached in the
 * compressor between calls.
 */
#include "zorvpilot/agent/adapter/context_compressor.h"

#include "zorvline_shared/json.h"
#include "zorvpilot/agent/adapter/llm_message_mapper.h"
#include "zorvpilot/agent/adapter/session_memory_manager.h"
#include "zorvpilot/utils/agent_clock.h"
#include "zorvpilot/utils/logger.h"

#include <QSet>

#include <algorithm>

namespace zorv::pilot {
namespace {

// Upper bound of the token estimate cache: inserting entry 501 drops the one that was inserted
// first.
constexpr int kTokenCacheCapacity = 500;
constexpr int kLargeToolResultChars = 2000;
// In milliseconds, since it is compared with a difference of millisecondsSinceEpoch values:
// 1800000 / 60000 = 30 minutes.
constexpr std::int64_t kCompressionInterval = 1800000;

const Logger &compressorLog() {
    static const Logger logger(QStringLiteral("ContextCompressor"));
    return logger;
}

// The count in the note is the length before the cut: 5000 characters with a max of 300 give the
// first 300 followed by "total 5000 chars". The result is longer than max by the length of the
// note.
QString truncatedNote(const QString &content, int max) {
    return content.left(max) + QStringLiteral("...(truncated, total %1 chars)").arg(content.size());
}

QString largeNote(const QString &content) {
    return content.left(kLargeToolResultChars) +
           QStringLiteral("\n...[截断: 共%1字符，使用 query_conversation_history 查看完整内容]").arg(content.size());
}

// toolCalls can be present and still empty. Such a message waits for no answer, so pairing treats
// it like plain text.
bool hasToolCallsToPair(const ChatMessage &m) { return m.role == MessageRole::assistant && m.toolCalls && !m.toolCalls->isEmpty(); }

// Turns an assistant message with tool calls into a text message that names those calls and asks
// the model not to repeat them. It dereferences toolCalls, so the caller must have checked
// hasToolCallsToPair first.
ChatMessage strippedForCompression(const ChatMessage &m) {
    QStringList descriptions;
    for (const ToolCall &call : *m.toolCalls)
        descriptions << LlmMessageMapper::describeToolCall(call, -1);
    const QString note = QStringLiteral("[已调用工具: ") + descriptions.join(QStringLiteral("; ")) +
                         QStringLiteral("，但结果因上下文压缩被移除，请勿重复调用]");
    ChatMessageChanges changes;
    changes.clearToolCalls = true;
    changes.type = QStringLiteral("text");
    const QString old = m.content.value_or(QString());
    // Text the assistant wrote next to its calls is kept and the note goes on a new line below it;
    // blank text is replaced by the note alone.
    changes.content = old.trimmed().isEmpty() ? note : old + u'\n' + note;
    return m.copyWith(changes);
}

// Second limit on tool output, with a fixed size instead of the configured one. Messages whose seq
// is at or above the threshold are left alone as recent; a threshold of 0 means there is no such
// zone, so long results are cut wherever they stand in the list.
void truncateLargeToolResults(QList<ChatMessage> &list, std::int64_t threshold) {
    for (ChatMessage &m : list) {
        if (m.role != MessageRole::tool || (threshold > 0 && m.seq >= threshold))
            continue;
        // A tool message has one of two shapes: a single result held in content, or a group held
        // in toolResults. A group's results are measured one by one, so a short result next to a
        // long one keeps its full text.
        if (!m.toolResults || m.toolResults->isEmpty()) {
            const QString content = m.content.value_or(QString());
            if (content.size() > kLargeToolResultChars) {
                ChatMessageChanges changes;
                changes.content = largeNote(content);
                m = m.copyWith(changes);
            }
            continue;
        }
        QList<ToolResult> results = *m.toolResults;
        bool replaced = false;
        for (ToolResult &r : results)
            if (r.content.size() > kLargeToolResultChars) {
                r.content = largeNote(r.content);
                replaced = true;
            }
        if (replaced) {
            ChatMessageChanges changes;
            changes.toolResults = results;
            m = m.copyWith(changes);
        }
    }
}

// Walks the list once, tracking which tool call ids still wait for an answer, and only records
// what has to change. An assistant message with calls a and b that is followed directly by a user
// message has both ids open, so it is marked to be turned into text. A tool message that answers
// none of the open ids is marked for removal.
void ensureToolCallResultPairs(QList<ChatMessage> &list) {
    if (list.size() <= 1)
        return;
    // No value means that no call message is open; an empty set means that the last one is fully
    // answered. A tool message met in either state is an orphan.
    std::optional<QSet<QString>> pending;
    qsizetype pendingIndex = -1;
    QSet<qsizetype> strip;
    QList<qsizetype> orphans;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const ChatMessage &m = list[i];
        if (hasToolCallsToPair(m)) {
            if (pending && !pending->isEmpty())
                strip.insert(pendingIndex);
            pending.emplace();
            for (const ToolCall &call : *m.toolCalls)
                pending->insert(call.id);
            // Remembered because the missing answer is noticed only at a later message, or after
            // the loop when the list ends first.
            pendingIndex = i;
        } else if (m.role != MessageRole::tool) {
            if (pending && !pending->isEmpty())
                strip.insert(pendingIndex);
            pending.reset();
        } else {
            if (!pending || pending->isEmpty()) {
                orphans << i;
                continue;
            }
            QStringList answered;
            // A single result names its call in toolCallId, while a group names one call per
            // entry; both are reduced to the list of ids answered here.
            if (!m.toolResults || m.toolResults->isEmpty()) {
                const QString id = m.toolCallId.value_or(QString());
                if (pending->contains(id))
                    answered << id;
            } else {
                for (const ToolResult &r : *m.toolResults)
                    if (pending->contains(r.toolCallId))
                        answered << r.toolCallId;
            }
            if (answered.isEmpty()) {
                orphans << i;
                continue;
            }
            for (const QString &id : answered)
                pending->remove(id);
        }
    }
    if (pending && !pending->isEmpty())
        strip.insert(pendingIndex);
    // Replacing an element keeps the indexes valid, so this runs before the removals, which would
    // shift them.
    for (qsizetype index : strip)
        if (index >= 0 && index < list.size() && hasToolCallsToPair(list[index]))
            list[index] = strippedForCompression(list[index]);
    // Removing from the highest index down leaves the lower ones correct: with orphans 2 and 5,
    // taking out 2 first would move the other to 4.
    std::sort(orphans.begin(), orphans.end(), std::greater<>());
    for (qsizetype index : orphans)
        list.removeAt(index);
}

// The uncompressed form of the request, used when compression is off or has no budget to work
// with. An absent or empty prompt adds no system message.
QList<ChatMessage> buildFullMessages(const QList<ChatMessage> &messages, const std::optional<QString> &systemPrompt) {
    QList<ChatMessage> out;
    out.reserve(messages.size() + 1);
    if (systemPrompt && !systemPrompt->isEmpty())
        out << ChatMessage::system(*systemPrompt, QString(), QString());
    out << messages;
    return out;
}

qsizetype indexOfId(const QList<ChatMessage> &messages, const QString &id) {
    for (qsizetype i = 0; i < messages.size(); ++i)
        if (messages[i].id == id)
            return i;
    return -1;
}

} // namespace

QString buildLocalSummary(const QList<ChatMessage> &pruned) { return buildLocalSummary(pruned, pruned.size()); }

// Builds the text that stands in for the first count messages without calling a model. User
// messages are cut to 100 characters and listed in full number; assistant replies are cut to 80
// and only the first five are listed. A count outside the list is clamped to its bounds. Assistant
// messages that carry toolCalls are left out, as they are steps rather than answers.
QString buildLocalSummary(const QList<ChatMessage> &messages, qsizetype count) {
    count = std::clamp<qsizetype>(count, 0, messages.size());
    QString text = QStringLiteral("## 早期对话摘要\n") + QStringLiteral("共省略 %1 条消息。\n").arg(count);
    QStringList users, replies;
    for (qsizetype i = 0; i < count; ++i) {
        const ChatMessage &m = messages[i];
        if (m.role == MessageRole::user) {
            const QString content = m.content.value_or(QString());
            users << (content.size() > 100 ? content.left(100) + QStringLiteral("...") : content);
        } else if (m.role == MessageRole::assistant && !m.toolCalls && m.content &&
                   !m.content->trimmed().isEmpty()) {
            const QString content = m.content->trimmed();
            replies << (content.size() > 80 ? content.left(80) + QStringLiteral("...") : content);
        }
    }
    if (!users.isEmpty()) {
        text += QStringLiteral("### 用户历史意图：\n");
        for (int i = 0; i < users.size(); ++i)
            text += QStringLiteral("%1. ").arg(i + 1) + users[i] + u'\n';
    }
    if (!replies.isEmpty()) {
        text += QStringLiteral("### AI 历史回复要点：\n");
        for (int i = 0; i < std::min<qsizetype>(5, replies.size()); ++i)
            text += QStringLiteral("%1. ").arg(i + 1) + replies[i] + u'\n';
        if (replies.size() > 5)
            text += QStringLiteral("...（共 %1 条，仅显示前 5 条）\n").arg(replies.size());
    }
    text += QStringLiteral("如需查看完整历史，可使用 query_conversation_history 工具。\n");
    return text;
}

ContextCompressor::ContextCompressor(ContextCompressionConfig config, std::shared_ptr<AgentClock> clock)
    : config(config), _clock(clock ? std::move(clock) : AgentClock::system()) {}

// Estimates are cached by message id. A message without an id is measured again on each call,
// because all such messages would otherwise share one entry.
std::int64_t ContextCompressor::cachedEstimate(const ChatMessage &message) {
    if (!_estimator)
        _estimator.emplace();
    if (message.id.isEmpty())
        return _estimator->estimateMessageTokens(message);
    const auto found = _tokenCache.constFind(message.id);
    if (found != _tokenCache.constEnd())
        return *found;
    const std::int64_t value = _estimator->estimateMessageTokens(message);
    _tokenCache.insert(message.id, value);
    _tokenOrder.push_back(message.id);
    // _tokenOrder holds the ids in the order of insertion and must change together with the cache.
    // Reading an entry does not move it, so eviction goes by age and not by use.
    while (_tokenCache.size() > kTokenCacheCapacity) {
        _tokenCache.remove(_tokenOrder.front());
        _tokenOrder.pop_front();
    }
    return value;
}

// The constant 3 is added once per list, so an empty list gives 3 and not 0.
std::int64_t ContextCompressor::estimateTotalCached(const QList<ChatMessage> &messages) {
    std::int64_t total = 0;
    for (const ChatMessage &m : messages)
        total += cachedEstimate(m);
    return total + 3;
}

// A turn starts at a user message and runs up to the next one, so a call and the results that
// follow it stay together. Messages before the first user message form a turn of their own: the
// roles assistant, user, tool, user give three turns.
QList<MessageTurn> ContextCompressor::groupIntoTurns(const QList<ChatMessage> &messages) {
    QList<MessageTurn> turns;
    MessageTurn current;
    for (const ChatMessage &m : messages) {
        if (m.role == MessageRole::user && !current.isEmpty())
            turns << std::exchange(current, {});
        current << m;
    }
    if (!current.isEmpty())
        turns << current;
    return turns;
}

// Being over the limit is required but not enough: either enough messages have arrived since the
// last compression, or that compression is at least the interval old. A session that was never
// compressed has a lastCompressionTime of 0 and can pass only by its message count.
bool ContextCompressor::shouldCompress(const SessionHistory &history, std::int64_t estimatedTokens) const {
    if (config.maxContextTokens <= 0 || estimatedTokens <= config.maxContextTokens)
        return false;
    if (history.messagesSinceCompression >= config.cooldownMessageCount)
        return true;
    return history.lastCompressionTime > 0 &&
           _clock->now().millisecondsSinceEpoch() - history.lastCompressionTime >= kCompressionInterval;
}

// The regular entry, called before a turn's first request. It does nothing unless shouldCompress
// agrees, and a boundary that would stay where it is remains untouched.
void ContextCompressor::prepareCompression(const QList<ChatMessage> &messages, const QString &sessionKey,
                                           SessionHistory &history, const std::optional<QString> &systemPrompt) {
    if (config.maxContextTokens <= 0 || messages.isEmpty())
        return;
    if (!shouldCompress(history, estimateTotalCached(messages)))
        return;
    // The first use of a session key creates an entry holding false, so a new session starts out
    // unlocked.
    bool &locked = _sessionLocks[sessionKey];
    if (locked) {
        compressorLog().debug(QStringLiteral("prepareCompression: 会话 ") + sessionKey + QStringLiteral(" 正在压缩中，跳过"));
        return;
    }
    locked = true;
    try {
        doCompression(messages, sessionKey, history, systemPrompt, false);
    } catch (...) {
        // The lock is released on the exception path too; left set, it would make later
        // compressions of this session return early. The entry is looked up again by key rather
        // than through the reference taken before the call.
        _sessionLocks[sessionKey] = false;
        throw;
    }
    _sessionLocks[sessionKey] = false;
}

// Used after the model has rejected a request as too long. It skips the shouldCompress test and
// lets doCompression advance an unchanged boundary by one turn. The result tells the caller
// whether the boundary moved, and so whether a new request would differ.
bool ContextCompressor::forceCompress(const QList<ChatMessage> &messages, const QString &sessionKey,
                                      SessionHistory &history, const std::optional<QString> &systemPrompt) {
    if (config.maxContextTokens <= 0 || messages.isEmpty())
        return false;
    bool &locked = _sessionLocks[sessionKey];
    if (locked) {
        compressorLog().debug(QStringLiteral("forceCompress: 会话 ") + sessionKey + QStringLiteral(" 正在压缩中，跳过"));
        return false;
    }
    locked = true;
    bool moved = false;
    try {
        moved = doCompression(messages, sessionKey, history, systemPrompt, true);
    } catch (...) {
        _sessionLocks[sessionKey] = false;
        throw;
    }
    _sessionLocks[sessionKey] = false;
    return moved;
}

// Chooses a new boundary and stores it in history. A false result means that history was left as
// it was, since nothing is written before the last check has passed.
bool ContextCompressor::doCompression(const QList<ChatMessage> &messages, const QString &sessionKey,
                                      SessionHistory &history, const std::optional<QString> &systemPrompt,
                                      bool forceAdvance) {
    if (!_estimator)
        _estimator.emplace();
    // Room for the answer is taken off first: a limit of 100000 with 8000 reserved leaves 92000
    // for the prompt and the messages.
    const std::int64_t budget = std::int64_t(config.maxContextTokens) - config.reservedOutputTokens;
    if (budget <= 0)
        return false;
    const std::int64_t systemTokens = systemPrompt ? _estimator->estimateTokens(*systemPrompt) + 4 : 0;
    const QList<MessageTurn> turns = groupIntoTurns(messages);
    if (turns.size() <= 1)
        return false;
    // At least one turn is kept whatever the setting says, and never more than there are.
    const qsizetype keep = std::clamp<qsizetype>(config.recentTurnsKeep, 1, turns.size());
    QList<ChatMessage> recent;
    for (qsizetype t = turns.size() - keep; t < turns.size(); ++t)
        recent << turns[t];
    const std::int64_t recentTokens = estimateTotalCached(recent);
    if (budget - systemTokens - recentTokens <= 0) {
        compressorLog().warn(QStringLiteral("最近 %1 轮 (%2 tokens) + 系统 (%3 tokens) 已超出预算 (%4 tokens)，无法压缩")
                                 .arg(keep)
                                 .arg(recentTokens)
                                 .arg(systemTokens)
                                 .arg(budget));
        return false;
    }
    const qsizetype olderCount = turns.size() - keep;
    if (olderCount <= 0)
        return false;
    // The recent turns were checked against the whole budget; the older ones have to fit into what
    // is left under targetThreshold, which may be a different figure.
    const std::int64_t available = config.targetThreshold() - systemTokens - recentTokens;
    if (available <= 0)
        return false;
    qsizetype cut = 0;
    std::int64_t sum = 0;
    // Adds older turns from the newest back until the room is used up. With 1000 available and
    // older turns costing 400, 500 and 300 from oldest to newest, the sums are 300, 800 and 1200,
    // so the oldest does not fit and cut becomes 1. If they all fit, cut stays 0.
    for (qsizetype t = olderCount - 1; t >= 0; --t) {
        for (const ChatMessage &m : turns[t])
            sum += cachedEstimate(m);
        sum += 3;
        if (sum > available) {
            cut = t + 1;
            break;
        }
    }
    if (cut == olderCount)
        return false;
    QString candidate = turns[cut].isEmpty() ? QString() : turns[cut].first().id;
    if (candidate.isEmpty()) {
        compressorLog().warn(QStringLiteral("压缩计算结果 pruneStartId 为空，跳过"));
        return false;
    }
    // The same boundary again would change nothing in the next request. A regular run stops here,
    // while a forced one looks for the turn that holds the boundary and moves to the one after it.
    if (candidate == history.pruneStartId) {
        if (!forceAdvance)
            return false;
        qsizetype current = -1;
        for (qsizetype t = 0; t < turns.size() && current < 0; ++t)
            for (const ChatMessage &m : turns[t])
                if (m.id == history.pruneStartId) {
                    current = t;
                    break;
                }
        // The forced step ends before the recent turns. With 10 turns and 3 kept, a boundary in
        // turn 5 may move to turn 6, but from turn 6 it stays, because turn 7 is the first recent
        // one.
        if (current < 0 || current >= turns.size() - keep - 1)
            return false;
        if (turns[current + 1].isEmpty())
            return false;
        candidate = turns[current + 1].first().id;
    }
    const std::int64_t nowMs = _clock->now().millisecondsSinceEpoch();
    const std::int64_t beforeTokens = estimateTotalCached(messages);
    const qsizetype prunedMessages = std::max<qsizetype>(0, indexOfId(messages, candidate));
    // Boundary, message counter and time change together: the latter two restart the waiting
    // conditions that shouldCompress reads.
    history.pruneStartId = candidate;
    history.messagesSinceCompression = 0;
    history.lastCompressionTime = nowMs;
    // The last built list starts at the old boundary, so it must not be handed out again.
    _buildCache.reset();
    _buildCacheKey = -1;
    compressorLog().info(QStringLiteral("压缩完成: employeeId=") + sessionKey + QStringLiteral(", pruneStartId=") + candidate +
                         QStringLiteral(", cutIndex=%1/%2, beforeTokens=%3, recentTurns=%4, turnsRetained=%5, prunedMessages=%6")
                             .arg(cut)
                             .arg(olderCount)
                             .arg(beforeTokens)
                             .arg(keep)
                             .arg(olderCount - cut + keep)
                             .arg(prunedMessages));
    return true;
}

// Gives the seq from which tool results count as recent, or 0 when nothing was pruned or too few
// turns follow the boundary. With 8 turns after it and 3 kept, it is the seq of the first message
// in turn 5, counted from 0.
std::int64_t ContextCompressor::recentSeqThreshold(const QList<ChatMessage> &messages, qsizetype pruneIndex) const {
    if (pruneIndex < 0 || pruneIndex >= messages.size())
        return 0;
    const QList<MessageTurn> turns = groupIntoTurns(messages.mid(pruneIndex));
    const qsizetype keep = std::max(1, config.recentTurnsKeep);
    if (turns.size() <= keep)
        return 0;
    return turns[turns.size() - keep].first().seq;
}

// Shortens an older tool message to toolResultMaxChars and returns a copy; a message at or past
// the threshold comes back unchanged. In a group the limit applies to each result and not to their
// sum.
ChatMessage ContextCompressor::truncateToolResult(const ChatMessage &message, std::int64_t threshold) const {
    if (threshold <= 0 || message.seq >= threshold)
        return message;
    const int max = config.toolResultMaxChars;
    if (message.isToolResultGroup()) {
        QList<ToolResult> results = *message.toolResults;
        for (ToolResult &r : results)
            if (r.content.size() > max)
                r.content = truncatedNote(r.content, max);
        ChatMessageChanges changes;
        changes.toolResults = results;
        return message.copyWith(changes);
    }
    const QString content = message.content.value_or(QString());
    if (content.size() <= max)
        return message;
    ChatMessageChanges changes;
    changes.content = truncatedNote(content, max);
    return message.copyWith(changes);
}

// Builds the list for the model in this order: system prompt, summary of the pruned part, then the
// messages from the boundary on. The input list and the history are only read, so the shortening
// affects the request and not the stored conversation.
QList<ChatMessage> ContextCompressor::buildCompressedMessages(const QList<ChatMessage> &messages,
                                                              const QString &employeeId, const SessionHistory &history,
                                                              const std::optional<QString> &systemPrompt) {
    if (config.maxContextTokens <= 0 || messages.isEmpty() || config.maxContextTokens - config.reservedOutputTokens <= 0)
        return buildFullMessages(messages, systemPrompt);
    // An unset boundary, or one whose message is no longer in the list, gives -1. The list is then
    // built from the first message and without a summary.
    const qsizetype pruneIndex = history.pruneStartId.isEmpty() ? -1 : indexOfId(messages, history.pruneStartId);
    const std::int64_t key = std::int64_t(messages.size()) * 10000 + pruneIndex;
    if (_buildCache && _buildCacheKey == key)
        return *_buildCache;
    QList<ChatMessage> list;
    list.reserve(messages.size() + 2);
    if (systemPrompt && !systemPrompt->isEmpty())
        list << ChatMessage::system(*systemPrompt, employeeId, QString());
    // At index 0 nothing lies before the boundary, so there is nothing to sum up.
    if (pruneIndex >= 1)
        list << ChatMessage::system(prunedSummary(messages, pruneIndex), employeeId, QString());
    const std::int64_t threshold = recentSeqThreshold(messages, pruneIndex);
    for (qsizetype i = std::max<qsizetype>(0, pruneIndex); i < messages.size(); ++i) {
        const ChatMessage &m = messages[i];
        list << (m.role == MessageRole::tool && threshold > 0 ? truncateToolResult(m, threshold) : m);
    }
    truncateLargeToolResults(list, threshold);
    // Neighbouring tool results are merged before the pairing step, which then sees them as groups
    // and matches their ids entry by entry.
    list = LlmMessageMapper::mergeConsecutiveToolResults(list);
    ensureToolCallResultPairs(list);
    _buildCache = list;
    _buildCacheKey = key;
    return list;
}

// The pruned part rarely changes between rounds: its summary is made again only when an id, a
// role or a text of it did.
QString ContextCompressor::prunedSummary(const QList<ChatMessage> &messages, qsizetype count) {
    std::size_t key = qHash(count);
    for (qsizetype i = 0; i < count; ++i) {
        const ChatMessage &m = messages[i];
        // The presence of toolCalls is part of the key because buildLocalSummary skips assistant
        // messages that have them; the same text with and without calls gives different summaries.
        key = qHashMulti(key, m.id, int(m.role), m.content.value_or(QString()), m.toolCalls.has_value());
    }
    if (!_summaryCache || _summaryCacheKey != key) {
        _summaryCache = buildLocalSummary(messages, count);
        _summaryCacheKey = key;
    }
    return *_summaryCache;
}

// Drops the cached data and the session locks. The configuration and the estimator stay.
void ContextCompressor::dispose() {
    _summaryCache.reset();
    _sessionLocks.clear();
    _tokenCache.clear();
    _tokenOrder.clear();
    _buildCache.reset();
    _buildCacheKey = -1;
}

} // namespace zorv::pilot
