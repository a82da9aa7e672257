/*
 * Shows one note's share settings as a full phone page and passes the user's changes on to the
 * share. The controller loads the note, wraps it in a ShareNoteDialogController and listens to it.
 * The view's build() copies that state into widgets that are made once. Taps and typing go the
 * other way, through the page controller into the share controller, whose change signal asks for
 * another build(). Until the note is loaded there is no share controller, so accessors and actions
 * have to cope with a null _state.
 */
#include "features/note/mobile/share/mobile_note_share_page.h"
#include "moc_mobile_note_share_page.cpp"
#include "kit/theme/text_scale.h"

#include "core/route/routes.h"
#include "features/note/service/note_service.h"
#include "core/space/space_util.h"
#include "kit/theme/color_scheme.h"
#include "features/note/ui/detail/dialog/share/note_share_link.h"
#include "features/note/ui/detail/dialog/share/share_note_dialog_controller.h"
#include "features/note/ui/detail/dialog/share/share_qr_code.h"
#include "kit/settings/settings_controls.h"
#include "features/note/mobile/mobile_note_page_shown.h"
#include "kit/mobile/mobile_missing_item.h"
#include "features/task/mobile/mobile_task_widgets.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/progress/composer_progress_ring.h"
#include "kit/desktop/desktop_control_style.h"
#include "kit/desktop/desktop_text_field.h"
#include "parts/nav/desktop_menu_bar.h"
#include "kit/table/scheme_colors.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QVBoxLayout>

#include <exception>
#include <utility>

