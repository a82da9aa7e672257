#pragma once
// One file that an agent's tool created, changed, deleted or read.
#include "zorvline_shared/json.h"
#include "zorvline_shared/moment.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace zorv::pilot {

enum class FileOperationType { created, modified, deleted, read };

QString fileOperationTypeName(FileOperationType type);
// The value of that name; modified for any other text.
FileOperationType fileOperationTypeFromString(const QString &name);
// "FileOperationType.created"
QString toString(FileOperationType type);

struct FileOperationEntity {
    QString id;
    QString employeeId;
    std::optional<QString> messageId;
    std::optional<QString> toolCallId;
    QString toolName;
    FileOperationType operationType = FileOperationType::modified;
    QString path;
    std::optional<std::int64_t> fileSize;
    std::optional<Json> extra; // an object of tool-specific facts
    bool success = true;
    std::optional<QString> errorMessage;
    Moment createdAt = Moment::now();

    // id, employeeId, messageId, toolCallId, toolName, operationType, path, fileSize,
    // extra, success, errorMessage, createdAt (milliseconds).
    Json toMap() const;
    // id, employeeId, toolName and path must be texts; std::invalid_argument otherwise.
    static FileOperationEntity fromMap(const Json &map);
    QString toString() const;

    friend bool operator==(const FileOperationEntity &, const FileOperationEntity &) = default;
};

} // namespace zorv::pilot
