#pragma once
// The profile page of "/user/info": avatar, name, e-mail, the account's rows,
// the password change and sign-out; a wide layout above 1200 px of width and
// a normal one up to it. Without a signed-in account it leads to the sign-in page.
#include "zorv_ui/mvc_view.h"

namespace zorv {

class AccountAvatar;
class AccountInfoRow;
class DesktopButton;
class DesktopText;
class UserInfoController;
struct RouteState;

class UserInfoPage : public ui::MvcView {
    Q_OBJECT
public:
    static constexpr int kWideAbove = 1200;

    explicit UserInfoPage(UserInfoController *controller, QWidget *parent = nullptr);
    UserInfoController *infoController() const;

    // The widgets of one layout.
    struct Layout {
        QWidget *root = nullptr;
        AccountAvatar *avatar = nullptr;
        DesktopText *name = nullptr;
        DesktopText *email = nullptr;
        AccountInfoRow *userName = nullptr;
        AccountInfoRow *emailRow = nullptr;
        AccountInfoRow *created = nullptr;
        QWidget *changePassword = nullptr;
        DesktopButton *logout = nullptr;
    };
    bool isWide() const { return _wide; }
    const Layout &shownLayout() const { return _wide ? _wideLayout : _normal; }
    QWidget *body() const { return _body; }
    // Shown once the page found no signed-in account: "未登录" and the way to sign in.
    QWidget *signedOutState() const { return _signedOut; }

    // The sign-out question; "确定退出" closes it and starts the sign-out.
    void confirmLogout();
    void showChangePasswordDialog();

    static QWidget *buildRoute(QWidget *context, const RouteState &state);

protected:
    void build() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Layout makeLayout(bool wide);
    void chooseLayout();
    QWidget *_body;
    Layout _normal;
    Layout _wideLayout;
    QWidget *_signedOut = nullptr;
    bool _wide = false;
};

} // namespace zorv
