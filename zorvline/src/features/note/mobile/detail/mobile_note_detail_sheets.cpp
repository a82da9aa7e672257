/*
 * Builds the two bottom sheets and the coroutines that open them from the note detail view. The
 * title sheet collects one line of text, hands it to callbacks supplied by its opener and closes
 * itself. The tag sheet keeps no selection of its own: typing and taps go to the
 * TagPopupController, and build() recreates the rows from that controller's lists. Both openers
 * take focus from the editor first and hold guarded pointers, since the screen can go away while a
 * sheet is open. The tag opener saves the selection only after its sheet has closed.
 */
#include "features/note/mobile/detail/mobile_note_detail_sheets.h"
#include "moc_mobile_note_detail_sheets.cpp"
#include "kit/theme/text_scale.h"

#include "kit/theme/color_scheme.h"
#include "parts/tags/tag_popup_controller.h"
#include "features/note/mobile/detail/mobile_note_detail_controller.h"
#include "features/note/mobile/detail/mobile_note_detail_view.h"
#include "features/task/mobile/mobile_task_widgets.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/progress/composer_progress_ring.h"
#include "kit/desktop/desktop_control_style.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/desktop/desktop_transparent.h"
#include "parts/editor/base/note_title_controller.h"
#include "kit/mobile/drawboard_sheet_frame.h"
#include "kit/icons/lucide_icon.h"
#include "kit/table/scheme_colors.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPalette>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace zorv {

namespace {

// Only the top corners look rounded. The path runs 22 px past the bottom edge, so on a 300 px high
// sheet the lower curves and the bottom border fall between 300 and 322 and are clipped. The half
// pixel inset puts the 1 px outline on whole pixels.
void paintSheetCard(QWidget *w) {
    QPainter p(w);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme s = schemeOf(w);
    QPainterPath path;
    path.addRoundedRect(QRectF(w->rect()).adjusted(0.5, 0.5, -0.5, 22), 22, 22);
    p.setPen(QPen(schemeColor(s.outlineVariant, 0.6), 1));
    p.setBrush(schemeColor(s.surface));
    p.drawPath(path);
}

// Look shared by the title field and the tag search field; an empty icon name leaves the prefix
// icon unset. The colours are resolved from the scheme passed in, at the time of the call.
DesktopInputDecoration sheetField(const ColorScheme &s, const QString &hint, const QString &icon = {}) {
    DesktopInputDecoration d;
    d.filled = true;
    d.fillColor = schemeColor(s.surfaceContainerHighest, 0.5);
    d.radius = 8;
    d.border = d.enabledBorder = schemeColor(s.outlineVariant);
    d.focusedBorder = schemeColor(s.primary);
    d.hintText = hint;
    d.prefixIcon = icon;
    d.contentPadding = QMarginsF(12, 12, 12, 12);
    return d;
}

// A row tapped: a tag deleted on another device since the rows were read is not chosen again.
QCoro::Task<> mobileNoteToggleLiveTag(QPointer<TagPopupController> tags, QString tag) {
    // Both parameters are taken by value, so the coroutine frame keeps them alive across this
    // await even when the row that started it has been deleted by a rebuild.
    const TagPopupController::Toggle done = co_await tags->toggleLiveTag(tag);
    // The controller may be gone once the await returns, so it is tested before anything below
    // reads it.
    if (done != TagPopupController::Toggle::deleted || !tags)
        co_return;
    // The notice needs the phone screen's controller; with another kind of editController the cast
    // gives null and no toast is shown.
    if (auto *screen = qobject_cast<MobileNoteDetailController *>(tags->editController.data()))
        screen->showToast(TagPopupController::deletedTagsNotice({tag.trimmed()}));
}

} // namespace

// ------------------------------------------------------------------ title sheet

