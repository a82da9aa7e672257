#pragma once
// The reset page of "/resetPassword": the mailed code and a new password; the
// e-mail comes with the route and must be there.
#include "features/account/ui/account_form.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>

namespace zorv {

class DesktopAuthPrimaryButton;
struct RouteState;

class ResetPasswordController : public ui::MvcContextController {
    Q_OBJECT
public:
    explicit ResetPasswordController(std::optional<QString> email, QObject *parent = nullptr);
    AccountTextRef code = makeAccountText();
    AccountTextRef password = makeAccountText();
    std::optional<QString> email;
    bool busy = false;
    // Resets the password with the code and the new password, both as typed.
    QCoro::Task<> verify();
};

class ResetPasswordPage : public ui::MvcView {
    Q_OBJECT
public:
    explicit ResetPasswordPage(ResetPasswordController *controller, QWidget *parent = nullptr);
    ResetPasswordController *resetController() const;
    AccountField *codeField() const { return _code; }
    AccountField *passwordField() const { return _password; }
    DesktopAuthPrimaryButton *resetButton() const { return _button; }
    static QWidget *buildRoute(QWidget *context, const RouteState &state);

protected:
    void build() override;

private:
    AccountField *_code;
    AccountField *_password;
    DesktopAuthPrimaryButton *_button;
};

} // namespace zorv
