#pragma once
// A fake of the maker's servers for tests. It listens on 127.0.0.1 with an
// ephemeral port and answers through a table of routes:
//   - route(httpMethod, path, handler): any request to a path (version check, downloads, ...);
//   - rpc(endpoint, method, handler): an account-server call, a POST of a JSON body with
//     "method" to <base URL><endpoint>.
// The account endpoints are registered by default (installAccountEndpoints) over the
// in-memory `account` state; tests replace any route, or all at once with setOverride.
#include "zorvline_shared/json.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QHttpServer;
class QSslCertificate;
class QSslKey;
class QHttpServerRequest;
class QHttpServerResponder;
class QTemporaryDir;

namespace zorv::test {

struct FakeRequest {
    QByteArray httpMethod;           // "POST", "GET", ...
    QString path;                    // without the leading "/"
    QString query;                   // the URL's query, without "?"
    QString rawQuery;                // the same, fully percent-encoded as it arrived
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    std::optional<Json> json;        // the body when it parses as JSON
    QString rpcMethod;               // "method" of a JSON object body

    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    // The key of a "Basic" authorization header, none without one.
    std::optional<QString> key() const;
    // A parameter of an RPC body (null when absent).
    Json param(const char *name) const;
    // A query parameter, percent-decoded ("+" stays "+"); none when absent, empty for a bare key.
    std::optional<QString> queryValue(const QString &name) const;
    // True when the query holds the key without "=" and value.
    bool hasBareKey(const QString &name) const;
};

struct FakeReply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    bool stall = false; // never answer; the connection stays open until the server goes
    // When 0 or more: the status, the headers with the whole body's length and this many bytes
    // of the body are sent, then nothing more (the connection stays open like a stalled one).
    qint64 stallAfter = -1;
    QList<QPair<QByteArray, QByteArray>> headers; // further headers ("Location", ...)
    QString bodyFile; // when set, the body is streamed from this file instead
    bool passThrough = false; // a scripted or override reply that lets the routes answer

    static FakeReply json(const Json &value, int status = 200);
    static FakeReply raw(QByteArray body, int status = 200, QByteArray contentType = "text/plain");
    static FakeReply stalled();
    // A body of which only the first `sent` bytes are sent (see stallAfter).
    static FakeReply partlySent(QByteArray body, qint64 sent, QByteArray contentType = "application/octet-stream");
    static FakeReply pass();
    // A redirect (302) to `location`.
    static FakeReply redirect(const QString &location);
    // A ZorvResponse object: {"code", "message", "error", "data"}.
    static FakeReply response(int code, const Json &data = nullptr, const QString &message = QStringLiteral("success"));
};

using FakeHandler = std::function<FakeReply(const FakeRequest &)>;

// An account of the e-mail authentication (its password kept in the clear: this is a fake).
struct FakeEmailAccount {
    std::int64_t id = 0;
    QString email;
    QString userName;
    QString password;
    QString created = QStringLiteral("2024-03-05T01:05:00Z"); // UTC ISO-8601
    std::optional<QString> imageUrl;
    Json profile; // the ZorvUserInfo its keys see; null: none yet
};

// A code the fake "mailed" to an address, for "createAccount" or "resetPassword".
struct FakeMailedCode {
    QString email;
    QString code;
    QString purpose;
    bool used = false;
    bool expired = false; // a test ages it
};

// A stored file (its bytes in a file of the fake's temporary folder) or folder.
struct FakeStoredEntry {
    bool isFolder = false;
    QString file;
    qint64 size = 0;
};

// The ranges received so far of a chunked upload of "maxSize" bytes.
struct FakePartialUpload {
    qint64 maxSize = 0;
    QString file;
    std::map<qint64, qint64> ranges; // start -> end, both inclusive
};

struct FakeAccountRequest {
    QString userName;
    QString email;
    QString password;
};

// What the fake account server knows. Records are kept as their JSON objects.
struct FakeAccountState {
    // The e-mail authentication ("auth.email"): accounts and requests by e-mail as sent.
    std::map<QString, FakeEmailAccount> emailAccounts;
    std::map<QString, FakeAccountRequest> accountRequests;
    std::vector<FakeMailedCode> mailedCodes;
    std::map<QString, QString> emailOfKey; // a key handed out at sign-in -> its account's e-mail
    std::int64_t nextAccountId = 101;
    int codesMailed = 0;

