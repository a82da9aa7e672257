#pragma once
// The phone's account pages: sign in ("/mobile/login"), create an account ("/mobile/sign"),
// confirm it with the mailed code ("/mobile/verify"), ask for a reset code
// ("/mobile/forgotPassword") and set a new password ("/mobile/resetPassword"). Each submit runs
// one at a time (the busy flag), e-mail addresses are trimmed, and a sign-in runs on a session
// built aside that becomes the current one only when the server lets the user in.
#include "features/account/ui/account_form.h"
#include "zorv_ui/mvc_controller.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace zorv {

class AccountField;
class AccountTermsRow;
class DesktopAuthPrimaryButton;
class DesktopButton;
class MobileKitText;

// The state every page's form shares: one submit at a time.
class MobileAuthController : public ui::MvcContextController {
    Q_OBJECT
public:
    using MvcContextController::MvcContextController;
    bool busy = false;

protected:
    // Sets busy and refreshes; false (nothing happens) while a submit runs.
    bool begin();
    void end();
    bool shown() const { return isActive && context; }
};

// The sign-in and sign-up forms: e-mail, password and the ticked terms, which a rebuilt route's
// new controller takes over.
class MobileCredentialsController : public MobileAuthController, public ui::MvcMixin {
    Q_OBJECT
public:
    using MobileAuthController::MobileAuthController;
    AccountTextRef email = makeAccountText();
    AccountTextRef password = makeAccountText();
    bool agreement = false;

    void updateAgreement(bool value);
    void onReplace(QWidget *context, ui::MvcController *previous) override;

protected:
    // The tests before a call, in order (terms, e-mail trimmed, password as typed): the trimmed
    // address, or none after the toast that says what is missing.
    std::optional<QString> checkedAddress(const QString &noEmailToast) const;
};

class MobileLoginController : public MobileCredentialsController {
    Q_OBJECT
public:
    explicit MobileLoginController(bool createSpace = false, QObject *parent = nullptr);
    bool createSpace = false;

    QCoro::Task<> login();
    void onReplace(QWidget *context, ui::MvcController *previous) override;
};

class MobileSignInController : public MobileCredentialsController {
    Q_OBJECT
public:
    using MobileCredentialsController::MobileCredentialsController;

    QCoro::Task<> signIn();
};

class MobileVerifyController : public MobileAuthController {
    Q_OBJECT
public:
    explicit MobileVerifyController(QString email = {}, QObject *parent = nullptr);
    QString email;
    AccountTextRef code = makeAccountText();

    QCoro::Task<> verify();
    // Asks for a new code; not guarded: every tap sends a request.
    QCoro::Task<> resendCode();
};

class MobileForgotPassController : public MobileAuthController {
    Q_OBJECT
public:
    using MobileAuthController::MobileAuthController;
    AccountTextRef email = makeAccountText();

    QCoro::Task<> initiatePasswordReset();
};

class MobileResetPasswordController : public MobileAuthController {
    Q_OBJECT
public:
    using MobileAuthController::MobileAuthController;
    std::optional<QString> email;
    AccountTextRef code = makeAccountText();
    AccountTextRef password = makeAccountText();

    QCoro::Task<> verify();
};

// The pages. Each shows its form over the page background and follows its controller.

// The sign-in and sign-up pages: the e-mail and password fields, the terms and the submit
// button, bound to the controller's form.
class MobileCredentialsPage : public ui::MvcView {
    Q_OBJECT
public:
    MobileCredentialsController *credentialsController() const;
    AccountField *emailField() const { return _email; }
    AccountField *passwordField() const { return _password; }
    AccountTermsRow *terms() const { return _terms; }

protected:
    MobileCredentialsPage(MobileCredentialsController *controller, QWidget *parent);
    // The two fields, named `name` + "Email" and `name` + "Password".
    void addCredentialFields(QVBoxLayout *box, const QString &name, const QString &passwordHint);
    // The terms row and 20 below it the submit button; Enter in the e-mail field goes on to the
    // password, Enter there submits.
    void addTermsAndSubmit(QVBoxLayout *box, const QString &label, const QString &buttonName, std::function<void()> submit);
    void build() override;
    AccountField *_email = nullptr;
    AccountField *_password = nullptr;
    AccountTermsRow *_terms = nullptr;
    DesktopAuthPrimaryButton *_button = nullptr;
};

class MobileLoginPage : public MobileCredentialsPage {
    Q_OBJECT
public:
    explicit MobileLoginPage(MobileLoginController *controller, QWidget *parent = nullptr);
    MobileLoginController *loginController() const;
    DesktopAuthPrimaryButton *loginButton() const { return _button; }
    DesktopButton *themeSwitch() const { return _theme; }
    MobileKitText *serverText() const { return _server; }
    QWidget *forgotLink() const { return _forgot; }
    QWidget *signUpLink() const { return _signUp; }

private:
    DesktopButton *_theme;
    MobileKitText *_server;
    QWidget *_forgot;
    QWidget *_signUp;
};

class MobileSignInPage : public MobileCredentialsPage {
    Q_OBJECT
public:
    explicit MobileSignInPage(MobileSignInController *controller, QWidget *parent = nullptr);
    MobileSignInController *signInController() const;
    DesktopAuthPrimaryButton *createButton() const { return _button; }
    QWidget *loginLink() const { return _login; }
    void pressCreate();

private:
    QWidget *_login;
};

class MobileVerifyPage : public ui::MvcView {
    Q_OBJECT
public:
    explicit MobileVerifyPage(MobileVerifyController *controller, QWidget *parent = nullptr);
    MobileVerifyController *verifyController() const;
    AccountField *codeField() const { return _code; }
    DesktopAuthPrimaryButton *verifyButton() const { return _button; }
    MobileKitText *sentTo() const { return _sentTo; }
    QWidget *resendLink() const { return _resend; }
    QWidget *loginLink() const { return _login; }
    DesktopButton *themeSwitch() const { return _theme; }

protected:
    void build() override;

private:
    AccountField *_code;
    DesktopAuthPrimaryButton *_button;
    MobileKitText *_sentTo;
    QWidget *_resend;
    QWidget *_login;
    DesktopButton *_theme;
};

class MobileForgotPassPage : public ui::MvcView {
    Q_OBJECT
public:
    explicit MobileForgotPassPage(MobileForgotPassController *controller, QWidget *parent = nullptr);
    MobileForgotPassController *forgotController() const;
    AccountField *emailField() const { return _email; }
    DesktopAuthPrimaryButton *sendButton() const { return _button; }
    QWidget *loginLink() const { return _login; }

protected:
    void build() override;

private:
    AccountField *_email;
    DesktopAuthPrimaryButton *_button;
    QWidget *_login;
};

class MobileResetPasswordPage : public ui::MvcView {
    Q_OBJECT
public:
    explicit MobileResetPasswordPage(MobileResetPasswordController *controller, QWidget *parent = nullptr);
    MobileResetPasswordController *resetController() const;
    QWidget *emailBox() const { return _emailBox; }
    AccountField *codeField() const { return _code; }
    AccountField *passwordField() const { return _password; }
    DesktopAuthPrimaryButton *resetButton() const { return _button; }
    QWidget *loginLink() const { return _login; }

protected:
    void build() override;

private:
    QWidget *_emailBox;
    AccountField *_code;
    AccountField *_password;
    DesktopAuthPrimaryButton *_button;
    QWidget *_login;
};

// The builders of the five routes.
void installMobileLoginRoutes();

} // namespace zorv
