/*
 * Runs a password change in two steps: the first requests a code for the account's address, the
 * second submits that code with a new password. The controller holds the step, the loading flag
 * and the two texts, and calls updateView() after changing them; build() copies that state into
 * the widgets. The page gives the controller a validation callback, and button presses start its
 * coroutines detached. Since page and controller can each go away during a request, both are held
 * through QPointer and tested again after each wait.
 */
#include "features/account/desktop/change_password_page.h"
#include "moc_change_password_page.cpp"

#include "features/account/ui/account_session.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_tile.h"
#include "kit/desktop/desktop_transparent.h"
#include "kit/icons/lucide_icon.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QEvent>
#include <QVBoxLayout>

namespace zorv {
namespace {

DesktopText *changePasswordText(const QString &text, std::function<DesktopTextStyle(const DesktopTheme &)> style, int lines = 1) {
    return new DesktopText(text, std::move(style), lines);
}

// The tile with the icon, then title, subtitle and the optional accent line.
QWidget *changePasswordStepHeader(const QString &subtitle, const QString &icon, const QString &title,
                                  DesktopText **subtitleOut, DesktopText **accentOut, const QString &accentText = {}) {
    auto *row = new QWidget;
    auto *box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(12);
    box->addWidget(new DesktopIconTile(icon, 36, 20, 8, [](const DesktopTheme &c) {
        return DesktopIconTile::Colours{DesktopLayoutTokens::primarySoft(c), DesktopLayoutTokens::primaryStrongColor(c),
                                        Qt::transparent};
    }), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(changePasswordText(title, [](const DesktopTheme &c) { return DesktopLayoutTokens::dialogTitleStyle(c); }));
    DesktopText *sub = changePasswordText(subtitle, [](const DesktopTheme &c) { return DesktopLayoutTokens::dialogMutedStyle(c); }, 0);
    texts->addWidget(sub);
    // The labels belong to the row's widget tree; the out pointers only let the page change their
    // text later. Pass null when the text stays fixed.
    if (subtitleOut)
        *subtitleOut = sub;
    // Tests for null, not for empty: the default argument adds no accent line, while an empty but
    // non-null text still creates a label that build() can fill.
    if (!accentText.isNull()) {
        DesktopText *accent = changePasswordText(accentText, [](const DesktopTheme &c) {
            DesktopTextStyle s;
            s.size = 13;
            s.weight = 700;
            s.color = DesktopLayoutTokens::primaryStrongColor(c);
            return s;
        }, 0);
        texts->addWidget(accent);
        if (accentOut)
            *accentOut = accent;
    }
    box->addLayout(texts, 1);
    return row;
}

// An information icon and the text in a box of the primary colour at 0.08.
QWidget *changePasswordNotice(const QString &text) {
    auto *row = new QWidget;
    auto *box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(8);
    auto *icon = new LucideIcon(QStringLiteral("info"), 16);
    icon->setColorBuilder([] { return DesktopLayoutTokens::primaryColor(currentDesktopTheme()); });
    box->addWidget(icon, 0, Qt::AlignTop);
    box->addWidget(changePasswordText(text, [](const DesktopTheme &c) { return DesktopLayoutTokens::dialogMutedStyle(c); }, 0), 1);
    // The colours are functions that look up the current theme when called, so they are not frozen
    // at the theme in use when the notice was made.
    return new AccountCard({row, QMargins(12, 10, 12, 10), 8,
                            [] { return colorAtAlpha(DesktopLayoutTokens::primaryColor(currentDesktopTheme()), 0.08); },
                            [] { return DesktopLayoutTokens::primarySoft(currentDesktopTheme()); }});
}

// The label row (icon at 18, 6 px, label at 13 and 700), 8 px and the field.
QWidget *changePasswordInput(const QString &icon, const QString &label, AccountField *field) {
    auto *column = new QWidget;
    auto *box = new QVBoxLayout(column);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(8);
    box->addWidget(accountInputLabel(icon, label));
    box->addWidget(field);
    return column;
}

} // namespace

// Has to run before resetPassword(), which reads both text objects without a null test. Without a
// signed-in account the email stays empty, and sendVerificationCode() then stops before any
// request.
void ChangePasswordController::onInitState(QWidget *context, ui::MvcView *view) {
    MvcContextController::onInitState(context, view);
    const std::optional<AccountRecord> account = AccountSession::currentAccount();
    email = account ? account->email : QString();
    codeController = makeAccountText();
    passwordController = makeAccountText();
}

void ChangePasswordController::setStep(int value) {
    step = value;
    updateView();
}

void ChangePasswordController::setLoading(bool value) {
    setIsLoading(value);
    updateView();
}

// Returns the error to show, or nullopt when the value is acceptable. A missing value and one made
// of blanks count as empty.
std::optional<QString> ChangePasswordController::validateCode(const std::optional<QString> &value) {
    if (!value || value->trimmed().isEmpty())
        return QStringLiteral("请输入验证码");
    return std::nullopt;
}

// Trimming serves only the blank test, the length is taken untrimmed. Eight spaces fail as empty,
// "abcdefg" fails with 7, and "abcdef" with a space on each side passes with 8. size() counts
// UTF-16 units, so a character outside the basic plane counts as two.
std::optional<QString> ChangePasswordController::validatePassword(const std::optional<QString> &value) {
    if (!value || value->trimmed().isEmpty())
        return QStringLiteral("请输入新密码");
    // Counted as typed: it is sent as typed.
    if (value->size() < 8)
        return QStringLiteral("密码至少需要8个字符");
    return std::nullopt;
}

QCoro::Task<bool> ChangePasswordController::sendVerificationCode() {
    // A second call during a request returns false at once, which says nothing about how the
    // running request will end.
    if (isLoading())
        co_return false;
    // Copied before the wait, because the member cannot be read once the controller is gone.
    QPointer<QWidget> toastContext = context;
    // Signed out (no address): no call is made.
    if (email.isEmpty()) {
        accountToast(toastContext, QStringLiteral("发送验证码失败，请检查邮箱是否正确"));
        co_return false;
    }
    QPointer<ChangePasswordController> self(this);
    const QString address = email;
    setLoading(true);
    bool sent = false;
    try {
        sent = co_await AccountSession::startPasswordReset(address);
        accountToast(toastContext, sent ? QStringLiteral("验证码已发送到您的邮箱，请查收")
                                        : QStringLiteral("发送验证码失败，请检查邮箱是否正确"));
    } catch (...) {
        sent = false;
        accountToast(toastContext, QStringLiteral("发送验证码失败：") + describeException(std::current_exception()).text);
    }
    // No member may be touched past this point if the controller was destroyed; the caller still
    // gets the result.
    if (!self)
        co_return sent;
    // Set directly instead of through setStep(), so the single update made by setLoading(false)
    // shows the new step and the end of loading together. After a failure the step stays as it was
    // and the user can send again.
    if (sent)
        step = 2;
    setLoading(false);
    co_return sent;
}

QCoro::Task<bool> ChangePasswordController::resetPassword() {
    if (isLoading())
        co_return false;
    // Runs before loading starts, so a rejected form leaves the state unchanged. With no callback
    // set the check is skipped.
    if (validateForm && !validateForm())
        co_return false;
    QPointer<ChangePasswordController> self(this);
    QPointer<QWidget> toastContext = context;
    // Blanks around a pasted code are dropped: " 4821 " is sent as "4821". Both values are local
    // copies, so edits made during the request do not affect it.
    const QString code = codeController->text.trimmed();
    // The password as typed, as the sign-in sends it.
    const QString password = passwordController->text;
    setLoading(true);
    bool changed = false;
    try {
        changed = co_await AccountSession::finishPasswordReset(code, password);
        accountToast(toastContext, changed ? QStringLiteral("密码修改成功") : QStringLiteral("密码修改失败，请检查验证码是否正确"));
    } catch (...) {
        changed = false;
        accountToast(toastContext, QStringLiteral("密码修改失败：") + describeException(std::current_exception()).text);
    }
    // The step is left alone: after a failure the form stays open for another try, and after a
    // success the page closes itself.
    if (self)
        setLoading(false);
    co_return changed;
}

ChangePasswordPage::ChangePasswordPage(ChangePasswordController *controller, QWidget *parent) : MvcView(controller, parent) {
    setObjectName(QStringLiteral("ChangePasswordPage"));
    // The callbacks below capture this guarded pointer rather than `this`, since the one stored in
    // the controller can outlive the page.
    QPointer<ChangePasswordPage> self(this);
    // The two steps in one column; the hidden one takes no room.
    auto *pages = new QWidget;
    auto *pagesBox = new QVBoxLayout(pages);
    pagesBox->setContentsMargins(0, 0, 0, 0);
    pagesBox->setSpacing(0);
    _pages = pages;
    // Whatever changes its height (a step, an error line), the dialog fits it again.
    pages->installEventFilter(this);

    // Step 1.
    _step1 = new QWidget;
    auto *one = new QVBoxLayout(_step1);
    one->setContentsMargins(0, 0, 0, 0);
    one->setSpacing(18);
    one->addWidget(changePasswordStepHeader(QStringLiteral("我们将发送验证码到您的邮箱"), QStringLiteral("mail-open"),
                                            QStringLiteral("发送验证码"), nullptr, &_accent, QStringLiteral("")));
    one->addWidget(changePasswordNotice(QStringLiteral(
        "点击\"发送验证码\"后，系统将向您的邮箱发送验证码。收到验证码后，请在下一步中输入验证码和新密码完成修改。")));
    // The result is not needed here: on success the controller moves to step 2 itself.
    _buttons1 = AccountButtonRow::forDialog(this, QStringLiteral("发送验证码"), [self] {
        if (self && self->passwordController())
            fireAndForget(self->passwordController()->sendVerificationCode());
    });
    one->addWidget(_buttons1);
    one->addStretch(1);
    pagesBox->addWidget(_step1);

    // Step 2.
    _step2 = new QWidget;
    auto *two = new QVBoxLayout(_step2);
    two->setContentsMargins(0, 0, 0, 0);
    two->setSpacing(18);
    two->addWidget(changePasswordStepHeader(QStringLiteral("验证码已发送到 "), QStringLiteral("shield-check"),
                                            QStringLiteral("输入验证码和新密码"), &_subtitle2, nullptr));
    _code = new AccountField({QStringLiteral("请输入邮箱中收到的验证码"), QString(), false, true});
    _code->setObjectName(QStringLiteral("ChangePasswordCode"));
    _code->setValidator([](const QString &v) { return ChangePasswordController::validateCode(v); });
    two->addWidget(changePasswordInput(QStringLiteral("key-round"), QStringLiteral("验证码"), _code));
    _password = new AccountField({QStringLiteral("请输入新的账户密码"), QString(), true});
    _password->setObjectName(QStringLiteral("ChangePasswordNew"));
    _password->setValidator([](const QString &v) { return ChangePasswordController::validatePassword(v); });
    two->addWidget(changePasswordInput(QStringLiteral("lock"), QStringLiteral("新密码"), _password));
    two->addWidget(changePasswordNotice(QStringLiteral("密码应至少包含8个字符，建议使用字母、数字和符号的组合")));
    controller->validateForm = [self] {
        if (!self)
            return false;
        // Both fields are validated before the results are combined. Writing the calls directly
        // into the && would skip the password whenever the code is wrong, and its error would
        // appear only on the next attempt.
        const bool code = self->_code->validate();
        const bool password = self->_password->validate();
        return code && password;
    };
    // Shared by the button and the password field's submit signal. The page pointer is a
    // parameter, not a capture, so it is kept in the coroutine's frame even if the lambda is
    // destroyed during the wait. Only a successful change closes the dialog.
    auto confirm = [](QPointer<ChangePasswordPage> self) -> QCoro::Task<> {
        if (!self || !self->passwordController())
            co_return;
        const bool changed = co_await self->passwordController()->resetPassword();
        if (changed && self)
            closeDesktopDialog(self);
    };
    _buttons2 = new AccountButtonRow({
        .secondaryLabel = QStringLiteral("上一步"),
        .onSecondary = [self] {
            if (self && self->passwordController())
                self->passwordController()->setStep(1);
        },
        .primaryLabel = QStringLiteral("确认修改"),
        .onPrimary = [self, confirm] {
            if (self)
                fireAndForget(confirm(self));
        },
    });
    // Submitting from the field does not go through the button row, so the loading state is tested
    // here as well.
    connect(_password, &DesktopTextField::submitted, this, [self, confirm] {
        if (self && !self->passwordController()->isLoading())
            fireAndForget(confirm(self));
    });
    two->addWidget(_buttons2);
    two->addStretch(1);
    pagesBox->addWidget(_step2);
    // Matches the controller's initial step of 1, and gives build() a definite hidden state to
    // compare with.
    _step2->hide();

    DesktopDialogFrameSettings s;
    s.title = QStringLiteral("修改密码");
    s.icon = QStringLiteral("rotate-ccw-key");
    s.width = 480;
    s.maxHeight = 600;
    s.content = pages;
    s.scrollable = true;
    auto *frame = new DesktopDialogFrame(s);
    if (frame->scrollArea())
        makeThinScrollBars(frame->scrollArea());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
}

// A LayoutRequest reaches the column when its layout has been invalidated. The event is passed on
// to the base class, so the column still handles it after the refit.
bool ChangePasswordPage::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _pages && event->type() == QEvent::LayoutRequest)
        accountRefitDialog(_pages);
    return MvcView::eventFilter(watched, event);
}

// Null when the view has no controller or one of another type, which is why callers test the
// result.
ChangePasswordController *ChangePasswordPage::passwordController() const {
    return qobject_cast<ChangePasswordController *>(controller());
}

void ChangePasswordPage::build() {
    ChangePasswordController *c = passwordController();
    if (!c)
        return;
    _accent->setText(c->email);
    _subtitle2->setText(QStringLiteral("验证码已发送到 ") + c->email);
    // Ties the fields to the controller's text objects, the same ones resetPassword() reads.
    _code->bind(c->codeController);
    _password->bind(c->passwordController);
    _buttons1->setBusy(c->isLoading());
    _buttons2->setBusy(c->isLoading());
    const bool first = c->step == 1;
    // Swaps the steps only when the shown one is out of date. With step 2 set while step 1 is
    // showing, isHidden() and first are both false, so they match and the swap happens; on the
    // next build isHidden() is true and nothing changes. isHidden() is used because isVisible()
    // would also be false while the dialog itself is not yet shown.
    if (_step1->isHidden() == first) {
        _step1->setVisible(first);
        _step2->setVisible(!first);
    }
}

} // namespace zorv
