/*
 * Runs bottom sheets: a host keeps a card at its lower edge, above the on-screen keyboard, and
 * paints the card's shadow. showMobileDrawboardSheet waits for an open sheet or gives up, claims a
 * process-wide record, and awaits showDrawboardBottomSheet, which builds the card, shows the host
 * as a popup and yields the popup's result. Changes of keyboard inset, drag offset and host size
 * all end in placeCard(), which computes the card's rectangle. When the sheet ends, the record is
 * cleared and its signal wakes the coroutines that wait for it.
 */
#include "kit/mobile/drawboard_sheet_frame.h"
#include "moc_drawboard_sheet_frame.cpp"

#include "kit/theme/desktop_theme_context.h"
#include "kit/mobile/mobile_touch_sheet.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_shadow.h"
#include "kit/icons/lucide_icon.h"
#include "zorv_ui/popup_overlay.h"
#include "zorv_ui/popup_stack.h"

#include <QApplication>
#include <QEasingCurve>
#include <QEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethod>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>
#include <coroutine>
#include <memory>
#include <vector>

namespace zorv {

double drawboardKeyboardInset() {
    QInputMethod *im = QGuiApplication::inputMethod();
    // Visibility is tested first, so a rectangle reported while the keyboard is hidden does not
    // lift the sheet.
    if (!im || !im->isVisible())
        return 0;
    return std::max(0.0, im->keyboardRectangle().height());
}

// ---- host ----

DrawboardBottomSheetHost::DrawboardBottomSheetHost(QWidget *card, double heightFactor, bool fixedHeight, QWidget *parent)
    : QWidget(parent), _card(card), _stack(new ui::PopupStack(this)), _heightFactor(heightFactor),
      _fixedHeight(fixedHeight), _insetAnimation(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("DrawboardBottomSheetHost"));
    setAttribute(Qt::WA_TranslucentBackground);
    _stack->setGeometry(rect());
    // Taken over without animation, so a sheet opened while the keyboard is up starts above it.
    _inset = drawboardKeyboardInset();
    _insetAnimation->setDuration(kKeyboardAnimationMs);
    _insetAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(_insetAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _inset = v.toDouble();
        placeCard();
    });
    if (QInputMethod *im = QGuiApplication::inputMethod()) {
        connect(im, &QInputMethod::keyboardRectangleChanged, this, [this] { followKeyboard(); });
        connect(im, &QInputMethod::visibleChanged, this, [this] { followKeyboard(); });
    }
    if (card) {
        ui::PopupPosition position;
        // A first size only; placeCard() replaces it with the host's width and the limited height.
        position.size = QSizeF(card->sizeHint());
        _stack->addPopup(card, position);
        // The filter sees the card's layout requests, so a card whose content grows or shrinks is
        // measured again.
        card->installEventFilter(this);
    }
    // The host paints the shadow around the card's geometry, so it has to repaint once the stack
    // has laid the card out.
    connect(_stack, &ui::PopupStack::laidOut, this, qOverload<>(&QWidget::update));
}

// A layer of 800 with a keyboard of 300 and a factor of 0.9 leaves a room of 500 and a sheet of
// 450. A keyboard taller than the layer gives 0, and the inner max keeps the clamp range valid for
// a negative layer height.
double DrawboardBottomSheetHost::sheetHeight(double layerHeight, double keyboard, double heightFactor) {
    const double room = std::clamp(layerHeight - keyboard, 0.0, std::max(0.0, layerHeight));
    return room * heightFactor;
}

void DrawboardBottomSheetHost::followKeyboard() { followKeyboardInset(drawboardKeyboardInset()); }

void DrawboardBottomSheetHost::followKeyboardInset(double target) {
    target = std::max(0.0, target);
    if (std::abs(target - _inset) < 0.5)
        return;
    _insetAnimation->stop();
    // Starts from the inset shown now, not from the previous target, so a keyboard that changes
    // midway redirects the card without a jump.
    _insetAnimation->setStartValue(_inset);
    _insetAnimation->setEndValue(target);
    _insetAnimation->start();
}

