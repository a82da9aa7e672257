/*
 * Runs the phone form for one import account: a controller holds the inputs and flags, and a page
 * shows them. The page makes its fields and buttons once in the constructor; later changes of
 * state call updateView(), and build() copies the flags onto the widgets and makes the two server
 * cards anew. Loading and saving are coroutines started without being awaited, so each holds a
 * QPointer to the controller and checks it after its wait. When a controller is replaced, its
 * inputs and flags move to the new one, and a load still waiting in the old one stops there.
 */
#include "features/import_export/mobile/import/account_config/import_account_config_page.h"
#include "moc_import_account_config_page.cpp"

#include "core/route/routes.h"
#include "features/import_export/desktop/import/account/desktop_import_account_page.h"
#include "parts/import/widgets/import_kit.h"
#include "kit/settings/settings_controls.h"
#include "parts/space/mobile_space_common.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text_field.h"
#include "parts/nav/zorv_drawer.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zorv {

namespace {

MobileKitText *mobileImportAccountText(const QString &text, MobileTextStyle style, bool semiBold, MobileKitText::Role role, int lines = 0) {
    return new MobileKitText(text, style, semiBold, role, lines);
}

// A semi-bold label above a field.
QWidget *mobileImportAccountFieldBlock(const QString &label, DesktopTextField *field) {
    // The layout makes the field a child of the block, so hiding the block hides label and field
    // together. build() relies on this for the server address.
    auto *block = new QWidget;
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(mobileImportAccountText(label, MobileTextStyle::labelLarge, true, MobileKitText::Role::onSurface, 1));
    column->addWidget(field);
    return block;
}

} // namespace

// ---- controller

ImportAccountConfigController::ImportAccountConfigController(std::optional<QString> accountUuid, QObject *parent)
    : ui::MvcContextController(parent), accountUuid(std::move(accountUuid)), serverInput(new DesktopTextController(this)),
      emailInput(new DesktopTextController(this)), passwordInput(new DesktopTextController(this)) {}

// With no uuid the coroutine ends without waiting. With one, this returns before the account is in
// the form, and loadAccount() refreshes the view itself when the query is done.
void ImportAccountConfigController::onInit(QWidget *, ui::MvcView *) { fireAndForget(loadAccount()); }

void ImportAccountConfigController::onReplace(QWidget *, ui::MvcController *previous) {
    // The cast gives null for a missing controller or one of another class, and this one then
    // keeps its own inputs. The test against itself matters too: the loop below would otherwise
    // delete the inputs in use and null their pointers.
    auto *old = qobject_cast<ImportAccountConfigController *>(previous);
    if (!old || old == this)
        return;
    accountUuid = old->accountUuid;
    // The view's fields stay bound to the inputs they were made with.
    for (auto [mine, theirs] : {std::pair{&serverInput, &old->serverInput}, std::pair{&emailInput, &old->emailInput},
                                std::pair{&passwordInput, &old->passwordInput}}) {
        (*mine)->deleteLater();
        *mine = *theirs;
        (*mine)->setParent(this);
        *theirs = nullptr;
    }
    // Copied as they stand, so a private server choice or a revealed password survives the swap,
    // and loadedAccount keeps an edit from turning into a new account.
    isOfficial = old->isOfficial;
    obscurePassword = old->obscurePassword;
    isSaving = old->isSaving;
    loadedAccount = old->loadedAccount;
}

// Fills the form from the stored account, or with the official server when there is no uuid. The
// query can find an account, find none or throw; loading is switched off after all three, unless
// the controller was destroyed or replaced during the wait.
QCoro::Task<> ImportAccountConfigController::loadAccount() {
    if (!accountUuid) {
        isOfficial = true;
        serverInput->setText(DesktopImportAccountController::officialServer());
        co_return;
    }
    // Taken before the wait, because the controller can be destroyed while the query runs and its
    // members must not be touched after that.
    QPointer<ImportAccountConfigController> self(this);
    setIsLoading(true);
    updateView();
    // An error is kept as text and shown further down, once it is known that the controller still
    // exists: the toast needs its context member.
    std::optional<QString> failure;
    std::optional<ImportAccount> found;
    try {
        found = co_await ImportAccountService::instance().queryAccount(*accountUuid);
    } catch (...) {
        failure = importScreenErrorText(std::current_exception());
    }
    // Replaced meanwhile: the inputs went to the new controller.
    if (!self || !serverInput)
        co_return;
    if (found) {
        // This is what makes the form an edit: save() hands loadedAccount to accountToSave() and
        // chooses its success message by it.
        loadedAccount = found;
        serverInput->setText(found->server);
        emailInput->setText(found->username);
        passwordInput->setText(found->password);
        isOfficial = found->isOfficial;
    } else if (!failure && isOfficial) {
        // No such account: the defaults, and a save adds a new one.
        serverInput->setText(DesktopImportAccountController::officialServer());
    }
    if (failure)
        importToast(context, QStringLiteral("加载账户失败: ") + *failure);
    setIsLoading(false);
    updateView();
}

