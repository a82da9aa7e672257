/*
 * Builds the phone's profile editor and first-start welcome page and registers their routes. In
 * the editor both inputs write into text objects shared with the controller; pressing save runs
 * the controller's coroutine, which waits for the inherited save and, on success, adopts the
 * values it read as the local profile before the page closes. The page also hands the controller a
 * form check that runs both validators. Coroutines and deferred callbacks reach pages and
 * controllers through QPointer, since either may be deleted while a request is under way.
 */
#include "features/account/mobile/mobile_profile_pages.h"
#include "moc_mobile_profile_pages.cpp"

#include "core/route/routes.h"
#include "features/account/ui/account_form.h"
#include "features/account/mobile/mobile_auth_frame.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/container/background_container.h"
#include "kit/desktop/desktop_auth.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_transparent.h"
#include "parts/nav/zorv_drawer.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace zorv {

// ---- profile editor ----

QCoro::Task<bool> MobileEditProfileController::saveUserInfo() {
    // The inputs and the current profile are copied before the co_await. During the wait the user
    // may go on typing or this object may be deleted, so afterwards only the locals and the
    // guarded self are used.
    QPointer<MobileEditProfileController> self(this);
    const QString nick = nickname->text.trimmed();
    const QString sign = signature->text.trimmed();
    const std::optional<ZorvUserInfo> base = profile;
    const std::int64_t accountId = account ? account->id : 0;
    const bool saved = co_await ModifyUserInfoController::saveUserInfo();
    if (saved && self) {
        // Starting from the earlier profile keeps the fields this page does not edit, such as the
        // avatar. Without one, a new record is made with the account's id, or 0 when there is no
        // account.
        ZorvUserInfo sent = base ? *base : ZorvUserInfo{.userId = accountId};
        sent.nickname = nick;
        sent.signature = sign;
        self->profile = sent;
        if (self->account)
            self->account->userName = nick;
        self->updateView();
    }
    co_return saved;
}

MobileProfileTextArea::MobileProfileTextArea(QString hint, int maxLength, QWidget *parent) : QWidget(parent), _edit(new QPlainTextEdit) {
    Q_UNUSED(maxLength);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    _edit->setPlaceholderText(hint);
    _edit->setFrameShape(QFrame::NoFrame);
    makeThinScrollBars(_edit);
    _edit->viewport()->setAutoFillBackground(false);
    _edit->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; padding: 6px 8px; }"));
    // Room for three lines plus 20 pixels: a line spacing of 18 gives a height of 74. Longer text
    // scrolls inside the box.
    const int line = _edit->fontMetrics().lineSpacing();
    _edit->setFixedHeight(line * 3 + 20);
    column->addWidget(_edit);
    _error = new MobileKitText(QString(), MobileTextStyle::bodySmall, false, MobileKitText::Role::error, 0);
    _error->setVisible(false);
    column->addWidget(_error);
    _edit->installEventFilter(this);
    // Typing goes straight into the bound text object and marks it as edited. Text put in by
    // bind() raises textChanged too, and _syncing keeps that from counting as typing; before the
    // first bind() there is nothing to write to.
    connect(_edit, &QPlainTextEdit::textChanged, this, [this] {
        if (_syncing || !_text)
            return;
        _text->text = _edit->toPlainText();
        _text->edited = true;
        Q_EMIT edited();
    });
}

