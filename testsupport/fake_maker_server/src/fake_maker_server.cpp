/*
 * Plays the maker's HTTP servers inside a test process. The constructor makes one catch-all
 * handler the entry point for requests; it turns the Qt request into a FakeRequest, logs it, and
 * picks a reply from the path's script, the override or the route tables, in that order. The
 * account handlers are closures over the public `account` state and read it at call time, so a
 * test can change that state between requests. Signing in fills the key tables that the later
 * calls look up by the authorization header. TLS has to be set up before the listener starts.
 */
#include "fake_maker_server/fake_maker_server.h"

#include <QDateTime>
#include <QHostAddress>
#include <QUrl>
#include <QUuid>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTemporaryDir>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <algorithm>
#include <stdexcept>

namespace zorv::test {
namespace {

// The names are upper case because route() stores its methods in upper case and routed() compares
// them exactly. A method outside the list becomes "OTHER".
QByteArray methodName(QHttpServerRequest::Method method) {
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    default:
        return "OTHER";
    }
}

// A value that is not a string, a missing parameter included, becomes a null QString. That
// compares equal to an empty one, so callers that must tell the two apart check is_string() first.
QString text(const Json &v) { return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString(); }

// The e-mail authentication of the auth module over the in-memory accounts.
void installEmailAuthEndpoints(FakeMakerServer &server) {
    FakeAccountState &state = server.account;
    const QString endpoint = QStringLiteral("auth.email");
    auto yes = [](bool value) { return FakeReply::json(value); };
    // Codes follow from the counter alone, so a test run repeats them: the first mail gives 100000
    // + 7950 = 107950, the second 100000 + 15869 = 115869.
    auto mail = [&state](const QString &email, const QString &purpose) {
        // Six digits, different for every mail.
        const int n = 100000 + (++state.codesMailed * 7919 + 31) % 900000;
        // Appending may move the vector's elements, so a pointer from openCode must not be used
        // after another mail.
        state.mailedCodes.push_back(FakeMailedCode{email, QString::number(n), purpose});
    };
    // The open code of that purpose, or none.
    auto openCode = [&state](const QString &code, const QString &purpose, const QString &email) -> FakeMailedCode * {
        // Searches from the newest mail backwards. A null `email` matches codes of any address,
        // which the password reset relies on.
        for (auto it = state.mailedCodes.rbegin(); it != state.mailedCodes.rend(); ++it)
            if (it->code == code && it->purpose == purpose && !it->used && !it->expired &&
                (email.isNull() || it->email == email))
                return &*it;
        return nullptr;
    };
    // The account as clients see it. The password stays out, and a missing image becomes an
    // explicit null instead of an absent field.
    auto record = [](const FakeEmailAccount &a) {
        Json r = Json::object();
        r["id"] = a.id;
        r["userName"] = a.userName.toStdString();
        r["email"] = a.email.toStdString();
        r["created"] = a.created.toStdString();
        r["imageUrl"] = a.imageUrl ? Json(a.imageUrl->toStdString()) : Json();
        return r;
    };
    // Addresses are map keys exactly as sent, so one with surrounding spaces is refused instead of
    // trimmed.
    auto plausibleEmail = [](const QString &email) { return email.contains(u'@') && email.trimmed() == email; };

    server.rpc(endpoint, QStringLiteral("authenticate"), [&state, record](const FakeRequest &r) {
        const auto it = state.emailAccounts.find(text(r.param("email")));
        // The is_string check matters for an account with an empty password: without it, a call
        // that leaves the password out would compare equal and sign in.
        if (it == state.emailAccounts.end() || !r.param("password").is_string() ||
            text(r.param("password")) != it->second.password)
            return FakeReply::json(nullptr);
        // Each sign-in makes a new key of the account id and a random UUID, such as "101:"
        // followed by the UUID. Keys from earlier sign-ins keep their entries.
        const QString key = QStringLiteral("%1:%2").arg(it->second.id).arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
        state.accountsByKey[key] = record(it->second);
        // Without a profile the key is known to the auth module only. The zorvUser getUserInfo
        // call then answers null until updateUserInfo stores a first profile.
        if (!it->second.profile.is_null())
            state.usersByKey[key] = it->second.profile;
        // Lets updateUserInfo find its way from the key back to the e-mail account.
        state.emailOfKey[key] = it->first;
        return FakeReply::json(Json{{"key", key.toStdString()}, {"user", record(it->second)}});
    });
    server.rpc(endpoint, QStringLiteral("createAccountRequest"), [&state, mail, yes, plausibleEmail](const FakeRequest &r) {
        const QString email = text(r.param("email")), password = text(r.param("password"));
        if (!plausibleEmail(email) || password.size() < 8 || state.emailAccounts.count(email))
            return yes(false);
        // A repeated request for the same address replaces the pending name and password. Codes
        // mailed earlier stay open and then confirm the newer request.
        state.accountRequests[email] = FakeAccountRequest{text(r.param("userName")), email, password};
        mail(email, QStringLiteral("createAccount"));
        return yes(true);
    });
    server.rpc(endpoint, QStringLiteral("createAccount"), [&state, openCode, record](const FakeRequest &r) {
        const QString email = text(r.param("email"));
        // Needs both an open code mailed to this very address and a pending request; if either is
        // missing the answer is null and the code stays unused.
        FakeMailedCode *code = openCode(text(r.param("verificationCode")), QStringLiteral("createAccount"), email);
        const auto request = state.accountRequests.find(email);
        if (!code || request == state.accountRequests.end())
            return FakeReply::json(nullptr);
        code->used = true;
        FakeEmailAccount a;
        a.id = state.nextAccountId++;
        a.email = email;
        a.userName = request->second.userName;
        a.password = request->second.password;
        a.created = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
        // Erasing invalidates `request`, so the name and password are copied out of it first.
        state.accountRequests.erase(request);
        // The answer is built before the account is moved into the map, since the move leaves `a`
        // without its contents.
        const Json answer = record(a);
        state.emailAccounts[email] = std::move(a);
        return FakeReply::json(answer);
    });
    server.rpc(endpoint, QStringLiteral("startPasswordReset"), [&state, mail, yes](const FakeRequest &r) {
        const QString email = text(r.param("email"));
        if (!state.emailAccounts.count(email))
            return yes(false);
        mail(email, QStringLiteral("resetPassword"));
        return yes(true);
    });
    server.rpc(endpoint, QStringLiteral("finishPasswordReset"), [&state, openCode, yes](const FakeRequest &r) {
        // The call carries no address. The code alone names the account, through the address it
        // was mailed to.
        FakeMailedCode *code = openCode(text(r.param("verificationCode")), QStringLiteral("resetPassword"), QString());
        const QString password = text(r.param("newPassword"));
        if (!code || password.size() < 8)
            return yes(false);
        const auto it = state.emailAccounts.find(code->email);
        if (it == state.emailAccounts.end())
            return yes(false);
        // The code is spent only after every check has passed, so a new password that is too short
        // can be corrected and sent again with the same code.
        code->used = true;
        it->second.password = password;
        return yes(true);
    });
}

} // namespace

