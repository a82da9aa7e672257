/*
 * Builds the menu as a tree of plain entries first and as widgets second, so signed-in state and
 * update state are read at one place, when the tree is made. A rebuild turns the tree into item
 * builders for a new anchor; leaves become buttons that close the whole menu and run their action,
 * and entries with children become nested anchors. One root controller outlives every rebuild and
 * carries the open state, and its open signal drives the return of keyboard focus. User and
 * version listeners start the rebuilds. Actions run long after the tree is built, so they hold
 * guarded pointers or look up their shell slot when pressed.
 */
#include "parts/nav/desktop_menu_bar.h"
#include "moc_desktop_menu_bar.cpp"

#include "core/navigation/navigation_helper.h"
#include "core/route/routes.h"
#include "features/note/service/note_service.h"
#include "core/space/space_util.h"
#include "features/account/service/user_service.h"
#include "core/version/app_version_service.h"
#include "kit/theme/desktop_theme_context.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_menu.h"
#include "parts/editor/base/editor_key_hold.h"
#include "kit/icons/lucide_icon.h"
#include "kit/slots/desktop_shell_slots.h"
#include "zorv_ui/custom_menu_anchor.h"
#include "zorv_ui/toast_overlay.h"
#include "zorvline_client/records/note_records.h"
#include "zorvline_client/session_manager.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace zorv {

