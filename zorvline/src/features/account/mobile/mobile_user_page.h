#pragma once
// The phone user page (the 我的 tab and "/mobile/user/info"): who is signed in, three counts
// of the current space, the entries to the other pages, the avatar change, the password
// change and signing out. Signed out it offers the sign-in; in the local-only mode "退出系统".
#include "features/account/desktop/change_avatar_page.h"
#include "zorv_ui/mvc_controller.h"
#include "zorv_ui/mvc_view.h"
#include "zorvline_client/records/common_records.h"
#include "zorvline_client/records/protocol_records.h"
#include "zorvline_client/session_manager.h"

#include <QCoro/QCoroTask>
#include <QPointer>

class QScrollArea;

#include <functional>
#include <optional>

namespace zorv {

class AccountAvatar;
class MobileKitText;
class MobileTouchScroll;

// Where the page's three counts come from (the current space's services unless replaced).
struct MobileUserCounts {
    std::function<QCoro::Task<ZorvResponse>()> notes;
    std::function<QCoro::Task<ZorvResponse>()> docs;
    std::function<QCoro::Task<int>()> sessions;
    static MobileUserCounts &current();
    static MobileUserCounts standard();
};

class MobileUserController : public ui::MvcContextController {
    Q_OBJECT
public:
    explicit MobileUserController(QObject *parent = nullptr);

    std::optional<AccountRecord> accountInfo;
    std::optional<ZorvUserInfo> profile;
    std::optional<QString> noteCount;
    std::optional<QString> docCount;
    std::optional<QString> sessionCount;

    // Picking and cropping the new avatar (the system's unless replaced).
    AvatarImagePicker::Pick imagePicker;
    AvatarCropper cropper;

    // The user service's session has a signed-in user (read at every build).
    bool isLoggedIn() const;
    bool isLocalModeNotLoggedIn() const;
    // The avatar address: asset host + "user_" + id + "/avatar/" + the profile's file name, else
    // the account's image address; none without an account record.
    std::optional<QString> userIcon() const;
    // "yyyy-MM-dd" of the account's creation, local time.
    std::optional<QString> createTime() const;
    // The nickname, else the user name, else none.
    std::optional<QString> displayName() const;

    void onInitState(QWidget *context, ui::MvcView *view) override;
    void onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) override;

    QCoro::Task<> refresh();
    QCoro::Task<> fetchStats();
    // The server's sign-out (its failure does not stop the rest), the login record and the cached
    // controllers cleared, then "/login" in place of the whole navigation.
    QCoro::Task<> handleLogout();
    // Uploads PNG bytes as the avatar and refreshes; true when the server took it.
    QCoro::Task<bool> updateAvatar(QByteArray png);
    // Picks, crops and uploads a new avatar; "图片处理失败：" when the picture cannot be used.
    QCoro::Task<> pickAvatar(AvatarImagePicker::Source source);

    // Refreshes started, and those that have ended with the controller still there.
    int refreshCount() const { return _refreshes; }
    int refreshesEnded() const { return _refreshesEnded; }

private:
    int _refreshes = 0;
    int _refreshesEnded = 0;
};

class MobileUserPage : public ui::MvcView {
    Q_OBJECT
public:
    explicit MobileUserPage(MobileUserController *controller, QWidget *parent = nullptr);
    MobileUserController *userController() const;

    AccountAvatar *avatar() const { return _avatar; }
    MobileKitText *avatarInitial() const { return _initial; }
    MobileKitText *nameText() const { return _name; }
    MobileKitText *hintText() const { return _hint; }
    // The count boxes' numbers: notes, documents, sessions.
    QList<MobileKitText *> countTexts() const { return _counts; }
    // A row by its title ("登录", "用户名", "退出系统"…), null when not shown.
    QWidget *row(const QString &title) const;
    // The value shown by an information row.
    QString infoValue(const QString &label) const;
    QWidget *settingsButton() const { return _settings; }
    QWidget *aboutBadge() const { return _aboutBadge; }
    MobileTouchScroll *pullToRefresh() const { return _pull; }

    void showLogoutConfirmDialog();
    void showExitSystemDialog();
    void showChangePasswordDialog();
    void showAvatarSourceDialog();

protected:
    void build() override;

private:
    QWidget *actionItem(const QString &icon, const QString &title, bool danger, std::function<void()> onTap,
                        bool showBadge = false, const QString &subtitle = QString());
    QWidget *infoItem(const QString &icon, const QString &label, const QString &value);

    AccountAvatar *_avatar = nullptr;
    MobileKitText *_initial = nullptr;
    MobileKitText *_name = nullptr;
    MobileKitText *_hint = nullptr;
    QList<MobileKitText *> _counts;
    QMap<QString, QPointer<QWidget>> _rows;
    QMap<QString, QString> _infoValues;
    QWidget *_settings = nullptr;
    QWidget *_aboutBadge = nullptr;
    QScrollArea *_scroll = nullptr;
    MobileTouchScroll *_pull = nullptr;
};

// The builders of "/mobile/user/info", "/mobile/user/editProfile", "/mobile/user/welcome" and the
// five sign-in routes; also the main page's 我的 tab.
void installMobileUserRoutes();
// The phone account pages as screenshot components (screenshot mode only).
void registerMobileUserComponents();

} // namespace zorv
