/*
 * Shows a modal list of actions as a bottom sheet and runs the chosen action once the sheet has
 * closed. showMobileActionSheet builds the card, puts it in a drag-to-close host and waits on the
 * popup that the page's overlay opens. A tap on a row and an activate key both end in choose,
 * which records one index, emits it and then closes the popup, so the waiting coroutine finds the
 * index when it resumes. The card alone takes keyboard focus and tells its rows which of them to
 * outline.
 */
#include "kit/mobile/mobile_action_sheet.h"
#include "moc_mobile_action_sheet.cpp"

#include "kit/mobile/mobile_sheet_parts.h"
#include "kit/mobile/mobile_touch_scroll.h"
#include "kit/desktop/desktop_transparent.h"
#include "kit/mobile/drawboard_sheet_frame.h"
#include "zorv_ui/menu_keys.h"
#include "zorv_ui/popup_overlay.h"

#include <QFont>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QRect>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace zorv {

// Disabled is tested before destructive, so a disabled destructive item looks like any other
// disabled one and its own colour is dropped. Otherwise an item's own colour replaces just the
// icon's; the icon box and the label keep theirs.
MobileActionSheetRowLook MobileActionSheetRowLook::of(const MobileActionSheetItem &item, const MobileKitColors &c) {
    MobileActionSheetRowLook look;
    if (!item.enabled) {
        look.icon = MobileKitColors::at(c.onSurfaceVariant, 45);
        look.iconBox = MobileKitColors::at(c.surfaceContainerHighest, 65);
        look.label = MobileKitColors::at(c.onSurfaceVariant, 55);
        look.chevron = MobileKitColors::at(c.onSurfaceVariant, 45);
    } else if (item.destructive) {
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

// The row's padding around its content, and the gaps between the icon box, the texts and the chevron.
constexpr int sheetRowPadX = 12, sheetRowPadY = 10, sheetRowGap = 12, sheetTextGap = 2;

// One line, cut with an ellipsis as the kit's text cuts its last line.
QString elidedSheetLine(QString text, const QFont &font, int width) {
    if (text.isEmpty() || width <= 0)
        return QString();
    // The text is drawn on a single line, so breaks become spaces before measuring: "Copy\nlink"
    // is cut and shown as "Copy link".
    text.replace(u'\n', u' ');
    text.replace(QChar::LineSeparator, u' ');
    return QFontMetricsF(font).elidedText(text, Qt::ElideRight, width);
}

void paintSheetLine(QPainter &p, const QRect &box, const QFont &font, double spacing, const QColor &color,
                    const QString &line) {
    if (line.isEmpty())
        return;
    p.save();
    p.setClipRect(box);
    p.setFont(font);
    p.setPen(color);
    // Centres the font's line in the box. Row boxes are the line spacing rounded up, so a spacing
    // of 19.2 in a box of 20 starts 0.4 lower. The clamp keeps a box smaller than the line from
    // pushing the text above its top; the clip then cuts the bottom.
    const QRectF row(box.left(), box.top() + std::max(0.0, (box.height() - spacing) / 2), box.width(), spacing);
    p.drawText(row, int(Qt::AlignLeft | Qt::AlignVCenter) | Qt::TextSingleLine, line);
    p.restore();
}

} // namespace

// The card makes these once and hands them to each row, so a long list measures the two fonts a
// single time.
MobileActionSheetRow::Metrics MobileActionSheetRow::Metrics::make() {
    Metrics m;
    m.labelFont = mobileKitFont(MobileTextStyle::bodyMedium, true);
    m.subtitleFont = mobileKitFont(MobileTextStyle::caption, false);
    m.labelSpacing = QFontMetricsF(m.labelFont).lineSpacing();
    m.subtitleSpacing = QFontMetricsF(m.subtitleFont).lineSpacing();
    return m;
}

MobileActionSheetRow::MobileActionSheetRow(const MobileActionSheetItem &item, const MobileKitColors &colors,
                                           const Metrics &metrics, std::function<void()> onTap, QWidget *parent)
    : MobileSurfaceCard(
          [&] {
              MobileSurfaceCard::Settings card;
              card.padding = QMarginsF(sheetRowPadX, sheetRowPadY, sheetRowPadX, sheetRowPadY);
              card.color = colors.surface;
              card.borderColor = QColor(Qt::transparent);
              // A disabled item leaves the card without a tap handler, so no tap on it reaches the
              // sheet's choose.
              if (item.enabled)
                  card.onTap = std::move(onTap);
              return card;
          }(),
          parent),
      _icon(item.icon), _label(item.label), _subtitle(item.subtitle.value_or(QString())),
      _look(MobileActionSheetRowLook::of(item, colors)), _metrics(metrics),
      _labelHeight(int(std::ceil(metrics.labelSpacing))), _subtitleHeight(int(std::ceil(metrics.subtitleSpacing))) {
    setObjectName(QStringLiteral("MobileActionSheetRow"));
    // "enabled" is QWidget's own property, so this enables or disables the widget itself. The
    // item's flag is kept separately because isEnabled() also turns false under a disabled parent.
    setProperty("enabled", item.enabled);
    _enabledItem = item.enabled;
    _keyboardColor = colors.primary;
    // The sheet holds the keys and moves its own outline over the rows.
    setFocusPolicy(Qt::NoFocus);
    _subtitleColor = item.enabled ? colors.onSurfaceVariant : _look.label;
    setAccessibleName(_label);
    if (!_subtitle.isEmpty())
        setAccessibleDescription(_subtitle);
    // Its height as its minimum too: the scrolling list lays its rows out at their minimum.
    setMinimumHeight(rowHeight());
}

// Label and subtitle count as one block: heights of 20 and 16 give 20 + 2 + 16 = 38, and without a
// subtitle just 20, with no gap.
int MobileActionSheetRow::textsHeight() const {
    return _labelHeight + (_subtitle.isEmpty() ? 0 : sheetTextGap + _subtitleHeight);
}

int MobileActionSheetRow::rowHeight() const {
    const int content = std::max(minimumRowHeight - 2 * sheetRowPadY, textsHeight());
    return std::max(minimumRowHeight, content + 2 * sheetRowPadY);
}

QSize MobileActionSheetRow::sizeHint() const { return minimumSizeHint(); }

// The width covers the paddings, icon box, gaps and chevron but nothing for the texts: at this
// width labelRect is 0 wide and both texts are elided to nothing.
QSize MobileActionSheetRow::minimumSizeHint() const {
    return QSize(2 * sheetRowPadX + iconBoxSize + 2 * sheetRowGap + chevronSize, rowHeight());
}

QRect MobileActionSheetRow::contentRect() const { return rect().adjusted(sheetRowPadX, sheetRowPadY, -sheetRowPadX, -sheetRowPadY); }

// As a row of centred items would place them: the texts take the width between the icon box
// and the chevron.
QRect MobileActionSheetRow::iconBoxRect() const {
    const QRect c = contentRect();
    return QRect(c.left(), c.top() + (c.height() - iconBoxSize) / 2, iconBoxSize, iconBoxSize);
}

QRect MobileActionSheetRow::chevronRect() const {
    const QRect c = contentRect();
    // QRect::right() is the last column inside, hence the + 1: content from x = 12 and 300 wide
    // has right() 311, so a chevron 20 wide starts at 292 and ends on 311.
    return QRect(c.right() + 1 - chevronSize, c.top() + (c.height() - chevronSize) / 2, chevronSize, chevronSize);
}

QRect MobileActionSheetRow::labelRect() const {
    const QRect c = contentRect();
    const int left = c.left() + iconBoxSize + sheetRowGap;
    const int width = std::max(0, c.width() - iconBoxSize - chevronSize - 2 * sheetRowGap);
    // The block of texts is centred as a whole, so the label sits higher when there is a subtitle.
    // The cap keeps the label from starting above the content when the row is squeezed lower than
    // its texts.
    const int texts = std::min(c.height(), textsHeight());
    return QRect(left, c.top() + (c.height() - texts) / 2, width, _labelHeight);
}

QRect MobileActionSheetRow::subtitleRect() const {
    if (_subtitle.isEmpty())
        return QRect();
    const QRect label = labelRect();
    return QRect(label.left(), label.bottom() + 1 + sheetTextGap, label.width(), _subtitleHeight);
}

// Elides both texts for a width and keeps the results until the width changes. The label and the
// subtitle share one width, so one key serves both.
void MobileActionSheetRow::elideFor(int width) const {
    if (width == _elidedWidth)
        return;
    _elidedWidth = width;
    _shownLabel = elidedSheetLine(_label, _metrics.labelFont, width);
    _shownSubtitle = elidedSheetLine(_subtitle, _metrics.subtitleFont, width);
}

// Elides for the present width first, so the answer holds even before the row has been painted.
QString MobileActionSheetRow::shownLabel() const {
    elideFor(labelRect().width());
    return _shownLabel;
}

QString MobileActionSheetRow::shownSubtitle() const {
    elideFor(labelRect().width());
    return _shownSubtitle;
}

void MobileActionSheetRow::setKeyboardCurrent(bool current) {
    // The card calls this on all its rows at each move; the early return leaves repaints to the
    // rows whose state changes.
    if (_keyboardCurrent == current)
        return;
    _keyboardCurrent = current;
    update();
}

void MobileActionSheetRow::paintEvent(QPaintEvent *event) {
    MobileSurfaceCard::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (_keyboardCurrent) {
        p.setPen(QPen(_keyboardColor, 2));
        p.setBrush(Qt::NoBrush);
        // The pen is 2 wide and centred on its path, so the inset of 1 keeps the outline wholly
        // inside the row.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
    }
    const QRect box = iconBoxRect();
    p.setPen(Qt::NoPen);
    p.setBrush(_look.iconBox);
    p.drawRoundedRect(QRectF(box), 8, 8);
    const double inset = (iconBoxSize - iconSize) / 2.0;
    paintMobileIcon(p, QRectF(box).adjusted(inset, inset, -inset, -inset), _icon, _look.icon);
    const QRect label = labelRect();
    elideFor(label.width());
    paintSheetLine(p, label, _metrics.labelFont, _metrics.labelSpacing, _look.label, _shownLabel);
    if (!_subtitle.isEmpty())
        paintSheetLine(p, subtitleRect(), _metrics.subtitleFont, _metrics.subtitleSpacing, _subtitleColor, _shownSubtitle);
    paintMobileIcon(p, QRectF(chevronRect()), QStringLiteral("chevron-right"), _look.chevron);
}

MobileActionSheetCard::MobileActionSheetCard(const QString &title, QList<MobileActionSheetItem> items, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("MobileActionSheet"));
    // The page's colours: the card is made before it has a window of its own.
    const MobileKitColors colors = MobileKitColors::of(parent);
    // Kept as dynamic properties, which paintEvent reads back.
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

    // Has no parent until setWidget hands it to the scroll area, which then owns it.
    _list = new QWidget;
    _list->setObjectName(QStringLiteral("MobileActionSheetList"));
    auto *rows = new QVBoxLayout(_list);
    rows->setContentsMargins(12, 0, 12, 14);
    rows->setSpacing(6);
    _metrics = MobileActionSheetRow::Metrics::make();
    for (int i = 0; i < items.size(); ++i) {
        // The index is the item's place in the list, the same one showMobileActionSheet uses later
        // to find the action. The guarded pointer makes a tap that arrives after the card is gone
        // do nothing.
        QPointer<MobileActionSheetCard> self(this);
        auto *row = new MobileActionSheetRow(items[i], colors, _metrics, [self, i] {
            if (self)
                self->choose(i);
        });
        _rows << row;
        rows->addWidget(row);
    }
    setFocusPolicy(Qt::StrongFocus);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("MobileActionSheetScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _list->setAutoFillBackground(false);
    scroll->setWidget(_list);
    makeTransparentScrollArea(scroll);
    makeThinScrollBars(scroll);
    new MobileTouchScroll(scroll);
    _scroll = scroll;
    // The stretch gives the list all the height left under the handle and header, so when the
    // sheet is limited the rows scroll and the title stays.
    column->addWidget(scroll, 1);
}

QSize MobileActionSheetCard::sizeHint() const {
    // Asks the list's layout rather than the scroll area, whose own hint Qt caps. This way the
    // card reports the height of all its rows and the host applies the limit.
    const int list = _list->layout() ? _list->layout()->sizeHint().height() : 0;
    return QSize(360, _handle->minimumHeight() + _header->sizeHint().height() + list + 2);
}

void MobileActionSheetCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    paintMobileSheetCard(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, 0), cornerRadius, property("surface").value<QColor>(),
                         property("border").value<QColor>());
}

