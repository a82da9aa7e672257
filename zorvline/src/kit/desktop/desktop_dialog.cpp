/*
 * Builds, places and shows modal dialogs. showDesktopDialog has the caller's builder make a card,
 * wraps it in a DesktopDialogHost and puts the host in a popup of the overlay. The host sizes and
 * centres the card, paints its shadow and handles Enter and Escape. DesktopDialogFrame is the
 * usual card: header, content and an optional row of actions that wraps when narrow. The result
 * travels back through the popup: closeDesktopDialog finds the popup around any widget inside it
 * and closes it with a value, which resumes the waiting coroutine.
 */
#include "kit/desktop/desktop_dialog.h"
#include "moc_desktop_dialog.cpp"

#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_divider.h"
#include "kit/desktop/desktop_keyboard_tap.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_shadow.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/desktop/desktop_tile.h"
#include "kit/desktop/desktop_transparent.h"
#include "zorv_ui/custom_alert_dialog.h"
#include "zorv_ui/popup_overlay.h"
#include "zorv_ui/popup_stack.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace zorv {
namespace {

// Each side is rounded separately, halves away from zero, so 12.5 becomes 13.
QMargins dialogMargins(const QMarginsF &m) {
    return QMargins(int(std::lround(m.left())), int(std::lround(m.top())), int(std::lround(m.right())),
                    int(std::lround(m.bottom())));
}

// A scroll view as tall as its content wants; the frame's limits cut it.
class DialogScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // QScrollArea limits its own hint to a size based on the font, which would make long contents
    // scroll too early. This one reports the full size of the content, or nothing when there is no
    // content.
    QSize sizeHint() const override {
        QSize s = widget() ? widget()->sizeHint().expandedTo(widget()->minimumSizeHint()).expandedTo(widget()->minimumSize())
                           : QSize(0, 0);
        // Wrapped text needs a height that fits the real width, which is known once the viewport
        // has one.
        if (widget() && widget()->hasHeightForWidth() && viewport()->width() > 0)
            s.setHeight(widget()->heightForWidth(viewport()->width()));
        return s;
    }
    // Lets the layout shrink the area as far as the window demands; the content then scrolls.
    QSize minimumSizeHint() const override { return QSize(0, 0); }

protected:
    // A content that grows or shrinks (a field shown, a list loaded) resizes the dialog as a
    // content outside a scroll view does.
    bool eventFilter(QObject *watched, QEvent *event) override {
        // QScrollArea already installs itself as event filter on its content, so the request
        // arrives here without further setup. updateGeometry passes it on to the layouts outside.
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }
};

// The frame's outline, drawn over its content.
class DialogFrameBorder : public QWidget {
public:
    explicit DialogFrameBorder(QWidget *parent) : QWidget(parent) {
        // The border covers the whole frame, so it must let the mouse through to the content
        // below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const PopupMenuShape shape = DesktopLayoutTokens::popupMenuShape(currentDesktopTheme());
        // Half the line width, so that the stroke stays inside the widget.
        const double half = shape.sideWidth / 2;
        p.setPen(QPen(shape.sideColor, shape.sideWidth));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), shape.radius, shape.radius);
    }
};

} // namespace

// ---- DesktopDialogFrame ----

