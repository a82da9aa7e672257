#pragma once
// The signed-in account of the app: the login information in the
// configuration store, the configured servers, and the account server's
// client with its session manager.
#include "zorv_ui/change_notifier.h"
#include "zorvline_shared/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

namespace zorv {

class Client;
class SessionManager;

// One configured server.
struct ServerEntry {
    std::optional<QString> uuid;
    std::optional<QString> name;
    std::optional<QString> address;
    std::optional<QString> folder;
    std::optional<QString> type; // "local" marks a local server
    std::optional<bool> official;

    // All six keys, nulls included.
    Json toJson() const;
    // Throws std::invalid_argument on a value of another type, or when it is not an object.
    static ServerEntry fromJson(const Json &json);
    friend bool operator==(const ServerEntry &a, const ServerEntry &b) { return a.uuid == b.uuid; }
};

// The end of one client build, signalled to the callers that joined it.
class UserServiceBuildSignal : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void finished();
};

class UserServiceImpl : public ui::ChangeNotifier {
public:
    static inline const QString kLoginInfoKey = QStringLiteral("zorvline.user.loginInfo");
    static inline const QString kServerListKey = QStringLiteral("zorvline.server.serverList");
    static inline const QString kSelectedServerKey = QStringLiteral("zorvline.server.selectedServer");
    // The setting of the maker's API server address.
    static inline const QString kApiServerUrlKey = QStringLiteral("zorvline.server.apiServerUrl");
    static inline const QString kDefaultApiServerUrl = QStringLiteral("https://api.zorvline.invalid/");
    static inline const QString kRunMode = QStringLiteral("production");

    static UserServiceImpl &instance();

    // A listener's failure is printed to the console; the other listeners still run.
    ListenerId addListener(std::function<void()> listener);

    // Login information. A value of another type than the one written reads as absent,
    // with a console warning.
    std::optional<QString> currentUserEmail() const;
    std::optional<std::int64_t> currentLocalUserId() const;
    bool currentIsLocal() const;
    // The image address of the account known to the session manager.
    std::optional<QString> currentUserIcon();
    QCoro::Task<> saveCurrentLoginInfo(Json info);
    QCoro::Task<> clearCurrentLoginInfo();

    QList<ServerEntry> getServerList() const;
    std::optional<ServerEntry> getSelectedServer() const;

    // The maker's API server with a trailing "/".
    static QString apiServerUrl();

    // Builds the account client and its session manager for the e-mail and holds them,
    // unless a build asked for later has been held meanwhile. A build for the same e-mail
    // that is under way is joined instead of started again.
    QCoro::Task<std::shared_ptr<Client>> createRpcClient(QString email);
    // A client and its session manager built for the e-mail and not held: a sign-in runs on
    // it, and only a successful one makes it current, so that a refused attempt leaves the
    // signed-in account in place.
    struct RpcSession {
        std::shared_ptr<Client> client;
        std::shared_ptr<SessionManager> sessionManager;
    };
    QCoro::Task<RpcSession> buildRpcSession(QString email);
    // Holds the session as the current one (it wins over every build asked for before) and notifies.
    void holdRpcSession(RpcSession session);

    // The held objects; while none is held and an e-mail is stored, a build starts
    // without waiting and none is answered.
    std::shared_ptr<Client> getCurrentClient();
    std::shared_ptr<SessionManager> getCurrentSessionManager();
    QCoro::Task<std::shared_ptr<Client>> initCurrentRpcClient();

    // Builds under way (for tests).
    int pendingBuildCount() const { return int(_pending.size()); }
    // Forgets the held objects (for tests that start over).
    void resetForTests();

private:
    struct PendingBuild;
    using Built = RpcSession;

    std::optional<Json> loginInfo() const;
    void startLazyBuild();
    QCoro::Task<Built> build(QString email);
    QCoro::Task<> runBuild(std::shared_ptr<PendingBuild> pending);
    void hold(Built built, std::uint64_t request);
    void notify();

    std::shared_ptr<Client> _client;
    std::shared_ptr<SessionManager> _sessionManager;
    std::uint64_t _lastRequest = 0; // each build request takes the next number
    std::uint64_t _heldRequest = 0; // the request whose objects are held
    std::map<QString, std::shared_ptr<PendingBuild>> _pending; // by e-mail
};

// The app's one instance.
UserServiceImpl &userCacheService();

// Fills the current-user slots of the services from the account service.
void installCurrentUserSlots();

} // namespace zorv
