#pragma once
// The forgotten-password page of "/forgotPassword": the account's e-mail,
// then a reset code is mailed and "/resetPassword" opens with the e-mail.
#include "features/account/ui/account_form.h"
#include "features/account/ui/account_session.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>

namespace zorv {

class DesktopAuthPrimaryButton;
struct RouteState;

class ForgotPassController : public AccountBusyController {
    Q_OBJECT
public:
    using AccountBusyController::AccountBusyController;
    AccountTextRef email = makeAccountText();
    // Asks for a reset code for the e-mail (trimmed).
    QCoro::Task<> initiatePasswordReset();
};

class ForgotPassPage : public ui::MvcView {
    Q_OBJECT
public:
    explicit ForgotPassPage(ForgotPassController *controller, QWidget *parent = nullptr);
    ForgotPassController *forgotController() const;
    AccountField *emailField() const { return _email; }
    DesktopAuthPrimaryButton *sendButton() const { return _button; }
    static QWidget *buildRoute(QWidget *context, const RouteState &state);

protected:
    void build() override;

private:
    AccountField *_email;
    DesktopAuthPrimaryButton *_button;
};

} // namespace zorv
