#pragma once
// Records the files an agent's file tools created, changed or deleted, in the
// file_operations table of the agent's device.
#include "zorvline_shared/json.h"
#include "zorvpilot/persistence/entities/file_operation_entity.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace zorv::pilot {

class FileOperationStore;

class FileOperationTracker {
public:
    FileOperationTracker(QString employeeId, std::shared_ptr<FileOperationStore> store);

    // Records a result of file_copy, file_write, file_delete, file_patch or
    // directory_create (failed calls too) with its "path" argument, under `messageId`;
    // the write is not awaited. Any other tool, or a call without a path, is ignored.
    void onToolResult(const Json &arguments, bool isError, const QString &result, const QString &toolCallId,
                      const QString &toolName, const std::optional<QString> &messageId = std::nullopt);
    // The entity that would be recorded, or none.
    std::optional<FileOperationEntity> buildEntity(const Json &arguments, bool isError, const QString &result,
                                                   const QString &toolCallId, const QString &toolName,
                                                   const std::optional<QString> &messageId) const;

    // Newest first.
    QCoro::Task<QList<FileOperationEntity>> getOperations(std::int64_t limit = 50, std::int64_t offset = 0);
    // Oldest first.
    QCoro::Task<QList<FileOperationEntity>> getOperationsByMessage(QString messageId);
    QCoro::Task<> clear();

    static FileOperationType determineOperationType(const Json &arguments, const QString &result,
                                                    const QString &toolName);
    // The count before "bytes" (the last one), else the first number after "size"; any
    // letter case; none without one.
    static std::optional<std::int64_t> extractFileSize(const QString &result);

private:
    QString _employeeId;
    std::shared_ptr<FileOperationStore> _store;
};

} // namespace zorv::pilot
