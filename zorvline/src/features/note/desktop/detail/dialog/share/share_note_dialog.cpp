/*
 * Builds the dialog for sharing a note by link, with a public switch, a QR code, the link and an
 * access password, and registers it with the editor's and the note card's slots. The constructor
 * creates all widgets once, and their handlers only call the controller. The state flows back
 * through build(), which copies it from the controller into the existing widgets and shows or
 * hides the groups. Opening from a card uses the card's note directly, while opening from the
 * editor first queries the note by UUID.
 */
#include "features/note/desktop/detail/dialog/share/share_note_dialog.h"
#include "moc_share_note_dialog.cpp"

#include "features/note/service/note_service.h"
#include "core/space/space_util.h"
#include "kit/theme/desktop_theme_context.h"
#include "features/note/desktop/card/note_card_controller.h"
#include "features/note/desktop/card/note_card_slots.h"
#include "features/note/ui/detail/dialog/share/note_share_link.h"
#include "features/note/ui/detail/dialog/share/share_note_dialog_controller.h"
#include "features/note/ui/detail/dialog/share/share_qr_code.h"
#include "kit/desktop/desktop_keyboard_tap.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_divider.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/desktop/desktop_transparent.h"
#include "parts/editor/widget/note_view_slots.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zorv {

namespace {

// A rounded card in a colour of the theme; raised cards get a line border.
class ShareDialogCard : public QWidget {
public:
    ShareDialogCard(bool raised, QWidget *parent = nullptr) : QWidget(parent), _raised(raised) {}

protected:
    void paintEvent(QPaintEvent *) override {
        const DesktopTheme &t = currentDesktopTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the 1-pixel border on whole pixels and keeps it inside the
        // widget; drawn on the edge itself, half of it would be cut off.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setBrush(_raised ? DesktopLayoutTokens::neutralSurfaceRaisedColor(t)
                           : DesktopLayoutTokens::neutralSurfaceSoftColor(t));
        p.setPen(_raised ? QPen(DesktopLayoutTokens::line(t, 0.1), 1) : Qt::NoPen);
        p.drawRoundedRect(box, 12, 12);
    }

private:
    bool _raised;
};

// The colour and font come from a function of the theme instead of fixed values, so the text
// carries no colours of its own.
DesktopText *shareDialogText(const QString &text, bool muted, int maxLines = 1) {
    return new DesktopText(text, [muted](const DesktopTheme &t) {
        return muted ? DesktopLayoutTokens::dialogMutedStyle(t) : DesktopLayoutTokens::dialogBodyStyle(t);
    }, maxLines);
}

// The label above a field.
QWidget *shareFieldGroup(const QString &label, QWidget *field) {
    // Made without a parent; the group belongs to whatever layout it is added to, and it takes the
    // field in as its own child.
    auto *group = new QWidget;
    auto *column = new QVBoxLayout(group);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *title = new DesktopText(label, [](const DesktopTheme &t) {
        DesktopTextStyle s = DesktopLayoutTokens::dialogBodyStyle(t);
        s.weight = 600;
        return s;
    });
    column->addWidget(title);
    column->addWidget(field);
    return group;
}

// The box fields are drawn in.
QWidget *shareFieldBox(QWidget *content) {
    auto *box = new ShareDialogCard(false);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(12, 6, 6, 6);
    row->setSpacing(6);
    row->addWidget(content, 1);
    return box;
}

DesktopButton *shareIconButton(const QString &icon, const QString &tooltip) {
    DesktopButton::Settings s;
    s.icon = icon;
    s.tooltip = tooltip;
    s.iconSize = 16;
    s.style = [](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t); };
    // Only a stand-by handler: the dialog sets the real one through setOnPressed() once the button
    // exists. The text buttons below do the same.
    s.onPressed = [] {};
    return new DesktopButton(std::move(s));
}

DesktopButton *shareTextButton(const QString &label, DesktopButton::StyleBuilder style) {
    DesktopButton::Settings s;
    s.label = label;
    s.style = std::move(style);
    s.onPressed = [] {};
    return new DesktopButton(std::move(s));
}

} // namespace

