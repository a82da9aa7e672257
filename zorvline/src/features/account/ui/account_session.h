#pragma once
// What the account screens ask of the account server, in one place: the
// sign-in on a session built aside (it becomes the current one only when the
// server lets the user in), a client without a key for the e-mail calls that
// need none (account request and validation, password reset), the signed-in
// account, the avatar address and the toast the screens report in.
#include "zorv_ui/mvc_controller.h"
#include "zorvline_client/session_manager.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace zorv {

class Client;

struct AccountSession {
    // The setting of the cloud-storage endpoint of the API server (avatar uploads).
    static inline const QString kCloudStorageUrlKey = QStringLiteral("zorvline.server.cloudStorageUrl");
    // The asset host when none is set.
    static inline const QString kDefaultAssetBase = QStringLiteral("https://assets.zorvline.invalid/");

    // The maker's API server, with its trailing "/".
    static QString apiServerUrl();
    // The asset host of avatars, with its trailing "/".
    static QString assetBase();
    // Where avatars are uploaded: the setting, else the API server's "cloudStorage".
    static QString cloudStorageUrl();
    // asset base + "user_" + account id + "/avatar/" + file name.
    static QString avatarAddress(std::int64_t accountId, const QString &avatar);

    // The current session manager and its account; none when nobody is signed in.
    static std::shared_ptr<SessionManager> currentSessionManager();
    static std::optional<AccountRecord> currentAccount();

    // The outcome of a sign-in: the account, or none when refused; `noSessionManager` when the
    // built session came without a manager (nothing was sent then).
    struct SignInResult {
        std::optional<AccountRecord> account;
        bool noSessionManager = false;
    };
    // A sign-in that got no answer from the server (no connection, or none in time): its text
    // says so ("网络连接失败，请检查网络设置", "连接超时，请检查网络").
    struct Unanswered : std::runtime_error {
        explicit Unanswered(bool timedOut);
        bool timedOut;
    };
    // Builds a session for the e-mail aside, signs in on it with the password as given and, only
    // when the server lets the user in, makes it the current one. A refused or failed attempt
    // leaves the current session as it was. Building the session may throw, and an attempt
    // that got no answer throws `Unanswered`: only a refusal answers without an account.
    static QCoro::Task<SignInResult> signIn(QString email, QString password);

    // The e-mail calls that carry no key, each on a client of its own that sends none, so that
    // they never replace or sign out the current session. Each answers false or none when it
    // fails (building the client may throw).
    static QCoro::Task<bool> requestAccount(QString email, QString password);
    static QCoro::Task<std::optional<AccountRecord>> validateAccount(QString email, QString code);
    static QCoro::Task<bool> startPasswordReset(QString email);
    static QCoro::Task<bool> finishPasswordReset(QString code, QString newPassword);

    // Signs this device out at the server (its answer is not used), writes an empty login record
    // and, when asked, drops the cached page controllers; then pushes "/login" through the
    // context, or else the context's window, while one of them is there. Failures are printed
    // and do not stop the navigation.
    static QCoro::Task<> signOut(QPointer<QWidget> context, bool clearPageCache);
    // The steps of a sign-out without the navigation: the server's sign-out of this device when a
    // session exists (a failure, such as no connection, is printed), then always the empty login
    // record and, when asked, the dropped page controllers.
    static QCoro::Task<> signOutHere(bool clearPageCache);

    // Uploads PNG bytes as the session's avatar to the cloud-storage address with the session's
    // key (3 attempts, 1 s apart): true when the server took it; a failure throws.
    static QCoro::Task<bool> uploadAvatar(std::shared_ptr<SessionManager> manager, QByteArray png);

    // For tests: how sessions for a sign-in are built (none: the user service's way).
    struct BuiltSession {
        std::shared_ptr<Client> client;
        std::shared_ptr<SessionManager> sessionManager;
    };
    static inline std::function<QCoro::Task<BuiltSession>(QString email)> sessionBuilderForTests;
};

// A page controller whose request runs one at a time (the busy flag shows on its button).
class AccountBusyController : public ui::MvcContextController {
    Q_OBJECT
public:
    using MvcContextController::MvcContextController;
    bool busy = false;
};

// The texts of a request about an e-mail address made from a page.
struct AccountEmailRequest {
    QString successToast; // none when empty
    QString route;        // where a yes leads, with {"email": the address}
    QString refused;      // the toast of a no
    QString failureStem;  // followed by the error's text
};

// Runs such a request: one at a time, the address trimmed (as the sign-in trims it) and required
// ("请输入邮箱"), then the call; a yes goes to the route, a no and an error are toasted.
QCoro::Task<> runAccountEmailRequest(QPointer<AccountBusyController> controller, QString email,
                                     std::function<QCoro::Task<bool>(QString address)> call, AccountEmailRequest texts);

// The screens' toast: a short text near the bottom of the window of the context (the last
// window when the context is gone).
void accountToast(QWidget *context, const QString &text);

} // namespace zorv
