#include "features/import_export/service/import/import_steps.h"

#include "features/files/service/file/web_assets_file_manager.h"
#include "features/import_export/service/import/base_importer.h"
#include "features/import_export/service/import/import_source_database.h"
#include "features/sync/service/zorvkeep_service.h"
#include "zorv_editor/file_utils.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/on_worker.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace zorv {

namespace {

std::optional<QString> importStepText(const Json &row, const char *key) {
    const auto it = row.find(key);
    if (it == row.end() || !it->is_string())
        return std::nullopt;
    return it->get<QString>();
}

bool importStepIsSha256(const QString &text) {
    if (text.size() != 64)
        return false;
    for (QChar c : text)
        if (!c.isDigit() && !(c.toLower() >= u'a' && c.toLower() <= u'f'))
            return false;
    return true;
}

// Streams the bytes into the target while hashing them. Runs on a worker.
ImportCopiedFile importStepCopy(const QString &source, const QString &target, const QString &assetsRoot,
                                const std::optional<QString> &expectedHash) {
    const QString folder = QFileInfo(target).absolutePath();
    const QString realFolder = QFileInfo(folder).canonicalFilePath();
    // The uuid folder must resolve inside the asset folder (a link there could lead anywhere).
    if (assetsRoot.isEmpty() || !realFolder.startsWith(assetsRoot + u'/'))
        throw std::runtime_error("the file's folder lies outside the asset folder");
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error((QStringLiteral("无法读取文件: ") + in.errorString()).toStdString());
    const QString path = realFolder + u'/' + QFileInfo(target).fileName();
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw std::runtime_error((QStringLiteral("无法写入文件: ") + out.errorString()).toStdString());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray chunk;
    std::int64_t size = 0;
    for (;;) {
        chunk = in.read(1 << 20);
        if (chunk.isEmpty())
            break;
        hash.addData(chunk);
        size += chunk.size();
        if (out.write(chunk) != chunk.size())
            throw std::runtime_error((QStringLiteral("无法写入文件: ") + out.errorString()).toStdString());
    }
    if (in.error() != QFileDevice::NoError)
        throw std::runtime_error((QStringLiteral("无法读取文件: ") + in.errorString()).toStdString());
    const QString digest = QString::fromLatin1(hash.result().toHex());
    if (expectedHash && importStepIsSha256(*expectedHash) && expectedHash->compare(digest, Qt::CaseInsensitive) != 0) {
        out.cancelWriting();
        throw std::runtime_error("文件哈希不一致");
    }
    if (!out.commit())
        throw std::runtime_error((QStringLiteral("无法写入文件: ") + out.errorString()).toStdString());
    return ImportCopiedFile{path, size, digest};
}

} // namespace

ImportTablePages::ImportTablePages(std::shared_ptr<ImportSourceDatabase> db, ZorvkeepDataType type,
                                   std::optional<int> userId)
    : _db(std::move(db)), _type(type), _userId(userId) {}

QString ImportTablePages::where() const {
    return QStringLiteral(" WHERE id > ?") + (_userId ? QStringLiteral(" AND userId = ?") : QString());
}

QCoro::Task<QList<Json>> ImportTablePages::next() {
    SqlArgs args = sqlArgs(static_cast<long long>(_lastId));
    if (_userId)
        args << SqlValue(*_userId);
    args << SqlValue(kImportPageSize);
    const SqlRows rows = co_await _db->query(QStringLiteral("SELECT * FROM ") + importTableName(_type) + where() +
                                                 QStringLiteral(" ORDER BY id LIMIT ?"),
                                             args);
    QList<Json> page;
    page.reserve(rows.size());
    for (const SqlRow &row : rows) {
        page.append(importRowJson(_type, row));
        _lastId = row.value(QStringLiteral("id")).toInt(_lastId);
    }
    co_return page;
}

QCoro::Task<int> ImportTablePages::remaining() {
    SqlArgs args = sqlArgs(static_cast<long long>(_lastId));
    if (_userId)
        args << SqlValue(*_userId);
    const std::int64_t n = co_await _db->count(QStringLiteral("SELECT COUNT(*) FROM ") + importTableName(_type) + where(), args);
    co_return int(n);
}

QCoro::Task<ImportStepResult> importRowPages(ImportTablePages &pages, QString targetSpaceId,
                                             std::function<void(const QList<Json> &)> beforeMerge,
                                             std::function<void(int)> afterPage) {
    ImportStepResult result;
    for (;;) {
        QList<Json> rows = co_await pages.next();
        if (rows.isEmpty())
            break;
        if (beforeMerge)
            beforeMerge(rows);
        const int n = int(rows.size());
        bool merged = false;
        try {
            co_await importMergeRows(targetSpaceId, pages.type(), rows);
            merged = true;
            co_await importHandOff(targetSpaceId, pages.type(), rows);
            result.imported += n;
        } catch (...) {
            result.error = importErrorText(std::current_exception());
            if (merged)
                result.imported += n;
        }
        if (result.error) {
            const int rest = co_await pages.remaining();
            result.failed += n + rest;
            break;
        }
        if (afterPage)
            afterPage(result.imported);
    }
    co_return result;
}

