/*
 * Builds the application's title bar from its settings and adapts it while it is in use. The
 * constructor reads the route path once, decides whether this is an auth page and fills a row that
 * runs from navigation through an expanding drag area to the trailing actions. Resizing then
 * chooses between module tabs, a menu button in their place, or neither. Parent and show events
 * find the surrounding page wrapper, whose pinned view signal switches the back button between
 * going back and closing that view.
 */
#include "parts/nav/zorv_app_bar.h"
#include "moc_zorv_app_bar.cpp"
#include "kit/theme/text_scale.h"

#include "core/navigation/navigation_helper.h"
#include "core/route/routes.h"
#include "features/account/service/user_service.h"
#include "kit/app/desk_appbar.h"
#include "kit/app/sized_box.h"
#include "kit/app/window_drag_to_move_area.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_menu.h"
#include "parts/nav/global_nav_buttons.h"
#include "parts/nav/titlebar_nav_icon.h"
#include "parts/nav/user_avatar_button.h"
#include "parts/nav/desktop_page_wrapper.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QEvent>
#include <QResizeEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace zorv {

namespace {
// The active flag is fixed when the tab is built, while the colours come from the theme passed in,
// and the state callbacks hold copies of them.
DesktopButtonStyle moduleTabStyle(const DesktopTheme &c, bool active) {
    DesktopButtonStyle s;
    s.kind = DesktopButtonStyle::Kind::text;
    s.padding = QMarginsF(10, 4, 10, 4);
    s.minimumSize = QSizeF(28, 30);
    s.radius = 8;
    s.compactDensity = true;
    s.shrinkTapTarget = true;
    s.textStyle.size = 13;
    s.textStyle.weight = 400;
    s.textStyle.height = 1.0;
    s.textStyle.letterSpacing = 0;
    const QColor text = DesktopLayoutTokens::neutralTextColor(c), muted = DesktopLayoutTokens::neutralMutedColor(c);
    const QColor pressed = DesktopLayoutTokens::neutralSurfacePressedColor(c), hover = DesktopLayoutTokens::neutralSurfaceHoverColor(c);
    s.foregroundColor = [=](ControlStates st) -> std::optional<QColor> {
        if (active || st & (ControlState::pressed | ControlState::hovered | ControlState::focused))
            return text;
        return muted;
    };
    // The order decides: an active or pressed tab gets the pressed surface even while hovered, and
    // the hover surface comes second.
    s.backgroundColor = [=](ControlStates st) -> std::optional<QColor> {
        if (active || st & ControlState::pressed)
            return pressed;
        if (st & (ControlState::hovered | ControlState::focused))
            return hover;
        return QColor(Qt::transparent);
    };
    // With a transparent overlay the state shows through the background colour alone.
    s.overlayColor = stateColorAll(Qt::transparent);
    return s;
}

DesktopButton *titlebarIconButton(QWidget *content, const QString &tooltip, std::function<void()> onPressed) {
    DesktopButton::Settings s;
    s.tooltip = tooltip;
    s.style = [](const DesktopTheme &c) {
        DesktopButtonStyle style = DesktopLayoutTokens::titlebarIconButtonStyle(c);
        style.fixedSize = QSizeF(26, 26);
        return style;
    };
    s.content = content;
    s.onPressed = std::move(onPressed);
    auto *b = new DesktopButton(s);
    b->setFixedSize(26, 26);
    return b;
}

// Small enough to fit beside every other button of the bar in a 320 px window.
constexpr int kModuleSwitchSize = 22;

// Any prefix other than "/note" and "/doc" ends at the AI page, including "/ai" itself.
void appBarGoToModule(QWidget *context, const QString &prefix) {
    if (prefix == u"/note")
        NavigationHelper::navigateToNote(context);
    else if (prefix == u"/doc")
        NavigationHelper::navigateToDoc(context);
    else
        NavigationHelper::navigateToAiEmployee(context);
}

// The parameters are taken by value because the coroutine outlives the call that starts it;
// references would dangle while the menu is open.
QCoro::Task<> appBarRunModuleMenu(QPointer<ZorvAppBar> bar, QList<DesktopPopupMenuEntry> entries, DesktopMenuPosition below) {
    if (!bar || !bar->moduleSwitch())
        co_return;
    const DesktopMenuConstraints constraints{.minWidth = 140};
    auto showing = showDesktopMenu(bar->moduleSwitch(), std::move(entries), below, constraints);
    const QVariant chosen = co_await std::move(showing);
    // The bar may have been destroyed while the menu was open, and an invalid value means that no
    // entry was chosen.
    if (bar && chosen.isValid())
        appBarGoToModule(bar, chosen.toString());
}

QString appBarModuleIcon(const QString &prefix) {
    if (prefix == u"/note")
        return QStringLiteral("notebook-pen");
    if (prefix == u"/doc")
        return QStringLiteral("book-open");
    return QStringLiteral("bot");
}
} // namespace