// Choosing the official server overwrites the address input, so a private address typed before is
// not kept, and going back to private starts from the official address. Choosing private leaves
// the text as it is.
void ImportAccountConfigController::setServerType(bool official) {
    isOfficial = official;
    if (official)
        serverInput->setText(DesktopImportAccountController::officialServer());
    updateView();
}

void ImportAccountConfigController::togglePasswordVisibility() {
    obscurePassword = !obscurePassword;
    updateView();
}

// Serves both the cancel button and the callback given to the page frame. Where there is no page
// to go back to, it does nothing.
void ImportAccountConfigController::cancel() {
    if (isActive && context && Routes::of(context).canPop())
        Routes::of(context).pop();
}

// Checks the input, stores the account and leaves the page on success. The checks stop at the
// first empty value, in the order server, email, password, with one toast; nothing has been
// changed by then, so the user can simply carry on typing.
QCoro::Task<> ImportAccountConfigController::save() {
    // A save that is still waiting has set this flag, so a second call ends here instead of
    // storing the account twice.
    if (isSaving)
        co_return;
    const QString server = serverInput->text().trimmed();
    const QString email = emailInput->text().trimmed();
    // As typed: blanks may be part of a password.
    const QString password = passwordInput->text();
    // With the official server chosen the text of the hidden address field plays no part: it is
    // not checked here, and officialServer() is stored in its place.
    if (!isOfficial && server.isEmpty()) {
        importToast(context, QStringLiteral("请输入服务器地址"));
        co_return;
    }
    if (email.isEmpty()) {
        importToast(context, QStringLiteral("请输入邮箱地址"));
        co_return;
    }
    if (password.isEmpty()) {
        importToast(context, QStringLiteral("请输入密码"));
        co_return;
    }
    QPointer<ImportAccountConfigController> self(this);
    // The widget is held apart from the controller, so the outcome can still be shown when the
    // controller has gone but the page's context remains.
    QPointer<QWidget> at = context;
    isSaving = true;
    updateView();
    // A local copy of everything to be stored. It lives in the coroutine through the wait,
    // whatever happens to the inputs meanwhile.
    const ImportAccount account = DesktopImportAccountController::accountToSave(
        loadedAccount, isOfficial ? DesktopImportAccountController::officialServer() : server, email, password, isOfficial);
    // Read before the wait, since loadedAccount is a member and the controller may be gone when
    // the message is chosen.
    const bool edited = loadedAccount.has_value();
    std::optional<QString> failure;
    try {
        co_await ImportAccountService::instance().addAccount(account);
    } catch (...) {
        failure = importScreenErrorText(std::current_exception());
    }
    if (failure) {
        if (at)
            importToast(at, QStringLiteral("保存失败: ") + *failure);
    } else {
        if (at)
            importToast(at, edited ? QStringLiteral("账户已更新") : QStringLiteral("账户已添加"));
        // Pop only while this controller is still active. If the user has left the page during the
        // save, a pop here would close whatever page is on top instead.
        if (self && self->isActive && at) {
            // Saved: the page goes, and a second press saves nothing more.
            self->isSaving = false;
            Routes::of(at).pop();
            co_return;
        }
    }
    if (!self)
        co_return;
    // Reached after a failure, or after a success where the page was not popped. The buttons work
    // again and the typed values are still there for another try.
    isSaving = false;
    updateView();
}

// ---- page

