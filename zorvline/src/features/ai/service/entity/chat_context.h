#pragma once
// What the user is looking at while talking to the assistant, and the system prompt made of it.
#include "zorvline_shared/json.h"
#include "zorvline_shared/moment.h"

#include <QString>

#include <optional>

namespace zorv {

enum class ChatContextType { none, note, task, document, searchResult, custom };

QString chatContextTypeName(ChatContextType type);           // "searchResult"
QString toString(ChatContextType type);                      // "ChatContextType.searchResult"
std::optional<ChatContextType> chatContextTypeFromName(const QString &name);

struct ChatContext {
    ChatContextType type = ChatContextType::none;
    std::optional<QString> entityId;
    std::optional<QString> entityTitle;
    Json data = Json::object();
    std::optional<QString> description;
    Moment createdAt = Moment::now();

    static ChatContext task(const QString &taskDescription, const QString &taskId, const QString &title);

    Json toJson() const;
    // Throws for "data" that is no map and for non-text ids, titles or descriptions.
    static ChatContext fromJson(const Json &json);

    // "无上下文" for none; else the description, or the type's name.
    QString summary() const;
    // Throws when a value the prompt reads has the wrong kind.
    QString buildSystemPrompt() const;
    // "ChatContext(type: ChatContextType.task, entityTitle: …)"
    QString toString() const;

    static QString _truncate(const QString &text, int limit);
    static QString _formatContextKey(const QString &key);
    static QString _getSkillTypeLabel(const std::optional<QString> &type);
};

} // namespace zorv
