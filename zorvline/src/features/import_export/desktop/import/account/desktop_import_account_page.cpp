/*
 * Builds the dialog that adds or edits a server account for imports. The controller holds the
 * field texts and the flags, the page writes each keystroke into the controller, and build()
 * copies the controller's state back into the widgets after updateView(). show() opens the dialog
 * and waits for its result. save() checks the texts, stores the account through
 * ImportAccountService and closes the dialog with true, which show() passes on; every other way of
 * closing gives none. Since the dialog can disappear while a save is waiting, callbacks and the
 * code after the wait go through QPointer guards.
 */
#include "features/import_export/desktop/import/account/desktop_import_account_page.h"
#include "moc_desktop_import_account_page.cpp"

#include "parts/import/widgets/import_kit.h"
#include "parts/import/widgets/import_widgets.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_common.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_keyboard_tap.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zorv {

namespace {

// One of the two service cards: an icon, a title and a small description.
class ImportAccountServiceCard : public QWidget {
public:
    // The colour callbacks of icon and title read _selected when they are called, not when the
    // card is made, so one callback serves both states.
    ImportAccountServiceCard(const QString &icon, const QString &title, const QString &description, std::function<void()> onTap)
        : _onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(14, 12, 14, 12);
        box->setSpacing(4);
        auto *head = new QHBoxLayout;
        head->setSpacing(8);
        _icon = importIcon(icon, 18, [this](const DesktopTheme &t) { return _selected ? kImportAccentTeal : DesktopLayoutTokens::neutralTextColor(t); });
        head->addWidget(_icon);
        _title = importText(title, 14, 600, [this](const DesktopTheme &t) { return _selected ? kImportAccentTeal : DesktopLayoutTokens::neutralTextColor(t); });
        head->addWidget(_title, 1);
        box->addLayout(head);
        box->addWidget(importMutedText(description, 12));
        // paintEvent() takes its colours from the current theme, so a theme change needs only a
        // repaint here.
        connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] { update(); });
        // Tab reaches the card and Space or Enter chooses it, as a click does.
        makeKeyboardTappable(this, [this] {
            if (_onTap)
                _onTap();
        });
    }
    // The title gets a new style builder that holds the state by value, while the icon's callback
    // reads _selected itself and needs only a repaint. _selected must therefore be set before the
    // updates.
    void setSelected(bool selected) {
        _selected = selected;
        _title->setStyleBuilder([selected](const DesktopTheme &t) {
            DesktopTextStyle s;
            s.size = 14;
            s.weight = 600;
            s.color = selected ? kImportAccentTeal : DesktopLayoutTokens::neutralTextColor(t);
            return s;
        });
        _icon->update();
        update();
    }
    bool isSelected() const { return _selected; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const DesktopTheme &t = currentDesktopTheme();
        QColor fill = DesktopLayoutTokens::neutralSurfaceSoftColor(t);
        QColor border = DesktopLayoutTokens::neutralLineColor(t, 0.12);
        if (_selected) {
            fill = kImportAccentTeal;
            // Only the fill is made translucent; the border is assigned from the constant again
            // and stays opaque.
            fill.setAlphaF(0.08);
            border = kImportAccentTeal;
        }
        p.setPen(QPen(border, _selected ? 1.5 : 1));
        p.setBrush(fill);
        // The inset keeps the stroke inside the widget. On a card 200 wide the outline runs from x
        // = 1 to 199, and the selected pen of 1.5 reaches 0.75 further out, to 0.25 and 199.75, so
        // nothing is clipped.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
    // Qt sends the release to the widget that was pressed, even when the pointer has left it. The
    // rect test lets the user cancel a click by dragging off the card.
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) {
            event->accept();
            _onTap();
            return;
        }
        QWidget::mouseReleaseEvent(event);
    }

private:
    std::function<void()> _onTap;
    LucideIcon *_icon = nullptr;
    DesktopText *_title = nullptr;
    bool _selected = false;
};