namespace {

// The trailing 8 × 8 dot of "设置" while an update is available.
class MenuBarUpdateDot : public QWidget {
public:
    MenuBarUpdateDot() {
        setObjectName(QStringLiteral("MenuBarUpdateDot"));
        setFixedSize(8, 8);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The theme is read at each paint, so a repaint after a theme change is enough to recolour
        // the dot.
        p.setBrush(currentDesktopTheme().error);
        p.drawEllipse(rect());
    }
};

QWidget *menuBarRowContent(const MenuBarEntry &entry) {
    const DesktopTheme &t = currentDesktopTheme();
    auto *content = new QWidget;
    // The content covers the button that carries it; letting mouse events through leaves hover and
    // press to that button.
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(desktopMenuIcon(entry.icon, DesktopLayoutTokens::neutralMutedColor(t)));
    auto *label = new DesktopMenuText(entry.label);
    label->setObjectName(QStringLiteral("MenuBarLabel"));
    // The label takes all the spare width, which pushes the dot and the chevron to the right end
    // of the row.
    row->addWidget(label, 1);
    if (entry.dot)
        row->addWidget(new MenuBarUpdateDot, 0, Qt::AlignVCenter);
    if (entry.isSubmenu())
        row->addWidget(desktopMenuIcon(QStringLiteral("chevron-right"), DesktopLayoutTokens::neutralMutedColor(t)));
    return content;
}

// Declared ahead because the two functions call each other: an item with children builds its
// submenu from this list, and the list builds each item.
QList<ui::CustomMenuAnchor::ItemBuilder> menuBarItems(const QList<MenuBarEntry> &entries, double width,
                                                      ui::CustomMenuController *root);

DesktopButton *menuBarRow(const MenuBarEntry &entry, double width, std::function<void()> onPressed) {
    DesktopButton::Settings s;
    s.content = menuBarRowContent(entry);
    s.style = [width](const DesktopTheme &t) { return desktopMenuItemStyle(t, false, width); };
    s.onPressed = std::move(onPressed);
    auto *b = new DesktopButton(std::move(s));
    // This name is a contract: menuBarHoldsKeyboard() and menuPanel() recognise rows by it, as no
    // list of rows is kept.
    b->setObjectName(QStringLiteral("MenuBarRow"));
    b->setProperty("menuLabel", entry.label);
    focusMenuRowOnHover(b);
    return b;
}

// Makes one of three widgets: a divider, a leaf button or a nested anchor. The root controller is
// handed down unchanged through every level, so a leaf deep in a submenu closes the whole menu and
// not just its own panel.
QWidget *menuBarItem(const MenuBarEntry &entry, double width, ui::CustomMenuController *root) {
    if (entry.divider)
        return new DesktopMenuDivider;
    if (!entry.isSubmenu()) {
        QPointer<ui::CustomMenuController> rootController(root);
        auto action = entry.action;
        // Created without a handler because the handler needs a guarded pointer to the row itself,
        // which exists only afterwards.
        DesktopButton *row = menuBarRow(entry, width, {});
        QPointer<DesktopButton> self(row);
        row->setOnPressed([rootController, action, self] {
            // The window is fetched before the menu closes, since closing may take the row with
            // it. If the row is already gone, the action gets a null context.
            QWidget *context = self ? self->window() : nullptr;
            if (rootController)
                rootController->close();
            if (action)
                action(context);
        });
        return row;
    }
    // The anchor's settings need the controller before the anchor exists, so it starts without a
    // parent and is given to the anchor below, which then deletes it.
    auto *controller = new ui::CustomMenuController;
    ui::CustomMenuAnchor::Settings s;
    s.controller = controller;
    s.menuOffset = QPointF(7, 0);
    s.styleBuilder = [](QWidget *, bool) { return desktopMenuPanelStyle(currentDesktopTheme(), 220); };
    // The width belongs to the panel a row sits in: the row of \"导入\" is 220 wide inside the panel
    // of \"文件\", while the row of \"文件\" itself is 180 wide in the top panel.
    s.items = menuBarItems(entry.children, 220, root);
    // The builder can run after the caller's entry has gone, so it keeps its own copy.
    const MenuBarEntry copy = entry;
    s.builder = [copy, width](QWidget *, ui::CustomMenuController *c) -> QWidget * {
        QPointer<ui::CustomMenuController> pc(c);
        // A press on the row opens its submenu, one the pointer's arrival opened stays.
        DesktopButton *row = menuBarRow(copy, width, [pc] {
            if (pc)
                pc->open();
        });
        openSubmenuOnHover(row, c);
        return row;
    };
    auto *anchor = new ui::CustomMenuAnchor(s);
    controller->setParent(anchor);
    return anchor;
}

QList<ui::CustomMenuAnchor::ItemBuilder> menuBarItems(const QList<MenuBarEntry> &entries, double width,
                                                      ui::CustomMenuController *root) {
    QList<ui::CustomMenuAnchor::ItemBuilder> out;
    // Each lambda captures its entry by value, children included. rebuildMenu() passes a temporary
    // tree, so a captured reference would dangle by the time a row is built.
    for (const MenuBarEntry &e : entries)
        out.append([e, width, root](QWidget *) -> QWidget * { return menuBarItem(e, width, root); });
    return out;
}

// An entry left without an action still makes a working row: pressing it only closes the menu.
MenuBarEntry menuBarEntry(const char *icon, const QString &label, std::function<void(QWidget *)> action = {}) {
    MenuBarEntry e;
    e.icon = QString::fromLatin1(icon);
    e.label = label;
    e.action = std::move(action);
    return e;
}
MenuBarEntry menuBarDivider() {
    MenuBarEntry e;
    e.divider = true;
    return e;
}
// Takes a pointer to the slot member instead of the slot's present value, so a slot filled after
// the menu was built is still found at the press. The name is kept as a bare pointer and must
// outlive the menu, as a string literal does.
std::function<void(QWidget *)> menuBarSlot(DesktopShellSlots::Open DesktopShellSlots::*slot, const char *what) {
    return [slot, what](QWidget *context) {
        auto &slots = DesktopShellSlots::instance();
        if (DesktopShellSlots::check(bool(slots.*slot), what))
            (slots.*slot)(context);
    };
}

} // namespace