// Puts a MobileSheetDrag on each non-null grip. Its offset moves the card through _dragOffset, and
// its close request closes the popup around the host. The callbacks hold a QPointer, so a call
// after the host has gone does nothing.
void DrawboardBottomSheetHost::enableDragToClose(const QList<QWidget *> &grips, double closeDistance) {
    QPointer<DrawboardBottomSheetHost> self(this);
    for (QWidget *grip : grips) {
        if (!grip)
            continue;
        MobileSheetDrag::Settings drag;
        drag.closeDistance = closeDistance;
        drag.onOffset = [self](double offset) {
            if (!self)
                return;
            self->_dragOffset = offset;
            self->placeCard();
        };
        drag.onClose = [self] {
            if (!self)
                return;
            if (ui::PopupWindowWidget *popup = ui::PopupWindowWidget::enclosing(self))
                popup->close();
        };
        new MobileSheetDrag(grip, std::move(drag));
    }
}

void DrawboardBottomSheetHost::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The stack is in no layout, so it has to follow the host's size by hand.
    _stack->setGeometry(rect());
    placeCard();
}

bool DrawboardBottomSheetHost::eventFilter(QObject *watched, QEvent *event) {
    // Queued, because the filter runs before the card handles the request; by the next turn its
    // layout is up to date and the size hint can be read.
    if (watched == _card && event->type() == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(this, [this] { placeCard(); }, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void DrawboardBottomSheetHost::placeCard() {
    if (!_card)
        return;
    const double limit = sheetHeight(height(), _inset, _heightFactor);
    double h = limit;
    // Without a fixed height the card takes its natural height up to the limit: with a limit of
    // 450, a natural 320 stays 320 and 900 becomes 450. A card that wraps is asked at the host's
    // width, since its size hint may assume another one.
    if (!_fixedHeight) {
        int natural = _card->sizeHint().height();
        if (_card->hasHeightForWidth())
            natural = _card->heightForWidth(width());
        h = std::min(limit, double(natural));
    }
    h = std::max(0.0, h);
    ui::PopupPosition position;
    position.size = QSizeF(width(), h);
    // Worked out from the bottom edge: a height of 800, an inset of 300 and a card of 450 give a
    // top of 50, and a drag of 60 moves it to 110.
    position.topLeft = QPointF(0, height() - _inset - h + _dragOffset);
    _stack->setPopupPosition(_card, position);
    update();
}

void DrawboardBottomSheetHost::paintEvent(QPaintEvent *) {
    if (!_card)
        return;
    QPainter p(this);
    // Child widgets are drawn over their parent, so the shadow lies behind the card. The radius of
    // 16 matches the corners that MobileDrawboardSheetBody paints.
    paintBoxShadow(p, QRectF(_card->geometry()), 16,
                   elevationShadow(12, DesktopLayoutTokens::popupShadowColor(currentDesktopTheme())));
}

// Gives an invalid QVariant, without showing anything, when there is no overlay, no builder or no
// card. The overlay is looked up before the builder runs, so no card is made that would have no
// place to go.
QCoro::Task<QVariant> showDrawboardBottomSheet(QWidget *context, std::function<QWidget *()> builder,
                                               double heightFactor, bool fixedHeight) {
    ui::PopupOverlay *overlay = ui::PopupOverlay::of(context);
    if (!overlay || !builder)
        co_return QVariant();
    QWidget *card = builder();
    if (!card)
        co_return QVariant();
    auto *host = new DrawboardBottomSheetHost(card, heightFactor, fixedHeight);
    // A sheet body's handle and header drag it down to close (its content keeps its own drags).
    QList<QWidget *> grips;
    // Only direct children count, so a widget of the same name deeper in the content does not
    // become a grip. A card without these children gets no drag to close.
    for (const QString &name : {QStringLiteral("DrawboardSheetHandle"), QStringLiteral("MobileDrawboardSheetHeader")})
        if (QWidget *grip = card->findChild<QWidget *>(name, Qt::FindDirectChildrenOnly))
            grips << grip;
    host->enableDragToClose(grips);
    ui::PopupWindowWidget *popup = overlay->showPopup(host, true);
    popup->setBarrierColor(kDialogBarrierColor);
    // The sheet belongs to the page it was opened from: it goes with it.
    QPointer<ui::PopupWindowWidget> guard(popup);
    // With the popup as context object the connection ends when the popup goes, and the page's
    // later end then calls nothing.
    QObject::connect(context, &QObject::destroyed, popup, [guard] {
        if (guard)
            guard->close();
    });
    ui::PopupClosed closed = popup->whenClosed();
    QVariant result = co_await closed;
    co_return result;
}

// ---- handle and body ----

DrawboardSheetHandle::DrawboardSheetHandle(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DrawboardSheetHandle"));
    // The whole strip of 20 pixels serves as a grip, although the painted bar is just 4 high.
    setFixedHeight(20);
}

void DrawboardSheetHandle::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(DesktopLayoutTokens::neutralLineColor(currentDesktopTheme(), 0.22));
    // Centred: at a width of 360 the bar runs from 160 to 200.
    p.drawRoundedRect(QRectF(width() / 2.0 - 20, 8, 40, 4), 2, 2);
}

// Stacks the handle, the header, a line and the scroll area with the content. The label, tile and
// line colours are read from the theme once, here, while paintEvent reads the background colour at
// each paint.
MobileDrawboardSheetBody::MobileDrawboardSheetBody(const QString &icon, const QString &title, const QString &subtitle,
                                                   QWidget *content, QWidget *parent)
    : QWidget(parent), _content(content) {
    setObjectName(QStringLiteral("MobileDrawboardSheet"));
    const DesktopTheme &theme = currentDesktopTheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new DrawboardSheetHandle(this));
    _header = new QWidget(this);
    _header->setObjectName(QStringLiteral("MobileDrawboardSheetHeader"));
    auto *row = new QHBoxLayout(_header);
    row->setContentsMargins(16, 2, 8, 10);
    row->setSpacing(12);
    auto *tile = new QWidget(_header);
    tile->setFixedSize(36, 36);
    tile->setAutoFillBackground(false);
    tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;")
                            .arg(DesktopLayoutTokens::primarySoft(theme).name(QColor::HexArgb)));
    auto *tileIcon = new LucideIcon(icon, 20, DesktopLayoutTokens::primaryColor(theme), std::nullopt, tile);
    // Centres the icon of 20 in the tile of 36: (36 - 20) / 2 = 8.
    tileIcon->move(8, 8);
    row->addWidget(tile);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto *titleLabel = new QLabel(title, _header);
    titleLabel->setObjectName(QStringLiteral("MobileDrawboardSheetTitle"));
    QFont bold = titleLabel->font();
    bold.setBold(true);
    titleLabel->setFont(bold);
    // An explicit minimum overrides the label's own, so a long title can be squeezed and does not
    // force the sheet wider than the screen.
    titleLabel->setMinimumWidth(1);
    QPalette pal = titleLabel->palette();
    pal.setColor(QPalette::WindowText, DesktopLayoutTokens::neutralTextColor(theme));
    titleLabel->setPalette(pal);
    texts->addWidget(titleLabel);
    auto *subtitleLabel = new QLabel(subtitle, _header);
    subtitleLabel->setObjectName(QStringLiteral("MobileDrawboardSheetSubtitle"));
    subtitleLabel->setMinimumWidth(1);
    pal.setColor(QPalette::WindowText, DesktopLayoutTokens::neutralMutedColor(theme));
    subtitleLabel->setPalette(pal);
    // Layouts skip hidden widgets, so an empty subtitle leaves no blank line under the title.
    subtitleLabel->setVisible(!subtitle.isEmpty());
    texts->addWidget(subtitleLabel);
    row->addLayout(texts, 1);
    QPointer<MobileDrawboardSheetBody> self(this);
    auto *close = new DesktopButton({.icon = QStringLiteral("x"),
                                     .tooltip = QStringLiteral("关闭"),
                                     .style = [](const DesktopTheme &c) { return DesktopLayoutTokens::iconButtonStyle(c); },
                                     .onPressed = [self] {
                                         if (self)
                                             closeDesktopDialog(self);
                                     },
                                     .iconSize = 20},
                                    _header);
    close->setObjectName(QStringLiteral("MobileDrawboardSheetClose"));
    close->setMinimumSize(44, 44);
    _close = close;
    row->addWidget(close);
    column->addWidget(_header);
    auto *line = new QWidget(this);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    pal = line->palette();
    pal.setColor(QPalette::Window, DesktopLayoutTokens::drawboardPanelBorderColor(theme));
    line->setPalette(pal);
    column->addWidget(line);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("MobileDrawboardSheetScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    if (_content) {
        _content->setAutoFillBackground(false);
        scroll->setWidget(_content);
    }
    column->addWidget(scroll, 1);
}