// The two buttons across the dialog's width, narrowing with a small window.
class ImportAccountFooter : public QWidget {
public:
    // Only the width is fixed from the dialog's; the height still comes from the layout with the
    // two buttons.
    QSize sizeHint() const override {
        return QSize(int(DesktopImportAccountPage::dialogWidth) - 36, QWidget::sizeHint().height());
    }
    // Without this smaller minimum the layout's own minimum width would apply and could keep the
    // footer from narrowing.
    QSize minimumSizeHint() const override { return QSize(160, QWidget::sizeHint().height()); }
};

QWidget *importAccountLabel(const QString &text) { return importText(text, 13, 500, {}); }

// The decoration is made for the theme current at this moment. build() later changes the server
// field's hint on a copy of that decoration, so the icon set here is kept.
DesktopTextField *importAccountField(const QString &icon, const QString &hint) {
    DesktopFieldDecorationOptions o;
    o.hintText = hint;
    o.prefixIcon = icon;
    return new DesktopTextField(DesktopLayoutTokens::desktopFieldDecoration(currentDesktopTheme(), o));
}

} // namespace

// ---- controller ----

DesktopImportAccountController::DesktopImportAccountController(std::optional<ImportAccount> account, QObject *parent)
    : ui::MvcContextController(parent), account(std::move(account)) {}

// The presence of an account is what separates editing from adding, here as in saveButtonText(),
// onInit() and save().
QString DesktopImportAccountController::title() const {
    return account ? QStringLiteral("编辑服务器账户") : QStringLiteral("添加服务器账户");
}

QString DesktopImportAccountController::saveButtonText() const { return account ? QStringLiteral("保存") : QStringLiteral("添加"); }

// The address is the default of ImportAccount's server member, so it is defined in one place only.
QString DesktopImportAccountController::officialServer() { return ImportAccount().server; }

// Keeps the identity of an edited account and takes everything the user can change from the
// arguments. A new account has no uuid here. An account created yesterday and edited now keeps
// yesterday as createdAt and gets the present time as lastUsed.
ImportAccount DesktopImportAccountController::accountToSave(const std::optional<ImportAccount> &edited, const QString &server,
                                                          const QString &username, const QString &password, bool isOfficial) {
    ImportAccount a;
    a.uuid = edited ? edited->uuid : std::nullopt;
    a.server = server;
    a.username = username;
    a.password = password;
    a.isOfficial = isOfficial;
    // Read once, so a new account has exactly equal createdAt and lastUsed. An edited account
    // without createdAt gets this time too.
    const Moment now = Moment::now();
    a.createdAt = edited && edited->createdAt ? edited->createdAt : std::optional<Moment>(now);
    a.lastUsed = now;
    return a;
}

// Fills the state that build() shows: a new account starts as official with the official address,
// an edited one with its stored values.
void DesktopImportAccountController::onInit(QWidget *, ui::MvcView *) {
    if (!account) {
        isOfficial = true;
        serverText = officialServer();
        return;
    }
    serverText = account->server;
    usernameText = account->username;
    passwordText = account->password;
    isOfficial = account->isOfficial;
}

void DesktopImportAccountController::onReplace(QWidget *, ui::MvcController *previous) {
    // The cast gives null for a missing controller or one of another class; then, as for this same
    // object, nothing is carried over.
    auto *old = qobject_cast<DesktopImportAccountController *>(previous);
    if (!old || old == this)
        return;
    isOfficial = old->isOfficial;
    showPassword = old->showPassword;
    isSaving = old->isSaving;
}

// Choosing the official service overwrites the typed address. Going back to the private one does
// not restore it: the field becomes editable with the official address still in it.
void DesktopImportAccountController::setServiceType(bool official) {
    isOfficial = official;
    if (official)
        serverText = officialServer();
    updateView();
}

void DesktopImportAccountController::togglePasswordVisibility() {
    showPassword = !showPassword;
    updateView();
}

void DesktopImportAccountController::cancel() {
    // The dialog is closed without a result, which show() reports as none.
    if (isActive && context)
        closeDesktopDialog(context);
}