DesktopDialogFrame::DesktopDialogFrame(DesktopDialogFrameSettings settings, QWidget *parent)
    : QWidget(parent), _settings(std::move(settings)) {
    setObjectName(QStringLiteral("DesktopDialogFrame"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _header = new QWidget(this);
    auto *row = new QHBoxLayout(_header);
    row->setContentsMargins(dialogMargins(_settings.headerPadding));
    row->setSpacing(0);
    if (!_settings.icon.isEmpty()) {
        // The accent is captured by value. When given, it colours the glyph and, at 12 percent
        // alpha, the tile behind it; otherwise both come from the theme's primary colours.
        auto *tile = new DesktopIconTile(_settings.icon, 30, 20, 8, [accent = _settings.iconColor](const DesktopTheme &c) {
            if (accent) {
                QColor tint = *accent;
                tint.setAlphaF(0.12);
                return DesktopIconTile::Colours{tint, *accent, std::nullopt};
            }
            return DesktopIconTile::Colours{DesktopLayoutTokens::primarySoft(c), DesktopLayoutTokens::primaryStrongColor(c),
                                            std::nullopt};
        });
        row->addWidget(tile, 0, Qt::AlignVCenter);
        row->addSpacing(10);
    }
    if (_settings.titleView) {
        _title = _settings.titleView;
    } else {
        // With neither a title view nor a title the text is empty, but it still takes the stretch
        // and keeps the close button at the right.
        _title = new DesktopText(_settings.title.value_or(QString()),
                                 [](const DesktopTheme &c) { return DesktopLayoutTokens::dialogTitleStyle(c); }, 1);
    }
    row->addWidget(_title, 1, Qt::AlignVCenter);
    if (_settings.closeButton) {
        row->addSpacing(8);
        // The callback checks this pointer before it touches the frame, in case the frame is gone
        // when it runs.
        QPointer<DesktopDialogFrame> self(this);
        _closeButton = new DesktopButton({
            .icon = QStringLiteral("x"),
            .tooltip = QStringLiteral("关闭"),
            .style = [](const DesktopTheme &c) { return DesktopLayoutTokens::titlebarIconButtonStyle(c); },
            .onPressed =
                [self] {
                    if (!self)
                        return;
                    // A given onClose replaces the closing. The dialog then stays open unless that
                    // callback closes it.
                    if (self->_settings.onClose)
                        self->_settings.onClose();
                    else
                        closeDesktopDialog(self);
                },
            .iconSize = 18,
        });
        row->addWidget(_closeButton, 0, Qt::AlignVCenter);
    }
    column->addWidget(_header);

    // The colour is asked from dividerColor() through the frame, so an override in the settings
    // applies to both dividers. Capturing this is fine as long as the dividers stay children of
    // the frame.
    auto divider = [this] {
        auto *d = new DesktopDivider(1, 1, 0, [this](const DesktopTheme &) { return dividerColor(); });
        _dividers.append(d);
        return d;
    };
    column->addWidget(divider());

    _contentArea = new QWidget(this);
    auto *padded = new QVBoxLayout(_contentArea);
    padded->setContentsMargins(dialogMargins(_settings.contentPadding));
    padded->setSpacing(0);
    // A fixed-height dialog in a window lower than itself scrolls its content instead of
    // squeezing it; with room it fills the content area as before.
    _scrollWhenSmall = _settings.scrollWhenLow && _settings.height && !_settings.scrollable && _settings.content;
    if (_settings.scrollable || _scrollWhenSmall) {
        _scroll = new DialogScrollArea;
        makeTransparentScrollArea(_scroll);
        makeKeyboardScrollView(_scroll);
        _scroll->setWidgetResizable(true);
        _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        if (_settings.content) {
            _settings.content->setAutoFillBackground(false);
            _scroll->setWidget(_settings.content);
        }
        if (_scrollWhenSmall)
            makeThinScrollBars(_scroll);
        padded->addWidget(_scroll);
        scrollToKeyboardFocus(_scroll);
    } else if (_settings.content) {
        padded->addWidget(_settings.content);
    }
    // With a fixed height the content area takes whatever header and actions leave. Otherwise it
    // follows its content up to maxHeight, rounded down so that the limit is not exceeded: 400.9
    // gives 400.
    if (_settings.height) {
        column->addWidget(_contentArea, 1);
    } else {
        if (_settings.maxHeight)
            _contentArea->setMaximumHeight(int(std::floor(*_settings.maxHeight)));
        column->addWidget(_contentArea);
    }

    // Without actions the second divider is left out too.
    if (!_settings.actions.isEmpty()) {
        column->addWidget(divider());
        _actionsRow = new DesktopDialogActions(_settings.actions);
        auto *actionsBox = new QWidget(this);
        auto *box = new QVBoxLayout(actionsBox);
        box->setContentsMargins(dialogMargins(_settings.actionsPadding));
        box->addWidget(_actionsRow);
        column->addWidget(actionsBox);
    }
    // An empty item that can take up spare height when the frame is made taller than its parts
    // need.
    if (!_settings.height)
        column->addStretch(0);

    // At most its size, so that a window smaller than the dialog shrinks it instead of cutting it off.
    const int w = int(std::lround(_settings.width));
    setMaximumWidth(w);
    if (_settings.height)
        setMaximumHeight(int(std::lround(*_settings.height)));
    // The border is in no layout, so resizeEvent has to give it its geometry. It is created last
    // and raised to lie over the other children.
    _border = new DialogFrameBorder(this);
    _border->raise();
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] {
        update();
        _border->update();
    });
}