MobileDrawBoardTitleSheet::MobileDrawBoardTitleSheet(QString initialTitle, std::function<void()> onCancel,
                                                     std::function<void(QString)> onSubmit, QWidget *context)
    : QWidget(nullptr), _onCancel(std::move(onCancel)), _onSubmit(std::move(onSubmit)) {
    setObjectName(QStringLiteral("MobileDrawBoardTitleSheet"));
    // The sheet is created without a parent, so it cannot look up its theme yet; context stands in
    // for it. Without a context the default ColorScheme is used.
    const ColorScheme s = context ? schemeOf(context) : ColorScheme();
    // Button and field callbacks check this pointer because the sheet can be closed and destroyed
    // by the very action they start.
    QPointer<MobileDrawBoardTitleSheet> self(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(18, 0, 18, 18);
    column->setSpacing(12);
    column->addWidget(new DrawboardSheetHandle(this));
    auto *header = new QHBoxLayout;
    auto *title = new MobileKitText(QStringLiteral("编辑白板标题"), MobileTextStyle::titleMedium, true, MobileKitText::Role::onSurface, 1, this);
    QFont font = mobileKitFont(MobileTextStyle::titleMedium, true);
    font.setPixelSize(scaledTextPixels(16));
    font.setWeight(QFont::DemiBold);
    title->setTextFont(font);
    header->addWidget(title, 1);
    _close = new TaskPageButton(QStringLiteral("x"), QString(), taskIconButtonLook(schemeColor(s.onSurfaceVariant), 36), [self] {
        if (self)
            self->cancel();
    }, this);
    _close->setToolTip(QStringLiteral("取消"));
    header->addWidget(_close);
    column->addLayout(header);
    _field = new DesktopTextField(sheetField(s, QStringLiteral("白板标题")), this);
    _field->setObjectName(QStringLiteral("DrawBoardTitleField"));
    _field->setText(initialTitle);
    // Puts the caret after the existing title, so typing continues it.
    _field->edit()->setCursorPosition(int(initialTitle.size()));
    connect(_field, &DesktopTextField::submitted, this, [self] {
        if (self)
            self->submit();
    });
    column->addWidget(_field);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    TaskPageButton::Look outlined;
    outlined.foreground = schemeColor(s.primary);
    outlined.border = schemeColor(s.outline);
    outlined.borderWidth = 1;
    outlined.height = 44;
    outlined.radius = 10;
    _cancel = new TaskPageButton(QString(), QStringLiteral("取消"), outlined, [self] {
        if (self)
            self->cancel();
    }, this);
    buttons->addWidget(_cancel, 1);
    TaskPageButton::Look filled;
    filled.background = schemeColor(s.primary);
    filled.foreground = schemeColor(s.onPrimary);
    filled.height = 44;
    filled.radius = 10;
    // The confirm button and the ring share one box, so that showing the ring takes width from the
    // button and not from the cancel button beside it.
    auto *confirmBox = new QWidget(this);
    auto *confirmStack = new QHBoxLayout(confirmBox);
    confirmStack->setContentsMargins(0, 0, 0, 0);
    _confirm = new TaskPageButton(QString(), QStringLiteral("确认"), filled, [self] {
        if (self)
            self->submit();
    }, confirmBox);
    _confirm->setObjectName(QStringLiteral("DrawBoardTitleConfirm"));
    confirmStack->addWidget(_confirm, 1);
    _spinner = new ComposerProgressRing(18, 18, confirmBox);
    confirmStack->addWidget(_spinner);
    buttons->addWidget(confirmBox, 1);
    column->addLayout(buttons);
    column->addStretch(1);
    // Must come last: syncState() dereferences all the buttons, the field and the ring. This first
    // call also hides the ring.
    syncState();
}

// Derives every enabled state, the confirm label and the ring from _isSubmitting alone, so call it
// after each change of that flag.
void MobileDrawBoardTitleSheet::syncState() {
    _close->setEnabled(!_isSubmitting);
    _cancel->setEnabled(!_isSubmitting);
    _confirm->setEnabled(!_isSubmitting);
    _field->setEnabled(!_isSubmitting);
    _confirm->setLabel(_isSubmitting ? QString() : QStringLiteral("确认"));
    _spinner->setVisible(_isSubmitting);
    update();
}

// Passes the text on as typed, untrimmed and possibly empty; any checking is up to the callback.
// The flag is raised before the callback runs, so a second tap, the Enter key or a cancel arriving
// meanwhile returns at once.
void MobileDrawBoardTitleSheet::submit() {
    if (_isSubmitting)
        return;
    _isSubmitting = true;
    syncState();
    const QString text = _field->text();
    QPointer<MobileDrawBoardTitleSheet> self(this);
    // An empty std::function would throw when called, so a sheet without a submit handler just
    // closes.
    if (_onSubmit)
        _onSubmit(text);
    // The callback may have destroyed or already hidden the sheet, hence both tests. The dialog
    // result is true here and false in cancel().
    if (self && self->isVisible())
        closeDesktopDialog(self, true);
}

// Shared by the "x" button and the cancel button. It does nothing once a submit has begun;
// otherwise the callback runs before the sheet closes.
void MobileDrawBoardTitleSheet::cancel() {
    if (_isSubmitting)
        return;
    QPointer<MobileDrawBoardTitleSheet> self(this);
    if (_onCancel)
        _onCancel();
    if (self)
        closeDesktopDialog(self, false);
}

// The layout decides the width only. The height is the constant that the opener also uses to work
// out the sheet's share of the window.
QSize MobileDrawBoardTitleSheet::sizeHint() const {
    return QSize(QWidget::sizeHint().width(), int(kHeight));
}

void MobileDrawBoardTitleSheet::paintEvent(QPaintEvent *) { paintSheetCard(this); }

void MobileDrawBoardTitleSheet::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Focus is asked for on the next turn of the event loop, after the show has been handled. By
    // then the field may be hidden or deleted, so both are checked; the timer itself is dropped if
    // the sheet dies first.
    QPointer<DesktopTextField> field = _field;
    QTimer::singleShot(0, this, [field] {
        if (field && field->isVisible())
            field->edit()->setFocus(Qt::OtherFocusReason);
    });
}

