/*
 * Shows the account popup: a user card, a theme switch and entries for the profile, spaces and
 * sign-out. show() sizes the popup to the window and creates a view and its controller, which
 * loads the account and then the profile; build() copies that state into the widgets. Entries that
 * lead elsewhere take the anchor first, close the popup and go on with the anchor alone, since the
 * popup may not outlive the closing. The dark flag is shared by the switch, the theme card and the
 * theme listener.
 */
#include "features/account/desktop/user_popup_view.h"
#include "moc_user_popup_view.cpp"

#include "core/navigation/navigation_helper.h"
#include "features/account/service/user_service.h"
#include "kit/theme/theme_service.h"
#include "features/account/ui/account_avatar.h"
#include "features/account/ui/account_form.h"
#include "features/account/ui/account_session.h"
#include "features/account/desktop/user_info_dialog.h"
#include "kit/desktop/desktop_auth.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_divider.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_popup_panel.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_transparent.h"
#include "kit/icons/lucide_icon.h"
#include "kit/slots/desktop_shell_slots.h"
#include "zorv_ui/drop_menu.h"
#include "zorvline_client/client.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace zorv {
namespace {

// No stored brightness counts as light, as does any value other than "dark".
bool userPopupBrightnessIsDark() { return themeService().brightness.value_or(QString()) == u"dark"; }

// Handed over as functions, not as colours, so the cards can ask again under another theme.
QColor userPopupCardFill() { return DesktopLayoutTokens::palette(currentDesktopTheme()).surface.toQColor(); }
QColor userPopupCardBorder() { return DesktopLayoutTokens::line(currentDesktopTheme()); }

QWidget *userPopupLine() {
    return new DesktopDivider(1, 1, 0, [](const DesktopTheme &c) { return DesktopLayoutTokens::line(c); });
}

} // namespace

// ---- controller

UserPopupController::UserPopupController(QObject *parent) : MvcContextController(parent) {}

// Repeats what onDispose() does, which is harmless because removal clears the stored handle. It
// covers a controller that is destroyed without being disposed.
UserPopupController::~UserPopupController() { removeThemeListener(); }

// Asks the session manager each time rather than looking at account, which is a copy from the last
// load and can lag behind a sign-in or sign-out.
bool UserPopupController::isLoggedIn() {
    const std::shared_ptr<SessionManager> manager = AccountSession::currentSessionManager();
    return manager && manager->signedInUser().has_value();
}

// Goes from specific to general: the avatar named in the profile, then the image address of the
// account, and nothing without an account. An account id of 0 skips the profile's avatar, as its
// address is made from the id.
std::optional<QString> UserPopupController::userIcon() const {
    if (!account)
        return std::nullopt;
    if (profile && profile->avatar && !profile->avatar->isEmpty() && account->id != 0)
        return AccountSession::avatarAddress(account->id, *profile->avatar);
    return account->imageUrl;
}

// The first non-empty name wins. With an empty nickname and the user name "kim" the line reads
// "kim"; with both empty it shows the text for a missing nickname.
QString UserPopupController::nameLine() const {
    if (!isLoggedIn())
        return QStringLiteral("未登录");
    if (profile && profile->nickname && !profile->nickname->isEmpty())
        return *profile->nickname;
    if (account && !account->userName.isEmpty())
        return account->userName;
    return QStringLiteral("未设置昵称");
}

void UserPopupController::addThemeListener() {
    // Drops an earlier registration first, so calling this twice still leaves one listener.
    removeThemeListener();
    QPointer<UserPopupController> self(this);
    _themeListener = themeService().addListener([self] {
        if (!self)
            return;
        const bool dark = userPopupBrightnessIsDark();
        // The service can notify about changes that leave the brightness alone; the view is
        // refreshed just when dark really flips.
        if (dark == self->dark)
            return;
        self->dark = dark;
        self->updateView();
    });
}

void UserPopupController::removeThemeListener() {
    if (_themeListener)
        themeService().removeListener(*_themeListener);
    // Clearing the handle makes a second call do nothing instead of removing the same listener
    // again.
    _themeListener.reset();
}

void UserPopupController::onInit(QWidget *, ui::MvcView *) {
    // Read before the listener is added, so its first comparison is made against the real state
    // and not the default.
    dark = userPopupBrightnessIsDark();
    addThemeListener();
    fireAndForget(loadUserData());
}

// Takes over what the earlier controller had loaded, without fetching again. The listener is not
// carried over: the old one points at the old controller, so this one registers its own.
void UserPopupController::onReplace(QWidget *, ui::MvcController *previous) {
    if (auto *old = dynamic_cast<UserPopupController *>(previous)) {
        account = old->account;
        profile = old->profile;
        dark = old->dark;
        anchor = old->anchor;
    }
    addThemeListener();
}