// The same scrolling setup as in the frame, for contents that scroll only part of a dialog. The
// content must not be null and becomes a child of the returned area, which has no parent until the
// caller places it.
QScrollArea *makeDialogScrollArea(QWidget *content) {
    auto *scroll = new DialogScrollArea;
    makeTransparentScrollArea(scroll);
    makeKeyboardScrollView(scroll);
    makeThinScrollBars(scroll);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    scrollToKeyboardFocus(scroll);
    return scroll;
}

// Read at each paint, so without an override the fill follows the theme.
QColor DesktopDialogFrame::backgroundColor() const {
    return _settings.backgroundColor.value_or(DesktopLayoutTokens::neutralBackgroundColor(currentDesktopTheme()));
}

QColor DesktopDialogFrame::dividerColor() const {
    return _settings.dividerColor.value_or(DesktopLayoutTokens::line(currentDesktopTheme()));
}

// The width is fixed first because the height of wrapped text depends on it. A height from the
// settings comes last and overrides what the layout asks for.
QSize DesktopDialogFrame::sizeHint() const {
    QSize s = QWidget::sizeHint();
    s.setWidth(int(std::lround(_settings.width)));
    if (layout() && layout()->hasHeightForWidth())
        s.setHeight(layout()->totalHeightForWidth(s.width()));
    if (_settings.height)
        s.setHeight(int(std::lround(*_settings.height)));
    return s;
}

void DesktopDialogFrame::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // _scrollWhenSmall is set only when the settings have a height, which is why that optional is
    // read below without a test.
    if (_scrollWhenSmall && _settings.content && layout()) {
        // The content keeps the height it has in the dialog's full height at this width.
        int rest = 0;
        for (int i = 0; i < layout()->count(); ++i) {
            QLayoutItem *item = layout()->itemAt(i);
            if (item->widget() == _contentArea)
                continue;
            rest += item->hasHeightForWidth() ? item->heightForWidth(width()) : item->sizeHint().height();
        }
        const QMargins padding = _contentArea->layout()->contentsMargins();
        // For a height of 600 with a header of 56, two dividers of 1, an actions box of 60 and
        // paddings of 16, this gives 600 - 118 - 32 = 450. In a lower window the content keeps
        // these 450 pixels and scrolls.
        const int designed = int(std::lround(*_settings.height)) - rest - padding.top() - padding.bottom();
        _settings.content->setMinimumHeight(std::max(0, designed));
    }
    _border->setGeometry(rect());
    // Keeps the outline above children added since the last resize.
    _border->raise();
}

void DesktopDialogFrame::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const PopupMenuShape shape = DesktopLayoutTokens::popupMenuShape(currentDesktopTheme());
    QPainterPath path;
    // Only the fill is painted here and the corners outside the curve stay untouched; the outline
    // belongs to the border widget on top.
    path.addRoundedRect(QRectF(rect()), shape.radius, shape.radius);
    p.fillPath(path, backgroundColor());
}

// ---- DesktopDialogActions ----

