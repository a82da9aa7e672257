/*
 * Builds alert cards and runs them as modal popups whose outcome arrives through a coroutine. The
 * build functions wire each button to close the dialog with a QVariant, showMobileAlert waits for
 * that value, and the show functions turn it into an optional by looking at its type. That type is
 * the contract between the two halves: a bool or a string is an answer, an invalid QVariant means
 * there was none. A new button must therefore close with the type its show function tests for.
 */
#include "kit/dialog/mobile_dialog.h"
#include "moc_mobile_dialog.cpp"

#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_shadow.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/dialog/dialog_styles.h"
#include "kit/icons/lucide_icon.h"
#include "zorv_ui/popup_overlay.h"

#include <QColor>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace zorv {
namespace {

// Takes over the card and suspends until the popup closes. With no overlay for the context it
// returns an invalid QVariant, the same result as a dismissal, so callers need a single check for
// both.
QCoro::Task<QVariant> showMobileAlert(QWidget *context, MobileAlertCard *card) {
    ui::PopupOverlay *overlay = ui::PopupOverlay::of(context);
    if (!overlay) {
        // The card has no parent yet and no host has taken it, so it would leak if it were not
        // deleted here. Callers must not touch the card after awaiting.
        delete card;
        co_return QVariant();
    }
    DesktopDialogHost::Settings settings;
    settings.inset = QMargins(40, 24, 40, 24);
    // The same radius that paintEvent rounds the card with, so the host's frame and the card's
    // corners agree.
    settings.radius = DialogStyles::dialogShape().radius;
    settings.minWidth = MobileAlertCard::minWidth;
    settings.shadow = [] { return elevationShadow(6, QColor(0, 0, 0, 110)); };
    auto *host = new DesktopDialogHost(card, settings);
    ui::PopupWindowWidget *popup = overlay->showPopup(host, true);
    popup->setBarrierColor(kDialogBarrierColor);
    ui::PopupClosed closed = popup->whenClosed();
    QVariant result = co_await closed;
    co_return result;
}

} // namespace

// Stacks heading, content and actions inside margins of 24. Layout spacing is 0, so the explicit
// gaps of 16 and 24 are the whole distances. Widgets placed in the layout become children of the
// card and are destroyed with it. A null content is skipped, but both gaps remain, leaving 40
// between heading and actions.
MobileAlertCard::MobileAlertCard(const QString &title, QWidget *content, const QList<QWidget *> &actions,
                                 QWidget *parent, const QString &titleIcon, const QColor &titleIconColor)
    : QWidget(parent) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    auto *heading = new DesktopText(title, [](const DesktopTheme &c) {
        return DesktopTextStyle{DesktopLayoutTokens::neutralTextColor(c), 20.0, 600, std::nullopt, std::nullopt};
    }, 0);
    if (titleIcon.isEmpty()) {
        column->addWidget(heading);
    } else {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto *icon = new LucideIcon(titleIcon, 24, titleIconColor);
        icon->setObjectName(QStringLiteral("MobileAlertTitleIcon"));
        row->addWidget(icon, 0, Qt::AlignVCenter);
        // The stretch of 1 gives the title all the width that the icon leaves.
        row->addWidget(heading, 1, Qt::AlignVCenter);
        column->addLayout(row);
    }
    column->addSpacing(16);
    if (content)
        column->addWidget(content);
    column->addSpacing(24);
    column->addWidget(new DesktopDialogActions(actions));
    setMinimumWidth(int(minWidth));
    // A repaint is enough after a theme change, because paintEvent reads the current theme each
    // time.
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, qOverload<>(&QWidget::update));
}

void MobileAlertCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double r = DialogStyles::dialogShape().radius;
    p.setPen(Qt::NoPen);
    p.setBrush(DesktopLayoutTokens::neutralSurfaceRaisedColor(currentDesktopTheme()));
    p.drawRoundedRect(QRectF(rect()), r, r);
}

MobileAlertCard *MobileDialog::buildDeleteConfirm(const QString &message) {
    return buildConfirm(QStringLiteral("确认删除"), message, QStringLiteral("删除"));
}

