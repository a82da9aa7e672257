#include "features/account/mobile/mobile_login_pages.h"
#include "moc_mobile_login_pages.cpp"

#include "core/route/routes.h"
#include "features/account/service/user_service.h"
#include "kit/theme/theme_service.h"
#include "features/account/ui/account_session.h"
#include "features/account/desktop/login_page.h"
#include "features/account/mobile/mobile_auth_frame.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/desktop/desktop_auth.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <optional>

namespace zorv {

// ---- controllers ----

bool MobileAuthController::begin() {
    if (busy)
        return false;
    busy = true;
    updateView();
    return true;
}

void MobileAuthController::end() {
    busy = false;
    updateView();
}

void MobileCredentialsController::updateAgreement(bool value) {
    agreement = value;
    updateView();
}

void MobileCredentialsController::onReplace(QWidget *, ui::MvcController *previous) {
    auto *old = dynamic_cast<MobileCredentialsController *>(previous);
    if (!old || old == this)
        return;
    email = old->email;
    password = old->password;
    busy = old->busy;
    agreement = old->agreement;
}

std::optional<QString> MobileCredentialsController::checkedAddress(const QString &noEmailToast) const {
    if (!agreement) {
        accountToast(context, QStringLiteral("请先同意用户协议和隐私条款"));
        return std::nullopt;
    }
    const QString address = email->text.trimmed();
    if (address.isEmpty()) {
        accountToast(context, noEmailToast);
        return std::nullopt;
    }
    // The password goes as typed: blanks count.
    if (password->text.isEmpty()) {
        accountToast(context, QStringLiteral("请输入密码"));
        return std::nullopt;
    }
    return address;
}

MobileLoginController::MobileLoginController(bool createSpace, QObject *parent)
    : MobileCredentialsController(parent), createSpace(createSpace) {}

void MobileLoginController::onReplace(QWidget *context, ui::MvcController *previous) {
    MobileCredentialsController::onReplace(context, previous);
    if (auto *old = dynamic_cast<MobileLoginController *>(previous); old && old != this)
        createSpace = old->createSpace;
}

QCoro::Task<> MobileLoginController::login() {
    if (busy)
        co_return;
    QPointer<QWidget> toasts = context;
    const std::optional<QString> checked = checkedAddress(QStringLiteral("请输入邮箱地址"));
    if (!checked)
        co_return;
    const QString address = *checked;
    const QString typed = password->text;
    QPointer<MobileLoginController> self(this);
    begin();
    try {
        const AccountSession::SignInResult result = co_await AccountSession::signIn(address, typed);
        if (!result.account) {
            accountToast(toasts, QStringLiteral("登录失败，请检查邮箱和密码是否正确"));
        } else {
            // Navigation does not wait for the login record.
            fireAndForget(saveAccountLoginInfo(address));
            if (self && self->shown()) {
                Router &router = Routes::of(self->context);
                if (self->createSpace)
                    router.pop(true);
                else
                    router.go(QStringLiteral("/mobile"));
            }
        }
    } catch (...) {
        accountToast(toasts, QStringLiteral("操作失败：") + describeException(std::current_exception()).text);
    }
    if (self)
        self->end();
}

QCoro::Task<> MobileSignInController::signIn() {
    if (busy)
        co_return;
    QPointer<QWidget> toasts = context;
    const std::optional<QString> checked = checkedAddress(QStringLiteral("请输入邮箱"));
    if (!checked)
        co_return;
    const QString address = *checked;
    const QString typed = password->text;
    QPointer<MobileSignInController> self(this);
    begin();
    try {
        const bool requested = co_await AccountSession::requestAccount(address, typed);
        if (requested) {
            if (self && self->shown())
                fireAndForget(Routes::of(self->context).push(QStringLiteral("/mobile/verify"), QVariantMap{{QStringLiteral("email"), address}}));
        } else {
            accountToast(toasts, QStringLiteral("注册失败，请检查邮箱和密码格式"));
        }
    } catch (...) {
        accountToast(toasts, QStringLiteral("注册失败：") + describeException(std::current_exception()).text);
    }
    if (self)
        self->end();
}

MobileVerifyController::MobileVerifyController(QString email, QObject *parent)
    : MobileAuthController(parent), email(email.trimmed()) {}

QCoro::Task<> MobileVerifyController::verify() {
    QPointer<QWidget> toasts = context;
    const QString typed = code->text;
    if (typed.isEmpty()) {
        accountToast(toasts, QStringLiteral("请输入验证码"));
        co_return;
    }
    if (busy)
        co_return;
    // The code is checked for this page's address, on a client of its own.
    if (email.isEmpty()) {
        accountToast(toasts, QStringLiteral("客户端未初始化"));
        co_return;
    }
    QPointer<MobileVerifyController> self(this);
    const QString address = email;
    begin();
    try {
        const std::optional<AccountRecord> account = co_await AccountSession::validateAccount(address, typed.trimmed());
        if (!account) {
            accountToast(toasts, QStringLiteral("验证码错误或已过期"));
        } else if (self && self->shown()) {
            accountToast(toasts, QStringLiteral("验证成功"));
            fireAndForget(Routes::of(self->context).push(QStringLiteral("/mobile/login")));
        }
    } catch (...) {
        accountToast(toasts, QStringLiteral("验证失败：") + describeException(std::current_exception()).text);
    }
    if (self)
        self->end();
}

QCoro::Task<> MobileVerifyController::resendCode() {
    QPointer<QWidget> toasts = context;
    if (email.isEmpty()) {
        accountToast(toasts, QStringLiteral("客户端未初始化"));
        co_return;
    }
    const QString address = email;
    try {
        const bool sent = co_await AccountSession::requestAccount(address, QString());
        accountToast(toasts, sent ? QStringLiteral("验证码已重新发送") : QStringLiteral("发送失败，请稍后重试"));
    } catch (...) {
        accountToast(toasts, QStringLiteral("发送失败：") + describeException(std::current_exception()).text);
    }
}

QCoro::Task<> MobileForgotPassController::initiatePasswordReset() {
    if (busy)
        co_return;
    QPointer<QWidget> toasts = context;
    const QString address = email->text.trimmed();
    if (address.isEmpty()) {
        accountToast(toasts, QStringLiteral("请输入邮箱地址"));
        co_return;
    }
    QPointer<MobileForgotPassController> self(this);
    begin();
    try {
        // A client of its own: the signed-in account, if any, stays current.
        const bool sent = co_await AccountSession::startPasswordReset(address);
        if (sent) {
            accountToast(toasts, QStringLiteral("验证码已发送到您的邮箱，请查收"));
            if (self && self->shown())
                fireAndForget(Routes::of(self->context).push(QStringLiteral("/mobile/resetPassword"),
                                                             QVariantMap{{QStringLiteral("email"), address}}));
        } else {
            accountToast(toasts, QStringLiteral("发送验证码失败，请检查邮箱是否正确"));
        }
    } catch (...) {
        accountToast(toasts, QStringLiteral("发送验证码失败：") + describeException(std::current_exception()).text);
    }
    if (self)
        self->end();
}

QCoro::Task<> MobileResetPasswordController::verify() {
    if (busy)
        co_return;
    QPointer<QWidget> toasts = context;
    if (!email || email->trimmed().isEmpty()) {
        accountToast(toasts, QStringLiteral("邮箱信息缺失，请重新操作"));
        co_return;
    }
    const QString typedCode = code->text.trimmed();
    if (typedCode.isEmpty()) {
        accountToast(toasts, QStringLiteral("请输入验证码"));
        co_return;
    }
    // The new password goes as typed; only blanks alone are refused.
    const QString typedPassword = password->text;
    if (typedPassword.trimmed().isEmpty()) {
        accountToast(toasts, QStringLiteral("请输入新密码"));
        co_return;
    }
    QPointer<MobileResetPasswordController> self(this);
    begin();
    try {
        const bool reset = co_await AccountSession::finishPasswordReset(typedCode, typedPassword);
        if (reset) {
            accountToast(toasts, QStringLiteral("密码重置成功，请使用新密码登录"));
            if (self && self->shown())
                fireAndForget(Routes::of(self->context).push(QStringLiteral("/mobile/login")));
        } else {
            accountToast(toasts, QStringLiteral("密码重置失败，请检查验证码和密码是否正确"));
        }
    } catch (...) {
        accountToast(toasts, QStringLiteral("密码重置失败：") + describeException(std::current_exception()).text);
    }
    if (self)
        self->end();
}

// ---- page pieces ----

namespace {

QWidget *mobileAuthLink(const QString &text, std::function<void()> onPressed, const QString &name) {
    auto *link = new DesktopAuthLinkButton(text, std::move(onPressed));
    link->setObjectName(name);
    return link;
}

// A link in the colour scheme's error colour, as the page's own error texts are.
void showMobileAuthLinkInErrorColour(QWidget *link) {
    DesktopButton *button = static_cast<DesktopAuthLinkButton *>(link)->button();
    QPointer<QWidget> where(button);
    button->setStyleBuilder([where](const DesktopTheme &c) {
        DesktopButtonStyle s = DesktopLayoutTokens::secondaryButtonStyle(c);
        const QColor error = where ? MobileKitColors::of(where).error : c.error;
        s.foregroundColor = [error](ControlStates states) -> std::optional<QColor> {
            if (states.testFlag(ControlState::disabled))
                return std::nullopt;
            return error;
        };
        return s;
    });
}

std::function<void()> mobileAuthPush(QWidget *from, const QString &location) {
    QPointer<QWidget> self(from);
    return [self, location] {
        if (self)
            fireAndForget(Routes::of(self).push(location));
    };
}

// The terms row whose two titles open the phone's policy pages.
AccountTermsRow *mobileAuthTerms(QWidget *page, std::function<void(bool)> onChanged) {
    auto *terms = new AccountTermsRow(std::move(onChanged));
    QPointer<QWidget> self(page);
    QObject::connect(terms->text(), &QLabel::linkActivated, terms, [self](const QString &link) {
        if (self)
            fireAndForget(Routes::of(self).push(link == u"privacy" ? QStringLiteral("/mobile/privacy") : QStringLiteral("/mobile/terms")));
    });
    return terms;
}

QWidget *mobileAuthInfo(const QString &text, const QString &icon = QStringLiteral("info")) {
    auto *note = new MobileKitText(text, MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant, 0);
    return new DesktopAuthInfoBox(note, icon, true);
}

QWidget *mobileAuthHint(const QString &text) {
    return new MobileKitText(text, MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant, 1);
}

// A form's column opened by the large icon, the title and the line under it.
QVBoxLayout *mobileAuthForm(QWidget *column, const QString &icon, const QString &title, const QString &line) {
    QVBoxLayout *box = mobileAuthColumn(column);
    box->addWidget(mobileAuthHeader(icon, title, line));
    box->addSpacing(24);
    return box;
}

// The form's column pushed up, in the page's frame.
void finishMobileAuthPage(QWidget *page, QVBoxLayout *box, QWidget *column, const QString &title,
                          const QString &leadingIcon = {}, const QList<QWidget *> &actions = {}) {
    box->addStretch(1);
    MobileAuthFrameSettings frame;
    frame.title = title;
    frame.leadingIcon = leadingIcon;
    frame.actions = actions;
    frame.body = column;
    setMobileAuthFrame(page, frame);
}

// The submit button, then 16 below it the link back to the sign-in page.
QWidget *addMobileAuthSubmitAndBack(QWidget *page, QVBoxLayout *box, DesktopAuthPrimaryButton *button, const QString &linkName) {
    box->addWidget(button);
    box->addSpacing(16);
    QWidget *login = mobileAuthLink(QStringLiteral("返回登录"), mobileAuthPush(page, QStringLiteral("/mobile/login")), linkName);
    box->addWidget(accountCentredRow({login}));
    return login;
}

} // namespace

// ---- sign in and sign up ----

MobileCredentialsPage::MobileCredentialsPage(MobileCredentialsController *controller, QWidget *parent)
    : MvcView(controller, parent) {}

MobileCredentialsController *MobileCredentialsPage::credentialsController() const {
    return qobject_cast<MobileCredentialsController *>(controller());
}

void MobileCredentialsPage::addCredentialFields(QVBoxLayout *box, const QString &name, const QString &passwordHint) {
    _email = new AccountField({QStringLiteral("请输入您的邮箱地址"), QStringLiteral("mail"), false, false, true});
    _email->setObjectName(name + QStringLiteral("Email"));
    addAccountField(box, QStringLiteral("邮箱地址"), _email);
    _password = new AccountField({passwordHint, QStringLiteral("lock"), true});
    _password->setObjectName(name + QStringLiteral("Password"));
    addAccountField(box, QStringLiteral("密码"), _password);
}

void MobileCredentialsPage::addTermsAndSubmit(QVBoxLayout *box, const QString &label, const QString &buttonName,
                                              std::function<void()> submit) {
    QPointer<MobileCredentialsPage> self(this);
    _terms = mobileAuthTerms(this, [self](bool checked) {
        if (self && self->credentialsController())
            self->credentialsController()->updateAgreement(checked);
    });
    box->addWidget(_terms);
    box->addSpacing(20);
    _button = new DesktopAuthPrimaryButton({label, submit});
    _button->setObjectName(buttonName);
    box->addWidget(_button);
    connect(_email, &DesktopTextField::submitted, this, [this] { _password->setFocus(); });
    connect(_password, &DesktopTextField::submitted, this, std::move(submit));
}

void MobileCredentialsPage::build() {
    MobileCredentialsController *c = credentialsController();
    if (!c)
        return;
    _email->bind(c->email);
    _password->bind(c->password);
    _terms->setChecked(c->agreement);
    _button->setBusy(c->busy);
}

MobileLoginPage::MobileLoginPage(MobileLoginController *controller, QWidget *parent)
    : MobileCredentialsPage(controller, parent) {
    setObjectName(QStringLiteral("MobileLoginPage"));
    QPointer<MobileLoginPage> self(this);
    auto *column = new QWidget;
    auto *box = mobileAuthColumn(column);
    box->addWidget(accountLogo(), 0, Qt::AlignHCenter);
    box->addSpacing(24);
    QString base = UserServiceImpl::apiServerUrl();
    while (base.endsWith(u'/'))
        base.chop(1);
    _server = new MobileKitText(QStringLiteral("官方服务器 (") + base + u')', MobileTextStyle::bodySmall, false,
                                MobileKitText::Role::onSurfaceVariant, 2);
    _server->setObjectName(QStringLiteral("MobileLoginServer"));
    box->addWidget(new DesktopAuthInfoBox(_server, QStringLiteral("server")));
    box->addSpacing(20);
    addCredentialFields(box, QStringLiteral("MobileLogin"), QStringLiteral("请输入密码"));
    addTermsAndSubmit(box, QStringLiteral("登录"), QStringLiteral("MobileLoginButton"), [self] {
        if (self && self->loginController())
            fireAndForget(self->loginController()->login());
    });
    box->addSpacing(16);
    _forgot = mobileAuthLink(QStringLiteral("忘记密码"), mobileAuthPush(this, QStringLiteral("/mobile/forgotPassword")),
                             QStringLiteral("MobileLoginForgot"));
    showMobileAuthLinkInErrorColour(_forgot);
    _signUp = mobileAuthLink(QStringLiteral("立即注册"), mobileAuthPush(this, QStringLiteral("/mobile/sign")), QStringLiteral("MobileLoginSignUp"));
    box->addWidget(accountCentredRow({_forgot, mobileAuthHint(QStringLiteral(" | ")), mobileAuthHint(QStringLiteral("还没有账号?")), _signUp}));
    _theme = mobileAuthThemeSwitch();
    finishMobileAuthPage(this, box, column, QStringLiteral("登录"), QStringLiteral("user"), {_theme});
}

MobileLoginController *MobileLoginPage::loginController() const { return qobject_cast<MobileLoginController *>(controller()); }

MobileSignInPage::MobileSignInPage(MobileSignInController *controller, QWidget *parent)
    : MobileCredentialsPage(controller, parent) {
    setObjectName(QStringLiteral("MobileSignInPage"));
    QPointer<MobileSignInPage> self(this);
    auto *column = new QWidget;
    auto *box = mobileAuthForm(column, QStringLiteral("user-plus"), QStringLiteral("创建账户"), QStringLiteral("请输入您的信息以创建新账户"));
    addCredentialFields(box, QStringLiteral("MobileSignIn"), QStringLiteral("请输入密码（至少8个字符）"));
    box->addWidget(mobileAuthInfo(QStringLiteral("密码应至少包含8个字符，建议使用字母、数字和符号的组合")));
    box->addSpacing(16);
    addTermsAndSubmit(box, QStringLiteral("创建账户"), QStringLiteral("MobileSignInCreate"), [self] {
        if (self)
            self->pressCreate();
    });
    box->addSpacing(16);
    _login = mobileAuthLink(QStringLiteral("已有账户? 立即登录"),
                            [self] {
                                if (self && Routes::of(self).canPop())
                                    Routes::of(self).pop();
                            },
                            QStringLiteral("MobileSignInLogin"));
    box->addWidget(accountCentredRow({_login}));
    finishMobileAuthPage(this, box, column, QStringLiteral("注册账户"));
}

MobileSignInController *MobileSignInPage::signInController() const { return qobject_cast<MobileSignInController *>(controller()); }

void MobileSignInPage::pressCreate() {
    MobileSignInController *c = signInController();
    if (!c)
        return;
    if (!c->agreement) {
        accountToast(this, QStringLiteral("请先同意用户协议和隐私条款"));
        return;
    }
    fireAndForget(c->signIn());
}

// ---- verify ----

MobileVerifyPage::MobileVerifyPage(MobileVerifyController *controller, QWidget *parent) : MvcView(controller, parent) {
    setObjectName(QStringLiteral("MobileVerifyPage"));
    QPointer<MobileVerifyPage> self(this);
    auto *column = new QWidget;
    auto *box = mobileAuthColumn(column);
    box->addWidget(accountLogo(), 0, Qt::AlignHCenter);
    box->addSpacing(24);
    _sentTo = new MobileKitText(QString(), MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant, 0);
    _sentTo->setObjectName(QStringLiteral("MobileVerifySentTo"));
    box->addWidget(new DesktopAuthInfoBox(_sentTo, QStringLiteral("mail"), true));
    box->addSpacing(20);
    _code = new AccountField({QStringLiteral("请输入邮箱中收到的验证码"), QString(), false, true, false, true});
    _code->setObjectName(QStringLiteral("MobileVerifyCode"));
    addAccountField(box, QStringLiteral("验证码"), _code);
    auto verify = [self] {
        if (self && self->verifyController())
            fireAndForget(self->verifyController()->verify());
    };
    connect(_code, &DesktopTextField::submitted, this, verify);
    _button = new DesktopAuthPrimaryButton({QStringLiteral("验证账号"), verify});
    _button->setObjectName(QStringLiteral("MobileVerifyButton"));
    box->addWidget(_button);
    box->addSpacing(12);
    _resend = mobileAuthLink(QStringLiteral("没有收到验证码？重新发送"),
                             [self] {
                                 if (self && self->verifyController())
                                     fireAndForget(self->verifyController()->resendCode());
                             },
                             QStringLiteral("MobileVerifyResend"));
    box->addWidget(accountCentredRow({_resend}));
    box->addSpacing(8);
    _login = mobileAuthLink(QStringLiteral("去登录"), mobileAuthPush(this, QStringLiteral("/mobile/login")), QStringLiteral("MobileVerifyLogin"));
    box->addWidget(accountCentredRow({mobileAuthHint(QStringLiteral("已有账号？")), _login}));
    _theme = mobileAuthThemeSwitch();
    finishMobileAuthPage(this, box, column, QStringLiteral("验证账号"), QStringLiteral("shield-check"), {_theme});
    QTimer::singleShot(0, _code, [code = QPointer<AccountField>(_code)] {
        if (code)
            code->setFocus();
    });
}

MobileVerifyController *MobileVerifyPage::verifyController() const { return qobject_cast<MobileVerifyController *>(controller()); }

void MobileVerifyPage::build() {
    MobileVerifyController *c = verifyController();
    if (!c)
        return;
    _sentTo->setText(QStringLiteral("验证码已发送至 ") + c->email);
    _code->bind(c->code);
    _button->setBusy(c->busy);
}

// ---- forgot password ----

MobileForgotPassPage::MobileForgotPassPage(MobileForgotPassController *controller, QWidget *parent) : MvcView(controller, parent) {
    setObjectName(QStringLiteral("MobileForgotPassPage"));
    QPointer<MobileForgotPassPage> self(this);
    auto *column = new QWidget;
    auto *box = mobileAuthForm(column, QStringLiteral("lock"), QStringLiteral("忘记密码"), QStringLiteral("请输入您的邮箱地址以重置密码"));
    _email = new AccountField({QStringLiteral("请输入您的邮箱地址"), QStringLiteral("mail")});
    _email->setObjectName(QStringLiteral("MobileForgotEmail"));
    addAccountField(box, QStringLiteral("邮箱地址"), _email);
    auto send = [self] {
        if (self && self->forgotController())
            fireAndForget(self->forgotController()->initiatePasswordReset());
    };
    connect(_email, &DesktopTextField::submitted, this, send);
    _button = new DesktopAuthPrimaryButton({QStringLiteral("发送验证码"), send});
    _button->setObjectName(QStringLiteral("MobileForgotSend"));
    _login = addMobileAuthSubmitAndBack(this, box, _button, QStringLiteral("MobileForgotLogin"));
    finishMobileAuthPage(this, box, column, QStringLiteral("忘记密码"));
}

MobileForgotPassController *MobileForgotPassPage::forgotController() const {
    return qobject_cast<MobileForgotPassController *>(controller());
}

void MobileForgotPassPage::build() {
    MobileForgotPassController *c = forgotController();
    if (!c)
        return;
    _email->bind(c->email);
    _button->setBusy(c->busy);
}

// ---- reset password ----

MobileResetPasswordPage::MobileResetPasswordPage(MobileResetPasswordController *controller, QWidget *parent)
    : MvcView(controller, parent) {
    setObjectName(QStringLiteral("MobileResetPasswordPage"));
    QPointer<MobileResetPasswordPage> self(this);
    auto *column = new QWidget;
    auto *box = mobileAuthForm(column, QStringLiteral("rotate-ccw-key"), QStringLiteral("重置密码"), QStringLiteral("请输入验证码和新密码"));
    _emailBox = new QWidget;
    auto *emailColumn = new QVBoxLayout(_emailBox);
    emailColumn->setContentsMargins(0, 0, 0, 0);
    emailColumn->setSpacing(0);
    auto *shownEmail = new MobileKitText(controller && controller->email ? *controller->email : QString(), MobileTextStyle::bodyMedium,
                                         false, MobileKitText::Role::onSurface, 1);
    addAccountField(emailColumn, QStringLiteral("邮箱地址"), new DesktopAuthInfoBox(shownEmail, QStringLiteral("mail")));
    _emailBox->setObjectName(QStringLiteral("MobileResetEmail"));
    box->addWidget(_emailBox);
    _code = new AccountField({QStringLiteral("请输入邮箱中收到的验证码"), QStringLiteral("key-round"), false, true});
    _code->setObjectName(QStringLiteral("MobileResetCode"));
    addAccountField(box, QStringLiteral("验证码"), _code);
    _password = new AccountField({QStringLiteral("请输入新的账户密码"), QStringLiteral("lock"), true});
    _password->setObjectName(QStringLiteral("MobileResetPassword"));
    addAccountField(box, QStringLiteral("新密码"), _password);
    box->addWidget(mobileAuthInfo(QStringLiteral("密码应至少包含8个字符，建议使用字母、数字和符号的组合")));
    box->addSpacing(20);
    auto reset = [self] {
        if (self && self->resetController())
            fireAndForget(self->resetController()->verify());
    };
    connect(_password, &DesktopTextField::submitted, this, reset);
    _button = new DesktopAuthPrimaryButton({QStringLiteral("确认重置"), reset});
    _button->setObjectName(QStringLiteral("MobileResetButton"));
    _login = addMobileAuthSubmitAndBack(this, box, _button, QStringLiteral("MobileResetLogin"));
    finishMobileAuthPage(this, box, column, QStringLiteral("重置密码"));
}

MobileResetPasswordController *MobileResetPasswordPage::resetController() const {
    return qobject_cast<MobileResetPasswordController *>(controller());
}

void MobileResetPasswordPage::build() {
    MobileResetPasswordController *c = resetController();
    if (!c)
        return;
    _emailBox->setVisible(c->email.has_value());
    _code->bind(c->code);
    _password->bind(c->password);
    _button->setBusy(c->busy);
}

// ---- routes ----

void installMobileLoginRoutes() {
    Routes::setBuilder(QStringLiteral("/mobile/login"), [](QWidget *, const RouteState &state) -> QWidget * {
        auto *controller = new MobileLoginController(state.arguments.value(QStringLiteral("createSpace")).toBool());
        auto *page = new MobileLoginPage(controller);
        controller->setParent(page);
        return page;
    });
    Routes::setBuilder(QStringLiteral("/mobile/sign"), [](QWidget *, const RouteState &) -> QWidget * {
        auto *controller = new MobileSignInController;
        auto *page = new MobileSignInPage(controller);
        controller->setParent(page);
        return page;
    });
    Routes::setBuilder(QStringLiteral("/mobile/verify"), [](QWidget *, const RouteState &state) -> QWidget * {
        auto *controller = new MobileVerifyController(state.arguments.value(QStringLiteral("email")).toString());
        auto *page = new MobileVerifyPage(controller);
        controller->setParent(page);
        return page;
    });
    Routes::setBuilder(QStringLiteral("/mobile/forgotPassword"), [](QWidget *, const RouteState &) -> QWidget * {
        auto *controller = new MobileForgotPassController;
        auto *page = new MobileForgotPassPage(controller);
        controller->setParent(page);
        return page;
    });
    Routes::setBuilder(QStringLiteral("/mobile/resetPassword"), [](QWidget *, const RouteState &state) -> QWidget * {
        auto *controller = new MobileResetPasswordController;
        if (state.arguments.contains(QStringLiteral("email")))
            controller->email = state.arguments.value(QStringLiteral("email")).toString().trimmed();
        auto *page = new MobileResetPasswordPage(controller);
        controller->setParent(page);
        return page;
    });
}

} // namespace zorv
