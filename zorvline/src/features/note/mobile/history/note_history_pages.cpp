/*
 * Shows a note's history as two mobile pages, a list of records and a preview of one record, with
 * a restore dialog shared by both. The list page draws its controller's state and asks it for a
 * record's details before pushing the preview. The preview controller prepares drawboard and mind
 * map content after the page opens, while other kinds are drawn straight from the record. Restores
 * from either page end in the list controller's restoreHistoryRecord(). A successful one travels
 * back as a true route result, closing the preview and then the list. Coroutines hold QPointers
 * and check them after each wait, since a page can go meanwhile.
 */
#include "features/note/mobile/history/note_history_pages.h"
#include "moc_note_history_pages.cpp"
#include "kit/theme/text_scale.h"

#include "core/route/routes.h"
#include "features/files/service/file/web_assets_file_manager.h"
#include "features/note/ui/card/desktop_note_colors.h"
#include "parts/editor/mindmap/stored_mind_map_state_holder.h"
#include "zorv_mindmap/controller/mind_map_controller.h"
#include "zorv_mindmap/data/mind_document.h"
#include "zorv_mindmap/style/mind_style.h"
#include "zorv_mindmap/widgets/mind_canvas_theme.h"
#include "zorv_mindmap/widgets/mind_map.h"
#include "features/note/mobile/mobile_note_kinds.h"
#include "features/note/service/note_type_converter.h"
#include "core/space/space_util.h"
#include "kit/theme/color_scheme.h"
#include "features/task/mobile/mobile_task_widgets.h"
#include "features/note/mobile/widgets/mobile_note_card.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/progress/composer_progress_ring.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_transparent.h"
#include "kit/dialog/dialog_styles.h"
#include "kit/dialog/mobile_dialog.h"
#include "parts/editor/drawboard/zorv_line_drawboard_preview.h"
#include "parts/editor/drawboard/zorv_line_drawboard_preview_controller.h"
#include "parts/editor/richtext/zorv_rich_text_document_preview.h"
#include "parts/editor/richtext/zorv_rich_text_document_preview_controller.h"
#include "parts/editor/widget/note_editor_theme.h"
#include "parts/nav/desktop_menu_bar.h"
#include "kit/table/scheme_colors.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/error_report.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace zorv {

