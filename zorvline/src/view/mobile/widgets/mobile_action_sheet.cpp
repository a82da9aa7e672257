/*
 * Builds the modal action sheet and runs the tapped action once the popup has closed. The opening
 * coroutine makes a card with one row per item, shows it in a popup and waits. A tap records the
 * row's index and closes the popup; the coroutine then looks that index up in its own list of
 * items, so rows and items must keep the same order.
 */
#include "view/mobile/widgets/mobile_action_sheet.h"

#include "view/mobile/widgets/mobile_sheet_parts.h"
#include "view/mobile/widgets/mobile_touch_scroll.h"
#include "widgets/desktop/desktop_transparent.h"
#include "widgets/editor/drawboard/shared/drawboard_sheet_frame.h"
#include "zorv_editor/widgets/popup_overlay.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <memory>

namespace zorv {

// The disabled state is tested first: a disabled destructive row looks disabled, and its own
// `color` is ignored.
MobileActionSheetRowLook MobileActionSheetRowLook::of(const MobileActionSheetItem &item, const MobileKitColors &c) {
    MobileActionSheetRowLook look;
    if (!item.enabled) {
        look.icon = MobileKitColors::at(c.onSurfaceVariant, 45);
        look.iconBox = MobileKitColors::at(c.surfaceContainerHighest, 65);
        look.label = MobileKitColors::at(c.onSurfaceVariant, 55);
        look.chevron = MobileKitColors::at(c.onSurfaceVariant, 45);
    } else if (item.destructive) {
        // The item's own colour replaces the icon's only; the box and the label keep the error
        // colour.
        look.icon = item.color.value_or(c.error);
        look.iconBox = MobileKitColors::at(c.error, 13);
        look.label = c.error;
        look.chevron = c.onSurfaceVariant;
    } else {
        look.icon = item.color.value_or(c.primary);
        look.iconBox = MobileKitColors::at(c.surfaceContainerHighest, 72);
        look.label = c.onSurface;
        look.chevron = c.onSurfaceVariant;
    }
    return look;
}

namespace {

// Draws one icon in a fixed colour.
class SheetIcon : public QWidget {
public:
    SheetIcon(MobileIcon icon, QColor color, double size, QWidget *parent = nullptr)
        : QWidget(parent), _icon(std::move(icon)), _color(color) {
        setFixedSize(int(size), int(size));
        // Mouse events pass through to the row beneath, so a tap on the icon counts as a tap on
        // the row.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        paintMobileIcon(p, QRectF(rect()), _icon, _color);
    }

private:
    MobileIcon _icon;
    QColor _color;
};

QWidget *sheetRow(const MobileActionSheetItem &item, const MobileKitColors &colors, std::function<void()> onTap) {
    const MobileActionSheetRowLook look = MobileActionSheetRowLook::of(item, colors);
    auto *content = new QWidget;
    // The row's minimum of 54 less the card's padding of 10 above and 10 below leaves 34, the size
    // of the icon box.
    content->setMinimumHeight(54 - 20);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    MobileIconBox::Settings box;
    box.icon = item.icon;
    box.iconColor = look.icon;
    box.backgroundColor = look.iconBox;
    box.size = 34;
    box.iconSize = 22;
    row->addWidget(new MobileIconBox(box), 0, Qt::AlignVCenter);
    auto *texts = new QWidget;
    // The width hint is ignored so that a long label cannot widen the row; the stretch factor
    // gives the texts whatever the icon box and chevron leave.
    texts->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto *label = new MobileKitText(item.label, MobileTextStyle::bodyMedium, true, MobileKitText::Role::custom, 1);
    label->setObjectName(QStringLiteral("MobileActionSheetLabel"));
    label->setColor(look.label);
    column->addWidget(label);
    if (item.subtitle && !item.subtitle->isEmpty()) {
        auto *subtitle = new MobileKitText(*item.subtitle, MobileTextStyle::caption, false, MobileKitText::Role::custom, 1);
        subtitle->setObjectName(QStringLiteral("MobileActionSheetSubtitle"));
        // On a disabled row the subtitle takes the label's faded colour, as the look has no colour
        // of its own for it.
        subtitle->setColor(item.enabled ? colors.onSurfaceVariant : look.label);
        column->addWidget(subtitle);
    }
    row->addWidget(texts, 1, Qt::AlignVCenter);
    row->addWidget(new SheetIcon(QStringLiteral("chevron-right"), look.chevron, 18), 0, Qt::AlignVCenter);
    MobileSurfaceCard::Settings card;
    card.child = content;
    card.padding = QMarginsF(12, 10, 12, 10);
    card.color = colors.surface;
    card.borderColor = QColor(Qt::transparent);
    // Without a handler a disabled row never reaches `choose`, so tapping it does not close the
    // sheet through that path.
    if (item.enabled)
        card.onTap = std::move(onTap);
    auto *rowCard = new MobileSurfaceCard(std::move(card));
    rowCard->setObjectName(QStringLiteral("MobileActionSheetRow"));
    // `enabled` is a built-in QWidget property, so this really disables the card and its children
    // and is more than a tag.
    rowCard->setProperty("enabled", item.enabled);
    rowCard->setMinimumHeight(54);
    return rowCard;
}

} // namespace

MobileActionSheetCard::MobileActionSheetCard(const QString &title, QList<MobileActionSheetItem> items, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("MobileActionSheet"));
    // The page's colours: the card is made before it has a window of its own.
    const MobileKitColors colors = MobileKitColors::of(parent);
    // Kept as properties for `paintEvent`, which reads both back; they are set once here.
    setProperty("surface", colors.surface);
    setProperty("border", colors.outlineVariant);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _handle = new MobileSheetHandle(this);
    _handle->setObjectName(QStringLiteral("MobileActionSheetHandle"));
    column->addWidget(_handle);
    _header = new QWidget(this);
    _header->setObjectName(QStringLiteral("MobileActionSheetHeader"));
    auto *headerBox = new QVBoxLayout(_header);
    headerBox->setContentsMargins(20, 2, 20, 10);
    auto *titleText = new MobileKitText(title, MobileTextStyle::titleSmall, true, MobileKitText::Role::custom, 1, _header);
    titleText->setObjectName(QStringLiteral("MobileActionSheetTitle"));
    titleText->setColor(colors.onSurface);
    headerBox->addWidget(titleText);
    column->addWidget(_header);

