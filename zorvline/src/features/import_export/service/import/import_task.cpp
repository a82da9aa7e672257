#include "features/import_export/service/import/import_task.h"

#include "zorvline_shared/json.h"

#include <cmath>

namespace zorv {

namespace {

Json importTaskCounts(const ImportKindCounts &counts) {
    Json out = Json::object();
    for (const auto &[kind, count] : counts)
        out[kind.toStdString()] = count;
    return out;
}

} // namespace

Json ImportLog::toJson() const {
    Json out = Json::object();
    out["level"] = int(level);
    out["message"] = message;
    out["timestamp"] = timestamp.toLocal().toIso8601String();
    out["details"] = details ? *details : Json();
    return out;
}

int ImportTask::progressPercent() const {
    if (!std::isfinite(progress))
        return 0;
    return int(std::clamp(progress, 0.0, 1.0) * 100);
}

Json ImportTask::toJson() const {
    Json logList = Json::array();
    for (const ImportLog &log : logs)
        logList.push_back(log.toJson());
    Json out = Json::object();
    out["id"] = id;
    out["status"] = int(status);
    out["progress"] = progress;
    out["current"] = current;
    out["total"] = total;
    out["failed"] = failed;
    out["logs"] = std::move(logList);
    out["elapsed"] = std::int64_t(elapsed.count() / 1000);
    out["startTime"] = startTime.toLocal().toIso8601String();
    out["endTime"] = endTime ? Json(endTime->toLocal().toIso8601String()) : Json();
    out["details"] = importTaskCounts(details);
    return out;
}

ImportResult ImportResult::success(int imported, const OrderedMap<ZorvkeepDataType, int> &byKind, int failed,
                                   std::optional<int> total) {
    ImportResult r;
    r.isSuccess = true;
    r.imported = imported;
    r.failed = failed;
    r.total = total.value_or(imported + failed);
    for (const auto &[kind, count] : byKind)
        r.details.set(wireName(kind), count);
    return r;
}

ImportResult ImportResult::failure(QString message) {
    ImportResult r;
    r.message = std::move(message);
    return r;
}

QString ImportResult::toString() const {
    if (!isSuccess)
        return QStringLiteral("ImportResult.failure(") + message.value_or(QString()) + u')';
    return QStringLiteral("ImportResult.success(imported: %1, failed: %2, total: %3)").arg(imported).arg(failed).arg(total);
}

} // namespace zorv