namespace zorv {

namespace {

// A fixed grey for the two quiet texts, the note under the public switch and the waiting line.
// paintColours() does not touch them, so they keep it in every theme.
const QColor kShareGrey = QColor::fromRgba(0xFF757575);

MobileKitText *shareHeading(const QString &text, QWidget *parent) {
    return new MobileKitText(text, MobileTextStyle::titleSmall, true, MobileKitText::Role::onSurface, 1, parent);
}

// The role is custom, so the label has no theme colour of its own and the caller sets one:
// makeFrame() for the switch's note, paintColours() for the link. The font starts from the same
// bodySmall style and has only its size replaced.
MobileKitText *shareSmallText(const QString &text, QWidget *parent) {
    auto *label = new MobileKitText(text, MobileTextStyle::bodySmall, false, MobileKitText::Role::custom, 1, parent);
    QFont font = mobileKitFont(MobileTextStyle::bodySmall, false);
    font.setPixelSize(scaledTextPixels(12));
    label->setTextFont(font);
    return label;
}

// A heading over its content.
QWidget *shareSection(const QString &heading, QWidget *content, QWidget *parent) {
    auto *group = new QWidget(parent);
    auto *column = new QVBoxLayout(group);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(shareHeading(heading, group));
    // The callers pass content that has no parent yet. From here the group owns it, so build() can
    // show or hide heading and content together through the one returned widget.
    content->setParent(group);
    column->addWidget(content);
    return group;
}

} // namespace

// ---- controller ----

MobileNoteShareController::MobileNoteShareController(QString id, NoteShareOperations operations, QObject *parent)
    : ui::MvcContextController(parent), noteId(std::move(id)), _operations(std::move(operations)) {}

// Resolved on the first call and then kept, so the page stays with the space that was current at
// that moment even if the current space changes later. The pointer is not owned.
NoteServiceImpl &MobileNoteShareController::noteService() {
    if (!_noteService)
        _noteService = &NoteServiceImpl::getInstance(SpaceUtil::getCurrentSpaceId());
    return *_noteService;
}

// Without a loaded note this gives nullopt, and the accessors below give an empty link or false.
// build() relies on that to draw the page before, or without, a share controller.
std::optional<ZorvNoteShare> MobileNoteShareController::share() const {
    return _state ? _state->share() : std::nullopt;
}

QString MobileNoteShareController::shareLink() const { return _state ? _state->shareLink() : QString(); }

bool MobileNoteShareController::isSaving() const { return _state && _state->isSaving(); }

bool MobileNoteShareController::canConfirm() const { return _state && _state->canConfirm(); }

bool MobileNoteShareController::mounted() const { return mobileNotePageShown(*this); }

// Does not refresh the view itself. loadNote() calls updateView() at its end, and build() then
// finds `unavailable` and shows it.
void MobileNoteShareController::toastAndPop(const QString &text, MobileNotePageUnavailable stay) {
    if (!toastAndPopMobileNotePage(*this, text))
        unavailable = std::move(stay);
}

void MobileNoteShareController::onInitState(QWidget *ctx, ui::MvcView *view) {
    // The base class goes first because loadNote() starts running inside the call below, up to its
    // first suspension, and relies on the inherited controller state.
    ui::MvcContextController::onInitState(ctx, view);
    fireAndForget(loadNote());
}

// Missing notes, thrown errors and a failure reported by the share controller all end in
// toastAndPop(), after which loading is switched off and the view rebuilt. The page can be closed
// during either await, so `self` is tested after each one before a member is touched.
QCoro::Task<> MobileNoteShareController::loadNote() {
    QPointer<MobileNoteShareController> self(this);
    setIsLoading(true);
    updateView();
    std::optional<QString> failure;
    try {
        const QString id = noteId;
        std::optional<ZorvNote> found = co_await noteService().queryNoteByUuid(id);
        if (!self)
            co_return;
        if (!found) {
            toastAndPop(QStringLiteral("笔记不存在"),
                        {QStringLiteral("笔记不存在"), QStringLiteral("这条笔记可能已被删除或不再可访问。")});
        } else {
            note = found;
            // A repeated load replaces the share controller. Deletion is deferred because the old
            // one may still be in the middle of a call or a signal.
            if (_state)
                _state->deleteLater();
            _state = new ShareNoteDialogController(*found, _operations, this);
            // Toasts only while this page is shown.
            _state->toast = [self](const QString &text) {
                if (self && self->mounted())
                    showShellToast(self->context, text);
            };
            _state->openerContext = context;
            // Connected before fetchShareInfo() starts, so changes made while the share is being
            // fetched already reach the view.
            listen(_state, [self] {
                if (self)
                    self->updateView();
            });
            co_await _state->fetchShareInfo();
            if (!self)
                co_return;
            // fetchShareInfo() can also report a failure through loadFailure() instead of
            // throwing. Copying it into `failure` lets both kinds end in the same message below.
            if (_state->loadFailure())
                failure = *_state->loadFailure();
        }
    } catch (...) {
        // Only a local is written here, since the controller may have gone while the awaited call
        // failed; the check after the block decides whether to go on.
        failure = describeException(std::current_exception()).text;
    }
    if (!self)
        co_return;
    // With a failure text of "timeout" the toast reads "加载失败：timeout"; a page that cannot close
    // shows "加载失败" as its title and "timeout" as its message.
    if (failure)
        toastAndPop(QStringLiteral("加载失败：") + *failure, {QStringLiteral("加载失败"), *failure});
    setIsLoading(false);
    updateView();
}

// With no share controller there is nothing to change, but a click has already moved the switch.
// The rebuild sets it back to what the share says.
void MobileNoteShareController::updatePublic(bool value) {
    if (_state)
        _state->updatePublic(value);
    else
        updateView();
}

void MobileNoteShareController::updatePassword(const QString &password) {
    if (_state)
        _state->updatePassword(password);
    else
        updateView();
}

// Takes the same path as typing: the share controller gets the new password, and build() then
// writes it into the field.
void MobileNoteShareController::regeneratePassword() { updatePassword(generateNoteSharePassword()); }

QCoro::Task<> MobileNoteShareController::upsertShare() {
    if (!_state)
        co_return;
    // The call stays with the share controller it began on, even if loadNote() puts another one
    // into _state meanwhile.
    QPointer<ShareNoteDialogController> state(_state);
    co_await state->upsertShare();
}

void MobileNoteShareController::copyShareLink() {
    if (_state)
        _state->copyShareLink();
}

QCoro::Task<> MobileNoteShareController::deleteShare() {
    if (!_state)
        co_return;
    QPointer<ShareNoteDialogController> state(_state);
    co_await state->deleteShare(true);
}

// ---- view ----

MobileNoteShareView::MobileNoteShareView(MobileNoteShareController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("MobileNoteShareView"));
}

// The cast is unchecked and relies on the constructor accepting no other controller type. A null
// controller stays null, which build() and the button callbacks test for.
MobileNoteShareController *MobileNoteShareView::shareController() const {
    return static_cast<MobileNoteShareController *>(controller());
}

