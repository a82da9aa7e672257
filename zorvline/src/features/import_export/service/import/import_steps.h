#pragma once
// The steps the local and the space importer share: one kind's rows read from the
// source database by row id and merged page by page into the target space, and
// the file step, which copies each file's bytes into the target space's asset
// folder before its record is merged there.
#include "features/import_export/service/import/import_kinds.h"
#include "zorvline_shared/json_fwd.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zorv {

class BaseImporter;
class ImportSourceDatabase;

// The rows of one kind table, page after page in row id order (those of one user when given).
class ImportTablePages {
public:
    ImportTablePages(std::shared_ptr<ImportSourceDatabase> db, ZorvkeepDataType type, std::optional<int> userId);
    // The next page in the kind's JSON form; empty after the last. A failed read or a row
    // that cannot be converted throws.
    QCoro::Task<QList<Json>> next();
    // The rows after the last page read.
    QCoro::Task<int> remaining();
    ZorvkeepDataType type() const { return _type; }

private:
    QString where() const;
    std::shared_ptr<ImportSourceDatabase> _db;
    ZorvkeepDataType _type;
    std::optional<int> _userId;
    std::int64_t _lastId = 0;
};

struct ImportStepResult {
    int imported = 0;
    int failed = 0;
    std::optional<QString> error; // the merge or the hand-off failed: the kind stopped there
};

// Merges every page of a row kind (not files) into the space and hands it to the space's
// sync facade. A failed merge or hand-off stops the kind: the rows of that page (counted
// as imported too when only the hand-off failed) and the rows after it count as failed.
// `beforeMerge` sees each page first; `afterPage` gets the rows imported so far.
QCoro::Task<ImportStepResult> importRowPages(ImportTablePages &pages, QString targetSpaceId,
                                             std::function<void(const QList<Json> &)> beforeMerge,
                                             std::function<void(int)> afterPage);

// Where the bytes of a file row lie on this device, confined to the source's folders;
// none after the importer logged why they cannot be had.
using ImportFileLocator = std::function<QCoro::Task<std::optional<QString>>(QString uuid, QString path)>;

// The file step: per row the bytes are located and copied into the target space's folder
// of the asset (SHA-256 checked against the record) and the record points there; then
// the page is merged and handed on, and each copied file is handed to the space's sync
// facade for upload. Counts uploaded files as imported, every other row as failed.
QCoro::Task<ImportStepResult> importFilePages(ImportTablePages &pages, BaseImporter &importer, QString targetSpaceId,
                                              ImportFileLocator locate, std::function<void(int)> afterPage);

struct ImportCopiedFile {
    QString path;
    std::int64_t size = 0;
    QString hash; // lower-case hexadecimal SHA-256
};

// Copies the file at `source` to the target space's asset path of the uuid and name
// (written under a temporary name, then renamed). A record hash that is a SHA-256 must
// match the bytes: otherwise nothing stays and "文件哈希不一致" is thrown.
QCoro::Task<ImportCopiedFile> importCopyFile(QString targetSpaceId, QString uuid, QString storedName, QString source,
                                             std::optional<QString> expectedHash);
// The record's name reduced to its last path segment, else the source file's own name.
QString importStoredFileName(const std::optional<QString> &name, const QString &source);
// `path` when it names an existing file inside `folder` once links are resolved.
std::optional<QString> importConfinedFile(const QString &path, const QString &folder);

} // namespace zorv
