/*
 * Turns pointer events on a title bar button into note creation and a hover menu, both leading to
 * the coroutine createNote. One event filter watches the button and the menu panel, sets a hover
 * flag for each and starts or stops a shared single-shot timer, which closes the menu when neither
 * flag is set. The _creating flag blocks a second creation and the opening of the menu until the
 * awaited creator has finished. The widget may be destroyed during that wait, so the code after it
 * reaches the widget through a QPointer.
 */
#include "parts/nav/titlebar_create_note_button.h"
#include "moc_titlebar_create_note_button.cpp"

#include "core/navigation/navigation_helper.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "parts/editor/base/editor_key_hold.h"
#include "parts/nav/titlebar_nav_icon.h"
#include "zorv_ui/custom_menu_anchor.h"
#include "zorv_ui/toast_overlay.h"
#include "zorvline_shared/error_report.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

namespace zorv {

namespace {
constexpr double kCreateMenuWidth = 180;

// The menu card: the popup panel's colours, drawn under its rows.
class CreateMenuPanel : public QWidget {
public:
    explicit CreateMenuPanel(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("CreateNoteMenu"));
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const DesktopTheme &c = currentDesktopTheme();
        const ui::MenuStyle style = DesktopLayoutTokens::popupMenuPanelStyle(c, kCreateMenuWidth, 0);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The half pixel inset puts the 1 px outline on whole pixels and keeps it from being cut
        // off at the widget's edge.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), DesktopLayoutTokens::popupRadius,
                             DesktopLayoutTokens::popupRadius);
        p.fillPath(shape, style.backgroundColor.value_or(DesktopLayoutTokens::neutralSurfaceRaisedColor(c)));
        p.setPen(QPen(DesktopLayoutTokens::floatingPanelLineColor(c), 1));
        p.drawPath(shape);
    }
};

QWidget *createEntryContent(TitlebarNavIconType type, const QString &label) {
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new TitlebarNavIcon(type, 16));
    auto *text = new QLabel(label);
    text->setObjectName(QStringLiteral("CreateNoteMenuLabel"));
    row->addWidget(text, 1);
    return box;
}
} // namespace

TitlebarCreateNoteButton::TitlebarCreateNoteButton(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TitlebarCreateNoteButton"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    DesktopButton::Settings s;
    s.style = [](const DesktopTheme &c) {
        DesktopButtonStyle style = DesktopLayoutTokens::titlebarIconButtonStyle(c);
        style.fixedSize = QSizeF(26, 26);
        return style;
    };
    s.content = new TitlebarNavIcon(TitlebarNavIconType::create, 18);
    QPointer<TitlebarCreateNoteButton> self(this);
    // The returned task is dropped: a QCoro task starts running at once and goes on without being
    // awaited, and createNote handles the creator's exceptions itself.
    s.onPressed = [self] {
        if (self)
            self->createNote(DesktopNoteCreateType::richText);
    };
    _button = new DesktopButton(s);
    _button->setObjectName(QStringLiteral("create-note-button"));
    _button->setFixedSize(26, 26);
    _button->installEventFilter(this);
    row->addWidget(_button);
    _closeTimer = new QTimer(this);
    _closeTimer->setSingleShot(true);
    _closeTimer->setInterval(kCloseDelayMs);
    // The flags are read again on timeout, so a leave from one widget does not close the menu
    // while the pointer is still over the other.
    connect(_closeTimer, &QTimer::timeout, this, [this] {
        if (!_hoveringButton && !_hoveringMenu)
            closeMenu();
    });
    _creator = [](DesktopNoteCreateType type) { return DesktopNoteCreateService().createNote(type); };
}

// The menu is a child of the window, not of this widget, so it has to be deleted here. If the
// window has already deleted it, the QPointer is null and the delete does nothing.
TitlebarCreateNoteButton::~TitlebarCreateNoteButton() { delete _menu.data(); }

QList<DesktopButton *> TitlebarCreateNoteButton::menuEntries() const {
    return _menu ? _menu->findChildren<DesktopButton *>() : QList<DesktopButton *>();
}

// Only observes: the event is passed on, so the button and the panel still handle their own enter
// and leave.
bool TitlebarCreateNoteButton::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _button) {
        if (event->type() == QEvent::Enter)
            onButtonEnter();
        else if (event->type() == QEvent::Leave)
            onButtonExit();
    } else if (watched == _menu.data()) {
        if (event->type() == QEvent::Enter)
            onMenuEnter();
        else if (event->type() == QEvent::Leave)
            onMenuExit();
    }
    return QWidget::eventFilter(watched, event);
}

void TitlebarCreateNoteButton::onButtonEnter() {
    _hoveringButton = true;
    _closeTimer->stop();
    // Coming back from the menu to the button keeps the panel that is already open.
    if (!_creating && !_menu)
        openMenu();
}

void TitlebarCreateNoteButton::onButtonExit() {
    _hoveringButton = false;
    scheduleClose();
}

void TitlebarCreateNoteButton::onMenuEnter() {
    _hoveringMenu = true;
    _closeTimer->stop();
}

void TitlebarCreateNoteButton::onMenuExit() {
    _hoveringMenu = false;
    scheduleClose();
}

