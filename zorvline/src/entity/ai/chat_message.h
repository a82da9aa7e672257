#pragma once
// One message of an assistant conversation, as the providers read it.
#include "zorvline_shared/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace zorv {

enum class ChatMessageRole { user, assistant, system };
enum class ChatMessageType {
    text, functionCall, functionResult, error, permissionRequest, groupCreated, specSummary, todoSummary,
    confirmRequest, file
};

struct ChatMessage {
    QString id;
    ChatMessageRole role = ChatMessageRole::user;
    ChatMessageType type = ChatMessageType::text;
    QString content;
    std::optional<QString> functionName;
    std::optional<QString> functionArguments;
    std::optional<QString> functionResult;
    std::optional<Json> metadata;
    QDateTime createdAt = QDateTime::currentDateTime();
    bool isStreaming = false;
    QString streamingContent;

    // The text a model sees: the streamed text while streaming, else the content.
    const QString &text() const { return isStreaming ? streamingContent : content; }
    // A metadata text value, or none.
    std::optional<QString> metadataText(const char *key) const {
        if (!metadata || !metadata->is_object() || !metadata->contains(key) || !(*metadata)[key].is_string())
            return std::nullopt;
        return (*metadata)[key].get<QString>();
    }
};

} // namespace zorv
