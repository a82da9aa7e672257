#pragma once
// The records of a batch import that the importers, the coordinator and the
// import screens share: the state of a batch as one immutable snapshot
// (ImportTask), its log lines and what one importer returns (ImportResult).
#include "core/entity/zorvkeep_data_type.h"
#include "zorvline_shared/json_fwd.h"
#include "zorvline_shared/moment.h"
#include "zorvline_shared/ordered_map.h"

#include <QList>
#include <QString>

#include <chrono>
#include <optional>

namespace zorv {

// Stored and sent as the index.
enum class ImportStatus { preparing, downloading, processing, uploading, completed, failed, cancelled };

enum class ImportLogLevel { info, warning, error, success };

enum class ImportSourceType { local, space, server };

// Records per data kind, keyed by the kind's wire name, in the order first counted.
using ImportKindCounts = OrderedMap<QString, int>;

struct ImportLog {
    ImportLogLevel level = ImportLogLevel::info;
    QString message;
    Moment timestamp; // local time
    std::optional<Json> details; // never set by the import itself

    // {"level": index, "message", "timestamp": local ISO 8601, "details"}.
    Json toJson() const;
};

// One snapshot of a batch. The coordinator never changes a published snapshot:
// every change is a copy with the changed fields.
struct ImportTask {
    QString id;
    ImportStatus status = ImportStatus::preparing;
    double progress = 0.0;
    int current = 0;
    int total = 0;
    int failed = 0;
    QList<ImportLog> logs;
    std::chrono::microseconds elapsed{0};
    Moment startTime;
    std::optional<Moment> endTime;
    ImportKindCounts details;

    // 0 for a progress that is no finite number; else clamped to 0..1, times 100, truncated.
    int progressPercent() const;
    // {"id", "status", "progress", "current", "total", "failed", "logs", "elapsed" (ms),
    //  "startTime", "endTime" (local ISO 8601 or null), "details"}.
    Json toJson() const;
};

// What one importer returns.
struct ImportResult {
    bool isSuccess = false;
    int imported = 0;
    int failed = 0;
    int total = 0;
    std::optional<QString> message;
    ImportKindCounts details;

    // The total is imported + failed unless one is given.
    static ImportResult success(int imported, const OrderedMap<ZorvkeepDataType, int> &byKind, int failed,
                                std::optional<int> total = std::nullopt);
    static ImportResult failure(QString message);
    // "ImportResult.success(imported: 3, failed: 1, total: 4)" or "ImportResult.failure(<message>)".
    QString toString() const;
};

} // namespace zorv
