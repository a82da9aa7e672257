#include "features/terminal/desktop/full_screen/terminal_full_screen_view.h"
#include "moc_terminal_full_screen_view.cpp"

#include "core/navigation/navigation_helper.h"
#include "kit/theme/desktop_theme_context.h"
#include "features/doc/desktop/doc_title_bar_actions.h"
#include "features/terminal/desktop/full_screen/terminal_full_screen_controller.h"
#include "features/terminal/desktop/terminal_controller.h"
#include "features/terminal/desktop/terminal_emulator.h"
#include "features/terminal/desktop/terminal_emulator_view.h"
#include "kit/app/sized_box.h"
#include "kit/app/window_drag_to_move_area.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "parts/editor/widget/note_progress_indicator.h"
#include "kit/icons/lucide_icon.h"
#include "parts/nav/breadcrumb_menus.h"
#include "parts/nav/breadcrumb_navigation_button.h"
#include "parts/nav/zorv_app_bar.h"
#include "parts/nav/desktop_page_wrapper.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace zorv {
namespace {

class TerminalBlackArea : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), Qt::black); }
};

DesktopText *crumbText(const QString &text, bool strong) {
    return new DesktopText(text, [strong](const DesktopTheme &c) {
        DesktopTextStyle s;
        s.size = 13;
        s.weight = strong ? 600 : 400;
        s.color = strong ? DesktopLayoutTokens::neutralTextColor(c) : DesktopLayoutTokens::neutralMutedColor(c);
        return s;
    });
}

} // namespace

TerminalFullScreenView::TerminalFullScreenView(TerminalFullScreenController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("TerminalFullScreenView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<TerminalFullScreenView> self(this);
    // The Escape handler lives while the focus is inside the terminal area.
    _focusWatch = connect(qApp, &QApplication::focusChanged, this, [self](QWidget *, QWidget *now) {
        if (!self || !self->_area || !self->fullScreenController())
            return;
        const bool inside = now && (now == self->_area || self->_area->isAncestorOf(now));
        self->fullScreenController()->_onFocusChange(inside);
    });
}

TerminalFullScreenView::~TerminalFullScreenView() { disconnect(_focusWatch); }

TerminalFullScreenController *TerminalFullScreenView::fullScreenController() const {
    return static_cast<TerminalFullScreenController *>(controller());
}

void TerminalFullScreenView::build() {
    if (!_wrapper)
        rebuildFrame();
    if (_name)
        _name->setText(fullScreenController()->currentName());
    syncArea();
}

void TerminalFullScreenView::rebuildFrame() {
    TerminalFullScreenController *c = fullScreenController();
    QPointer<TerminalFullScreenView> self(this);

    auto *crumbs = new QWidget;
    auto *row = new QHBoxLayout(crumbs);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    DesktopTextStyle moduleStyle;
    moduleStyle.size = 13;
    row->addWidget(new BreadcrumbNavigationButton(QStringLiteral("任务"), [self] {
        if (self)
            NavigationHelper::navigateToTask(self);
    }, moduleStyle));
    row->addWidget(crumbText(QStringLiteral(" / "), false));
    auto *terminals = new DesktopButton({.label = QStringLiteral("终端"),
                                         .style = [](const DesktopTheme &t) {
                                             DesktopButtonStyle s = DesktopLayoutTokens::titlebarIconButtonStyle(t);
                                             s.minimumSize = QSizeF(0, 26);
                                             s.padding = QMarginsF(6, 0, 6, 0);
                                             return s;
                                         },
                                         .onPressed = [self] {
                                             if (self)
                                                 NavigationHelper::navigateToTerminalList(self);
                                         }});
    terminals->setObjectName(QStringLiteral("TerminalFullScreenListCrumb"));
    row->addWidget(terminals);
    row->addWidget(crumbText(QStringLiteral(" / "), false));
    _name = crumbText(c->currentName(), true);
    _name->setObjectName(QStringLiteral("TerminalFullScreenName"));
    _name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *drag = new WindowDragToMoveArea(_name);
    row->addWidget(drag, 1);

    ZorvAppBar::Settings bar;
    bar.breadcrumb = crumbs;
    const DocTitleBarActions actions = makeDocTitleBarActions(this, 17, 6);
    bar.actions = actions.widgets;
    bar.actions.append(SizedBox::gap(6));
    auto *exit = new DesktopButton({.icon = QStringLiteral("minimize-2"),
                                    .tooltip = QStringLiteral("退出全屏 (ESC)"),
                                    .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::titlebarIconButtonStyle(t); },
                                    .onPressed = [self] {
                                        if (self && self->fullScreenController())
                                            self->fullScreenController()->exitFullScreen();
                                    },
                                    .iconSize = 17});
    exit->setObjectName(QStringLiteral("TerminalExitFullScreenButton"));
    bar.actions.append(exit);

    auto *area = new TerminalBlackArea;
    area->setObjectName(QStringLiteral("TerminalFullScreenArea"));
    area->setFocusPolicy(Qt::StrongFocus);
    auto *box = new QVBoxLayout(area);
    box->setContentsMargins(0, 0, 0, 0);
    _area = area;

    DesktopPageWrapper::Settings frame;
    frame.appBar = new ZorvAppBar(bar);
    frame.body = area;
    frame.breadcrumbTitles = {QStringLiteral("任务"), QStringLiteral("终端"), c->currentName()};
    _wrapper = new DesktopPageWrapper(frame, this);
    layout()->addWidget(_wrapper);
    QTimer::singleShot(0, area, [area] {
        if (!area->window()->focusWidget() || !area->isAncestorOf(area->window()->focusWidget()))
            area->setFocus(Qt::OtherFocusReason);
    });
}