namespace {

// A row or info card: white or FF212121 at half opacity, corners of 4.
TaskCardBox *noteHistoryCard(QWidget *context, QWidget *parent) {
    const bool dark = schemeOf(context).brightness == Brightness::dark;
    QColor fill = dark ? QColor::fromRgba(0xFF212121) : QColor(Qt::white);
    fill.setAlphaF(0.5f);
    return new TaskCardBox(fill, Qt::transparent, 4, parent);
}

// Equal stretches above and below keep the icon, text and optional extra widget centred
// vertically. The layout takes text and extra into the new box, so callers may create them under
// another parent; extra may be null, text may not.
QWidget *noteHistoryNotice(const QString &icon, const QColor &iconColor, MobileKitText *text, QWidget *extra, QWidget *parent) {
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->addStretch(1);
    column->addWidget(mobileAdaptiveIcon(icon, iconColor, 40, box), 0, Qt::AlignHCenter);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    if (extra)
        column->addWidget(extra, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return box;
}

// The dialog's "恢复": its parameters live in the coroutine's frame.
QCoro::Task<> runNoteRestore(QPointer<DesktopButton> cancelRef, QPointer<DesktopButton> confirmRef, std::shared_ptr<bool> restoring,
                             std::function<QCoro::Task<bool>()> restore, std::function<void()> failed) {
    // The callable is this frame's own copy, so the captures of a lambda coroutine stay alive
    // until the restore ends, even if the dialog and its button handlers are destroyed first.
    const bool ok = co_await restore();
    // A null pointer here means the dialog went away during the restore, so there is no button to
    // update and nobody to answer.
    if (!confirmRef)
        co_return;
    if (ok) {
        // The true passed here is the answer that showNoteRestoreDialog() waits for.
        closeDesktopDialog(confirmRef, true);
        co_return;
    }
    *restoring = false;
    // On failure the dialog stays open and goes back to its first state, so the user can try again
    // or cancel. The failure callback runs last, when the buttons are usable again.
    confirmRef->setLabel(QStringLiteral("恢复"));
    confirmRef->setEnabled(true);
    if (cancelRef)
        cancelRef->setEnabled(true);
    if (failed)
        failed();
}

} // namespace

// ---- the restore dialog ----

QCoro::Task<bool> showNoteRestoreDialog(QWidget *context, QString text, std::function<QCoro::Task<bool>()> restore,
                                        std::function<bool()> busy, std::function<void()> failed) {
    // The result is true only after a restore that succeeded. The dialog stays open while the
    // restore runs, so a caller resumes when the whole exchange is over, not when the button is
    // pressed.
    auto *cancel = new DesktopButton({
        .label = QStringLiteral("取消"),
        .style = [](const DesktopTheme &c) { return DialogStyles::secondaryButtonStyle(c); },
    });
    auto *confirm = new DesktopButton({
        .label = QStringLiteral("恢复"),
        .style = [](const DesktopTheme &c) { return DialogStyles::primaryButtonStyle(c); },
    });
    // This check is made once, when the dialog is created; the press handler asks busy() again,
    // because a restore may have started elsewhere in between. An empty busy function counts as
    // not busy.
    confirm->setEnabled(!(busy && busy()));
    QPointer<DesktopButton> cancelRef = cancel, confirmRef = confirm;
    // The flag is shared by both button handlers and runNoteRestore(), so it outlives the dialog
    // if that closes first.
    auto restoring = std::make_shared<bool>(false);
    // Cancelling is refused during a restore, so the dialog can't report false for a restore that
    // may still succeed.
    cancel->setOnPressed([cancel, restoring] {
        if (!*restoring)
            closeDesktopDialog(cancel, false);
    });
    confirm->setOnPressed([cancelRef, confirmRef, restoring, restore, busy, failed] {
        // Three cases make a press do nothing: this dialog is already restoring, another restore
        // is under way, or there is no restore function.
        if (*restoring || (busy && busy()) || !restore)
            return;
        *restoring = true;
        confirmRef->setLabel(QStringLiteral("恢复中…"));
        confirmRef->setEnabled(false);
        cancelRef->setEnabled(false);
        // The flag and the buttons are changed before the coroutine starts, so a second press
        // can't start a second restore and a restore that fails at once finds the busy state to
        // undo.
        fireAndForget(runNoteRestore(cancelRef, confirmRef, restoring, restore, failed));
    });
    auto *body = new DesktopText(text, [](const DesktopTheme &c) {
        return DesktopTextStyle{DesktopLayoutTokens::neutralMutedColor(c), 14.0, std::nullopt, 1.43, std::nullopt};
    }, 0);
    auto *card = new MobileAlertCard(QStringLiteral("确认恢复"), body, {cancel, confirm});
    const QVariant answer = co_await MobileDialog::showCard(context, card);
    // An answer that isn't a bool, such as an empty one, counts as not restored; the type test
    // keeps other values from being converted to true.
    co_return answer.typeId() == QMetaType::Bool && answer.toBool();
}

// ---- list page ----

NoteHistoryListPage::NoteHistoryListPage(NoteHistoryController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("NoteHistoryListPage"));
}

// The cast holds because the constructor accepts no other controller type.
NoteHistoryController *NoteHistoryListPage::historyController() const { return static_cast<NoteHistoryController *>(controller()); }

// Reads the labels of the rows now on screen, so it is empty in the loading, error and empty
// states.
QStringList NoteHistoryListPage::rowTitles() const {
    QStringList out;
    for (MobileKitText *t : _titles)
        out << t->text();
    return out;
}

QStringList NoteHistoryListPage::rowTimes() const {
    QStringList out;
    for (MobileKitText *t : _times)
        out << t->text();
    return out;
}

// Runs once, from the first build(). The widgets of all four states are put into the same column
// here, and build() then shows one of them at a time.
void NoteHistoryListPage::makeFrame() {
    _made = true;
    QPointer<NoteHistoryListPage> self(this);
    QVBoxLayout *column = taskPageFrame(this, &_appBar);
    QWidget *background = column->parentWidget();
    _appBar->title()->setText(QStringLiteral("历史版本"));
    const ColorScheme s = schemeOf(this);
    _spinner = new ComposerProgressRing(32, 22, background);
    column->addWidget(_spinner, 1, Qt::AlignCenter);

    _errorText = new MobileKitText(QString(), MobileTextStyle::bodyMedium, false, MobileKitText::Role::error, 0, background);
    TaskPageButton::Look retryLook;
    retryLook.foreground = schemeColor(s.primary);
    retryLook.height = 36;
    // Pressing retry only starts the load; the page changes when the controller asks for a new
    // build.
    auto *retry = new TaskPageButton(QStringLiteral("refresh-cw"), QStringLiteral("重试"), retryLook, [self] {
        if (self && self->historyController())
            fireAndForget(self->historyController()->loadHistory());
    }, background);
    _retry = retry;
    _errorBox = noteHistoryNotice(QStringLiteral("circle-x"), schemeColor(s.error, 0.5), _errorText, retry, background);
    column->addWidget(_errorBox, 1);

    auto *emptyText = new MobileKitText(QStringLiteral("暂无历史版本"), MobileTextStyle::bodyMedium, false,
                                        MobileKitText::Role::onSurfaceVariant, 1, background);
    _emptyBox = noteHistoryNotice(QStringLiteral("history"), schemeColor(s.onSurface, 0.3), emptyText, nullptr, background);
    column->addWidget(_emptyBox, 1);

    auto *scroll = new QScrollArea(background);
    scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the viewport's width, which together with the disabled horizontal bar makes
    // the rows fit the page.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *body = new QWidget(scroll);
    _rows = new QVBoxLayout(body);
    _rows->setContentsMargins(12, 12, 12, 12);
    _rows->setSpacing(8);
    scroll->setWidget(body);
    // This must come after setWidget(), which turns the fill on for the widget it receives;
    // otherwise the body would cover the page background.
    body->setAutoFillBackground(false);
    _list = scroll;
    column->addWidget(scroll, 1);
}

