/*
 * Shows a token total as a small clickable badge and, on a click, a card with the breakdown in a
 * popup layer. A record that differs from the held one makes rebuild() refill the badge's
 * permanent layout and fix its size to the content; an empty record shrinks it to nothing. A click
 * starts a coroutine that finds the overlay, builds the card from the current record and waits
 * until the popup closes. The popup host fills the layer, places the card and paints its shadow.
 */
#include "features/ai/ui/shared/token_usage_badge.h"
#include "moc_token_usage_badge.cpp"
#include "kit/theme/text_scale.h"

#include "features/ai/ui/chat_message_bubble/bubble_styles.h"
#include "features/ai/ui/chat_message_bubble/card_parts.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_shadow.h"
#include "kit/icons/lucide_icon.h"
#include "zorv_ui/popup_overlay.h"
#include "zorv_ui/popup_stack.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace zorv {

namespace {

QFont tokenFigures(const QFont &base, int pixelSize, int weight) {
    QFont f = base;
    f.setPixelSize(scaledTextPixels(pixelSize));
    f.setWeight(QFont::Weight(weight));
    return f;
}

// The popup's card in the popup shape, on the popup surface.
class TokenDetailCard : public QWidget {
public:
    TokenDetailCard() { setObjectName(QStringLiteral("tokenDetailPopup")); }

protected:
    void paintEvent(QPaintEvent *) override {
        const DesktopTheme &t = currentDesktopTheme();
        const PopupMenuShape shape = DesktopLayoutTokens::popupMenuShape(t);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(DesktopLayoutTokens::neutralSurfaceRaisedColor(t));
        p.setPen(QPen(shape.sideColor, shape.sideWidth));
        // A pen is centred on its path, so half its width is taken off each side; with a width of
        // 1 the outline moves in by 0.5 and is not cut off at the widget's edge.
        const double inset = shape.sideWidth / 2;
        p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), shape.radius, shape.radius);
    }
};

// Fills the popup layer and keeps the card 4 pixels below the badge, inside the layer.
class TokenPopupHost : public QWidget {
public:
    // The first position is the wanted one without limits, as the host has no real size yet;
    // resizeEvent then moves the card inside.
    TokenPopupHost(QWidget *card, QPoint topLeft) : _card(card), _stack(new ui::PopupStack(this)), _topLeft(topLeft) {
        setAttribute(Qt::WA_TranslucentBackground);
        ui::PopupPosition p;
        p.size = QSizeF(cardSize());
        p.topLeft = QPointF(topLeft);
        _stack->addPopup(card, p);
        // The host paints the shadow from the card's geometry, so it has to repaint once the stack
        // has moved the card.
        connect(_stack, &ui::PopupStack::laidOut, this, qOverload<>(&QWidget::update));
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        _stack->setGeometry(rect());
        const QSize size = cardSize();
        ui::PopupPosition p;
        p.size = QSizeF(size);
        // With a host 300 wide and a card 180 wide, a wanted x of 200 becomes 120. The inner max
        // keeps the upper bound at 0 or more when the card is larger than the host, since
        // std::clamp needs its bounds in order.
        p.topLeft = QPointF(std::clamp(_topLeft.x(), 0, std::max(0, width() - size.width())),
                            std::clamp(_topLeft.y(), 0, std::max(0, height() - size.height())));
        _stack->setPopupPosition(_card, p);
    }
    // Painted here because a child cannot draw outside its own rectangle.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        paintBoxShadow(p, QRectF(_card->geometry()), DesktopLayoutTokens::popupRadius,
                       elevationShadow(8, DesktopLayoutTokens::popupShadowColor(currentDesktopTheme())));
    }

private:
    // The card is at least 180 pixels wide; its height is left to the size hint.
    QSize cardSize() const { return _card->sizeHint().expandedTo(QSize(180, 0)); }
    QWidget *_card;
    ui::PopupStack *_stack;
    QPoint _topLeft;
};

} // namespace

QString TokenUsageBadge::_formatNumber(std::int64_t count) {
    const bool negative = count < 0;
    QString digits = QString::number(negative ? -count : count);
    if (!negative && count < 1000)
        return digits;
    // Walks from the right, so earlier insertions do not shift the places still to come: 1234567
    // becomes 1234,567 at index 4, then 1,234,567 at index 1, and the next index, -2, ends the
    // loop.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, u',');
    // The sign is added last so that it does not count as a digit: -1234 is grouped as 1,234 and
    // then becomes -1,234.
    return negative ? u'-' + digits : digits;
}

TokenUsageBadge::TokenUsageBadge(pilot::TokenUsageRecord record, QWidget *parent)
    : QWidget(parent), _record(record) {
    setObjectName(QStringLiteral("tokenUsageBadge"));
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    rebuild();
}

void TokenUsageBadge::setRecord(const pilot::TokenUsageRecord &record) {
    // An equal record keeps the present child widgets and avoids a new layout pass.
    if (record == _record)
        return;
    _record = record;
    rebuild();
}