// The decoded text is the key as a whole. It is not split at the colon, because keys handed out at
// sign-in contain one themselves.
std::optional<QString> FakeRequest::key() const {
    const QByteArray value = header("authorization");
    if (!value.startsWith("Basic "))
        return std::nullopt;
    return QString::fromUtf8(QByteArray::fromBase64(value.mid(6)));
}

// Splits the query while it is still percent-encoded and decodes the pieces afterwards, so an
// encoded separator stays part of its value: "a=x%26y" gives "x&y" for "a". When a key is
// repeated, the first one counts.
std::optional<QString> FakeRequest::queryValue(const QString &name) const {
    for (const QString &item : rawQuery.split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype eq = item.indexOf(u'=');
        const QString key = QUrl::fromPercentEncoding((eq < 0 ? item : item.left(eq)).toUtf8());
        if (key == name)
            return eq < 0 ? QString() : QUrl::fromPercentEncoding(item.mid(eq + 1).toUtf8());
    }
    return std::nullopt;
}

// "key=" does not count as bare, although queryValue gives an empty string for both forms.
bool FakeRequest::hasBareKey(const QString &name) const {
    for (const QString &item : rawQuery.split(u'&', Qt::SkipEmptyParts))
        if (!item.contains(u'=') && QUrl::fromPercentEncoding(item.toUtf8()) == name)
            return true;
    return false;
}

