/*
 * Builds the account profile page twice over, once narrow and once wide, and keeps both trees,
 * along with a signed-out state, in one stacked layout. The controller holds the data: build()
 * copies it into both trees and then lets chooseLayout() pick the visible one. A resize of the
 * body reaches chooseLayout() through the event filter, so a change of width swaps trees without
 * refilling them. Password change and sign-out open dialogs as detached tasks, whose callbacks
 * hold the page or its controller through QPointer because either can be gone when they run.
 */
#include "features/account/desktop/user_info_page.h"
#include "moc_user_info_page.cpp"

#include "core/navigation/navigation_helper.h"
#include "features/account/ui/account_avatar.h"
#include "features/account/ui/account_form.h"
#include "features/account/desktop/change_password_dialog.h"
#include "features/account/desktop/user_info_controller.h"
#include "features/account/desktop/user_pages.h"
#include "kit/desktop/desktop_auth.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_common.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_transparent.h"
#include "kit/icons/lucide_icon.h"
#include "parts/nav/zorv_app_bar.h"
#include "parts/nav/desktop_page_wrapper.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <limits>

namespace zorv {
namespace {

// The label starts empty and gets its text later, from build() or from the title helper. Size,
// weight and the muted flag are captured by value because the style function is kept and runs
// after this call has returned, with the theme it is handed.
DesktopText *userInfoPageText(double size, int weight, bool muted, int maxLines = 1) {
    return new DesktopText(QString(), [size, weight, muted](const DesktopTheme &c) {
        DesktopTextStyle s;
        s.size = size;
        s.weight = weight;
        s.color = muted ? DesktopLayoutTokens::mutedColor(c) : DesktopLayoutTokens::textColor(c);
        return s;
    }, maxLines);
}

// Both layouts put their cards through here, so a change to the 20 px insets shows in each of
// them.
QWidget *userInfoPageSurface(QWidget *child) {
    return new DesktopSurface({child, QMarginsF(20, 20, 20, 20), false, std::nullopt, std::numeric_limits<double>::infinity()});
}

} // namespace

UserInfoPage::UserInfoPage(UserInfoController *controller, QWidget *parent) : MvcView(controller, parent) {
    setObjectName(QStringLiteral("UserInfoPage"));
    _body = new QWidget;
    _body->setObjectName(QStringLiteral("UserInfoBody"));
    auto *stack = new QStackedLayout(_body);
    // Each call creates its own set of widgets with the same object names, so a lookup by name
    // under the page can find two matches; shownLayout() gives the set that belongs to the current
    // width.
    _normal = makeLayout(false);
    _wideLayout = makeLayout(true);
    // QStackedLayout makes the first widget added the current one. The normal tree goes in first
    // to agree with _wide, which starts as false.
    stack->addWidget(_normal.root);
    stack->addWidget(_wideLayout.root);
    QPointer<UserInfoPage> self(this);
    _signedOut = DesktopEmptyState::withWayOut(QStringLiteral("user-round"), QStringLiteral("未登录"),
                                               QStringLiteral("登录账户后可以查看账户信息、修改密码"), QStringLiteral("log-in"),
                                               QStringLiteral("去登录"), QStringLiteral("UserInfoSignIn"), [self] {
                                                   if (self)
                                                       NavigationHelper::navigateToLogin(self);
                                               });
    _signedOut->setObjectName(QStringLiteral("UserInfoSignedOut"));
    stack->addWidget(_signedOut);
    // Installed after both trees and the signed-out state exist, since a resize leads straight to
    // chooseLayout(), which uses them.
    _body->installEventFilter(this);

    ZorvAppBar::Settings bar;
    bar.title = QStringLiteral("账户");
    bar.showSidebarButton = true;
    bar.showNavButtons = true;
    DesktopPageWrapper::Settings frame;
    frame.appBar = new ZorvAppBar(bar);
    frame.body = _body;
    frame.breadcrumbTitles = {QStringLiteral("账户")};
    // Gives the page its own layout and puts the frame in it. A widget takes one layout, so this
    // belongs in the constructor and not in build(), which can run again.
    setAccountPageFrame(this, new DesktopPageWrapper(frame));
}

// Gives null when there is no controller or it is of another type; the callers here test for that
// before using it.
UserInfoController *UserInfoPage::infoController() const { return qobject_cast<UserInfoController *>(controller()); }

// Creates one complete tree and returns pointers to the parts that build() fills. The widgets are
// made first with sizes that depend on wide, then arranged by one of two branches. Placing them in
// layouts hands them to Qt's parent chain, so the Layout struct owns nothing.
UserInfoPage::Layout UserInfoPage::makeLayout(bool wide) {
    Layout l;
    QPointer<UserInfoPage> self(this);
    QScrollArea *scroll = accountScrollArea();
    auto *content = new QWidget;
    const int margin = wide ? 32 : 24;

    l.avatar = new AccountAvatar({.diameter = wide ? 120.0 : 100.0, .iconSize = wide ? 54.0 : 44.0});
    l.name = userInfoPageText(wide ? 28 : 26, 800, false);
    l.email = userInfoPageText(18, 400, true);
    // Template for the three rows: the helper below copies it and sets just the label, which keeps
    // their measures equal within a layout.
    const AccountInfoRow::Settings rowStyle{QString(), wide ? 120 : 80, wide ? 15.0 : 13.0, 600, wide ? 17.0 : 15.0};
    auto row = [&](const QString &label) {
        AccountInfoRow::Settings s = rowStyle;
        s.label = label;
        return new AccountInfoRow(s);
    };
    l.userName = row(QStringLiteral("用户名"));
    l.emailRow = row(QStringLiteral("邮箱"));
    l.created = row(QStringLiteral("注册日期"));
    // The colour is looked up when the icon asks for it, not fixed here, so it follows the theme
    // in force at that moment.
    auto strong = [] { return DesktopLayoutTokens::primaryStrongColor(currentDesktopTheme()); };
    auto *arrow = new LucideIcon(QStringLiteral("chevron-right"), 18);
    arrow->setColorBuilder([] { return DesktopLayoutTokens::mutedColor(currentDesktopTheme()); });
    QWidget *actionRow = accountIconRow(wide ? QStringLiteral("shield") : QStringLiteral("lock"), QStringLiteral("修改密码"), {},
                                        arrow);
    // findChild returns a single match, and the arrow is a LucideIcon too. The order of icons
    // inside the row therefore decides which one gets the strong colour.
    if (auto *glyph = actionRow->findChild<LucideIcon *>())
        glyph->setColorBuilder(strong);
    // The box keeps this callback, so it checks the page through the QPointer instead of capturing
    // this.
    l.changePassword = new AccountTapBox({actionRow, QMargins(12, 12, 12, 12)}, [self] {
        if (self)
            self->showChangePasswordDialog();
    });
    l.changePassword->setObjectName(QStringLiteral("UserInfoChangePassword"));
    const double buttonText = wide ? 15 : 16;
    l.logout = new DesktopButton({
        .icon = QStringLiteral("log-out"),
        .label = QStringLiteral("退出登录"),
        .style = [buttonText, wide](const DesktopTheme &c) {
            // Starts from the shared danger style and overrides parts of it. The wide button has a
            // minimum of 200 by 44; the normal one is 48 high with no minimum width, since its
            // size policy stretches it across the column instead.
            DesktopButtonStyle s = DesktopLayoutTokens::dangerButtonStyle(c);
            s.textStyle.size = buttonText;
            s.textStyle.weight = 700;
            s.minimumSize = QSizeF(wide ? 200 : 0, wide ? 44 : 48);
            s.borderColor = stateColorAll(DesktopLayoutTokens::palette(c).danger.toQColor());
            s.borderWidth = 1;
            return s;
        },
        .onPressed = [self] {
            if (self)
                self->confirmLogout();
        },
    });
    l.logout->setObjectName(QStringLiteral("UserInfoLogout"));
    auto title = [](const QString &text, double size) {
        DesktopText *t = userInfoPageText(size, 700, false);
        t->setText(text);
        return t;
    };

    // One column of cards: head, account rows, actions, then the sign-out button outside any card.
    // Both branches place the same members of l, so a widget added to Layout needs a place in each
    // branch, or it stays without a parent.
    if (!wide) {
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(margin, margin, margin, margin);
        column->setSpacing(24);
        auto *head = new QWidget;
        auto *headRow = new QHBoxLayout(head);
        headRow->setContentsMargins(0, 0, 0, 0);
        headRow->setSpacing(20);
        headRow->addWidget(l.avatar, 0, Qt::AlignVCenter);
        auto *names = new QVBoxLayout;
        names->setSpacing(6);
        names->addWidget(l.name);
        names->addWidget(l.email);
        headRow->addLayout(names, 1);
        column->addWidget(userInfoPageSurface(head));
        auto *info = new QWidget;
        auto *infoBox = new QVBoxLayout(info);
        infoBox->setContentsMargins(0, 0, 0, 0);
        infoBox->setSpacing(8);
        infoBox->addWidget(title(QStringLiteral("账户信息"), 22));
        infoBox->addWidget(l.userName);
        infoBox->addWidget(l.emailRow);
        infoBox->addWidget(l.created);
        column->addWidget(userInfoPageSurface(info));
        auto *actions = new QWidget;
        auto *actionsBox = new QVBoxLayout(actions);
        actionsBox->setContentsMargins(0, 0, 0, 0);
        actionsBox->setSpacing(8);
        actionsBox->addWidget(title(QStringLiteral("账户操作"), 22));
        actionsBox->addWidget(l.changePassword);
        column->addWidget(userInfoPageSurface(actions));
        l.logout->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        column->addWidget(l.logout);
        // Takes up spare height, so in a tall window the cards stay together at the top.
        column->addStretch(1);
    } else {
        // Two cards side by side: identity and sign-out on the left, account rows and actions on
        // the right.
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(margin, margin, margin, margin);
        row->setSpacing(32);
        auto *left = new QWidget;
        auto *leftBox = new QVBoxLayout(left);
        leftBox->setContentsMargins(0, 8, 0, 8);
        leftBox->setSpacing(14);
        leftBox->addWidget(l.avatar, 0, Qt::AlignHCenter);
        // Centres the text inside the label rather than the label in its column, so the label can
        // keep the full width of the column.
        l.name->setAlignment(Qt::AlignHCenter);
        l.email->setAlignment(Qt::AlignHCenter);
        leftBox->addWidget(l.name);
        leftBox->addWidget(l.email);
        leftBox->addSpacing(12);
        leftBox->addWidget(l.logout, 0, Qt::AlignHCenter);
        leftBox->addStretch(1);
        auto *right = new QWidget;
        auto *rightBox = new QVBoxLayout(right);
        rightBox->setContentsMargins(0, 0, 0, 0);
        rightBox->setSpacing(8);
        rightBox->addWidget(title(QStringLiteral("账户信息"), 24));
        rightBox->addWidget(l.userName);
        rightBox->addWidget(l.emailRow);
        rightBox->addWidget(l.created);
        rightBox->addSpacing(20);
        rightBox->addWidget(title(QStringLiteral("账户操作"), 20));
        rightBox->addWidget(l.changePassword);
        rightBox->addStretch(1);
        auto *leftSurface = userInfoPageSurface(left);
        auto *rightSurface = userInfoPageSurface(right);
        leftSurface->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        rightSurface->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Stretch 1 to 2 shares the width. With 1201 px for the content, margins of 2 x 32 and the
        // gap of 32 leave 1105, about 368 for the left and 737 for the right. AlignTop lets each
        // card keep its own height instead of growing to match the taller one.
        row->addWidget(leftSurface, 1, Qt::AlignTop);
        row->addWidget(rightSurface, 2, Qt::AlignTop);
    }
    // QScrollArea wants the widget's layout in place before setWidget(), so this follows both
    // branches. The scroll area then owns the content.
    scroll->setWidget(content);
    l.root = scroll;
    return l;
}

// Acts on the resize but does not consume it: the event still goes to the base class, and the body
// lays itself out as usual.
bool UserInfoPage::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _body && event->type() == QEvent::Resize)
        chooseLayout();
    return MvcView::eventFilter(watched, event);
}

