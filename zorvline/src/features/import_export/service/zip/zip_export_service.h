#pragma once
// Writes the records of the current space into one zip archive with its
// manifest; the archive is streamed into a temporary file beside the target
// and renamed into place, so a cancelled or failed export leaves nothing.
#include "features/import_export/service/zip/zip_manifest.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace zorv {

class ZipWriter;

struct ZipExportConfig {
    bool includeNotes = true;
    bool includeTasks = true;
    bool includeDocs = true;
    bool includeLinks = true;
    bool includeFiles = true;
    std::function<void(double fraction, QString text)> onProgress;
    std::function<bool()> isCancelled;
};

struct ZipExportResult {
    bool success = false;
    std::optional<QString> filePath;
    std::optional<QString> errorMessage;
    // The archive's entries of each kind, as its manifest counts them (a task's items and
    // records, a document's repository, group and page count too).
    ZipDataStats stats;
    // The records that went into the archive, counted as getDataStats counts them: what the
    // user chose to export and is shown afterwards.
    ZipDataStats exportedRecords;
    // Set on a written archive that this program cannot import again.
    std::optional<QString> warningMessage;

    static ZipExportResult successResult(QString path, ZipDataStats stats, ZipDataStats exportedRecords = ZipDataStats());
    static ZipExportResult failure(QString message);
};

class ZipExportService {
public:
    static ZipExportService &instance();
    static inline const QString kTooLargeWarning =
        QStringLiteral("导出文件超过100MB，将无法再次导入");

    QCoro::Task<DataStats> getDataStats();
    static QString getDefaultFileName();
    static QString defaultFileNameAt(std::int64_t microsecondsSinceEpoch); // local time
    // An entry name made of a prefix, a record's uuid and a suffix. Uuids come from other
    // devices too: one with anything but letters, digits and "-._~" is written
    // percent-encoded, so no name can climb out of its folder in any unzip tool.
    static QString entryName(const char *prefix, const QString &uuid, const char *suffix = ".json");
    QCoro::Task<ZipExportResult> exportToZip(QString targetPath, ZipExportConfig config);
    // The space the export reads; the current space when empty.
    void setSpaceIdForTests(QString spaceId) { _spaceIdForTests = std::move(spaceId); }

private:
    QString spaceId() const;
    // What one kind wrote: its entries, and of them the records the user counts.
    struct Written {
        ZipDataStats entries = ZipDataStats();
        ZipDataStats records = ZipDataStats();
    };
    QCoro::Task<Written> _exportNotes(ZipWriter &archive);
    QCoro::Task<Written> _exportTasks(ZipWriter &archive);
    QCoro::Task<Written> _exportDocs(ZipWriter &archive);
    QCoro::Task<Written> _exportLinks(ZipWriter &archive);
    QCoro::Task<Written> _exportProjects(ZipWriter &archive);
    QCoro::Task<Written> _exportTags(ZipWriter &archive);
    QCoro::Task<Written> _exportFiles(ZipWriter &archive);
    static bool _checkCancelled(const ZipExportConfig &config);
    QString _spaceIdForTests;
};

} // namespace zorv
