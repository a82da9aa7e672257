#include "features/account/mobile/mobile_change_password_dialog.h"
#include "moc_mobile_change_password_dialog.cpp"

#include "features/account/ui/account_form.h"
#include "features/account/ui/account_session.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/desktop/desktop_auth.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_shadow.h"
#include "kit/theme/desktop_theme_context.h"
#include "zorv_ui/popup_overlay.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace zorv {
namespace {

MobileKitText *passwordDialogText(const QString &text, MobileTextStyle style, bool bold,
                                  MobileKitText::Role role = MobileKitText::Role::onSurface, bool centred = true) {
    auto *t = new MobileKitText(text, style, bold, role, 0);
    if (centred)
        t->setAlignment(Qt::AlignHCenter);
    return t;
}

QWidget *passwordDialogHint(const QString &text) {
    auto *note = new MobileKitText(text, MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant, 0);
    return new DesktopAuthInfoBox(note, QStringLiteral("info"), true);
}

QWidget *passwordDialogBadge() {
    MobileIconBox::Settings badge;
    badge.icon = QStringLiteral("rotate-ccw-key");
    badge.size = 64;
    badge.iconSize = 30;
    return new MobileIconBox(badge);
}

DesktopButton *passwordDialogIconButton(const QString &icon, std::function<void()> onPressed) {
    DesktopButton::Settings s;
    s.icon = icon;
    s.style = [](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t); };
    s.onPressed = std::move(onPressed);
    return new DesktopButton(s);
}

} // namespace

MobileChangePasswordDialog::MobileChangePasswordDialog(std::optional<QString> email, QPointer<QWidget> toastContext, QWidget *parent)
    : QWidget(parent), _email(email ? std::optional<QString>(email->trimmed()) : std::nullopt), _toastContext(toastContext) {
    setObjectName(QStringLiteral("MobileChangePasswordDialog"));
    QPointer<MobileChangePasswordDialog> self(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Title bar: back (step 2), the title, close.
    auto *bar = new QWidget;
    bar->setFixedHeight(52);
    auto *barLine = new QHBoxLayout(bar);
    barLine->setContentsMargins(8, 0, 8, 0);
    _back = passwordDialogIconButton(QStringLiteral("arrow-left"), [self] {
        if (self)
            self->setStep(1);
    });
    _back->setObjectName(QStringLiteral("MobilePasswordBack"));
    _close = passwordDialogIconButton(QStringLiteral("x"), [self] {
        if (self)
            self->closeSelf();
    });
    _close->setObjectName(QStringLiteral("MobilePasswordClose"));
    _title = passwordDialogText(QStringLiteral("修改密码"), MobileTextStyle::titleMedium, true);
    barLine->addWidget(_back);
    barLine->addWidget(_title, 1);
    barLine->addWidget(_close);
    column->addWidget(bar);

    auto *scroll = accountScrollArea();
    auto *steps = new QWidget;
    auto *stack = new QStackedLayout(steps);

    // Step 1.
    _step1 = new QWidget;
    auto *one = new QVBoxLayout(_step1);
    one->setContentsMargins(24, 8, 24, 24);
    one->setSpacing(12);
    one->addWidget(passwordDialogBadge(), 0, Qt::AlignHCenter);
    one->addWidget(passwordDialogText(QStringLiteral("发送验证码"), MobileTextStyle::titleMedium, true));
    one->addWidget(passwordDialogText(QStringLiteral("我们将发送验证码到您的邮箱"), MobileTextStyle::bodyMedium, false,
                                      MobileKitText::Role::onSurfaceVariant));
    _address = passwordDialogText(_email.value_or(QString()), MobileTextStyle::bodyMedium, true, MobileKitText::Role::primary);
    _address->setObjectName(QStringLiteral("MobilePasswordAddress"));
    one->addWidget(_address);
    one->addWidget(passwordDialogHint(QStringLiteral("点击\"发送验证码\"后，系统将向您的邮箱发送验证码。收到验证码后，请在下一步中输入验证码和新密码完成修改。")));
    _send = new DesktopAuthPrimaryButton({QStringLiteral("发送验证码"), [self] {
                                              if (self)
                                                  fireAndForget(self->sendVerificationCode());
                                          }});
    _send->setObjectName(QStringLiteral("MobilePasswordSend"));
    one->addWidget(_send);
    DesktopButton::Settings cancel;
    cancel.label = QStringLiteral("取消");
    cancel.style = [](const DesktopTheme &t) { return DesktopLayoutTokens::secondaryButtonStyle(t); };
    cancel.onPressed = [self] {
        if (self)
            self->closeSelf();
    };
    _cancel = new DesktopButton(cancel);
    _cancel->setObjectName(QStringLiteral("MobilePasswordCancel"));
    one->addWidget(_cancel);
    one->addStretch(1);
    stack->addWidget(_step1);

    // Step 2.
    _step2 = new QWidget;
    auto *two = new QVBoxLayout(_step2);
    two->setContentsMargins(24, 8, 24, 24);
    two->setSpacing(12);
    two->addWidget(passwordDialogText(QStringLiteral("输入验证码和新密码"), MobileTextStyle::titleMedium, true));
    two->addWidget(passwordDialogText(QStringLiteral("验证码已发送到 ") + _email.value_or(QString()), MobileTextStyle::bodySmall,
                                      false, MobileKitText::Role::onSurfaceVariant));
    auto *fields = new QVBoxLayout;
    fields->setSpacing(0);
    _code = new AccountField({QStringLiteral("请输入邮箱中收到的验证码"), QStringLiteral("key-round"), false, true});
    _code->setObjectName(QStringLiteral("MobilePasswordCode"));
    _code->setValidator([](const QString &v) { return validateCode(v); });
    addAccountField(fields, QStringLiteral("验证码"), _code);
    _password = new AccountField({QStringLiteral("请输入新的账户密码"), QStringLiteral("lock"), true});
    _password->setObjectName(QStringLiteral("MobilePasswordNew"));
    _password->setValidator([](const QString &v) { return validatePassword(v); });
    addAccountField(fields, QStringLiteral("新密码"), _password);
    two->addLayout(fields);
    two->addWidget(passwordDialogHint(QStringLiteral("密码应至少包含8个字符，建议使用字母、数字和符号的组合")));
    _confirm = new DesktopAuthPrimaryButton({QStringLiteral("确认修改"), [self] {
                                                 if (self)
                                                     fireAndForget(self->resetPassword());
                                             }});
    _confirm->setObjectName(QStringLiteral("MobilePasswordConfirm"));
    two->addWidget(_confirm);
    two->addStretch(1);
    stack->addWidget(_step2);

    scroll->setWidget(steps);
    column->addWidget(scroll, 1);
    setStep(1);
}

QSize MobileChangePasswordDialog::sizeHint() const {
    // The title bar and the whole current step, up to the cap (beyond it the step scrolls).
    QWidget *current = stepView(_step);
    const int content = current->hasHeightForWidth() ? current->heightForWidth(kMaxWidth) : current->sizeHint().height();
    return QSize(kMaxWidth, std::min(kMaxHeight, 52 + content + 2));
}

void MobileChangePasswordDialog::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const bool dark = currentDesktopTheme().isDark();
    p.fillRect(rect(), dark ? QColor(0xFF1E1E1E) : QColor(Qt::white));
}