// Picks one of three stack pages. Runs after each data refresh and each resize of the body, so it
// returns early when nothing would change.
void UserInfoPage::chooseLayout() {
    // The cast is unchecked and relies on the constructor having given _body a QStackedLayout.
    auto *stack = static_cast<QStackedLayout *>(_body->layout());
    UserInfoController *c = infoController();
    // Nothing of an account to show: the way to sign in instead of empty rows and "退出登录".
    if (c && !c->isLoading() && !c->account) {
        // _wide keeps its value here, so shownLayout() still names the last chosen tree although
        // the signed-out state is what shows.
        stack->setCurrentWidget(_signedOut);
        return;
    }
    // The limit itself counts as normal: 1200 px gives the normal layout, 1201 px the wide one.
    const bool wide = _body->width() > kWideAbove;
    // An equal width class is not enough to stop. After a sign-in at the same width the stack
    // still stands on the signed-out state, and the code must go on to replace it.
    if (wide == _wide && stack->currentWidget() && stack->currentWidget() != _signedOut)
        return;
    // Set before the next line, because shownLayout() reads _wide to choose the tree.
    _wide = wide;
    stack->setCurrentWidget(shownLayout().root);
}

void UserInfoPage::build() {
    UserInfoController *c = infoController();
    if (!c)
        return;
    // Fills the hidden tree as well, so a later resize can switch to it with the values already
    // there.
    for (Layout *l : {&_normal, &_wideLayout}) {
        l->avatar->setUrl(c->userIcon());
        l->name->setText(c->titleName());
        l->email->setText(c->email());
        l->userName->setValue(c->displayName());
        l->emailRow->setValue(c->email());
        l->created->setValue(c->createTime());
    }
    // Needed even when the size is unchanged: the account may have appeared or gone, or loading
    // may have ended, and that decides between the layouts and the signed-out state.
    chooseLayout();
}