// ------------------------------------------------------------------ tag picker

MobileNoteTagPickerRow::MobileNoteTagPickerRow(QString label, QString iconName, bool selected, std::function<void()> onTap,
                                               QWidget *parent)
    : QWidget(parent), _label(std::move(label)), _icon(std::move(iconName)), _selected(selected), _onTap(std::move(onTap)) {
    setMinimumHeight(52);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The function is copied before the call because the action can lead to a rebuild of the sheet,
// which deletes this row and _onTap with it. Calling the member directly could destroy the closure
// while it is running.
void MobileNoteTagPickerRow::tap() {
    const std::function<void()> action = _onTap;
    if (action)
        action();
}

QSize MobileNoteTagPickerRow::sizeHint() const { return QSize(200, 52); }

// QWidget ignores a press by default and passes it to the parent. Accepting it makes this row the
// receiver of the matching release.
void MobileNoteTagPickerRow::mousePressEvent(QMouseEvent *event) { event->accept(); }

void MobileNoteTagPickerRow::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    // Letting go outside the row abandons the tap. tap() stays the last statement because the row
    // may no longer exist after it.
    if (rect().contains(event->position().toPoint()))
        tap();
}

void MobileNoteTagPickerRow::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme s = schemeOf(this);
    const QColor primary = schemeColor(s.primary);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(_selected ? schemeColor(s.primary, 0.32) : schemeColor(s.outlineVariant), 1));
    p.setBrush(_selected ? schemeColor(s.primary, 0.12) : schemeColor(s.surface));
    p.drawRoundedRect(box, 12, 12);
    const QColor iconColour = _selected ? primary : schemeColor(s.onSurfaceVariant);
    const QRectF icon(14, (height() - 24) / 2.0, 24, 24);
    LucideIconRenderer::paint(p, icon, LucideIconRequest{_icon, 24, iconColour});
    QFont f = mobileKitFont(MobileTextStyle::bodyMedium, false);
    f.setWeight(_selected ? QFont::DemiBold : QFont::Medium);
    p.setFont(f);
    p.setPen(schemeColor(s.onSurface));
    // Room kept on the right: 46 px when the check mark is drawn, 14 px when not. The text starts
    // at 50, so a 300 px wide row gives a selected label 204 px and an unselected one 236 px
    // before it is elided.
    const int right = _selected ? 14 + 24 + 8 : 14;
    // The lower bound of 0 keeps a very narrow row from producing a negative text width.
    const QRect text(14 + 24 + 12, 0, std::max(0, width() - (14 + 24 + 12) - right), height());
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, QFontMetrics(f).elidedText(_label, Qt::ElideRight, text.width()));
    if (_selected)
        LucideIconRenderer::paint(p, QRectF(width() - 14 - 24, (height() - 24) / 2.0, 24, 24), LucideIconRequest{QStringLiteral("check"), 24, primary});
}

