#pragma once
// The typed client of one account server: every call is an HTTP POST of a JSON
// body to the server URL followed by the endpoint name.
#include "zorvline_client/authentication_key_manager.h"
#include "zorvline_client/protocol.h"

#include <QCoro/QCoroTask>
#include <chrono>
#include <memory>
#include <stdexcept>

class QNetworkAccessManager;

namespace zorv {

// A failed call: the message and the HTTP status (0 when no answer arrived, `timedOut` when
// that was because the server took too long).
class ClientException : public std::runtime_error {
public:
    ClientException(const QString &message, int statusCode, bool timedOut = false);
    QString message() const { return _message; }
    int statusCode() const { return _statusCode; }
    bool timedOut() const { return _timedOut; }

private:
    QString _message;
    int _statusCode;
    bool _timedOut;
};

struct ClientOptions {
    // Until the request has gone out.
    std::chrono::milliseconds connectionTimeout{20000};
    // Until the response begins; also the longest pause allowed while the body arrives.
    std::chrono::milliseconds responseTimeout{20000};
};

class Client;

// Base of every endpoint object: its caller and its name.
class EndpointRef {
public:
    EndpointRef(Client &client, QString name) : _client(client), _name(std::move(name)) {}
    const QString &name() const { return _name; }

protected:
    Client &_client;
    QString _name;
};

class EndpointZorvUser : public EndpointRef {
public:
    explicit EndpointZorvUser(Client &c) : EndpointRef(c, QStringLiteral("zorvUser")) {}
    QCoro::Task<std::optional<ZorvUserInfo>> getUserInfo();
    QCoro::Task<ZorvResponse> updateUserInfo(ZorvUserInfo userInfo);
};

class EndpointZorvNoteShare : public EndpointRef {
public:
    explicit EndpointZorvNoteShare(Client &c) : EndpointRef(c, QStringLiteral("zorvNoteShare")) {}
    QCoro::Task<std::optional<ZorvNote>> queryShareNote(QString uuid, QString pwd);
    QCoro::Task<bool> checkPassword(QString uuid, QString pwd);
    QCoro::Task<bool> isPublic(QString uuid);
    QCoro::Task<std::optional<ZorvNoteShare>> queryShare(QString uuid);
    QCoro::Task<QString> getSharePublicUrl();
    QCoro::Task<std::optional<ZorvNoteShare>> createShare(ZorvNoteShare share);
    QCoro::Task<ZorvResponse> updateShare(ZorvNoteShare share);
    QCoro::Task<ZorvResponse> deleteShare(QStringList uuidList);
};

class EndpointZorvFile : public EndpointRef {
public:
    explicit EndpointZorvFile(Client &c) : EndpointRef(c, QStringLiteral("zorvFile")) {}
    QCoro::Task<std::optional<ZorvFile>> queryFileInfo(QString fileId);
};

class EndpointUnifiedQuery : public EndpointRef {
public:
    explicit EndpointUnifiedQuery(Client &c) : EndpointRef(c, QStringLiteral("unifiedQuery")) {}
    QCoro::Task<ZorvResponse> queryPage(QString dataType, std::int64_t page, std::int64_t pageSize);
    QCoro::Task<ZorvResponse> queryCount(std::optional<QString> dataType);
};

class EndpointZorvkeepStorage : public EndpointRef {
public:
    explicit EndpointZorvkeepStorage(Client &c) : EndpointRef(c, QStringLiteral("zorvkeepStorage")) {}
    QCoro::Task<ZorvResponse> listFiles(QString path, bool recursive);
    QCoro::Task<ZorvResponse> deleteFile(QString remotePath);
    QCoro::Task<ZorvResponse> createFolder(QString path);
    QCoro::Task<ZorvResponse> deleteFolder(QString path);
};

// Endpoints whose methods nothing in the app calls; they exist with their names.
#define ZORV_NAMED_ENDPOINT(Class, endpointName)                                                \
    class Class : public EndpointRef {                                                          \
    public:                                                                                     \
        explicit Class(Client &c) : EndpointRef(c, QStringLiteral(endpointName)) {}             \
    };
ZORV_NAMED_ENDPOINT(EndpointUpload, "upload")
ZORV_NAMED_ENDPOINT(EndpointZorvDocContent, "zorvDocContent")
ZORV_NAMED_ENDPOINT(EndpointZorvDoc, "zorvDoc")
ZORV_NAMED_ENDPOINT(EndpointZorvLink, "zorvLink")
ZORV_NAMED_ENDPOINT(EndpointZorvNote, "zorvNote")
ZORV_NAMED_ENDPOINT(EndpointZorvTask, "zorvTask")
ZORV_NAMED_ENDPOINT(EndpointZorvTaskNodeFile, "zorvTaskNodeFile")
ZORV_NAMED_ENDPOINT(EndpointZorvTaskNodeIssue, "zorvTaskNodeIssue")
ZORV_NAMED_ENDPOINT(EndpointZorvTaskNodeLink, "zorvTaskNodeLink")
ZORV_NAMED_ENDPOINT(EndpointZorvTaskNodeRecord, "zorvTaskNodeRecord")
ZORV_NAMED_ENDPOINT(EndpointZorvTaskStatistic, "zorvTaskStatistic")
#undef ZORV_NAMED_ENDPOINT

// Calls the endpoints of a server module; their names carry the module's name and ".".
class ModuleCaller {
public:
    ModuleCaller(Client &client, QString moduleName) : _client(client), _moduleName(std::move(moduleName)) {}
    const QString &moduleName() const { return _moduleName; }
    template <class T>
    QCoro::Task<T> callServerEndpoint(QString endpoint, QString method, Json params);
    // The decoded JSON body of the answer, for module calls that answer plain JSON.
    QCoro::Task<Json> callForJson(QString endpoint, QString method, Json params);

private:
    Client &_client;
    QString _moduleName;
};

struct Modules {
    ModuleCaller auth;
};

class Client {
public:
    // The server URL is a setting; a missing trailing "/" is added.
    Client(QString serverUrl, std::shared_ptr<AuthenticationKeyManager> keyManager, ClientOptions options = {});
    ~Client();
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    const QString &serverUrl() const { return _serverUrl; }
    AuthenticationKeyManager *authenticationKeyManager() const { return _keyManager.get(); }
    Protocol &protocol() const { return Protocol::instance(); }