    _list = new QWidget;
    _list->setObjectName(QStringLiteral("MobileActionSheetList"));
    auto *rows = new QVBoxLayout(_list);
    rows->setContentsMargins(12, 0, 12, 14);
    rows->setSpacing(6);
    for (int i = 0; i < items.size(); ++i) {
        // The callback may outlive the card, hence the guarded pointer. The index is captured by
        // value and is the row's position in `items`.
        QPointer<MobileActionSheetCard> self(this);
        QWidget *row = sheetRow(items[i], colors, [self, i] {
            if (self)
                self->choose(i);
        });
        _rows << row;
        rows->addWidget(row);
    }
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("MobileActionSheetScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The list follows the viewport's width, which fits with the horizontal bar being switched
    // off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _list->setAutoFillBackground(false);
    scroll->setWidget(_list);
    makeTransparentScrollArea(scroll);
    makeThinScrollBars(scroll);
    new MobileTouchScroll(scroll);
    _scroll = scroll;
    column->addWidget(scroll, 1);
}

QSize MobileActionSheetCard::sizeHint() const {
    // Asks the list's own layout, since the scroll area's hint would not grow with the rows. Two
    // rows at their minimum height give 54 + 6 + 54 + 14 = 128, to which the handle, the header
    // and 2 pixels are added.
    const int list = _list->layout() ? _list->layout()->sizeHint().height() : 0;
    return QSize(360, _handle->minimumHeight() + _header->sizeHint().height() + list + 2);
}

void MobileActionSheetCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // The half-pixel inset keeps an outline along the left, top and right edges inside the widget;
    // the bottom edge is not inset.
    paintMobileSheetCard(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, 0), cornerRadius, property("surface").value<QColor>(),
                         property("border").value<QColor>());
}

void MobileActionSheetCard::choose(int index) {
    // Tests whether a choice exists, not its value, so row 0 counts too. A second tap while the
    // sheet is closing is dropped.
    if (_chosen)
        return;
    _chosen = index;
    // Must come before the close: the listener stores the index, and the coroutine reads it as
    // soon as the popup reports closed.
    Q_EMIT chosenChanged(index);
    if (ui::PopupWindowWidget *popup = ui::PopupWindowWidget::enclosing(this))
        popup->close();
}

// Title and items are taken by value so that they survive the wait. `context` is not touched after
// the wait, as it may be gone by then. With a null context or no overlay the task completes at
// once and no action runs.
QCoro::Task<> showMobileActionSheet(QWidget *context, QString title, QList<MobileActionSheetItem> items) {
    ui::PopupOverlay *overlay = context ? ui::PopupOverlay::of(context) : nullptr;
    if (!overlay)
        co_return;
    // Shared between the coroutine and the connection, so the result can still be read after the
    // card is destroyed.
    auto chosen = std::make_shared<std::optional<int>>();
    auto *card = new MobileActionSheetCard(title, items, context);
    // The parent served only to find the colours; the card is detached before it is handed to the
    // host.
    card->setParent(nullptr);
    QObject::connect(card, &MobileActionSheetCard::chosenChanged, card, [chosen](int index) { *chosen = index; });
    auto *host = new DrawboardBottomSheetHost(card, MobileActionSheetCard::heightShare, false);
    host->setObjectName(QStringLiteral("MobileActionSheetHost"));
    // Anywhere on the card: the list scrolls first and hands a pull down at its top to the sheet.
    host->enableDragToClose({card}, MobileActionSheetCard::dragCloseDistance);
    ui::PopupWindowWidget *popup = overlay->showPopup(host, true);
    popup->setBarrierColor(QColor(0, 0, 0, 87)); // black at 34 %
    // The sheet belongs to the page it was opened from: it goes with it.
    QPointer<ui::PopupWindowWidget> guard(popup);
    // With the popup as receiver, the connection ends when the popup is destroyed. A close from
    // here without an earlier tap leaves `chosen` empty, so no action follows.
    QObject::connect(context, &QObject::destroyed, popup, [guard] {
        if (guard)
            guard->close();
    });
    ui::PopupClosed closed = popup->whenClosed();
    co_await closed;
    // The sheet is gone: a row's action may open the next sheet or dialog over the page.
    if (*chosen && **chosen >= 0 && **chosen < items.size()) {
        // The reference points into the coroutine's own list, so the item stays alive while its
        // action runs, even if the page is destroyed meanwhile.
        const MobileActionSheetItem &item = items[**chosen];
        if (item.enabled && item.onTap)
            item.onTap();
    }
}

} // namespace zorv
