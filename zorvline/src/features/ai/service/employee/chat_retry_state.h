#pragma once
// Retry progress of an AI-employee conversation: lenient readers of event data and message
// metadata, the message status update, and the status, error and detail texts the views show.
#include "features/ai/service/entity/chat_message.h"
#include "zorvpilot/agent/entity/agent_retry_progress.h"

#include <QStringList>

#include <optional>

namespace zorv::chat_retry {

using pilot::AgentRetryProgress;

// Lenient readers: they never throw.
std::optional<QString> readText(const Json *v);
std::optional<std::int64_t> readInt(const Json *v);
bool readBool(const Json *v);
std::optional<Moment> readTime(const Json *v);
QStringList readStringList(const Json *v);

// A stored progress map (with "errors" normalised and times as texts), or none.
std::optional<AgentRetryProgress> progressFromValue(const Json &value);
// "retryProgress" when it reads, else the flat keys; none when they say nothing.
std::optional<AgentRetryProgress> progressFromEventData(const Json &data);
// The agent's message status names; none for any other text.
std::optional<MessageProcessingStatus> processingStatusFromString(const QString &text);
// The progress's error when not empty, else its last error, else none.
std::optional<QString> lastRetryError(const AgentRetryProgress &progress);
// "errors" of the metadata's "retryProgress" when it reads, else its own "errors".
QStringList retryErrorsFromMetadata(const std::optional<Json> &metadata);

// A copy of the metadata (or a new map) with "retryProgress", "errors" and the two flags.
Json withRetryMetadata(const std::optional<Json> &metadata, const AgentRetryProgress &progress);
// Sets the status, the error when given, and the progress's metadata keys and counts.
void applyStatus(ChatMessage &message, MessageProcessingStatus status, const std::optional<QString> &error,
                 const std::optional<AgentRetryProgress> &progress);

// The live progress when it concerns the message, else the message's own, or none.
std::optional<AgentRetryProgress> progressForMessage(const std::optional<AgentRetryProgress> &live,
                                                     const std::optional<QString> &liveMessageId,
                                                     const ChatMessage &message);
// "正在重试2/5...", "上下文已压缩，正在重试...", "上下文过长，压缩后正在重试...".
QString formatStatusText(const std::optional<AgentRetryProgress> &progress, const ChatMessage *message = nullptr);
std::optional<QString> statusErrorText(const std::optional<AgentRetryProgress> &progress, const ChatMessage &message);
std::optional<QString> detailText(const std::optional<AgentRetryProgress> &progress, const ChatMessage &message);

} // namespace zorv::chat_retry
