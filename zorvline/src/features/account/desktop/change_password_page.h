#pragma once
// The password change of the profile dialog, in two steps on the signed-in
// account's e-mail: have a code mailed, then the code and the new password.
// The new password is sent as typed, and the length rule counts what is sent.
#include "features/account/ui/account_form.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>

namespace zorv {

class AccountButtonRow;
class DesktopText;

class ChangePasswordController : public ui::MvcContextController {
    Q_OBJECT
public:
    using MvcContextController::MvcContextController;

    QString email;
    int step = 1;
    AccountTextRef codeController;
    AccountTextRef passwordController;
    // The step-2 form's validation (set by the view).
    std::function<bool()> validateForm;

    void onInitState(QWidget *context, ui::MvcView *view) override;
    void setStep(int value);
    void setLoading(bool value);
    QCoro::Task<bool> sendVerificationCode();
    QCoro::Task<bool> resetPassword();
    static std::optional<QString> validateCode(const std::optional<QString> &value);
    static std::optional<QString> validatePassword(const std::optional<QString> &value);
};

class ChangePasswordPage : public ui::MvcView {
    Q_OBJECT
public:
    explicit ChangePasswordPage(ChangePasswordController *controller, QWidget *parent = nullptr);
    ChangePasswordController *passwordController() const;

    QWidget *step1() const { return _step1; }
    QWidget *step2() const { return _step2; }
    DesktopText *step1Accent() const { return _accent; }
    DesktopText *step2Subtitle() const { return _subtitle2; }
    AccountButtonRow *step1Buttons() const { return _buttons1; }
    AccountButtonRow *step2Buttons() const { return _buttons2; }
    AccountField *codeField() const { return _code; }
    AccountField *passwordField() const { return _password; }

protected:
    void build() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *_pages;
    QWidget *_step1;
    QWidget *_step2;
    DesktopText *_accent = nullptr;
    DesktopText *_subtitle2 = nullptr;
    AccountButtonRow *_buttons1;
    AccountButtonRow *_buttons2;
    AccountField *_code;
    AccountField *_password;
};

} // namespace zorv