    // One call: posts params plus "method" to server URL + endpoint and decodes the answer
    // as T (void: no result). Throws ClientException, RecordTypeError or TypeNotFoundError.
    template <class T>
    QCoro::Task<T> callServerEndpoint(QString endpoint, QString method, Json params);

    // The call itself; gives the decoded JSON body of a 200 answer (null when no result is wanted).
    QCoro::Task<Json> call(QString endpoint, QString method, Json params, bool wantsResult);

private:
    QString _serverUrl;
    std::shared_ptr<AuthenticationKeyManager> _keyManager;
    ClientOptions _options;
    std::unique_ptr<QNetworkAccessManager> _network;

public:
    EndpointUnifiedQuery unifiedQuery{*this};
    EndpointUpload upload{*this};
    EndpointZorvDocContent zorvDocContent{*this};
    EndpointZorvDoc zorvDoc{*this};
    EndpointZorvFile zorvFile{*this};
    EndpointZorvLink zorvLink{*this};
    EndpointZorvNote zorvNote{*this};
    EndpointZorvNoteShare zorvNoteShare{*this};
    EndpointZorvTask zorvTask{*this};
    EndpointZorvTaskNodeFile zorvTaskNodeFile{*this};
    EndpointZorvTaskNodeIssue zorvTaskNodeIssue{*this};
    EndpointZorvTaskNodeLink zorvTaskNodeLink{*this};
    EndpointZorvTaskNodeRecord zorvTaskNodeRecord{*this};
    EndpointZorvTaskStatistic zorvTaskStatistic{*this};
    EndpointZorvUser zorvUser{*this};
    EndpointZorvkeepStorage zorvkeepStorage{*this};
    Modules modules{ModuleCaller(*this, QStringLiteral("auth"))};
};

template <class T>
QCoro::Task<T> Client::callServerEndpoint(QString endpoint, QString method, Json params) {
    if constexpr (std::is_void_v<T>) {
        co_await call(std::move(endpoint), std::move(method), std::move(params), false);
    } else {
        const Json body = co_await call(std::move(endpoint), std::move(method), std::move(params), true);
        co_return protocol().template deserialize<T>(body);
    }
}

template <class T>
QCoro::Task<T> ModuleCaller::callServerEndpoint(QString endpoint, QString method, Json params) {
    return _client.callServerEndpoint<T>(_moduleName + u'.' + endpoint, std::move(method), std::move(params));
}

inline QCoro::Task<Json> ModuleCaller::callForJson(QString endpoint, QString method, Json params) {
    return _client.call(_moduleName + u'.' + endpoint, std::move(method), std::move(params), true);
}

} // namespace zorv
