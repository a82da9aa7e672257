#include "features/account/desktop/user_info_dialog.h"
#include "moc_user_info_dialog.cpp"

#include "features/account/ui/account_avatar.h"
#include "features/account/ui/account_form.h"
#include "features/account/desktop/change_avatar_page.h"
#include "features/account/desktop/change_password_page.h"
#include "features/account/desktop/modify_user_info_page.h"
#include "features/account/desktop/user_info_controller.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_tile.h"
#include "kit/desktop/desktop_transparent.h"
#include "kit/icons/lucide_icon.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zorv {
namespace {

QColor userInfoDialogLine() { return DesktopLayoutTokens::neutralLineColor(currentDesktopTheme(), 0.12); }

// A card of the dialog: the mixed surface, a line at 0.12, radius 8, inner margin 18.
AccountCard *userInfoDialogCard(QWidget *child) {
    return new AccountCard({child, QMargins(18, 18, 18, 18), 8, &DesktopUserColors::surfaceMix, &userInfoDialogLine});
}

DesktopText *userInfoDialogTitle(const QString &text) {
    return new DesktopText(text, [](const DesktopTheme &c) {
        DesktopTextStyle s = DesktopLayoutTokens::dialogTitleStyle(c);
        s.size = 15;
        return s;
    });
}

AccountInfoRow *userInfoDialogRow(const QString &label) {
    AccountInfoRow::Settings s;
    s.label = label;
    s.labelWidth = 80;
    s.labelSize = 14;
    s.labelWeight = 500;
    s.valueSize = 14;
    s.dashWhenEmpty = true;
    s.lineAlpha = 0.12;
    return new AccountInfoRow(s);
}

// A dialog of the content whose value true makes the profile fetched again.
void userInfoDialogThenRefetch(QWidget *context, std::function<QWidget *()> builder, QPointer<UserInfoController> controller) {
    auto run = [](QPointer<QWidget> context, std::function<QWidget *()> builder,
                  QPointer<UserInfoController> controller) -> QCoro::Task<> {
        const QVariant result = co_await showDesktopDialog(context, std::move(builder));
        if (controller && result.typeId() == QMetaType::Bool && result.toBool())
            co_await controller->fetchInfo();
    };
    fireAndForget(run(QPointer<QWidget>(context), std::move(builder), std::move(controller)));
}

} // namespace

