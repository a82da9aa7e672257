#pragma once
// The phone's change-password dialog: step 1 has a code mailed to the account's address,
// step 2 takes the code and the new password. The calls carry no key of the session, so the
// signed-in account stays current whatever the server answers.
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace zorv {

class AccountField;
class DesktopAuthPrimaryButton;
class DesktopButton;
class MobileKitText;

class MobileChangePasswordDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 400;
    static constexpr int kMaxHeight = 580;
    // `email`: the signed-in account's address, none without one; toasts go to `toastContext`.
    MobileChangePasswordDialog(std::optional<QString> email, QPointer<QWidget> toastContext, QWidget *parent = nullptr);

    int step() const { return _step; }
    bool loading() const { return _loading; }
    const std::optional<QString> &email() const { return _email; }

    static std::optional<QString> validateCode(const std::optional<QString> &value);
    // Counts the password as typed: it is sent as typed.
    static std::optional<QString> validatePassword(const std::optional<QString> &value);

    QCoro::Task<> sendVerificationCode();
    QCoro::Task<> resetPassword();
    void setStep(int step);

    AccountField *codeField() const { return _code; }
    AccountField *passwordField() const { return _password; }
    DesktopAuthPrimaryButton *sendButton() const { return _send; }
    DesktopAuthPrimaryButton *confirmButton() const { return _confirm; }
    DesktopButton *backButton() const { return _back; }
    DesktopButton *closeButton() const { return _close; }
    DesktopButton *cancelButton() const { return _cancel; }
    MobileKitText *addressText() const { return _address; }
    QWidget *stepView(int step) const { return step == 1 ? _step1 : _step2; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setLoading(bool loading);
    void closeSelf();
    std::optional<QString> _email;
    QPointer<QWidget> _toastContext;
    int _step = 1;
    bool _loading = false;
    QWidget *_step1;
    QWidget *_step2;
    AccountField *_code;
    AccountField *_password;
    DesktopAuthPrimaryButton *_send;
    DesktopAuthPrimaryButton *_confirm;
    DesktopButton *_back;
    DesktopButton *_close;
    DesktopButton *_cancel;
    MobileKitText *_address;
    MobileKitText *_title;
};

// Opens the dialog over the context for the signed-in account; ends when it closes.
QCoro::Task<> showMobileChangePasswordDialog(QWidget *context);

} // namespace zorv