DesktopDialogActions::DesktopDialogActions(const QList<QWidget *> &actions, double gap, QWidget *parent)
    : QWidget(parent), _gap(int(std::lround(gap))) {
    // The row becomes the parent of the buttons but places them itself in placeActions, without a
    // Qt layout. The entries must not be null, since they are used at once.
    for (QWidget *a : actions) {
        a->setParent(this);
        _actions.append(a);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Splits the visible buttons into rows, filling each from the left. With a gap of 8 and a width of
// 180, buttons of 80, 90 and 60 give 80 + 8 + 90 = 178 in the first row and the 60 in a second.
// Hidden or deleted buttons take no room.
QList<QList<QWidget *>> DesktopDialogActions::rowsFor(int width) const {
    QList<QList<QWidget *>> rows;
    int used = 0;
    for (QWidget *a : _actions) {
        if (!a || a->isHidden())
            continue;
        const int w = a->sizeHint().width();
        // The test for used > 0 keeps a button wider than the whole row from leaving an empty row
        // before it.
        if (rows.isEmpty() || (used > 0 && used + _gap + w > width)) {
            rows.append(QList<QWidget *>());
            used = 0;
        }
        used += (used > 0 ? _gap : 0) + w;
        rows.back().append(a);
    }
    return rows;
}

// Each row is as high as its tallest button: two rows of 32 with a gap of 8 need 72. Without
// visible buttons the height is 0.
int DesktopDialogActions::heightForWidth(int width) const {
    int height = 0;
    const QList<QList<QWidget *>> rows = rowsFor(width);
    for (const QList<QWidget *> &row : rows) {
        int rowHeight = 0;
        for (QWidget *a : row)
            rowHeight = std::max(rowHeight, a->sizeHint().height());
        height += rowHeight;
    }
    return height + _gap * std::max(0, int(rows.size()) - 1);
}

// The size with all buttons in one row, which is what the row would like to have; 80 and 90 with a
// gap of 8 ask for 178.
QSize DesktopDialogActions::sizeHint() const {
    int width = 0;
    int height = 0;
    for (QWidget *a : _actions) {
        if (!a || a->isHidden())
            continue;
        width += (width > 0 ? _gap : 0) + a->sizeHint().width();
        height = std::max(height, a->sizeHint().height());
    }
    return {width, height};
}

QSize DesktopDialogActions::minimumSizeHint() const {
    // Narrow, the buttons go onto more rows rather than being squeezed.
    int width = 0;
    for (QWidget *a : _actions)
        if (a && !a->isHidden())
            width = std::max(width, a->sizeHint().width());
    // The width of 1 lets the dialog become narrower than its widest button. The height is that of
    // the rows formed at the widest button's width, so wrapped buttons have room.
    return {std::min(width, 1), heightForWidth(width)};
}

void DesktopDialogActions::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeActions();
}

bool DesktopDialogActions::event(QEvent *event) {
    // A button whose label or visibility changes sends a LayoutRequest to its parent. As no layout
    // handles it here, the buttons are placed again by hand.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)
        placeActions();
    return QWidget::event(event);
}

void DesktopDialogActions::placeActions() {
    // Right-aligned rows, each as wide as it needs; a button wider than the row is narrowed to it.
    int top = 0;
    for (const QList<QWidget *> &row : rowsFor(width())) {
        int rowWidth = 0;
        int rowHeight = 0;
        for (QWidget *a : row) {
            rowWidth += (rowWidth > 0 ? _gap : 0) + a->sizeHint().width();
            rowHeight = std::max(rowHeight, a->sizeHint().height());
        }
        // In a width of 300, a row of 80 and 90 with a gap of 8 starts at 300 - 178 = 122 and its
        // second button at 210, ending at the edge. A row too wide starts at 0.
        int x = std::max(0, width() - rowWidth);
        for (QWidget *a : row) {
            const QSize hint = a->sizeHint();
            const int w = std::min(hint.width(), width());
            // Lower buttons are centred in their row: one of 28 in a row of 32 sits 2 pixels down.
            a->setGeometry(x, top + (rowHeight - hint.height()) / 2, w, hint.height());
            x += w + _gap;
        }
        top += rowHeight + _gap;
    }
}

// ---- DesktopDialogSubtitleTitle ----

DesktopDialogSubtitleTitle::DesktopDialogSubtitleTitle(const QString &title, const QString &subtitle,
                                                       QWidget *trailing, QWidget *parent)
    : QWidget(parent) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    auto *top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(new DesktopText(title, [](const DesktopTheme &c) { return DesktopLayoutTokens::dialogTitleStyle(c); }, 1), 0);
    if (trailing)
        top->addWidget(trailing, 0, Qt::AlignVCenter);
    // The stretch comes after the trailing widget, which keeps that widget beside the title
    // instead of at the right edge.
    top->addStretch(1);
    column->addLayout(top);
    column->addWidget(
        new DesktopText(subtitle, [](const DesktopTheme &c) { return DesktopLayoutTokens::dialogMutedStyle(c); }, 1));
}

