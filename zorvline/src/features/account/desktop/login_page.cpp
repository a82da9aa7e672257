/*
 * Signs a user in from a full page and then leaves it. The controller checks the agreement and the
 * input, awaits the session sign-in, stores the login record and navigates. Each change of its
 * flags is followed by a view update, and the page's build step carries the state into the
 * widgets. The page's closures reach the controller through a guarded pointer to the page, so they
 * do nothing once it is gone. Storing the record is a free function because the login dialog uses
 * it too.
 */
#include "features/account/desktop/login_page.h"
#include "moc_login_page.cpp"

#include "core/route/routes.h"
#include "features/account/service/user_service.h"
#include "features/account/ui/account_session.h"
#include "features/account/desktop/user_pages.h"
#include "kit/desktop/desktop_auth.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_text.h"
#include "parts/nav/zorv_drawer.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"

#include <QDateTime>
#include <QPointer>
#include <QVBoxLayout>

namespace zorv {

// The e-mail is taken by value because a coroutine may outlive the caller's string. It is trimmed
// again here, so callers need not have done it.
QCoro::Task<> saveAccountLoginInfo(QString email) {
    Json info = Json::object();
    info["email"] = email.trimmed();
    info["loginTime"] = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    co_await userCacheService().saveCurrentLoginInfo(std::move(info));
}

LoginController::LoginController(QObject *parent) : MvcContextController(parent) {}

void LoginController::updateAgreement(std::optional<bool> value) {
    // An unset value counts as not accepted.
    acceptedTerms = value.value_or(false);
    updateView();
}

void LoginController::onReplace(QWidget *, ui::MvcController *previous) {
    auto *old = dynamic_cast<LoginController *>(previous);
    // A previous controller of another type, or none, leaves this one with its initial state.
    // Otherwise the texts and the agreement carry over, so what the user entered survives the
    // replacement.
    if (!old)
        return;
    email = old->email;
    password = old->password;
    busy = old->busy;
    acceptedTerms = old->acceptedTerms;
}

QCoro::Task<> LoginController::login() {
    if (busy)
        co_return;
    QPointer<QWidget> toastContext = context;
    // The checks run in a fixed order: agreement, e-mail, password. The first that fails shows its
    // toast and ends the call, so the user sees one message at a time and busy is not yet set.
    if (!acceptedTerms) {
        accountToast(toastContext, QStringLiteral("请先同意用户协议和隐私条款"));
        co_return;
    }
    const QString address = email->text.trimmed();
    if (address.isEmpty()) {
        accountToast(toastContext, QStringLiteral("请输入邮箱地址"));
        co_return;
    }
    // The password goes as typed: blanks count.
    const QString typedPassword = password->text;
    if (typedPassword.isEmpty()) {
        accountToast(toastContext, QStringLiteral("请输入密码"));
        co_return;
    }
    // The controller is a child of the page and dies with it, so members are touched after an
    // await only behind this pointer.
    QPointer<LoginController> self(this);
    busy = true;
    updateView();
    try {
        const AccountSession::SignInResult result = co_await AccountSession::signIn(address, typedPassword);
        if (!result.account) {
            accountToast(toastContext, QStringLiteral("登录失败，请检查邮箱和密码是否正确"));
        } else {
            co_await saveAccountLoginInfo(address);
            // A page closed meanwhile does not navigate.
            if (self && self->isActive && self->context) {
                Router &router = Routes::of(self->context);
                // A page pushed over another returns to it; with nothing beneath, as when the
                // login route was opened directly, popping is impossible and the root route opens
                // instead.
                if (router.canPop())
                    router.pop();
                else
                    router.go(QStringLiteral("/"));
            }
        }
    } catch (...) {
        accountToast(toastContext, QStringLiteral("操作失败：") + describeException(std::current_exception()).text);
    }
    if (!self)
        co_return;
    // Runs after success, refusal and exception alike, because the catch above lets nothing
    // through; without it the button would stay busy.
    busy = false;
    updateView();
}

// ---- the page

LoginPage::LoginPage(LoginController *controller, QWidget *parent) : MvcView(controller, parent) {
    setObjectName(QStringLiteral("LoginPage"));
    auto *column = new QWidget;
    auto *box = new QVBoxLayout(column);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(new DesktopAuthHeader({QStringLiteral("登录 Zorvline"), QStringLiteral("使用账户同步笔记、文档和任务数据。"),
                                          QString(), accountLogo(), true}));
    box->addSpacing(24);
    box->addWidget(accountServerInfoBox());
    box->addSpacing(20);
    _email = new AccountField({QStringLiteral("请输入您的邮箱地址"), QStringLiteral("mail"), false, false, true});
    _email->setObjectName(QStringLiteral("LoginEmail"));
    addAccountField(box, QStringLiteral("邮箱地址"), _email);
    _password = new AccountField({QStringLiteral("请输入密码"), QStringLiteral("lock"), true});
    _password->setObjectName(QStringLiteral("LoginPassword"));
    addAccountField(box, QStringLiteral("密码"), _password);
    QPointer<LoginPage> self(this);
    auto login = [self] {
        if (self && self->loginController())
            fireAndForget(self->loginController()->login());
    };
    // With the page as context object, Qt drops the connection when the page is destroyed, so the
    // plain this capture is not used afterwards.
    connect(_email, &DesktopTextField::submitted, this, [this] { _password->setFocus(); });
    connect(_password, &DesktopTextField::submitted, this, login);
    box->addSpacing(8);
    _button = new DesktopAuthPrimaryButton({QStringLiteral("登录"), login});
    _button->setObjectName(QStringLiteral("LoginButton"));
    box->addWidget(_button);
    box->addSpacing(20);
    _terms = new AccountTermsRow([self](bool checked) {
        if (self && self->loginController())
            self->loginController()->updateAgreement(checked);
    });
    box->addWidget(new DesktopAuthInfoBox(_terms));
    box->addSpacing(16);
    auto *link = new DesktopAuthLinkButton(QStringLiteral("立即注册"), [self] {
        if (self)
            Routes::of(self).go(QStringLiteral("/sign"));
    });
    _signUp = link;
    box->addWidget(accountCentredRow({accountNote(QStringLiteral("还没有账号?")), link}));

    // Back pops to the screen that pushed the page, else goes to "/".
    setAccountFormPage(this, QStringLiteral("登录"), QStringLiteral("/"), true, column, 500);
}

LoginController *LoginPage::loginController() const { return qobject_cast<LoginController *>(controller()); }

// Binding happens here and not in the constructor, so that after a controller replacement the
// fields can follow the current controller's texts.
void LoginPage::build() {
    LoginController *c = loginController();
    if (!c)
        return;
    _email->bind(c->email);
    _password->bind(c->password);
    _button->setBusy(c->busy);
    _terms->setChecked(c->acceptedTerms);
}

QWidget *LoginPage::buildRoute(QWidget *, const RouteState &) {
    auto *controller = new LoginController;
    auto *page = new LoginPage(controller);
    controller->setParent(page);
    return page;
}

} // namespace zorv