void UserInfoPage::showChangePasswordDialog() {
    UserInfoController *c = infoController();
    if (!c)
        return;
    // The dialog's builder holds the controller weakly and yields no widget if the controller is
    // gone when it runs.
    QPointer<UserInfoController> guarded(c);
    fireAndForget(showDesktopDialog(this, [guarded]() -> QWidget * {
        return guarded ? new ChangePasswordDialog(guarded) : nullptr;
    }));
}

void UserInfoPage::confirmLogout() {
    QPointer<UserInfoPage> self(this);
    // Runs when the dialog is built and returns the holder with the question, the warning and the
    // two buttons.
    auto builder = [self]() -> QWidget * {
        auto *content = new QWidget;
        auto *box = new QVBoxLayout(content);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(14);
        auto *question = new DesktopText(QStringLiteral("您确定要退出登录吗？"), [](const DesktopTheme &c) {
            DesktopTextStyle s = DesktopLayoutTokens::dialogBodyStyle(c);
            s.weight = 600;
            return s;
        });
        box->addWidget(question);
        auto *warning = new DesktopText(QStringLiteral("请确保数据已经同步或者备份，避免数据丢失"), [](const DesktopTheme &c) {
            DesktopTextStyle s = DesktopLayoutTokens::dialogBodyStyle(c);
            s.size = 13;
            s.color = DesktopLayoutTokens::amberColor(c);
            return s;
        }, 0);
        box->addWidget(new DesktopAuthInfoBox(warning, QStringLiteral("triangle-alert")));
        DesktopDialogFrameSettings s;
        s.title = QStringLiteral("确认退出登录");
        s.icon = QStringLiteral("triangle-alert");
        s.width = 420;
        s.content = content;
        // Created ahead of the buttons because their callbacks need a widget to close, while the
        // frame can be built only once its settings, including those buttons, are complete.
        auto *frameHolder = new QWidget;
        auto *cancel = new DesktopButton({
            .label = QStringLiteral("取消"),
            .style = [](const DesktopTheme &c) { return DesktopLayoutTokens::secondaryButtonStyle(c); },
            .onPressed = [frameHolder] { closeDesktopDialog(frameHolder); },
        });
        auto *confirm = new DesktopButton({
            .label = QStringLiteral("确定退出"),
            .style = [](const DesktopTheme &c) { return DesktopLayoutTokens::dangerButtonStyle(c); },
            .onPressed = [frameHolder, self] {
                // The dialog closes first, then the sign-out starts as a detached task. The page
                // and its controller are checked at that point, as the dialog does not keep them
                // alive.
                closeDesktopDialog(frameHolder);
                if (self && self->infoController())
                    fireAndForget(self->infoController()->logout());
            },
        });
        confirm->setObjectName(QStringLiteral("UserInfoConfirmLogout"));
        s.actions = {cancel, confirm};
        auto *frame = new DesktopDialogFrame(s);
        auto *holderBox = new QVBoxLayout(frameHolder);
        holderBox->setContentsMargins(0, 0, 0, 0);
        holderBox->addWidget(frame);
        return frameHolder;
    };
    fireAndForget(showDesktopDialog(this, builder));
}

// The page takes the controller as its child, so both go together. The controller has to exist
// first for the page's constructor and can be given its parent only afterwards.
QWidget *UserInfoPage::buildRoute(QWidget *, const RouteState &) {
    auto *controller = new UserInfoController;
    auto *page = new UserInfoPage(controller);
    controller->setParent(page);
    return page;
}

} // namespace zorv