// Runs from the save button and from Enter in the password field. The checks come first and leave
// the form as it is; only a complete input locks the form, is stored and closes the dialog.
QCoro::Task<> DesktopImportAccountController::save() {
    // Enter calls this directly, so emptying the button's handler in build() is not enough.
    // isSaving stops a second run during the wait, and saved stops one after a success, when
    // isSaving is already false again but the dialog may still be closing.
    if (isSaving || saved)
        co_return;
    const QString server = serverText.trimmed();
    const QString username = usernameText.trimmed();
    // The password is kept as typed: a blank may be part of it.
    const QString password = passwordText;
    // The field numbers are those of focusField: 0 server, 1 account name, 2 password. The lambda
    // uses the controller unguarded and must be called only before the wait below.
    auto refuse = [this](const QString &text, int field) {
        importToast(context, text);
        if (focusField)
            focusField(field);
    };
    // Checked after trimming, so an address of blanks alone counts as empty. The checks follow the
    // order of the fields, and only the first failure is reported.
    if (server.isEmpty()) {
        refuse(QStringLiteral("请输入服务器地址"), 0);
        co_return;
    }
    if (username.isEmpty()) {
        refuse(QStringLiteral("请输入账户名"), 1);
        co_return;
    }
    if (password.isEmpty()) {
        refuse(QStringLiteral("请输入密码"), 2);
        co_return;
    }
    // The controller belongs to the page and can be destroyed during the wait. From there on
    // members may be reached only through self, and the dialog's widget only through at.
    QPointer<DesktopImportAccountController> self(this);
    QPointer<QWidget> at = context;
    isSaving = true;
    updateView();
    // Both values are taken before the wait, so what is stored does not change with later typing,
    // and the message below can be chosen even when the controller is gone.
    const ImportAccount a = accountToSave(account, server, username, password, isOfficial);
    const bool edited = account.has_value();
    std::optional<QString> failure;
    try {
        co_await ImportAccountService::instance().addAccount(a);
    } catch (...) {
        // Every exception is turned into text, so the code always goes on to the reset of
        // isSaving; leaving here would keep the form locked.
        failure = importScreenErrorText(std::current_exception());
    }
    if (failure) {
        if (at)
            importToast(at, QStringLiteral("保存失败: ") + *failure);
    } else {
        // Set before the dialog closes, so that an Enter arriving meanwhile cannot store a new
        // account twice.
        if (self)
            self->saved = true;
        if (at)
            importToast(at, edited ? QStringLiteral("账户已更新") : QStringLiteral("账户已添加"));
        // The result true is what show() looks for. A controller no longer active leaves the
        // dialog alone.
        if (self && self->isActive && at)
            closeDesktopDialog(at, true);
    }
    // Tested again because closing the dialog may have destroyed the controller.
    if (!self)
        co_return;
    // Reached after a failure too, so the user can correct the input and save again.
    isSaving = false;
    updateView();
}

// ---- page ----

