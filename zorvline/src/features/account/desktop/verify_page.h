#pragma once
// The verification page of "/verify": the code mailed for a requested account
// validates it; success leads to "/login". A refused code is said in a toast,
// and the button is busy while a validation runs.
#include "features/account/ui/account_form.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>

namespace zorv {

class DesktopAuthPrimaryButton;
struct RouteState;

class VerifyController : public ui::MvcContextController {
    Q_OBJECT
public:
    explicit VerifyController(QString email, QObject *parent = nullptr);

    const QString email;
    AccountTextRef code = makeAccountText();

    // Validates the account with the e-mail and the code as typed.
    QCoro::Task<> verify();
    // "没有收到验证码？重新发送": the server offers no resend; one console line.
    void resendCode();
};

class VerifyPage : public ui::MvcView {
    Q_OBJECT
public:
    explicit VerifyPage(VerifyController *controller, QWidget *parent = nullptr);
    VerifyController *verifyController() const;
    AccountField *codeField() const { return _code; }
    DesktopAuthPrimaryButton *verifyButton() const { return _button; }
    QWidget *resendLink() const { return _resend; }
    static QWidget *buildRoute(QWidget *context, const RouteState &state);

protected:
    void build() override;

private:
    AccountField *_code;
    DesktopAuthPrimaryButton *_button;
    QWidget *_resend;
};

} // namespace zorv