Json FakeRequest::param(const char *name) const {
    // The contains check must come first: operator[] on a const JSON object requires the key to
    // exist. An absent parameter and an explicit null look the same to the caller.
    if (!json || !json->is_object() || !json->contains(name))
        return nullptr;
    return (*json)[name];
}

FakeReply FakeReply::json(const Json &value, int status) {
    // Positional initialisation: it depends on the order of the first four members of FakeReply.
    return FakeReply{status, QByteArray::fromStdString(value.dump()), "application/json", false};
}

FakeReply FakeReply::raw(QByteArray body, int status, QByteArray contentType) {
    return FakeReply{status, std::move(body), std::move(contentType), false};
}

// The extra header makes handle() write this reply piece by piece, since the one-call write there
// carries only the content type.
FakeReply FakeReply::redirect(const QString &location) {
    FakeReply reply = raw(QByteArray(), 302);
    reply.headers.append({QByteArrayLiteral("Location"), location.toUtf8()});
    return reply;
}

FakeReply FakeReply::pass() {
    FakeReply reply;
    reply.passThrough = true;
    return reply;
}

FakeReply FakeReply::partlySent(QByteArray body, qint64 sent, QByteArray contentType) {
    FakeReply reply = raw(std::move(body), 200, std::move(contentType));
    // A negative count is raised to 0, because a negative stallAfter means that the whole body is
    // sent normally.
    reply.stallAfter = std::max<qint64>(0, sent);
    return reply;
}

FakeReply FakeReply::stalled() {
    FakeReply reply;
    reply.stall = true;
    return reply;
}

// `code` goes into the body only; the HTTP status stays 200. response(500, ...) therefore reaches
// the client as a successful HTTP exchange that reports a failure inside.
FakeReply FakeReply::response(int code, const Json &data, const QString &message) {
    Json body = Json::object();
    body["code"] = code;
    body["message"] = message.toStdString();
    body["error"] = nullptr;
    body["data"] = data;
    return json(body);
}

FakeMakerServer::FakeMakerServer(bool withAccountEndpoints, const ThrowAwayTlsIdentity *tls, quint16 port)
    : _server(std::make_unique<QHttpServer>()) {
    // No routes are registered with QHttpServer itself, so its handler for unmatched requests
    // receives them all and the fake does its own matching.
    _server->setMissingHandler([this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
        handle(request, std::move(responder));
    });
    // Before listening: the listener is made with TLS or without it.
    if (tls) {
        _server->sslSetup(tls->certificate(), tls->key());
        _tls = true;
    }
    _port = _server->listen(QHostAddress::LocalHost, port);
    // listen() reports failure as port 0. With a requested port of 0 the system picks a free one
    // and its number is returned.
    if (_port == 0)
        throw std::runtime_error("the fake maker server cannot listen on 127.0.0.1");
    if (withAccountEndpoints)
        installAccountEndpoints();
}

// The order matters: the parked responders belong to connections of the server and go before it,
// and the folder goes last so that files being streamed outlive the server.
FakeMakerServer::~FakeMakerServer() {
    _stalled.clear();
    _server.reset();
    _storageDir.reset();
}