// Each leave starts the full delay again. Leaving the button at 0 ms, entering the menu at 100 ms
// and leaving it at 300 ms closes the menu at 720 ms.
void TitlebarCreateNoteButton::scheduleClose() {
    _closeTimer->stop();
    _closeTimer->start();
}

void TitlebarCreateNoteButton::openMenu() {
    if (_menu || _creating)
        return;
    // The panel is parented to the window because a child of the title bar would be clipped to the
    // bar's height.
    QWidget *host = window();
    auto *panel = new CreateMenuPanel(host);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(0);
    const struct {
        TitlebarNavIconType icon;
        DesktopNoteCreateType type;
    } entries[] = {
        {TitlebarNavIconType::createRichText, DesktopNoteCreateType::richText},
        {TitlebarNavIconType::createMindMap, DesktopNoteCreateType::mindMap},
        {TitlebarNavIconType::createDrawBoard, DesktopNoteCreateType::drawBoard},
    };
    QPointer<TitlebarCreateNoteButton> self(this);
    for (const auto &e : entries) {
        DesktopButton::Settings s;
        s.style = [](const DesktopTheme &c) { return DesktopLayoutTokens::popupMenuItemStyle(c, kCreateMenuWidth); };
        s.content = createEntryContent(e.icon, DesktopNoteCreateTypes::label(e.type));
        // Copied out of the loop, since the entries array is gone by the time the entry is
        // pressed.
        const DesktopNoteCreateType type = e.type;
        s.onPressed = [self, type] {
            if (self)
                self->createNote(type);
        };
        auto *entry = new DesktopButton(s);
        // 180 less the two 6 px side margins of the column gives 168.
        entry->setFixedWidth(int(kCreateMenuWidth) - 12);
        column->addWidget(entry);
    }
    panel->setFixedWidth(int(kCreateMenuWidth));
    // The panel needs its final size here, as the clamp below reads its width.
    panel->adjustSize();
    // Anchored under the button, 2 px down, kept inside the window.
    QPoint at = _button->mapTo(host, QPoint(0, _button->height() + 2));
    // In a 320 px window a button at x = 200 gets its menu at 140, which is 320 - 180. The inner
    // max keeps the upper bound at 0 when the window is narrower than the menu.
    at.setX(std::clamp(at.x(), 0, std::max(0, host->width() - panel->width())));
    panel->move(at);
    panel->installEventFilter(this);
    // Set before the panel is shown, because eventFilter recognises the panel's enter event by
    // comparing with _menu.
    _menu = panel;
    panel->show();
    panel->raise();
}

// _menu is cleared before hiding, so a leave event caused by the hide is no longer matched by the
// filter; the hover flag is therefore reset by hand. Deletion is deferred because the call can
// come from the press handler of an entry inside this very menu.
void TitlebarCreateNoteButton::closeMenu() {
    _closeTimer->stop();
    if (_menu) {
        QWidget *menu = _menu;
        _menu = nullptr;
        _hoveringMenu = false;
        menu->hide();
        menu->deleteLater();
    }
}

void TitlebarCreateNoteButton::setCreating(bool creating) {
    _creating = creating;
    _button->setEnabled(!creating);
    for (DesktopButton *entry : menuEntries())
        entry->setEnabled(!creating);
}

QCoro::Task<> TitlebarCreateNoteButton::createNote(DesktopNoteCreateType type) {
    if (_creating)
        co_return;
    closeMenu();
    // Must happen before the first suspension, or a second press during the wait would start
    // another note.
    setCreating(true);
    // The keys typed while the note is made and opened go to its title.
    if (type == DesktopNoteCreateType::richText)
        holdKeysForNextEditor(this);
    QPointer<TitlebarCreateNoteButton> self(this);
    // The copy lives in the coroutine frame, so the callable and its captures survive the wait
    // even if the widget is destroyed or setCreator replaces the member.
    Creator creator = _creator;
    std::exception_ptr failure;
    try {
        std::optional<ZorvNote> note = co_await creator(type);
        if (self && note && !note->uuid.isEmpty())
            NavigationHelper::navigateToNoteDetail(self, note->uuid);
    } catch (...) {
        // Kept for later so that the button is enabled again before the failure is shown and
        // reported.
        failure = std::current_exception();
    }
    if (self)
        setCreating(false);
    if (failure) {
        // Besides the global handler, say so where the user clicked, as the menu bar does.
        if (self) {
            if (ui::ToastOverlay *overlay = ui::ToastOverlay::of(self)) {
                auto *toast = new QLabel(QStringLiteral("创建笔记失败: ") + describeException(failure).text);
                toast->setObjectName(QStringLiteral("CreateNoteFailedToast"));
                toast->setStyleSheet(QStringLiteral("background: rgba(50,50,50,230); color: white; border-radius: 8px; padding: 8px 14px;"));
                toast->adjustSize();
                overlay->showToast(toast, std::chrono::milliseconds(2000));
            }
        }
        // Runs even when the button is gone or the window has no toast overlay, so the failure is
        // not lost.
        reportUncaughtError(failure);
    }
}

} // namespace zorv