// The 21 is the handle of 20 plus the line of 1, and 8 are spare at the end: a header of 60 and a
// content of 300 give 21 + 60 + 300 + 8 = 389. Before the body has a width, wrapping content
// counts with its plain size hint.
QSize MobileDrawboardSheetBody::sizeHint() const {
    // As tall as the content; the host holds it to its limit.
    int h = 21 + (_header ? _header->sizeHint().height() : 0);
    if (_content)
        h += _content->hasHeightForWidth() && width() > 0 ? _content->heightForWidth(width()) : _content->sizeHint().height();
    return QSize(360, h + 8);
}

void MobileDrawboardSheetBody::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QRectF r = QRectF(rect());
    // The shape reaches 20 below the widget, more than the radius of 16, so the lower corners are
    // cut off and only the upper ones look round.
    path.addRoundedRect(r.adjusted(0, 0, 0, 20), 16, 16);
    p.fillPath(path, DesktopLayoutTokens::neutralSurfaceColor(currentDesktopTheme()));
}

// ---- one sheet at a time ----

namespace {

// Waiters resume from the event loop, once.
struct DrawboardSheetClosedSignal {
    bool done = false;
    std::vector<std::coroutine_handle<>> waiters;
    void complete() {
        if (done)
            return;
        // Set before the waiters are queued, so a later await passes through await_ready() without
        // suspending, and a second complete() does nothing.
        done = true;
        auto resume = std::move(waiters);
        waiters.clear();
        // Queued, so a waiter runs after the coroutine that called complete() has gone on, not
        // nested inside it.
        for (std::coroutine_handle<> h : resume)
            QMetaObject::invokeMethod(qApp, [h] { h.resume(); }, Qt::QueuedConnection);
    }
};

// Shares ownership of the signal, which must outlive the reset of the record while a coroutine is
// suspended on it. Neither `done` nor `waiters` is locked, so awaiting and completing belong on
// one thread.
struct DrawboardSheetClosedAwaiter {
    std::shared_ptr<DrawboardSheetClosedSignal> signal;
    bool await_ready() const noexcept { return signal->done; }
    void await_suspend(std::coroutine_handle<> h) { signal->waiters.push_back(h); }
    void await_resume() const noexcept {}
};

// A null `closed` means that no sheet is open; the token tells which call made the entry.
struct DrawboardSheetRecord {
    int token = 0;
    std::shared_ptr<DrawboardSheetClosedSignal> closed;
};

DrawboardSheetRecord &drawboardSheetRecord() {
    static DrawboardSheetRecord record;
    return record;
}

int &drawboardSheetTokens() {
    static int tokens = 0;
    return tokens;
}

} // namespace