bool ZorvAppBar::isAuthPage(const QString &location) {
    static const QStringList auth = {QStringLiteral("/login"), QStringLiteral("/sign"), QStringLiteral("/resetPassword"),
                                     QStringLiteral("/forgotPassword"), QStringLiteral("/verify")};
    // Query and fragment are dropped, then the path must match exactly: "/login?next=a" is an auth
    // page, "/login/a" is not.
    const QString path = QUrl(location).path();
    return auth.contains(path);
}

QList<ZorvAppBar::ModuleTab> ZorvAppBar::moduleTabs(const QString &path) {
    QList<ModuleTab> tabs = {{QStringLiteral("笔记"), QStringLiteral("/note")},
                             {QStringLiteral("文档"), QStringLiteral("/doc")},
                             {QStringLiteral("AI 团队"), QStringLiteral("/ai")}};
    // A prefix match, so "/note/42" makes the note tab active. A path such as "/settings" leaves
    // all three inactive and therefore clickable.
    for (ModuleTab &t : tabs)
        t.active = path.startsWith(t.prefix);
    return tabs;
}

// A location given in the settings takes precedence over the router's current one.
QString ZorvAppBar::currentPath() const {
    if (_settings.location)
        return QUrl(*_settings.location).path();
    return QUrl(Routes::of(const_cast<ZorvAppBar *>(this)).location()).path();
}