void showShellToast(QWidget *context, const QString &text) {
    // Without an overlay for this context the message is dropped silently, so a caller can't rely
    // on the user having seen it.
    ui::ToastOverlay *overlay = ui::ToastOverlay::of(context);
    if (!overlay)
        return;
    auto *toast = new QLabel(text);
    toast->setObjectName(QStringLiteral("ShellToast"));
    toast->setStyleSheet(QStringLiteral("background: rgba(50,50,50,230); color: white; border-radius: 8px; padding: 8px 14px;"));
    toast->adjustSize();
    overlay->showToast(toast, std::chrono::milliseconds(2500));
}

DesktopMenuBar::DesktopMenuBar(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DesktopMenuBar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    _controller = new ui::CustomMenuController(this);
    // Where the keyboard was before the menu took it goes back there when the menu closes.
    connect(_controller, &ui::CustomMenuController::openChanged, this, [this](bool open) {
        if (open) {
            QWidget *now = QApplication::focusWidget();
            // If the keyboard is already on the button or a row, nothing is remembered, and
            // closing then leaves the focus alone. Otherwise an editor focused before the menu
            // opened is stored here and gets the keyboard back later.
            _focusBefore = now && !menuBarHoldsKeyboard(now) ? now : nullptr;
            _menuHeldKeyboard = false;
            return;
        }
        // The present focus alone is not enough: the focused row may already be hidden or deleted
        // when the close is reported. The flag remembers that the menu held the keyboard at some
        // time while open. If it never did, the focus stays where it is.
        QWidget *now = QApplication::focusWidget();
        if ((_menuHeldKeyboard || (now && menuBarHoldsKeyboard(now))) && _focusBefore && _focusBefore->isVisible())
            _focusBefore->setFocus(Qt::PopupFocusReason);
        _focusBefore = nullptr;
        _menuHeldKeyboard = false;
    });
    // Passing this as the context object ends the connection with the bar, although the
    // application object lives on.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (now && _controller->isOpen() && menuBarHoldsKeyboard(now))
            _menuHeldKeyboard = true;
    });
    // Needs the layout and the controller, both made above.
    rebuildMenu();
    QPointer<DesktopMenuBar> self(this);
    _userListener = userCacheService().addListener([self] {
        if (self)
            self->rebuildMenu();
    });
    _versionListener = AppVersionService::instance().addListener([self] {
        if (self)
            self->rebuildMenu();
    });
}

DesktopMenuBar::~DesktopMenuBar() {
    // The listeners are not Qt connections, so they don't end with the widget and have to be
    // removed by the ids kept from registration.
    userCacheService().removeListener(_userListener);
    AppVersionService::instance().removeListener(_versionListener);
}

bool DesktopMenuBar::menuBarHoldsKeyboard(const QWidget *widget) const {
    return widget && (widget == _trigger || widget->objectName() == QLatin1String("MenuBarRow"));
}

bool DesktopMenuBar::isSignedIn() {
    // Having no session manager counts as signed out.
    const auto manager = userCacheService().getCurrentSessionManager();
    return manager && manager->isSignedIn();
}

