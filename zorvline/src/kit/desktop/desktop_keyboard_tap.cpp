/*
 * Gives painted widgets keyboard behaviour from outside, through an event filter and a ring widget
 * that are both children of the control and so are deleted with it. The filter turns key presses
 * into the tap action, and focus and resize events into changes of the ring; it consumes only a
 * key press that it acts on. The scroll helpers tie a view's focus policy to its scroll range and
 * scroll its content to the widget that has focus.
 */
#include "kit/desktop/desktop_keyboard_tap.h"

#include "kit/theme/desktop_theme_context.h"
#include "kit/desktop/desktop_layout_tokens.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

namespace zorv {
namespace {

// The ring over the control while it has the keyboard; it takes no input.
class DesktopKeyboardTapRing : public QWidget {
public:
    DesktopKeyboardTapRing(QWidget *control, double radius) : QWidget(control), _radius(radius) {
        setObjectName(QStringLiteral("DesktopKeyboardTapRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(DesktopLayoutTokens::primaryColor(currentDesktopTheme()), 1.5));
        p.setBrush(Qt::NoBrush);
        // The inset is half the 1.5 pen, so the stroke ends at the widget's edge: at a width of
        // 100 the path is 98.5 wide and no part of the line is clipped.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), _radius, _radius);
    }

private:
    double _radius;
};

class DesktopKeyboardTap : public QObject {
public:
    DesktopKeyboardTap(QWidget *control, std::function<void()> onTap, double radius)
        : QObject(control), _control(control), _onTap(std::move(onTap)), _ring(new DesktopKeyboardTapRing(control, radius)) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        switch (event->type()) {
        case QEvent::KeyPress: {
            auto *key = static_cast<QKeyEvent *>(event);
            // Enter on the number pad carries KeypadModifier, so that one is masked out; Shift,
            // Ctrl, Alt or Meta still keep the key from acting.
            const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
            const bool activate = key->key() == Qt::Key_Space || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            // Auto-repeat is left out so that a held key acts once. With the empty _onTap from
            // showKeyboardRing, keys pass on to the control.
            if (activate && plain && !key->isAutoRepeat() && _control && _control->isEnabled() && _onTap) {
                key->accept();
                _onTap();
                return true;
            }
            return false;
        }
        case QEvent::FocusIn:
            // Only the keyboard's arrival shows the ring.
            if (static_cast<QFocusEvent *>(event)->reason() != Qt::MouseFocusReason)
                showRing();
            return false;
        case QEvent::FocusOut:
            if (_ring)
                _ring->hide();
            return false;
        case QEvent::Resize:
            if (_ring)
                _ring->setGeometry(_control->rect());
            return false;
        default:
            return false;
        }
    }

private:
    void showRing() {
        if (!_ring || !_control)
            return;
        // Placed and raised at each show, since siblings created after the ring would otherwise
        // lie over it.
        _ring->setGeometry(_control->rect());
        _ring->raise();
        _ring->show();
    }

    // The ring and this filter are both children of the control, so during its destruction the
    // ring can go first; the QPointer then reads null.
    QPointer<QWidget> _control;
    std::function<void()> _onTap;
    QPointer<DesktopKeyboardTapRing> _ring;
};

} // namespace

void makeKeyboardTappable(QWidget *widget, std::function<void()> onTap, double radius) {
    if (!widget)
        return;
    // TabFocus excludes focus by click, so a mouse press does not move the keyboard here.
    widget->setFocusPolicy(Qt::TabFocus);
    widget->installEventFilter(new DesktopKeyboardTap(widget, std::move(onTap), radius));
}

void showKeyboardRing(QWidget *widget, double radius) {
    if (widget)
        widget->installEventFilter(new DesktopKeyboardTap(widget, {}, radius));
}

void makeKeyboardScrollView(QAbstractScrollArea *area, double radius) {
    if (!area)
        return;
    showKeyboardRing(area, radius);
    QScrollBar *bar = area->verticalScrollBar();
    // Equal ends mean there is nothing to scroll, so the view leaves the Tab order until
    // rangeChanged reports a range again.
    const auto follow = [area, bar] { area->setFocusPolicy(bar->maximum() > bar->minimum() ? Qt::StrongFocus : Qt::NoFocus); };
    follow();
    QObject::connect(bar, &QScrollBar::rangeChanged, area, follow);
}

void scrollToKeyboardFocus(QScrollArea *area) {
    if (!area)
        return;
    const auto follow = [area](QWidget *now) {
        if (!now || !area->widget() || !area->widget()->isAncestorOf(now))
            return;
        const QRect r(now->mapTo(area->widget(), QPoint(0, 0)), now->size());
        // A control 40 high needs a viewport of 56: the margin around its centre is 20 + 8, which
        // leaves about 8 pixels free above and below it.
        if (r.height() + 16 <= area->viewport()->height())
            area->ensureVisible(r.left(), r.center().y(), 0, r.height() / 2 + 8);
        else
            area->ensureWidgetVisible(now, 0, 8);
    };
    // With the area as context object, the connection ends when the area is destroyed, so the
    // captured pointer is not used after that.
    QObject::connect(qApp, &QApplication::focusChanged, area, [follow](QWidget *, QWidget *now) { follow(now); });
    // A control that took the keyboard before the view was laid out (as a dialog opens) comes
    // into view once the view knows its range.
    QObject::connect(area->verticalScrollBar(), &QScrollBar::rangeChanged, area, [follow] { follow(QApplication::focusWidget()); });
}

} // namespace zorv