ZorvAppBar::ZorvAppBar(Settings settings, QWidget *parent) : QWidget(parent), _settings(std::move(settings)) {
    setObjectName(QStringLiteral("ZorvAppBar"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const QString path = currentPath();
    // Decided once: a later route change does not rebuild the row, although openModuleMenu reads
    // the path again.
    _isAuth = isAuthPage(path);
    QPointer<ZorvAppBar> self(this);
    QList<QWidget *> row;

    if (_settings.showSidebarButton && !_isAuth) {
        const bool expanded = _settings.sidebarExpanded;
        auto *icon = new TitlebarNavIcon(expanded ? TitlebarNavIconType::sidebarExpanded : TitlebarNavIconType::sidebarCollapsed, 20);
        icon->setObjectName(QStringLiteral("sidebar-icon-") + (expanded ? QStringLiteral("true") : QStringLiteral("false")));
        const QString tooltip = _settings.sidebarTooltip.value_or(expanded ? QStringLiteral("折叠侧栏") : QStringLiteral("展开侧栏"));
        _sidebar = titlebarIconButton(icon, tooltip, [self] {
            if (!self)
                return;
            // The page's own toggle takes precedence; without one the wrapper's drawer opens, and
            // without a wrapper the press does nothing.
            if (self->_settings.onSidebarToggle)
                self->_settings.onSidebarToggle();
            else if (DesktopPageWrapper *wrapper = DesktopPageWrapper::of(self))
                wrapper->openDrawer();
        });
        _sidebar->setObjectName(QStringLiteral("sidebar-button-") + (expanded ? QStringLiteral("true") : QStringLiteral("false")));
        auto *box = new QWidget;
        auto *l = new QHBoxLayout(box);
        l->setContentsMargins(2, 0, 4, 0);
        l->addWidget(_sidebar);
        row.append(box);
    }
    if (_settings.showNavButtons && !_isAuth) {
        _nav = new GlobalNavButtons(_settings.history);
        row.append(_nav);
    }
    // The tab strip and the menu button that replaces it are created together, so on auth pages
    // both stay null and fitToWidth can test the strip alone.
    if (!_isAuth) {
        auto *strip = new QWidget;
        strip->setObjectName(QStringLiteral("ModuleTabs"));
        strip->setFixedHeight(32);
        auto *l = new QHBoxLayout(strip);
        l->setContentsMargins(8, 0, 8, 0);
        l->setSpacing(0);
        for (const ModuleTab &tab : moduleTabs(path)) {
            DesktopButton::Settings s;
            s.label = tab.label;
            const bool active = tab.active;
            s.style = [active](const DesktopTheme &c) { return moduleTabStyle(c, active); };
            auto *button = new DesktopButton(s);
            // mid(1) drops the slash, so "/note" gives "module-tab-note".
            button->setObjectName(QStringLiteral("module-tab-") + tab.prefix.mid(1));
            button->setProperty("zorvActive", active);
            // The active tab has no action, but is drawn as enabled.
            if (!active) {
                const QString prefix = tab.prefix;
                button->setOnPressed([self, prefix] {
                    if (self)
                        appBarGoToModule(self, prefix);
                });
            } else {
                button->setEnabled(true);
            }
            _modules.append(button);
            l->addWidget(button, 0, Qt::AlignVCenter);
            l->addSpacing(4);
        }
        row.append(strip);
        _moduleStrip = strip;
        // Where the tabs find no room: one button whose menu holds them, so the modules stay
        // within reach in the smallest window.
        DesktopButton::Settings s;
        s.icon = QStringLiteral("layout-grid");
        s.iconSize = 16;
        s.tooltip = QStringLiteral("切换模块");
        s.style = [](const DesktopTheme &c) {
            DesktopButtonStyle style = DesktopLayoutTokens::titlebarIconButtonStyle(c);
            style.fixedSize = QSizeF(kModuleSwitchSize, kModuleSwitchSize);
            return style;
        };
        s.onPressed = [self] {
            if (self)
                self->openModuleMenu();
        };
        _moduleSwitch = new DesktopButton(s);
        _moduleSwitch->setObjectName(QStringLiteral("ModuleSwitch"));
        _moduleSwitch->setFixedSize(kModuleSwitchSize, kModuleSwitchSize);
        auto *switchBox = new QWidget;
        auto *switchRow = new QHBoxLayout(switchBox);
        switchRow->setContentsMargins(1, 0, 1, 0);
        switchRow->addWidget(_moduleSwitch);
        // Starts hidden and is shown by fitToWidth when the tabs do not fit but this box does.
        switchBox->hide();
        _moduleSwitchBox = switchBox;
        row.append(switchBox);
    }
    // Also built on auth pages. It gets no action here; syncBackButton at the end of the
    // constructor supplies it.
    if (_settings.backRoute || _settings.popOnBack) {
        DesktopButton::Settings s;
        s.icon = QStringLiteral("arrow-left");
        s.iconSize = 20;
        s.style = [](const DesktopTheme &c) {
            DesktopButtonStyle style = DesktopLayoutTokens::titlebarIconButtonStyle(c);
            style.fixedSize = QSizeF(26, 26);
            return style;
        };
        _back = new DesktopButton(s);
        _back->setFixedSize(26, 26);
        _back->setObjectName(QStringLiteral("titlebar-back"));
        row.append(_back);
    }
    if (_isAuth && _settings.title && !_settings.breadcrumb) {
        auto *title = new QLabel(*_settings.title);
        title->setObjectName(QStringLiteral("ZorvAppBarTitle"));
        QFont f = title->font();
        f.setPixelSize(scaledTextPixels(16));
        f.setWeight(QFont::Medium);
        title->setFont(f);
        title->setContentsMargins(8, 0, 8, 0);
        QPalette pal = title->palette();
        // The colour is taken from the theme once, at construction, unlike the buttons, whose
        // style functions receive a theme.
        pal.setColor(QPalette::WindowText, DesktopLayoutTokens::neutralMutedColor(currentDesktopTheme()));
        title->setPalette(pal);
        title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        _title = title;
        row.append(title);
    }
    // A page's breadcrumb shows on every route: the task pages' first crumb is their way back
    // to the task list.
    if (_settings.breadcrumb)
        row.append(_settings.breadcrumb);
    _drag = new WindowDragToMoveArea(new QWidget);
    _drag->setProperty("zorvExpand", true);
    // The drag area takes the spare width and so pushes the trailing group to the right edge.
    _drag->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row.append(_drag);

    // Trailing: the avatar, then the page's actions without their plain gaps, 10 px apart.
    if (!_isAuth) {
        _avatar = new UserAvatarButton;
        _trailing.append(_avatar);
    }
    for (QWidget *action : _settings.actions) {
        auto *box = qobject_cast<SizedBox *>(action);
        // Gaps are dropped because the trailing layout sets its own spacing. They never enter a
        // layout here, so they are deleted explicitly. A null action fails this test and the next
        // one and is skipped.
        if (box && box->isHorizontalGap()) {
            action->deleteLater();
            continue;
        }
        if (action)
            _trailing.append(action);
    }
    auto *trailing = new QWidget;
    trailing->setObjectName(QStringLiteral("TitlebarActions"));
    auto *tl = new QHBoxLayout(trailing);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->setSpacing(0);
    // Spacing goes only between items: three items get two gaps, 20 px in all.
    for (int i = 0; i < _trailing.size(); ++i) {
        if (i > 0)
            tl->addSpacing(10);
        tl->addWidget(_trailing.at(i), 0, Qt::AlignVCenter);
    }
    row.append(trailing);

    // Kept so that rowWidth can measure the items one by one later.
    _row = row;
    auto *bar = new DeskAppbar(row, kHeight);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);
    // No wrapper is known yet, so the button starts in its plain back state; attachToWrapper
    // corrects it later.
    syncBackButton();
}

// Qt would drop the connection only in the QObject destructor, after this class's members are
// gone. Cutting it here keeps a late signal from running syncBackButton on them.
ZorvAppBar::~ZorvAppBar() { QObject::disconnect(_wrapperConnection); }

// Reparenting the bar itself sends ParentChange, but moving one of its ancestors does not, so the
// wrapper is looked up again on Show.
bool ZorvAppBar::event(QEvent *event) {
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        attachToWrapper();
    return QWidget::event(event);
}

void ZorvAppBar::attachToWrapper() {
    DesktopPageWrapper *wrapper = DesktopPageWrapper::of(this);
    // These events can repeat with the same wrapper; returning here avoids connecting twice.
    if (wrapper == _wrapper)
        return;
    QObject::disconnect(_wrapperConnection);
    _wrapper = wrapper;
    if (wrapper)
        _wrapperConnection = connect(wrapper, &DesktopPageWrapper::pinnedViewChanged, this, [this] { syncBackButton(); });
    syncBackButton();
}

// Sets icon, tooltip and action together, so it can be called at any time and the button never
// shows one state while acting in the other.
void ZorvAppBar::syncBackButton() {
    if (!_back)
        return;
    const bool pinned = _wrapper && _wrapper->isPinnedViewShown();
    QPointer<ZorvAppBar> self(this);
    _back->setIcon(pinned ? QStringLiteral("x") : QStringLiteral("arrow-left"));
    _back->setToolTip(pinned ? QStringLiteral("关闭置顶视图") : QStringLiteral("返回"));
    if (pinned) {
        _back->setOnPressed([self] {
            if (self && self->_wrapper)
                self->_wrapper->hidePinnedView();
        });
        return;
    }
    // Straight to the route, not through the history.
    _back->setOnPressed([self] {
        if (!self)
            return;
        // A bar with both pops when there is a page below, else goes to the back route.
        if (self->_settings.popOnBack && Routes::of(self).pop())
            return;
        if (self->_settings.backRoute)
            Routes::of(self).go(*self->_settings.backRoute);
    });
}

void ZorvAppBar::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    fitToWidth();
}