// ---- DesktopDialogPanel ----

DesktopDialogPanel::DesktopDialogPanel(QWidget *child, const QMarginsF &padding, std::optional<QColor> background,
                                       QWidget *parent)
    : QWidget(parent), _background(background) {
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(dialogMargins(padding));
    // Without a child the panel is just an empty box of its padding.
    if (child)
        box->addWidget(child);
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, qOverload<>(&QWidget::update));
}

void DesktopDialogPanel::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const DesktopTheme &c = currentDesktopTheme();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(DesktopLayoutTokens::line(c), 1));
    // Without a background only the outline is drawn, and what lies behind the panel shows
    // through.
    p.setBrush(_background.value_or(Qt::transparent));
    p.drawRoundedRect(box, 8, 8);
}

// ---- DesktopDialogHost ----

DesktopDialogHost::DesktopDialogHost(QWidget *card, Settings settings, QWidget *parent)
    : QWidget(parent), _card(card), _stack(new ui::PopupStack(this)), _settings(std::move(settings)) {
    setAttribute(Qt::WA_TranslucentBackground);
    _stack->setGeometry(rect());
    if (card) {
        ui::PopupPosition position;
        // Only a size is given for now; the place follows from placeCard at the first resize of
        // the host.
        position.size = QSizeF(card->sizeHint());
        _stack->addPopup(card, position);
        card->installEventFilter(this);
    }
    // The shadow is painted again only when the card moved or changed size: the stack lays
    // its cards out again each time the card's content asks for a layout (a list filled at each
    // key), and a repaint of the whole host would paint the page under the barrier every time.
    auto placed = std::make_shared<QRect>();
    connect(_stack, &ui::PopupStack::laidOut, this, [this, placed] {
        // A deleted card counts as an empty rectangle, so its shadow is cleared by one more
        // repaint.
        const QRect now = _card ? _card->geometry() : QRect();
        if (now == *placed)
            return;
        *placed = now;
        update();
    });
}

void DesktopDialogHost::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The stack must cover the host before the card is positioned in it.
    _stack->setGeometry(rect());
    placeCard();
}

