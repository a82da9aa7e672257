/*
 * Builds a one-button dialog that asks the profile controller to start the password change, then
 * closes itself. A press runs send(), which marks the dialog busy and hands the wait to a detached
 * coroutine. That coroutine shows a toast on failure and closes the dialog after either outcome.
 */
#include "features/account/desktop/change_password_dialog.h"
#include "moc_change_password_dialog.cpp"

#include "features/account/ui/account_form.h"
#include "features/account/ui/account_session.h"
#include "features/account/desktop/user_info_controller.h"
#include "kit/desktop/desktop_auth.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_text.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QVBoxLayout>

namespace zorv {

// The controller must not be null here, because its email is read at once for the note; only later
// may it disappear.
ChangePasswordDialog::ChangePasswordDialog(UserInfoController *controller, QWidget *parent)
    : QWidget(parent), _controller(controller) {
    setObjectName(QStringLiteral("ChangePasswordDialog"));
    auto *content = new QWidget;
    auto *box = new QVBoxLayout(content);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(14);
    box->addWidget(accountNote(QStringLiteral("我们将发送验证码到您的邮箱 ") + controller->email(), false));
    box->addWidget(new DesktopAuthInfoBox(
        accountNote(QStringLiteral("收到验证码后，请在重置密码页面输入验证码和新密码完成修改。")), QStringLiteral("info"), true));
    QPointer<ChangePasswordDialog> self(this);
    _buttons = AccountButtonRow::forDialog(this, QStringLiteral("发送验证码"), [self] {
        if (self)
            self->send();
    });
    DesktopDialogFrameSettings s;
    s.title = QStringLiteral("修改密码");
    s.icon = QStringLiteral("rotate-ccw-key");
    s.width = 500;
    s.content = content;
    s.actions = {_buttons};
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new DesktopDialogFrame(s));
}

void ChangePasswordDialog::send() {
    if (_sending || !_controller)
        return;
    // Never set back to false: one dialog makes one request, and it closes whether that succeeds
    // or throws.
    _sending = true;
    _buttons->setBusy(true);
    // The lambda captures nothing. Both pointers are parameters, so they live in the coroutine's
    // frame and stay valid after send() has returned.
    auto run = [](QPointer<ChangePasswordDialog> self, QPointer<UserInfoController> controller) -> QCoro::Task<> {
        try {
            co_await controller->initiatePasswordChange();
        } catch (...) {
            accountToast(self, QStringLiteral("发送验证码失败：") + describeException(std::current_exception()).text);
        }
        // The dialog may have been destroyed during the wait.
        if (self)
            closeDesktopDialog(self);
    };
    fireAndForget(run(QPointer<ChangePasswordDialog>(this), _controller));
}

} // namespace zorv
