#pragma once
// Writes the records of the current space into one zip archive with its
// manifest; the archive is streamed into a temporary file beside the target
// and renamed into place, so a cancelled or failed export leaves nothing.
#include "service/zip/zip_manifest.h"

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
    ZipDataStats stats;
    // Set on a written archive that this program cannot import again.
    std::optional<QString> warningMessage;

    static ZipExportResult successResult(QString path, ZipDataStats stats);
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
    QCoro::Task<ZipDataStats> _exportNotes(ZipWriter &archive);
    QCoro::Task<ZipDataStats> _exportTasks(ZipWriter &archive);
    QCoro::Task<ZipDataStats> _exportDocs(ZipWriter &archive);
    QCoro::Task<ZipDataStats> _exportLinks(ZipWriter &archive);
    QCoro::Task<ZipDataStats> _exportProjects(ZipWriter &archive);
    QCoro::Task<ZipDataStats> _exportTags(ZipWriter &archive);
    QCoro::Task<ZipDataStats> _exportFiles(ZipWriter &archive);
    static bool _checkCancelled(const ZipExportConfig &config);
    QString _spaceIdForTests;
};

} // namespace zorv
