#pragma once
// What a caller hands to an agent (or an adapter) to send.
#include "zorvline_shared/json.h"
#include "zorvline_shared/moment.h"

#include <QString>

#include <optional>

namespace zorv::pilot {

struct MessageInput {
    QString content; // for a file: the file name
    QString type = QStringLiteral("text"); // "file" marks a file message
    std::optional<QString> id; // the agent makes one when none or empty
    std::optional<QString> employeeId;
    std::optional<QString> role;
    std::optional<Moment> createdAt;
    std::optional<QString> toolCallId;
    std::optional<QString> toolName;
    std::optional<Json> toolArguments; // an object
    std::optional<QString> toolResult;
    std::optional<Json> metadata; // an object: file details, schedule trigger details and the like

    // The id, or the empty text.
    QString idOrEmpty() const { return id.value_or(QString()); }

    // "content" and "type" always, then each other key only when set.
    Json toMap() const;
    // Without a "metadata" map, the top-level file and schedule keys make the metadata.
    // Throws std::invalid_argument for a value of the wrong type, MomentFormatError for
    // a time text that does not parse.
    static MessageInput fromMap(const Json &map);

    MessageInput copyWith(const QString &newId) const;

    // Equal when the contents are.
    friend bool operator==(const MessageInput &a, const MessageInput &b) { return a.content == b.content; }

    // "MessageInput(content: <first 50 characters>..., type: text)".
    QString toString() const;
};

} // namespace zorv::pilot