UserInfoContent::UserInfoContent(UserInfoController *controller, QWidget *parent) : MvcView(controller, parent) {
    setObjectName(QStringLiteral("UserInfoContent"));
    QPointer<UserInfoContent> self(this);
    QScrollArea *scroll = accountScrollArea();
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    // The avatar, the name and the signature.
    auto *head = new QWidget;
    auto *headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(0, 0, 0, 0);
    headRow->setSpacing(16);
    _avatar = new AccountAvatar({.diameter = 72,
                                 .iconSize = 72 * 0.4,
                                 .iconColor = [] { return DesktopLayoutTokens::faintColor(currentDesktopTheme()); },
                                 .borderColor = [] { return DesktopLayoutTokens::neutralLineColor(currentDesktopTheme(), 0.14); },
                                 .onClick = [self] {
                                     if (self)
                                         self->showChangeAvatarDialog();
                                 }});
    _avatar->setObjectName(QStringLiteral("UserInfoAvatar"));
    _avatar->setToolTip(QStringLiteral("修改头像"));
    headRow->addWidget(_avatar, 0, Qt::AlignVCenter);
    auto *names = new QVBoxLayout;
    names->setSpacing(6);
    _name = new DesktopText(QString(), [](const DesktopTheme &c) {
        DesktopTextStyle s;
        s.size = 20;
        s.weight = 800;
        s.color = DesktopLayoutTokens::textColor(c);
        return s;
    });
    _signature = new DesktopText(QString(), [](const DesktopTheme &c) {
        DesktopTextStyle s;
        s.size = 13;
        s.height = 1.5;
        s.color = DesktopLayoutTokens::mutedColor(c);
        return s;
    }, 2);
    names->addWidget(_name);
    names->addWidget(_signature);
    headRow->addLayout(names, 1);
    column->addWidget(userInfoDialogCard(head));

    // The account's rows.
    auto *info = new QWidget;
    auto *infoBox = new QVBoxLayout(info);
    infoBox->setContentsMargins(0, 0, 0, 0);
    infoBox->setSpacing(4);
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(userInfoDialogTitle(QStringLiteral("账户信息")), 1, Qt::AlignVCenter);
    _edit = new DesktopButton({
        .icon = QStringLiteral("square-pen"),
        .label = QStringLiteral("编辑"),
        .style = [](const DesktopTheme &c) {
            DesktopButtonStyle s = DesktopLayoutTokens::secondaryButtonStyle(c);
            s.foregroundColor = stateColorAll(DesktopLayoutTokens::primaryColor(c));
            return s;
        },
        .onPressed = [self] {
            if (self)
                self->showEditInfoDialog();
        },
        .iconSize = 16,
        .iconGap = 6,
    });
    _edit->setObjectName(QStringLiteral("UserInfoEdit"));
    titleRow->addWidget(_edit, 0, Qt::AlignVCenter);
    infoBox->addLayout(titleRow);
    _nickname = userInfoDialogRow(QStringLiteral("昵称"));
    _email = userInfoDialogRow(QStringLiteral("邮箱"));
    _signatureRow = userInfoDialogRow(QStringLiteral("个性签名"));
    _created = userInfoDialogRow(QStringLiteral("注册日期"));
    for (AccountInfoRow *row : {_nickname, _email, _signatureRow, _created})
        infoBox->addWidget(row);
    column->addWidget(userInfoDialogCard(info));

    // The password change.
    auto *actions = new QWidget;
    auto *actionsBox = new QVBoxLayout(actions);
    actionsBox->setContentsMargins(0, 0, 0, 0);
    actionsBox->setSpacing(10);
    actionsBox->addWidget(userInfoDialogTitle(QStringLiteral("账户操作")));
    auto *actionRow = new QWidget;
    auto *actionBox = new QHBoxLayout(actionRow);
    actionBox->setContentsMargins(0, 0, 0, 0);
    actionBox->setSpacing(12);
    actionBox->addWidget(new DesktopIconTile(QStringLiteral("lock"), 32, 18, 8, [](const DesktopTheme &c) {
        return DesktopIconTile::Colours{DesktopLayoutTokens::primarySoft(c, 0.12), DesktopLayoutTokens::primaryColor(c),
                                        Qt::transparent};
    }));
    auto *label = new DesktopText(QStringLiteral("修改密码"), [](const DesktopTheme &c) {
        DesktopTextStyle s = DesktopLayoutTokens::dialogBodyStyle(c);
        s.weight = 600;
        return s;
    });
    actionBox->addWidget(label, 1, Qt::AlignVCenter);
    auto *chevron = new LucideIcon(QStringLiteral("chevron-right"), 18);
    chevron->setColorBuilder([] { return DesktopLayoutTokens::mutedColor(currentDesktopTheme()); });
    actionBox->addWidget(chevron);
    _changePassword = new AccountTapBox({actionRow, QMargins(12, 10, 12, 10), 8, &DesktopUserColors::surfaceMix,
                                         &userInfoDialogLine},
                                        [self] {
                                            if (self)
                                                self->showChangePasswordDialog();
                                        });
    _changePassword->setObjectName(QStringLiteral("UserInfoChangePassword"));
    actionsBox->addWidget(_changePassword);
    column->addWidget(userInfoDialogCard(actions));

    // Sign-out.
    _logout = new DesktopButton({
        .icon = QStringLiteral("log-out"),
        .label = QStringLiteral("退出登录"),
        .style = [](const DesktopTheme &c) {
            DesktopButtonStyle s = DesktopLayoutTokens::dangerButtonStyle(c);
            const QColor danger = DesktopLayoutTokens::palette(c).danger.toQColor();
            s.backgroundColor = stateColorAll(DesktopUserColors::dangerSoft());
            s.foregroundColor = stateColorAll(danger);
            s.overlayColor = [danger](ControlStates st) -> std::optional<QColor> {
                if (st & ControlState::pressed)
                    return colorAtAlpha(danger, 0.2);
                if (st & ControlState::hovered)
                    return colorAtAlpha(danger, 0.1);
                return std::nullopt;
            };
            s.elevation = 0;
            s.textStyle.size = 16;
            s.textStyle.weight = 500;
            s.minimumSize = QSizeF(0, 52);
            return s;
        },
        .onPressed = [self] {
            if (self)
                self->handleLogout();
        },
    });
    _logout->setObjectName(QStringLiteral("UserInfoDialogLogout"));
    _logout->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(_logout);
    column->addStretch(1);
    scroll->setWidget(body);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
}