// Makes the widgets once, on the first build(). Texts, visibility and most colours set here are
// starting values that build() and paintColours() replace on each pass.
void MobileNoteShareView::makeFrame() {
    _made = true;
    QPointer<MobileNoteShareView> self(this);
    // The callbacks below look the controller up when they run instead of holding a pointer to it.
    // They get null, and do nothing, once the view is gone.
    auto controller = [self]() -> MobileNoteShareController * { return self ? self->shareController() : nullptr; };
    QVBoxLayout *column = taskPageFrame(this, &_appBar);
    QWidget *background = column->parentWidget();
    _appBar->title()->setText(QStringLiteral("分享笔记"));

    // The spinner shares its column with the scroll area. build() shows one of the two, or neither
    // when the page is unavailable.
    _spinner = new ComposerProgressRing(32, 22, background);
    column->addWidget(_spinner, 1, Qt::AlignCenter);

    QVBoxLayout *body = taskPageScrollBody(column);
    body->setContentsMargins(16, 16, 16, 16);
    body->setSpacing(16);
    _body = body->parentWidget();
    // The scroll area around the body (its widget sits in the viewport).
    _scroll = _body->parentWidget() ? _body->parentWidget()->parentWidget() : nullptr;
    QWidget *page = _body;

    // The title on a primary tint.
    _titleBox = new TaskCardBox(Qt::transparent, Qt::transparent, 8, page);
    auto *titleColumn = new QVBoxLayout(_titleBox);
    titleColumn->setContentsMargins(16, 12, 16, 12);
    _title = new MobileKitText(QString(), MobileTextStyle::titleMedium, true, MobileKitText::Role::onSurface, 2, _titleBox);
    _title->setObjectName(QStringLiteral("MobileNoteShareTitle"));
    _title->setAlignment(Qt::AlignHCenter);
    titleColumn->addWidget(_title);
    body->addWidget(_titleBox);

    // The public switch.
    _publicBox = new TaskCardBox(Qt::transparent, Qt::transparent, 8, page);
    auto *publicRow = new QHBoxLayout(_publicBox);
    publicRow->setContentsMargins(16, 12, 12, 12);
    auto *publicTexts = new QVBoxLayout;
    publicTexts->setSpacing(4);
    publicTexts->addWidget(shareHeading(QStringLiteral("公开分享"), _publicBox));
    _publicNote = shareSmallText(QStringLiteral("开启后任何人都可通过链接访问"), _publicBox);
    _publicNote->setColor(kShareGrey);
    publicTexts->addWidget(_publicNote);
    publicRow->addLayout(publicTexts, 1);
    auto *toggle = new SettingsSwitch(false, _publicBox);
    toggle->setObjectName(QStringLiteral("MobileNoteSharePublic"));
    // Listens to `clicked`, which comes from the user, and not to `toggled`. build() calls
    // setChecked() on every pass, and with `toggled` that would come back here as if the user had
    // changed the share.
    connect(toggle, &QAbstractButton::clicked, this, [controller](bool on) {
        if (auto *c = controller())
            c->updatePublic(on);
    });
    _switch = toggle;
    publicRow->addWidget(toggle, 0, Qt::AlignVCenter);
    body->addWidget(_publicBox);

    // The QR code on white.
    _qrBox = new TaskCardBox(Qt::white, Qt::transparent, 8, page);
    // paintColours() leaves this box alone, so the QR code stays on white in a dark theme too.
    _qrBox->setObjectName(QStringLiteral("MobileNoteShareQrBox"));
    auto *qrRow = new QHBoxLayout(_qrBox);
    qrRow->setContentsMargins(12, 12, 12, 12);
    _qr = new ShareQrCodeView(200, _qrBox);
    qrRow->addWidget(_qr);
    auto *qrLine = new QHBoxLayout;
    qrLine->addStretch(1);
    qrLine->addWidget(_qrBox);
    qrLine->addStretch(1);
    body->addLayout(qrLine);

    // The link, or its placeholder while there is no share.
    auto *linkRow = new QWidget;
    auto *linkLine = new QHBoxLayout(linkRow);
    linkLine->setContentsMargins(0, 0, 0, 0);
    _link = shareSmallText(QString(), linkRow);
    _link->setObjectName(QStringLiteral("MobileNoteShareLink"));
    linkLine->addWidget(_link, 1);
    // The icon colour is left unset here; paintColours() fills it in for this button and the
    // regenerate button.
    _copy = new TaskPageButton(QStringLiteral("copy"), QString(), taskIconButtonLook(QColor(), 36), [controller] {
        if (auto *c = controller())
            c->copyShareLink();
    }, linkRow);
    _copy->setObjectName(QStringLiteral("MobileNoteShareCopy"));
    linkLine->addWidget(_copy, 0, Qt::AlignVCenter);
    _linkGroup = shareSection(QStringLiteral("链接分享"), linkRow, page);
    body->addWidget(_linkGroup);
    auto *waiting = new MobileKitText(QStringLiteral("生成分享链接中..."), MobileTextStyle::bodyMedium, false,
                                      MobileKitText::Role::custom, 1);
    waiting->setColor(kShareGrey);
    // Has the same heading as the link group. build() shows exactly one of the two, so the section
    // seems to stay in place while its content changes.
    _placeholder = shareSection(QStringLiteral("链接分享"), waiting, page);
    _placeholder->setObjectName(QStringLiteral("MobileNoteSharePlaceholder"));
    body->addWidget(_placeholder);

    // The access password.
    auto *passwordRow = new QWidget;
    auto *passwordLine = new QHBoxLayout(passwordRow);
    passwordLine->setContentsMargins(0, 0, 0, 0);
    DesktopInputDecoration decoration;
    decoration.collapsed = true;
    decoration.hintText = QStringLiteral("请输入访问密码");
    _password = new DesktopTextField(decoration, passwordRow);
    _password->setObjectName(QStringLiteral("MobileNoteSharePassword"));
    // The signal can also follow build() writing the field, so the text is compared with the share
    // first. If the share holds "ab12" and build() sets "ab12", nothing happens; typing "ab123"
    // differs and is passed on. A missing password counts as empty text.
    connect(_password, &DesktopTextField::textChanged, this, [controller](const QString &text) {
        MobileNoteShareController *c = controller();
        if (c && c->share() && c->share()->password.value_or(QString()) != text)
            c->updatePassword(text);
    });
    passwordLine->addWidget(_password, 1);
    _regenerate = new TaskPageButton(QStringLiteral("refresh-cw"), QString(), taskIconButtonLook(QColor(), 36), [controller] {
        if (auto *c = controller())
            c->regeneratePassword();
    }, passwordRow);
    _regenerate->setObjectName(QStringLiteral("MobileNoteShareRegenerate"));
    passwordLine->addWidget(_regenerate, 0, Qt::AlignVCenter);
    _passwordGroup = shareSection(QStringLiteral("访问密码"), passwordRow, page);
    _passwordGroup->setObjectName(QStringLiteral("MobileNoteSharePasswordGroup"));
    body->addWidget(_passwordGroup);

    // The buttons.
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    TaskPageButton::Look danger;
    danger.background = QColor(0xE5, 0x39, 0x35);
    danger.foreground = Qt::white;
    danger.height = 44;
    danger.radius = 10;
    _delete = new TaskPageButton(QString(), QStringLiteral("删除分享"), danger, [controller] {
        if (auto *c = controller())
            fireAndForget(c->deleteShare());
    }, page);
    _delete->setObjectName(QStringLiteral("MobileNoteShareDelete"));
    buttons->addWidget(_delete, 1);
    // Only the size is fixed here. Unlike the delete button with its constant red, this one gets
    // its colours from the theme in paintColours().
    TaskPageButton::Look main;
    main.height = 44;
    main.radius = 10;
    _confirm = new TaskPageButton(QString(), QStringLiteral("创建分享"), main, [controller] {
        if (auto *c = controller())
            fireAndForget(c->upsertShare());
    }, page);
    _confirm->setObjectName(QStringLiteral("MobileNoteShareConfirm"));
    buttons->addWidget(_confirm, 1);
    body->addLayout(buttons);
    body->addStretch(1);
}

