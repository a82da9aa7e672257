#pragma once
// The profile dialog: avatar (it opens the avatar dialog), name and
// signature, the account's rows with "编辑", the password change and
// sign-out. Saving in the edit or avatar dialog fetches the profile again.
#include "zorv_ui/mvc_view.h"

namespace zorv {

class AccountAvatar;
class AccountInfoRow;
class DesktopButton;
class DesktopDialogFrame;
class DesktopText;
class UserInfoController;

class UserInfoContent : public ui::MvcView {
    Q_OBJECT
public:
    explicit UserInfoContent(UserInfoController *controller, QWidget *parent = nullptr);
    UserInfoController *infoController() const;

    AccountAvatar *avatar() const { return _avatar; }
    DesktopText *name() const { return _name; }
    DesktopText *signature() const { return _signature; }
    AccountInfoRow *nicknameRow() const { return _nickname; }
    AccountInfoRow *emailRow() const { return _email; }
    AccountInfoRow *signatureRow() const { return _signatureRow; }
    AccountInfoRow *createdRow() const { return _created; }
    DesktopButton *editButton() const { return _edit; }
    QWidget *changePassword() const { return _changePassword; }
    DesktopButton *logoutButton() const { return _logout; }

    void showEditInfoDialog();
    void showChangeAvatarDialog();
    void showChangePasswordDialog();
    void handleLogout();

protected:
    void build() override;

private:
    AccountAvatar *_avatar;
    DesktopText *_name;
    DesktopText *_signature;
    AccountInfoRow *_nickname;
    AccountInfoRow *_email;
    AccountInfoRow *_signatureRow;
    AccountInfoRow *_created;
    DesktopButton *_edit;
    QWidget *_changePassword;
    DesktopButton *_logout;
};

class UserInfoDialog : public QWidget {
    Q_OBJECT
public:
    explicit UserInfoDialog(QWidget *parent = nullptr);
    UserInfoController *controller() const { return _controller; }
    UserInfoContent *content() const { return _content; }
    DesktopDialogFrame *frame() const { return _frame; }

    // Opens the dialog (modal) over the context and returns at once.
    static void open(QWidget *context);

private:
    UserInfoController *_controller;
    UserInfoContent *_content;
    DesktopDialogFrame *_frame;
};

} // namespace zorv
