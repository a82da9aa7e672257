/*
 * Posts endpoint calls to the server as JSON and turns each answer into JSON or a ClientException.
 * `Client::call` does the network work: it fetches the key, gathers the secrets of the call,
 * posts, waits under separate limits for connecting and for the response, and then sorts the
 * outcome by status. The exceptions it creates itself are all built by one lambda that blanks the
 * secrets and logs the text. The endpoint methods further down only pack their arguments under
 * wire keys and name the method to run.
 */
#include "zorvline_client/client.h"

#include "zorvline_shared/http_handles.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/outside_json.h"
#include "zorvline_shared/tls_back_end.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>

#include <algorithm>

namespace zorv {
namespace {

// Longest part of a response body quoted in an error text.
constexpr qsizetype kMaxQuotedBody = 500;

// Parameters whose values are secrets: blanked out of every failure text.
constexpr const char *kSecretParameters[] = {"password", "newPassword", "verificationCode"};

// A body of up to 500 characters is returned whole. One of 1200 gives its first 500, followed by
// "… (1200 characters in all)".
QString quoteBody(const QString &body) {
    if (body.size() <= kMaxQuotedBody)
        return body;
    return body.left(kMaxQuotedBody) + QStringLiteral("… (%1 characters in all)").arg(body.size());
}

// Only 400 and the statuses without a case of their own quote the body; the others give a fixed
// text and drop it. The caller passes a body that is already blanked, because the cut in
// `quoteBody` could otherwise leave half a secret that no longer matches.
QString statusMessage(int status, const QString &body) {
    switch (status) {
    case 400:
        return body.isEmpty() ? QStringLiteral("Bad request") : QStringLiteral("Bad request: ") + quoteBody(body);
    case 401:
        return QStringLiteral("Unauthorized");
    case 403:
        return QStringLiteral("Forbidden");
    case 404:
        return QStringLiteral("Not found");
    case 500:
        return QStringLiteral("Internal server error");
    default:
        return QStringLiteral("Unknown error, data: ") + quoteBody(body);
    }
}

} // namespace

// A status code of 0 stands for a call without a usable HTTP answer, such as a timeout or a failed
// connection. EmailAuth relies on this to tell an unanswered call from a refused one.
ClientException::ClientException(const QString &message, int statusCode, bool timedOut)
    : std::runtime_error(message.toStdString()), _message(message), _statusCode(statusCode), _timedOut(timedOut) {}

Client::Client(QString serverUrl, std::shared_ptr<AuthenticationKeyManager> keyManager, ClientOptions options)
    : _serverUrl(std::move(serverUrl)), _keyManager(std::move(keyManager)), _options(options),
      _network(newHttpClient().release()) {
    // Endpoint names are appended directly, so the URL has to end in a slash: a URL ending in
    // "/api" becomes "/api/", and endpoint "status" then gives "/api/status".
    if (!_serverUrl.endsWith(u'/'))
        _serverUrl += u'/';
}

Client::~Client() { forgetEndedHttpClient(_network); }

// The parameters are taken by value, so they live in the coroutine while it is suspended and the
// caller's own objects may be gone by then.
QCoro::Task<Json> Client::call(QString endpoint, QString method, Json params, bool wantsResult) {
    const QString what = endpoint + u'.' + method;
    std::optional<QString> key;
    // Without a key manager, or with one that holds no key, the request goes out without an
    // authorization header.
    if (_keyManager)
        key = co_await _keyManager->get();
    const std::optional<QByteArray> authorization =
        key ? std::optional<QByteArray>(AuthenticationKeyManager::basicAuthorization(*key)) : std::nullopt;

    // An array or a plain value could not take the "method" entry that is added below, so anything
    // but an object is replaced by an empty one.
    if (!params.is_object())
        params = Json::object();
    // The texts that never go into a message or the log, even when a server echoes them:
    // the key (also in its header form) and the passwords and codes the call sends.
    QStringList secrets;
    // An empty text must not get into the list: replacing an empty string would put "***" between
    // all the characters of a message. The parameter loop skips empty values for the same reason.
    if (key && !key->isEmpty())
        secrets << *key << QString::fromLatin1(key->toUtf8().toBase64());
    for (const char *name : kSecretParameters) {
        const auto it = params.find(name);
        if (it == params.end() || !it->is_string() || it->get_ref<const std::string &>().empty())
            continue;
        const QString value = it->get<QString>();
        // Also as it stands inside a JSON text (escaped), which is how an echo quotes it.
        const std::string quoted = Json(it->get_ref<const std::string &>()).dump();
        // `dump` puts quotes around the text, and `substr` takes them off again. The value a"b is
        // therefore listed both as a"b and as a\"b.
        secrets << value << QString::fromStdString(quoted.substr(1, quoted.size() - 2));
    }
    // Longest first, so that a text holding another is blanked whole.
    std::sort(secrets.begin(), secrets.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });

    auto blank = [&](QString message) {
        for (const QString &secret : secrets)
            message.replace(secret, QStringLiteral("***"));
        return message;
    };
    // Returns the exception and leaves the throw to the caller, so each failure is blanked and
    // logged once where it arises. It uses only locals of this call, which is why it still works
    // after the client is gone.
    auto failed = [&](QString message, int status, bool timedOut = false) {
        message = blank(std::move(message));
        LogUtil::warn(QStringLiteral("[Client] %1 failed: %2").arg(what, message));
        return ClientException(message, status, timedOut);
    };

    // Set last, so it replaces a parameter that is also called "method".
    params["method"] = method.toStdString();
    const QByteArray body = QByteArray::fromStdString(params.dump());

    QNetworkRequest request(QUrl(_serverUrl + endpoint));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json; charset=utf-8"));
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    if (authorization)
        request.setRawHeader(QByteArrayLiteral("authorization"), *authorization);
    // The key is never carried to wherever a redirect points.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The timer below is stopped once the headers are in; this limit still ends a transfer that
    // stalls while the body is being read.
    request.setTransferTimeout(int(_options.responseTimeout.count()));

    // An HTTPS request loads the TLS back end: the first time, on the pool. The manager goes
    // with this client.
    const QPointer<QNetworkAccessManager> network(_network.get());
    // The coroutine may be suspended here and the client destroyed meanwhile. The guarded pointer
    // then turns null, and the check after the wait keeps the code from posting through a manager
    // that no longer exists.
    co_await loadTlsBackEndAsideFor(request.url());
    if (!network)
        throw failed(QStringLiteral("Connection failed: the client is gone"), 0);
    HttpReplyHandle reply(_network->post(request, body));

    // The phase picks the error text and guards the timer. It moves from Connecting to Waiting
    // when the request has been sent, and to Reading when the headers arrive.
    enum class Phase { Connecting, Waiting, Reading };
    Phase phase = Phase::Connecting;
    bool timedOut = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(reply.get(), &QNetworkReply::requestSent, &timer, [&] {
        // Only the first step out of Connecting starts the response limit. A repeated signal, or
        // one that comes after the headers, would otherwise start the timer again.
        if (phase == Phase::Connecting) {
            phase = Phase::Waiting;
            timer.start(_options.responseTimeout);
        }
    });
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &timer, [&] {
        phase = Phase::Reading;
        timer.stop();
    });
    QObject::connect(&timer, &QTimer::timeout, reply.get(), [&] {
        // Set before `abort`, which ends the reply and can finish the wait below; the code after
        // the wait needs the flag to tell this from other cancellations.
        timedOut = true;
        reply->abort();
    });
    timer.start(_options.connectionTimeout);

    co_await qCoro(reply.get()).waitForFinished();
    // The reply may have ended without headers, for example on a refused connection, and then the
    // timer is still running.
    timer.stop();

    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    // The flag is tested as well as the status, because a reply can have received a status and
    // still have been aborted by the timer.
    if (!statusAttribute.isValid() || timedOut) {
        if (timedOut || error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError) {
            throw failed(phase == Phase::Connecting ? QStringLiteral("Connection timed out")
                                                    : QStringLiteral("Response timed out"),
                         0, true);
        }
        throw failed(QStringLiteral("Connection failed: ") + reply->errorString(), 0);
    }
    const int status = statusAttribute.toInt();
    const QByteArray raw = reply->readAll();
    // Qt also reports an error for statuses such as 404, so an error alone does not mean a broken
    // transfer. Together with 200 it means that the body did not arrive in full, and the partial
    // text must not be parsed. The code is 0 here although a status came.
    if (error != QNetworkReply::NoError && status == 200)
        throw failed(QStringLiteral("Response broken off: ") + reply->errorString(), 0);

    QStringDecoder decoder(QStringDecoder::Utf8);
    // Blanked before it is cut for quoting, so that no part of a secret is left at the cut.
    const QString text = blank(decoder(raw));

    // Redirects end here too: they are not followed, so a 302 is reported through the default
    // text.
    if (status != 200) {
        // Read as an envelope when it is one; the result is not used.
        try {
            const Json envelope = parseOutsideJson(raw);
            if (envelope.is_object() && envelope.contains("className"))
                (void)protocol().deserializeByClassName(envelope);
        } catch (...) {
        }
        throw failed(statusMessage(status, text), status);
    }
    // A call without a result succeeds on status 200 alone; its body is not checked for UTF-8 or
    // JSON.
    if (!wantsResult)
        co_return Json();
    // The decoder replaces bad bytes and remembers that it did, so the text above could still be
    // quoted in an error while a result made from such bytes is refused here.
    if (decoder.hasError())
        throw failed(QStringLiteral("The response is not valid UTF-8"), status);
    std::optional<Json> json = tryParseOutsideJson(raw);
    if (!json)
        throw failed(QStringLiteral("The response is not valid JSON: ") + quoteBody(text), status);
    co_return std::move(*json);
}

// Endpoint methods: parameters under their wire keys, in order.

QCoro::Task<std::optional<ZorvUserInfo>> EndpointZorvUser::getUserInfo() {
    // Returns the task of the inner call directly and is no coroutine itself. An empty optional
    // means that the server answered without a user, while a failed call throws.
    return _client.callServerEndpoint<std::optional<ZorvUserInfo>>(_name, QStringLiteral("getUserInfo"),
                                                                   Json::object());
}