bool DesktopDialogHost::eventFilter(QObject *watched, QEvent *event) {
    // The filter sees the event before the card does, so the placing is queued until the card has
    // handled it. Having the host as context drops the call if the host is destroyed first.
    if (watched == _card && event->type() == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(this, [this] { placeCard(); }, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

// Works out the card's size, limits it to the window less the inset, and centres it. It can be
// called at any time, as it depends only on the current sizes and does nothing once the card is
// gone.
void DesktopDialogHost::placeCard() {
    if (!_card)
        return;
    const QRect area = rect().marginsRemoved(_settings.inset);
    // A card of a fixed size (or bounds of its own) is centred at the size it takes.
    const QSize hint = _card->sizeHint().expandedTo(_card->minimumSize()).boundedTo(_card->maximumSize());
    const int minWidth = std::min(int(std::ceil(_settings.minWidth)), std::max(0, area.width()));
    // The window wins over both the hint and the minimum: a card of 360 in an area 320 wide
    // becomes 320.
    const int w = std::max(0, std::min(std::max(hint.width(), minWidth), area.width()));
    int h = hint.height();
    // A card whose minimum and maximum height are equal keeps its hinted height. Others get the
    // height that fits the final width.
    if (_card->hasHeightForWidth() && _card->minimumHeight() != _card->maximumHeight())
        h = _card->heightForWidth(w);
    else if (w < hint.width() && _card->layout() && _card->layout()->hasHeightForWidth() &&
             _card->minimumHeight() != _card->maximumHeight())
        // Narrowed to the window: its wrapped texts and rows need the height of this width.
        h = std::max(h, _card->layout()->totalHeightForWidth(w));
    // What does not fit the area is cut here, and the card has to scroll or shrink its content.
    h = std::max(0, std::min(h, area.height()));
    ui::PopupPosition position;
    position.size = QSizeF(w, h);
    // A host of 800 by 600 with an inset of 40 leaves 720 by 520, so a card of 360 by 200 goes to
    // x = 40 + 180 = 220 and y = 40 + 160 = 200.
    position.topLeft = QPointF(area.left() + (area.width() - w) / 2.0, area.top() + (area.height() - h) / 2.0);
    _stack->setPopupPosition(_card, position); // a new place is painted as the stack lays it out
}

namespace {

// Reads whether a signal has a receiver (a protected question of QObject's).
struct DialogSignalProbe : QObject {
    using QObject::isSignalConnected;
};

// A line edit that acts on Enter itself (a search, a one-field form) keeps it.
bool dialogFieldTakesEnter(const QWidget *focus) {
    // With no focus widget, or one that is not a line edit, the cast gives null and Enter is left
    // to the dialog.
    const auto *edit = qobject_cast<const QLineEdit *>(focus);
    if (!edit || qobject_cast<const DesktopTextField *>(edit->parentWidget()))
        return false; // a DesktopTextField takes Enter itself when its submit has a listener
    // Naming the member through the probe gives access to it, yet its type is still that of a
    // QObject member, so it can be called on the line edit.
    const auto connected = &DialogSignalProbe::isSignalConnected;
    return (edit->*connected)(QMetaMethod::fromSignal(&QLineEdit::returnPressed));
}

} // namespace

// Chooses the button that Enter presses. A default QPushButton comes first, then a button marked
// by markDialogDefault, then the lowest and, on the same height, rightmost filled button that is
// not destructive. The result is null when none qualifies, and Enter then does nothing here.
QAbstractButton *DesktopDialogHost::defaultButton() const {
    if (!_card)
        return nullptr;
    for (QPushButton *b : _card->findChildren<QPushButton *>())
        if (b->isDefault() && b->isVisibleTo(_card) && b->isEnabled())
            return b;
    DesktopButton *last = nullptr;
    QPoint lastAt;
    for (DesktopButton *b : _card->findChildren<DesktopButton *>()) {
        if (!b->isVisibleTo(_card) || !b->isEnabled())
            continue;
        // Tested before the style, so a marked button wins even if it is not filled or is
        // destructive.
        if (b->property("zorvDialogDefault").toBool())
            return b;
        const DesktopButtonStyle style = b->currentStyle();
        if (style.kind != DesktopButtonStyle::Kind::filled || style.destructive)
            continue;
        // Buttons can have different parents, so their positions are compared in the card's
        // coordinates. Of two at y 400, the one at x 300 wins over the one at x 200.
        const QPoint at = b->mapTo(_card, QPoint(0, 0));
        if (!last || at.y() > lastAt.y() || (at.y() == lastAt.y() && at.x() > lastAt.x())) {
            last = b;
            lastAt = at;
        }
    }
    return last;
}

void DesktopDialogHost::keyPressEvent(QKeyEvent *event) {
    // The Enter key of the number pad carries the keypad modifier, which would otherwise make it
    // count as a combination.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool plain = modifiers == Qt::NoModifier;
    // Ctrl+Enter accepts from anywhere, a multi-line field (whose Enter is a new line) included.
    const bool control = modifiers == Qt::ControlModifier;
    // Repeats of a held key are left out, so the Enter that opened a dialog does not go on to
    // accept it while still held down.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat() &&
        (control || (plain && !dialogFieldTakesEnter(QApplication::focusWidget())))) {
        if (QAbstractButton *button = defaultButton()) {
            // Accepted before the click, because the click may close the dialog; nothing of the
            // host is used after it.
            event->accept();
            button->click();
            return;
        }
    }
    // Handled here only if the barrier does not dismiss the popup; otherwise the key goes on to
    // the base class. Escape then acts as a click on the frame's close button, so a custom onClose
    // runs too.
    if (event->key() == Qt::Key_Escape && plain) {
        auto *popup = ui::PopupWindowWidget::enclosing(this);
        if (popup && !popup->isBarrierDismissible() && _card) {
            for (auto *frame : _card->findChildren<DesktopDialogFrame *>())
                if (DesktopButton *close = frame->closeButton(); close && close->isVisibleTo(_card) && close->isEnabled()) {
                    event->accept();
                    close->click();
                    return;
                }
            // findChildren does not include the card itself, so a card that is the frame is tried
            // separately.
            if (auto *frame = qobject_cast<DesktopDialogFrame *>(_card.data()))
                if (DesktopButton *close = frame->closeButton(); close && close->isEnabled()) {
                    event->accept();
                    close->click();
                    return;
                }
        }
    }
    QWidget::keyPressEvent(event);
}

// Sets a property that defaultButton looks for, which makes this button the dialog's answer to
// Enter whatever its style or place. Null is ignored.
void markDialogDefault(DesktopButton *button) {
    if (button)
        button->setProperty("zorvDialogDefault", true);
}

void DesktopDialogHost::paintEvent(QPaintEvent *) {
    if (!_card || !_settings.shadow)
        return;
    QPainter p(this);
    // Uses the card's geometry as host coordinates, which relies on the stack starting at the
    // host's top left corner.
    paintBoxShadow(p, QRectF(_card->geometry()), _settings.radius, _settings.shadow());
}

// ---- showing ----

QCoro::Task<QVariant> showDesktopDialog(QWidget *context, std::function<QWidget *()> builder, bool barrierDismissible) {
    // Checked before the builder runs, so no card is created when there is nowhere to show it. The
    // caller gets an invalid variant at once, as it does when the builder returns null.
    ui::PopupOverlay *overlay = ui::PopupOverlay::of(context);
    if (!overlay || !builder)
        co_return QVariant();
    QWidget *card = builder();
    if (!card)
        co_return QVariant();
    DesktopDialogHost::Settings settings;
    // A function rather than a value, so each paint takes the shadow colour of the current theme.
    settings.shadow = [] {
        return elevationShadow(12, DesktopLayoutTokens::popupShadowColor(currentDesktopTheme()));
    };
    // An alert dialog keeps its own inset from the window: a second one would narrow its card
    // in a small window to what neither leaves.
    if (qobject_cast<ui::CustomAlertDialog *>(card))
        settings.inset = QMargins();
    auto *host = new DesktopDialogHost(card, settings);
    ui::PopupWindowWidget *popup = overlay->showPopup(host, true);
    popup->setBarrierColor(kDialogBarrierColor);
    popup->setBarrierDismissible(barrierDismissible);
    // A dialog that put the keyboard on none of its fields as it opened (a question) gives it
    // to its accepting button, so that Enter and Space answer it.
    QPointer<ui::PopupWindowWidget> shown(popup);
    QPointer<DesktopDialogHost> dialog(host);
    // Waits for the event loop so that the dialog can set its own focus first. If the popup itself
    // still has the focus, no field took it. The host as context and the guarded pointers cover a
    // dialog closed in the meantime.
    QTimer::singleShot(0, host, [shown, dialog] {
        if (!shown || !dialog || shown->isClosed() || QApplication::focusWidget() != shown.data())
            return;
        if (QAbstractButton *accept = dialog->defaultButton())
            accept->setFocus(Qt::OtherFocusReason);
    });
    ui::PopupClosed closed = popup->whenClosed();
    // The coroutine rests here until the popup closes; the value is the one given to
    // closeDesktopDialog.
    QVariant result = co_await closed;
    co_return result;
}

// Works from any widget inside the dialog, and does nothing when no popup encloses it.
void closeDesktopDialog(QWidget *insideDialog, const QVariant &value) {
    if (auto *popup = ui::PopupWindowWidget::enclosing(insideDialog))
        popup->close(value);
}

// ---- DesktopConfirmDialog ----

namespace {

// Everything but the buttons; the constructor adds those, as they need callbacks.
DesktopDialogFrameSettings confirmFrameSettings(const QString &title, const QString &message,
                                                const DesktopConfirmOptions &options) {
    DesktopDialogFrameSettings s;
    s.title = title;
    s.icon = options.icon;
    s.width = DesktopConfirmDialog::dialogWidth;
    auto *body = new DesktopText(message, [](const DesktopTheme &c) { return DesktopLayoutTokens::dialogBodyStyle(c); }, 0);
    s.content = body;
    return s;
}

} // namespace

// The base class lays out content and actions in its own constructor, so a lambda called on the
// spot has to build them beforehand.
DesktopConfirmDialog::DesktopConfirmDialog(const QString &title, const QString &message, const QString &confirmText,
                                           const DesktopConfirmOptions &options, QWidget *parent)
    : DesktopDialogFrame(
          [&] {
              DesktopDialogFrameSettings s = confirmFrameSettings(title, message, options);
              auto *cancel = new DesktopButton({
                  .label = options.cancelText,
                  .style = [](const DesktopTheme &c) { return DesktopLayoutTokens::secondaryButtonStyle(c); },
              });
              const bool danger = options.danger;
              auto *confirm = new DesktopButton({
                  .label = confirmText,
                  .style =
                      [danger](const DesktopTheme &c) {
                          return danger ? DesktopLayoutTokens::dangerButtonStyle(c)
                                        : DesktopLayoutTokens::primaryButtonStyle(c);
                      },
              });
              // The dialog does not exist yet at this point, so each callback holds its own button
              // and lets closeDesktopDialog find the popup from there.
              cancel->setOnPressed([cancel] { closeDesktopDialog(cancel, false); });
              confirm->setOnPressed([confirm] { closeDesktopDialog(confirm, true); });
              s.actions = {cancel, confirm};
              return s;
          }(),
          parent) {
    // The indices follow the order in s.actions above, cancel first; a change there must be made
    // here too.
    _cancel = static_cast<DesktopButton *>(settings().actions.value(0));
    _confirm = static_cast<DesktopButton *>(settings().actions.value(1));
}

QCoro::Task<std::optional<bool>> DesktopConfirmDialog::show(QWidget *context, QString title, QString message,
                                                            QString confirmText, DesktopConfirmOptions options) {
    // The texts and options are copied into the builder, so it does not depend on the caller's
    // objects.
    auto build = [title, message, confirmText, options]() -> QWidget * {
        return new DesktopConfirmDialog(title, message, confirmText, options);
    };
    QVariant value = co_await showDesktopDialog(context, build, true);
    // The type is tested because an invalid variant also converts to false, which would make a
    // dismissal look like a press on cancel. Confirm gives true, cancel false, and a dialog
    // dismissed or not shown gives none.
    if (value.typeId() == QMetaType::Bool)
        co_return std::optional<bool>(value.toBool());
    co_return std::nullopt;
}

} // namespace zorv