ImportAccountConfigPage::ImportAccountConfigPage(ImportAccountConfigController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("ImportAccountConfigPage"));
    // The button callbacks hold this guarded pointer, so a press that arrives after the controller
    // is destroyed does nothing.
    QPointer<ImportAccountConfigController> guard(controller);
    const MobileKitColors colors = MobileKitColors::of(this);

    auto *body = new QWidget;
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    // The loading text and the scrolling form share this column. build() shows one and hides the
    // other, so they do not have to divide the height between them.
    _loading = mobileSpaceLoadingText();
    bodyColumn->addWidget(_loading, 1);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 24);
    column->setSpacing(10);

    // The header: the logo, "云端数据账户" and its note.
    auto *headInner = new QWidget;
    auto *headRow = new QHBoxLayout(headInner);
    headRow->setContentsMargins(0, 0, 0, 0);
    headRow->setSpacing(12);
    auto *logo = new ZorvlineLogo;
    logo->setFixedWidth(72);
    headRow->addWidget(logo, 0, Qt::AlignVCenter);
    auto *headTexts = new QVBoxLayout;
    headTexts->setSpacing(3);
    headTexts->addWidget(mobileImportAccountText(QStringLiteral("云端数据账户"), MobileTextStyle::titleSmall, true, MobileKitText::Role::onSurface, 1));
    headTexts->addWidget(mobileImportAccountText(QStringLiteral("保存后可在导入向导中选择该账户。"), MobileTextStyle::bodySmall, false,
                                     MobileKitText::Role::onSurfaceVariant, 2));
    headRow->addLayout(headTexts, 1);
    MobileSurfaceCard::Settings head;
    head.child = headInner;
    head.padding = QMarginsF(14, 14, 14, 14);
    head.color = MobileKitColors::at(colors.primary, 12);
    head.borderColor = MobileKitColors::at(colors.primary, 20);
    auto *header = new MobileSurfaceCard(head);
    header->setObjectName(QStringLiteral("ImportAccountHeader"));
    column->addWidget(header);

    column->addWidget(new MobileSectionLabel(QStringLiteral("服务器")));
    // Stays empty until build() puts the two server cards in; its layout is cleared and refilled
    // there, so nothing else should be placed in this widget.
    _options = new QWidget;
    auto *optionsColumn = new QVBoxLayout(_options);
    optionsColumn->setContentsMargins(0, 0, 0, 0);
    optionsColumn->setSpacing(8);
    column->addWidget(_options);
    // The field is bound to the controller's input, which is how text set by loadAccount() or
    // setServerType() gets on screen without any work in build().
    _server = settingsBoundField(controller->serverInput, {.hint = QStringLiteral("请输入服务器地址"), .prefixIcon = QStringLiteral("link")});
    _server->setObjectName(QStringLiteral("ImportAccountServer"));
    _server->edit()->setInputMethodHints(Qt::ImhUrlCharactersOnly);
    _serverBlock = mobileImportAccountFieldBlock(QStringLiteral("服务器地址"), _server);
    column->addWidget(_serverBlock);

    column->addWidget(new MobileSectionLabel(QStringLiteral("账户信息")));
    auto *formInner = new QWidget;
    auto *form = new QVBoxLayout(formInner);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(12);
    _email = settingsBoundField(controller->emailInput, {.hint = QStringLiteral("请输入您的邮箱地址"), .prefixIcon = QStringLiteral("message-square")});
    _email->setObjectName(QStringLiteral("ImportAccountEmail"));
    _email->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    form->addWidget(mobileImportAccountFieldBlock(QStringLiteral("邮箱地址"), _email));
    _password = settingsBoundField(controller->passwordInput, {.hint = QStringLiteral("请输入密码"), .prefixIcon = QStringLiteral("lock")});
    _password->setObjectName(QStringLiteral("ImportAccountPassword"));
    // Asks the on-screen keyboard not to remember the password or offer it as a suggestion. This
    // has to hold when the password is revealed too, and the echo mode set in build() does not
    // cover that.
    _password->edit()->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    _toggle = settingsIconButton(QStringLiteral("lock"), QStringLiteral("显示密码"), [guard] {
        if (guard)
            guard->togglePasswordVisibility();
    });
    _toggle->setObjectName(QStringLiteral("ImportAccountPasswordToggle"));
    attachSettingsFieldButtons(_password, {_toggle});
    form->addWidget(mobileImportAccountFieldBlock(QStringLiteral("密码"), _password));
    _save = settingsButton({.kind = SettingsButtonKind::filled, .label = QStringLiteral("保存")}, [guard] {
        if (guard)
            fireAndForget(guard->save());
    });
    _save->setObjectName(QStringLiteral("ImportAccountSave"));
    _save->setMinimumHeight(44);
    form->addWidget(_save);
    _cancel = settingsButton({.kind = SettingsButtonKind::outlined, .label = QStringLiteral("取消")}, [guard] {
        if (guard)
            guard->cancel();
    });
    _cancel->setObjectName(QStringLiteral("ImportAccountCancel"));
    _cancel->setMinimumHeight(44);
    form->addWidget(_cancel);
    MobileSurfaceCard::Settings card;
    card.child = formInner;
    card.padding = QMarginsF(14, 14, 14, 14);
    column->addWidget(new MobileSurfaceCard(card));
    column->addStretch(1);
    QScrollArea *scroll = mobileSpaceScrollArea(content);
    _form = scroll;
    bodyColumn->addWidget(scroll, 1);

    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(mobileSpacePageFrame(this, QStringLiteral("配置服务器账户"), body, {}, [guard] {
        if (guard)
            guard->cancel();
    }));
}