// Lays out the fixed parts only. The rows, the clear button's visibility and the "no match" text
// depend on the controller's lists and are set in build().
MobileNoteTagPickerSheet::MobileNoteTagPickerSheet(TagPopupController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("MobileNoteTagPickerSheet"));
    const ColorScheme s = parent ? schemeOf(parent) : ColorScheme();
    QPointer<MobileNoteTagPickerSheet> self(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(18, 10, 18, 0);
    column->setSpacing(12);
    column->addWidget(new DrawboardSheetHandle(this));
    auto *header = new QHBoxLayout;
    auto *title = new MobileKitText(QStringLiteral("选择标签"), MobileTextStyle::titleMedium, true, MobileKitText::Role::onSurface, 1, this);
    QFont font = mobileKitFont(MobileTextStyle::titleMedium, true);
    font.setPixelSize(scaledTextPixels(16));
    font.setWeight(QFont::DemiBold);
    title->setTextFont(font);
    header->addWidget(title, 1);
    auto *close = new TaskPageButton(QStringLiteral("x"), QString(), taskIconButtonLook(schemeColor(s.onSurfaceVariant), 36), [self] {
        if (self)
            closeDesktopDialog(self);
    }, this);
    close->setToolTip(QStringLiteral("关闭"));
    header->addWidget(close);
    column->addLayout(header);
    auto *fieldRow = new QHBoxLayout;
    fieldRow->setSpacing(6);
    _search = new DesktopTextField(sheetField(s, QStringLiteral("搜索标签"), QStringLiteral("search")), this);
    _search->setObjectName(QStringLiteral("NoteTagSearchField"));
    // Set before the connection below, so filling in the old text does not start a search.
    _search->setText(controller->inputController()->text());
    connect(_search, &DesktopTextField::textChanged, this, [self](const QString &text) {
        if (!self || !self->tagController())
            return;
        TagPopupController *tags = self->tagController();
        // Writing only a differing text stops the field and the input controller from echoing each
        // other when build() copies the text back into the field.
        if (tags->inputController()->text() != text)
            tags->inputController()->setText(text);
        tags->searchTag(text);
    });
    // Enter adds what was typed; blank text is ignored. addTag() takes no argument, so the text
    // has to be in the input controller before the call.
    connect(_search, &DesktopTextField::submitted, this, [self](const QString &text) {
        if (!self || !self->tagController() || text.trimmed().isEmpty())
            return;
        self->tagController()->inputController()->setText(text);
        self->tagController()->addTag();
    });
    fieldRow->addWidget(_search, 1);
    // Clears the controller's text, not the field. The field follows at the next build(), which
    // copies the controller's text back.
    _clear = new TaskPageButton(QStringLiteral("x"), QString(), taskIconButtonLook(schemeColor(s.onSurfaceVariant), 36), [self] {
        if (self && self->tagController())
            self->tagController()->clearInputTag();
    }, this);
    _clear->setToolTip(QStringLiteral("清空"));
    fieldRow->addWidget(_clear);
    column->addLayout(fieldRow);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    makeThinScrollBars(scroll);
    scroll->setWidgetResizable(true);
    // The list lies on the card's surface.
    QPalette surface = scroll->palette();
    surface.setColor(QPalette::Window, schemeColor(s.surface));
    surface.setColor(QPalette::Base, schemeColor(s.surface));
    scroll->setPalette(surface);
    scroll->viewport()->setPalette(surface);
    scroll->viewport()->setAutoFillBackground(true);
    // Created without a parent; setWidget() below hands it to the scroll area, which then owns it.
    _list = new QWidget;
    _list->setPalette(surface);
    _list->setAutoFillBackground(true);
    auto *rows = new QVBoxLayout(_list);
    rows->setContentsMargins(0, 0, 0, 12);
    rows->setSpacing(8);
    scroll->setWidget(_list);
    column->addWidget(scroll, 1);
    _noMatch = new MobileKitText(QStringLiteral("暂无匹配标签"), MobileTextStyle::bodyMedium, false, MobileKitText::Role::onSurfaceVariant, 1, this);
    static_cast<MobileKitText *>(_noMatch)->setAlignment(Qt::AlignHCenter);
    column->addWidget(_noMatch);
    _noMatch->hide();
}

