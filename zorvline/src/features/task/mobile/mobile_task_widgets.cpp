/*
 * Builds and paints the shared parts of the phone task pages. The widgets draw themselves from
 * stored colours and sizes, and their size hints use the same fonts and paddings as their
 * painting, so the two must change together. Buttons and cards act on release, with a pressed flag
 * linking the two events. Page code calls taskPageFrame() first and passes its column to
 * taskPageScrollBody(); a sheet takes a form from taskSheetForm(), fills it, and then hands it to
 * placeTaskSheetForm().
 */
#include "features/task/mobile/mobile_task_widgets.h"
#include "moc_mobile_task_widgets.cpp"
#include "kit/theme/text_scale.h"

#include "core/route/routes.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/mobile/mobile_touch_scroll.h"
#include "kit/container/background_container.h"
#include "kit/desktop/desktop_keyboard_tap.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/desktop/desktop_transparent.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMarginsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zorv {

namespace {

// Measuring and painting both take their font from here, so a label is drawn at the width that was
// measured for it.
QFont buttonFont(int size, bool semiBold) {
    QFont f = mobileKitFont(MobileTextStyle::bodyMedium, semiBold);
    f.setPixelSize(scaledTextPixels(size));
    return f;
}

} // namespace

// ---- button ----

TaskPageButton::TaskPageButton(QString icon, QString label, Look look, std::function<void()> onPressed, QWidget *parent)
    : QWidget(parent), _icon(std::move(icon)), _label(std::move(label)), _look(look), _onPressed(std::move(onPressed)) {
    setCursor(Qt::PointingHandCursor);
    // Tab reaches it; a tap leaves no focused look behind.
    setFocusPolicy(Qt::TabFocus);
    setFixedHeight(_look.height);
    // An icon-only button keeps the square width of its size hint, while a labelled one may
    // stretch or shrink. This is decided once; setLabel() leaves the policy alone.
    setSizePolicy(_label.isEmpty() ? QSizePolicy::Fixed : QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TaskPageButton::setLabel(const QString &label) {
    _label = label;
    // The size hint depends on the label's width, so the layout has to ask for it again.
    updateGeometry();
    update();
}

void TaskPageButton::setIcon(const QString &icon) {
    _icon = icon;
    update();
}

void TaskPageButton::setLook(const Look &look) {
    _look = look;
    setFixedHeight(look.height);
    updateGeometry();
    update();
}

void TaskPageButton::press() {
    if (isEnabled() && _onPressed)
        _onPressed();
}

QSize TaskPageButton::sizeHint() const {
    if (_label.isEmpty())
        return QSize(_look.height, _look.height);
    const QFontMetricsF fm(buttonFont(_look.fontSize, _look.semiBold));
    // The 6 is the gap between icon and label, and the 28 below leaves 14 on either side. An 18
    // pixel icon with a 40 pixel label gives 40 + 24 + 28 = 92.
    const double icon = _icon.isEmpty() ? 0 : _look.iconSize + 6;
    return QSize(int(std::ceil(fm.horizontalAdvance(_label) + icon + 28)), _look.height);
}

void TaskPageButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double dim = isEnabled() ? 1.0 : 0.45;
    QColor bg = _look.background;
    // Darkening a fully transparent colour leaves it invisible, so a bare button gets a faint
    // black veil instead.
    if (_pressed && isEnabled())
        bg = bg.alpha() == 0 ? QColor(0, 0, 0, 18) : bg.darker(108);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setOpacity(dim);
    if (bg.alpha() > 0 || _look.borderWidth > 0) {
        p.setBrush(bg);
        p.setPen(_look.borderWidth > 0 ? QPen(_look.border, _look.borderWidth) : Qt::NoPen);
        p.drawRoundedRect(box, _look.radius, _look.radius);
    }
    const QFont font = buttonFont(_look.fontSize, _look.semiBold);
    const QFontMetricsF fm(font);
    const double iconW = _icon.isEmpty() ? 0 : _look.iconSize;
    const double gap = !_icon.isEmpty() && !_label.isEmpty() ? 6 : 0;
    // A label too long for the button is cut so that icon, gap and text leave 12 pixels free: at
    // width 100 with an 18 pixel icon, the text gets 64.
    const double textW = _label.isEmpty() ? 0 : std::min(fm.horizontalAdvance(_label), width() - iconW - gap - 12.0);
    const double total = iconW + gap + textW;
    double x = (width() - total) / 2;
    if (!_icon.isEmpty()) {
        paintMobileIcon(p, QRectF(x, (height() - iconW) / 2, iconW, iconW), _icon, _look.foreground);
        x += iconW + gap;
    }
    if (!_label.isEmpty()) {
        p.setFont(font);
        p.setPen(_look.foreground);
        // The extra pixel keeps rounding from eliding a label that just fits.
        p.drawText(QRectF(x, 0, textW + 1, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   fm.elidedText(_label, Qt::ElideRight, textW + 1));
    }
    // The keyboard on it: the accent's ring; on a fill of the accent, a ring inside in the text colour.
    if (hasFocus() && isEnabled()) {
        const QColor accent = MobileKitColors::of(this).primary;
        // rgb() ignores alpha, so the alpha test comes first to keep a transparent fill from
        // matching by its hidden colour.
        const bool onAccent = _look.background.alpha() > 0 && _look.background.rgb() == accent.rgb();
        // 0.75 is half the pen, which puts the ring's outer edge on the widget's edge. On an
        // accent fill it moves in by one stroke, and the radius shrinks by the same 1.5 to stay
        // parallel: 10 becomes 8.5.
        const double inset = onAccent ? 2.25 : 0.75;
        const double radius = std::max(0.0, _look.radius - (inset - 0.75));
        p.setOpacity(1.0);
        p.setPen(QPen(onAccent ? _look.foreground : accent, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), radius, radius);
    }
}

void TaskPageButton::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    _pressed = true;
    update();
    event->accept();
}

// Releasing outside the button cancels the press. The pressed look is dropped before the action
// runs, so an action that changes the button or leaves the page does not find it held down.
void TaskPageButton::mouseReleaseEvent(QMouseEvent *event) {
    const bool was = _pressed;
    _pressed = false;
    update();
    if (was && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        press();
    event->accept();
}

// Only marks the button as held; the action waits for the key's release. Auto-repeats are
// swallowed, so that a held key neither acts again nor reaches the parent.
void TaskPageButton::keyPressEvent(QKeyEvent *event) {
    const int key = event->key();
    if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        if (!event->isAutoRepeat() && isEnabled()) {
            _pressed = true;
            update();
        }
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TaskPageButton::keyReleaseEvent(QKeyEvent *event) {
    const int key = event->key();
    // Some platforms also send releases while a key repeats; skipping those makes a long hold
    // count as one press. Modifiers are not tested here, so one added during the hold does not
    // block the action.
    if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) && !event->isAutoRepeat()) {
        const bool was = _pressed;
        _pressed = false;
        update();
        event->accept();
        if (was)
            press();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void TaskPageButton::focusOutEvent(QFocusEvent *event) {
    // A key held down as the focus moves on presses nothing.
    _pressed = false;
    QWidget::focusOutEvent(event);
    update();
}

MobileKitText *taskText(const QString &text, MobileTextStyle style, bool semiBold, const QColor &color, int lines, QWidget *parent) {
    auto *t = new MobileKitText(text, style, semiBold, MobileKitText::Role::custom, lines, parent);
    t->setColor(color);
    return t;
}

// The colours are written into the style sheet as #AARRGGBB, which keeps their alpha:
// half-transparent black becomes #80000000. They do not follow a theme change until this is called
// again.
void styleTaskTextArea(QPlainTextEdit *area, const QColor &fill, const QColor &text, const QColor &border, const QColor &focus) {
    area->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 10px; "
                                       "padding: 6px 8px; } QPlainTextEdit:focus { border-color: %4; }")
                            .arg(fill.name(QColor::HexArgb), text.name(QColor::HexArgb), border.name(QColor::HexArgb),
                                 focus.name(QColor::HexArgb)));
}

QVBoxLayout *taskPageFrame(QWidget *page, TaskAppBar **bar) {
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The page lies on the app's background.
    auto *background = new QWidget;
    BackgroundContainer::Settings ground;
    ground.child = background;
    outer->addWidget(new BackgroundContainer(ground, page));
    // This layout belongs to `background`, and taskPageScrollBody() relies on that when it asks
    // the column for its parent widget.
    auto *column = new QVBoxLayout(background);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The back action can outlive the page, hence the guarded pointer; on the bottom route it does
    // nothing.
    QPointer<QWidget> self(page);
    *bar = new TaskAppBar([self] {
        if (self && Routes::of(self).canPop())
            Routes::of(self).pop();
    }, background);
    column->addWidget(*bar);
    return column;
}

QVBoxLayout *taskPageScrollBody(QVBoxLayout *column, bool fingerScrolls) {
    QWidget *background = column->parentWidget();
    auto *scroll = new QScrollArea(background);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *body = new QWidget(scroll);
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(14, 12, 14, 16);
    // Must come before the fill is switched off, because setWidget() switches it on.
    scroll->setWidget(body);
    // The page ground shows through (a scroll area fills its widget).
    body->setAutoFillBackground(false);
    if (fingerScrolls)
        new MobileTouchScroll(scroll);
    column->addWidget(scroll, 1);
    return bodyColumn;
}

// The form is only a child of the scroll area here, not yet its content: QScrollArea wants the
// widget's layout in place before setWidget(), and the caller still has to add it.
QWidget *taskSheetForm(QWidget *sheet, const QString &scrollName) {
    auto *scroll = new QScrollArea(sheet);
    scroll->setObjectName(scrollName);
    scroll->setFrameShape(QFrame::NoFrame);
    makeThinScrollBars(scroll);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *form = new QWidget(scroll);
    // With a vertical policy of Minimum the size hint is the least height, so a low window scrolls
    // the form rather than squeezing it.
    form->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    return form;
}

void placeTaskSheetForm(QVBoxLayout *frame, QWidget *form) {
    // Works once per form: setWidget() moves the form under the viewport, and its parent is then
    // no longer the scroll area sought here.
    auto *scroll = qobject_cast<QScrollArea *>(form->parentWidget());
    Q_ASSERT(scroll);
    scroll->setWidget(form);
    // The sheet's own ground shows through (a scroll area fills its widget).
    form->setAutoFillBackground(false);
    frame->addWidget(scroll, 1);
    scrollToKeyboardFocus(scroll);
}

DesktopTextField *taskBarField(const QString &hint, QWidget *parent) {
    DesktopInputDecoration d;
    d.filled = true;
    d.radius = 12;
    d.hintText = hint;
    d.contentPadding = QMarginsF(12, 10, 12, 10);
    return new DesktopTextField(d, parent);
}

TaskPageButton::Look taskIconButtonLook(const QColor &foreground, int size) {
    TaskPageButton::Look look;
    look.foreground = foreground;
    look.height = size;
    // Half the height makes the square button a circle; the background stays transparent, so it
    // shows only while pressed.
    look.radius = size / 2.0;
    look.iconSize = 20;
    return look;
}

// ---- pill ----

TaskPill::TaskPill(QString icon, QString label, QColor background, QColor foreground, QWidget *parent)
    : QWidget(parent), _icon(std::move(icon)), _label(std::move(label)), _background(background), _foreground(foreground) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TaskPill::sizeHint() const {
    const QFontMetricsF fm(buttonFont(12, true));
    // The icon takes 14 pixels plus a gap of 4. With a 30 pixel label the pill is 30 + 18 + 20 =
    // 68 wide; painting starts the text at 28 and leaves it 32.
    const double icon = _icon.isEmpty() ? 0 : 18;
    return QSize(int(std::ceil(fm.horizontalAdvance(_label) + icon + 20)), 26);
}

void TaskPill::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(_background);
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    double x = 10;
    if (!_icon.isEmpty()) {
        paintMobileIcon(p, QRectF(x, (height() - 14) / 2.0, 14, 14), _icon, _foreground);
        x += 18;
    }
    p.setFont(buttonFont(12, true));
    p.setPen(_foreground);
    p.drawText(QRectF(x, 0, width() - x - 8, height()), Qt::AlignVCenter | Qt::AlignLeft, _label);
}