// Runs again on each view update. The frame is kept, while the rows are thrown away and made anew
// from the controller's records.
void NoteHistoryListPage::build() {
    if (!_made)
        makeFrame();
    NoteHistoryController *c = historyController();
    if (!c)
        return;
    const ColorScheme s = schemeOf(this);
    _appBar->setColors(Qt::transparent, Qt::transparent, schemeColor(s.onSurface), schemeColor(s.onSurfaceVariant));
    // The order decides when several conditions hold: loading wins over an error and an error over
    // records. A retry with loadError still set and isLoading() true therefore shows the spinner,
    // not the old message.
    if (c->isLoading())
        _state = QStringLiteral("loading");
    else if (c->loadError)
        _state = QStringLiteral("error");
    else if (c->records.isEmpty())
        _state = QStringLiteral("empty");
    else
        _state = QStringLiteral("list");
    _spinner->setVisible(_state == u"loading");
    _errorBox->setVisible(_state == u"error");
    _emptyBox->setVisible(_state == u"empty");
    _list->setVisible(_state == u"list");
    _errorText->setText(c->loadError.value_or(QString()));

    // The loop also takes the trailing stretch, an item without a widget. Cards are deleted later,
    // from the event loop, because a rebuild can be triggered from a handler of one of them.
    while (QLayoutItem *item = _rows->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    // These lists hold plain pointers into the removed cards, so they must be emptied together
    // with the rows, before rowTitles() or rowTimes() can read them.
    _cards.clear();
    _titles.clear();
    _times.clear();
    _restoreButtons.clear();
    if (_state != u"list")
        return;
    QPointer<NoteHistoryListPage> self(this);
    QWidget *body = static_cast<QScrollArea *>(_list)->widget();
    for (const ZorvNoteRecord &record : std::as_const(c->records)) {
        TaskCardBox *card = noteHistoryCard(this, body);
        card->setObjectName(QStringLiteral("NoteHistoryRow"));
        // The handler keeps its own copy of the record, so a later reload that replaces the
        // controller's list doesn't affect it.
        card->onTap = [self, record] {
            if (self)
                fireAndForget(self->openPreview(record));
        };
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(12, 10, 6, 10);
        row->setSpacing(10);
        MobileIconBox::Settings icon;
        icon.icon = QStringLiteral("history");
        icon.iconColor = schemeColor(s.primary);
        icon.backgroundColor = schemeColor(s.primary, 0.15);
        icon.size = 34;
        icon.iconSize = 18;
        row->addWidget(new MobileIconBox(icon, card));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(3);
        auto *title = new MobileKitText(noteHistoryRecordTitle(record), MobileTextStyle::titleSmall, true,
                                        MobileKitText::Role::onSurface, 1, card);
        QFont big = mobileKitFont(MobileTextStyle::titleSmall, true);
        big.setPixelSize(scaledTextPixels(16));
        title->setTextFont(big);
        texts->addWidget(title);
        auto *timeRow = new QHBoxLayout;
        timeRow->setSpacing(4);
        timeRow->addWidget(mobileAdaptiveIcon(QStringLiteral("clock"), schemeColor(s.onSurfaceVariant), 13, card));
        auto *time = new MobileKitText(noteHistoryRecordTime(record), MobileTextStyle::caption, false,
                                       MobileKitText::Role::onSurfaceVariant, 1, card);
        timeRow->addWidget(time, 1);
        texts->addLayout(timeRow);
        row->addLayout(texts, 1);
        // The button has a handler separate from the card's: it opens the restore dialog directly,
        // without loading the details or showing the preview.
        auto *restore = new TaskPageButton(QStringLiteral("refresh-ccw"), QString(), taskIconButtonLook(schemeColor(s.primary), 40), [self, record] {
            if (self)
                fireAndForget(self->showRestoreDialog(record));
        }, card);
        restore->setToolTip(QStringLiteral("恢复此版本"));
        // While one restore runs, the buttons of all rows are disabled; otherwise each depends on
        // whether its own record can be restored.
        restore->setEnabled(!c->isRestoring && c->isRecordRestorable(record));
        row->addWidget(restore);
        _rows->addWidget(card);
        _cards << card;
        _titles << title;
        _times << time;
        _restoreButtons << restore;
    }
    // Takes the spare height so that a short list stays at the top instead of spreading over the
    // page.
    _rows->addStretch(1);
}

// Pops the route with the restore result, but only while this page is visible, so a late call from
// a hidden page doesn't pop whatever is on top.
void NoteHistoryListPage::close(bool restored) {
    if (isVisible())
        Routes::of(this).pop(restored);
}

// The record is taken by value because it must survive in the coroutine's frame while the dialog
// is open; a reference into the list could dangle after a reload.
QCoro::Task<> NoteHistoryListPage::showRestoreDialog(ZorvNoteRecord record) {
    QPointer<NoteHistoryListPage> self(this);
    QPointer<NoteHistoryController> c = historyController();
    const QString name = record.title ? *record.title : QStringLiteral("此版本");
    const QString text = QStringLiteral("确定要恢复到 ") + name + QStringLiteral(" 吗？\n当前版本将被覆盖。");
    // If the controller has gone, the restore counts as failed instead of touching freed memory.
    // The same check is made for busy and failed below.
    std::function<QCoro::Task<bool>()> restore = [c, record]() -> QCoro::Task<bool> {
        if (!c)
            co_return false;
        const bool ok = co_await c->restoreHistoryRecord(record);
        co_return ok;
    };
    std::function<bool()> busy = [c] { return c && c->isRestoring; };
    // Called by the dialog after a failed attempt while it is still open. The controller's own
    // message is preferred, with a general one when it has none.
    std::function<void()> failed = [self, c] {
        if (self)
            showShellToast(self, c && c->restoreError ? *c->restoreError : QStringLiteral("恢复失败"));
    };
    // The dialog may outlast the page, so the page is checked again before the toast and the pop.
    const bool restored = co_await showNoteRestoreDialog(this, text, restore, busy, failed);
    if (restored && self && self->isVisible()) {
        showShellToast(self, QStringLiteral("恢复成功"));
        self->close(true);
    }
}

QCoro::Task<> NoteHistoryListPage::openPreview(ZorvNoteRecord record) {
    QPointer<NoteHistoryListPage> self(this);
    QPointer<NoteHistoryController> c = historyController();
    if (!c)
        co_return;
    // The row's record is sent to the controller for its details first; the preview is built from
    // what comes back, not from the row.
    const std::optional<ZorvNoteRecord> full = co_await c->loadRecordDetail(record);
    // Both the page and its controller may have been destroyed during the load. Past this check,
    // using this is valid again until the next wait.
    if (!self || !c)
        co_return;
    if (!full) {
        showShellToast(this, c->detailError.value_or(QStringLiteral("历史版本内容加载失败")));
        co_return;
    }
    // The preview calls this through its controller. It restores the row's record, not the
    // detailed copy shown on the page, and it reports failures itself because the preview's dialog
    // is given no failure callback.
    std::function<QCoro::Task<bool>()> onRestore = [self, c, record]() -> QCoro::Task<bool> {
        if (!c)
            co_return false;
        const bool ok = co_await c->restoreHistoryRecord(record);
        if (!ok && self && self->isVisible() && c)
            showShellToast(self, c->restoreError.value_or(QStringLiteral("恢复失败")));
        co_return ok;
    };
    const ZorvNoteRecord shown = *full;
    // The builder owns copies of the record and the action, so it doesn't depend on this
    // coroutine's locals.
    std::function<QWidget *(QWidget *)> build = [shown, onRestore](QWidget *) -> QWidget * {
        auto *controller = new NoteHistoryPreviewController(shown, onRestore);
        auto *page = new NoteHistoryPreviewPage(controller);
        // The page needs the controller in its constructor, so the controller is created first and
        // tied to the page's lifetime afterwards.
        controller->setParent(page);
        return page;
    };
    // A true result means that the preview restored the record and popped itself. This page then
    // closes with true as well, so one restore in the preview leads back past both pages.
    const QVariant result = co_await Routes::of(this).pushPage(build);
    if (result.toBool() && self && self->isVisible()) {
        showShellToast(self, QStringLiteral("恢复成功"));
        self->close(true);
    }
}

// ---- preview controller ----

NoteHistoryPreviewController::NoteHistoryPreviewController(ZorvNoteRecord r, std::function<QCoro::Task<bool>()> restoreAction,
                                                           QObject *parent)
    : ui::MvcContextController(parent), record(std::move(r)), onRestore(std::move(restoreAction)) {}

// Covers a controller destroyed without onDispose(). After onDispose() the board is reset and the
// mind map pointers are null, so nothing is released twice.
NoteHistoryPreviewController::~NoteHistoryPreviewController() {
    if (drawboardController)
        drawboardController->dispose();
    disposeMindMap();
}

// The mind map controller goes first because it was given the focus object when constructed.
// Setting both pointers to null makes repeated calls harmless.
void NoteHistoryPreviewController::disposeMindMap() {
    delete mindMapController;
    mindMapController = nullptr;
    delete mindMapFocusNode;
    mindMapFocusNode = nullptr;
}

bool NoteHistoryPreviewController::isDrawBoard() const { return record.noteType && NoteTypeConverter::isDrawBoardNote(*record.noteType); }

bool NoteHistoryPreviewController::isMindMap() const { return record.noteType && NoteTypeConverter::isMindMapNote(*record.noteType); }

bool NoteHistoryPreviewController::isRichText() const { return isRichTextNoteTypeOrBlank(record.noteType); }

// Splits on commas, trims each part and drops blank ones: "a, ,b," gives "a" and "b". Missing tags
// give an empty list; duplicates are kept.
QStringList NoteHistoryPreviewController::tags() const {
    QStringList out;
    for (const QString &part : record.tags.value_or(QString()).split(u',')) {
        const QString t = part.trimmed();
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

void NoteHistoryPreviewController::updateViewIfAlive() {
    if (!isDisposed)
        updateView();
}

void NoteHistoryPreviewController::onInitState(QWidget *ctx, ui::MvcView *view) {
    ui::MvcContextController::onInitState(ctx, view);
    // Other kinds need no preparation: the page draws them directly from the record.
    if (!isDrawBoard() && !isMindMap())
        return;
    setIsLoading(true);
    // The number marks this round of loading. If it becomes 1 here and the page is disposed before
    // the timer fires, onDispose() makes it 2, and the callback holding 1 does nothing.
    const int generation = ++contentGeneration;
    QPointer<NoteHistoryPreviewController> self(this);
    // After the first frame.
    QTimer::singleShot(0, this, [self, generation] {
        if (self && !self->isDisposed && self->contentGeneration == generation)
            self->initContent(generation);
    });
}

// Drawboards are prepared synchronously; mind maps need a coroutine because they wait for the
// asset directory. Both finish by clearing the loading state and updating the view.
void NoteHistoryPreviewController::initContent(int generation) {
    contentError.reset();
    if (isDrawBoard())
        initDrawboardContent(generation);
    else
        fireAndForget(initMindMapContent(generation));
}

QCoro::Task<> NoteHistoryPreviewController::initMindMapContent(int generation) {
    QPointer<NoteHistoryPreviewController> self(this);
    // Tells whether this run may still touch the controller. The pointer is tested first, so the
    // members are read only while the object exists.
    auto current = [self, generation] { return self && !self->isDisposed && self->contentGeneration == generation; };
    mindmap::DMindMapController *controller = nullptr;
    QObject *focus = nullptr;
    try {
        const QString stored = record.noteContent.value_or(QString()).trimmed();
        // The bytes are kept in a local because the parser gets only a view of them; a temporary
        // would be gone too early.
        const QByteArray text = (stored.isEmpty() ? QStringLiteral("{}") : stored).toUtf8();
        // Content that is no mind-map document (an empty one too) throws here.
        std::shared_ptr<mindmap::MindDocument> document = mindmap::MindDocument::fromJsonText(std::string_view(text.constData(), text.size()));
        document->noteId = record.noteId;
        ZorvWebAssetsFileManager assets(SpaceUtil::getCurrentSpaceId());
        const QString rootDir = co_await assets.getRootDir();
        // Nothing has been allocated yet at this point, so leaving here has nothing to clean up.
        if (!current())
            co_return;
        // From here until they are stored in the members, the focus object and the controller
        // belong to this coroutine; the catch block deletes both if a step throws.
        focus = new QObject;
        // Copy does nothing and paste yields an empty node list, so neither operation exchanges
        // nodes with the rest of the program.
        mindmap::MindMapController::CopyFunction copy = [](mindmap::MindNodeList) -> QCoro::Task<> { co_return; };
        mindmap::MindMapController::PasteFunction paste = []() -> QCoro::Task<std::optional<mindmap::MindNodeList>> {
            co_return std::optional<mindmap::MindNodeList>(mindmap::MindNodeList{});
        };
        controller = new mindmap::DMindMapController(rootDir, focus, [] {}, copy, false, paste);
        controller->setContent(document, StoredMindMapStateHolder::instance(), true);
        // An earlier controller and focus object are released before their pointers are
        // overwritten. There is no wait since the last check, so self is still valid.
        self->disposeMindMap();
        self->mindMapController = controller;
        self->mindMapFocusNode = focus;
    } catch (...) {
        // Either pointer may still be null, depending on which step threw; deleting null has no
        // effect.
        delete controller;
        delete focus;
        const QString error = describeException(std::current_exception()).text;
        if (current())
            self->contentError = QStringLiteral("思维导图内容加载失败: ") + error;
        qWarning().noquote() << QStringLiteral("初始化思维导图内容失败: ") + error;
    }
    // Reached after success and after failure alike, so the spinner goes away in both cases;
    // contentError then decides between the error notice and the content.
    if (current()) {
        self->setIsLoading(false);
        self->updateView();
    }
}

void NoteHistoryPreviewController::initDrawboardContent(int generation) {
    std::shared_ptr<ZorvLineDrawboardPreviewController> board;
    try {
        board = std::make_shared<ZorvLineDrawboardPreviewController>(record.noteContent);
        // A board that failed or has nothing to draw is no error here: drawboardController stays
        // null, contentError stays unset, and the page falls back to the record's plain text. Only
        // an exception leads to the error notice.
        if (board->failed() || !board->hasRenderableContent()) {
            board->dispose();
        } else if (!isDisposed && contentGeneration == generation) {
            drawboardController = board;
        } else {
            board->dispose();
        }
    } catch (...) {
        const QString error = describeException(std::current_exception()).text;
        if (board)
            board->dispose();
        if (!isDisposed && contentGeneration == generation)
            contentError = QStringLiteral("画板内容加载失败: ") + error;
        qWarning().noquote() << QStringLiteral("初始化画板内容失败: ") + error;
    }
    if (!isDisposed && contentGeneration == generation) {
        setIsLoading(false);
        updateView();
    }
}

// The flag and the new generation come first, so pending work sees itself as outdated before the
// content is released. The base class is disposed of last.
void NoteHistoryPreviewController::onDispose() {
    isDisposed = true;
    ++contentGeneration;
    if (drawboardController) {
        drawboardController->dispose();
        drawboardController.reset();
    }
    disposeMindMap();
    ui::MvcContextController::onDispose();
}

// Refuses with false when disposed, already restoring or without an action. The flag is set before
// the first wait, so a second call during a restore is turned away.
QCoro::Task<bool> NoteHistoryPreviewController::restore() {
    if (isDisposed || isRestoring || !onRestore)
        co_return false;
    QPointer<NoteHistoryPreviewController> self(this);
    isRestoring = true;
    updateViewIfAlive();
    bool ok = false;
    try {
        // A copy in this frame: the page may go while the restore runs.
        const std::function<QCoro::Task<bool>()> action = onRestore;
        ok = co_await action();
    } catch (...) {
        // An exception from the action is logged and becomes false, so the dialog can treat it
        // like any other failed restore.
        qWarning().noquote() << QStringLiteral("恢复历史版本失败: ") + describeException(std::current_exception()).text;
        ok = false;
    }
    // The members may be touched only if the controller still exists, but the outcome lives in
    // this frame and is returned either way.
    if (self) {
        isRestoring = false;
        updateViewIfAlive();
    }
    co_return ok;
}

// ---- preview page ----

NoteHistoryPreviewPage::NoteHistoryPreviewPage(NoteHistoryPreviewController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("NoteHistoryPreviewPage"));
}

NoteHistoryPreviewController *NoteHistoryPreviewPage::previewController() const {
    return static_cast<NoteHistoryPreviewController *>(controller());
}

// Gives the text of the plain-text view or of a rich text notice; it is empty when no such label
// has been created.
QString NoteHistoryPreviewPage::contentText() const { return _contentLabel ? _contentLabel->text() : QString(); }

void NoteHistoryPreviewPage::makeFrame() {
    _made = true;
    QPointer<NoteHistoryPreviewPage> self(this);
    QVBoxLayout *column = taskPageFrame(this, &_appBar);
    QWidget *background = column->parentWidget();
    _appBar->title()->setText(QStringLiteral("历史版本预览"));
    const ColorScheme s = schemeOf(this);
    _action = new TaskPageButton(QStringLiteral("refresh-ccw"), QString(), taskIconButtonLook(schemeColor(s.primary), 40), [self] {
        if (self)
            fireAndForget(self->showRestoreDialog());
    }, _appBar);
    _action->setToolTip(QStringLiteral("恢复此版本"));
    _appBar->addAction(_action);
    _spinner = new ComposerProgressRing(32, 22, background);
    column->addWidget(_spinner, 1, Qt::AlignCenter);
    _errorText = new MobileKitText(QString(), MobileTextStyle::bodyMedium, false, MobileKitText::Role::error, 0, background);
    _errorBox = noteHistoryNotice(QStringLiteral("circle-x"), schemeColor(s.error, 0.5), _errorText, nullptr, background);
    column->addWidget(_errorBox, 1);
    _body = new QWidget(background);
    _bodyColumn = new QVBoxLayout(_body);
    _bodyColumn->setContentsMargins(12, 12, 12, 12);
    _bodyColumn->setSpacing(12);
    column->addWidget(_body, 1);
}

void NoteHistoryPreviewPage::build() {
    if (!_made)
        makeFrame();
    NoteHistoryPreviewController *c = previewController();
    if (!c)
        return;
    const ColorScheme s = schemeOf(this);
    _appBar->setColors(Qt::transparent, Qt::transparent, schemeColor(s.onSurface), schemeColor(s.onSurfaceVariant));
    // Refreshed on each build, so the button follows the updates that restore() requests at its
    // start and end.
    _action->setEnabled(!c->isRestoring);
    if (c->isLoading())
        _state = QStringLiteral("loading");
    else if (c->contentError)
        _state = QStringLiteral("error");
    else
        _state = QStringLiteral("content");
    _spinner->setVisible(_state == u"loading");
    _errorBox->setVisible(_state == u"error");
    _body->setVisible(_state == u"content");
    _errorText->setText(c->contentError.value_or(QString()));
    // The content is created once, on the first build that is neither loading nor failed. Later
    // builds, such as those around a restore, keep the drawn board, text or map as it is.
    if (_state == u"content" && !_built)
        rebuildContent();
}

void NoteHistoryPreviewPage::rebuildContent() {
    _built = true;
    NoteHistoryPreviewController *c = previewController();
    const ColorScheme s = schemeOf(this);
    // The card: title, time, tags.
    TaskCardBox *card = noteHistoryCard(this, _body);
    card->setObjectName(QStringLiteral("NoteHistoryPreviewCard"));
    auto *info = new QVBoxLayout(card);
    info->setContentsMargins(14, 12, 14, 12);
    info->setSpacing(12);
    info->addWidget(new MobileKitText(c->displayTitle(), MobileTextStyle::titleMedium, true, MobileKitText::Role::onSurface, 2, card));
    auto *timeRow = new QHBoxLayout;
    timeRow->setSpacing(4);
    timeRow->addWidget(mobileAdaptiveIcon(QStringLiteral("clock"), schemeColor(s.onSurfaceVariant), 13, card));
    timeRow->addWidget(new MobileKitText(c->updateTimeStr(), MobileTextStyle::caption, false, MobileKitText::Role::onSurfaceVariant, 1, card), 1);
    info->addLayout(timeRow);
    _tags = c->tags();
    if (!_tags.isEmpty()) {
        auto *flow = new TaskFlowBox(6, card);
        for (const QString &tag : std::as_const(_tags))
            flow->addItem(new TaskPill(QString(), tag, schemeColor(s.primaryContainer), schemeColor(s.primary), flow));
        info->addWidget(flow);
    }
    _bodyColumn->addWidget(card);

    // Shared by drawboards without a usable board and by kinds that have no renderer here. It
    // shows textContent, not noteContent, with a placeholder when that is missing or empty.
    auto plainText = [&]() -> QWidget * {
        _kind = QStringLiteral("text");
        auto *box = new TaskCardBox(schemeColor(s.surface, 0.7), Qt::transparent, 8, _body);
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(12, 12, 12, 12);
        const QString text = c->record.textContent.value_or(QString());
        _contentLabel = new MobileKitText(text.isEmpty() ? QStringLiteral("(无内容)") : text, MobileTextStyle::bodyMedium, false,
                                          MobileKitText::Role::onSurface, 0, box);
        column->addWidget(_contentLabel);
        column->addStretch(1);
        return box;
    };
    QWidget *content = nullptr;
    if (c->isDrawBoard()) {
        if (c->drawboardController) {
            _kind = QStringLiteral("drawboard");
            ZorvLineDrawboardPreview::Options options;
            options.showGrid = true;
            options.useSavedViewport = true;
            options.fitPadding = 48;
            auto *board = new ZorvLineDrawboardPreview(c->drawboardController, options, _body);
            // Mouse events pass through the board, so the drawing can't be moved or changed from
            // this preview.
            board->setAttribute(Qt::WA_TransparentForMouseEvents);
            content = board;
        } else {
            content = plainText();
        }
    } else if (c->isRichText()) {
        _kind = QStringLiteral("richText");
        ZorvRichTextDocumentPreviewConfig config;
        config.content = c->record.noteContent.value_or(QString());
        config.spaceId = SpaceUtil::getCurrentSpaceId();
        config.padding = QMarginsF(16, 16, 16, 16);
        config.textStyle.height = 1.55;
        config.theme = noteEditorTheme(this);
        QPointer<NoteHistoryPreviewPage> self(this);
        // The builder may run after this method has returned, so it records the label through a
        // checked pointer; contentText() can then report the notice.
        config.emptyBuilder = [self]() -> QWidget * {
            auto *t = new MobileKitText(QStringLiteral("此版本没有正文"), MobileTextStyle::bodyMedium, false,
                                        MobileKitText::Role::onSurfaceVariant, 1);
            t->setAlignment(Qt::AlignCenter);
            if (self)
                self->_contentLabel = t;
            return t;
        };
        // The parser's message is ignored in favour of a fixed one telling the user that the
        // version can still be restored although it can't be displayed.
        config.errorBuilder = [self](const QString &) -> QWidget * {
            auto *t = new MobileKitText(QStringLiteral("此版本的正文格式无法解析，原始版本仍可恢复。"), MobileTextStyle::bodyMedium,
                                        false, MobileKitText::Role::error, 0);
            t->setAlignment(Qt::AlignCenter);
            if (self)
                self->_contentLabel = t;
            return t;
        };
        content = new ZorvRichTextDocumentPreview(config, _body);
    } else if (c->isMindMap() && c->mindMapController) {
        _kind = QStringLiteral("mindMap");
        auto *map = new mindmap::MindMap(c->mindMapController, _body);
        map->setMindStyle(&mindmap::MindLevelStyle::instance());
        map->setTheme(noteMindCanvasTheme(this));
        // Keeps the map between 300 and 500 pixels high, whatever share of the column the stretch
        // below would give it.
        map->setMinimumHeight(300);
        map->setMaximumHeight(500);
        makeThinScrollBarsWithin(map);
        content = map;
    } else if (c->isMindMap()) {
        auto *waiting = new ComposerProgressRing(32, 22, _body);
        content = waiting;
    } else {
        content = plainText();
    }
    content->setObjectName(QStringLiteral("NoteHistoryPreviewContent"));
    _content = content;
    // The stretch gives the content the height left under the info card.
    _bodyColumn->addWidget(content, 1);
}

QCoro::Task<> NoteHistoryPreviewPage::showRestoreDialog() {
    QPointer<NoteHistoryPreviewPage> self(this);
    QPointer<NoteHistoryPreviewController> c = previewController();
    if (!c)
        co_return;
    const QString text = QStringLiteral("确定要恢复到 \"") + c->displayTitle() + QStringLiteral("\" 吗？\n当前版本将被覆盖。");
    // Goes through the controller's restore(), which keeps isRestoring up to date and so disables
    // the app bar button as well.
    std::function<QCoro::Task<bool>()> restore = [c]() -> QCoro::Task<bool> {
        if (!c)
            co_return false;
        const bool ok = co_await c->restore();
        co_return ok;
    };
    std::function<bool()> busy = [c] { return c && c->isRestoring; };
    // No failure callback is passed; the action supplied by the list page shows the message for a
    // restore that fails.
    const bool restored = co_await showNoteRestoreDialog(this, text, restore, busy, {});
    // The true result is what openPreview() on the list page waits for; it shows the success
    // toast, so none is shown here.
    if (restored && self && self->isVisible())
        Routes::of(self).pop(true);
}

// The result is true only if the list page was popped with true, which it does after a successful
// restore. Leaving without a result converts to false.
QCoro::Task<bool> openNoteHistoryListPage(QWidget *context, QString noteId) {
    std::function<QWidget *(QWidget *)> build = [noteId](QWidget *) -> QWidget * {
        auto *controller = new NoteHistoryController(noteId);
        auto *page = new NoteHistoryListPage(controller);
        controller->setParent(page);
        return page;
    };
    const QVariant result = co_await Routes::of(context).pushPage(build);
    co_return result.toBool();
}

// Lets note cards open the history through a function they hold, without knowing this page. The
// restore result is dropped on this path, and a repeated call simply sets the function again.
void installMobileNoteHistoryPages() {
    MobileNoteCard::historyPagePusher() = [](QWidget *context, const QString &noteUuid) {
        fireAndForget(openNoteHistoryListPage(context, noteUuid));
    };
}

} // namespace zorv