DesktopImportAccountPage::DesktopImportAccountPage(DesktopImportAccountController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("DesktopImportAccountPage"));
    // The page takes ownership: the controller arrives without a parent from show() and is deleted
    // with the page.
    controller->setParent(this);
    // The callbacks below are kept by widgets, and focusField by the controller, so they hold
    // guarded pointers and do nothing once their target is gone.
    QPointer<DesktopImportAccountController> guard(controller);
    QPointer<DesktopImportAccountPage> self(this);

    auto *body = new QWidget;
    auto *box = new QVBoxLayout(body);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(8);
    box->addWidget(importText(QStringLiteral("服务类型"), 14, 600, {}));
    auto *cards = new QHBoxLayout;
    cards->setSpacing(12);
    auto *official = new ImportAccountServiceCard(QStringLiteral("shield-check"), QStringLiteral("官方服务"), QStringLiteral("使用官方服务器"), [guard] {
        if (guard)
            guard->setServiceType(true);
    });
    auto *privateCard = new ImportAccountServiceCard(QStringLiteral("cloud"), QStringLiteral("私有服务"), QStringLiteral("自建或私有部署"), [guard] {
        if (guard)
            guard->setServiceType(false);
    });
    official->setObjectName(QStringLiteral("ImportAccountOfficial"));
    privateCard->setObjectName(QStringLiteral("ImportAccountPrivate"));
    cards->addWidget(official, 1);
    cards->addWidget(privateCard, 1);
    box->addLayout(cards);
    // build() casts both pointers back to ImportAccountServiceCard without a check, so no other
    // widget type may be stored in them.
    _officialCard = official;
    _privateCard = privateCard;
    box->addSpacing(6);
    box->addWidget(importAccountLabel(QStringLiteral("服务器地址")));
    _server = importAccountField(QStringLiteral("router"), QString());
    box->addWidget(_server);
    box->addWidget(importAccountLabel(QStringLiteral("账户名")));
    _username = importAccountField(QStringLiteral("user"), QStringLiteral("请输入账户名"));
    box->addWidget(_username);
    box->addWidget(importAccountLabel(QStringLiteral("密码")));
    auto *passwordRow = new QHBoxLayout;
    passwordRow->setSpacing(6);
    _password = importAccountField(QStringLiteral("lock"), QStringLiteral("请输入密码"));
    _password->edit()->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
    passwordRow->addWidget(_password, 1);
    // The icon given here lasts only until build() sets the one that fits showPassword.
    _toggle = new DesktopButton({.icon = QStringLiteral("lock-open"),
                                 .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t); },
                                 .onPressed =
                                     [guard] {
                                         if (guard)
                                             guard->togglePasswordVisibility();
                                     }});
    _toggle->setObjectName(QStringLiteral("ImportAccountPasswordToggle"));
    passwordRow->addWidget(_toggle, 0, Qt::AlignVCenter);
    box->addLayout(passwordRow);
    box->addStretch(1);

    // Typing writes straight into the controller without updateView(), so a keystroke does not
    // rebuild the page, and save() finds the latest text.
    connect(_server, &DesktopTextField::textChanged, this, [guard](const QString &t) {
        if (guard)
            guard->serverText = t;
    });
    connect(_username, &DesktopTextField::textChanged, this, [guard](const QString &t) {
        if (guard)
            guard->usernameText = t;
    });
    connect(_password, &DesktopTextField::textChanged, this, [guard](const QString &t) {
        if (guard)
            guard->passwordText = t;
    });
    // Enter walks through the form: from the server to the account name, then to the password, and
    // there it saves.
    connect(_server, &DesktopTextField::submitted, this, [self] {
        if (self)
            self->_username->edit()->setFocus();
    });
    connect(_username, &DesktopTextField::submitted, this, [self] {
        if (self)
            self->_password->edit()->setFocus();
    });
    connect(_password, &DesktopTextField::submitted, this, [guard] {
        if (guard)
            fireAndForget(guard->save());
    });
    // Lets the controller move the focus without knowing the widgets. Any number other than 0 and
    // 1 leads to the password field.
    controller->focusField = [self](int field) {
        if (!self)
            return;
        DesktopTextField *f = field == 0 ? self->_server : field == 1 ? self->_username : self->_password;
        f->edit()->setFocus();
    };

    _cancel = new DesktopButton({.label = QStringLiteral("取消"),
                                 .style =
                                     [](const DesktopTheme &t) {
                                         DesktopButtonStyle s = DesktopLayoutTokens::secondaryButtonStyle(t);
                                         s.borderWidth = 1;
                                         s.borderColor = stateColorAll(DesktopLayoutTokens::neutralLineColor(t, 0.2));
                                         return s;
                                     },
                                 .onPressed =
                                     [guard] {
                                         if (guard)
                                             guard->cancel();
                                     }});
    // The label is fixed for the life of the page, while build() replaces the handler and the
    // content with the saving state.
    _save = new DesktopButton({.label = controller->saveButtonText(),
                               .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryButtonStyle(t); },
                               .onPressed =
                                   [guard] {
                                       if (guard)
                                           fireAndForget(guard->save());
                                   }});
    _save->setObjectName(QStringLiteral("ImportAccountSave"));
    // Expanding buttons with equal stretch share the footer's width evenly, whatever the lengths
    // of their labels.
    _cancel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _save->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *footer = new ImportAccountFooter;
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(0, 0, 0, 0);
    footerRow->setSpacing(12);
    footerRow->addWidget(_cancel, 1);
    footerRow->addWidget(_save, 1);

    DesktopDialogFrameSettings s;
    s.title = controller->title();
    s.content = body;
    s.actions = {footer};
    s.width = dialogWidth;
    s.scrollable = true;
    s.closeButton = false;
    auto *frame = new DesktopDialogFrame(std::move(s));
    // A layout item with an alignment gets only its preferred width. Clearing it lets the footer
    // fill the whole row and shrink with it.
    if (auto *row = frame->actionsRow())
        if (auto *l = row->layout())
            l->setAlignment(footer, Qt::Alignment());
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
}