// Null when the view has no controller or one of another type, so callers test the result.
TagPopupController *MobileNoteTagPickerSheet::tagController() const {
    return qobject_cast<TagPopupController *>(controller());
}

// Direct children only, in the order they were added; the "add" row, when offered, is therefore
// the first.
QList<MobileNoteTagPickerRow *> MobileNoteTagPickerSheet::rows() const {
    return _list->findChildren<MobileNoteTagPickerRow *>(Qt::FindDirectChildrenOnly);
}

// isHidden() reads the label's own flag. isVisible() would also be false whenever the sheet itself
// is not on screen.
bool MobileNoteTagPickerSheet::showsNoMatch() const { return !_noMatch->isHidden(); }

// Recreates all rows from the controller's current state instead of updating them, so a row's
// label and selection stay fixed for its lifetime.
void MobileNoteTagPickerSheet::build() {
    TagPopupController *tags = tagController();
    if (!tags)
        return;
    const QString typed = tags->inputController()->text();
    // Written only on a difference, so a rebuild during typing does not reset the caret or send
    // another textChanged.
    if (_search->text() != typed)
        _search->setText(typed);
    const QString text = typed.trimmed();
    _clear->setVisible(!typed.isEmpty());
    // The add row needs non-blank text that is not already a whole tag. With the tag "work"
    // present, " work " offers nothing to add, while "wor" offers the add row alongside the
    // filtered matches.
    const bool offerAdd = !text.isEmpty() && !tags->allTags.contains(text);
    // rows() returns a separate list, so deleting children does not disturb this loop. They are
    // deleted at once, not later, so that rows() and sizeHint() do not count old ones.
    for (MobileNoteTagPickerRow *row : rows())
        delete row;
    auto *layout = static_cast<QVBoxLayout *>(_list->layout());
    // Deleting a widget also removes its layout item, so what remains here is the closing stretch
    // of the previous build.
    while (layout->count() > 0)
        delete layout->takeAt(0);
    QPointer<TagPopupController> owner(tags);
    if (offerAdd) {
        layout->addWidget(new MobileNoteTagPickerRow(QStringLiteral("添加标签：") + text, QStringLiteral("circle-plus"), false, [owner] {
            if (owner)
                owner->addTag();
        }, _list));
    }
    // as_const keeps the loop from detaching the shared list. Each closure copies its tag, since
    // the list may be replaced before the tap.
    for (const QString &tag : std::as_const(tags->filteredTags)) {
        layout->addWidget(new MobileNoteTagPickerRow(tag, QStringLiteral("tag"), tags->isSelected(tag), [owner, tag] {
            if (owner)
                fireAndForget(mobileNoteToggleLiveTag(owner, tag));
        }, _list));
    }
    layout->addStretch(1);
    // An offered add row counts as content: typing an unknown tag shows that row, not the "no
    // match" text. The text appears, for example, with no tags and an empty field.
    const bool empty = tags->filteredTags.isEmpty() && !offerAdd;
    _noMatch->setVisible(empty);
    // The list's parent is the viewport and the viewport's parent is the scroll area. Hiding the
    // whole area removes its painted surface along with the list.
    _list->parentWidget()->parentWidget()->setVisible(!empty);
}

