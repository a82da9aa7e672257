#pragma once
// The contract of the importers of a batch: the coordinator sets the three
// callbacks, awaits prepare, then import. Every importer writes into the space
// it was made for; the coordinator fixes that space when the batch starts.
#include "features/import_export/service/import/import_task.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace zorv {

class BaseImporter {
public:
    // Into the given space; the current space when none is given.
    explicit BaseImporter(std::optional<QString> targetSpaceId = std::nullopt);
    virtual ~BaseImporter() = default;

    // The importer's own work as a fraction 0..1, with a text.
    std::function<void(double fraction, const QString &message)> onProgress;
    std::function<void(ImportLogLevel level, const QString &message)> onLog;
    // The records this importer expects to handle, once it knows better than its source.
    std::function<void(int total)> onTotalChanged;

    // Gathers what the import needs; an error thrown here ends the whole batch.
    virtual QCoro::Task<> prepare() = 0;
    // Ordinary failures come back as a failure result and in log lines.
    virtual QCoro::Task<ImportResult> import() = 0;

    void log(ImportLogLevel level, const QString &message);
    void updateProgress(const QString &message, double fraction);
    void updateTotal(int total);
    const QString &targetSpaceId() const { return _targetSpaceId; }

private:
    QString _targetSpaceId;
};

} // namespace zorv
