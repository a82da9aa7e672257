#include "zorv_editor/widgets/mobile_dialog.h"

#include "zorv_ui/popup_overlay.h"
#include "zorv_ui/text_scale.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace zorv::editor {
namespace {

constexpr double kDialogRadius = 8;
const QColor kDialogBarrier = QColor::fromRgba(0x8A000000); // black at 54 %

} // namespace

ui::PopupWindowWidget *openMobileDialog(const MobileDialogBuilder &builder, QWidget *context) {
    ui::PopupOverlay *overlay = ui::PopupOverlay::of(context);
    if (!overlay || !builder)
        return nullptr;
    // The holder fills the layer and centres the card; the barrier behind it takes no taps.
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("EditDialogHolder"));
    holder->setAttribute(Qt::WA_TranslucentBackground);
    auto *grid = new QGridLayout(holder);
    grid->setContentsMargins(16, 16, 16, 16);
    ui::PopupWindowWidget *popup = overlay->showPopup(holder, true);
    popup->setBarrierColor(kDialogBarrier);
    popup->setBarrierDismissible(false);
    QPointer<ui::PopupWindowWidget> guard(popup);
    auto closed = std::make_shared<bool>(false);
    DialogClose close = [guard, closed](QVariant result) {
        if (*closed)
            return;
        *closed = true;
        if (guard)
            guard->close(result);
    };
    if (QWidget *card = builder(close)) {
        grid->addWidget(card, 0, 0, Qt::AlignCenter);
        card->show();
        card->setFocus(Qt::PopupFocusReason);
    }
    return popup;
}

QCoro::Task<QVariant> showMobileDialog(MobileDialogBuilder builder, QWidget *context) {
    ui::PopupWindowWidget *popup = openMobileDialog(builder, context);
    if (!popup)
        co_return QVariant();
    ui::PopupClosed closed = popup->whenClosed();
    QVariant result = co_await closed;
    co_return result;
}

EditDialogCard::EditDialogCard(const QString &title, QWidget *content, std::vector<Action> actions, DialogClose close,
                               int minimumContentWidth, QWidget *parent)
    : QWidget(parent), _content(content), _actions(std::move(actions)), _close(std::move(close)) {
    setObjectName(QStringLiteral("EditDialogCard"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 12);
    column->setSpacing(12);
    auto *heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("EditDialogTitle"));
    QFont font = heading->font();
    font.setPixelSize(ui::scaledTextPixels(18));
    font.setWeight(QFont::DemiBold);
    heading->setFont(font);
    column->addWidget(heading);
    if (content) {
        content->setParent(this);
        content->setMinimumWidth(minimumContentWidth);
        column->addWidget(content);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (const Action &action : _actions) {
        auto *button = new QPushButton(action.label, this);
        button->setObjectName(QStringLiteral("EditDialogAction_") + action.label);
        button->setFlat(true);
        button->setAutoDefault(false);
        button->setCursor(Qt::PointingHandCursor);
        const QString label = action.label;
        connect(button, &QPushButton::clicked, this, [this, label] { choose(label); });
        buttons->addWidget(button);
    }
    column->addLayout(buttons);
}

void EditDialogCard::choose(const QString &label) {
    for (const Action &action : _actions) {
        if (action.label != label)
            continue;
        if (action.onChosen && !action.onChosen())
            return;
        if (_close)
            _close(label);
        return;
    }
}

void EditDialogCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(palette().color(QPalette::Window));
    p.drawRoundedRect(QRectF(rect()), kDialogRadius, kDialogRadius);
}

void EditDialogCard::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape && !_actions.empty()) {
        choose(_actions.front().label);
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace zorv::editor