void MobileProfileTextArea::paintEvent(QPaintEvent *) {
    // The box of the input, as the one-line fields draw theirs.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const MobileKitColors c = MobileKitColors::of(this);
    const QColor border = _edit->hasFocus() ? c.primary : c.outlineVariant;
    p.setPen(QPen(border, 1));
    p.setBrush(MobileKitColors::at(c.surface, 60));
    // Moving the edges in by half a pixel puts the one-pixel pen on whole pixels. The rectangle
    // follows the editor only, so the error line below stays outside the box.
    p.drawRoundedRect(QRectF(_edit->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

QString MobileProfileTextArea::text() const { return _edit->toPlainText(); }

void MobileProfileTextArea::bind(AccountTextRef text) {
    _text = std::move(text);
    // Equal text is left alone because setPlainText() resets the cursor and the undo history.
    // Typed text is already in the bound object, so binding again while the user types changes
    // nothing.
    if (_text && _edit->toPlainText() != _text->text) {
        _syncing = true;
        _edit->setPlainText(_text->text);
        _syncing = false;
    }
}

// The border is painted by this widget but depends on the editor's focus, so a focus change there
// has to trigger a repaint here. The event is only watched and still reaches the editor.
bool MobileProfileTextArea::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

// Without a validator any text is valid. A failure shows its message under the box, and a later
// success clears and hides it.
bool MobileProfileTextArea::validate() {
    const std::optional<QString> error = _validator ? _validator(text()) : std::nullopt;
    _error->setText(error.value_or(QString()));
    _error->setVisible(error.has_value());
    return !error;
}

namespace {

MobileKitText *mobileProfileCounter() {
    auto *counter = new MobileKitText(QString(), MobileTextStyle::caption, false, MobileKitText::Role::onSurfaceVariant, 1);
    counter->setAlignment(Qt::AlignRight);
    return counter;
}

QWidget *mobileProfileLabel(const QString &icon, const QString &text) { return accountInputLabel(icon, text); }

} // namespace

MobileEditProfilePage::MobileEditProfilePage(MobileEditProfileController *controller, QWidget *parent)
    : MvcView(controller, parent) {
    setObjectName(QStringLiteral("MobileEditProfilePage"));
    QPointer<MobileEditProfilePage> self(this);
    auto *column = new QWidget;
    auto *box = mobileAuthColumn(column);
    box->addWidget(mobileProfileLabel(QStringLiteral("user"), QStringLiteral("昵称")));
    box->addSpacing(8);
    _nickname = new AccountField({QStringLiteral("请输入昵称"), QStringLiteral("user")});
    _nickname->setObjectName(QStringLiteral("MobileProfileNickname"));
    _nickname->setValidator([](const QString &v) { return ModifyUserInfoController::validateNickname(v); });
    box->addWidget(_nickname);
    _nicknameCounter = mobileProfileCounter();
    box->addWidget(_nicknameCounter);
    box->addSpacing(16);
    box->addWidget(mobileProfileLabel(QStringLiteral("notebook-pen"), QStringLiteral("个性签名")));
    box->addSpacing(8);
    _signature = new MobileProfileTextArea(QStringLiteral("介绍一下自己"), ModifyUserInfoController::kSignatureMax);
    _signature->setObjectName(QStringLiteral("MobileProfileSignature"));
    _signature->setValidator([](const QString &v) { return ModifyUserInfoController::validateBio(v); });
    box->addWidget(_signature);
    _signatureCounter = mobileProfileCounter();
    box->addWidget(_signatureCounter);
    box->addStretch(1);
    // textChanged of the line edit also fires for text set by code, while edited() of the
    // signature fires for typing only. A signature filled in by bind() is counted by build()
    // instead.
    connect(_nickname->edit(), &QLineEdit::textChanged, this, [this] { updateCounters(); });
    connect(_signature, &MobileProfileTextArea::edited, this, [this] { updateCounters(); });

    // "保存": a text button in the primary colour.
    auto *save = new DesktopAuthLinkButton(QStringLiteral("保存"), [self] {
        if (self)
            self->pressSave();
    });
    _save = save->button();
    _save->setObjectName(QStringLiteral("MobileProfileSave"));
    MobileAuthFrameSettings frame;
    frame.title = QStringLiteral("编辑资料");
    frame.actions = {save};
    frame.body = column;
    setMobileAuthFrame(this, frame);
    if (controller)
        controller->validateForm = [self] {
            if (!self)
                return false;
            // Both validators run before their results are joined. Joined directly with &&, a bad
            // nickname would keep the signature's error from showing until the next try.
            const bool nick = self->_nickname->validate();
            const bool sign = self->_signature->validate();
            return nick && sign;
        };
    // Focus is requested once control is back in the event loop, because the page is not yet
    // placed in its window while it is being constructed. The call is dropped if the field is
    // deleted first.
    QTimer::singleShot(0, _nickname, [field = QPointer<AccountField>(_nickname)] {
        if (field)
            field->setFocus();
    });
}

MobileEditProfileController *MobileEditProfilePage::profileController() const {
    return qobject_cast<MobileEditProfileController *>(controller());
}

void MobileEditProfilePage::updateCounters() {
    // size() counts UTF-16 units: two common Chinese characters count as 2, and so does a single
    // emoji outside the basic plane.
    _nicknameCounter->setText(QStringLiteral("%1/%2").arg(_nickname->text().size()).arg(ModifyUserInfoController::kNicknameMax));
    _signatureCounter->setText(QStringLiteral("%1/%2").arg(_signature->text().size()).arg(ModifyUserInfoController::kSignatureMax));
}

void MobileEditProfilePage::pressSave() {
    // The guarded pointers are passed as arguments so that they live in the coroutine's frame.
    // Captures would live in the lambda object, which is destroyed when pressSave() returns, while
    // the save may still be waiting.
    auto run = [](QPointer<MobileEditProfilePage> page, QPointer<MobileEditProfileController> c) -> QCoro::Task<> {
        if (!c)
            co_return;
        const bool saved = co_await c->saveUserInfo();
        // The page closes only after a successful save, if it still exists and there is a page to
        // go back to. The value true is handed to pop() as the result.
        if (saved && page && Routes::of(page).canPop())
            Routes::of(page).pop(true);
    };
    fireAndForget(run(QPointer<MobileEditProfilePage>(this), QPointer<MobileEditProfileController>(profileController())));
}

void MobileEditProfilePage::build() {
    MobileEditProfileController *c = profileController();
    if (!c)
        return;
    // Binding on each build brings in text the controller has received since the last one. The
    // widgets themselves stay, so focus and cursor are kept.
    _nickname->bind(c->nickname);
    _signature->bind(c->signature);
    _save->setEnabled(!c->saving());
    updateCounters();
}

// ---- welcome ----

MobileUserWelcomeController::MobileUserWelcomeController(QObject *parent) : DesktopUserWelcomeController(parent) {
    // The phone version differs from its desktop base only in these two paths.
    createRoute = QStringLiteral("/mobile/space/create");
    homeRoute = QStringLiteral("/mobile");
}

namespace {

// The card that explains the workspace: primary-container at 30 % with a thin primary border.
class MobileWelcomeCard : public QWidget {
public:
    explicit MobileWelcomeCard(QWidget *child) {
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(16, 16, 16, 16);
        box->addWidget(child);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Fill and border use the same theme colour, read at each paint so that a change of theme
        // is followed.
        const QColor primary = MobileKitColors::of(this).primary;
        p.setPen(QPen(MobileKitColors::at(primary, 40), 1));
        p.setBrush(MobileKitColors::at(primary, 10));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

} // namespace

MobileUserWelcomeView::MobileUserWelcomeView(MobileUserWelcomeController *controller, QWidget *parent) : MvcView(controller, parent) {
    setObjectName(QStringLiteral("MobileUserWelcomeView"));
    QPointer<MobileUserWelcomeController> owner(controller);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 48, 24, 32);
    column->setSpacing(16);
    // This stretch and the one after the button share spare height equally, which centres the
    // content between the margins.
    column->addStretch(1);
    auto *logo = new ZorvlineLogo;
    logo->setFixedWidth(200);
    column->addWidget(logo, 0, Qt::AlignHCenter);
    auto *heading = new MobileKitText(QStringLiteral("欢迎使用 Zorvline"), MobileTextStyle::titleMedium, true, MobileKitText::Role::onSurface, 0);
    heading->setAlignment(Qt::AlignHCenter);
    column->addWidget(heading);
    auto *line = new MobileKitText(QStringLiteral("开始您的学习工作创作之旅~"), MobileTextStyle::bodyMedium, false,
                                   MobileKitText::Role::onSurfaceVariant, 0);
    line->setAlignment(Qt::AlignHCenter);
    column->addWidget(line);
    column->addSpacing(8);
    auto *cardBody = new QWidget;
    auto *cardColumn = new QVBoxLayout(cardBody);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(8);
    cardColumn->addWidget(mobileAdaptiveIcon(QStringLiteral("folder"), MobileKitColors::of(this).primary, 36), 0, Qt::AlignHCenter);
    auto *cardTitle = new MobileKitText(QStringLiteral("创建您的工作空间"), MobileTextStyle::titleSmall, true, MobileKitText::Role::primary, 0);
    cardTitle->setAlignment(Qt::AlignHCenter);
    cardColumn->addWidget(cardTitle);
    auto *cardText = new MobileKitText(QStringLiteral("工作空间是您存储和管理所有内容的地方\n创建后即可开始使用"), MobileTextStyle::bodySmall,
                                       false, MobileKitText::Role::onSurfaceVariant, 0);
    cardText->setAlignment(Qt::AlignHCenter);
    cardColumn->addWidget(cardText);
    column->addWidget(new MobileWelcomeCard(cardBody));
    column->addSpacing(8);
    _create = new DesktopAuthPrimaryButton({QStringLiteral("创建空间"),
                                            [owner] {
                                                if (owner)
                                                    fireAndForget(owner->navigateToCreateSpace());
                                            },
                                            false, QStringLiteral("circle-plus")});
    _create->setObjectName(QStringLiteral("MobileWelcomeCreate"));
    column->addWidget(_create);
    column->addStretch(1);
    auto *scroll = accountScrollArea();
    scroll->setWidget(content);
    BackgroundContainer::Settings background;
    background.child = scroll;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new BackgroundContainer(background));
}

void installMobileProfileRoutes() {
    Routes::setBuilder(QStringLiteral("/mobile/user/editProfile"), [](QWidget *, const RouteState &) -> QWidget * {
        auto *controller = new MobileEditProfileController;
        auto *page = new MobileEditProfilePage(controller);
        // The view's constructor needs the controller, so the controller is made first, without a
        // parent. Made a child of the page here, it is deleted together with it.
        controller->setParent(page);
        return page;
    });
    Routes::setBuilder(QStringLiteral("/mobile/user/welcome"), [](QWidget *, const RouteState &) -> QWidget * {
        auto *controller = new MobileUserWelcomeController;
        auto *view = new MobileUserWelcomeView(controller);
        controller->setParent(view);
        return view;
    });
}

} // namespace zorv