bool mobileDrawboardSheetIsOpen() { return drawboardSheetRecord().closed != nullptr; }

QCoro::Task<> waitForMobileDrawboardSheetToClose() {
    // A loop, because another waiter may have opened the next sheet before this one resumes; the
    // record then holds a new signal to wait for.
    while (drawboardSheetRecord().closed) {
        DrawboardSheetClosedAwaiter awaiter{drawboardSheetRecord().closed};
        co_await awaiter;
    }
}

// Gives nullopt when a sheet is open and waitForPrevious is false, when the context has gone or
// the builder is empty, and when the sheet closes with an invalid value.
QCoro::Task<std::optional<QVariant>> showMobileDrawboardSheet(std::function<QWidget *(QWidget *sheet)> builder,
                                                              QWidget *context, QString icon, QString subtitle,
                                                              QString title, bool waitForPrevious) {
    // The wait below can outlast the page, so the context is tracked and tested again after each
    // wait.
    QPointer<QWidget> where = context;
    while (drawboardSheetRecord().closed) {
        if (!waitForPrevious)
            co_return std::nullopt;
        DrawboardSheetClosedAwaiter awaiter{drawboardSheetRecord().closed};
        co_await awaiter;
        if (!where)
            co_return std::nullopt;
    }
    if (!where || !builder)
        co_return std::nullopt;
    // The on-screen keyboard goes down first.
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
    const int token = ++drawboardSheetTokens();
    auto closed = std::make_shared<DrawboardSheetClosedSignal>();
    // Nothing suspends between the loop's last look at the record and this claim, so two waiters
    // woken by the same close cannot both open a sheet: the second finds the new signal and waits
    // again.
    drawboardSheetRecord() = {token, closed};
    std::function<QWidget *()> make = [builder, icon, title, subtitle]() -> QWidget * {
        auto *content = new QWidget;
        auto *box = new QVBoxLayout(content);
        box->setContentsMargins(0, 0, 0, 0);
        // Made before the builder runs, which gets it as its `sheet` argument. If the builder
        // returns null, the sheet still shows, with its header and an empty content.
        auto *body = new MobileDrawboardSheetBody(icon, title, subtitle, content);
        if (QWidget *inner = builder(body))
            box->addWidget(inner);
        return body;
    };
    QVariant result;
    try {
        result = co_await showDrawboardBottomSheet(where, make, kMobileDrawboardSheetHeightFactor, false);
    } catch (...) {
        // A failure must free the record and wake the waiters too, or later calls would wait
        // forever or be turned away.
        if (drawboardSheetRecord().token == token)
            drawboardSheetRecord() = {};
        closed->complete();
        throw;
    }
    // The token test keeps this call from clearing an entry that another one made. The record is
    // cleared before complete(), as the waiters test it again when they resume.
    if (drawboardSheetRecord().token == token)
        drawboardSheetRecord() = {};
    closed->complete();
    if (!result.isValid())
        co_return std::nullopt;
    co_return std::optional<QVariant>(result);
}

