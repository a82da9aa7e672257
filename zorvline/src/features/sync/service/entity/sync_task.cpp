/*
 * Converts sync tasks between an in-memory entity, a database row, JSON and log text, and counts a
 * list of tasks by status, type and operation. A row read through toEntitySyncTask becomes a
 * SyncTask, which toLocalSyncTask turns back into a row. Both directions share the data type name
 * table, so its names are also the stored values. Rows hold times as epoch milliseconds, while
 * JSON gets local time text. SyncTaskStats is filled by fromTasks and then written out with the
 * same type and operation lists that seeded it.
 */
#include "features/sync/service/entity/sync_task.h"

#include <array>

namespace zorv::sync {
namespace {

// Indexed by the numeric value of DataType, so the order must follow the enum: "docNode" at index
// 5 stands for DataType(5). Renaming an entry makes rows already stored under the old name read
// back as other.
constexpr std::array<const char *, 15> kDataTypeNames = {
    "file", "link", "linkSet", "docRepository", "docGroup", "docNode", "docNodeContent",
    "task", "note", "tag", "attachment", "comment", "user", "space", "other"};

// A type or operation absent from these lists would still be counted by fromTasks but left out of
// the stats JSON, so extend them along with the enums.
const QList<SyncTaskType> kAllTypes = {SyncTaskType::data, SyncTaskType::file, SyncTaskType::message};
const QList<SyncOperation> kAllOperations = {SyncOperation::upload,    SyncOperation::download,
                                             SyncOperation::sync,      SyncOperation::syncImport,
                                             SyncOperation::syncTimer, SyncOperation::reload,
                                             SyncOperation::uploadCached};

QDateTime fromMs(std::int64_t ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime); }

} // namespace

// at() throws std::out_of_range for a value beyond the table instead of reading past it.
QString dataTypeName(DataType type) { return QString::fromLatin1(kDataTypeNames.at(std::size_t(type))); }

DataType dataTypeFromName(const QString &name) {
    for (std::size_t i = 0; i < kDataTypeNames.size(); ++i)
        if (name == QLatin1String(kDataTypeNames[i]))
            return DataType(i);
    // An unknown name is not an error, but the original text is lost: writing such a task back
    // stores "other".
    return DataType::other;
}

QString textForm(SyncTaskType type) { return QStringLiteral("SyncTaskType.") + syncTaskTypeName(type); }
QString textForm(SyncOperation operation) { return QStringLiteral("SyncOperation.") + syncOperationName(operation); }
QString textForm(SyncTaskStatus status) { return QStringLiteral("SyncTaskStatus.") + syncTaskStatusName(status); }
QString textForm(DataType type) { return QStringLiteral("DataType.") + dataTypeName(type); }

// Failed counts as final whatever retryCount and maxRetryCount say; pending and running do not.
bool isFinalStatus(SyncTaskStatus status) {
    return status == SyncTaskStatus::completed || status == SyncTaskStatus::failed ||
        status == SyncTaskStatus::cancelled;
}