// Runs on every build(), so a changed theme is picked up with the next pass and no colour has to
// be remembered.
void MobileNoteShareView::paintColours() {
    const ColorScheme s = schemeOf(this);
    _appBar->setColors(schemeColor(s.surface, 0.96), schemeColor(s.outlineVariant), schemeColor(s.onSurface),
                       schemeColor(s.onSurfaceVariant));
    _titleBox->setColors(schemeColor(s.primary, 0.1), Qt::transparent);
    _publicBox->setColors(Qt::transparent, schemeColor(s.outlineVariant));
    const QColor icons = schemeColor(s.onSurfaceVariant);
    for (TaskPageButton *b : {_copy, _regenerate}) {
        // The look is read, changed in one field and written back, which keeps the button's size
        // and other settings.
        TaskPageButton::Look look = b->look();
        look.foreground = icons;
        b->setLook(look);
    }
    _link->setColor(schemeColor(s.onSurface));
    // The field's text and hint in the theme's colours (its own are the light theme's).
    QPalette field = _password->edit()->palette();
    field.setColor(QPalette::Text, schemeColor(s.onSurface));
    field.setColor(QPalette::PlaceholderText, schemeColor(s.onSurfaceVariant));
    // A rebuild under the same theme leaves the palette alone and spares the field a palette
    // change.
    if (field != _password->edit()->palette())
        _password->edit()->setPalette(field);
    TaskPageButton::Look main = _confirm->look();
    main.background = schemeColor(s.primary);
    main.foreground = schemeColor(s.onPrimary);
    _confirm->setLook(main);
}