bool MobileActionSheetCard::event(QEvent *event) {
    // Tab and Backtab move the outline like the arrows instead of the focus.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // QWidget::event would use these keys for moving focus before keyPressEvent saw them, so
        // they are taken here. Shift+Tab arrives as Backtab, so Shift needs no check.
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            keyPressEvent(key);
            return true;
        }
    }
    return QWidget::event(event);
}

void MobileActionSheetCard::keyPressEvent(QKeyEvent *event) {
    QList<bool> enabled;
    for (const MobileActionSheetRow *row : std::as_const(_rows))
        enabled.append(row->isEnabledItem());
    // Moves the outline to one row, clears it on the others and scrolls the row into view with 6
    // pixels to spare. An index of -1 clears them all.
    const auto outline = [this](int to) {
        _keyboardRow = to;
        for (int i = 0; i < _rows.size(); ++i)
            _rows[i]->setKeyboardCurrent(i == to);
        if (auto *scroll = qobject_cast<QScrollArea *>(_scroll); scroll && to >= 0)
            scroll->ensureWidgetVisible(_rows[to], 0, 6);
    };
    // A page is counted in rows of minimum height: a list 300 high with a minimum of 56 would move
    // 5 rows. It is at least 1, so paging still moves in a very low list.
    const int pageRows = std::max(1, _scroll->height() / MobileActionSheetRow::minimumRowHeight);
    if (const std::optional<int> to = ui::menuKeyTarget(*event, _keyboardRow, enabled, pageRows)) {
        event->accept();
        outline(*to);
        return;
    }
    if (ui::isMenuActivateKey(*event)) {
        event->accept();
        // With no row outlined, the first press just outlines the first enabled row and a second
        // one chooses it. If no row is enabled, indexOf gives -1 and nothing is outlined.
        if (_keyboardRow < 0)
            outline(int(enabled.indexOf(true)));
        else if (enabled.value(_keyboardRow))
            choose(_keyboardRow);
        return;
    }
    QWidget::keyPressEvent(event);
}