void UserPopupController::onDispose() {
    removeThemeListener();
    MvcContextController::onDispose();
}

// Loads in two steps: the account comes from the session at once, the profile from the server.
// loading() runs the job, and build() shows the progress page while isLoading() holds.
QCoro::Task<> UserPopupController::loadUserData() {
    QPointer<UserPopupController> self(this);
    // Kept in a named variable on purpose. The coroutine reads self from the lambda object, which
    // must live until the job ends; a temporary could be gone at the first suspension.
    std::function<QCoro::Task<>()> job = [self]() -> QCoro::Task<> {
        const std::shared_ptr<SessionManager> manager = AccountSession::currentSessionManager();
        if (!manager || !manager->signedInUser()) {
            // Without a session both copies are cleared, so no earlier user's name or picture
            // stays behind.
            self->account.reset();
            self->profile.reset();
            co_return;
        }
        self->account = manager->signedInUser();
        const std::shared_ptr<Client> client = userCacheService().getCurrentClient();
        if (!client)
            co_return;
        // A failure keeps the profile it had; the card falls back to the account.
        const std::optional<ZorvUserInfo> fetched = co_await client->zorvUser.getUserInfo();
        // The popup can be closed while the request is under way, so the controller is checked
        // again after the wait.
        if (self)
            self->profile = fetched;
    };
    co_await loading(job);
}

QCoro::Task<> UserPopupController::toggleDarkMode(bool value) {
    // Set before the service is told. A notification for the same value then finds dark already
    // equal and returns, leaving the single updateView() below.
    dark = value;
    themeService().setBrightness(value ? QStringLiteral("dark") : QStringLiteral("light"));
    updateView();
    co_return;
}

// ---- view