QString FakeMakerServer::baseUrl() const {
    return QStringLiteral("%1://127.0.0.1:%2/").arg(_tls ? QStringLiteral("https") : QStringLiteral("http")).arg(_port);
}

// Runs openssl and reads both PEM files into memory before returning, because `dir` deletes the
// folder when it goes out of scope. The key is written without a passphrase (-nodes), so key() can
// load it as it is. The address is also given as subjectAltName, where TLS clients look for the
// host they connected to.
ThrowAwayTlsIdentity ThrowAwayTlsIdentity::generate() {
    QTemporaryDir dir;
    if (!dir.isValid())
        throw std::runtime_error("no temporary folder for the TLS identity");
    const QString cert = dir.filePath(QStringLiteral("cert.pem")), key = dir.filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                   QStringLiteral("-nodes"), QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert,
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
    // waitForFinished also returns false when openssl could not be started, so a machine without
    // it ends here too, as does a run longer than 60 seconds.
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0)
        throw std::runtime_error("openssl could not make a certificate: " + openssl.readAllStandardError().toStdString());
    ThrowAwayTlsIdentity out;
    QFile c(cert), k(key);
    if (!c.open(QIODevice::ReadOnly) || !k.open(QIODevice::ReadOnly))
        throw std::runtime_error("the certificate files cannot be read");
    out.certificatePem = c.readAll();
    out.keyPem = k.readAll();
    return out;
}

QSslCertificate ThrowAwayTlsIdentity::certificate() const { return QSslCertificate(certificatePem, QSsl::Pem); }

// The algorithm has to be named for QSslKey and must match the "rsa:2048" used in generate().
QSslKey ThrowAwayTlsIdentity::key() const { return QSslKey(keyPem, QSsl::Rsa, QSsl::Pem); }

// `path` is compared with the decoded request path, without a leading slash or query. Registering
// the same pair again replaces the handler, which is how a test overrides a default.
void FakeMakerServer::route(const QByteArray &httpMethod, const QString &path, FakeHandler handler) {
    _routes[{httpMethod.toUpper(), path}] = std::move(handler);
}

void FakeMakerServer::rpc(const QString &endpoint, const QString &method, FakeHandler handler) {
    _rpc[{endpoint, method}] = std::move(handler);
}

void FakeMakerServer::setOverride(FakeHandler handler) { _override = std::move(handler); }

// Appends to what is still queued for the path. The script applies to any HTTP method, and a
// pass() entry uses up its turn while letting the routes answer that request.
void FakeMakerServer::scriptReplies(const QString &path, QList<FakeReply> replies) { _scripted[path] += std::move(replies); }

// An exact route wins over the asset prefix and over RPC, so a route for POST on an endpoint hides
// all RPC methods of that endpoint. A POST that reaches the RPC step needs a JSON object body or
// gets 400; an unknown method keeps the initial 404.
FakeReply FakeMakerServer::routed(const FakeRequest &r) {
    FakeReply reply = FakeReply::raw(QByteArray(), 404);
    if (auto it = _routes.find({r.httpMethod, r.path}); it != _routes.end()) {
        reply = it->second(r);
    } else if (r.httpMethod == "GET" && _assetRoute && r.path.startsWith(kAssetsPath + u'/')) {
        reply = _assetRoute(r);
    } else if (r.httpMethod == "POST") {
        if (!r.json || !r.json->is_object())
            reply = FakeReply::raw("malformed request body", 400);
        else if (auto rpcIt = _rpc.find({r.path, r.rpcMethod}); rpcIt != _rpc.end())
            reply = rpcIt->second(r);
    }
    return reply;
}

