#include "features/import_export/service/import/local_data_importer.h"

#include "features/files/service/file/file_service.h"
#include "features/files/service/file/zorvline_path_utils.h"
#include "features/import_export/service/import/import_kinds.h"
#include "features/import_export/service/import/import_source_database.h"
#include "features/import_export/service/import/import_steps.h"
#include "features/sync/service/zorvkeep_service.h"
#include "features/files/service/file/web_assets_file_manager.h"
#include "zorvline_local/row_values.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/on_worker.h"

#include <QFileInfo>

namespace zorv {

namespace {

// The kinds whose rows are searched for image ids before they are written.
bool localImportScansImages(ZorvkeepDataType type) {
    return type == ZorvkeepDataType::note || type == ZorvkeepDataType::docNodeContent ||
           type == ZorvkeepDataType::taskNodeNote || type == ZorvkeepDataType::taskNodeIssue;
}

} // namespace

LocalDataImporter::LocalDataImporter(LocalImportSource source, std::optional<QString> targetSpaceId)
    : BaseImporter(std::move(targetSpaceId)), _source(std::move(source)) {}

LocalDataImporter::~LocalDataImporter() = default;

QCoro::Task<> LocalDataImporter::prepare() {
    log(ImportLogLevel::info, QStringLiteral("准备导入本地数据: ") + _source.sourceName());
    log(ImportLogLevel::info, QStringLiteral("数据统计: ") + _source.compactSummary());
    const QString root = ZorvlinePathUtils::getZorvlinePath();
    if (root.isEmpty() || !QFileInfo(root).isDir())
        co_return;
    std::function<ImportImageScan()> list = [root]() { return ImportImageScan::ofFolder(root); };
    _images = co_await onWorker(list);
}

QCoro::Task<OrderedMap<ZorvkeepDataType, int>> LocalDataImporter::_getTypeCounts(std::shared_ptr<ImportSourceDatabase> db) {
    static const ZorvkeepDataType order[] = {
        ZorvkeepDataType::note,          ZorvkeepDataType::docRepository, ZorvkeepDataType::docGroup,
        ZorvkeepDataType::docNode,       ZorvkeepDataType::docNodeContent, ZorvkeepDataType::task,
        ZorvkeepDataType::taskNode,      ZorvkeepDataType::taskNodeNote,  ZorvkeepDataType::taskNodeFile,
        ZorvkeepDataType::taskNodeIssue, ZorvkeepDataType::taskNodeLink,  ZorvkeepDataType::taskNodeRecord,
        ZorvkeepDataType::link,          ZorvkeepDataType::linkSet,       ZorvkeepDataType::file};
    OrderedMap<ZorvkeepDataType, int> counts;
    for (ZorvkeepDataType type : order) {
        std::int64_t n = 0;
        try {
            n = co_await db->count(QStringLiteral("SELECT COUNT(*) as count FROM ") + importTableName(type) +
                                       QStringLiteral(" WHERE userId = ?"),
                                   sqlArgs(_source.localUserId));
        } catch (...) {
        }
        counts.set(type, int(n));
    }
    co_return counts;
}

void LocalDataImporter::reportProgress(ZorvkeepDataType type, int doneInKind) {
    if (_stepsTotal <= 0)
        return;
    const int done = _stepsDone + doneInKind;
    updateProgress(QStringLiteral("正在导入 ") + importKindLabel(type) + QStringLiteral(" (%1/%2)").arg(done).arg(_stepsTotal),
                   0.02 + 0.97 * double(done) / _stepsTotal);
}

QCoro::Task<ImportStepResult> LocalDataImporter::importKindRows(std::shared_ptr<ImportSourceDatabase> db, ZorvkeepDataType type) {
    ImportTablePages pages(db, type, _source.localUserId);
    const QString target = targetSpaceId();
    std::function<void(int)> progress = [this, type](int done) { reportProgress(type, done); };
    if (type == ZorvkeepDataType::file) {
        // The files of the user lie under the application's root folder.
        const QString root = ZorvlinePathUtils::getZorvlinePath();
        ImportFileLocator locate = [this, root](QString, QString path) -> QCoro::Task<std::optional<QString>> {
            if (!QFileInfo(path).isFile()) {
                log(ImportLogLevel::warning, QStringLiteral("文件不存在: ") + path);
                co_return std::nullopt;
            }
            std::optional<QString> confined = importConfinedFile(path, root);
            if (!confined)
                log(ImportLogLevel::warning, QStringLiteral("文件不在数据目录中，跳过: ") + path);
            co_return confined;
        };
        ImportStepResult result = co_await importFilePages(pages, *this, target, locate, progress);
        if (result.error)
            log(ImportLogLevel::error, QStringLiteral("导入文件失败: ") + *result.error);
        else
            log(ImportLogLevel::success,
                QStringLiteral("已导入 %1 个文件，失败 %2 个").arg(result.imported).arg(result.failed));
        co_return result;
    }
    std::function<void(const QList<Json> &)> scan;
    if (localImportScansImages(type))
        scan = [this](const QList<Json> &rows) {
            for (const Json &row : rows)
                _images.scanRow(row);
        };
    ImportStepResult result = co_await importRowPages(pages, target, scan, progress);
    const ImportKind &kind = importKind(type);
    if (result.error) {
        log(ImportLogLevel::error, QString::fromUtf16(kind.failurePrefix) + *result.error);
        if (type == ZorvkeepDataType::note)
            LogUtil::print(QString::fromUtf16(kind.failurePrefix) + *result.error);
    } else {
        log(ImportLogLevel::success, QStringLiteral("已导入 ") + QString::number(result.imported) + QString::fromUtf16(kind.unit));
    }
    co_return result;
}

QCoro::Task<> LocalDataImporter::importImage(QString id, QString path) {
    const QString target = targetSpaceId();
    ZorvFileServiceImpl &files = ZorvFileServiceImpl::getInstance(target);
    // An image the space already has stays as it is.
    const std::optional<ZorvFileInfo> known = co_await files.queryFile(id);
    if (known)
        co_return;
    const QString name = QFileInfo(path).fileName();
    const ImportCopiedFile copied = co_await importCopyFile(target, id, name, path, std::nullopt);
    ZorvFileInfo record;
    record.uuid = id;
    record.name = name;
    record.path = copied.path;
    record.size = copied.size;
    record.hash = copied.hash;
    record.mimeType = ZorvWebAssetsFileManager::mimeTypeOf(name);
    record.storageType = QStringLiteral("local");
    record.createdOn = nowMs();
    record.modifiedOn = record.createdOn;
    record.deleted = false;
    co_await files.createFile(record);
    // Nobody waits for the upload: a back end that refuses it (a wrong key, a full bucket) is
    // logged by the upload and the import goes on; the next file sync sends the file.
    fireAndForget([target, id]() -> QCoro::Task<> {
        try {
            co_await ZorvkeepServiceImpl::getInstance(target).uploadFile(id);
        } catch (...) {
            LogUtil::print(QStringLiteral("导入文件上传失败: ") + id + QStringLiteral(", 错误: ") +
                           describeException(std::current_exception()).text);
        }
    });
}

QCoro::Task<ImportResult> LocalDataImporter::import() {
    QString failure;
    try {
        updateProgress(QStringLiteral("开始导入"), 0.0);
        const DataStats &stats = _source.stats;
        const int total = stats.noteCount + stats.taskCount + stats.docCount + stats.linkCount + stats.fileCount;
        log(ImportLogLevel::info, QStringLiteral("共 ") + QString::number(total) + QStringLiteral(" 条数据待导入"));

        updateProgress(QStringLiteral("打开数据库"), 0.01);
        std::shared_ptr<ImportSourceDatabase> db = co_await ImportSourceDatabase::open(_source.dbPath);

        updateProgress(QStringLiteral("验证用户数据"), 0.02);
        const SqlRows user = co_await db->query(QStringLiteral("SELECT id FROM zorv_user WHERE id = ? LIMIT 1"),
                                                sqlArgs(_source.localUserId));
        if (user.isEmpty()) {
            log(ImportLogLevel::error, QStringLiteral("用户不存在: ") + QString::number(_source.localUserId));
            co_return ImportResult::failure(QStringLiteral("用户不存在"));
        }

        const OrderedMap<ZorvkeepDataType, int> counts = co_await _getTypeCounts(db);
        _stepsTotal = 0;
        for (const auto &[type, n] : counts)
            _stepsTotal += n;
        int imported = 0, failed = 0;
        for (const ImportKind &kind : importKinds()) {
            const int count = counts.value(kind.type, 0);
            if (count == 0)
                continue;
            const QString label = importKindLabel(kind.type);
            log(ImportLogLevel::info, QStringLiteral("开始导入 ") + label + QStringLiteral(": ") + QString::number(count) + QStringLiteral(" 条"));
            const ImportStepResult result = co_await importKindRows(db, kind.type);
            _importedByKind.set(kind.type, result.imported);
            log(ImportLogLevel::info,
                QStringLiteral("完成 %1: 成功 %2, 失败 %3").arg(label).arg(result.imported).arg(result.failed));
            imported += result.imported;
            failed += result.failed;
            _stepsDone += count;
        }

        const OrderedMap<QString, QString> needed = _images.needed();
        if (!needed.empty()) {
            log(ImportLogLevel::info, QStringLiteral("开始导入 文件: ") + QString::number(needed.size()) + QStringLiteral(" 条"));
            for (const auto &[id, path] : needed) {
                // One image that cannot be had costs that image only: the records are in already.
                std::optional<QString> imageFailure;
                try {
                    co_await importImage(id, path);
                } catch (...) {
                    imageFailure = importErrorText(std::current_exception());
                }
                if (imageFailure)
                    log(ImportLogLevel::warning, QStringLiteral("上传文件失败: ") + id + QStringLiteral(", ") + *imageFailure);
            }
            log(ImportLogLevel::success, QStringLiteral("导入文件完成: ") + QString::number(needed.size()) + QStringLiteral(" 条"));
        }

        updateProgress(QStringLiteral("导入完成"), 1.0);
        log(ImportLogLevel::success, QStringLiteral("导入完成: 成功 %1, 失败 %2").arg(imported).arg(failed));
        co_return ImportResult::success(imported, _importedByKind, failed, total);
    } catch (...) {
        failure = importErrorText(std::current_exception());
    }
    log(ImportLogLevel::error, QStringLiteral("导入失败: ") + failure);
    LogUtil::print(QStringLiteral("导入失败: ") + failure);
    co_return ImportResult::failure(failure);
}

} // namespace zorv
