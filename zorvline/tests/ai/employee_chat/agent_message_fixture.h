/*
 * Builds the stored agent messages that tests feed in and captures the log lines that tests check.
 * The message builders work by value: withCalls takes a finished message and returns an extended
 * copy, and toolResult starts from agentMsg, so they can be nested freely. Each message gets the
 * same fixed creation time, so order cannot be told from the timestamps.
 */
#pragma once
// Small builders of stored agent messages for the employee-chat tests.
#include "zorvpilot/agent/entity/agent_message.h"
#include "zorvline_shared/log_util.h"

#include <QStringList>

namespace zorv::test {

inline pilot::AgentMessage agentMsg(const QString &id, const QString &role, std::optional<QString> content = {},
                                    std::optional<Json> metadata = {}) {
    pilot::AgentMessage m;
    m.id = id;
    m.role = role;
    m.content = std::move(content);
    m.metadata = std::move(metadata);
    m.createdAt = Moment::utc(2026, 3, 1, 8, 0, 0);
    return m;
}

inline pilot::AgentMessage withCalls(pilot::AgentMessage m, QList<std::pair<QString, QString>> calls) {
    QList<pilot::ToolCall> list;
    for (const auto &[id, name] : calls)
        list.append(pilot::ToolCall{id, name, Json{{"path", "/w/a.txt"}}});
    m.toolCalls = list;
    return m;
}

inline pilot::AgentMessage toolResult(const QString &id, const QString &callId, const QString &content,
                                      std::optional<QString> toolName = {}, std::optional<Json> metadata = {}) {
    pilot::AgentMessage m = agentMsg(id, QStringLiteral("tool"), content, std::move(metadata));
    m.toolCallId = callId;
    m.toolName = std::move(toolName);
    return m;
}

// Collects the console lines printed while it lives.
class ConsoleLines {
public:
    ConsoleLines() {
        // The sink captures this object and the previous sink is put back on destruction, so
        // nested collectors must end in reverse order of creation.
        _previous = LogUtil::setSink([this](const QString &line) { lines << line; });
    }
    ~ConsoleLines() { LogUtil::setSink(_previous); }
    QStringList withTag(const QString &tag) const { return lines.filter(tag); }
    QStringList lines;

private:
    LogUtil::Sink _previous;
};

} // namespace zorv::test
