#pragma once
// What a tool's execute answers: the text the model receives, whether the call
// failed, and extras the model never sees. The record kept inside stored
// messages is the other ToolResult (agent/entity/chat_message.h).
#include "zorvline_shared/json.h"

#include <QString>

#include <optional>

namespace zorv::pilot::tool {

struct ToolResult {
    QString content;
    bool isError = false;
    std::optional<Json> metadata;

    static ToolResult success(QString content, std::optional<Json> metadata = std::nullopt);
    static ToolResult error(QString content);

    // {"content", "isError"}, then "metadata" only when it is set.
    Json toMap() const;

    friend bool operator==(const ToolResult &, const ToolResult &) = default;
};

} // namespace zorv::pilot::tool
