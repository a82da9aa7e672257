#pragma once
// Checks a conversation's stored messages against the tool-call rule (each call answered
// before the next turn) and writes a plain-text report with a listing of every message.
#include "zorvpilot/agent/entity/agent_message.h"

#include <QList>
#include <QString>

#include <optional>

namespace zorv {

// `employeeName` none is written "unknown"; no messages give "当前会话无消息".
QString messageSequenceReport(const std::optional<QString> &employeeName, const QList<pilot::AgentMessage> &messages);

} // namespace zorv