QCoro::Task<ImportStepResult> importFilePages(ImportTablePages &pages, BaseImporter &importer, QString targetSpaceId,
                                              ImportFileLocator locate, std::function<void(int)> afterPage) {
    ImportStepResult result;
    for (;;) {
        QList<Json> rows = co_await pages.next();
        if (rows.isEmpty())
            break;
        int pageFailed = 0;
        QStringList copied;
        for (Json &row : rows) {
            const QString uuid = importStepText(row, "uuid").value_or(QString());
            const QString path = importStepText(row, "path").value_or(QString());
            if (uuid.isEmpty()) {
                importer.log(ImportLogLevel::warning, QStringLiteral("文件 uuid 为空，跳过"));
                ++pageFailed;
                continue;
            }
            if (path.isEmpty()) {
                importer.log(ImportLogLevel::warning, QStringLiteral("文件 ") + uuid + QStringLiteral(" 的 path 为空，跳过"));
                ++pageFailed;
                continue;
            }
            std::optional<QString> failure;
            try {
                const std::optional<QString> source = co_await locate(uuid, path);
                if (!source) {
                    ++pageFailed;
                    continue;
                }
                const QString name = importStoredFileName(importStepText(row, "name"), *source);
                const ImportCopiedFile file = co_await importCopyFile(targetSpaceId, uuid, name, *source, importStepText(row, "hash"));
                row["path"] = file.path;
                row["name"] = name;
                row["size"] = file.size;
                row["hash"] = file.hash;
                copied << uuid;
            } catch (...) {
                failure = importErrorText(std::current_exception());
            }
            if (failure) {
                importer.log(ImportLogLevel::warning, QStringLiteral("上传文件失败: ") + uuid + QStringLiteral(", ") + *failure);
                ++pageFailed;
            }
        }
        try {
            co_await importMergeRows(targetSpaceId, ZorvkeepDataType::file, rows);
            co_await importHandOff(targetSpaceId, ZorvkeepDataType::file, rows);
        } catch (...) {
            result.error = importErrorText(std::current_exception());
        }
        if (result.error) {
            const int rest = co_await pages.remaining();
            result.failed += int(rows.size()) + rest;
            break;
        }
        result.failed += pageFailed;
        ZorvkeepServiceImpl &facade = ZorvkeepServiceImpl::getInstance(targetSpaceId);
        for (const QString &uuid : copied) {
            std::optional<QString> failure;
            try {
                co_await facade.uploadFile(uuid);
                ++result.imported;
            } catch (...) {
                failure = importErrorText(std::current_exception());
            }
            if (failure) {
                importer.log(ImportLogLevel::warning, QStringLiteral("上传文件失败: ") + uuid + QStringLiteral(", ") + *failure);
                ++result.failed;
            }
        }
        if (afterPage)
            afterPage(result.imported);
    }
    co_return result;
}

QCoro::Task<ImportCopiedFile> importCopyFile(QString targetSpaceId, QString uuid, QString storedName, QString source,
                                             std::optional<QString> expectedHash) {
    ZorvWebAssetsFileManager assets(targetSpaceId);
    // Throws for a uuid or a name that cannot name one folder and one file.
    const QString target = co_await assets.getAssetFilePath(uuid, storedName);
    const QString assetsDir = co_await assets.getAssetsDir();
    std::function<ImportCopiedFile()> copy = [source, target, assetsDir, expectedHash]() {
        return importStepCopy(source, target, QFileInfo(assetsDir).canonicalFilePath(), expectedHash);
    };
    const ImportCopiedFile file = co_await onWorker(copy);
    co_return file;
}

QString importStoredFileName(const std::optional<QString> &name, const QString &source) {
    if (name) {
        const qsizetype cut = std::max(name->lastIndexOf(u'/'), name->lastIndexOf(u'\\'));
        const QString base = name->mid(cut + 1);
        if (editor::FileUtils::isSafeFileName(base))
            return base;
    }
    return QFileInfo(source).fileName();
}

std::optional<QString> importConfinedFile(const QString &path, const QString &folder) {
    const QFileInfo file(path);
    if (path.isEmpty() || !file.isFile())
        return std::nullopt;
    const QString real = file.canonicalFilePath();
    const QString realFolder = QFileInfo(folder).canonicalFilePath();
    if (real.isEmpty() || realFolder.isEmpty() || !real.startsWith(realFolder + u'/'))
        return std::nullopt;
    return path;
}

} // namespace zorv
