/*
 * Collects an e-mail address and asks for a password reset code. Pressing Enter in the field and
 * pressing the button run the same closure, which starts the controller's coroutine. That
 * coroutine hands the address, the request to make and the texts to a shared helper that carries
 * out the exchange. The build step carries the controller's text and busy flag into widgets that
 * the constructor has already made.
 */
#include "features/account/desktop/forgot_pass_page.h"
#include "moc_forgot_pass_page.cpp"

#include "core/route/routes.h"
#include "features/account/ui/account_session.h"
#include "features/account/desktop/user_pages.h"
#include "kit/desktop/desktop_auth.h"
#include "kit/desktop/desktop_text.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QPointer>
#include <QVBoxLayout>

namespace zorv {

QCoro::Task<> ForgotPassController::initiatePasswordReset() {
    auto request = [](QString address) { return AccountSession::startPasswordReset(address); };
    // The values are positional: a notice that the code was sent, the route to follow, the failure
    // text, and a failure prefix ending in a colon so that an error description can be appended.
    const AccountEmailRequest texts{QStringLiteral("验证码已发送到您的邮箱，请查收"), QStringLiteral("/resetPassword"),
                                    QStringLiteral("发送验证码失败，请检查邮箱是否正确"), QStringLiteral("发送验证码失败：")};
    // Awaiting here, instead of returning the helper's task, keeps the request and the texts alive
    // in this coroutine's frame until the helper is done.
    co_await runAccountEmailRequest(QPointer<AccountBusyController>(this), email->text, request, texts);
}

ForgotPassPage::ForgotPassPage(ForgotPassController *controller, QWidget *parent) : MvcView(controller, parent) {
    setObjectName(QStringLiteral("ForgotPassPage"));
    auto *column = new QWidget;
    QVBoxLayout *box = accountFormColumn(column);
    box->addWidget(new DesktopAuthHeader({QStringLiteral("忘记密码"), QStringLiteral("请输入您的邮箱地址以重置密码。"),
                                          QStringLiteral("lock"), nullptr, false}));
    box->addSpacing(24);
    _email = new AccountField({QStringLiteral("请输入您的邮箱地址"), QStringLiteral("mail"), false, false, true});
    _email->setObjectName(QStringLiteral("ForgotEmail"));
    addAccountField(box, QStringLiteral("邮箱地址"), _email);
    QPointer<ForgotPassPage> self(this);
    auto send = [self] {
        if (self && self->forgotController())
            fireAndForget(self->forgotController()->initiatePasswordReset());
    };
    connect(_email, &DesktopTextField::submitted, this, send);
    box->addSpacing(8);
    _button = new DesktopAuthPrimaryButton({QStringLiteral("发送重置链接"), send});
    _button->setObjectName(QStringLiteral("ForgotSend"));
    box->addWidget(_button);
    box->addSpacing(16);
    box->addWidget(accountCentredRow({new DesktopAuthLinkButton(QStringLiteral("返回登录"), [self] {
        if (self)
            Routes::of(self).go(QStringLiteral("/login"));
    })}));
    setAccountFormPage(this, QStringLiteral("忘记密码"), QStringLiteral("/login"), false, column);
}

ForgotPassController *ForgotPassPage::forgotController() const { return qobject_cast<ForgotPassController *>(controller()); }

// Creates no widgets, so it can run again after any state change. A missing controller, or one of
// another type, makes the cast null and leaves the widgets as they are.
void ForgotPassPage::build() {
    ForgotPassController *c = forgotController();
    if (!c)
        return;
    _email->bind(c->email);
    _button->setBusy(c->busy);
}

QWidget *ForgotPassPage::buildRoute(QWidget *, const RouteState &) {
    auto *controller = new ForgotPassController;
    auto *page = new ForgotPassPage(controller);
    controller->setParent(page);
    return page;
}

} // namespace zorv
