#include "features/import_export/service/import/space_data_importer.h"

#include "features/files/service/file/zorvline_path_utils.h"
#include "features/import_export/service/import/import_kinds.h"
#include "features/import_export/service/import/import_source_database.h"
#include "features/import_export/service/import/import_steps.h"
#include "core/space/space_util.h"
#include "features/sync/service/zorvkeep_service.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"

#include <QFileInfo>

namespace zorv {

SpaceDataImporter::SpaceDataImporter(SpaceImportSource source, std::optional<QString> targetSpaceId)
    : BaseImporter(std::move(targetSpaceId)), _source(std::move(source)) {}

SpaceDataImporter::~SpaceDataImporter() = default;

QCoro::Task<> SpaceDataImporter::prepare() {
    log(ImportLogLevel::info, QStringLiteral("准备导入空间数据: ") + _source.spaceName);
    _databasePath = co_await SpaceUtil::getDatabasePath(_source.spaceId);
    if (!QFileInfo(_databasePath).isFile())
        throw std::runtime_error((QStringLiteral("空间数据库不存在: ") + _databasePath).toStdString());
}

void SpaceDataImporter::_updateProgress(int inStep) {
    const DataStats &s = _source.stats;
    const int total = s.noteCount + s.taskCount + s.docCount + s.linkCount + s.fileCount;
    if (total <= 0)
        return;
    int processed = inStep;
    for (const auto &[kind, n] : _importedByKind)
        processed += n;
    const QString label = _currentKind ? importKindLabel(*_currentKind) : QStringLiteral("数据");
    const QString text = QStringLiteral("正在导入 ") + label + QStringLiteral(" (%1/%2)").arg(processed).arg(total);
    // A step's last page and its end say the same.
    if (text == _lastProgress)
        return;
    _lastProgress = text;
    updateProgress(text, double(processed) / total);
}

QCoro::Task<std::optional<QString>> SpaceDataImporter::locateFile(QString uuid, QString path) {
    for (const QString &folder : _sourceFolders)
        if (std::optional<QString> found = importConfinedFile(path, folder))
            co_return found;
    if (QFileInfo(path).isFile()) {
        // A path of the other space's row that leads outside its folders is not followed.
        log(ImportLogLevel::warning, QStringLiteral("文件不在空间资源目录中，跳过: ") + path);
        co_return std::nullopt;
    }
    ZorvkeepServiceImpl &other = ZorvkeepServiceImpl::getInstance(_source.spaceId);
    if (!_sourceClientTried) {
        _sourceClientTried = true;
        co_await other.initializeClient();
    }
    const QStringList uuids{uuid};
    const QList<ZorvFileInfo> fetched = co_await other.downloadFiles(uuids);
    if (fetched.isEmpty()) {
        log(ImportLogLevel::warning, QStringLiteral("文件不存在: ") + path);
        co_return std::nullopt;
    }
    const QString downloaded = fetched.first().path.value_or(QString());
    for (const QString &folder : _sourceFolders)
        if (std::optional<QString> found = importConfinedFile(downloaded, folder))
            co_return found;
    log(ImportLogLevel::warning, QStringLiteral("文件不存在: ") + downloaded);
    co_return std::nullopt;
}

QCoro::Task<ImportStepResult> SpaceDataImporter::_importFiles(std::shared_ptr<ImportSourceDatabase> db) {
    _currentKind = ZorvkeepDataType::file;
    _updateProgress();
    const SpaceAssetFolders folders = co_await SpaceAssetFolders::of(_source.spaceId);
    _sourceFolders = folders.all;
    ImportTablePages pages(db, ZorvkeepDataType::file, std::nullopt);
    ImportFileLocator locate = [this](QString uuid, QString path) { return locateFile(std::move(uuid), std::move(path)); };
    std::function<void(int)> progress = [this](int done) { _updateProgress(done); };
    ImportStepResult result = co_await importFilePages(pages, *this, targetSpaceId(), locate, progress);
    _importedByKind.set(ZorvkeepDataType::file, result.imported);
    if (result.error) {
        LogUtil::print(QStringLiteral("导入文件失败: ") + *result.error);
        log(ImportLogLevel::error, QStringLiteral("导入文件失败: ") + *result.error);
    } else if (result.imported + result.failed > 0) {
        log(ImportLogLevel::success, QStringLiteral("已导入 %1 个文件，失败 %2 个").arg(result.imported).arg(result.failed));
    }
    if (result.imported + result.failed > 0)
        _updateProgress();
    co_return result;
}

QCoro::Task<ImportStepResult> SpaceDataImporter::_importTable(std::shared_ptr<ImportSourceDatabase> db, ZorvkeepDataType type) {
    _currentKind = type;
    _updateProgress();
    ImportTablePages pages(db, type, std::nullopt);
    std::function<void(int)> progress = [this](int done) { _updateProgress(done); };
    ImportStepResult result = co_await importRowPages(pages, targetSpaceId(), {}, progress);
    if (result.imported + result.failed == 0)
        co_return result;
    const ImportKind &kind = importKind(type);
    _importedByKind.set(type, result.imported);
    if (result.error)
        log(ImportLogLevel::error, QString::fromUtf16(kind.failurePrefix) + *result.error);
    else
        log(ImportLogLevel::success, QStringLiteral("已导入 ") + QString::number(result.imported) + QString::fromUtf16(kind.unit));
    _updateProgress();
    co_return result;
}

QCoro::Task<ImportResult> SpaceDataImporter::import() {
    QString failure;
    try {
        updateProgress(QStringLiteral("开始导入"), 0);
        updateProgress(QStringLiteral("打开空间数据库"), 0.05);
        if (_databasePath.isEmpty())
            _databasePath = co_await SpaceUtil::getDatabasePath(_source.spaceId);
        std::shared_ptr<ImportSourceDatabase> db = co_await ImportSourceDatabase::open(_databasePath);
        OrderedMap<ZorvkeepDataType, int> counts;
        int imported = 0, failed = 0;
        for (const ImportKind &kind : importKinds()) {
            ImportStepResult result;
            if (kind.type == ZorvkeepDataType::file)
                result = co_await _importFiles(db);
            else
                result = co_await _importTable(db, kind.type);
            counts.set(kind.type, result.imported);
            imported += result.imported;
            failed += result.failed;
        }
        updateProgress(QStringLiteral("导入完成"), 1);
        log(ImportLogLevel::success, QStringLiteral("成功导入 %1 条数据，失败 %2 条").arg(imported).arg(failed));
        co_return ImportResult::success(imported, counts, failed);
    } catch (...) {
        failure = importErrorText(std::current_exception());
    }
    log(ImportLogLevel::error, QStringLiteral("导入失败: ") + failure);
    co_return ImportResult::failure(failure);
}

} // namespace zorv
