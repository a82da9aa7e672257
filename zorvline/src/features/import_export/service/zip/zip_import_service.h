#pragma once
// Reads a space archive and merges its records into the current space, then
// hands them to the space's sync facade. Entries are inflated one at a time
// under caps; file contents are streamed to the space's asset folder, and no
// path from the archive leads outside it.
#include "features/import_export/service/zip/zip_manifest.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace zorv {

class ZipReader;
struct ZipImportPending;
struct ZipImportBatch;
struct ZipImportRun;

struct ZipImportConfig {
    std::function<void(double fraction, QString text)> onProgress;
    std::function<bool()> isCancelled;
};

struct ZipImportResult {
    bool success = false;
    std::optional<QString> errorMessage;
    ZipDataStats stats;

    static ZipImportResult successResult(ZipDataStats stats);
    static ZipImportResult failure(QString message);
};

class ZipImportService {
public:
    static constexpr std::int64_t kMaxArchiveBytes = 104857600;
    static ZipImportService &instance();

    QCoro::Task<std::optional<ZipManifest>> readManifest(QString filePath);
    QCoro::Task<ZipImportResult> importFromZip(QString filePath, ZipImportConfig config);
    void setSpaceIdForTests(QString spaceId) { _spaceIdForTests = std::move(spaceId); }

    // The uuid a content entry belongs to: the name after "files/content/" with every ".bin" removed.
    static QString contentUuidOf(const QString &entryName);
    // The file name stored for metadata: the name after its last "/" or "\", else the uuid + ".bin".
    static QString storedFileName(const std::optional<QString> &name, const QString &uuid);
    // Whether a uuid from an archive can name a folder of its own.
    static bool isSafeFolderName(const QString &uuid);
    // The validation message for a file, or none when it may be imported.
    static std::optional<QString> _validateZipFile(const QString &path);

private:
    struct Group;
    QString spaceId() const;
    std::optional<ZipManifest> _readManifest(ZipReader &archive);
    QCoro::Task<std::int64_t> mergePending(const Group &group, ZipImportPending pending, ZipImportBatch *batch,
                                           ZipImportRun *run);
    QCoro::Task<std::int64_t> mergeGroups(ZipReader &archive, const ZipImportConfig &config, ZipImportRun &run,
                                          QList<Group> groups, QString stepText, QString finalFlushText);
    QCoro::Task<ZipDataStats> _importNotes(ZipReader &archive, const ZipImportConfig &config, ZipImportRun &run);
    QCoro::Task<ZipDataStats> _importTasks(ZipReader &archive, const ZipImportConfig &config, ZipImportRun &run);
    QCoro::Task<ZipDataStats> _importDocs(ZipReader &archive, const ZipImportConfig &config, ZipImportRun &run);
    QCoro::Task<ZipDataStats> _importLinks(ZipReader &archive, const ZipImportConfig &config, ZipImportRun &run);
    QCoro::Task<ZipDataStats> _importFiles(ZipReader &archive, const ZipImportConfig &config, ZipImportRun &run);
    QCoro::Task<ZipDataStats> _importProjects(ZipReader &archive, const ZipImportConfig &config, ZipImportRun &run);
    QCoro::Task<ZipDataStats> _importTags(ZipReader &archive, const ZipImportConfig &config, ZipImportRun &run);
    QString _spaceIdForTests;
};

} // namespace zorv