std::optional<QString> MobileChangePasswordDialog::validateCode(const std::optional<QString> &value) {
    if (!value || value->trimmed().isEmpty())
        return QStringLiteral("请输入验证码");
    return std::nullopt;
}

std::optional<QString> MobileChangePasswordDialog::validatePassword(const std::optional<QString> &value) {
    if (!value || value->trimmed().isEmpty())
        return QStringLiteral("请输入新密码");
    if (value->size() < 8)
        return QStringLiteral("密码至少需要8个字符");
    return std::nullopt;
}

void MobileChangePasswordDialog::setStep(int step) {
    _step = step == 2 ? 2 : 1;
    if (auto *stack = qobject_cast<QStackedLayout *>(_step1->parentWidget()->layout()))
        stack->setCurrentIndex(_step - 1);
    _back->setVisible(_step == 2);
    accountRefitDialog(this);
}

void MobileChangePasswordDialog::setLoading(bool loading) {
    _loading = loading;
    _send->setBusy(loading);
    _confirm->setBusy(loading);
}

void MobileChangePasswordDialog::closeSelf() { closeDesktopDialog(this); }

QCoro::Task<> MobileChangePasswordDialog::sendVerificationCode() {
    if (_loading)
        co_return;
    QPointer<QWidget> toasts = _toastContext;
    if (!_email || _email->isEmpty()) {
        accountToast(toasts, QStringLiteral("邮箱地址为空"));
        co_return;
    }
    QPointer<MobileChangePasswordDialog> self(this);
    const QString address = *_email;
    setLoading(true);
    try {
        const bool sent = co_await AccountSession::startPasswordReset(address);
        if (sent) {
            accountToast(toasts, QStringLiteral("验证码已发送到您的邮箱"));
            if (self)
                self->setStep(2);
        } else {
            accountToast(toasts, QStringLiteral("发送验证码失败"));
        }
    } catch (...) {
        accountToast(toasts, QStringLiteral("发送验证码失败：") + describeException(std::current_exception()).text);
    }
    if (self)
        self->setLoading(false);
}

QCoro::Task<> MobileChangePasswordDialog::resetPassword() {
    if (_loading)
        co_return;
    const bool codeOk = _code->validate();
    const bool passwordOk = _password->validate();
    accountRefitDialog(this);
    if (!codeOk || !passwordOk)
        co_return;
    QPointer<QWidget> toasts = _toastContext;
    QPointer<MobileChangePasswordDialog> self(this);
    const QString code = _code->text().trimmed();
    // The password goes as typed, as the length check counted it.
    const QString password = _password->text();
    setLoading(true);
    try {
        const bool changed = co_await AccountSession::finishPasswordReset(code, password);
        if (changed) {
            accountToast(toasts, QStringLiteral("密码修改成功"));
            if (self) {
                self->setLoading(false);
                self->closeSelf();
            }
            co_return;
        }
        accountToast(toasts, QStringLiteral("密码修改失败，请检查验证码是否正确"));
    } catch (...) {
        accountToast(toasts, QStringLiteral("密码修改失败：") + describeException(std::current_exception()).text);
    }
    if (self)
        self->setLoading(false);
}

QCoro::Task<> showMobileChangePasswordDialog(QWidget *context) {
    ui::PopupOverlay *overlay = context ? ui::PopupOverlay::of(context) : nullptr;
    if (!overlay)
        co_return;
    const std::optional<AccountRecord> account = AccountSession::currentAccount();
    std::optional<QString> email;
    if (account)
        email = account->email;
    QPointer<QWidget> toasts(context->window());
    auto *dialog = new MobileChangePasswordDialog(email, toasts);
    DesktopDialogHost::Settings settings;
    settings.inset = QMargins(16, 24, 16, 24);
    settings.radius = 16;
    settings.shadow = [] { return elevationShadow(6, QColor(0, 0, 0, 110)); };
    auto *host = new DesktopDialogHost(dialog, settings);
    ui::PopupWindowWidget *popup = overlay->showPopup(host, true);
    popup->setBarrierColor(kDialogBarrierColor);
    ui::PopupClosed closed = popup->whenClosed();
    co_await closed;
}

} // namespace zorv