UserInfoController *UserInfoContent::infoController() const { return qobject_cast<UserInfoController *>(controller()); }

void UserInfoContent::build() {
    UserInfoController *c = infoController();
    if (!c)
        return;
    _avatar->setUrl(c->userIcon());
    _name->setText(c->titleName());
    _signature->setText(c->signature());
    _signature->setVisible(!c->signature().isEmpty());
    _nickname->setValue(c->displayName());
    _email->setValue(c->email());
    _signatureRow->setValue(c->signature().isEmpty() ? QStringLiteral("未设置") : c->signature());
    _created->setValue(c->createTime());
}

void UserInfoContent::showEditInfoDialog() {
    userInfoDialogThenRefetch(this, [] {
        auto *controller = new ModifyUserInfoController;
        auto *page = new ModifyUserInfoPage(controller);
        controller->setParent(page);
        return page;
    }, infoController());
}

void UserInfoContent::showChangeAvatarDialog() {
    userInfoDialogThenRefetch(this, [] {
        auto *controller = new ChangeAvatarController;
        auto *page = new ChangeAvatarPage(controller);
        controller->setParent(page);
        return page;
    }, infoController());
}

void UserInfoContent::showChangePasswordDialog() {
    fireAndForget(showDesktopDialog(this, [] {
        auto *controller = new ChangePasswordController;
        auto *page = new ChangePasswordPage(controller);
        controller->setParent(page);
        return page;
    }));
}

void UserInfoContent::handleLogout() {
    auto run = [](QPointer<UserInfoContent> self) -> QCoro::Task<> {
        DesktopConfirmOptions options;
        options.danger = true;
        options.icon = QStringLiteral("triangle-alert");
        const std::optional<bool> confirmed = co_await DesktopConfirmDialog::show(
            self, QStringLiteral("确定退出"),
            QStringLiteral("退出登录后，本地数据将可能丢失。请确保数据已经同步或备份，避免数据丢失。"),
            QStringLiteral("确认退出登录"), options);
        if (confirmed == true && self && self->infoController())
            fireAndForget(self->infoController()->logout());
    };
    fireAndForget(run(QPointer<UserInfoContent>(this)));
}

UserInfoDialog::UserInfoDialog(QWidget *parent) : QWidget(parent), _controller(new UserInfoController(this)) {
    setObjectName(QStringLiteral("UserInfoDialog"));
    // Signing out here closes the dialog before the sign-in page opens.
    _controller->closesOnSignOut = true;
    _content = new UserInfoContent(_controller);
    DesktopDialogFrameSettings s;
    s.title = QStringLiteral("用户信息");
    s.icon = QStringLiteral("circle-user-round");
    s.content = _content;
    s.width = 700;
    s.height = 600;
    s.contentPadding = QMarginsF();
    s.backgroundColor = std::nullopt;
    _frame = new DesktopDialogFrame(s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_frame);
}

void UserInfoDialog::open(QWidget *context) {
    fireAndForget(showDesktopDialog(context, [] { return new UserInfoDialog; }));
}

} // namespace zorv