void FakeMakerServer::handle(const QHttpServerRequest &request, QHttpServerResponder &&responder) {
    FakeRequest r;
    r.httpMethod = methodName(request.method());
    // Decoded fully so that handlers see plain names: "/assets/user_101/a%20b.txt" becomes
    // "assets/user_101/a b.txt" once the slash is removed below.
    r.path = request.url().path(QUrl::FullyDecoded);
    r.query = request.url().query();
    r.rawQuery = request.url().query(QUrl::FullyEncoded);
    if (r.path.startsWith(u'/'))
        r.path.remove(0, 1);
    // Names are lowered here because header() lowers the name it is asked for. When a header is
    // repeated, the later value replaces the earlier one.
    for (const auto &[name, value] : request.headers())
        r.headers.insert(name.toLower(), value);
    r.body = request.body();
    // Only a body that can be JSON is parsed (uploads carry raw bytes).
    const bool maybeJson = !r.body.isEmpty() && (r.body.front() == '{' || r.body.front() == '[');
    // Parsing without exceptions turns a malformed body into a discarded value. `json` then stays
    // empty, and the handler decides what that means instead of the server failing.
    Json parsed = maybeJson ? Json::parse(r.body.toStdString(), nullptr, /*allow_exceptions=*/false) : Json();
    if (maybeJson && !parsed.is_discarded()) {
        r.json = parsed;
        if (parsed.is_object() && parsed.contains("method"))
            r.rpcMethod = text(parsed["method"]);
    }
    // Logged before a reply is chosen, so stalled, scripted and overridden requests are counted as
    // well.
    if (keepRequestBodies) {
        _requests.append(r);
    } else {
        FakeRequest logged = r;
        // Only the raw bytes are dropped. `json` and `rpcMethod` stay in the log, so callCount
        // works in this mode too.
        logged.body.clear();
        _requests.append(logged);
    }

    // Starting from pass() sends a request with neither script nor override to the routes. A
    // scripted reply comes before the override, and a scripted pass() goes straight to the routes
    // without asking the override.
    FakeReply reply = FakeReply::pass();
    auto scripted = _scripted.find(r.path);
    if (scripted != _scripted.end() && !scripted->second.isEmpty())
        reply = scripted->second.takeFirst();
    else if (_override)
        reply = _override(r);
    if (reply.passThrough)
        reply = routed(r);

    if (reply.stall) {
        _stalled.push_back(std::make_unique<QHttpServerResponder>(std::move(responder)));
        return;
    }
    // The full length is announced but only part is sent: for 10 bytes with stallAfter 4 the
    // client reads 4 and waits for 6 more. The responder is parked like a fully stalled one and
    // counts in stalledCount().
    if (reply.stallAfter >= 0) {
        responder.writeStatusLine(QHttpServerResponder::StatusCode(reply.status));
        responder.writeHeader(QByteArrayLiteral("Content-Type"), reply.contentType);
        responder.writeHeader(QByteArrayLiteral("Content-Length"), QByteArray::number(reply.body.size()));
        for (const auto &[name, value] : reply.headers)
            responder.writeHeader(name, value);
        responder.writeBody(reply.body.left(reply.stallAfter));
        _stalled.push_back(std::make_unique<QHttpServerResponder>(std::move(responder)));
        return;
    }
    if (!reply.bodyFile.isEmpty()) {
        // On the heap because streaming goes on after this function returns. The responder owns
        // the file once write() has it; until then a failed open has to delete it here.
        auto *file = new QFile(reply.bodyFile);
        if (!file->open(QIODevice::ReadOnly)) {
            delete file;
            responder.write(QHttpServerResponder::StatusCode::InternalServerError);
            return;
        }
        responder.write(file, reply.contentType, QHttpServerResponder::StatusCode(reply.status)); // takes the file
        return;
    }
    // The one-call write adds the length itself. With further headers, the status line, the
    // headers and the body must be written by hand, in that order.
    if (reply.headers.isEmpty()) {
        responder.write(reply.body, reply.contentType, QHttpServerResponder::StatusCode(reply.status));
        return;
    }
    responder.writeStatusLine(QHttpServerResponder::StatusCode(reply.status));
    responder.writeHeader(QByteArrayLiteral("Content-Type"), reply.contentType);
    responder.writeHeader(QByteArrayLiteral("Content-Length"), QByteArray::number(reply.body.size()));
    for (const auto &[name, value] : reply.headers)
        responder.writeHeader(name, value);
    responder.writeBody(reply.body);
}

