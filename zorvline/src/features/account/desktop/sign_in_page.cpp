#include "features/account/desktop/sign_in_page.h"
#include "moc_sign_in_page.cpp"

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

void SignInController::updateAgreement(std::optional<bool> value) {
    acceptedTerms = value.value_or(false);
    updateView();
}

void SignInController::onReplace(QWidget *, ui::MvcController *previous) {
    auto *old = dynamic_cast<SignInController *>(previous);
    if (!old)
        return;
    email = old->email;
    password = old->password;
    acceptedTerms = old->acceptedTerms;
    busy = old->busy;
}

QCoro::Task<> SignInController::signIn() {
    const QString typedPassword = password->text;
    auto request = [typedPassword](QString address) { return AccountSession::requestAccount(address, typedPassword); };
    const AccountEmailRequest texts{QString(), QStringLiteral("/verify"), QStringLiteral("注册失败，请检查邮箱和密码格式"),
                                    QStringLiteral("注册失败：")};
    co_await runAccountEmailRequest(QPointer<AccountBusyController>(this), email->text, request, texts);
}

SignInPage::SignInPage(SignInController *controller, QWidget *parent) : MvcView(controller, parent) {
    setObjectName(QStringLiteral("SignInPage"));
    auto *column = new QWidget;
    QVBoxLayout *box = accountFormColumn(column);
    box->addWidget(new DesktopAuthHeader({QStringLiteral("创建账户"), QStringLiteral("请输入您的信息以创建新账户。"),
                                          QStringLiteral("user-plus"), nullptr, false}));
    box->addSpacing(24);
    _email = new AccountField({QStringLiteral("请输入您的邮箱地址"), QStringLiteral("mail"), false, false, true});
    _email->setObjectName(QStringLiteral("SignInEmail"));
    addAccountField(box, QStringLiteral("邮箱地址"), _email);
    _password = new AccountField({QStringLiteral("请输入密码"), QStringLiteral("lock"), true});
    _password->setObjectName(QStringLiteral("SignInPassword"));
    addAccountField(box, QStringLiteral("密码"), _password);
    box->addWidget(new DesktopAuthInfoBox(accountNote(QStringLiteral("密码应至少包含8个字符，建议使用字母、数字和符号的组合"), false),
                                          QStringLiteral("info"), true));
    box->addSpacing(16);
    QPointer<SignInPage> self(this);
    _terms = new AccountTermsRow([self](bool checked) {
        if (self && self->signInController())
            self->signInController()->updateAgreement(checked);
    });
    box->addWidget(new DesktopAuthInfoBox(_terms));
    box->addSpacing(20);
    _button = new DesktopAuthPrimaryButton({QStringLiteral("创建账户"), [self] {
                                                if (self)
                                                    self->pressCreate();
                                            }});
    _button->setObjectName(QStringLiteral("SignInCreate"));
    box->addWidget(_button);
    connect(_email, &DesktopTextField::submitted, this, [this] { _password->setFocus(); });
    connect(_password, &DesktopTextField::submitted, this, [this] { pressCreate(); });
    box->addSpacing(16);
    box->addWidget(accountCentredRow({new DesktopAuthLinkButton(QStringLiteral("已有账户? 立即登录"), [self] {
        if (self)
            Routes::of(self).go(QStringLiteral("/login"));
    })}));
    setAccountFormPage(this, QStringLiteral("注册账户"), QStringLiteral("/login"), false, column, 540);
}

SignInController *SignInPage::signInController() const { return qobject_cast<SignInController *>(controller()); }

void SignInPage::pressCreate() {
    SignInController *c = signInController();
    if (!c || c->busy)
        return;
    if (!c->acceptedTerms) {
        accountToast(this, QStringLiteral("请先同意用户协议和隐私条款"));
        return;
    }
    fireAndForget(c->signIn());
}

void SignInPage::build() {
    SignInController *c = signInController();
    if (!c)
        return;
    _email->bind(c->email);
    _password->bind(c->password);
    _terms->setChecked(c->acceptedTerms);
    _button->setBusy(c->busy);
}

QWidget *SignInPage::buildRoute(QWidget *, const RouteState &) {
    auto *controller = new SignInController;
    auto *page = new SignInPage(controller);
    controller->setParent(page);
    return page;
}

} // namespace zorv