// ---- card box ----

TaskCardBox::TaskCardBox(QColor fill, QColor border, double radius, QWidget *parent)
    : QWidget(parent), _fill(fill), _border(border), _radius(radius) {}

// These colours show only where fillOf or borderOf is not set, since those take precedence at each
// paint.
void TaskCardBox::setColors(QColor fill, QColor border) {
    _fill = fill;
    _border = border;
    update();
}

void TaskCardBox::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double inset = borderWidth / 2;
    const QColor fillColor = fill();
    // Width 0 needs NoPen, as a QPen of width 0 still draws a one-pixel line. The inset of half
    // the border keeps the whole stroke inside the widget.
    p.setPen(borderWidth > 0 ? QPen(border(), borderWidth) : Qt::NoPen);
    p.setBrush(_pressed ? fillColor.darker(104) : fillColor);
    p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), _radius, _radius);
}

void TaskCardBox::mousePressEvent(QMouseEvent *event) {
    // Without a tap action the press goes to the base class, which lets it travel on to the
    // parent.
    if (!onTap || event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    _pressed = true;
    update();
    event->accept();
}

void TaskCardBox::mouseReleaseEvent(QMouseEvent *event) {
    if (!onTap)
        return QWidget::mouseReleaseEvent(event);
    const bool was = _pressed;
    _pressed = false;
    update();
    if (was && rect().contains(event->position().toPoint())) {
        // Runs a copy, because the action may replace onTap or delete the card, which would
        // destroy the function while it runs.
        std::function<void()> tap = onTap;
        tap();
    }
    event->accept();
}

// ---- flow ----

TaskFlowBox::TaskFlowBox(int spacing, QWidget *parent) : QWidget(parent), _spacing(spacing) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void TaskFlowBox::addItem(QWidget *item) {
    item->setParent(this);
    // A child added to a parent that is already visible stays hidden until shown.
    item->show();
    _items << item;
    updateGeometry();
    arrange(width(), true);
}

void TaskFlowBox::clear() {
    // The box owns its items and deletes them at once, so pointers obtained from items() are
    // invalid afterwards.
    qDeleteAll(_items);
    _items.clear();
    updateGeometry();
}

// Places the items, or only measures when `apply` is false, and returns the height used. At width
// 100 and spacing 8, items 40, 40 and 30 wide and 20 high put the third on a new line at y 28, for
// a height of 48.
int TaskFlowBox::arrange(int width, bool apply) {
    int x = 0, y = 0, line = 0;
    for (QWidget *item : _items) {
        const QSize s = item->sizeHint();
        const int w = std::min(s.width(), std::max(1, width));
        // The test for x > 0 keeps an item as wide as the box from leaving an empty line above
        // itself.
        if (x > 0 && x + w > width) {
            x = 0;
            y += line + _spacing;
            line = 0;
        }
        if (apply)
            item->setGeometry(x, y, w, s.height());
        x += w + _spacing;
        line = std::max(line, s.height());
    }
    return _items.isEmpty() ? 0 : y + line;
}

// The cast is sound because arrange() changes nothing when `apply` is false.
int TaskFlowBox::heightForWidth(int width) const { return const_cast<TaskFlowBox *>(this)->arrange(width, false); }

// Before the first layout the width may be tiny, which would stack every item; measuring at 200 or
// more avoids that tall hint.
QSize TaskFlowBox::sizeHint() const { return QSize(200, heightForWidth(std::max(width(), 200))); }

void TaskFlowBox::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    arrange(width(), true);
}

