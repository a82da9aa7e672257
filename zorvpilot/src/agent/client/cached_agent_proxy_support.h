#pragma once
// Small helpers shared by the cached proxy's source files.
#include "zorvpilot/agent/entity/chat_message.h"
#include "zorvpilot/utils/agent_clock.h"
#include "zorvpilot/utils/logger.h"

#include <QSet>
#include <QString>

#include <algorithm>
#include <utility>
#include <vector>

namespace zorv::pilot::cached_proxy {

inline const Logger &cachedProxyLog() {
    static const Logger logger(QStringLiteral("CachedAgentProxy"));
    return logger;
}

inline const QString &toolCallPrefix() {
    static const QString prefix = QStringLiteral("local_toolcall_");
    return prefix;
}

// The tool calls a stored message names: its calls, its own tool-call id, its results.
inline QSet<QString> toolCallIdsOf(const ChatMessage &message) {
    QSet<QString> ids;
    if (message.toolCalls)
        for (const ToolCall &call : *message.toolCalls)
            if (!call.id.isEmpty())
                ids.insert(call.id);
    if (message.toolCallId && !message.toolCallId->isEmpty())
        ids.insert(*message.toolCallId);
    if (message.toolResults)
        for (const ToolResult &result : *message.toolResults)
            if (!result.toolCallId.isEmpty())
                ids.insert(result.toolCallId);
    return ids;
}

// Insertion-ordered maps: a replaced entry keeps its place.
template <typename V>
void putEntry(std::vector<std::pair<QString, V>> &map, const QString &key, V value) {
    for (auto &entry : map)
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    map.emplace_back(key, std::move(value));
}

template <typename V>
bool removeEntry(std::vector<std::pair<QString, V>> &map, const QString &key) {
    return std::erase_if(map, [&](const auto &entry) { return entry.first == key; }) > 0;
}

template <typename V>
V *findEntry(std::vector<std::pair<QString, V>> &map, const QString &key) {
    for (auto &entry : map)
        if (entry.first == key)
            return &entry.second;
    return nullptr;
}

} // namespace zorv::pilot::cached_proxy
