#pragma once
// Turns stored conversation messages into the LLM client's request messages and repairs
// the sequence on the way, so that the model never sees a tool call without its result
// or a result without its call. Repairs rewrite or drop messages and log; they never fail.
#include "zorvpilot/agent/entity/chat_message.h"
#include "zorvpilot/llm/llm_types.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace zorv::pilot {

class LlmMessageMapper {
public:
    // Runs of single tool-result messages become tool-result groups.
    static QList<ChatMessage> mergeConsecutiveToolResults(const QList<ChatMessage> &messages);
    // Drops or rewrites messages that break the pairing of calls and results. In cross-turn
    // mode (not strict, known ids given) open calls may wait for results of later rounds.
    static QList<ChatMessage> sanitizeForLlm(const QList<ChatMessage> &messages, bool strictMode,
                                             const std::optional<QSet<QString>> &knownToolCallIds = std::nullopt);
    static QList<LlmMessage> toLlmClientList(const QList<ChatMessage> &messages,
                                             std::optional<LlmProvider> provider = std::nullopt);
    static LlmMessage toLlmClient(const ChatMessage &message, std::optional<LlmProvider> provider = std::nullopt);

    // "name(k=v, k2=v2, k3=v3, ...(共n个参数))", each value cut to `valueLimit`
    // characters and "..." (not cut when below 0).
    static QString describeToolCall(const ToolCall &call, int valueLimit = 80);
    // Sets print as "{a, b}", lists as "[a, b]".
    static QString setText(const QStringList &ids);
    static QString listText(const QStringList &ids);
};

} // namespace zorv::pilot