QList<MenuBarEntry> DesktopMenuBar::menuTree() {
    QPointer<DesktopMenuBar> self(this);
    MenuBarEntry file = menuBarEntry("folder", QStringLiteral("文件"));
    // Built before its parent entry because children are stored by value: a change made after it
    // is put into the list below would not reach the menu.
    MenuBarEntry import = menuBarEntry("upload", QStringLiteral("导入"));
    import.children = {
        menuBarEntry("smartphone", QStringLiteral("导入数据"),
                     [](QWidget *context) {
                         NavigationHelper::navigateToDesktopImport(context, SpaceUtil::getCurrentSpaceId());
                     }),
        menuBarEntry("file-archive", QStringLiteral("导入ZIP..."),
                     menuBarSlot(&DesktopShellSlots::showZipImportDialog, "ZipImportDialog")),
        menuBarDivider(),
        menuBarEntry("file-text", QStringLiteral("导入Markdown到笔记"),
                     menuBarSlot(&DesktopShellSlots::showNoteMarkdownImport, "note Markdown import")),
        menuBarEntry("file-text", QStringLiteral("导入Markdown到文档"),
                     menuBarSlot(&DesktopShellSlots::showDocMarkdownImport, "document Markdown import")),
        menuBarEntry("archive", QStringLiteral("导入Zorvdoc仓库"),
                     menuBarSlot(&DesktopShellSlots::showImportZorvdocDialog, "ImportZorvdocDialog")),
    };
    file.children = {
        menuBarEntry("file-plus", QStringLiteral("新建笔记"),
                     [self](QWidget *) {
                         if (self)
                             fireAndForget(self->handleCreateNote());
                     }),
        menuBarEntry("list-checks", QStringLiteral("新建任务"),
                     menuBarSlot(&DesktopShellSlots::showTaskCreateDialog, "ZorvTaskCreateView")),
        menuBarEntry("folder", QStringLiteral("新建文档仓库"),
                     menuBarSlot(&DesktopShellSlots::showCreateDocDialog, "CreateDocDialog")),
        menuBarDivider(),
        import,
        menuBarEntry("file-archive", QStringLiteral("导出ZIP..."),
                     menuBarSlot(&DesktopShellSlots::showZipExportDialog, "ZipExportDialog")),
    };
    MenuBarEntry account = menuBarEntry("user-round", QStringLiteral("账户"));
    // Decided when the tree is built, not when the menu opens; the user listener rebuilds the menu
    // to bring the other branch in.
    if (isSignedIn()) {
        account.children = {
            menuBarEntry("user-round", QStringLiteral("个人信息"),
                         menuBarSlot(&DesktopShellSlots::showUserInfoDialog, "UserInfoDialog")),
            menuBarDivider(),
            menuBarEntry("external-link", QStringLiteral("退出登录"),
                         [self](QWidget *) {
                             if (self)
                                 fireAndForget(self->handleLogout());
                         }),
        };
    } else {
        account.children = {menuBarEntry("user-round", QStringLiteral("登录"), [self](QWidget *) {
            if (self)
                fireAndForget(Routes::of(self).push(QStringLiteral("/login")));
        })};
    }
    MenuBarEntry settings = menuBarEntry("settings", QStringLiteral("设置"), [](QWidget *context) {
        auto &slots = DesktopShellSlots::instance();
        if (DesktopShellSlots::check(bool(slots.showSettings), "SettingsView"))
            slots.showSettings(context, QString());
    });
    // Also a snapshot, renewed by the rebuild that the version listener starts.
    settings.dot = AppVersionService::instance().hasUpdate();
    return {file, account, settings};
}

// Replaces the anchor but keeps the controller, so the connections made in the constructor stay
// valid. An open menu is closed with its old rows and opened again on the new ones. On the first
// call there is no anchor yet and nothing to close.
void DesktopMenuBar::rebuildMenu() {
    ++_rebuilds;
    const bool wasOpen = _controller->isOpen();
    if (_anchor) {
        _controller->close();
        // Deletion waits for the event loop, so a rebuild started from within the old menu's own
        // handlers doesn't destroy objects still in use.
        _anchor->deleteLater();
    }
    ui::CustomMenuAnchor::Settings s;
    s.controller = _controller;
    s.menuOffset = QPointF(0, -4);
    s.styleBuilder = [](QWidget *, bool) { return desktopMenuPanelStyle(currentDesktopTheme(), 180); };
    s.items = menuBarItems(menuTree(), 180, _controller);
    s.builder = [this](QWidget *, ui::CustomMenuController *c) -> QWidget * {
        DesktopButton::Settings b;
        b.icon = QStringLiteral("menu");
        b.iconSize = 16;
        b.style = [](const DesktopTheme &t) { return DesktopLayoutTokens::titlebarIconButtonStyle(t); };
        QPointer<ui::CustomMenuController> pc(c);
        QPointer<DesktopMenuBar> self(this);
        b.onPressed = [pc, self] {
            if (!pc)
                return;
            // The button works as a toggle: a press on it while the menu is open closes the menu
            // and leaves the focus step out.
            if (pc->isOpen()) {
                pc->close();
                return;
            }
            // Opening comes before the focus change, so that the widget which had the keyboard can
            // still be recorded as the place to return to.
            pc->open();
            // The arrow keys go into the menu from its button.
            if (self && self->_trigger)
                self->_trigger->setFocus(Qt::MouseFocusReason);
        };
        // Each run of the builder points the member at the newest button, which is the one
        // menuBarHoldsKeyboard() compares with.
        _trigger = new DesktopButton(std::move(b));
        _trigger->setObjectName(QStringLiteral("DesktopMenuBarTrigger"));
        return _trigger;
    };
    _anchor = new ui::CustomMenuAnchor(s, this);
    layout()->addWidget(_anchor);
    if (wasOpen)
        _controller->open();
}