UserPopupView::UserPopupView(UserPopupController *controller, QWidget *parent) : MvcView(controller, parent) {
    // Builds the progress page and the content page once; build() later fills them and chooses
    // between them.
    setObjectName(QStringLiteral("UserPopupView"));
    auto *stack = new QStackedLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);

    _progress = new QWidget;
    auto *progressBox = new QVBoxLayout(_progress);
    progressBox->addStretch(1);
    progressBox->addWidget(new DesktopBusyRing(24, 2.5, DesktopLayoutTokens::primaryColor(currentDesktopTheme())), 0,
                           Qt::AlignHCenter);
    progressBox->addStretch(1);
    stack->addWidget(_progress);

    _content = new QWidget;
    auto *column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The callbacks below hold the view weakly, since they are stored in widgets and run later.
    QPointer<UserPopupView> self(this);
    column->addWidget(new DesktopPopupHeader(QStringLiteral("账户"), QStringLiteral("circle-user-round"), {}, [self] {
        if (self)
            self->close();
    }));
    QScrollArea *scroll = accountScrollArea();
    auto *body = new QWidget;
    auto *list = new QVBoxLayout(body);
    list->setContentsMargins(12, 12, 12, 12);
    list->setSpacing(0);

    // The user card.
    auto *cardRow = new QWidget;
    auto *cardBox = new QHBoxLayout(cardRow);
    cardBox->setContentsMargins(0, 0, 0, 0);
    cardBox->setSpacing(12);
    _avatar = new AccountAvatar({.diameter = 40, .iconSize = 20});
    cardBox->addWidget(_avatar, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    _name = new DesktopText(QString(), [](const DesktopTheme &c) {
        DesktopTextStyle s = DesktopLayoutTokens::dialogBodyStyle(c);
        s.weight = 700;
        return s;
    });
    _name->setObjectName(QStringLiteral("UserPopupName"));
    _email = new DesktopText(QString(), [](const DesktopTheme &c) { return DesktopLayoutTokens::dialogMutedStyle(c); });
    _email->setObjectName(QStringLiteral("UserPopupEmail"));
    texts->addStretch(1);
    texts->addWidget(_name);
    texts->addWidget(_email);
    texts->addStretch(1);
    cardBox->addLayout(texts, 1);
    auto *chevron = new LucideIcon(QStringLiteral("chevron-right"), 18);
    chevron->setColorBuilder([] { return DesktopLayoutTokens::mutedColor(currentDesktopTheme()); });
    cardBox->addWidget(chevron, 0, Qt::AlignVCenter);
    _card = new AccountTapBox({cardRow, QMargins(12, 12, 12, 12), 8, userPopupCardFill, userPopupCardBorder}, [self] {
        if (!self)
            return;
        // The anchor and the sign-in state are read while the view surely exists. After close()
        // the callback uses just these local copies, and it stops if the anchor has gone too.
        const QPointer<QWidget> at = self->anchor();
        const bool signedIn = UserPopupController::isLoggedIn();
        self->close();
        if (!at)
            return;
        if (signedIn)
            UserInfoDialog::open(at);
        else
            NavigationHelper::navigateToLogin(at);
    });
    _card->setObjectName(QStringLiteral("UserPopupCard"));
    list->addWidget(_card);
    list->addSpacing(12);

    // The theme card.
    auto *themeRow = new QWidget;
    auto *themeBox = new QHBoxLayout(themeRow);
    themeBox->setContentsMargins(12, 10, 12, 10);
    themeBox->setSpacing(12);
    _themeIcon = new LucideIcon(QStringLiteral("sun"), 18);
    _themeIcon->setColorBuilder([] { return DesktopLayoutTokens::textColor(currentDesktopTheme()); });
    themeBox->addWidget(_themeIcon, 0, Qt::AlignVCenter);
    _themeText = new DesktopText(QString(), [](const DesktopTheme &c) {
        DesktopTextStyle s = DesktopLayoutTokens::dialogBodyStyle(c);
        s.weight = 600;
        return s;
    });
    themeBox->addWidget(_themeText, 1, Qt::AlignVCenter);
    _switch = new AccountSwitch;
    _switch->setObjectName(QStringLiteral("UserPopupThemeSwitch"));
    // Listens to clicked, not toggled: setChecked() in build() does not emit clicked, so
    // refreshing the switch cannot start another theme change.
    connect(_switch, &QAbstractButton::clicked, this, [self](bool checked) {
        if (self && self->popupController())
            fireAndForget(self->popupController()->toggleDarkMode(checked));
    });
    themeBox->addWidget(_switch, 0, Qt::AlignVCenter);
    // The whole card turns the switch.
    _themeCard = new AccountTapBox({themeRow, QMargins(), 8, userPopupCardFill, userPopupCardBorder}, [self] {
        // Inverts the controller's flag, not the state of the switch; build() then brings the
        // switch into line.
        if (self && self->popupController())
            fireAndForget(self->popupController()->toggleDarkMode(!self->popupController()->dark));
    });
    list->addWidget(_themeCard);
    list->addSpacing(12);

    // The entries.
    list->addWidget(userPopupLine());
    _userInfo = new AccountTapBox({accountIconRow(QStringLiteral("user-round"), QStringLiteral("用户信息"))}, [self] {
        if (!self)
            return;
        // Same order as on the user card: anchor first, then close, then open. There is no sign-in
        // check here, so this entry leads to the profile dialog either way.
        const QPointer<QWidget> at = self->anchor();
        self->close();
        if (at)
            UserInfoDialog::open(at);
    });
    _userInfo->setObjectName(QStringLiteral("UserPopupUserInfo"));
    list->addWidget(_userInfo);
    list->addWidget(userPopupLine());
    _spaces = new AccountTapBox({accountIconRow(QStringLiteral("folder"), QStringLiteral("空间管理"))}, [self] {
        if (!self)
            return;
        const QPointer<QWidget> at = self->anchor();
        self->close();
        auto &shell = DesktopShellSlots::instance();
        // The settings view is reached through a shell slot. Whether that slot is filled goes
        // through check() before the call is made.
        if (at && DesktopShellSlots::check(bool(shell.showSettings), "SettingsView"))
            shell.showSettings(at, QStringLiteral("空间"));
    });
    _spaces->setObjectName(QStringLiteral("UserPopupSpaces"));
    list->addWidget(_spaces);
    _logoutLine = userPopupLine();
    list->addWidget(_logoutLine);
    auto danger = [] { return DesktopLayoutTokens::palette(currentDesktopTheme()).danger.toQColor(); };
    _logout = new AccountTapBox({accountIconRow(QStringLiteral("log-out"), QStringLiteral("退出登录"), danger)}, [self] {
        if (!self)
            return;
        const QPointer<QWidget> at = self->anchor();
        self->close();
        // confirmLogout() is handed the anchor and uses no member of the view, so it can wait for
        // an answer after the popup has closed.
        fireAndForget(confirmLogout(at));
    });
    _logout->setObjectName(QStringLiteral("UserPopupLogout"));
    list->addWidget(_logout);
    list->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);
    stack->addWidget(_content);
}

UserPopupController *UserPopupView::popupController() const { return qobject_cast<UserPopupController *>(controller()); }

// Returns a weak pointer because callers hold it across close(), which can take the popup's own
// window with it.
QPointer<QWidget> UserPopupView::anchor() const {
    UserPopupController *c = popupController();
    // The anchor (the title bar's button), else the window the popup stands in.
    if (c && c->anchor)
        return c->anchor;
    return QPointer<QWidget>(window());
}

