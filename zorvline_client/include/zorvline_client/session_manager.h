#pragma once
// The signed-in account of one client. The session manager remembers the
// account record beside the key, restores it when it initialises, refreshes
// it from the server's authentication module and signs the device out.
#include "zorvline_client/authentication_key_manager.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/moment.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace zorv {

class ModuleCaller;

// The account as the authentication module knows it.
struct AccountRecord {
    std::int64_t id = 0;
    QString userName;
    QString email;
    std::optional<Moment> created;
    std::optional<QString> imageUrl;

    // {"id", "userName", "email", "created" (UTC ISO-8601 or null), "imageUrl"}.
    Json toJson() const;
    // Throws RecordTypeError when a key holds a value of another type or "id" is missing.
    static AccountRecord fromJson(const Json &json);
    friend bool operator==(const AccountRecord &, const AccountRecord &) = default;
};

class SessionManager : public QObject {
    Q_OBJECT
public:
    // The module's endpoint that serves the session calls.
    static inline const QString kStatusEndpoint = QStringLiteral("status");

    // `storage` is where the key manager keeps the key; the account record is kept beside it.
    SessionManager(ModuleCaller &auth, std::shared_ptr<AuthenticationKeyManager> keyManager,
                   std::shared_ptr<KeyStorage> storage, QString runMode = QStringLiteral("production"));

    // Restores the remembered account when a key is stored, then refreshes it from the
    // server; a failed refresh keeps the remembered account. Runs once; later calls and
    // calls during the run wait for that one.
    QCoro::Task<> initialize();
    bool isInitialized() const { return _initialized; }

    const std::optional<AccountRecord> &signedInUser() const { return _user; }
    bool isSignedIn() const { return _user.has_value(); }
    AuthenticationKeyManager &keyManager() const { return *_keyManager; }

    // Asks the server for the account of the stored key. False when the call failed (the
    // account stays as it was); a server that knows no account for the key signs it out here.
    QCoro::Task<bool> refreshCurrentUserInfo();
    // Signs this device out at the server; when the server agrees, forgets the account and
    // removes the key. False when the server refuses or cannot be reached.
    QCoro::Task<bool> signOutDevice();
    // Forgets the account and removes the key on this device only (the server is not asked).
    QCoro::Task<> signOutLocally();
    // A sign-in that succeeded: keeps the key and the account.
    QCoro::Task<> registerSignedInUser(QString key, AccountRecord user);

    // The name of the account record in the storage.
    QString userInfoKeyName() const { return QStringLiteral("zorvline_signed_in_user_") + _runMode; }

Q_SIGNALS:
    void signedInUserChanged();
    // The end of an initialisation run, successful or not.
    void initializeEnded();

private:
    QCoro::Task<> runInitialize();
    QCoro::Task<> forgetUser();
    void setUser(std::optional<AccountRecord> user);

    ModuleCaller &_auth;
    std::shared_ptr<AuthenticationKeyManager> _keyManager;
    std::shared_ptr<KeyStorage> _storage;
    QString _runMode;
    std::optional<AccountRecord> _user;
    bool _initialized = false;
    bool _initializing = false;
};

} // namespace zorv