// Both buttons answer with a bool, so "取消" gives false and stays distinct from a dismissal, which
// carries no value. The styles are passed as functions of the theme, not as finished values.
MobileAlertCard *MobileDialog::buildConfirm(const QString &title, const QString &message, const QString &confirm,
                                           bool warning) {
    auto *cancel = new DesktopButton({
        .label = QStringLiteral("取消"),
        .style = [](const DesktopTheme &c) { return DialogStyles::secondaryButtonStyle(c); },
    });
    auto *remove = new DesktopButton({
        .label = confirm,
        .style = [](const DesktopTheme &c) { return DialogStyles::dangerButtonStyle(c); },
    });
    cancel->setOnPressed([cancel] { closeDesktopDialog(cancel, false); });
    remove->setOnPressed([remove] { closeDesktopDialog(remove, true); });
    auto *body = new DesktopText(message, [](const DesktopTheme &c) {
        return DesktopTextStyle{DesktopLayoutTokens::neutralMutedColor(c), 14.0, std::nullopt, 1.43, std::nullopt};
    }, 0);
    if (warning)
        return new MobileAlertCard(title, body, {cancel, remove}, nullptr, QStringLiteral("triangle-alert"), QColor::fromRgba(warningColor));
    return new MobileAlertCard(title, body, {cancel, remove});
}

// Here "取消" closes with an empty QVariant, so showTextInput reports it exactly like a dismissal,
// unlike the false of buildConfirm. The field's decoration is resolved once from the theme current
// at this call.
MobileAlertCard *MobileDialog::buildTextInput(const QString &hint, const QString &title, Validator validator,
                                              const std::optional<QString> &initialValue) {
    auto *field = new DesktopTextField(DialogStyles::inputDecoration(currentDesktopTheme(), hint));
    field->setObjectName(QStringLiteral("MobileDialogTextField"));
    field->setText(initialValue.value_or(QString()));
    auto *cancel = new DesktopButton({
        .label = QStringLiteral("取消"),
        .style = [](const DesktopTheme &c) { return DialogStyles::secondaryButtonStyle(c); },
    });
    auto *ok = new DesktopButton({
        .label = QStringLiteral("确定"),
        .style = [](const DesktopTheme &c) { return DialogStyles::primaryButtonStyle(c); },
    });
    cancel->setOnPressed([cancel] { closeDesktopDialog(cancel, QVariant()); });
    // Validated only on submission; a refused text keeps the dialog open.
    auto submit = [field, validator] {
        const QString text = field->text();
        // The validator sees the text as typed, while the dialog closes with the trimmed text: for
        // " a " it is asked about " a " and the caller receives "a". Without a validator any text
        // passes, even an empty one.
        if (validator) {
            if (std::optional<QString> message = validator(text)) {
                field->setErrorText(*message);
                return;
            }
        }
        // Removes the message that an earlier refusal may have left under the field.
        field->setErrorText(std::nullopt);
        closeDesktopDialog(field, text.trimmed());
    };
    ok->setOnPressed(submit);
    // Enter runs the same lambda as the button, so both go through validation. The field is the
    // connection's context, which ends the connection together with the field.
    QObject::connect(field, &DesktopTextField::submitted, field, submit);
    auto *card = new MobileAlertCard(title, field, {cancel, ok});
    // Focused on open.
    QTimer::singleShot(0, field, [field] { field->edit()->setFocus(Qt::OtherFocusReason); });
    return card;
}

QCoro::Task<QVariant> MobileDialog::showCard(QWidget *context, MobileAlertCard *card) {
    QVariant value = co_await showMobileAlert(context, card);
    co_return value;
}

// The message is taken by value so that the coroutine frame owns it while suspended, whatever
// happens to the caller's string.
QCoro::Task<std::optional<bool>> MobileDialog::showDeleteConfirm(QWidget *context, QString message) {
    MobileAlertCard *card = buildDeleteConfirm(message);
    QVariant value = co_await showMobileAlert(context, card);
    // Tested by type because toBool() on an invalid QVariant also gives false, which would turn a
    // dismissal into a "取消".
    if (value.typeId() == QMetaType::Bool)
        co_return std::optional<bool>(value.toBool());
    co_return std::nullopt;
}

QCoro::Task<std::optional<bool>> MobileDialog::showConfirm(QWidget *context, QString title, QString message,
                                                            QString confirm, bool warning) {
    MobileAlertCard *card = buildConfirm(title, message, confirm, warning);
    QVariant value = co_await showMobileAlert(context, card);
    if (value.typeId() == QMetaType::Bool)
        co_return std::optional<bool>(value.toBool());
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> MobileDialog::showTextInput(QWidget *context, QString hint, QString title,
                                                                Validator validator,
                                                                std::optional<QString> initialValue) {
    MobileAlertCard *card = buildTextInput(hint, title, std::move(validator), initialValue);
    QVariant value = co_await showMobileAlert(context, card);
    // An accepted empty text is still a QString, so the caller gets an empty string and not none.
    if (value.typeId() == QMetaType::QString)
        co_return std::optional<QString>(value.toString());
    co_return std::nullopt;
}

} // namespace zorv
