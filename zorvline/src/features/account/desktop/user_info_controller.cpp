#include "features/account/desktop/user_info_controller.h"
#include "moc_user_info_controller.cpp"

#include "core/route/routes.h"
#include "features/account/service/user_service.h"
#include "core/utils/zorv_date_utils.h"
#include "features/account/ui/account_session.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "zorvline_client/client.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QPointer>

namespace zorv {

QColor DesktopUserColors::dangerSoft() { return DesktopLayoutTokens::palette(currentDesktopTheme()).dangerSoft.toQColor(); }

QColor DesktopUserColors::surfaceMix() { return DesktopLayoutTokens::neutralSurfaceMixColor(currentDesktopTheme(), 0.98); }

QString UserInfoController::createTime() const {
    if (!account || !account->created)
        return QString();
    return ZorvDateUtils::getDateTimeString(ZorvDateUtils::Value(*account->created));
}

QString UserInfoController::userIcon() const {
    if (account && profile && profile->avatar && !profile->avatar->isEmpty() && account->id != 0)
        return AccountSession::avatarAddress(account->id, *profile->avatar);
    return account ? account->imageUrl.value_or(QString()) : QString();
}

QString UserInfoController::displayName() const {
    if (profile && profile->nickname && !profile->nickname->isEmpty())
        return *profile->nickname;
    return account ? account->userName : QString();
}

QString UserInfoController::titleName() const {
    const QString name = displayName();
    return name.isEmpty() ? QStringLiteral("未设置昵称") : name;
}

QString UserInfoController::email() const { return account ? account->email : QString(); }

QString UserInfoController::signature() const {
    return profile && profile->signature ? *profile->signature : QString();
}

void UserInfoController::onInitState(QWidget *context, ui::MvcView *view) {
    MvcContextController::onInitState(context, view);
    fireAndForget(fetchInfo());
}

QCoro::Task<> UserInfoController::fetchInfo() {
    QPointer<UserInfoController> self(this);
    std::function<QCoro::Task<>()> job = [self]() -> QCoro::Task<> {
        self->account = AccountSession::currentAccount();
        std::shared_ptr<Client> client = userCacheService().getCurrentClient();
        if (!client && userCacheService().currentUserEmail()) {
            // The kept session is still being restored (the page opened right after a start):
            // wait for it rather than show the fallbacks until the page is opened again.
            try {
                client = co_await userCacheService().initCurrentRpcClient();
            } catch (...) {
                LogUtil::print(QStringLiteral("[UserInfoController] the session could not be restored: ") +
                               describeException(std::current_exception()).text);
            }
            if (!self)
                co_return;
            self->account = AccountSession::currentAccount();
        }
        if (!client)
            co_return;
        try {
            const std::optional<ZorvUserInfo> fetched = co_await client->zorvUser.getUserInfo();
            if (self)
                self->profile = fetched;
        } catch (...) {
            // The screens show the account's values and their fallbacks.
            LogUtil::print(QStringLiteral("[UserInfoController] the profile could not be read: ") +
                           describeException(std::current_exception()).text);
        }
    };
    co_await loading(job);
}

QCoro::Task<> UserInfoController::initiatePasswordChange() {
    QPointer<UserInfoController> self(this);
    QPointer<QWidget> toastContext = context;
    const QString address = email();
    // Without an address there is nothing to mail a code to: no call is made.
    if (address.isEmpty()) {
        accountToast(toastContext, QStringLiteral("发送验证码失败，请检查邮箱是否正确"));
        co_return;
    }
    try {
        const bool sent = co_await AccountSession::startPasswordReset(address);
        if (!sent) {
            accountToast(toastContext, QStringLiteral("发送验证码失败，请检查邮箱是否正确"));
            co_return;
        }
        accountToast(toastContext, QStringLiteral("验证码已发送到您的邮箱，请查收"));
        if (self && self->isActive && self->context)
            Routes::of(self->context).go(QStringLiteral("/resetPassword"), QVariantMap{{QStringLiteral("email"), address}});
    } catch (...) {
        accountToast(toastContext, QStringLiteral("发送验证码失败：") + describeException(std::current_exception()).text);
    }
}

QCoro::Task<> UserInfoController::logout() {
    QPointer<UserInfoController> self(this);
    QPointer<QWidget> at = context;
    // The profile dialog goes first: the sign-in page is not left behind it.
    if (closesOnSignOut && at)
        closeDesktopDialog(at);
    setIsLoading(true);
    updateView();
    co_await AccountSession::signOut(at, true);
    if (!self)
        co_return;
    setIsLoading(false);
    updateView();
}

} // namespace zorv
