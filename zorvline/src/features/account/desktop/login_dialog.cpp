/*
 * Signs a user in from a modal dialog and closes it when that works. The dialog owns its
 * controller, which holds both texts and the busy flag, checks the input and runs the sign-in.
 * This controller has no view update of its own, so the dialog copies the busy flag to the button
 * row by hand after the flag may have changed. Toasts go to the dialog through the controller's
 * context pointer, which the constructor sets.
 */
#include "features/account/desktop/login_dialog.h"
#include "moc_login_dialog.cpp"

#include "features/account/service/user_service.h"
#include "features/account/ui/account_session.h"
#include "features/account/desktop/login_page.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QPointer>
#include <QVBoxLayout>

#include <execinfo.h>

#include <cstdlib>

namespace zorv {
namespace {

// The frames of the calling thread, one per line (a debug line of a failed sign-in).
QString loginDialogStackTrace() {
    void *frames[48];
    // At most 48 frames are taken, so a deeper stack is cut off at its outer end.
    const int count = ::backtrace(frames, 48);
    char **symbols = ::backtrace_symbols(frames, count);
    if (!symbols)
        return QString();
    QStringList lines;
    // Frame 0 is this function's own, so it is left out: with a count of 5, symbols 1 to 4 give
    // four lines.
    for (int i = 1; i < count; ++i)
        lines << QString::fromLocal8Bit(symbols[i]);
    // backtrace_symbols allocates one block for the array and its strings, so freeing the array
    // pointer releases everything; the strings were copied into the list before.
    std::free(symbols);
    return lines.join(u'\n');
}

} // namespace

LoginDialogController::LoginDialogController(QObject *parent) : QObject(parent) {}

std::optional<QString> LoginDialogController::currentEmail() { return userCacheService().currentUserEmail(); }

QCoro::Task<bool> LoginDialogController::login() {
    if (busy)
        co_return false;
    // A local guarded copy lets the code after an await report to the dialog without reading a
    // member of a controller that may be gone.
    QPointer<QWidget> toastContext = context;
    const QString address = email->text.trimmed();
    if (address.isEmpty()) {
        accountToast(toastContext, QStringLiteral("请输入邮箱地址"));
        co_return false;
    }
    const QString typedPassword = password->text;
    if (typedPassword.isEmpty()) {
        accountToast(toastContext, QStringLiteral("请输入密码"));
        co_return false;
    }
    QPointer<LoginDialogController> self(this);
    // Set before the first suspension, so a second call made while this one waits returns false at
    // the top.
    busy = true;
    bool signedIn = false;
    try {
        const AccountSession::SignInResult result = co_await AccountSession::signIn(address, typedPassword);
        if (result.noSessionManager) {
            accountToast(toastContext, QStringLiteral("会话管理器未初始化"));
        } else if (!result.account) {
            accountToast(toastContext, QStringLiteral("登录失败，请检查邮箱和密码是否正确"));
        } else {
            accountToast(toastContext, QStringLiteral("登录成功"));
            co_await saveAccountLoginInfo(address);
            signedIn = true;
        }
    } catch (...) {
        // Any exception ends here as a toast and two debug lines, so the caller gets false instead
        // of a throw and its button update still runs.
        const ErrorDescription error = describeException(std::current_exception());
        accountToast(toastContext, QStringLiteral("操作失败：") + error.text);
        LogUtil::log(QStringLiteral("Login error: ") + error.text, LogUtil::Debug);
        LogUtil::log(QStringLiteral("Stack trace: ") + loginDialogStackTrace(), LogUtil::Debug);
    }
    if (self)
        busy = false;
    co_return signedIn;
}

// ---- the dialog

LoginDialog::LoginDialog(LoginDialogController *controller, QWidget *parent) : QWidget(parent), _controller(controller) {
    setObjectName(QStringLiteral("LoginDialog"));
    // Ownership passes to the dialog, which is why the plain _controller pointer stays valid for
    // as long as the dialog lives.
    controller->setParent(this);
    controller->context = this;
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(accountServerInfoBox());
    column->addSpacing(20);
    _email = new AccountField({QStringLiteral("请输入您的邮箱地址"), QStringLiteral("mail"), false, false, true});
    _email->setObjectName(QStringLiteral("LoginDialogEmail"));
    _email->bind(controller->email);
    addAccountField(column, QStringLiteral("邮箱地址"), _email);
    _password = new AccountField({QStringLiteral("请输入密码"), QStringLiteral("lock"), true});
    _password->setObjectName(QStringLiteral("LoginDialogPassword"));
    _password->bind(controller->password);
    addAccountField(column, QStringLiteral("密码"), _password);
    // Enter in the e-mail field moves on to the password; Enter in the password field submits.
    connect(_email, &DesktopTextField::submitted, this, [this] { _password->setFocus(); });
    connect(_password, &DesktopTextField::submitted, this, [this] { pressLogin(); });

    QPointer<LoginDialog> self(this);
    auto *row = AccountButtonRow::forDialog(this, QStringLiteral("登录"), [self] {
        if (self)
            self->pressLogin();
    }, false);
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _login = row->primary();
    _cancel = row->secondary();
    _ring = row;

    DesktopDialogFrameSettings s;
    s.title = QStringLiteral("登录 Zorvline");
    s.icon = QStringLiteral("log-in");
    s.width = 500;
    s.content = content;
    // In a low window the fields scroll between the header and the buttons.
    s.scrollable = true;
    s.actions = {row};
    _frame = new DesktopDialogFrame(s);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(_frame);
}

// The row is stored as a plain QWidget, so it is cast back to its type to reach setBusy.
void LoginDialog::syncButton() {
    if (auto *row = qobject_cast<AccountButtonRow *>(_ring))
        row->setBusy(_controller->busy);
}

void LoginDialog::pressLogin() {
    if (_controller->busy)
        return;
    // The dialog travels as a parameter: a coroutine lambda's captures die with the lambda.
    auto run = [](QPointer<LoginDialog> self) -> QCoro::Task<> {
        // A QCoro task starts running when it is called, so login() has already set busy, or
        // refused the input, by the time the button is synced. Awaiting it directly would leave
        // the button looking idle during the sign-in.
        QCoro::Task<bool> pending = self->_controller->login();
        self->syncButton();
        const bool signedIn = co_await std::move(pending);
        // A dialog closed meanwhile is not closed again.
        if (!self)
            co_return;
        if (signedIn)
            closeDesktopDialog(self);
        else
            self->syncButton();
    };
    fireAndForget(run(QPointer<LoginDialog>(this)));
}

void showLoginDialog(QWidget *context) {
    auto *controller = new LoginDialogController;
    const std::optional<QString> stored = LoginDialogController::currentEmail();
    if (stored && !stored->isEmpty())
        controller->email->text = *stored;
    // The controller has no parent until the builder runs and the dialog's constructor adopts it.
    fireAndForget(showDesktopDialog(context, [controller] { return new LoginDialog(controller); }, false));
}

} // namespace zorv
