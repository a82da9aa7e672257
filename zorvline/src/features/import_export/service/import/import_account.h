#pragma once
// The server accounts saved for import. The list lives in the configuration
// store under "zorvline.import.accountList" (no passwords there); each password
// lives in the secret store under its account's uuid. An entry that an earlier
// version wrote with its "password" is moved into the secret store on the first
// read. Changes run one at a time.
#include "zorvline_shared/async_mutex.h"
#include "zorvline_shared/json_fwd.h"
#include "zorvline_shared/moment.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace zorv {

class ConfigService;
class SecretStore;

struct ImportAccount {
    std::optional<QString> uuid;
    QString server;   // base address of the server
    QString username; // e-mail or user name
    QString password; // never part of the JSON form
    bool isOfficial = true;
    std::optional<Moment> createdAt;
    std::optional<Moment> lastUsed;

    ImportAccount();
    // Missing keys read as their defaults (the maker's API server, "", true, absent); a value
    // of another type reads as missing; date-times that do not parse read as absent.
    static ImportAccount fromJson(const Json &json);
    // {"uuid", "server", "username", "isOfficial", "createdAt", "lastUsed"}, times as local ISO 8601 or null.
    Json toJson() const;
    friend bool operator==(const ImportAccount &a, const ImportAccount &b) { return a.uuid == b.uuid; }
};

class ImportAccountServiceImpl;

struct ImportAccountService {
    static inline const QString kAccountListKey = QStringLiteral("zorvline.import.accountList");
    // The process-wide store, bound to the shared configuration and secret stores.
    static ImportAccountServiceImpl &instance();
};

class ImportAccountServiceImpl {
public:
    // The shared stores unless others are given.
    explicit ImportAccountServiceImpl(ConfigService *config = nullptr, SecretStore *secrets = nullptr);

    // The name of an account's password in the secret store.
    static QString secretKeyName(const QString &uuid);

    // In stored order, with their passwords; a missing or unreadable list is empty.
    QCoro::Task<QList<ImportAccount>> getAllAccounts();
    // None for an empty uuid (without reading) or an unknown one.
    QCoro::Task<std::optional<ImportAccount>> queryAccount(QString uuid);
    // Gives a new account a uuid and, when it has none, the creation time now, and appends it;
    // an account whose uuid is stored replaces that one. Answers the account as stored.
    QCoro::Task<ImportAccount> addAccount(ImportAccount account);
    // Replaces the stored account of the uuid (keeping its creation time); fails with an
    // ArgumentError "UUID不能为空" or "账户不存在，UUID: " + uuid.
    QCoro::Task<> updateAccount(ImportAccount account);
    // Removes every account of the uuid and its password; "UUID不能为空" for an empty one.
    QCoro::Task<> deleteAccount(QString uuid);

private:
    struct Loaded {
        QList<ImportAccount> accounts;
        bool hadLegacyPasswords = false;
    };
    ConfigService &config() const;
    SecretStore &secrets() const;
    QCoro::Task<Loaded> load();
    QCoro::Task<ImportAccount> update(ImportAccount account, QList<ImportAccount> accounts);
    // Passwords into the secret store, then the list; passwords of accounts that left the list go.
    QCoro::Task<> _saveAllAccounts(QList<ImportAccount> accounts, QList<ImportAccount> previous);

    ConfigService *_config;
    SecretStore *_secrets;
    AsyncMutex _lock;
};

} // namespace zorv
