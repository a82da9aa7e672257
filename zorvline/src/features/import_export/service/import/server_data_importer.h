#pragma once
// Copies the records of a server account into the target space: signs in to the
// account's server (a session stored for that server and account is used again),
// asks the unified query endpoint for the counts, fetches every kind page by page
// and merges each page into the target space, handing it to the space's sync facade.
// File contents are downloaded from the server's storage into the space.
#include "features/import_export/service/import/base_importer.h"
#include "features/import_export/service/import/import_source.h"
#include "zorvline_shared/json_fwd.h"

#include <QList>

#include <functional>
#include <memory>
#include <optional>

namespace zorv {

class Client;
class SessionManager;

// One signed-in connection to an account's server.
class RpcConnection {
public:
    // Signs in with the account's e-mail and password unless the session stored for this
    // server and account is still signed in; fails with "认证失败: 用户名或密码错误".
    static QCoro::Task<std::shared_ptr<RpcConnection>> create(ImportAccount account);

    std::shared_ptr<Client> client;
    std::shared_ptr<SessionManager> sessionManager;
    ImportAccount account;
    QString serverUrl; // ends in "/"

    // The authorization header of the signed-in key; none without one.
    QCoro::Task<std::optional<QString>> authorization();
};

// One fetched page.
struct PagedData {
    QList<Json> rows;
    int pageTotal = 0; // 0 when the server sent none
    int page = 0;
};

// The reads over a connection.
class ServerDataFetcher {
public:
    explicit ServerDataFetcher(std::shared_ptr<RpcConnection> connection);
    ~ServerDataFetcher();

    // The server's counts of the account; empty when they cannot be read. Never fails.
    QCoro::Task<DataStats> fetchDataStats();
    // The rows of each kind (wire name) as the last fetchDataStats found them.
    int kindCount(const QString &dataType) const { return _kindCounts.value(dataType, 0); }
    // None when the server answers another code than 200 or no data.
    QCoro::Task<std::optional<PagedData>> fetchPage(QString dataType, int page);
    // Fetches page after page while the processor answers true and the server has more
    // (its page total, or without one, full pages of 500); the rows fetched. A page that
    // does not come after the first, or a first page that does not come while the server
    // counts rows of the kind, fails with ImportPageMissing: the import would be cut.
    QCoro::Task<int> fetchAndProcess(QString dataType, std::function<QCoro::Task<bool>(const PagedData &)> processor);
    // Downloads a file row's content into the target space's engine asset folder under the
    // row's plain base name; streamed into a temporary file with the transfer time-out and a
    // cap at the row's size. None without a sync server, a usable name or a 200 answer.
    QCoro::Task<std::optional<QString>> downloadFile(Json row, QString targetSpaceId);

    // The rows of the failing page and the fetched rows, for a kind that stopped.
    int lastFetched() const { return _fetched; }

private:
    std::shared_ptr<RpcConnection> _connection;
    OrderedMap<QString, int> _kindCounts;
    int _fetched = 0;
};

// A page the server did not give although more rows were due.
class ImportPageMissing : public std::runtime_error {
public:
    explicit ImportPageMissing(int page);
};

class ServerDataImporter : public BaseImporter {
public:
    explicit ServerDataImporter(ServerImportSource source, std::optional<QString> targetSpaceId = std::nullopt);
    ~ServerDataImporter() override;

    QCoro::Task<> prepare() override;
    QCoro::Task<ImportResult> import() override;

    const ServerImportSource &source() const { return _source; }
    const std::optional<DataStats> &serverStats() const { return _serverStats; }
    const OrderedMap<ZorvkeepDataType, int> &importedByKind() const { return _importedByKind; }

private:
    struct PageResult {
        int imported = 0;
        int failed = 0;
    };
    using PageImporter = std::function<QCoro::Task<PageResult>(QString spaceId, QList<Json> rows)>;
    struct KindResult {
        int imported = 0;
        int failed = 0;
    };
    QCoro::Task<KindResult> _importPaged(ZorvkeepDataType type, PageImporter importer);
    QCoro::Task<PageResult> _importTablePage(ZorvkeepDataType type, QString spaceId, QList<Json> rows);
    QCoro::Task<PageResult> _importFilePage(QString spaceId, QList<Json> rows);
    void _updateProgress();
    DataStats statsInUse() const { return _serverStats.value_or(_source.stats); }

    ServerImportSource _source;
    std::shared_ptr<RpcConnection> _connection;
    std::unique_ptr<ServerDataFetcher> _fetcher;
    std::optional<DataStats> _serverStats;
    std::optional<ZorvkeepDataType> _currentKind;
    OrderedMap<ZorvkeepDataType, int> _importedByKind;
};

} // namespace zorv