// The helper lambdas are captured by value in the handlers, since they are locals and the handlers
// outlive this call. The pointers they return lead into `account` and are used only within one
// request.
void FakeMakerServer::installAccountEndpoints() {
    // The signed-in user of a call, none without a known key.
    auto user = [this](const FakeRequest &r) -> Json * {
        const auto key = r.key();
        if (!key)
            return nullptr;
        auto it = account.usersByKey.find(*key);
        return it == account.usersByKey.end() ? nullptr : &it->second;
    };
    auto unauthorized = [] { return FakeReply::raw(QByteArray(), 401); };
    // Deleted shares stay in the list with a "deleted" mark, so lookups have to skip them.
    auto findShare = [this](const QString &uuid) -> Json * {
        for (Json &share : account.shares)
            if (text(share["uuid"]) == uuid && !share.value("deleted", false))
                return &share;
        return nullptr;
    };
    // A public share opens whatever password is sent. Otherwise the two are compared as JSON
    // values, so the number 1234 does not match the string "1234".
    auto shareOpens = [](const Json &share, const Json &pwd) {
        if (share.value("isPublic", false))
            return true;
        return share.contains("password") && share["password"] == pwd;
    };

    // The auth module's session calls.
    auto accountOf = [this](const FakeRequest &r) -> Json * {
        const auto key = r.key();
        if (!key)
            return nullptr;
        auto it = account.accountsByKey.find(*key);
        return it == account.accountsByKey.end() ? nullptr : &it->second;
    };
    rpc("auth.status", "getUserInfo", [accountOf](const FakeRequest &r) {
        Json *record = accountOf(r);
        return FakeReply::json(record ? *record : Json());
    });
    rpc("auth.status", "signOutDevice", [this](const FakeRequest &r) {
        const auto key = r.key();
        // An unknown key answers false instead of 401, so signing out twice with one key gives
        // true, then false.
        if (!key || !account.accountsByKey.count(*key))
            return FakeReply::json(false);
        account.accountsByKey.erase(*key);
        return FakeReply::json(true);
    });

    rpc("zorvUser", "getUserInfo", [user](const FakeRequest &r) {
        Json *profile = user(r);
        return FakeReply::json(profile ? *profile : Json());
    });
    rpc("zorvUser", "updateUserInfo", [this, user, accountOf, unauthorized](const FakeRequest &r) {
        Json *profile = user(r);
        // A signed-in account without a profile yet gets its first one.
        if (!profile && !accountOf(r))
            return unauthorized();
        const Json info = r.param("userInfo");
        if (!info.is_object())
            return FakeReply::raw("userInfo missing", 400);
        // The dereference is sound because one of the two lookups above has already found a record
        // by this key.
        const QString key = *r.key();
        account.usersByKey[key] = info;
        // Also stored with the e-mail account, so that the next sign-in, which makes a new key,
        // starts with this profile. Keys that a test put into the tables itself have no entry in
        // emailOfKey and skip this.
        if (auto email = account.emailOfKey.find(key); email != account.emailOfKey.end())
            if (auto it = account.emailAccounts.find(email->second); it != account.emailAccounts.end())
                it->second.profile = info;
        return FakeReply::response(200);
    });

    installEmailAuthEndpoints(*this);

    // Needs no sign-in. An unknown share, a wrong password and a missing note all give the same
    // null.
    rpc("zorvNoteShare", "queryShareNote", [this, findShare, shareOpens](const FakeRequest &r) {
        const Json *share = findShare(text(r.param("uuid")));
        if (!share || !shareOpens(*share, r.param("pwd")))
            return FakeReply::json(nullptr);
        const auto note = account.notes.find(text((*share)["noteId"]));
        return FakeReply::json(note == account.notes.end() ? Json() : note->second);
    });
    rpc("zorvNoteShare", "checkPassword", [findShare, shareOpens](const FakeRequest &r) {
        const Json *share = findShare(text(r.param("uuid")));
        return FakeReply::json(share != nullptr && shareOpens(*share, r.param("pwd")));
    });
    rpc("zorvNoteShare", "isPublic", [findShare](const FakeRequest &r) {
        const Json *share = findShare(text(r.param("uuid")));
        return FakeReply::json(share != nullptr && share->value("isPublic", false));
    });
    rpc("zorvNoteShare", "queryShare", [this, user, unauthorized](const FakeRequest &r) {
        if (!user(r))
            return unauthorized();
        // Despite its name, "uuid" holds the note's id in this call and is compared with "noteId",
        // not with the share's own uuid.
        const Json noteId = r.param("uuid");
        for (const Json &share : account.shares)
            if (share["noteId"] == noteId && !share.value("deleted", false))
                return FakeReply::json(share);
        return FakeReply::json(nullptr);
    });
    rpc("zorvNoteShare", "getSharePublicUrl",
        [this](const FakeRequest &) { return FakeReply::json(account.sharePublicUrl.toStdString()); });
    rpc("zorvNoteShare", "createShare", [this, user, unauthorized](const FakeRequest &r) {
        Json *profile = user(r);
        if (!profile)
            return unauthorized();
        Json share = r.param("share");
        if (!share.is_object() || !share.contains("uuid") || !share.contains("noteId"))
            return FakeReply::raw("share missing", 400);
        // The server assigns the id, overwriting one sent by the client, and returns the completed
        // record so that the client learns it. updateShare later finds the share by this id.
        share["id"] = account.nextShareId++;
        if (profile->contains("userId"))
            share["userId"] = (*profile)["userId"];
        account.shares.push_back(share);
        return FakeReply::json(share);
    });
    rpc("zorvNoteShare", "updateShare", [this, user, unauthorized](const FakeRequest &r) {
        if (!user(r))
            return unauthorized();
        const Json share = r.param("share");
        if (!share.is_object() || !share.contains("id"))
            return FakeReply::response(500, nullptr, QStringLiteral("share without id"));
        // The stored record is replaced as a whole, so a field the client leaves out is gone
        // afterwards. Failures here come as code 500 inside an HTTP 200 answer.
        for (Json &stored : account.shares) {
            if (stored["id"] == share["id"]) {
                stored = share;
                return FakeReply::response(200);
            }
        }
        return FakeReply::response(500, nullptr, QStringLiteral("no such share"));
    });
    rpc("zorvNoteShare", "deleteShare", [this, user, unauthorized](const FakeRequest &r) {
        if (!user(r))
            return unauthorized();
        const Json list = r.param("uuidList");
        if (!list.is_array())
            return FakeReply::raw("uuidList missing", 400);
        // Marks the shares instead of removing them. Uuids that match nothing are ignored and the
        // call still succeeds.
        for (Json &stored : account.shares)
            for (const Json &uuid : list)
                if (stored["uuid"] == uuid)
                    stored["deleted"] = true;
        return FakeReply::response(200);
    });

    rpc("zorvFile", "queryFileInfo", [this, user, unauthorized](const FakeRequest &r) {
        if (!user(r))
            return unauthorized();
        const auto it = account.files.find(text(r.param("fileId")));
        return FakeReply::json(it == account.files.end() ? Json() : it->second);
    });

    rpc("unifiedQuery", "queryPage", [this, user, unauthorized](const FakeRequest &r) {
        if (!user(r))
            return unauthorized();
        const Json pageJson = r.param("page"), sizeJson = r.param("pageSize");
        if (!pageJson.is_number_integer() || !sizeJson.is_number_integer() || pageJson.get<int>() < 1 ||
            sizeJson.get<int>() < 1)
            return FakeReply::raw("page and pageSize must be positive integers", 400);
        const std::int64_t page = pageJson.get<std::int64_t>(), pageSize = sizeJson.get<std::int64_t>();
        // Scripted pages are looked up after the sign-in and range checks. Unlike scriptReplies
        // they are not used up, so asking for the page again gives the same reply.
        if (const auto scripted = account.pageReplies.find({text(r.param("dataType")), page});
            scripted != account.pageReplies.end())
            return scripted->second;
        const auto it = account.rows.find(text(r.param("dataType")));
        // Declared outside the conditional so that the reference `rows` stays valid when the data
        // type is unknown.
        const std::vector<Json> empty;
        const std::vector<Json> &rows = it == account.rows.end() ? empty : it->second;
        Json list = Json::array();
        // Pages count from 1. With 5 rows and a page size of 2, page 3 covers the indexes 4 and 5
        // and yields the one row that exists; page 4 yields an empty list, not an error.
        for (std::int64_t i = (page - 1) * pageSize; i < std::int64_t(rows.size()) && i < page * pageSize; ++i)
            list.push_back(rows[size_t(i)]);
        const std::int64_t total = std::int64_t(rows.size());
        // pageTotal rounds up: 5 rows at 2 per page give (5 + 1) / 2 = 3, and no rows give 0.
        Json data{{"list", list},
                  {"totalCount", total},
                  {"pageTotal", (total + pageSize - 1) / pageSize},
                  {"page", page},
                  {"pageSize", pageSize}};
        if (account.pagesWithoutTotal)
            data.erase("pageTotal");
        return FakeReply::response(200, data);
    });
    rpc("unifiedQuery", "queryCount", [this, user, unauthorized](const FakeRequest &r) {
        if (!user(r))
            return unauthorized();
        const Json dataType = r.param("dataType");
        // Without "dataType" all types are counted. A type with no entry in `rows` is left out of
        // the object instead of being reported as 0.
        Json counts = Json::object();
        for (const auto &[type, rows] : account.rows)
            if (dataType.is_null() || text(dataType) == type)
                counts[type.toStdString()] = rows.size();
        return FakeReply::response(200, Json{{"counts", counts}});
    });

    installStorageEndpoints();
}

} // namespace zorv::test

