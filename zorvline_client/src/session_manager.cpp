/*
 * Keeps the signed-in account in memory and in storage and brings both in line with the server.
 * Starting up shows the remembered account first and then asks the server; signing in stores the
 * key and the account, and signing out removes them. Changes of the account in memory go through
 * setUser, which sends the signal. Failed calls to the server are logged and leave the known
 * account in place.
 */
#include "zorvline_client/session_manager.h"

#include "zorvline_client/client.h"
#include "zorvline_client/record_fields.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/outside_json.h"

#include <QCoroSignal>

namespace zorv {
namespace {

// A missing key and null both give none; any other value that isn't a text throws and names the
// key.
std::optional<QString> optionalText(const Json &json, const char *key) {
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw RecordTypeError(std::string("AccountRecord: \"") + key + "\" is not a text");
    return it->get<QString>();
}

} // namespace

Json AccountRecord::toJson() const {
    Json out = Json::object();
    out["id"] = id;
    out["userName"] = userName;
    out["email"] = email;
    out["created"] = created ? Json(created->toRecordString()) : Json();
    out["imageUrl"] = imageUrl ? Json(*imageUrl) : Json();
    return out;
}

// Only "id" must be present. Missing names and addresses become empty texts, and a wrong type
// throws RecordTypeError.
AccountRecord AccountRecord::fromJson(const Json &json) {
    if (!json.is_object())
        throw RecordTypeError("AccountRecord: not an object");
    const auto id = json.find("id");
    if (id == json.end() || !id->is_number_integer())
        throw RecordTypeError("AccountRecord: \"id\" is not an integer");
    AccountRecord r;
    r.id = id->get<std::int64_t>();
    r.userName = optionalText(json, "userName").value_or(QString());
    r.email = optionalText(json, "email").value_or(QString());
    if (const auto created = optionalText(json, "created")) {
        r.created = Moment::tryParse(*created);
        // A date that is present but unreadable is an error, so it isn't mistaken for an account
        // without one.
        if (!r.created)
            throw RecordTypeError("AccountRecord: \"created\" is not a date");
    }
    r.imageUrl = optionalText(json, "imageUrl");
    return r;
}

SessionManager::SessionManager(ModuleCaller &auth, std::shared_ptr<AuthenticationKeyManager> keyManager,
                               std::shared_ptr<KeyStorage> storage, QString runMode)
    : _auth(auth), _keyManager(std::move(keyManager)), _storage(std::move(storage)), _runMode(std::move(runMode)) {}

void SessionManager::setUser(std::optional<AccountRecord> user) {
    // Restoring sets the account from storage and then from the server; when both are equal, the
    // signal goes out only once.
    if (user == _user)
        return;
    _user = std::move(user);
    Q_EMIT signedInUserChanged();
}

// Runs the restoring once. Calls made meanwhile wait for that run, and after a failure a later
// call may try again.
QCoro::Task<> SessionManager::initialize() {
    if (_initialized)
        co_return;
    if (_initializing) {
        // The run under way: its end is signalled whether it succeeded or not.
        co_await qCoro(this, &SessionManager::initializeEnded);
        // The signal carries no result, so a waiting caller learns it from the flag and throws an
        // error of its own.
        if (!_initialized)
            throw std::runtime_error("the session could not be restored");
        co_return;
    }
    // Set before the first suspension, so a call that comes in while this one waits sees it.
    _initializing = true;
    try {
        co_await runInitialize();
    } catch (...) {
        // Cleared before the signal: a waiter that resumes and tries again must start a new run,
        // not wait for a signal that has already gone out.
        _initializing = false;
        Q_EMIT initializeEnded();
        throw;
    }
    // Also set before the signal, because the waiters read it as soon as they resume.
    _initialized = true;
    _initializing = false;
    Q_EMIT initializeEnded();
}

QCoro::Task<> SessionManager::runInitialize() {
    const std::optional<QString> key = co_await _keyManager->get();
    // Without a key nobody is signed in, even if an account text is still stored; that text is not
    // read.
    if (!key || key->isEmpty()) {
        setUser(std::nullopt);
        co_return;
    }
    const std::optional<QString> stored = co_await _storage->getString(userInfoKeyName());
    if (stored && !stored->isEmpty()) {
        // Text that isn't JSON becomes null, which fromJson rejects, so both kinds of damage end
        // in the one warning.
        const Json json = tryParseOutsideJson(stored->toUtf8()).value_or(Json());
        try {
            setUser(AccountRecord::fromJson(json));
        } catch (const std::exception &) {
            LogUtil::warn(QStringLiteral("[SessionManager] the remembered account is unreadable; it is refreshed from the server"));
        }
    }
    // The result is ignored: without a connection the remembered account stays and initialize
    // still succeeds.
    co_await refreshCurrentUserInfo();
}

// True means that the server's answer was applied, including the answer that there is no user.
// False leaves the account as it was.
QCoro::Task<bool> SessionManager::refreshCurrentUserInfo() {
    Json answer;
    try {
        const Json params = Json::object();
        answer = co_await _auth.callForJson(kStatusEndpoint, QStringLiteral("getUserInfo"), params);
    } catch (const std::exception &e) {
        // The client's failure text never holds the key.
        LogUtil::warn(QStringLiteral("[SessionManager] refreshing the account failed: ") + QString::fromUtf8(e.what()));
        co_return false;
    }
    // Null means the server has no user for this session. The account is forgotten, but the key
    // stays, unlike after a sign-out.
    if (answer.is_null()) {
        co_await forgetUser();
        co_return true;
    }
    AccountRecord user;
    try {
        user = AccountRecord::fromJson(answer);
    } catch (const std::exception &e) {
        LogUtil::warn(QStringLiteral("[SessionManager] the server's account is unreadable: ") + QString::fromUtf8(e.what()));
        co_return false;
    }
    // Stored before it is shown: if the write throws, the account in memory doesn't change and no
    // signal goes out.
    co_await _storage->setString(userInfoKeyName(), QString::fromStdString(user.toJson().dump()));
    setUser(user);
    co_return true;
}

QCoro::Task<> SessionManager::forgetUser() {
    co_await _storage->remove(userInfoKeyName());
    setUser(std::nullopt);
}

QCoro::Task<> SessionManager::signOutLocally() {
    co_await forgetUser();
    co_await _keyManager->remove();
}

QCoro::Task<bool> SessionManager::signOutDevice() {
    bool agreed = false;
    try {
        const Json params = Json::object();
        const Json answer = co_await _auth.callForJson(kStatusEndpoint, QStringLiteral("signOutDevice"), params);
        agreed = answer.is_boolean() && answer.get<bool>();
    } catch (const std::exception &e) {
        LogUtil::warn(QStringLiteral("[SessionManager] signing out failed: ") + QString::fromUtf8(e.what()));
        co_return false;
    }
    // Only a literal true clears the local state. After any other answer, as after a failed call,
    // account and key stay.
    if (!agreed)
        co_return false;
    co_await forgetUser();
    co_await _keyManager->remove();
    co_return true;
}

// The parameters are taken by value because they must survive the suspensions below.
QCoro::Task<> SessionManager::registerSignedInUser(QString key, AccountRecord user) {
    co_await _keyManager->put(key);
    co_await _storage->setString(userInfoKeyName(), QString::fromStdString(user.toJson().dump()));
    // A later initialize returns at once instead of restoring over this account.
    _initialized = true;
    setUser(std::move(user));
}

} // namespace zorv