ShareSwitch::ShareSwitch(QWidget *parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("ShareSwitch"));
    // A checkable button flips its own state before it emits clicked, so the handler receives the
    // new state.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(40, 24);
}

void ShareSwitch::paintEvent(QPaintEvent *) {
    const DesktopTheme &t = currentDesktopTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The size is fixed at 40 x 24, so the track is 38 x 20 at (1, 2).
    const QRectF track(1, 2, width() - 2, height() - 4);
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? DesktopLayoutTokens::primaryColor(t) : DesktopLayoutTokens::line(t, 0.22));
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // The knob is 16 across with a gap of 2 to the track: its left edge is at x = 3 when off and
    // at 39 - 2 - 16 = 21 when on.
    const double d = track.height() - 4;
    const double x = isChecked() ? track.right() - 2 - d : track.left() + 2;
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, track.top() + 2, d, d));
    // The keyboard on it: a ring round the track in the text colour (the accent fills it when on).
    if (hasFocus()) {
        p.setPen(QPen(colorAtAlpha(DesktopLayoutTokens::neutralTextColor(t), 0.7), 2));
        // Without this the ring would be filled with the white brush left from the knob and cover
        // the switch.
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    }
}

ShareNoteDialog::ShareNoteDialog(ShareNoteDialogController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("ShareNoteDialog"));
    // At most this size; a smaller window gets a smaller dialog whose body scrolls.
    setMinimumSize(1, 1);
    setMaximumSize(dialogWidth, dialogHeight);
    // The handlers hold guarded pointers and test them, so a press after the controller is gone
    // does nothing.
    QPointer<ShareNoteDialogController> c(controller);

    // The body, scrolled as one column.
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("ShareNoteDialogBody"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(20, 12, 20, 12);
    column->setSpacing(12);

    auto *titleCard = new ShareDialogCard(false);
    auto *titleBox = new QVBoxLayout(titleCard);
    titleBox->setContentsMargins(16, 10, 16, 10);
    // The text starts empty; build() fills it in at the end of the constructor and on later
    // changes.
    _title = new DesktopText(QString(), [](const DesktopTheme &t) {
        DesktopTextStyle s = DesktopLayoutTokens::dialogBodyStyle(t);
        s.size = 15;
        s.weight = 600;
        return s;
    }, 2);
    _title->setObjectName(QStringLiteral("ShareNoteTitle"));
    _title->setAlignment(Qt::AlignHCenter);
    titleBox->addWidget(_title);
    column->addWidget(titleCard);

    auto *publicCard = new ShareDialogCard(false);
    auto *publicRow = new QHBoxLayout(publicCard);
    publicRow->setContentsMargins(16, 10, 16, 10);
    auto *publicTexts = new QVBoxLayout;
    publicTexts->setSpacing(2);
    publicTexts->addWidget(shareDialogText(QStringLiteral("公开分享"), false));
    publicTexts->addWidget(shareDialogText(QStringLiteral("开启后任何人都可通过链接访问"), true));
    publicRow->addLayout(publicTexts, 1);
    _switch = new ShareSwitch;
    // Uses clicked, not toggled: build() calls setChecked(), which emits toggled but not clicked,
    // so showing the controller's state doesn't send it back as a change by the user.
    connect(_switch, &QAbstractButton::clicked, this, [c](bool on) {
        if (c)
            c->updatePublic(on);
    });
    publicRow->addWidget(_switch, 0, Qt::AlignVCenter);
    column->addWidget(publicCard);

    auto *loadingText = shareDialogText(QStringLiteral("生成分享链接中..."), true);
    // Stands in the column where the QR card and the link go; build() shows either this group or
    // those two.
    _loadingGroup = shareFieldGroup(QStringLiteral("链接分享"), loadingText);
    _loadingGroup->setObjectName(QStringLiteral("ShareLoadingGroup"));
    column->addWidget(_loadingGroup);

    _qrCard = new ShareDialogCard(true);
    auto *qrBox = new QHBoxLayout(_qrCard);
    qrBox->setContentsMargins(10, 10, 10, 10);
    _qr = new ShareQrCodeView(150);
    // Equal stretches on both sides keep the code centred in the card.
    qrBox->addStretch(1);
    qrBox->addWidget(_qr);
    qrBox->addStretch(1);
    column->addWidget(_qrCard);

    _link = shareDialogText(QString(), false);
    _link->setObjectName(QStringLiteral("ShareLinkText"));
    _copy = shareIconButton(QStringLiteral("copy"), QStringLiteral("复制链接"));
    _copy->setObjectName(QStringLiteral("ShareCopyLink"));
    _copy->setOnPressed([c] {
        if (c)
            c->copyShareLink();
    });
    auto *linkRow = new QWidget;
    auto *linkLayout = new QHBoxLayout(linkRow);
    linkLayout->setContentsMargins(0, 0, 0, 0);
    linkLayout->addWidget(_link, 1);
    linkLayout->addWidget(_copy, 0, Qt::AlignVCenter);
    _linkGroup = shareFieldGroup(QStringLiteral("链接分享"), shareFieldBox(linkRow));
    column->addWidget(_linkGroup);

    DesktopInputDecoration decoration;
    decoration.collapsed = true;
    decoration.hintText = QStringLiteral("请输入访问密码");
    // Read from the theme once here, unlike the text styles, which are given as functions of the
    // theme.
    decoration.hintColor = DesktopLayoutTokens::neutralMutedColor(currentDesktopTheme());
    _password = new DesktopTextField(decoration);
    _password->setObjectName(QStringLiteral("SharePasswordField"));
    // Setting the field from build() also emits textChanged. Text that already equals the share's
    // password is dropped here, which ends the round trip, and a missing password compares as
    // empty text. Before there is a share, typing changes nothing.
    connect(_password, &DesktopTextField::textChanged, this, [c](const QString &text) {
        if (c && c->share() && c->share()->password.value_or(QString()) != text)
            c->updatePassword(text);
    });
    _generate = shareIconButton(QStringLiteral("refresh-cw"), QStringLiteral("生成密码"));
    _generate->setObjectName(QStringLiteral("ShareGeneratePassword"));
    // The new password goes to the controller and not into the field; the field receives it from
    // build(), like any other change of the share.
    _generate->setOnPressed([c] {
        if (c)
            c->updatePassword(generateNoteSharePassword());
    });
    auto *passwordRow = new QWidget;
    auto *passwordLayout = new QHBoxLayout(passwordRow);
    passwordLayout->setContentsMargins(0, 0, 0, 0);
    passwordLayout->addWidget(_password, 1);
    passwordLayout->addWidget(_generate, 0, Qt::AlignVCenter);
    _passwordGroup = shareFieldGroup(QStringLiteral("访问密码"), shareFieldBox(passwordRow));
    _passwordGroup->setObjectName(QStringLiteral("SharePasswordGroup"));
    column->addWidget(_passwordGroup);
    // Takes the spare height when groups are hidden, so the rest stays at the top instead of
    // spreading out.
    column->addStretch(1);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("ShareNoteDialogScroll"));
    makeTransparentScrollArea(scroll);
    makeThinScrollBars(scroll);
    // The body follows the viewport's width, which is why no horizontal scroll bar is needed.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(body);
    // Has to come after setWidget(), which switches the background fill on and would cover the
    // transparent scroll area.
    body->setAutoFillBackground(false);
    scrollToKeyboardFocus(scroll);

    // The button row stays below the scrolled body.
    auto *footer = new QWidget;
    auto *buttons = new QGridLayout(footer);
    buttons->setContentsMargins(20, 12, 20, 16);
    buttons->setHorizontalSpacing(8);
    buttons->setVerticalSpacing(8);
    // Column 1 stays empty and takes the spare width, which keeps the delete button at the left
    // and the other two at the right.
    buttons->setColumnStretch(1, 1);
    _buttons = buttons;
    _delete = shareTextButton(QStringLiteral("删除分享"),
                              [](const DesktopTheme &t) { return DesktopLayoutTokens::dangerButtonStyle(t); });
    _delete->setObjectName(QStringLiteral("ShareDeleteButton"));
    QPointer<ShareNoteDialog> self(this);
    // The deletion is started without waiting for it, and the dialog closes at once with true as
    // its result; cancelling closes it without that result.
    _delete->setOnPressed([c, self] {
        if (c)
            fireAndForget(c->deleteShare());
        if (self)
            closeDesktopDialog(self, true);
    });
    _cancel = shareTextButton(QStringLiteral("取消"),
                              [](const DesktopTheme &t) { return DesktopLayoutTokens::secondaryButtonStyle(t); });
    _cancel->setObjectName(QStringLiteral("ShareCancelButton"));
    _cancel->setOnPressed([self] {
        if (self)
            closeDesktopDialog(self);
    });
    _confirm = shareTextButton(QStringLiteral("创建分享"),
                               [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryButtonStyle(t); });
    _confirm->setObjectName(QStringLiteral("ShareConfirmButton"));
    // Confirming doesn't close the dialog here, unlike the other two buttons.
    _confirm->setOnPressed([c] {
        if (c)
            fireAndForget(c->upsertShare());
    });
    // The wide arrangement is the starting point; it also gives _narrow its value before the first
    // resize compares against it.
    placeButtons(false);

    auto *content = new QWidget;
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    // Only the scroll area stretches, so a lower window shortens the body while the divider and
    // the buttons keep their height.
    stack->addWidget(scroll, 1);
    stack->addWidget(new DesktopDivider(1));
    stack->addWidget(footer);

    DesktopDialogFrameSettings s;
    s.title = QStringLiteral("分享笔记");
    s.icon = QStringLiteral("share-2");
    s.content = content;
    s.width = dialogWidth;
    s.height = dialogHeight;
    s.contentPadding = QMarginsF(0, 0, 0, 0);
    auto *frame = new DesktopDialogFrame(std::move(s), this);
    frame->setObjectName(QStringLiteral("ShareNoteDialogFrame"));
    // The frame needs the same tiny minimum as the dialog around it, because a larger minimum of a
    // child would be passed up by the outer layout.
    frame->setMinimumSize(1, 1);
    frame->setMaximumSize(dialogWidth, dialogHeight);
    // The frame may have no close button, so the tooltip is set only when there is one.
    if (DesktopButton *close = frame->closeButton())
        close->setToolTip(QStringLiteral("关闭"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    // Must stay last: it writes to the title, switch, link, password field and buttons, which all
    // have to exist by now.
    build();
}

// Moves the three buttons between grid cells; the buttons themselves, with their handlers and
// state, stay the same. On the first call they are in no cell yet, and removeWidget() then has
// nothing to take out.
void ShareNoteDialog::placeButtons(bool narrow) {
    _narrow = narrow;
    for (QWidget *button : {static_cast<QWidget *>(_delete), static_cast<QWidget *>(_cancel), static_cast<QWidget *>(_confirm)})
        _buttons->removeWidget(button);
    // Narrow: "删除分享" on a line of its own above the other two.
    const int row = narrow ? 1 : 0;
    // In the narrow form the button spans all four columns of row 0 and the others sit in row 1,
    // columns 2 and 3. In the wide form all three share row 0.
    _buttons->addWidget(_delete, 0, 0, 1, narrow ? 4 : 1, Qt::AlignLeft);
    _buttons->addWidget(_cancel, row, 2);
    _buttons->addWidget(_confirm, row, 3);
}

void ShareNoteDialog::resizeEvent(QResizeEvent *event) {
    ui::MvcView::resizeEvent(event);
    const bool narrow = event->size().width() < narrowWidth;
    // The buttons are placed anew only when the width crosses the limit, not on each step of a
    // resize.
    if (narrow != _narrow)
        placeButtons(narrow);
}

ShareNoteDialogController *ShareNoteDialog::shareController() const {
    // The cast relies on the constructor, which accepts no other type of controller.
    return static_cast<ShareNoteDialogController *>(controller());
}

// Brings each widget in line with the controller and can be run any number of times, since it
// creates nothing. It returns early without a controller or before the title exists.
void ShareNoteDialog::build() {
    ShareNoteDialogController *c = shareController();
    if (!c || !_title)
        return;
    _title->setText(c->titleText());
    _switch->setChecked(c->isPublic());
    // Until the share is loaded there is nothing to make public, so the switch can't be used.
    _switch->setEnabled(c->isShareLoaded());
    const bool loaded = c->isShareLoaded();
    _loadingGroup->setVisible(!loaded);
    _qrCard->setVisible(loaded);
    _linkGroup->setVisible(loaded);
    // A public share is opened without a password, so the group is shown only for a loaded share
    // that is not public.
    _passwordGroup->setVisible(loaded && !c->isPublic());
    const QString link = c->shareLink();
    _link->setText(link);
    // The label has a single line, so the tooltip gives the whole link when it doesn't fit.
    _link->setToolTip(link);
    if (loaded)
        _qr->setText(link);
    const QString password = c->share() ? c->share()->password.value_or(QString()) : QString();
    // Setting the same text again would move the cursor to the end while the user is typing in the
    // middle.
    if (_password->text() != password)
        _password->setText(password);
    // A share that has not been saved yet has nothing to delete.
    _delete->setVisible(c->isSaved());
    _confirm->setLabel(c->confirmLabel());
    _confirm->setEnabled(c->canConfirm());
}

void showShareNoteDialog(QWidget *context, const ZorvNote &note) {
    showShareNoteDialog(context, note, NoteShareOperations::ofCurrentSpace());
}

void showShareNoteDialog(QWidget *context, const ZorvNote &note, const NoteShareOperations &operations) {
    // Guarded because the window can be closed while the dialog or its work is still going on;
    // without a context the opener is null.
    QPointer<QWidget> opener(context ? context->window() : nullptr);
    // The builder owns copies of the note and the operations, so the caller's references need not
    // outlive this call.
    ZorvNote copy = note;
    fireAndForget(showDesktopDialog(context, [copy, opener, operations]() -> QWidget * {
        auto *controller = new ShareNoteDialogController(copy, operations);
        controller->openerContext = opener;
        auto *dialog = new ShareNoteDialog(controller);
        // The controller is created first because the dialog's constructor needs it, and then
        // becomes the dialog's child, so both are destroyed together.
        controller->setParent(dialog);
        return dialog;
    }));
}

namespace {

// The arguments are taken by value, and the widget through a guard, because the query may finish
// after the caller has returned or the widget is gone.
QCoro::Task<> openShareDialogForNote(QPointer<QWidget> context, QString noteUuid) {
    NoteServiceImpl &notes = NoteServiceImpl::getInstance(SpaceUtil::getCurrentSpaceId());
    std::optional<ZorvNote> note = co_await notes.queryNoteByUuid(noteUuid);
    // An unknown UUID leaves only a log line; no dialog is opened.
    if (!note) {
        LogUtil::print(QStringLiteral("分享笔记: 找不到笔记 ") + noteUuid);
        co_return;
    }
    showShareNoteDialog(context, *note);
}

} // namespace

// Fills two separate entries, the editor's, which passes a UUID, and the card menu's share action,
// which passes the card. Calling it again just sets the same functions once more.
void installShareNoteDialog() {
    NoteViewSlots::instance().showShareDialog = [](QWidget *context, QString noteUuid) {
        // Surrounding blanks are removed first, so that they can't make the lookup by UUID miss.
        fireAndForget(openShareDialogForNote(QPointer<QWidget>(context), noteUuid.trimmed()));
    };
    NoteCardSlots::setAction(NoteCardAction::showShare, [](QWidget *context, NoteCardController &card) {
        // A card without a note ignores the action. Otherwise the note is used as the card holds
        // it, with no query.
        if (card.note)
            showShareNoteDialog(context, *card.note);
    });
}

} // namespace zorv