// Refills the layout made in the constructor; taking an item out of it deletes neither the item
// nor its widget, so both are deleted by hand.
void TokenUsageBadge::rebuild() {
    while (QLayoutItem *item = layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (_record.isEmpty()) {
        // With no usage the badge stays in its parent's layout but takes no room of its own.
        setFixedSize(0, 0);
        return;
    }
    // Lifts the fixed size left by the last build, which may have been 0 by 0, before the new
    // content is measured.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const QColor muted = DesktopLayoutTokens::neutralMutedColor(currentDesktopTheme());
    layout()->addWidget(new LucideIcon(QStringLiteral("activity"), 12, muted));
    QLabel *total = card_parts::label(_formatNumber(_record.totalTokens), {11, 500, muted});
    total->setObjectName(QStringLiteral("tokenUsageTotal"));
    total->setFont(tokenFigures(total->font(), 11, 500));
    layout()->addWidget(total);
    layout()->addWidget(card_parts::label(QStringLiteral("tokens"), {11, 400, muted}));
    // Lets clicks on the icon and the labels fall through to the badge, whose release handler
    // opens the popup.
    for (QWidget *child : findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(layout()->sizeHint());
}

QSize TokenUsageBadge::sizeHint() const { return _record.isEmpty() ? QSize(0, 0) : layout()->sizeHint(); }

void TokenUsageBadge::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && !_record.isEmpty() && rect().contains(event->position().toPoint())) {
        // An event handler cannot wait, so the coroutine runs on by itself.
        fireAndForget(_showTokenDetailPopup());
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

QWidget *TokenUsageBadge::_buildDetailRow(const QString &label, std::int64_t count, bool bold) {
    const DesktopTheme &t = currentDesktopTheme();
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("tokenDetailRow"));
    row->setProperty("label", label);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    line->setSpacing(8);
    QLabel *name = card_parts::label(label, {12, 400, DesktopLayoutTokens::neutralMutedColor(t)});
    // The same width in each row lines the numbers up in one column.
    name->setFixedWidth(40);
    line->addWidget(name);
    QLabel *value = card_parts::label(_formatNumber(count), {12, bold ? 600 : 400, DesktopLayoutTokens::neutralTextColor(t)});
    value->setObjectName(QStringLiteral("tokenDetailValue"));
    value->setFont(tokenFigures(value->font(), 12, bold ? 600 : 400));
    line->addWidget(value, 1);
    return row;
}

// The card is returned without a parent, so the caller has to place it or delete it.
QWidget *TokenUsageBadge::buildDetailCard(const pilot::TokenUsageRecord &record) {
    const DesktopTheme &t = currentDesktopTheme();
    auto *card = new TokenDetailCard;
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(18, 12, 18, 16);
    column->setSpacing(4);
    auto *title = new QHBoxLayout;
    title->setSpacing(6);
    title->addWidget(new LucideIcon(QStringLiteral("activity"), 14, DesktopLayoutTokens::neutralTextColor(t)));
    title->addWidget(card_parts::label(QStringLiteral("Token 用量"), {13, 600, DesktopLayoutTokens::neutralTextColor(t)}), 1);
    column->addLayout(title);
    column->addSpacing(4);
    column->addWidget(_buildDetailRow(QStringLiteral("输入"), record.promptTokens));
    column->addWidget(_buildDetailRow(QStringLiteral("输出"), record.completionTokens));
    if (record.reasoningTokens > 0)
        column->addWidget(_buildDetailRow(QStringLiteral("推理"), record.reasoningTokens));
    auto *divider = new QFrame;
    divider->setObjectName(QStringLiteral("tokenDetailDivider"));
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(CardColors::css(DesktopLayoutTokens::neutralLineColor(t, 0.1))));
    column->addWidget(divider);
    // The total is the record's own figure and is not added up from the rows above.
    column->addWidget(_buildDetailRow(QStringLiteral("总计"), record.totalTokens, true));
    return card;
}

// The position is worked out through the window both widgets share. A badge 20 high at (50, 700)
// in a window whose overlay starts at (0, 40) gives (50, 724) less (0, 40), that is (50, 684).
// Without an overlay nothing opens.
QCoro::Task<> TokenUsageBadge::_showTokenDetailPopup() {
    ui::PopupOverlay *overlay = ui::PopupOverlay::of(this);
    if (!overlay)
        co_return;
    // The badge's bottom-left corner in the overlay, and 4 pixels below it.
    const QPoint topLeft = mapTo(overlay->window(), QPoint(0, height() + 4)) - overlay->mapTo(overlay->window(), QPoint());
    QWidget *card = buildDetailCard(_record);
    ui::PopupWindowWidget *popup = overlay->showPopup(new TokenPopupHost(card, topLeft), true, false);
    ui::PopupClosed closed = popup->whenClosed();
    // The badge may be gone by the time the popup closes, so nothing after this point touches its
    // members.
    co_await closed;
}

} // namespace zorv