namespace zorv::test {

// Only a null user name falls back to the address; an empty but non-null one is kept. The returned
// reference stays valid while other accounts are added, because std::map does not move its
// elements. Adding the same address again overwrites the account and gives it a new id.
FakeEmailAccount &FakeMakerServer::addEmailAccount(const QString &email, const QString &password, const QString &userName) {
    FakeEmailAccount a;
    a.id = account.nextAccountId++;
    a.email = email;
    a.password = password;
    a.userName = userName.isNull() ? email : userName;
    return account.emailAccounts[email] = std::move(a);
}

// Used and expired codes are returned too, unlike in the lookup the handlers use, so a test can
// send one again and expect a refusal.
QString FakeMakerServer::lastMailedCode(const QString &email, const QString &purpose) const {
    for (auto it = account.mailedCodes.rbegin(); it != account.mailedCodes.rend(); ++it)
        if (it->email == email && (purpose.isEmpty() || it->purpose == purpose))
            return it->code;
    return {};
}

// Counts over the request log, so clearRequests() starts it again from 0. Requests answered by a
// script or the override are included.
int FakeMakerServer::callCount(const QString &endpoint, const QString &method) const {
    int n = 0;
    for (const FakeRequest &r : _requests)
        n += r.path == endpoint && r.rpcMethod == method;
    return n;
}

} // namespace zorv::test
