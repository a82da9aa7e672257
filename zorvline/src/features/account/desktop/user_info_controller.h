#pragma once
// The controller of the signed-in user's profile, shared by the profile page
// ("/user/info") and the profile dialog: the account and the server's profile
// record, the names and dates they show, the password change and sign-out.
#include "zorv_ui/mvc_controller.h"
#include "zorvline_client/records/common_records.h"
#include "zorvline_client/session_manager.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace zorv {

// The colours of the user screens.
struct DesktopUserColors {
    static QColor dangerSoft();
    static QColor surfaceMix();
};

class UserInfoController : public ui::MvcContextController {
    Q_OBJECT
public:
    using MvcContextController::MvcContextController;

    std::optional<AccountRecord> account;
    std::optional<ZorvUserInfo> profile;

    // The account's creation time in local time as "2024-3-5 9:5"; empty without an account.
    QString createTime() const;
    // The avatar address: from the profile's picture, else the account's image, else empty.
    QString userIcon() const;
    // The nickname, else the user name, else empty.
    QString displayName() const;
    // The display name, or "未设置昵称" when it is empty.
    QString titleName() const;
    QString email() const;
    QString signature() const;

    // Set by the profile dialog, which closes when the user signs out there.
    bool closesOnSignOut = false;

    void onInitState(QWidget *context, ui::MvcView *view) override;
    QCoro::Task<> fetchInfo();
    // Has a reset code mailed to the account's address and opens "/resetPassword" with it.
    QCoro::Task<> initiatePasswordChange();
    // Signs out, drops the cached page controllers and opens "/login".
    QCoro::Task<> logout();
};

} // namespace zorv
