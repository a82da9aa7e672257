/*
 * Keeps the import accounts as one JSON array in the configuration store and their passwords as
 * separate secrets, and joins the two again on reading. A change takes the lock, loads the whole
 * list, edits a copy and hands both the new and the old list to _saveAllAccounts, which works out
 * from the two which secrets to write and which to drop. load, update and _saveAllAccounts take no
 * lock themselves, so whoever calls them must hold it already.
 */
#include "features/import_export/service/import/import_account.h"

#include "core/config/config_service.h"
#include "core/utils/argument_error.h"
#include "features/account/service/user_service.h"
#include "zorvline_client/record_fields.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/outside_json.h"
#include "zorvline_shared/secret_store.h"

#include <QSet>

#include <exception>

namespace zorv {

namespace {

// A null value is not a string, so the null that toJson writes for an absent uuid reads back as
// absent.
std::optional<QString> importAccountText(const Json &json, const char *key) {
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string())
        return std::nullopt;
    return it->get<QString>();
}

std::optional<Moment> importAccountTime(const Json &json, const char *key) {
    const std::optional<QString> text = importAccountText(json, key);
    if (!text)
        return std::nullopt;
    const std::optional<Moment> parsed = Moment::tryParse(*text);
    if (!parsed)
        return std::nullopt;
    return parsed->toLocal();
}

Json importAccountTimeJson(const std::optional<Moment> &time) {
    // Json() is null, so an absent time keeps its key in the written object.
    return time ? Json(time->toLocal().toIso8601String()) : Json();
}

// Rethrowing is the way to reach the message behind an exception_ptr. The pointer must not be
// null; the callers here pass std::current_exception() from inside a catch block.
QString importAccountErrorText(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception &ex) {
        return QString::fromUtf8(ex.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

// The default server is set here, so fromJson starts with it and replaces it only when the entry
// holds a text.
ImportAccount::ImportAccount() : server(UserServiceImpl::apiServerUrl()) {}

ImportAccount ImportAccount::fromJson(const Json &json) {
    ImportAccount a;
    a.uuid = importAccountText(json, "uuid");
    if (const std::optional<QString> server = importAccountText(json, "server"))
        a.server = *server;
    a.username = importAccountText(json, "username").value_or(QString());
    // Only entries of the old form carry this key. toJson never writes it, so saving an account
    // once is enough to take its password out of the list.
    a.password = importAccountText(json, "password").value_or(QString());
    // Only a real boolean counts: 0 or "false" leaves the default true in place.
    if (const auto it = json.find("isOfficial"); it != json.end() && it->is_boolean())
        a.isOfficial = it->get<bool>();
    a.createdAt = importAccountTime(json, "createdAt");
    a.lastUsed = importAccountTime(json, "lastUsed");
    return a;
}

Json ImportAccount::toJson() const {
    Json out = Json::object();
    out["uuid"] = uuid ? Json(*uuid) : Json();
    out["server"] = server;
    out["username"] = username;
    out["isOfficial"] = isOfficial;
    out["createdAt"] = importAccountTimeJson(createdAt);
    out["lastUsed"] = importAccountTimeJson(lastUsed);
    return out;
}

ImportAccountServiceImpl &ImportAccountService::instance() {
    // Built on the first call and only once, even when threads race for it. It holds null
    // pointers, so the shared stores are looked up at each use.
    static ImportAccountServiceImpl service;
    return service;
}

ImportAccountServiceImpl::ImportAccountServiceImpl(ConfigService *config, SecretStore *secrets)
    : _config(config), _secrets(secrets) {}

// The uuid "a1" gives "zorvline.import.accountPassword.a1". Changing the prefix would leave the
// passwords already stored out of reach.
QString ImportAccountServiceImpl::secretKeyName(const QString &uuid) {
    return QStringLiteral("zorvline.import.accountPassword.") + uuid;
}

// A store given to the constructor wins; the shared one is asked for only when none was given.
ConfigService &ImportAccountServiceImpl::config() const { return _config ? *_config : configService(); }

SecretStore &ImportAccountServiceImpl::secrets() const { return _secrets ? *_secrets : SecretStore::instance(); }

QCoro::Task<ImportAccountServiceImpl::Loaded> ImportAccountServiceImpl::load() {
    Loaded loaded;
    QString text;
    try {
        text = config().readConfig<QString>(ImportAccountService::kAccountListKey, QString()).value_or(QString());
    } catch (...) {
        co_return loaded; // a value of another type is no list
    }
    if (text.isEmpty())
        co_return loaded;
    const std::optional<Json> parsed = tryParseOutsideJson(text.toStdString());
    if (!parsed || !parsed->is_array())
        co_return loaded;
    for (const Json &entry : *parsed) {
        // Only this store writes the list; an entry of another shape is passed over, so
        // that the accounts beside it stay readable and are kept by the next save.
        if (!entry.is_object())
            continue;
        ImportAccount account = ImportAccount::fromJson(entry);
        // The presence of the key marks the old form, whatever its value. fromJson has already
        // read such a password, so the secret store is asked only for entries without the key.
        if (entry.contains("password")) {
            loaded.hadLegacyPasswords = true;
        } else if (account.uuid && !account.uuid->isEmpty()) {
            try {
                std::optional<QString> password = co_await secrets().read(secretKeyName(*account.uuid));
                // An account with no secret gets an empty password, which matches how
                // _saveAllAccounts stores an empty one.
                account.password = password.value_or(QString());
            } catch (...) {
                LogUtil::print(QStringLiteral("读取导入账户密码失败: ") + importAccountErrorText(std::current_exception()));
            }
        }
        loaded.accounts.append(std::move(account));
    }
    co_return loaded;
}

QCoro::Task<QList<ImportAccount>> ImportAccountServiceImpl::getAllAccounts() {
    auto guard = co_await _lock.lock();
    Loaded loaded = co_await load();
    if (loaded.hadLegacyPasswords) {
        // Passwords an earlier version kept in the list move into the secret store now.
        try {
            // The list is passed as both new and old, so no account counts as gone and no secret
            // is dropped for that reason. The rewritten list has no "password" keys, so the next
            // load does not ask for the move again.
            co_await _saveAllAccounts(loaded.accounts, loaded.accounts);
        } catch (...) {
            // A failed move is only logged. The caller still gets the passwords just read, and as
            // long as the list keeps them the next call tries again.
            LogUtil::print(QStringLiteral("迁移导入账户密码失败: ") + importAccountErrorText(std::current_exception()));
        }
    }
    co_return loaded.accounts;
}

QCoro::Task<std::optional<ImportAccount>> ImportAccountServiceImpl::queryAccount(QString uuid) {
    if (uuid.isEmpty())
        co_return std::nullopt;
    // getAllAccounts takes the lock itself, so none is taken here.
    const QList<ImportAccount> accounts = co_await getAllAccounts();
    for (const ImportAccount &a : accounts)
        if (a.uuid == uuid)
            co_return a;
    co_return std::nullopt;
}

QCoro::Task<ImportAccount> ImportAccountServiceImpl::addAccount(ImportAccount account) {
    // Settled before the search, because the comparison, the name of the secret and update all
    // rely on a uuid that is not empty.
    if (!account.uuid || account.uuid->isEmpty())
        account.uuid = newUuidText();
    auto guard = co_await _lock.lock();
    Loaded loaded = co_await load();
    for (const ImportAccount &a : loaded.accounts) {
        if (a.uuid == account.uuid) {
            // update rather than updateAccount, which would ask for the lock this call is holding.
            const ImportAccount stored = co_await update(account, loaded.accounts);
            co_return stored;
        }
    }
    // Reached only for a uuid not yet stored; a creation time the caller brought along is kept.
    if (!account.createdAt)
        account.createdAt = Moment::now();
    QList<ImportAccount> accounts = loaded.accounts;
    accounts.append(account);
    co_await _saveAllAccounts(accounts, loaded.accounts);
    co_return account;
}

QCoro::Task<> ImportAccountServiceImpl::updateAccount(ImportAccount account) {
    // Checked before the lock, so a call without a uuid fails without waiting or reading the
    // stores.
    if (!account.uuid || account.uuid->isEmpty())
        throw ArgumentError(QStringLiteral("UUID不能为空"));
    auto guard = co_await _lock.lock();
    Loaded loaded = co_await load();
    co_await update(std::move(account), loaded.accounts);
}

QCoro::Task<ImportAccount> ImportAccountServiceImpl::update(ImportAccount account, QList<ImportAccount> accounts) {
    if (!account.uuid || account.uuid->isEmpty())
        throw ArgumentError(QStringLiteral("UUID不能为空"));
    // Taken before the entry is replaced, since _saveAllAccounts compares the list before with the
    // list after.
    const QList<ImportAccount> previous = accounts;
    qsizetype at = -1;
    for (qsizetype i = 0; i < accounts.size(); ++i) {
        if (accounts[i].uuid == account.uuid) {
            at = i;
            break;
        }
    }
    if (at < 0)
        throw ArgumentError(QStringLiteral("账户不存在，UUID: ") + *account.uuid);
    // The stored creation time wins over the one passed in, even when the stored one is absent.
    account.createdAt = accounts[at].createdAt;
    accounts[at] = account;
    co_await _saveAllAccounts(accounts, previous);
    co_return account;
}

QCoro::Task<> ImportAccountServiceImpl::deleteAccount(QString uuid) {
    if (uuid.isEmpty())
        throw ArgumentError(QStringLiteral("UUID不能为空"));
    auto guard = co_await _lock.lock();
    Loaded loaded = co_await load();
    QList<ImportAccount> accounts = loaded.accounts;
    // Takes out every entry of the uuid, and the save then finds the uuid only in the old list and
    // removes its secret. An unknown uuid changes nothing, though the list is still written again.
    accounts.removeIf([&](const ImportAccount &a) { return a.uuid == uuid; });
    co_await _saveAllAccounts(accounts, loaded.accounts);
}

// With A and B before and only A now, A's password is written, then the list holding A, and last
// B's secret is removed. If writing the list throws, B is still listed and still has its password.
QCoro::Task<> ImportAccountServiceImpl::_saveAllAccounts(QList<ImportAccount> accounts, QList<ImportAccount> previous) {
    QSet<QString> kept;
    // An empty password is stored as no secret at all, so clearing a password also removes the old
    // one.
    for (const ImportAccount &a : accounts) {
        if (!a.uuid || a.uuid->isEmpty())
            continue;
        kept.insert(*a.uuid);
        // Into the secret store before the list is written: a failed write loses no password.
        if (a.password.isEmpty())
            co_await secrets().remove(secretKeyName(*a.uuid));
        else
            co_await secrets().write(secretKeyName(*a.uuid), a.password);
    }
    Json list = Json::array();
    for (const ImportAccount &a : accounts)
        list.push_back(a.toJson());
    config().writeConfig<QString>(ImportAccountService::kAccountListKey, QString::fromStdString(list.dump()));
    for (const ImportAccount &a : previous)
        if (a.uuid && !a.uuid->isEmpty() && !kept.contains(*a.uuid))
            co_await secrets().remove(secretKeyName(*a.uuid));
}

} // namespace zorv
