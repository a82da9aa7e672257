/*
 * Keeps the login record and server settings as JSON text in the configuration store, and holds
 * one client with its session manager for the current account. The plain getters answer at once
 * and start a build in the background when nothing is held; createRpcClient waits for its build.
 * Builds in flight are kept by e-mail so that callers share them, and rising request numbers
 * decide which finished build is held. Listeners hear of a changed login record, a newly held pair
 * and a change of the signed-in user.
 */
#include "features/account/service/user_service.h"
#include "moc_user_service.cpp"

#include "core/config/config_service.h"
#include "features/account/service/local_rpc_storage.h"
#include "core/utils/current_user.h"
#include "zorvline_client/client.h"
#include "zorvline_client/session_manager.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QCoroSignal>
#include <QObject>

#include <stdexcept>

namespace zorv {

// One build in flight, shared by the callers that ask for the same e-mail. Either result or error
// is filled in before done is set and the signal sent; waiters own it through a shared pointer, so
// it outlives its entry in _pending.
struct UserServiceImpl::PendingBuild {
    QString email;
    std::uint64_t request = 0; // raised when a later request joins the build
    UserServiceBuildSignal signal;
    bool done = false;
    std::optional<Built> result;
    std::exception_ptr error;
};

namespace {

// A missing key and a null both read as none, an empty text stays an empty text, and another type
// throws for the caller to handle.
std::optional<QString> nullableText(const Json &json, const char *key) {
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw std::invalid_argument(std::string("\"") + key + "\" is not a text");
    return it->get<QString>();
}

// A stored text holding a JSON value, or nothing when it is missing, empty or not JSON.
std::optional<Json> storedJson(const QString &key) {
    const std::optional<Json> raw = configService().readRaw(key);
    if (!raw || !raw->is_string() || raw->get_ref<const std::string &>().empty())
        return std::nullopt;
    // With exceptions switched off, broken text gives a discarded value, which is tested next,
    // instead of a throw.
    Json parsed = Json::parse(raw->get_ref<const std::string &>(), nullptr, false); // own data: our settings
    if (parsed.is_discarded())
        return std::nullopt;
    return parsed;
}

void warnMistyped(const char *key) {
    LogUtil::warn(QStringLiteral("[UserServiceImpl] the login information's \"%1\" has another type; it reads as absent")
                      .arg(QString::fromLatin1(key)));
}

} // namespace

Json ServerEntry::toJson() const {
    // An absent field is written as null, which fromJson reads back as absent.
    auto opt = [](const auto &v) { return v ? Json(*v) : Json(); };
    Json out = Json::object();
    out["uuid"] = opt(uuid);
    out["name"] = opt(name);
    out["address"] = opt(address);
    out["folder"] = opt(folder);
    out["type"] = opt(type);
    out["official"] = opt(official);
    return out;
}

ServerEntry ServerEntry::fromJson(const Json &json) {
    if (!json.is_object())
        throw std::invalid_argument("a server entry is not an object");
    ServerEntry e;
    e.uuid = nullableText(json, "uuid");
    e.name = nullableText(json, "name");
    e.address = nullableText(json, "address");
    e.folder = nullableText(json, "folder");
    e.type = nullableText(json, "type");
    const auto official = json.find("official");
    if (official != json.end() && !official->is_null()) {
        if (!official->is_boolean())
            throw std::invalid_argument("\"official\" is not a boolean");
        e.official = official->get<bool>();
    }
    return e;
}

UserServiceImpl &UserServiceImpl::instance() {
    static UserServiceImpl service;
    return service;
}

UserServiceImpl &userCacheService() { return UserServiceImpl::instance(); }

std::optional<Json> UserServiceImpl::loginInfo() const {
    std::optional<Json> info = storedJson(kLoginInfoKey);
    if (!info || !info->is_object())
        return std::nullopt;
    return info;
}

std::optional<QString> UserServiceImpl::currentUserEmail() const {
    const std::optional<Json> info = loginInfo();
    if (!info)
        return std::nullopt;
    const auto it = info->find("email");
    if (it == info->end() || it->is_null())
        return std::nullopt;
    if (!it->is_string()) {
        warnMistyped("email");
        return std::nullopt;
    }
    return it->get<QString>();
}

std::optional<std::int64_t> UserServiceImpl::currentLocalUserId() const {
    const std::optional<Json> info = loginInfo();
    if (!info)
        return std::nullopt;
    const auto it = info->find("userId");
    if (it == info->end())
        return std::nullopt;
    // Accepts the id as a number or as decimal text: 42 and "42" both give 42, while 4.5, "4x" and
    // null give none.
    if (it->is_number_integer())
        return it->get<std::int64_t>();
    if (it->is_string()) {
        bool ok = false;
        const std::int64_t id = it->get<QString>().toLongLong(&ok, 10);
        if (ok)
            return id;
    }
    return std::nullopt;
}

bool UserServiceImpl::currentIsLocal() const {
    const std::optional<Json> info = loginInfo();
    if (!info)
        return false;
    const auto it = info->find("isLocalStorage");
    if (it == info->end() || it->is_null())
        return false;
    if (!it->is_boolean()) {
        warnMistyped("isLocalStorage");
        return false;
    }
    return it->get<bool>();
}

std::optional<QString> UserServiceImpl::currentUserIcon() {
    const std::shared_ptr<SessionManager> manager = getCurrentSessionManager();
    if (!manager || !manager->signedInUser())
        return std::nullopt;
    return manager->signedInUser()->imageUrl;
}

ui::ChangeNotifier::ListenerId UserServiceImpl::addListener(std::function<void()> listener) {
    // The wrapper keeps a listener's exception from leaving the notification. In hold, which runs
    // inside runBuild's try block, it could otherwise mark a finished build as failed.
    return ui::ChangeNotifier::addListener([listener = std::move(listener)] {
        try {
            listener();
        } catch (...) {
            LogUtil::print(QStringLiteral("[UserServiceImpl] a listener failed: ") +
                           describeException(std::current_exception()).text);
        }
    });
}

void UserServiceImpl::notify() { notifyListeners(); }

QCoro::Task<> UserServiceImpl::saveCurrentLoginInfo(Json info) {
    // The object is stored as text, not as a JSON object, because storedJson parses a text. The
    // held client and session manager stay as they are.
    configService().writeConfig<QString>(kLoginInfoKey, QString::fromStdString(info.dump()));
    notify();
    co_return;
}

QCoro::Task<> UserServiceImpl::clearCurrentLoginInfo() {
    // An empty text is what storedJson reads as no record.
    configService().writeConfig<QString>(kLoginInfoKey, QString());
    notify();
    co_return;
}

QList<ServerEntry> UserServiceImpl::getServerList() const {
    const std::optional<Json> list = storedJson(kServerListKey);
    if (!list || !list->is_array())
        return {};
    QList<ServerEntry> out;
    try {
        for (const Json &element : *list)
            out.append(ServerEntry::fromJson(element));
    } catch (const std::exception &) {
        // One unreadable entry empties the whole list; no partial list is returned.
        return {};
    }
    return out;
}

std::optional<ServerEntry> UserServiceImpl::getSelectedServer() const {
    const std::optional<Json> entry = storedJson(kSelectedServerKey);
    if (!entry || !entry->is_object())
        return std::nullopt;
    try {
        return ServerEntry::fromJson(*entry);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

QString UserServiceImpl::apiServerUrl() {
    QString url = kDefaultApiServerUrl;
    const std::optional<Json> stored = configService().readRaw(kApiServerUrlKey);
    if (stored && stored->is_string() && !stored->get_ref<const std::string &>().empty())
        url = stored->get<QString>();
    // The URL always ends in a slash, so the same server typed with or without it gives the same
    // storage prefix in build.
    if (!url.endsWith(u'/'))
        url += u'/';
    return url;
}

QCoro::Task<UserServiceImpl::Built> UserServiceImpl::build(QString email) {
    const QString serverUrl = apiServerUrl();
    auto storage = std::make_shared<LocalRpcStorage>(LocalRpcStorage::prefixFor(serverUrl, email));
    auto keyManager = std::make_shared<StoredKeyManager>(storage, kRunMode);
    auto client = std::make_shared<Client>(serverUrl, keyManager);
    // The session manager calls through the client's module: it keeps the client alive.
    std::shared_ptr<SessionManager> manager(new SessionManager(client->modules.auth, keyManager, storage, kRunMode),
                                            [client](SessionManager *m) { delete m; });
    // The pair is handed out only after initialisation has ended; if that throws, neither object
    // leaves this method.
    co_await manager->initialize();
    Built built{client, manager};
    co_return built;
}

QCoro::Task<> UserServiceImpl::runBuild(std::shared_ptr<PendingBuild> pending) {
    try {
        Built built = co_await build(pending->email);
        // A copy is kept for the waiters before hold takes the other, so they get their client
        // even when hold turns the pair down. The request number is read only now, after the wait,
        // to include later joiners.
        pending->result = built;
        hold(std::move(built), pending->request);
    } catch (...) {
        pending->error = std::current_exception();
        LogUtil::warn(QStringLiteral("[UserServiceImpl] building the account client failed: ") +
                      describeException(pending->error).text);
    }
    // The entry goes before the signal is sent: a waiter resumed by it that asks again starts a
    // new build instead of joining this ended one. The comparison spares a different build under
    // the same e-mail.
    auto it = _pending.find(pending->email);
    if (it != _pending.end() && it->second == pending)
        _pending.erase(it);
    pending->done = true;
    Q_EMIT pending->signal.finished();
}

void UserServiceImpl::hold(Built built, std::uint64_t request) {
    // A build asked for earlier than the held one never replaces it.
    if (request < _heldRequest)
        return;
    _heldRequest = request;
    _client = std::move(built.client);
    // Takes off every connection to the old manager's signals, whoever made it. Someone may still
    // share that manager, and its changes must no longer notify our listeners.
    if (_sessionManager)
        QObject::disconnect(_sessionManager.get(), nullptr, nullptr, nullptr);
    _sessionManager = std::move(built.sessionManager);
    QObject::connect(_sessionManager.get(), &SessionManager::signedInUserChanged, [this] { notify(); });
    notify();
}

// Builds outside _pending and takes no request number, so the held pair stays untouched until the
// caller passes the result to holdRpcSession.
QCoro::Task<UserServiceImpl::RpcSession> UserServiceImpl::buildRpcSession(QString email) {
    RpcSession session = co_await build(std::move(email));
    co_return session;
}

// A fresh number, higher than any given before, so this session replaces the held one and earlier
// builds still running cannot displace it.
void UserServiceImpl::holdRpcSession(RpcSession session) { hold(std::move(session), ++_lastRequest); }

QCoro::Task<std::shared_ptr<Client>> UserServiceImpl::createRpcClient(QString email) {
    std::shared_ptr<PendingBuild> pending;
    if (auto it = _pending.find(email); it != _pending.end()) {
        pending = it->second;
        pending->request = ++_lastRequest; // it now answers the latest request
    } else {
        pending = std::make_shared<PendingBuild>();
        pending->email = email;
        pending->request = ++_lastRequest;
        _pending.emplace(email, pending);
        fireAndForget(runBuild(pending));
    }
    // The task starts running at once and may already have ended; waiting then for a signal that
    // has been sent would never resume.
    if (!pending->done) {
        auto finished = qCoro(&pending->signal, &UserServiceBuildSignal::finished);
        co_await std::move(finished);
    }
    // Each waiter gets the failure. Nothing of it is remembered, so the next call builds anew.
    if (pending->error)
        std::rethrow_exception(pending->error);
    std::shared_ptr<Client> client = pending->result->client;
    co_return client;
}

void UserServiceImpl::startLazyBuild() {
    const std::optional<QString> email = currentUserEmail();
    // A build already running for this e-mail is left alone and keeps its request number, unlike
    // in createRpcClient. A failure here is only logged, and the next getter call tries again.
    if (!email || email->isEmpty() || _pending.count(*email))
        return;
    auto pending = std::make_shared<PendingBuild>();
    pending->email = *email;
    pending->request = ++_lastRequest;
    _pending.emplace(*email, pending);
    fireAndForget(runBuild(pending));
}

// May return null while the build runs; the notification from hold tells listeners when to ask
// again.
std::shared_ptr<Client> UserServiceImpl::getCurrentClient() {
    if (!_client)
        startLazyBuild();
    return _client;
}

std::shared_ptr<SessionManager> UserServiceImpl::getCurrentSessionManager() {
    if (!_sessionManager)
        startLazyBuild();
    return _sessionManager;
}

QCoro::Task<std::shared_ptr<Client>> UserServiceImpl::initCurrentRpcClient() {
    // A held client is returned without looking at the e-mail in the login record.
    if (_client) {
        std::shared_ptr<Client> held = _client;
        co_return held;
    }
    const std::shared_ptr<Client> built = co_await createRpcClient(currentUserEmail().value_or(QString()));
    co_return built;
}

void UserServiceImpl::resetForTests() {
    if (_sessionManager)
        QObject::disconnect(_sessionManager.get(), nullptr, nullptr, nullptr);
    _client.reset();
    _sessionManager.reset();
    // With zero held, a build of any number is accepted again; _lastRequest simply counts on.
    _heldRequest = 0;
}

void installCurrentUserSlots() {
    // The session is looked up at every call, so the answer follows sign-in and sign-out. Asking
    // can itself start the background build, and gives none until a user is signed in.
    CurrentUser::setProvider([]() -> std::optional<QString> {
        const std::shared_ptr<SessionManager> manager = userCacheService().getCurrentSessionManager();
        if (!manager || !manager->signedInUser())
            return std::nullopt;
        return QString::number(manager->signedInUser()->id);
    });
    CurrentUser::setClientProvider([] { return userCacheService().getCurrentClient(); });
}

} // namespace zorv
