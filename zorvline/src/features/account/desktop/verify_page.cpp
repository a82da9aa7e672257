#include "features/account/desktop/verify_page.h"
#include "moc_verify_page.cpp"

#include "core/route/route_table.h"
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

VerifyController::VerifyController(QString email, QObject *parent) : MvcContextController(parent), email(std::move(email)) {}

QCoro::Task<> VerifyController::verify() {
    // One validation at a time: the button is busy meanwhile.
    if (isLoading())
        co_return;
    QPointer<VerifyController> self(this);
    QPointer<QWidget> toastContext = context;
    const QString address = email;
    const QString typed = code->text;
    // The job lives in the frame of `loading` until it ends, and its captures with it.
    std::function<QCoro::Task<>()> job = [address, typed, self, toastContext]() -> QCoro::Task<> {
        const std::optional<AccountRecord> account = co_await AccountSession::validateAccount(address, typed);
        if (!account) {
            accountToast(toastContext, QStringLiteral("验证失败，请检查验证码"));
            co_return;
        }
        if (self && self->isActive && self->context)
            Routes::of(self->context).go(QStringLiteral("/login"));
    };
    co_await loading(job);
}

void VerifyController::resendCode() {
    LogUtil::print(QStringLiteral("[VerifyController] resending the code is not offered by the server"));
}

VerifyPage::VerifyPage(VerifyController *controller, QWidget *parent) : MvcView(controller, parent) {
    setObjectName(QStringLiteral("VerifyPage"));
    auto *column = new QWidget;
    QVBoxLayout *box = accountFormColumn(column);
    box->addWidget(new DesktopAuthHeader({QStringLiteral("验证账号"), QStringLiteral("请输入邮箱中收到的验证码以完成验证。"),
                                          QStringLiteral("badge-check"), nullptr, false}));
    box->addSpacing(24);
    _code = new AccountField({QStringLiteral("请输入邮箱中收到的验证码"), QStringLiteral("key-round"), false, true, false, true});
    _code->setObjectName(QStringLiteral("VerifyCode"));
    addAccountField(box, QStringLiteral("验证码"), _code);
    QPointer<VerifyPage> self(this);
    auto verify = [self] {
        if (self && self->verifyController())
            fireAndForget(self->verifyController()->verify());
    };
    connect(_code, &DesktopTextField::submitted, this, verify);
    box->addSpacing(8);
    _button = new DesktopAuthPrimaryButton({QStringLiteral("验证账号"), verify});
    _button->setObjectName(QStringLiteral("VerifyButton"));
    box->addWidget(_button);
    box->addSpacing(16);
    auto *resend = new DesktopAuthLinkButton(QStringLiteral("没有收到验证码？重新发送"), [self] {
        if (self && self->verifyController())
            self->verifyController()->resendCode();
    });
    _resend = resend;
    box->addWidget(accountCentredRow({resend}));
    setAccountFormPage(this, QStringLiteral("验证账号"), std::nullopt, false, column);
}

VerifyController *VerifyPage::verifyController() const { return qobject_cast<VerifyController *>(controller()); }

void VerifyPage::build() {
    VerifyController *c = verifyController();
    if (!c)
        return;
    _code->bind(c->code);
    _button->setBusy(c->isLoading());
}

QWidget *VerifyPage::buildRoute(QWidget *, const RouteState &state) {
    auto *controller = new VerifyController(state.arguments.value(QStringLiteral("email")).toString());
    auto *page = new VerifyPage(controller);
    controller->setParent(page);
    return page;
}

} // namespace zorv