// A row counts as 60 px, its height of 52 plus the spacing of 8, and 12 is the list's bottom
// margin. Three rows give 192 and a total of 346; with no rows the list part is raised from 12 to
// 60, giving 214.
QSize MobileNoteTagPickerSheet::sizeHint() const {
    const int rowsHeight = int(rows().size()) * 60 + 12;
    return QSize(QWidget::sizeHint().width(), 10 + 12 + 48 + 60 + std::max(rowsHeight, 60) + 24);
}

void MobileNoteTagPickerSheet::paintEvent(QPaintEvent *) { paintSheetCard(this); }

// ------------------------------------------------------------------ the view's sheets

QCoro::Task<> MobileNoteDetailView::showDrawBoardTitleEditor() {
    // Runs only for a drawboard whose note is loaded; the other cases end without opening
    // anything.
    MobileNoteDetailController *c = detailController();
    if (!c || !c->isDrawBoard() || !c->note)
        co_return;
    c->clearEditorFocus();
    QPointer<MobileNoteDetailController> controller(c);
    QPointer<QWidget> host(this);
    const QString initial = c->note->title.value_or(QString());
    std::function<QWidget *()> build = [controller, host, initial]() -> QWidget * {
        return new MobileDrawBoardTitleSheet(
            initial,
            [controller] {
                if (controller)
                    controller->cancelDrawBoardTitleEdit();
            },
            [controller](QString title) {
                // The update is started and not awaited, so the sheet's submit() goes on to close
                // the sheet without waiting for it to finish.
                if (controller)
                    fireAndForget(controller->scheduleDrawBoardTitleUpdate(title));
            },
            host);
    };
    // 292 high, or 0.9 of what the keyboard leaves when that is less.
    const double share = std::clamp(MobileDrawBoardTitleSheet::kHeight / std::max(1, window()->height()), 0.0, 0.9);
    // In an 800 px high window the share is 292 / 800 = 0.365. At 300 px the ratio of 0.973 is cut
    // to 0.9.
    co_await showDrawboardBottomSheet(this, build, share, true);
}

QCoro::Task<> MobileNoteDetailView::showTagSheet() {
    MobileNoteDetailController *c = detailController();
    if (!c)
        co_return;
    c->clearEditorFocus();
    QPointer<MobileNoteDetailView> self(this);
    QPointer<MobileNoteDetailController> controller(c);
    QPointer<TagPopupController> tags(c->tagPopupController());
    // The tags are read again before the sheet is built. The user may leave the screen during that
    // wait, so the line below rechecks the view, the controller, its shown state and the tags.
    co_await tags->refresh();
    if (!self || !controller || !controller->isShown() || !tags)
        co_return;
    QPointer<QWidget> host(this);
    std::function<QWidget *()> build = [tags, host]() -> QWidget * {
        return new MobileNoteTagPickerSheet(tags, host);
    };
    co_await showDrawboardBottomSheet(this, build, 0.76, false);
    // Only the controller is tested: saving does not touch the view, so the selection is still
    // saved when the view has gone but the controller lives on.
    if (!controller)
        co_return;
    co_await controller->saveTags();
    // Saving suspends too, so the controller is tested once more before it refreshes the screen.
    if (controller)
        controller->updateView();
}

} // namespace zorv