void DesktopMenuBar::openMenu() { _controller->open(); }
void DesktopMenuBar::closeMenu() { _controller->close(); }
bool DesktopMenuBar::isMenuOpen() const { return _controller->isOpen(); }

QWidget *DesktopMenuBar::menuPanel() const {
    if (!_anchor)
        return nullptr;
    QWidget *found = nullptr;
    // The bar keeps no pointer to the open panel, so it is found as the parent of the first
    // visible row in the window. With no row visible, as when the menu is closed, the result is
    // null.
    for (QWidget *w : window()->findChildren<QWidget *>(QStringLiteral("MenuBarRow")))
        if (w->isVisible()) {
            found = w->parentWidget();
            break;
        }
    return found;
}

QCoro::Task<> DesktopMenuBar::handleCreateNote() {
    // The bar may be deleted while the coroutine is suspended, so after the await only this
    // guarded pointer is used, never this.
    QPointer<DesktopMenuBar> self(this);
    // The keys typed while the note is made and opened go to its title.
    holdKeysForNextEditor(this);
    try {
        NoteServiceImpl &service = NoteServiceImpl::getInstance(SpaceUtil::getCurrentSpaceId());
        ZorvNote note;
        note.title = QStringLiteral("新建笔记");
        note.noteType = QStringLiteral("richtext");
        note.noteContent = QStringLiteral("[]");
        note.textContent = QString();
        note.previewContent = QString();
        // One reading serves both fields, so a new note starts with equal creation and update
        // times.
        const Moment now = Moment::now();
        note.createTime = now;
        note.updateTime = now;
        const std::optional<ZorvNote> created = co_await service.createNote(note);
        // Opening the note needs its uuid and a living bar to navigate from; lacking either, the
        // coroutine ends without a message.
        if (created && !created->uuid.isEmpty() && self)
            NavigationHelper::navigateToNoteDetail(self, created->uuid);
    } catch (...) {
        if (self)
            showShellToast(self, QStringLiteral("创建笔记失败: ") + describeException(std::current_exception()).text);
    }
}

QCoro::Task<> DesktopMenuBar::handleLogout() {
    QPointer<DesktopMenuBar> self(this);
    DesktopConfirmOptions o;
    const std::optional<bool> ok = co_await DesktopConfirmDialog::show(this, QStringLiteral("退出登录"),
                                                                       QStringLiteral("确定要退出登录吗？"),
                                                                       QStringLiteral("确定"), o);
    // Covers two cases: an explicit false, and an empty optional when the dialog gave no answer.
    // Only a definite true goes on to sign out.
    if (ok != true)
        co_return;
    // A failing sign-out is not caught here: it reaches the global error handler.
    if (const auto manager = userCacheService().getCurrentSessionManager())
        co_await manager->signOutDevice();
    // Reached after the sign-out has finished, or directly when there is no session manager. An
    // exception from the sign-out leaves the coroutine earlier, so the login page is not shown
    // then.
    if (self)
        fireAndForget(Routes::of(self).push(QStringLiteral("/login")));
}

} // namespace zorv
