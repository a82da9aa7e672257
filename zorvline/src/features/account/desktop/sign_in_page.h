#pragma once
// The sign-up page of "/sign" (its class names say sign-in, it creates an
// account): e-mail, password, the terms, then the account request, whose
// success leads to "/verify" with the e-mail.
#include "features/account/ui/account_form.h"
#include "features/account/ui/account_session.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>

namespace zorv {

class DesktopAuthPrimaryButton;
struct RouteState;

class SignInController : public AccountBusyController, public ui::MvcMixin {
    Q_OBJECT
public:
    using AccountBusyController::AccountBusyController;

    AccountTextRef email = makeAccountText();
    AccountTextRef password = makeAccountText();
    bool acceptedTerms = false;

    // Sends the account request with the e-mail (trimmed) as user name and e-mail.
    QCoro::Task<> signIn();
    void updateAgreement(std::optional<bool> value);
    void onReplace(QWidget *context, ui::MvcController *previous) override;
};

class SignInPage : public ui::MvcView {
    Q_OBJECT
public:
    explicit SignInPage(SignInController *controller, QWidget *parent = nullptr);
    SignInController *signInController() const;
    AccountField *emailField() const { return _email; }
    AccountField *passwordField() const { return _password; }
    AccountTermsRow *terms() const { return _terms; }
    DesktopAuthPrimaryButton *createButton() const { return _button; }
    static QWidget *buildRoute(QWidget *context, const RouteState &state);

protected:
    void build() override;

private:
    void pressCreate();
    AccountField *_email;
    AccountField *_password;
    AccountTermsRow *_terms;
    DesktopAuthPrimaryButton *_button;
};

} // namespace zorv
