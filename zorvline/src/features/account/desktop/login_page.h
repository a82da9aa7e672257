#pragma once
// The sign-in page of "/login": the server it signs in to, e-mail and
// password, the terms and the way to sign-up. Signing in runs on a session
// built aside; only a successful sign-in makes it the current one.
#include "features/account/ui/account_form.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>

namespace zorv {

class AccountField;
class AccountTermsRow;
class DesktopAuthPrimaryButton;
struct RouteState;

// The login record both sign-in screens store: {"email": the trimmed e-mail, "loginTime": the
// local date and time in ISO-8601 with milliseconds and no zone}.
QCoro::Task<> saveAccountLoginInfo(QString email);

class LoginController : public ui::MvcContextController, public ui::MvcMixin {
    Q_OBJECT
public:
    explicit LoginController(QObject *parent = nullptr);

    AccountTextRef email = makeAccountText();
    AccountTextRef password = makeAccountText();
    bool busy = false;
    bool acceptedTerms = false;

    QCoro::Task<> login();
    void updateAgreement(std::optional<bool> value);
    void onReplace(QWidget *context, ui::MvcController *previous) override;
};

class LoginPage : public ui::MvcView {
    Q_OBJECT
public:
    explicit LoginPage(LoginController *controller, QWidget *parent = nullptr);
    LoginController *loginController() const;

    AccountField *emailField() const { return _email; }
    AccountField *passwordField() const { return _password; }
    DesktopAuthPrimaryButton *loginButton() const { return _button; }
    AccountTermsRow *terms() const { return _terms; }
    QWidget *signUpLink() const { return _signUp; }

    // "/login": the page in the desktop frame with its title bar.
    static QWidget *buildRoute(QWidget *context, const RouteState &state);

protected:
    void build() override;

private:
    AccountField *_email;
    AccountField *_password;
    DesktopAuthPrimaryButton *_button;
    AccountTermsRow *_terms;
    QWidget *_signUp;
};

} // namespace zorv
