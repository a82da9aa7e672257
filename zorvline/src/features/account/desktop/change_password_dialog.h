#pragma once
// The profile page's password change: it tells where the code goes, has the
// reset code mailed (the profile controller's initiatePasswordChange) and closes.
#include <QPointer>
#include <QWidget>

namespace zorv {

class AccountButtonRow;
class UserInfoController;

class ChangePasswordDialog : public QWidget {
    Q_OBJECT
public:
    explicit ChangePasswordDialog(UserInfoController *controller, QWidget *parent = nullptr);
    AccountButtonRow *buttons() const { return _buttons; }
    bool isSending() const { return _sending; }
    void send();

private:
    QPointer<UserInfoController> _controller;
    AccountButtonRow *_buttons;
    bool _sending = false;
};

} // namespace zorv
