#include "features/import_export/service/import/server_data_importer.h"

#include "features/files/service/file/file_service.h"
#include "features/import_export/service/import/import_kinds.h"
#include "core/space/space_config_service.h"
#include "features/sync/service/server_storage/zorvline_storage.h"
#include "features/sync/service/zorvkeep_service.h"
#include "features/sync/service/zorvkeep_util.h"
#include "features/account/service/local_rpc_storage.h"
#include "features/account/service/user_service.h"
#include "zorv_editor/file_utils.h"
#include "zorvkeep/http_util.h"
#include "zorvkeep/zorvkeep_config.h"
#include "zorvline_client/client.h"
#include "zorvline_client/email_auth.h"
#include "zorvline_shared/http_handles.h"
#include "zorvline_client/session_manager.h"
#include "zorvline_shared/json.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QSaveFile>
#include <QUrl>

namespace zorv {

namespace {

// What a download may hold when its record gives no size.
constexpr qint64 kServerImportDefaultCap = qint64(1) << 30;
// A server that pages without end is not followed further.
constexpr int kServerImportMaxPages = 100000;

std::optional<QString> serverImportText(const Json &row, const char *key) {
    const auto it = row.find(key);
    if (it == row.end() || !it->is_string())
        return std::nullopt;
    return it->get<QString>();
}

int serverImportInt(const Json &map, const char *key, int fallback) {
    const auto it = map.find(key);
    if (it == map.end() || !it->is_number_integer())
        return fallback;
    return it->get<int>();
}

bool serverImportIsSha256(const QString &text) {
    if (text.size() != 64)
        return false;
    for (QChar c : text)
        if (!c.isDigit() && !(c.toLower() >= u'a' && c.toLower() <= u'f'))
            return false;
    return true;
}

} // namespace

ImportPageMissing::ImportPageMissing(int page)
    : std::runtime_error(QStringLiteral("服务器未返回第 %1 页数据").arg(page).toStdString()) {}

// ---- RpcConnection

QCoro::Task<std::shared_ptr<RpcConnection>> RpcConnection::create(ImportAccount account) {
    QString serverUrl = account.server;
    if (!serverUrl.endsWith(u'/'))
        serverUrl += u'/';
    // Each server and account keeps its own session, apart from the program's own sign-in.
    auto storage = std::make_shared<LocalRpcStorage>(LocalRpcStorage::prefixFor(serverUrl, account.username));
    auto keyManager = std::make_shared<StoredKeyManager>(storage, UserServiceImpl::kRunMode);
    auto client = std::make_shared<Client>(serverUrl, keyManager);
    // The session manager calls through the client's module: it keeps the client alive.
    std::shared_ptr<SessionManager> session(
        new SessionManager(client->modules.auth, keyManager, storage, UserServiceImpl::kRunMode),
        [client](SessionManager *m) { delete m; });
    co_await session->initialize();
    if (!session->isSignedIn()) {
        EmailAuth auth(client->modules.auth);
        co_await auth.authenticate(*session, account.username, account.password);
    }
    if (!session->isSignedIn())
        throw std::runtime_error("认证失败: 用户名或密码错误");
    auto connection = std::make_shared<RpcConnection>();
    connection->client = client;
    connection->sessionManager = session;
    connection->account = std::move(account);
    connection->serverUrl = serverUrl;
    co_return connection;
}

QCoro::Task<std::optional<QString>> RpcConnection::authorization() {
    const std::optional<QString> key = co_await sessionManager->keyManager().get();
    if (!key)
        co_return std::nullopt;
    co_return QString::fromLatin1(AuthenticationKeyManager::basicAuthorization(*key));
}

// ---- ServerDataFetcher

ServerDataFetcher::ServerDataFetcher(std::shared_ptr<RpcConnection> connection) : _connection(std::move(connection)) {}

ServerDataFetcher::~ServerDataFetcher() = default;

QCoro::Task<DataStats> ServerDataFetcher::fetchDataStats() {
    _kindCounts.clear();
    try {
        const ZorvResponse response = co_await _connection->client->unifiedQuery.queryCount(std::nullopt);
        if (response.code != 200 || !response.data)
            co_return DataStats::empty();
        const auto counts = response.data->find("counts");
        if (counts == response.data->end() || !counts->is_object())
            co_return DataStats::empty();
        OrderedMap<ZorvkeepDataType, std::int64_t> byKind;
        for (const ImportKind &kind : importKinds()) {
            const QString name = wireName(kind.type);
            const int n = std::max(0, serverImportInt(*counts, name.toStdString().c_str(), 0));
            _kindCounts.set(name, n);
            byKind.set(kind.type, n);
        }
        co_return importStatsOf(byKind);
    } catch (...) {
        _kindCounts.clear();
    }
    co_return DataStats::empty();
}

QCoro::Task<std::optional<PagedData>> ServerDataFetcher::fetchPage(QString dataType, int page) {
    const ZorvResponse response = co_await _connection->client->unifiedQuery.queryPage(dataType, page, kImportPageSize);
    if (response.code != 200 || !response.data)
        co_return std::nullopt;
    PagedData out;
    const Json &data = *response.data;
    if (const auto list = data.find("list"); list != data.end() && list->is_array())
        for (const Json &entry : *list)
            if (entry.is_object())
                out.rows.append(entry);
    out.pageTotal = serverImportInt(data, "pageTotal", 0);
    out.page = serverImportInt(data, "page", page);
    co_return out;
}

QCoro::Task<int> ServerDataFetcher::fetchAndProcess(QString dataType,
                                                    std::function<QCoro::Task<bool>(const PagedData &)> processor) {
    _fetched = 0;
    for (int requested = 1; requested <= kServerImportMaxPages; ++requested) {
        const std::optional<PagedData> page = co_await fetchPage(dataType, requested);
        if (!page) {
            // Rows the server counted and did not give: the kind would read as complete.
            if (requested > 1 || kindCount(dataType) > _fetched)
                throw ImportPageMissing(requested);
            break;
        }
        if (page->rows.isEmpty())
            break;
        _fetched += int(page->rows.size());
        const bool goOn = co_await processor(*page);
        if (!goOn)
            break;
        const bool more = page->pageTotal > 0 ? std::max(page->page, requested) < page->pageTotal
                                              : page->rows.size() >= kImportPageSize;
        if (!more)
            break;
    }
    co_return _fetched;
}

QCoro::Task<std::optional<QString>> ServerDataFetcher::downloadFile(Json row, QString targetSpaceId) {
    const std::optional<SpaceConfig> space = co_await SpaceConfigService::instance().queryConfig(targetSpaceId);
    if (!space)
        co_return std::nullopt;
    const std::optional<zorvkeep::ZorvkeepConfig> engine = co_await ZorvkeepUtil::createConfig(*space);
    if (!engine)
        co_return std::nullopt;
    const std::optional<QString> rowName = serverImportText(row, "name");
    if (!rowName)
        co_return std::nullopt;
    // A plain base name only: the name comes from the server.
    const qsizetype cut = std::max(rowName->lastIndexOf(u'/'), rowName->lastIndexOf(u'\\'));
    const QString name = rowName->mid(cut + 1);
    if (!editor::FileUtils::isSafeFileName(name))
        co_return std::nullopt;
    const QString folder = engine->getLocalAssetPath();
    QDir().mkpath(folder);
    const QString realFolder = QFileInfo(folder).canonicalFilePath();
    if (realFolder.isEmpty())
        co_return std::nullopt;
    const QString savePath = realFolder + u'/' + name;

    const QString remotePath = QStringLiteral("zorvline/public/assets/") + name;
    QUrl url;
    std::optional<QString> authorization;
    if (_connection->account.isOfficial) {
        const std::optional<AccountRecord> &user = _connection->sessionManager->signedInUser();
        if (!user)
            co_return std::nullopt;
        QString base = ZorvlineStorage::assetsEndpoint();
        if (!base.endsWith(u'/'))
            base += u'/';
        url = QUrl(base + QStringLiteral("user_") + QString::number(user->id) + u'/' +
                       QStringLiteral("zorvline/public/assets/") + QString::fromLatin1(QUrl::toPercentEncoding(name)),
                   QUrl::StrictMode);
        // The asset endpoint is public: the session's key does not go there.
    } else {
        url = QUrl(_connection->serverUrl + QStringLiteral("zorvkeepStorage"));
        url.setQuery(QStringLiteral("method=readFile&remotePath=") + QString::fromLatin1(QUrl::toPercentEncoding(remotePath)),
                     QUrl::StrictMode);
        authorization = co_await _connection->authorization();
    }

    qint64 cap = kServerImportDefaultCap;
    if (const auto size = row.find("size"); size != row.end() && size->is_number_integer() && size->get<qint64>() >= 0)
        cap = size->get<qint64>();
    QNetworkRequest request = zorvkeep::detail::makeRequest(url, engine->transferTimeout());
    if (authorization)
        request.setRawHeader("Authorization", authorization->toUtf8());
    // Into a temporary file that becomes the file only when everything came.
    QSaveFile file(savePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw std::runtime_error((QStringLiteral("无法写入文件: ") + file.errorString()).toStdString());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 written = 0;
    std::function<void(const QByteArray &)> onData = [&](const QByteArray &chunk) {
        written += chunk.size();
        if (written > cap)
            throw std::runtime_error(QStringLiteral("文件大于记录的大小 (%1 字节)").arg(cap).toStdString());
        hash.addData(chunk);
        if (file.write(chunk) != chunk.size())
            throw std::runtime_error((QStringLiteral("无法写入文件: ") + file.errorString()).toStdString());
    };
    const HttpClientHandle network = newHttpClient();
    const QByteArray noBody;
    zorvkeep::detail::HttpResponse response;
    std::optional<QString> failure;
    try {
        response = co_await zorvkeep::detail::sendRequest(*network, request, "GET", noBody, 200, onData);
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (failure) {
        file.cancelWriting();
        throw std::runtime_error(failure->toStdString());
    }
    if (response.status != 200) {
        file.cancelWriting();
        co_return std::nullopt;
    }
    const std::optional<QString> expected = serverImportText(row, "hash");
    if (expected && serverImportIsSha256(*expected) &&
        expected->compare(QString::fromLatin1(hash.result().toHex()), Qt::CaseInsensitive) != 0) {
        file.cancelWriting();
        throw std::runtime_error("文件哈希不一致");
    }
    if (!file.commit())
        throw std::runtime_error((QStringLiteral("无法写入文件: ") + file.errorString()).toStdString());
    co_return savePath;
}

// ---- ServerDataImporter

ServerDataImporter::ServerDataImporter(ServerImportSource source, std::optional<QString> targetSpaceId)
    : BaseImporter(std::move(targetSpaceId)), _source(std::move(source)) {}

ServerDataImporter::~ServerDataImporter() = default;

QCoro::Task<> ServerDataImporter::prepare() {
    log(ImportLogLevel::info, QStringLiteral("准备导入服务器数据: ") + _source.sourceName());
    updateProgress(QStringLiteral("连接服务器"), 0.01);
    _connection = co_await RpcConnection::create(_source.account);
    _fetcher = std::make_unique<ServerDataFetcher>(_connection);
    updateProgress(QStringLiteral("获取数据统计"), 0.02);
    const DataStats fetched = co_await _fetcher->fetchDataStats();
    _serverStats = fetched;
    log(ImportLogLevel::info, QStringLiteral("数据统计: ") + fetched.compactSummary());
    const DataStats &s = _source.stats;
    const int sourceSum = s.noteCount + s.taskCount + s.docCount + s.linkCount + s.fileCount;
    const int fetchedSum = fetched.noteCount + fetched.taskCount + fetched.docCount + fetched.linkCount + fetched.fileCount;
    if (sourceSum == 0 && fetchedSum > 0) {
        updateTotal(fetchedSum);
        log(ImportLogLevel::info, QStringLiteral("更新数据总量: ") + QString::number(fetchedSum));
    }
    log(ImportLogLevel::success, QStringLiteral("准备完成"));
}

void ServerDataImporter::_updateProgress() {
    const DataStats s = statsInUse();
    const int total = s.noteCount + s.taskCount + s.docCount + s.linkCount + s.fileCount;
    if (total <= 0)
        return;
    int processed = 0;
    for (const auto &[kind, n] : _importedByKind)
        processed += n;
    const QString label = _currentKind ? importKindLabel(*_currentKind) : QStringLiteral("数据");
    updateProgress(QStringLiteral("正在导入 ") + label + QStringLiteral(" (%1/%2)").arg(processed).arg(total),
                   double(processed) / total);
}

QCoro::Task<ServerDataImporter::PageResult> ServerDataImporter::_importTablePage(ZorvkeepDataType type, QString spaceId,
                                                                                QList<Json> rows) {
    co_await importMergeRows(spaceId, type, rows);
    co_await importHandOff(spaceId, type, rows);
    co_return PageResult{int(rows.size()), 0};
}

QCoro::Task<ServerDataImporter::PageResult> ServerDataImporter::_importFilePage(QString spaceId, QList<Json> rows) {
    co_await importMergeRows(spaceId, ZorvkeepDataType::file, rows);
    co_await importHandOff(spaceId, ZorvkeepDataType::file, rows);
    ZorvFileServiceImpl &files = ZorvFileServiceImpl::getInstance(spaceId);
    ZorvkeepServiceImpl &facade = ZorvkeepServiceImpl::getInstance(spaceId);
    PageResult result;
    for (const Json &row : rows) {
        const QString uuid = serverImportText(row, "uuid").value_or(QString());
        if (uuid.isEmpty()) {
            log(ImportLogLevel::warning, QStringLiteral("文件 uuid 为空，跳过"));
            ++result.failed;
            continue;
        }
        std::optional<ZorvFileInfo> record = co_await files.queryFile(uuid);
        if (!record) {
            log(ImportLogLevel::warning, QStringLiteral("文件不存在，跳过"));
            ++result.failed;
            continue;
        }
        log(ImportLogLevel::info, QStringLiteral("下载文件: ") + uuid);
        std::optional<QString> failure;
        try {
            const std::optional<QString> path = co_await _fetcher->downloadFile(row, spaceId);
            if (!path) {
                log(ImportLogLevel::error, QStringLiteral("文件下载失败, 文件信息：") + QString::fromStdString(row.dump()));
                ++result.failed;
                continue;
            }
            record->path = *path;
            co_await files.updateFile(*record);
            co_await facade.uploadFile(uuid);
            ++result.imported;
        } catch (...) {
            failure = importErrorText(std::current_exception());
        }
        if (failure) {
            log(ImportLogLevel::warning, QStringLiteral("处理文件失败: ") + uuid + QStringLiteral(", ") + *failure);
            ++result.failed;
        }
    }
    co_return result;
}

QCoro::Task<ServerDataImporter::KindResult> ServerDataImporter::_importPaged(ZorvkeepDataType type, PageImporter importer) {
    _currentKind = type;
    _updateProgress();
    KindResult result;
    const QString label = importKindLabel(type);
    const QString dataType = wireName(type);
    const QString spaceId = targetSpaceId();
    int pageRows = 0;
    std::optional<QString> failure;
    try {
        std::function<QCoro::Task<bool>(const PagedData &)> processor = [&](const PagedData &page) -> QCoro::Task<bool> {
            pageRows = int(page.rows.size());
            const PageResult done = co_await importer(spaceId, page.rows);
            pageRows = 0;
            result.imported += done.imported;
            result.failed += done.failed;
            _importedByKind.set(type, result.imported);
            _updateProgress();
            co_return true;
        };
        co_await _fetcher->fetchAndProcess(dataType, processor);
        log(ImportLogLevel::success, QStringLiteral("已导入 ") + QString::number(result.imported) + QStringLiteral(" 个") + label);
    } catch (...) {
        failure = importErrorText(std::current_exception());
    }
    if (failure) {
        log(ImportLogLevel::error, QStringLiteral("导入") + label + QStringLiteral("失败: ") + *failure);
        // The rows of the failing page and those the server counted but did not give.
        const int notFetched = std::max(0, _fetcher->kindCount(dataType) - _fetcher->lastFetched());
        result.failed += pageRows + notFetched;
    }
    _updateProgress();
    co_return result;
}

QCoro::Task<ImportResult> ServerDataImporter::import() {
    QString failure;
    try {
        if (!_fetcher)
            throw std::runtime_error("服务器未连接");
        updateProgress(QStringLiteral("开始导入"), 0);
        const DataStats s = statsInUse();
        log(ImportLogLevel::info, QStringLiteral("共 ") + QString::number(s.noteCount + s.taskCount + s.docCount + s.linkCount + s.fileCount) +
                                      QStringLiteral(" 条数据待导入"));
        OrderedMap<ZorvkeepDataType, int> counts;
        int imported = 0, failed = 0;
        for (const ImportKind &kind : importKinds()) {
            const ZorvkeepDataType type = kind.type;
            PageImporter pageImporter;
            if (type == ZorvkeepDataType::file)
                pageImporter = [this](QString spaceId, QList<Json> rows) { return _importFilePage(std::move(spaceId), std::move(rows)); };
            else
                pageImporter = [this, type](QString spaceId, QList<Json> rows) {
                    return _importTablePage(type, std::move(spaceId), std::move(rows));
                };
            const KindResult result = co_await _importPaged(type, pageImporter);
            counts.set(type, result.imported);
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
