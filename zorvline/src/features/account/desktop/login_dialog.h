#pragma once
// The modal login dialog (the space wizard opens it when the maker's server is
// chosen while nobody is signed in). Its sign-in runs on a session built
// aside, like the page's: a refused attempt leaves the signed-in account as it was.
#include "features/account/ui/account_form.h"
#include "kit/desktop/desktop_dialog.h"

#include <QCoro/QCoroTask>
#include <QObject>

namespace zorv {

class AccountField;
class DesktopButton;

class LoginDialogController : public QObject {
    Q_OBJECT
public:
    explicit LoginDialogController(QObject *parent = nullptr);

    AccountTextRef email = makeAccountText();
    AccountTextRef password = makeAccountText();
    bool busy = false;
    // Where the toasts go.
    QPointer<QWidget> context;

    static std::optional<QString> currentEmail();
    // True when the user is now signed in.
    QCoro::Task<bool> login();
};

class LoginDialog : public QWidget {
    Q_OBJECT
public:
    explicit LoginDialog(LoginDialogController *controller, QWidget *parent = nullptr);
    LoginDialogController *controller() const { return _controller; }
    AccountField *emailField() const { return _email; }
    AccountField *passwordField() const { return _password; }
    DesktopButton *loginButton() const { return _login; }
    DesktopButton *cancelButton() const { return _cancel; }
    // Starts a sign-in; the dialog closes itself when it succeeds.
    void pressLogin();
    // Shows the button as the controller's busy flag says.
    void syncButton();

    DesktopDialogFrame *frame() const { return _frame; }

private:
    LoginDialogController *_controller;
    DesktopDialogFrame *_frame = nullptr;
    AccountField *_email = nullptr;
    AccountField *_password = nullptr;
    DesktopButton *_login = nullptr;
    DesktopButton *_cancel = nullptr;
    QWidget *_ring = nullptr;
};

// Opens the dialog over the context and returns at once.
void showLoginDialog(QWidget *context);

} // namespace zorv