DesktopImportAccountController *DesktopImportAccountPage::accountController() const {
    // The unchecked cast relies on the constructor, which accepts no other controller class. A
    // null controller stays null, and build() returns early for it.
    return static_cast<DesktopImportAccountController *>(controller());
}

// Gives true only after a stored account and none otherwise, so a caller needs to refresh its list
// only on a value. The account is copied into the builder; without one the page opens for adding.
QCoro::Task<std::optional<bool>> DesktopImportAccountPage::show(QWidget *context, std::optional<ImportAccount> account) {
    // The builder is a named local: a temporary inside co_await is destroyed twice.
    std::function<QWidget *()> builder = [account] {
        return static_cast<QWidget *>(new DesktopImportAccountPage(new DesktopImportAccountController(account)));
    };
    const QVariant result = co_await showDesktopDialog(context, builder);
    // The type is tested first, so an empty result or one of another type counts as none instead
    // of being converted.
    if (result.typeId() == QMetaType::Bool && result.toBool())
        co_return true;
    co_return std::nullopt;
}

// Brings the widgets in line with the controller's state and may run any number of times, so each
// property that depends on a flag is set for both of its values.
void DesktopImportAccountPage::build() {
    DesktopImportAccountController *c = accountController();
    if (!c)
        return;
    // Both cards follow the one flag, so exactly one of them is selected.
    static_cast<ImportAccountServiceCard *>(_officialCard)->setSelected(c->isOfficial);
    static_cast<ImportAccountServiceCard *>(_privateCard)->setSelected(!c->isOfficial);
    // The fields mirror the controller's texts without moving the caret when nothing changed.
    if (_server->text() != c->serverText)
        _server->setText(c->serverText);
    if (_username->text() != c->usernameText)
        _username->setText(c->usernameText);
    if (_password->text() != c->passwordText)
        _password->setText(c->passwordText);
    // Works on a copy of the present decoration and changes the hint alone. The hint shows when
    // the field is empty: the official address or the request to enter one.
    DesktopInputDecoration d = _server->decoration();
    d.hintText = c->isOfficial ? DesktopImportAccountController::officialServer() : QStringLiteral("请输入服务器地址");
    _server->setDecoration(d);
    // The official address cannot be edited; setServiceType() has put it into the text.
    _server->setEnabled(!c->isOfficial);
    _password->edit()->setEchoMode(c->showPassword ? QLineEdit::Normal : QLineEdit::Password);
    _toggle->setIcon(c->showPassword ? QStringLiteral("lock") : QStringLiteral("lock-open"));
    // The dialog cannot be cancelled from its button while a save is waiting.
    _cancel->setEnabled(!c->isSaving);
    if (c->isSaving) {
        // The handler is emptied so that a click during the save does nothing; the other branch
        // has to put it back.
        _save->setOnPressed({});
        _save->setContent(new ImportSpinner(16, [](const DesktopTheme &) { return QColor(Qt::white); }));
    } else {
        QPointer<DesktopImportAccountController> guard(c);
        // Takes the spinner out again after a failed save and is harmless on the first build, when
        // there is none.
        _save->setContent(nullptr);
        _save->setOnPressed([guard] {
            if (guard)
                fireAndForget(guard->save());
        });
    }
}

} // namespace zorv
