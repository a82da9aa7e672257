#pragma once
// The account popup of the title bar: who is signed in (or the way to sign
// in), the light/dark switch, the profile and the space pages, and sign-out
// behind a confirmation. The sign-out outlives the popup: it runs against the
// window once the popup has closed.
#include "zorv_ui/mvc_view.h"
#include "zorvline_client/records/common_records.h"
#include "zorvline_client/session_manager.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <optional>

namespace zorv {

class AccountAvatar;
class AccountSwitch;
class DesktopText;
class LucideIcon;

class UserPopupController : public ui::MvcContextController, public ui::MvcMixin {
    Q_OBJECT
public:
    explicit UserPopupController(QObject *parent = nullptr);
    ~UserPopupController() override;

    std::optional<AccountRecord> account;
    std::optional<ZorvUserInfo> profile;
    bool dark = false;
    // The view the popup hangs from (the title bar's account button).
    QPointer<QWidget> anchor;

    // Someone is signed in, as the user service says now.
    static bool isLoggedIn();
    // The avatar address, none when there is no account.
    std::optional<QString> userIcon() const;
    // The name line: the nickname, else the user name, else "未设置昵称"; "未登录" when signed out.
    QString nameLine() const;

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;
    void onDispose() override;

    QCoro::Task<> loadUserData();
    QCoro::Task<> toggleDarkMode(bool value);

private:
    void addThemeListener();
    void removeThemeListener();
    std::optional<std::uint64_t> _themeListener;
};

class UserPopupView : public ui::MvcView {
    Q_OBJECT
public:
    static constexpr double kAreaWidth = 380;
    static constexpr double kAreaHeight = 460;
    static constexpr double kPanelWidth = 320;
    static constexpr double kPanelHeight = 380;

    explicit UserPopupView(UserPopupController *controller, QWidget *parent = nullptr);
    UserPopupController *popupController() const;

    // Opens the popup hanging from the context (the title bar's account button) and returns.
    static void show(QWidget *context);
    // The sign-out confirmation, then the sign-out (after the popup has closed).
    static QCoro::Task<> confirmLogout(QPointer<QWidget> anchor);

    QWidget *userCard() const { return _card; }
    AccountAvatar *avatar() const { return _avatar; }
    DesktopText *nameText() const { return _name; }
    DesktopText *emailText() const { return _email; }
    AccountSwitch *themeSwitch() const { return _switch; }
    DesktopText *themeText() const { return _themeText; }
    LucideIcon *themeIcon() const { return _themeIcon; }
    QWidget *userInfoRow() const { return _userInfo; }
    QWidget *spaceRow() const { return _spaces; }
    QWidget *logoutRow() const { return _logout; }
    QWidget *progress() const { return _progress; }
    QWidget *themeCard() const { return _themeCard; }

protected:
    void build() override;

private:
    void close();
    QPointer<QWidget> anchor() const;
    QWidget *_content;
    QWidget *_progress;
    QWidget *_card;
    AccountAvatar *_avatar;
    DesktopText *_name;
    DesktopText *_email;
    LucideIcon *_themeIcon;
    DesktopText *_themeText;
    AccountSwitch *_switch;
    QWidget *_userInfo;
    QWidget *_spaces;
    QWidget *_logout;
    QWidget *_logoutLine;
    QWidget *_themeCard;
};

} // namespace zorv