// ---- panel icon ----

QString DrawboardPanelIcon::iconName(DrawboardPanelIconType type) {
    // Without a default label, a compiler that checks enum switches can report a type added
    // without a name. The empty string covers values outside the enum.
    switch (type) {
    case DrawboardPanelIconType::shapeLibrary: return QStringLiteral("layout-grid");
    case DrawboardPanelIconType::inspector: return QStringLiteral("sliders-horizontal");
    case DrawboardPanelIconType::panelLeftClose: return QStringLiteral("panel-left-close");
    case DrawboardPanelIconType::panelRightClose: return QStringLiteral("panel-right-close");
    }
    return QString();
}

DrawboardPanelIcon::DrawboardPanelIcon(DrawboardPanelIconType type, double size, std::optional<QColor> color, QWidget *parent)
    : QWidget(parent), _type(type), _size(size), _color(std::move(color)) {
    setObjectName(QStringLiteral("DrawboardPanelIcon"));
    setFixedSize(sizeHint());
    // Mouse events pass to the widget beneath, so the icon can lie on a button without taking its
    // clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Rounded up so that a fractional size is not cut off: 17.5 gives a box of 18, in which the icon
// is painted at 17.5.
QSize DrawboardPanelIcon::sizeHint() const { return QSize(int(std::ceil(_size)), int(std::ceil(_size))); }

void DrawboardPanelIcon::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // Its colour, else the ambient icon colour (the palette's window text), which is black by default.
    const QColor colour = _color.value_or(palette().color(QPalette::WindowText));
    LucideIconRenderer::paint(p, QRectF(0, 0, _size, _size), {iconName(_type), _size, colour, std::nullopt, devicePixelRatioF()});
}

} // namespace zorv