void TerminalFullScreenView::syncArea() {
    TerminalFullScreenController *c = fullScreenController();
    TerminalController *terminal = c->terminalController();
    if (!_area)
        return;
    QPointer<TerminalFullScreenView> self(this);
    const bool running = terminal->isStarted && terminal->terminal && terminal->viewController;
    if (running && _emulator && _shownTerminal == terminal->terminal.data())
        return;
    for (QWidget *w : {static_cast<QWidget *>(_emulator.data()), _uninitialized.data(), _progress.data()})
        if (w) {
            w->hide();
            w->deleteLater();
        }
    _emulator = nullptr;
    _uninitialized = nullptr;
    _progress = nullptr;
    _shownTerminal = terminal->terminal.data();
    auto *box = static_cast<QVBoxLayout *>(_area->layout());
    if (!terminal->isStarted) {
        auto *state = new QWidget;
        state->setObjectName(QStringLiteral("TerminalUninitializedState"));
        auto *column = new QVBoxLayout(state);
        column->addStretch(1);
        column->addWidget(new LucideIcon(QStringLiteral("terminal"), 64, QColor(0xFF6B7280u)), 0, Qt::AlignHCenter);
        column->addSpacing(16);
        column->addWidget(new DesktopText(QStringLiteral("终端未启动"), [](const DesktopTheme &) {
            DesktopTextStyle s;
            s.size = 16;
            s.color = QColor(0xFF9CA3AFu);
            return s;
        }), 0, Qt::AlignHCenter);
        column->addStretch(1);
        _uninitialized = state;
        box->addWidget(state);
        return;
    }
    if (!running) {
        auto *wrap = new QWidget;
        auto *column = new QVBoxLayout(wrap);
        column->addWidget(new NoteProgressIndicator(36), 0, Qt::AlignCenter);
        _progress = wrap;
        box->addWidget(wrap);
        return;
    }
    _emulator = new TerminalEmulatorView;
    _emulator->setObjectName(QStringLiteral("TerminalEmulatorView"));
    _emulator->setPadding(16);
    _emulator->setTerminal(terminal->terminal, terminal->viewController);
    _emulator->setFocusNode(terminal->focusNode);
    _emulator->setAutofocus(true);
    _emulator->onSecondaryTapDown = [self](QPoint) {
        if (!self)
            return;
        TerminalFullScreenController *fc = self->fullScreenController();
        TerminalController *tc = fc->terminalController();
        if (tc->viewController && tc->viewController->hasSelection())
            fireAndForget(fc->copySelection());
        else
            fireAndForget(fc->paste());
    };
    box->addWidget(_emulator);
}

} // namespace zorv