// The text carries no zone or offset, so a reader must take it as local time.
QString localIsoText(const QDateTime &time) {
    const QDateTime local = time.toLocalTime();
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// A new task starts with equal times because updatedAt copies createdAt. This relies on createdAt
// being declared first, as members initialise in declaration order.
SyncTask::SyncTask(QString taskId_, SyncTaskType type_, SyncOperation operation_, QStringList targetUuids_)
    : taskId(std::move(taskId_)), type(type_), operation(operation_), targetUuids(std::move(targetUuids_)),
      createdAt(QDateTime::currentDateTime()), updatedAt(createdAt) {}

// Unset optional fields are written as null, so their keys are present in the output either way.
Json SyncTask::toJson() const {
    Json targets = Json::array();
    for (const QString &t : targetUuids)
        targets.push_back(t);
    Json j;
    j["taskId"] = taskId;
    j["type"] = syncTaskTypeName(type);
    j["dataType"] = dataType ? Json(dataTypeName(*dataType)) : Json(nullptr);
    j["operation"] = syncOperationName(operation);
    j["targetUuids"] = targets;
    j["status"] = syncTaskStatusName(status);
    j["progress"] = progress;
    j["errorMessage"] = errorMessage ? Json(*errorMessage) : Json(nullptr);
    j["retryCount"] = retryCount;
    j["maxRetryCount"] = maxRetryCount;
    j["deletable"] = deletable;
    j["createdAt"] = localIsoText(createdAt);
    j["updatedAt"] = localIsoText(updatedAt);
    j["completedAt"] = completedAt ? Json(localIsoText(*completedAt)) : Json(nullptr);
    return j;
}

QString SyncTask::toString() const {
    return QStringLiteral("SyncTask(taskId: ") + taskId + QStringLiteral(", type: ") + textForm(type) +
        QStringLiteral(", status: ") + textForm(status) + QStringLiteral(", progress: ") + QString::number(progress) +
        QStringLiteral("%)");
}

SyncTaskStats SyncTaskStats::fromTasks(const QList<SyncTask> &tasks) {
    SyncTaskStats s;
    // Seeding with zero keeps unused types and operations visible. One running file upload gives
    // total 1, running 1, file 1 and upload 1, with data, message and the other operations at 0.
    for (SyncTaskType t : kAllTypes)
        s.byType[t] = 0;
    for (SyncOperation o : kAllOperations)
        s.byOperation[o] = 0;
    for (const SyncTask &task : tasks) {
        switch (task.status) {
        case SyncTaskStatus::pending: ++s.pending; break;
        case SyncTaskStatus::running: ++s.running; break;
        case SyncTaskStatus::completed: ++s.completed; break;
        case SyncTaskStatus::failed: ++s.failed; break;
        case SyncTaskStatus::cancelled: ++s.cancelled; break;
        }
        ++s.byType[task.type];
        ++s.byOperation[task.operation];
    }
    s.total = int(tasks.size());
    return s;
}

Json SyncTaskStats::toJson() const {
    Json types = Json::object();
    // Looking up with find avoids adding keys to the maps; stats not built by fromTasks may lack
    // some, and those are skipped.
    for (SyncTaskType t : kAllTypes)
        if (auto it = byType.find(t); it != byType.end())
            types[syncTaskTypeName(t).toStdString()] = it->second;
    Json operations = Json::object();
    for (SyncOperation o : kAllOperations)
        if (auto it = byOperation.find(o); it != byOperation.end())
            operations[syncOperationName(o).toStdString()] = it->second;
    Json j;
    j["total"] = total;
    j["pending"] = pending;
    j["running"] = running;
    j["completed"] = completed;
    j["failed"] = failed;
    j["cancelled"] = cancelled;
    j["byType"] = types;
    j["byOperation"] = operations;
    return j;
}

QString SyncTaskStats::toString() const {
    return QStringLiteral("SyncTaskStats(total: %1, pending: %2, running: %3, completed: %4, failed: %5, cancelled: %6)")
        .arg(total)
        .arg(pending)
        .arg(running)
        .arg(completed)
        .arg(failed)
        .arg(cancelled);
}

// Ids a and b become "a","b" without brackets, while an empty list becomes [], so whatever parses
// the column has to accept both forms.
QString encodeUuidList(const QStringList &uuids) {
    if (uuids.isEmpty())
        return QStringLiteral("[]");
    QStringList quoted;
    for (const QString &id : uuids)
        quoted << QLatin1Char('"') + id + QLatin1Char('"');
    return quoted.join(QLatin1Char(','));
}

zorv::SyncTask toLocalSyncTask(const SyncTask &task) {
    zorv::SyncTask row;
    row.taskId = task.taskId;
    row.type = task.type;
    row.dataType = task.dataType ? std::optional<QString>(dataTypeName(*task.dataType)) : std::nullopt;
    row.operation = task.operation;
    row.targetUuids = encodeUuidList(task.targetUuids);
    row.status = task.status;
    row.progress = task.progress;
    row.errorMessage = task.errorMessage;
    row.retryCount = task.retryCount;
    row.maxRetryCount = task.maxRetryCount;
    row.deletable = task.deletable ? 1 : 0;
    row.createdAt = task.createdAt.toMSecsSinceEpoch();
    row.updatedAt = task.updatedAt.toMSecsSinceEpoch();
    // The row's completedAt is left as constructed when the task has not completed.
    if (task.completedAt)
        row.completedAt = task.completedAt->toMSecsSinceEpoch();
    return row;
}

SyncTask toEntitySyncTask(const zorv::SyncTask &row) {
    SyncTask task(row.taskId, row.type, row.operation, row.targetUuidList());
    if (row.dataType)
        task.dataType = dataTypeFromName(*row.dataType);
    task.status = row.status;
    task.progress = int(row.progress);
    task.errorMessage = row.errorMessage;
    task.retryCount = int(row.retryCount);
    task.maxRetryCount = int(row.maxRetryCount);
    // A null column means deletable; otherwise only 1 does, so 0 gives false.
    task.deletable = !row.deletable || *row.deletable == 1;
    // Replaces the current time the constructor stamped, which would otherwise make each loaded
    // task look new.
    task.createdAt = fromMs(row.createdAt);
    task.updatedAt = fromMs(row.updatedAt);
    if (row.completedAt)
        task.completedAt = fromMs(*row.completedAt);
    return task;
}

} // namespace zorv::sync