// Once a choice is stored, further taps or keys while the sheet closes change nothing. The signal
// must go out before the close, because the coroutine reads the index as soon as the popup has
// closed.
void MobileActionSheetCard::choose(int index) {
    if (_chosen)
        return;
    _chosen = index;
    Q_EMIT chosenChanged(index);
    if (ui::PopupWindowWidget *popup = ui::PopupWindowWidget::enclosing(this))
        popup->close();
}

// Title and items are taken by value because the coroutine needs the items after its wait. The
// context may be destroyed meanwhile and is not touched after that point. Without a context or an
// overlay it returns at once and no action runs.
QCoro::Task<> showMobileActionSheet(QWidget *context, QString title, QList<MobileActionSheetItem> items) {
    ui::PopupOverlay *overlay = context ? ui::PopupOverlay::of(context) : nullptr;
    if (!overlay)
        co_return;
    // Shared between the coroutine and the card's signal handler, so the index outlives the card.
    // It stays empty when the sheet is dismissed.
    auto chosen = std::make_shared<std::optional<int>>();
    auto *card = new MobileActionSheetCard(title, items, context);
    // The context was its parent just to supply the colours; the card is detached before the host
    // takes it.
    card->setParent(nullptr);
    QObject::connect(card, &MobileActionSheetCard::chosenChanged, card, [chosen](int index) { *chosen = index; });
    auto *host = new DrawboardBottomSheetHost(card, MobileActionSheetCard::heightShare, false);
    host->setObjectName(QStringLiteral("MobileActionSheetHost"));
    // Anywhere on the card: the list scrolls first and hands a pull down at its top to the sheet.
    host->enableDragToClose({card}, MobileActionSheetCard::dragCloseDistance);
    ui::PopupWindowWidget *popup = overlay->showPopup(host, true);
    popup->setBarrierColor(QColor(0, 0, 0, 87)); // black at 34 %
    // The keys go to the sheet's rows.
    card->setFocus(Qt::PopupFocusReason);
    // The sheet belongs to the page it was opened from: it goes with it.
    QPointer<ui::PopupWindowWidget> guard(popup);
    // The popup is the receiver, so the connection ends with it if the sheet closes before the
    // page goes.
    QObject::connect(context, &QObject::destroyed, popup, [guard] {
        if (guard)
            guard->close();
    });
    ui::PopupClosed closed = popup->whenClosed();
    co_await closed;
    // The sheet is gone: a row's action may open the next sheet or dialog over the page.
    if (*chosen && **chosen >= 0 && **chosen < items.size()) {
        // Refers into the coroutine's own list, which lives until the action returns. An item
        // without a callback simply closes the sheet.
        const MobileActionSheetItem &item = items[**chosen];
        if (item.enabled && item.onTap)
            item.onTap();
    }
}

} // namespace zorv