QCoro::Task<ZorvResponse> EndpointZorvUser::updateUserInfo(ZorvUserInfo userInfo) {
    return _client.callServerEndpoint<ZorvResponse>(_name, QStringLiteral("updateUserInfo"),
                                                    Json{{"userInfo", userInfo.toJson()}});
}

QCoro::Task<std::optional<ZorvNote>> EndpointZorvNoteShare::queryShareNote(QString uuid, QString pwd) {
    return _client.callServerEndpoint<std::optional<ZorvNote>>(_name, QStringLiteral("queryShareNote"),
                                                               Json{{"uuid", uuid}, {"pwd", pwd}});
}

QCoro::Task<bool> EndpointZorvNoteShare::checkPassword(QString uuid, QString pwd) {
    return _client.callServerEndpoint<bool>(_name, QStringLiteral("checkPassword"), Json{{"uuid", uuid}, {"pwd", pwd}});
}

QCoro::Task<bool> EndpointZorvNoteShare::isPublic(QString uuid) {
    // A list holding one name and value pair becomes an object with that single key, not an array.
    return _client.callServerEndpoint<bool>(_name, QStringLiteral("isPublic"), Json{{"uuid", uuid}});
}

QCoro::Task<std::optional<ZorvNoteShare>> EndpointZorvNoteShare::queryShare(QString uuid) {
    return _client.callServerEndpoint<std::optional<ZorvNoteShare>>(_name, QStringLiteral("queryShare"),
                                                                    Json{{"uuid", uuid}});
}

QCoro::Task<QString> EndpointZorvNoteShare::getSharePublicUrl() {
    return _client.callServerEndpoint<QString>(_name, QStringLiteral("getSharePublicUrl"), Json::object());
}

QCoro::Task<std::optional<ZorvNoteShare>> EndpointZorvNoteShare::createShare(ZorvNoteShare share) {
    return _client.callServerEndpoint<std::optional<ZorvNoteShare>>(_name, QStringLiteral("createShare"),
                                                                    Json{{"share", share.toJson()}});
}

QCoro::Task<ZorvResponse> EndpointZorvNoteShare::updateShare(ZorvNoteShare share) {
    return _client.callServerEndpoint<ZorvResponse>(_name, QStringLiteral("updateShare"),
                                                    Json{{"share", share.toJson()}});
}

QCoro::Task<ZorvResponse> EndpointZorvNoteShare::deleteShare(QStringList uuidList) {
    // Starts as an array, so an empty list is sent as [] and not as null.
    Json list = Json::array();
    for (const QString &uuid : uuidList)
        list.push_back(uuid);
    return _client.callServerEndpoint<ZorvResponse>(_name, QStringLiteral("deleteShare"),
                                                    Json{{"uuidList", std::move(list)}});
}

QCoro::Task<std::optional<ZorvFile>> EndpointZorvFile::queryFileInfo(QString fileId) {
    return _client.callServerEndpoint<std::optional<ZorvFile>>(_name, QStringLiteral("queryFileInfo"),
                                                               Json{{"fileId", fileId}});
}

QCoro::Task<ZorvResponse> EndpointUnifiedQuery::queryPage(QString dataType, std::int64_t page, std::int64_t pageSize) {
    return _client.callServerEndpoint<ZorvResponse>(
        _name, QStringLiteral("queryPage"), Json{{"dataType", dataType}, {"page", page}, {"pageSize", pageSize}});
}

QCoro::Task<ZorvResponse> EndpointUnifiedQuery::queryCount(std::optional<QString> dataType) {
    Json params = Json::object();
    // The key is sent in either case: without a type its value is null and not left out.
    params["dataType"] = dataType ? Json(*dataType) : Json();
    return _client.callServerEndpoint<ZorvResponse>(_name, QStringLiteral("queryCount"), std::move(params));
}

QCoro::Task<ZorvResponse> EndpointZorvkeepStorage::listFiles(QString path, bool recursive) {
    return _client.callServerEndpoint<ZorvResponse>(_name, QStringLiteral("listFiles"),
                                                    Json{{"path", path}, {"recursive", recursive}});
}

QCoro::Task<ZorvResponse> EndpointZorvkeepStorage::deleteFile(QString remotePath) {
    return _client.callServerEndpoint<ZorvResponse>(_name, QStringLiteral("deleteFile"),
                                                    Json{{"remotePath", remotePath}});
}

QCoro::Task<ZorvResponse> EndpointZorvkeepStorage::createFolder(QString path) {
    return _client.callServerEndpoint<ZorvResponse>(_name, QStringLiteral("createFolder"), Json{{"path", path}});
}

QCoro::Task<ZorvResponse> EndpointZorvkeepStorage::deleteFolder(QString path) {
    return _client.callServerEndpoint<ZorvResponse>(_name, QStringLiteral("deleteFolder"), Json{{"path", path}});
}

} // namespace zorv