// ---- app bar ----

TaskAppBar::TaskAppBar(std::function<void()> onBack, QWidget *parent) : QWidget(parent) {
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(4, 4, 8, 5);
    _column->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setSpacing(4);
    _back = new TaskPageButton(QStringLiteral("chevron-left"), QString(), taskIconButtonLook(Qt::black, 44), std::move(onBack), this);
    _back->setToolTip(QStringLiteral("返回"));
    row->addWidget(_back);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    _title = new MobileKitText(QString(), MobileTextStyle::titleMedium, true, MobileKitText::Role::custom, 1, this);
    _subtitle = new MobileKitText(QString(), MobileTextStyle::bodySmall, false, MobileKitText::Role::custom, 1, this);
    // Takes no room until the page shows it through subtitle().
    _subtitle->hide();
    titles->addWidget(_title);
    titles->addWidget(_subtitle);
    row->addLayout(titles, 1);
    _actions = new QHBoxLayout;
    _actions->setSpacing(0);
    row->addLayout(_actions);
    _column->addLayout(row);
}

void TaskAppBar::addAction(QWidget *action) { _actions->addWidget(action); }

void TaskAppBar::setBottom(QWidget *bottom) { _column->addWidget(bottom, 0, Qt::AlignHCenter); }

void TaskAppBar::setColors(QColor background, QColor line, QColor text, QColor muted) {
    _background = background;
    _line = line;
    _title->setColor(text);
    _subtitle->setColor(muted);
    // Starts from the current look, so only the icon's colour changes and the size and round shape
    // stay.
    TaskPageButton::Look look = _back->look();
    look.foreground = text;
    _back->setLook(look);
    update();
}

void TaskAppBar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), _background);
    // Drawn after the background, which would otherwise cover this bottom pixel row.
    p.fillRect(QRect(0, height() - 1, width(), 1), _line);
}

} // namespace zorv
