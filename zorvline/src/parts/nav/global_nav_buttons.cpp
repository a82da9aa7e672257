/*
 * Builds the title bar's navigation row and keeps two of its buttons in step with a route history
 * that it does not own. The constructor lays out the buttons and the separator, registers a
 * listener on the history and runs sync() once for the first state. After that, the listener runs
 * sync() again, which gives each button a press action or takes it away. A press goes back to the
 * same history, with this widget as the context.
 */
#include "parts/nav/global_nav_buttons.h"
#include "moc_global_nav_buttons.cpp"

#include "core/navigation/global_route_history_service.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "parts/nav/titlebar_create_note_button.h"
#include "parts/nav/titlebar_nav_icon.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>

namespace zorv {

namespace {
// The 1 × 16 line after the create button.
class NavSeparator : public QWidget {
public:
    NavSeparator() { setFixedSize(1, 16); }

protected:
    void paintEvent(QPaintEvent *) override {
        // The colour is read at paint time, so a repaint is enough to pick up another theme.
        QPainter(this).fillRect(rect(), DesktopLayoutTokens::neutralLineColor(currentDesktopTheme()));
    }
};

DesktopButton *makeNavButton(TitlebarNavIconType type, const QString &tooltip) {
    DesktopButton::Settings s;
    s.tooltip = tooltip;
    // The style is a function of the theme and not a fixed value; it takes the shared title bar
    // style and overrides just the size, which has to match setFixedSize below.
    s.style = [](const DesktopTheme &c) {
        DesktopButtonStyle style = DesktopLayoutTokens::titlebarIconButtonStyle(c);
        style.fixedSize = QSizeF(26, 26);
        return style;
    };
    s.content = new TitlebarNavIcon(type, 20);
    auto *button = new DesktopButton(s);
    button->setFixedSize(26, 26);
    return button;
}
} // namespace

// Passing null selects the shared history; a given one must outlive this widget, because the
// destructor still uses it.
GlobalNavButtons::GlobalNavButtons(GlobalRouteHistoryService *history, QWidget *parent)
    : QWidget(parent), _history(history ? history : &GlobalRouteHistoryService::instance()) {
    setObjectName(QStringLiteral("GlobalNavButtons"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    _back = makeNavButton(TitlebarNavIconType::back, QStringLiteral("后退 (Alt+←)"));
    _back->setObjectName(QStringLiteral("nav-back"));
    _forward = makeNavButton(TitlebarNavIconType::forward, QStringLiteral("前进 (Alt+→)"));
    _forward->setObjectName(QStringLiteral("nav-forward"));
    _create = new TitlebarCreateNoteButton;
    row->addWidget(_back);
    row->addSpacing(4);
    row->addWidget(_forward);
    row->addSpacing(4);
    row->addWidget(_create);
    // The margins belong to this holder, so hiding it removes the whole 12 + 1 + 12 = 25 px and
    // not just the line.
    _separator = new QWidget;
    _separator->setObjectName(QStringLiteral("nav-separator"));
    auto *line = new QHBoxLayout(_separator);
    line->setContentsMargins(12, 0, 12, 0);
    line->setSpacing(0);
    line->addWidget(new NavSeparator, 0, Qt::AlignVCenter);
    row->addWidget(_separator);
    // Registered after the buttons exist, since sync() dereferences both of them.
    _listener = _history->addListener([this] { sync(); });
    sync();
}

// The listener captures a bare this, so it has to be gone before the widget is.
GlobalNavButtons::~GlobalNavButtons() { _history->removeListener(_listener); }

void GlobalNavButtons::sync() {
    // The press actions are stored in the buttons and hold a guarded pointer, so a call after this
    // widget's end does nothing.
    QPointer<GlobalNavButtons> self(this);
    // A disabled button has no action.
    if (_history->canBack())
        _back->setOnPressed([self] {
            if (self)
                self->_history->goBack(self);
        });
    else
        _back->setOnPressed({});
    if (_history->canForward())
        _forward->setOnPressed([self] {
            if (self)
                self->_history->goForward(self);
        });
    else
        _forward->setOnPressed({});
}

} // namespace zorv