void UserPopupView::close() { ui::hideDropMenu(this); }

// Brings every changing part in line with the controller, so it can run any number of times. The
// widgets themselves come from the constructor.
void UserPopupView::build() {
    UserPopupController *c = popupController();
    if (!c)
        return;
    // Unchecked cast; the constructor installed a QStackedLayout on the view.
    auto *stack = static_cast<QStackedLayout *>(layout());
    stack->setCurrentWidget(c->isLoading() ? _progress : _content);
    const bool signedIn = UserPopupController::isLoggedIn();
    const std::optional<QString> icon = c->userIcon();
    // An empty address when signed out clears a picture left from an earlier account.
    _avatar->setUrl(signedIn && icon ? *icon : QString());
    _name->setText(c->nameLine());
    // Needs a live session and a loaded, non-empty address. The label is hidden otherwise, so it
    // leaves no blank line under the name.
    const bool showEmail = signedIn && c->account && !c->account->email.isEmpty();
    _email->setText(showEmail ? c->account->email : QString());
    _email->setVisible(showEmail);
    _themeIcon->setName(c->dark ? QStringLiteral("moon") : QStringLiteral("sun"));
    _themeText->setText(c->dark ? QStringLiteral("深色模式") : QStringLiteral("浅色模式"));
    if (_switch->isChecked() != c->dark)
        _switch->setChecked(c->dark);
    _logout->setVisible(signedIn);
    _logoutLine->setVisible(true);
}

// The anchor comes by value, so the coroutine has its own copy to use after the wait. It parents
// the question and is passed on to the sign-out.
QCoro::Task<> UserPopupView::confirmLogout(QPointer<QWidget> anchor) {
    if (!anchor)
        co_return;
    DesktopConfirmOptions options;
    options.danger = true;
    options.icon = QStringLiteral("triangle-alert");
    const std::optional<bool> confirmed = co_await DesktopConfirmDialog::show(
        anchor, QStringLiteral("退出登录"),
        QStringLiteral("退出登录后，本地数据将可能丢失。请确保数据已经同步或备份，避免数据丢失。"), QStringLiteral("确认退出"),
        options);
    // Both a refusal and a dialog that ends without an answer (an empty optional) stop here.
    if (confirmed != true)
        co_return;
    // The popup's controller is gone by now: the sign-out runs against the window.
    co_await AccountSession::signOut(anchor, false);
}

void UserPopupView::show(QWidget *context) {
    if (!context)
        return;
    QPointer<QWidget> at(context);
    ui::CustomDropMenuOptions options;
    options.alignment = ui::Alignment::bottomRight;
    options.modal = true;
    options.offset = QPointF(-8, -12);
    // A window smaller than the popup gets a smaller popup (it stays whole inside the window).
    const QSize window = context->window() ? context->window()->size() : QSize(1200, 800);
    // The area leaves 8 px of the window free but does not go below 160. A window 300 px wide
    // allows 292, or kAreaWidth if that is less; one of 100 px still gives 160.
    const double areaWidth = std::max(160.0, std::min(kAreaWidth, window.width() - 8.0));
    const double areaHeight = std::max(160.0, std::min(kAreaHeight, window.height() - 8.0));
    // At least 24 px less than the area, which leaves 12 px on each side. For an area of 292 the
    // panel gets at most 268, and the left margin below becomes 292 - 268 - 12 = 12; a narrower
    // panel widens that margin, so it cannot turn negative.
    const double panelWidth = std::min(kPanelWidth, areaWidth - 24);
    const double panelHeight = std::min(kPanelHeight, areaHeight - 24);
    // Captures sizes and the weak anchor by value because it may run after show() has returned.
    auto builder = [at, areaWidth, areaHeight, panelWidth, panelHeight](QWidget *) -> QWidget * {
        auto *controller = new UserPopupController;
        controller->anchor = at;
        auto *view = new UserPopupView(controller);
        // The view owns its controller, and the area returned below owns the view through the
        // panel, so removing the area frees them together.
        controller->setParent(view);
        auto *area = new QWidget;
        area->setObjectName(QStringLiteral("UserPopupArea"));
        auto *box = new QVBoxLayout(area);
        // The panel hangs at the area's top right; the rest of the area holds its shadow.
        box->setContentsMargins(int(areaWidth - panelWidth) - 12, 12, 12, int(areaHeight - panelHeight) - 12);
        box->addWidget(new DesktopPopupPanel(view, panelWidth, panelHeight));
        return area;
    };
    // Height comes before width in this call, the reverse of the panel's constructor above.
    fireAndForget(ui::showCustomDropMenu(builder, context, areaHeight, areaWidth, options));
}

} // namespace zorv