void ZorvAppBar::openModuleMenu() {
    if (!_moduleSwitch)
        return;
    QList<DesktopPopupMenuEntry> entries;
    // Built anew for each opening from the current path; the entry of the module already shown is
    // disabled.
    for (const ModuleTab &tab : moduleTabs(currentPath()))
        entries << desktopPopupMenuItem(appBarModuleIcon(tab.prefix), tab.label, tab.prefix, {.enabled = !tab.active});
    const DesktopMenuPosition below =
        DesktopMenuPosition::at(_moduleSwitch, _moduleSwitch->mapToGlobal(QPointF(0, _moduleSwitch->height() + 4)));
    // The press handler cannot await the menu, so the coroutine runs on its own and holds the bar
    // only through a guarded pointer.
    fireAndForget(appBarRunModuleMenu(QPointer<ZorvAppBar>(this), std::move(entries), below));
}

// Computes the width the row would need with or without the tabs, whichever is showing now. The
// strip, its menu button and the drag area are left out of the sum, and fitToWidth adds the menu
// button itself.
int ZorvAppBar::rowWidth(bool withModuleTabs) const {
    // The drag area takes what is left, if anything.
    int width = DeskAppbar::kLeadingGap;
    for (QWidget *item : std::as_const(_row)) {
        if (item == _drag || item == _moduleStrip || item == _moduleSwitchBox || item->isHidden())
            continue;
        width += item->sizeHint().width();
    }
    QWidget *separator = _nav ? _nav->separator() : nullptr;
    if (withModuleTabs && _moduleStrip) {
        width += _moduleStrip->sizeHint().width();
        // The navigation buttons' size hint covers the separator only while it is not hidden, so
        // it is added or subtracted to match the state asked about. Without this the result would
        // shift with the current state and the bar could flip back and forth around the limit.
        if (separator && separator->isHidden())
            width += separator->sizeHint().width();
    } else if (separator && !separator->isHidden()) {
        width -= separator->sizeHint().width();
    }
    return width;
}

