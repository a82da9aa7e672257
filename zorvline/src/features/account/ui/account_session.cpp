/*
 * Carries the account screens' requests to the client library and the user cache, and works out
 * the server addresses they use. Signing in builds a session for the e-mail address, authenticates
 * on it and hands it to the user cache, where currentSessionManager and the sign-out steps look
 * for the current one. Registration and password reset need no session and run on a short-lived
 * client each. Failures travel as exceptions, a false answer or an empty account, and
 * runAccountEmailRequest turns them into toasts. Pages can close while a coroutine waits, so
 * widgets and controllers are held by QPointer and tested again after each wait.
 */
#include "features/account/ui/account_session.h"
#include "moc_account_session.cpp"

#include "core/cache/cache_utils.h"
#include "core/config/config_service.h"
#include "core/route/routes.h"
#include "features/sync/service/server_storage/resumable_upload.h"
#include "features/account/service/user_service.h"
#include "parts/nav/desktop_menu_bar.h"
#include "parts/nav/zorv_drawer.h"
#include "zorvline_client/authentication_key_manager.h"
#include "zorvline_client/client.h"
#include "zorvline_client/email_auth.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QPointer>

namespace zorv {
namespace {

// Adds a slash only when the last character is not one, so "host/a" and "host/a/" both give
// "host/a/". An empty string becomes "/".
QString withSlash(QString url) {
    if (!url.endsWith(u'/'))
        url += u'/';
    return url;
}

// The e-mail calls that need no key run on a client made for the one call.
template <class T, class Call>
QCoro::Task<T> onKeylessClient(Call call) {
    // The client and the EmailAuth made from its auth module are locals of this coroutine, so they
    // stay alive until the awaited answer is in. Code that returned the pending task instead would
    // destroy both too early.
    const std::shared_ptr<Client> client = std::make_shared<Client>(AccountSession::apiServerUrl(), nullptr);
    EmailAuth auth(client->modules.auth);
    auto pending = call(auth);
    T answer = co_await std::move(pending);
    co_return answer;
}

} // namespace

AccountSession::Unanswered::Unanswered(bool timedOut)
    : std::runtime_error(timedOut ? "连接超时，请检查网络" : "网络连接失败，请检查网络设置"), timedOut(timedOut) {}

QString AccountSession::apiServerUrl() { return UserServiceImpl::apiServerUrl(); }

QString AccountSession::assetBase() {
    const QString stored = ZorvDrawerController::assetServerBase();
    return withSlash(stored.isEmpty() ? kDefaultAssetBase : stored);
}

// The stored setting is used exactly as written. The fallback appends to the API address without
// adding a slash, so that address has to end with one.
QString AccountSession::cloudStorageUrl() {
    const QString stored = configService().readConfig<QString>(kCloudStorageUrlKey, QString()).value_or(QString());
    return stored.isEmpty() ? apiServerUrl() + QStringLiteral("cloudStorage") : stored;
}

// Account 7 with the avatar "a.png" gives the asset base followed by "user_7/avatar/a.png";
// assetBase guarantees the slash before "user_".
QString AccountSession::avatarAddress(std::int64_t accountId, const QString &avatar) {
    return assetBase() + QStringLiteral("user_") + QString::number(accountId) + QStringLiteral("/avatar/") + avatar;
}

std::shared_ptr<SessionManager> AccountSession::currentSessionManager() {
    return userCacheService().getCurrentSessionManager();
}

std::optional<AccountRecord> AccountSession::currentAccount() {
    const std::shared_ptr<SessionManager> manager = currentSessionManager();
    if (!manager)
        return std::nullopt;
    return manager->signedInUser();
}

// Has three outcomes besides success: noSessionManager when no session could be built, an empty
// account when authentication gave none, and an Unanswered exception when no answer came. A caller
// must handle the exception apart from the result.
QCoro::Task<AccountSession::SignInResult> AccountSession::signIn(QString email, QString password) {
    BuiltSession built;
    if (sessionBuilderForTests) {
        built = co_await sessionBuilderForTests(email);
    } else {
        UserServiceImpl::RpcSession session = co_await userCacheService().buildRpcSession(email);
        built = BuiltSession{session.client, session.sessionManager};
    }
    SignInResult result;
    // Both pointers are dereferenced below, so a half-built session ends here too.
    if (!built.client || !built.sessionManager) {
        result.noSessionManager = true;
        co_return result;
    }
    EmailAuth auth(built.client->modules.auth);
    auth.throwWhenUnanswered(true);
    try {
        result.account = co_await auth.authenticate(*built.sessionManager, email, password);
    } catch (const ClientException &e) {
        // No answer came: the network is to blame, not what the user typed.
        throw AccountSession::Unanswered(e.timedOut());
    }
    // The new session is handed over only once an account came back, so a refused attempt does not
    // replace the one the cache holds.
    if (result.account)
        userCacheService().holdRpcSession(UserServiceImpl::RpcSession{built.client, built.sessionManager});
    co_return result;
}

QCoro::Task<bool> AccountSession::requestAccount(QString email, QString password) {
    // The address is the account's user name too.
    auto call = [&](EmailAuth &auth) { return auth.createAccountRequest(email, email, password); };
    // The lambda captures the parameters by reference. That holds because they are by-value copies
    // in this coroutine's frame, which outlives the await; the three calls below rely on the same.
    const bool yes = co_await onKeylessClient<bool>(call);
    co_return yes;
}

QCoro::Task<std::optional<AccountRecord>> AccountSession::validateAccount(QString email, QString code) {
    auto call = [&](EmailAuth &auth) { return auth.createAccount(email, code); };
    const std::optional<AccountRecord> account = co_await onKeylessClient<std::optional<AccountRecord>>(call);
    co_return account;
}

QCoro::Task<bool> AccountSession::startPasswordReset(QString email) {
    auto call = [&](EmailAuth &auth) { return auth.startPasswordReset(email); };
    const bool yes = co_await onKeylessClient<bool>(call);
    co_return yes;
}

QCoro::Task<bool> AccountSession::finishPasswordReset(QString code, QString newPassword) {
    auto call = [&](EmailAuth &auth) { return auth.finishPasswordReset(code, newPassword); };
    const bool yes = co_await onKeylessClient<bool>(call);
    co_return yes;
}

// Each step has its own try block, so a failure in one is logged and the next still runs.
QCoro::Task<> AccountSession::signOutHere(bool clearPageCache) {
    const std::shared_ptr<SessionManager> manager = currentSessionManager();
    bool signedOut = false;
    try {
        if (manager)
            signedOut = co_await manager->signOutDevice();
    } catch (...) {
        LogUtil::print(QStringLiteral("[AccountSession] the server sign-out failed: ") +
                       describeException(std::current_exception()).text);
    }
    // The local steps run whatever the server said (offline, for one): this device forgets the
    // account and its key, and the next start does not sign in again.
    try {
        // signedOut is false both when the server call threw and when it returned false. This step
        // stands outside the handler above because C++ does not allow co_await inside a catch
        // block.
        if (manager && !signedOut)
            co_await manager->signOutLocally();
    } catch (...) {
        LogUtil::print(QStringLiteral("[AccountSession] the account could not be forgotten here: ") +
                       describeException(std::current_exception()).text);
    }
    try {
        co_await userCacheService().clearCurrentLoginInfo();
    } catch (...) {
        LogUtil::print(QStringLiteral("[AccountSession] the login record could not be cleared: ") +
                       describeException(std::current_exception()).text);
    }
    if (clearPageCache)
        CacheUtils::clearCache();
}

QCoro::Task<bool> AccountSession::uploadAvatar(std::shared_ptr<SessionManager> manager, QByteArray png) {
    if (!manager)
        co_return false;
    const std::optional<QString> key = co_await manager->keyManager().get();
    // The value is a credential: it goes into the header and nowhere else.
    ZorvlineAvatarUploader uploader;
    uploader.uploadUrl = cloudStorageUrl();
    uploader.authorization = key ? QString::fromLatin1(AuthenticationKeyManager::basicAuthorization(*key)) : QString();
    uploader.maxRetries = 3;
    uploader.retryDelay = std::chrono::milliseconds(1000);
    const bool uploaded = co_await uploader.uploadByteData(png);
    co_return uploaded;
}

QCoro::Task<> AccountSession::signOut(QPointer<QWidget> context, bool clearPageCache) {
    // Taken before the wait, because the context may be destroyed during the sign-out and could
    // then no longer lead to its window.
    QPointer<QWidget> window = context ? context->window() : nullptr;
    co_await signOutHere(clearPageCache);
    // The context, else the page shown last (inside the router), else the window.
    QWidget *through = context ? context.data() : Routes::context.data();
    if (!through)
        through = window.data();
    if (through)
        fireAndForget(Routes::of(through).push(QStringLiteral("/login")));
}

// Runs one request at a time per controller: a second call while busy returns at once. A false
// answer shows the refusal text, an exception the failure stem with its description.
QCoro::Task<> runAccountEmailRequest(QPointer<AccountBusyController> controller, QString email,
                                     std::function<QCoro::Task<bool>(QString address)> call, AccountEmailRequest texts) {
    if (!controller || controller->busy)
        co_return;
    // Copied now so that a toast can still find its widget if the controller is gone when the
    // answer arrives.
    QPointer<QWidget> toastContext = controller->context;
    controller->busy = true;
    controller->updateView();
    // Input of spaces alone becomes empty here and is never sent. The trimmed form goes to both
    // the call and the next page.
    const QString address = email.trimmed();
    if (address.isEmpty()) {
        accountToast(toastContext, QStringLiteral("请输入邮箱"));
    } else {
        try {
            const bool yes = co_await call(address);
            if (yes) {
                if (!texts.successToast.isEmpty())
                    accountToast(toastContext, texts.successToast);
                // If the page closed during the wait, the success toast is still requested but no
                // navigation follows.
                if (controller && controller->context)
                    Routes::of(controller->context).go(texts.route, QVariantMap{{QStringLiteral("email"), address}});
            } else {
                accountToast(toastContext, texts.refused);
            }
        } catch (...) {
            accountToast(toastContext, texts.failureStem + describeException(std::current_exception()).text);
        }
    }
    // Empty input, refusal, success and failure all meet here, so busy is cleared on every path
    // unless the controller itself is gone.
    if (!controller)
        co_return;
    controller->busy = false;
    controller->updateView();
}

void accountToast(QWidget *context, const QString &text) { showShellToast(context, text); }

} // namespace zorv
