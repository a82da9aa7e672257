#include "kit/app/desk_appbar.h"
#include "moc_desk_appbar.cpp"

#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/theme/desktop_theme_context.h"
#include "kit/window_button/window_manager_calls.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QAbstractButton>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>

namespace zorv {

namespace {
// One window button: a 12 px disc in the window-control colours, its glyph shown on hover.
class WindowDotButton : public QAbstractButton {
public:
    enum class Kind { close, minimize, maximize };
    WindowDotButton(Kind kind, QColor colour, QString tooltip) : _kind(kind), _colour(colour) {
        setFixedSize(14, 14);
        setToolTip(tooltip);
        setCursor(Qt::ArrowCursor);
        setAttribute(Qt::WA_Hover);
        // A click does not leave the focused look behind; Tab still reaches the button.
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    // Only the keys bring the focused look: the window gives its first button the keyboard when it
    // becomes active with nothing focused, and that must not look like a key press.
    void focusInEvent(QFocusEvent *event) override {
        _byKeys = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
        QAbstractButton::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent *event) override {
        _byKeys = false;
        QAbstractButton::focusOutEvent(event);
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF disc = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(QPen(_colour.darker(115), 0.8));
        p.setBrush(isDown() ? _colour.darker(110) : _colour);
        p.drawEllipse(disc);
        // The keyboard on it: the accent's ring round the disc, and its glyph as on hover.
        const bool keys = hasFocus() && _byKeys;
        if (keys) {
            p.setPen(QPen(DesktopLayoutTokens::primaryColor(currentDesktopTheme()), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
        }
        if (!underMouse() && !keys)
            return;
        p.setPen(QPen(QColor(0, 0, 0, 150), 1.2, Qt::SolidLine, Qt::RoundCap));
        const QPointF c = disc.center();
        const double r = 2.6;
        switch (_kind) {
        case Kind::close:
            p.drawLine(c + QPointF(-r, -r), c + QPointF(r, r));
            p.drawLine(c + QPointF(-r, r), c + QPointF(r, -r));
            break;
        case Kind::minimize:
            p.drawLine(c + QPointF(-r, 0), c + QPointF(r, 0));
            break;
        case Kind::maximize:
            p.drawLine(c + QPointF(-r, 0), c + QPointF(r, 0));
            p.drawLine(c + QPointF(0, -r), c + QPointF(0, r));
            break;
        }
    }

private:
    Kind _kind;
    QColor _colour;
    bool _byKeys = false;
};
} // namespace

WindowButtons::WindowButtons(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("WindowButtons"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 0, 0);
    row->setSpacing(8);
    auto *close = new WindowDotButton(WindowDotButton::Kind::close, QColor(0xFF5F57), QStringLiteral("关闭"));
    auto *minimize = new WindowDotButton(WindowDotButton::Kind::minimize, QColor(0xFEBC2E), QStringLiteral("最小化"));
    auto *maximize = new WindowDotButton(WindowDotButton::Kind::maximize, QColor(0x28C840), QStringLiteral("最大化"));
    close->setObjectName(QStringLiteral("window-close"));
    minimize->setObjectName(QStringLiteral("window-minimize"));
    maximize->setObjectName(QStringLiteral("window-maximize"));
    QPointer<WindowButtons> self(this);
    connect(close, &QAbstractButton::clicked, this, [self] {
        // The window's own close: the host hides to the tray when closing is prevented.
        if (self)
            self->window()->close();
    });
    connect(minimize, &QAbstractButton::clicked, this, [] { fireAndForget(WindowManagerCalls::minimize()); });
    connect(maximize, &QAbstractButton::clicked, this, [] {
        fireAndForget([]() -> QCoro::Task<> {
            const bool maximized = co_await WindowManagerCalls::isMaximized();
            if (maximized)
                co_await WindowManagerCalls::unmaximize();
            else
                co_await WindowManagerCalls::maximize();
        });
    });
    row->addWidget(close);
    row->addWidget(minimize);
    row->addWidget(maximize);
    row->addStretch(1);
    _close = close;
    _minimize = minimize;
    _maximize = maximize;
}

DeskAppbar::DeskAppbar(const QList<QWidget *> &children, int height, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DeskAppbar"));
    setFixedHeight(height);
    _row = new QHBoxLayout(this);
    _row->setContentsMargins(0, 0, 0, 0);
    _row->setSpacing(0);
    _windowButtons = new WindowButtons;
    _windowButtons->setFixedWidth(kLeadingGap);
    _row->addWidget(_windowButtons);
    for (QWidget *child : children) {
        if (child)
            _row->addWidget(child, child->property("zorvExpand").toBool() ? 1 : 0);
    }
}

} // namespace zorv
