#pragma once
// The app-side sync task: enumeration members and date-times where the
// store's row of the same name holds texts and milliseconds.
#include "zorvline_local/small_stores.h"
#include "zorvline_shared/json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace zorv::sync {

using zorv::SyncOperation;
using zorv::SyncTaskStatus;
using zorv::SyncTaskType;

enum class DataType {
    file, link, linkSet, docRepository, docGroup, docNode, docNodeContent,
    task, note, tag, attachment, comment, user, space, other
};
QString dataTypeName(DataType type);
// The member of this exact name; `other` for any other text.
DataType dataTypeFromName(const QString &name);

// "SyncTaskType.data", "SyncOperation.upload", ... as the log lines show them.
QString textForm(SyncTaskType type);
QString textForm(SyncOperation operation);
QString textForm(SyncTaskStatus status);
QString textForm(DataType type);

bool isFinalStatus(SyncTaskStatus status);

struct SyncTask {
    SyncTask(QString taskId, SyncTaskType type, SyncOperation operation, QStringList targetUuids);

    QString taskId;
    SyncTaskType type;
    std::optional<DataType> dataType;
    SyncOperation operation;
    QStringList targetUuids;
    SyncTaskStatus status = SyncTaskStatus::pending;
    int progress = 0;
    std::optional<QString> errorMessage;
    int retryCount = 0;
    int maxRetryCount = 3;
    QDateTime createdAt;
    QDateTime updatedAt;
    std::optional<QDateTime> completedAt;
    bool deletable = true;

    Json toJson() const;
    QString toString() const;
};

struct SyncTaskStats {
    int total = 0;
    int pending = 0;
    int running = 0;
    int completed = 0;
    int failed = 0;
    int cancelled = 0;
    std::map<SyncTaskType, int> byType;
    std::map<SyncOperation, int> byOperation;

    static SyncTaskStats fromTasks(const QList<SyncTask> &tasks);
    Json toJson() const;
    QString toString() const;
};

// Row conversion. The targets column: "[]" for none, else the quoted ids
// joined by commas.
QString encodeUuidList(const QStringList &uuids);
zorv::SyncTask toLocalSyncTask(const SyncTask &task);
SyncTask toEntitySyncTask(const zorv::SyncTask &row);

// Local ISO-8601 without zone: "2024-03-01T10:00:00.000".
QString localIsoText(const QDateTime &time);

} // namespace zorv::sync
