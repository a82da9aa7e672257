#include "features/account/desktop/reset_password_page.h"
#include "moc_reset_password_page.cpp"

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

ResetPasswordController::ResetPasswordController(std::optional<QString> email, QObject *parent)
    : MvcContextController(parent), email(std::move(email)) {}

QCoro::Task<> ResetPasswordController::verify() {
    if (busy)
        co_return;
    QPointer<QWidget> toastContext = context;
    if (!email) {
        accountToast(toastContext, QStringLiteral("邮箱信息缺失，请重新操作"));
        co_return;
    }
    QPointer<ResetPasswordController> self(this);
    busy = true;
    updateView();
    const QString typedCode = code->text;
    const QString typedPassword = password->text;
    try {
        const bool reset = co_await AccountSession::finishPasswordReset(typedCode, typedPassword);
        if (reset) {
            accountToast(toastContext, QStringLiteral("密码重置成功，请使用新密码登录"));
            if (self && self->context)
                Routes::of(self->context).go(QStringLiteral("/login"));
        } else {
            accountToast(toastContext, QStringLiteral("密码重置失败，请检查验证码和密码是否正确"));
        }
    } catch (...) {
        accountToast(toastContext, QStringLiteral("密码重置失败：") + describeException(std::current_exception()).text);
    }
    if (!self)
        co_return;
    busy = false;
    updateView();
}

ResetPasswordPage::ResetPasswordPage(ResetPasswordController *controller, QWidget *parent) : MvcView(controller, parent) {
    setObjectName(QStringLiteral("ResetPasswordPage"));
    auto *column = new QWidget;
    QVBoxLayout *box = accountFormColumn(column);
    box->addWidget(new DesktopAuthHeader({QStringLiteral("重置密码"), QStringLiteral("输入验证码并设置新的账户密码。"),
                                          QStringLiteral("rotate-ccw-key"), nullptr, false}));
    box->addSpacing(24);
    _code = new AccountField({QStringLiteral("请输入邮箱中收到的验证码"), QStringLiteral("key-round"), false, true});
    _code->setObjectName(QStringLiteral("ResetCode"));
    addAccountField(box, QStringLiteral("验证码"), _code);
    _password = new AccountField({QStringLiteral("请输入新的账户密码"), QStringLiteral("lock"), true});
    _password->setObjectName(QStringLiteral("ResetPassword"));
    addAccountField(box, QStringLiteral("新密码"), _password);
    box->addWidget(new DesktopAuthInfoBox(accountNote(QStringLiteral("密码应至少包含8个字符，建议使用字母、数字和符号的组合"), false),
                                          QStringLiteral("info"), true));
    box->addSpacing(20);
    QPointer<ResetPasswordPage> self(this);
    auto reset = [self] {
        if (self && self->resetController())
            fireAndForget(self->resetController()->verify());
    };
    connect(_code, &DesktopTextField::submitted, this, [this] { _password->setFocus(); });
    connect(_password, &DesktopTextField::submitted, this, reset);
    _button = new DesktopAuthPrimaryButton({QStringLiteral("确认重置"), reset});
    _button->setObjectName(QStringLiteral("ResetButton"));
    box->addWidget(_button);
    box->addSpacing(16);
    box->addWidget(accountCentredRow({new DesktopAuthLinkButton(QStringLiteral("返回登录"), [self] {
        if (self)
            Routes::of(self).go(QStringLiteral("/login"));
    })}));
    setAccountFormPage(this, QStringLiteral("重置密码"), QStringLiteral("/login"), false, column);
}

ResetPasswordController *ResetPasswordPage::resetController() const {
    return qobject_cast<ResetPasswordController *>(controller());
}

void ResetPasswordPage::build() {
    ResetPasswordController *c = resetController();
    if (!c)
        return;
    _code->bind(c->code);
    _password->bind(c->password);
    _button->setBusy(c->busy);
}

QWidget *ResetPasswordPage::buildRoute(QWidget *, const RouteState &state) {
    const auto it = state.arguments.constFind(QStringLiteral("email"));
    std::optional<QString> email;
    if (it != state.arguments.cend())
        email = it->toString();
    auto *controller = new ResetPasswordController(email);
    auto *page = new ResetPasswordPage(controller);
    controller->setParent(page);
    return page;
}

} // namespace zorv