    std::map<QString, Json> usersByKey;          // key -> profile (ZorvUserInfo object)
    std::map<QString, Json> accountsByKey;       // key -> account record of the auth module
    std::map<QString, Json> notes;               // note uuid -> ZorvNote object
    std::vector<Json> shares;                    // ZorvNoteShare objects
    std::map<QString, Json> files;               // file id -> ZorvFile object
    std::map<QString, std::vector<Json>> rows;   // unified query rows by data type
    // Answers to "queryPage" for one data type and page, given instead of its rows.
    std::map<std::pair<QString, std::int64_t>, FakeReply> pageReplies;
    bool pagesWithoutTotal = false; // "queryPage" answers leave "pageTotal" out
    // The storage of each account (by account id), its unfinished chunked uploads and avatars.
    std::map<std::int64_t, std::map<QString, FakeStoredEntry>> storage;
    std::map<std::pair<std::int64_t, QString>, FakePartialUpload> partialUploads;
    std::map<std::int64_t, QByteArray> avatars;
    qint64 maxUploadSize = qint64(1) << 30; // larger "maxSize" values are refused
    QString sharePublicUrl = QStringLiteral("https://share.invalid/");
    std::int64_t nextShareId = 1;
};

// A self-signed certificate and key for 127.0.0.1, made by openssl in a temporary folder
// when a test asks for it; nothing of it is kept. Throws std::runtime_error when openssl fails.
struct ThrowAwayTlsIdentity {
    QByteArray certificatePem;
    QByteArray keyPem;
    static ThrowAwayTlsIdentity generate();
    QSslCertificate certificate() const;
    QSslKey key() const;
};

class FakeMakerServer {
public:
    // Starts listening at once, with TLS when an identity is given, on the port (0: a free one);
    // throws std::runtime_error when it cannot.
    explicit FakeMakerServer(bool withAccountEndpoints = true, const ThrowAwayTlsIdentity *tls = nullptr,
                             quint16 port = 0);
    ~FakeMakerServer();
    FakeMakerServer(const FakeMakerServer &) = delete;
    FakeMakerServer &operator=(const FakeMakerServer &) = delete;

    quint16 port() const { return _port; }
    // "http://127.0.0.1:<port>/", or "https://..." once TLS is on.
    QString baseUrl() const;
    bool tlsEnabled() const { return _tls; }

    void route(const QByteArray &httpMethod, const QString &path, FakeHandler handler);
    void rpc(const QString &endpoint, const QString &method, FakeHandler handler);
    // Answers every request, before any route; cleared with an empty handler.
    void setOverride(FakeHandler handler);

    // The account endpoints, the auth module's "auth.status" (getUserInfo, signOutDevice) and
    // its "auth.email" (authenticate, createAccountRequest, createAccount, startPasswordReset,
    // finishPasswordReset). The e-mail calls refuse an address without "@", a password under
    // 8 characters for a new account or a reset, and used, expired or unknown codes.
    void installAccountEndpoints();
    FakeAccountState account;

    // An account that can sign in at once.
    FakeEmailAccount &addEmailAccount(const QString &email, const QString &password, const QString &userName = {});
    // The latest code mailed to the address (for that purpose when one is given); empty when none.
    QString lastMailedCode(const QString &email, const QString &purpose = {}) const;
    // How many requests of one method of an endpoint arrived ("auth.email", "authenticate").
    int callCount(const QString &endpoint, const QString &method) const;

    // The storage protocol of the account server: RPC "zorvkeepStorage" (listFiles, deleteFile,
    // createFolder, deleteFolder), GET "zorvkeepStorage?method=readFile&remotePath=" with the
    // session's authorization, the public asset route "assets/user_<id>/<path>", and the chunked
    // uploads (POST to the cloud-storage endpoint, "uploadToStorage" and "uploadAvatar").
    static inline const QString kAssetsPath = QStringLiteral("assets");
    // The asset endpoint setting's value that points at this fake.
    QString assetsUrl() const { return baseUrl() + kAssetsPath; }
    // The stored bytes of a complete file; none for a folder, a missing or an unfinished file.
    std::optional<QByteArray> storedBytes(std::int64_t accountId, const QString &path) const;
    void putStoredFile(std::int64_t accountId, const QString &path, const QByteArray &bytes);
    // The next requests to `path` are answered with these replies, in order, before any route.
    void scriptReplies(const QString &path, QList<FakeReply> replies);
    // Off for large transfers: the request log then keeps no bodies.
    bool keepRequestBodies = true;

    // Every request received, in order.
    const QList<FakeRequest> &requests() const { return _requests; }
    void clearRequests() { _requests.clear(); }
    // Requests still waiting for an answer that never comes.
    int stalledCount() const { return int(_stalled.size()); }

private:
    void handle(const QHttpServerRequest &request, QHttpServerResponder &&responder);
    void installStorageEndpoints();
    FakeReply routed(const FakeRequest &r);
    QString storageFolder();

    std::unique_ptr<QHttpServer> _server;
    quint16 _port = 0;
    bool _tls = false;
    std::map<std::pair<QByteArray, QString>, FakeHandler> _routes;
    std::map<std::pair<QString, QString>, FakeHandler> _rpc;
    FakeHandler _override;
    QList<FakeRequest> _requests;
    std::vector<std::unique_ptr<QHttpServerResponder>> _stalled;
    std::map<QString, QList<FakeReply>> _scripted;
    FakeHandler _assetRoute; // GET assets/...
    std::unique_ptr<QTemporaryDir> _storageDir;
};

} // namespace zorv::test