// The layout's own minimum includes the tabs while they show, which would stop the window from
// shrinking far enough to hide them. With a hint of 600 and 300 needed without tabs, the result is
// 300.
QSize ZorvAppBar::minimumSizeHint() const {
    QSize size = QWidget::minimumSizeHint();
    if (_moduleStrip)
        size.setWidth(std::min(size.width(), rowWidth(false)));
    return size;
}

// Takes one of three states. If the row needs 500 px with tabs and 260 without, and the menu
// button's box takes 24, then 520 px shows the tabs, 300 shows the menu button and 270 shows
// neither, as 284 would be needed.
void ZorvAppBar::fitToWidth() {
    if (!_moduleStrip)
        return;
    const bool fits = width() >= rowWidth(true);
    // Without the tabs, their menu button when it has room.
    const bool switchFits = !fits && width() >= rowWidth(false) + _moduleSwitchBox->sizeHint().width();
    // isVisibleTo ignores whether the bar itself is on screen yet, so the test also works before
    // the first show. Returning when nothing changes keeps the layout update below from repeating
    // on every resize.
    if (fits == _moduleStrip->isVisibleTo(this) && switchFits == _moduleSwitchBox->isVisibleTo(this))
        return;
    _moduleStrip->setVisible(fits);
    _moduleSwitchBox->setVisible(switchFits);
    // The separator follows the tabs, which is what rowWidth assumes in its correction.
    if (QWidget *separator = _nav ? _nav->separator() : nullptr)
        separator->setVisible(fits);
    updateGeometry();
}

void ZorvAppBar::paintEvent(QPaintEvent *) {
    const DesktopTheme &c = currentDesktopTheme();
    QPainter p(this);
    p.fillRect(rect(), DesktopLayoutTokens::neutralBackgroundColor(c));
    // Drawn after the background, which would otherwise cover this line along the bottom edge.
    p.fillRect(QRectF(0, height() - 1, width(), 1), DesktopLayoutTokens::neutralLineColor(c, 0.1));
}

} // namespace zorv