// Takes the uuid from the "account" argument. A missing argument gives an invalid QVariant, whose
// type is not QString, so the form opens for a new account; an empty string still counts as a uuid
// and is looked up.
QWidget *ImportAccountConfigPage::buildRoute(QWidget *, const RouteState &state) {
    const QVariant account = state.arguments.value(QStringLiteral("account"));
    auto *controller = new ImportAccountConfigController(
        account.typeId() == QMetaType::QString ? std::optional<QString>(account.toString()) : std::nullopt);
    auto *view = new ImportAccountConfigPage(controller);
    // The page has to exist before it can own the controller. From here on the controller is
    // destroyed together with it.
    controller->setParent(view);
    return view;
}

ImportAccountConfigController *ImportAccountConfigPage::form() const {
    return qobject_cast<ImportAccountConfigController *>(controller());
}

// Looked up by name on each call because build() replaces the cards. Don't keep the result across
// an updateView(); before the first build there is no card and this is null.
QWidget *ImportAccountConfigPage::officialOption() const { return _options->findChild<QWidget *>(QStringLiteral("ImportAccountOfficial")); }

QWidget *ImportAccountConfigPage::privateOption() const { return _options->findChild<QWidget *>(QStringLiteral("ImportAccountPrivate")); }

// isVisibleTo() asks whether the text would show if the page did, so the answer is also right
// while the page itself is not on screen.
bool ImportAccountConfigPage::isShowingSpinner() const { return _loading->isVisibleTo(this); }

// Makes one card, for the official server or the private one. Its look is fixed when it is made:
// with isOfficial false, serverOption(false) gets the check mark and the tint and
// serverOption(true) the empty circle. A tap changes the controller, and the next build() makes
// both cards again.
QWidget *ImportAccountConfigPage::serverOption(bool official) {
    ImportAccountConfigController *c = form();
    QPointer<ImportAccountConfigController> guard(c);
    const MobileKitColors colors = MobileKitColors::of(this);
    const bool chosen = c->isOfficial == official;
    auto *inner = new QWidget;
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(mobileAdaptiveIcon(chosen ? QStringLiteral("circle-check") : QStringLiteral("circle"),
                                      chosen ? colors.primary : colors.onSurfaceVariant, 20),
                   0, Qt::AlignVCenter);
    MobileIconBox::Settings icon;
    icon.icon = official ? QStringLiteral("shield-check") : QStringLiteral("router");
    row->addWidget(new MobileIconBox(icon), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(mobileImportAccountText(official ? QStringLiteral("官方服务器") : QStringLiteral("私有服务器"), MobileTextStyle::titleSmall, true,
                                 MobileKitText::Role::onSurface, 1));
    texts->addWidget(mobileImportAccountText(official ? DesktopImportAccountController::officialServer() : QStringLiteral("自建服务器或私有部署"),
                                 MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant, 2));
    row->addLayout(texts, 1);
    MobileSurfaceCard::Settings s;
    s.child = inner;
    s.padding = QMarginsF(12, 12, 12, 12);
    s.onTap = [guard, official] {
        if (guard)
            guard->setServerType(official);
    };
    if (chosen) {
        s.color = MobileKitColors::at(colors.primary, 8);
        s.borderColor = MobileKitColors::at(colors.primary, 45);
    }
    auto *card = new MobileSurfaceCard(s);
    card->setObjectName(official ? QStringLiteral("ImportAccountOfficial") : QStringLiteral("ImportAccountPrivate"));
    card->setProperty("chosen", chosen);
    return card;
}

void ImportAccountConfigPage::build() {
    ImportAccountConfigController *c = form();
    if (!c)
        return;
    _loading->setVisible(c->isLoading());
    // Hidden while loading, so nobody types into fields that loadAccount() is about to overwrite.
    _form->setVisible(!c->isLoading());
    mobileSpaceClearLayout(_options->layout());
    _options->layout()->addWidget(serverOption(true));
    _options->layout()->addWidget(serverOption(false));
    // The address is of use for a private server alone; save() ignores it for the official one.
    _serverBlock->setVisible(!c->isOfficial);
    _password->edit()->setEchoMode(c->obscurePassword ? QLineEdit::Password : QLineEdit::Normal);
    _toggle->setIcon(c->obscurePassword ? QStringLiteral("lock") : QStringLiteral("lock-open"));
    // Save and cancel are both off during a save; the spinner on the save button shows why. save()
    // has its own check as well, as it can be called without the button.
    _save->setEnabled(!c->isSaving);
    setSettingsButtonBusy(_save, c->isSaving, 16);
    _cancel->setEnabled(!c->isSaving);
}

} // namespace zorv