// Can run any number of times: it makes the frame if needed and then sets every changing property
// from the controller, without relying on what the last pass left.
void MobileNoteShareView::build() {
    if (!_made)
        makeFrame();
    MobileNoteShareController *c = shareController();
    if (!c)
        return;
    paintColours();
    // Takes precedence over loading and share state. The message body is made once, put into the
    // column that holds the spinner, and later passes return here while `unavailable` is set.
    if (c->unavailable) {
        if (!_unavailable) {
            _unavailable = mobileMissingItemBody(this, QStringLiteral("file"), c->unavailable->title, c->unavailable->message);
            if (auto *column = qobject_cast<QBoxLayout *>(_spinner->parentWidget()->layout()))
                column->addWidget(_unavailable, 1);
        }
        _spinner->hide();
        if (_scroll)
            _scroll->hide();
        return;
    }
    const bool loading = c->isLoading();
    _spinner->setVisible(loading);
    if (_scroll)
        _scroll->setVisible(!loading);
    const ShareNoteDialogController *state = c->shareState();
    _title->setText(state ? state->titleText() : QString());
    const std::optional<ZorvNoteShare> share = c->share();
    const bool busy = c->isSaving();
    // No share gives an unchecked, disabled switch. A share gives its own value, and a save in
    // progress only disables the switch.
    _switch->setChecked(share && share->isPublic);
    _switch->setEnabled(share.has_value() && !busy);
    _qrBox->setVisible(share.has_value());
    _linkGroup->setVisible(share.has_value());
    _placeholder->setVisible(!share.has_value());
    const QString link = c->shareLink();
    _link->setText(link);
    _link->setToolTip(link);
    if (share)
        _qr->setText(link);
    // A password matters only for a share that is not public, so the group is hidden for a public
    // share as well as for none.
    _passwordGroup->setVisible(share && !share->isPublic);
    const QString password = share ? share->password.value_or(QString()) : QString();
    // Written only when it differs. While the user types, the share already holds the typed text,
    // and setting it again would move the cursor to the end.
    if (_password->text() != password)
        _password->setText(password);
    _password->setEnabled(!busy);
    _regenerate->setEnabled(!busy);
    // A share without an id has not been saved yet, so there is nothing to delete. That is the
    // case after deleteShare(), which leaves a fresh unsaved share.
    _delete->setVisible(share && share->id.has_value());
    _delete->setEnabled(!busy);
    _confirm->setLabel(state ? state->confirmLabel() : QStringLiteral("创建分享"));
    _confirm->setEnabled(c->canConfirm());
}

void installMobileNoteShareRoutes() {
    Routes::setBuilder(QStringLiteral("/mobile/note/share/:noteId"), [](QWidget *, const RouteState &state) -> QWidget * {
        auto *controller = new MobileNoteShareController(state.arguments.value(QStringLiteral("noteId")).toString());
        auto *view = new MobileNoteShareView(controller);
        // The view has to exist before it can own the controller. From here deleting the page
        // deletes both.
        controller->setParent(view);
        return view;
    });
}

} // namespace zorv
