// The operations of the phone note detail's action menu: copy and paste, exports, the board's
// PNG, task creation, the history page, share and the details dialog.
#include "features/note/mobile/detail/mobile_note_detail_controller.h"

#include "core/route/routes.h"
#include "features/task/service/task_service.h"
#include "features/note/mobile/history/note_history_controller.h"
#include "features/note/mobile/history/note_history_pages.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/dialog/mobile_dialog.h"
#include "kit/mobile/mobile_settings_style.h"
#include "parts/editor/drawboard/shared/zorv_line_drawboard_png_export.h"
#include "parts/editor/drawboard/zorv_draw_content_controller.h"
#include "parts/editor/provider/zorv_note_provider.h"
#include "parts/editor/richtext/rich_content_support.h"
#include "parts/editor/richtext/zorv_rich_content_controller.h"
#include "zorv_mindmap/controller/mind_map_controller.h"
#include "zorvline_client/records/task_records.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"
#include "zorv_ui/file_dialogs.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <stdexcept>

namespace zorv {

namespace {

// Raises the message as std::runtime_error, so a check that fails inside a try block ends in the
// same catch, log line and toast as a failure thrown from deeper down. exportAsPng uses it for a
// board that is not ready.
[[noreturn]] void failAction(const QString &message) { throw std::runtime_error(message.toStdString()); }

QString actionErrorText(std::exception_ptr error) { return describeException(error).text; }

// The save dialog exportAsPng falls back to when the controller has no saveFileDialog of its own.
// The rich text editor's saveFile hook goes first; without it the platform dialog is asked. The
// parameters are taken by value because a coroutine may outlive the caller's arguments.
QCoro::Task<std::optional<QString>> defaultSaveFile(QString fileName, QStringList extensions) {
    if (richContentControllerUi().saveFile)
        co_return co_await richContentControllerUi().saveFile(fileName, extensions);
    // The extensions come in bare: {"png"} becomes "*.png", and two of them are joined by a space
    // into one filter.
    QStringList patterns;
    for (const QString &e : extensions)
        patterns << QStringLiteral("*.") + e;
    const QString path = ui::saveFileName(nullptr, QString(), fileName, patterns.join(u' '));
    // An empty path is what a cancelled dialog gives back; it becomes nullopt, so the caller has
    // one way to see that nothing was chosen.
    co_return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

// "yyyy-MM-dd HH:mm:ss.SSS", three more digits for microseconds and a trailing "Z" in UTC.
QString detailTime(const Moment &time) { return time.toIso8601String().replace(u'T', u' '); }

QWidget *detailLine(const QString &text, QWidget *parent) {
    auto *label = new MobileKitText(text, MobileTextStyle::bodyMedium, false, MobileKitText::Role::onSurface, 0, parent);
    return label;
}

} // namespace

// Runs the operation a menu key stands for. The coroutine operations are awaited, so this task
// ends when the chosen action has ended; the link copy and the share are plain calls. A key that
// matches no branch does nothing.
QCoro::Task<> MobileNoteDetailController::onContentMenuSelect(QString key) {
    if (key == u"save")
        co_await saveNote();
    else if (key == u"copy_text")
        co_await copyAsText();
    else if (key == u"copy_rich")
        co_await copyAsRichText();
    else if (key == u"copy_markdown")
        co_await copyAsMarkdown();
    else if (key == u"copy_link")
        copyAsInternalLink();
    else if (key == u"paste_text")
        co_await pasteAsText();
    else if (key == u"paste_rich")
        co_await pasteAsRichText();
    else if (key == u"paste_markdown")
        co_await pasteAsMarkdown();
    else if (key == u"paste_html")
        co_await pasteAsHtml();
    else if (key == u"create_task")
        co_await createTaskFromContent();
    else if (key == u"history")
        co_await showHistoryPage();
    else if (key == u"share")
        shareNote();
    else if (key == u"export_png")
        co_await exportAsPng();
    else if (key == u"export_markdown")
        co_await exportAsMarkdown();
    else if (key == u"export_pdf")
        co_await exportAsPdf();
    else if (key == u"details")
        co_await showNoteDetails();
}

// Copy and paste act on rich text only.
QCoro::Task<> MobileNoteDetailController::copyAsText() {
    // The QPointer reads as null once the editor is deleted. A mind map, or a note whose editor is
    // not built yet, makes this a silent no-op, where the exports below answer with a toast. The
    // other copy and paste methods follow the same pattern.
    QPointer<ZorvRichContentController> rich = _rich;
    if (!isMindMap() && rich)
        co_await rich->copyAsText(context);
}
QCoro::Task<> MobileNoteDetailController::copyAsRichText() {
    QPointer<ZorvRichContentController> rich = _rich;
    if (!isMindMap() && rich)
        co_await rich->copyAsRichText(context);
}
QCoro::Task<> MobileNoteDetailController::copyAsMarkdown() {
    QPointer<ZorvRichContentController> rich = _rich;
    if (!isMindMap() && rich)
        co_await rich->copyAsMarkdown(context);
}
void MobileNoteDetailController::copyAsInternalLink() {
    if (isRichText() && !isMindMap())
        showToast(QStringLiteral("复制链接功能待实现"));
}
QCoro::Task<> MobileNoteDetailController::pasteAsText() {
    QPointer<ZorvRichContentController> rich = _rich;
    if (!isMindMap() && rich)
        co_await rich->pasteAsText();
}
QCoro::Task<> MobileNoteDetailController::pasteAsRichText() {
    QPointer<ZorvRichContentController> rich = _rich;
    if (!isMindMap() && rich)
        co_await rich->pasteAsRichText();
}
QCoro::Task<> MobileNoteDetailController::pasteAsMarkdown() {
    QPointer<ZorvRichContentController> rich = _rich;
    if (!isMindMap() && rich)
        co_await rich->pasteAsMarkdown();
}
QCoro::Task<> MobileNoteDetailController::pasteAsHtml() {
    QPointer<ZorvRichContentController> rich = _rich;
    if (!isMindMap() && rich)
        co_await rich->pasteAsHtml();
}

// Two gates come before the export: the kind of note, then the editor, each with its own toast.
// isRichText() also holds for a type that is neither mind map nor board, so a note of an unknown
// type passes the first gate.
QCoro::Task<> MobileNoteDetailController::exportAsMarkdown() {
    if (!isRichText() || isMindMap() || isDrawBoard()) {
        showToast(QStringLiteral("仅支持富文本笔记导出为 Markdown"));
        co_return;
    }
    QPointer<ZorvRichContentController> rich = _rich;
    // The kind can be right while the editor is still missing: loadNote sets the note first and
    // builds the editor as its last step.
    if (!rich) {
        showToast(QStringLiteral("编辑器未初始化"));
        co_return;
    }
    co_await rich->exportAsMarkdown(context);
}

// Same two gates as the Markdown export; the editor then does the work and gets the widget as its
// context.
QCoro::Task<> MobileNoteDetailController::exportAsPdf() {
    if (!isRichText() || isMindMap() || isDrawBoard()) {
        showToast(QStringLiteral("仅支持富文本笔记导出为 PDF"));
        co_return;
    }
    QPointer<ZorvRichContentController> rich = _rich;
    if (!rich) {
        showToast(QStringLiteral("编辑器未初始化"));
        co_return;
    }
    co_await rich->exportAsPdf(context);
}

// Takes one of three ways by the kind of note: a board is rendered and written to a file here, a
// mind map gets a toast, and a rich text note goes on to the export page with its id in the route.
// Without a note id nothing happens.
QCoro::Task<> MobileNoteDetailController::exportAsPng() {
    if (noteId.isEmpty())
        co_return;
    if (isDrawBoard()) {
        // Rendering and the file dialog both suspend, and the screen may close meanwhile; the
        // toasts at the end are shown through this guarded pointer.
        Self self(this);
        QPointer<ZorvDrawContentController> draw = _draw;
        try {
            if (!draw || !draw->canvasController())
                failAction(QStringLiteral("画板未初始化"));
            // A board with nothing drawn is an ordinary answer and not a failure, so it gets its
            // own toast and skips the log and the failure text of the catch.
            if (!draw->hasEffectiveContent()) {
                showToast(QStringLiteral("画布为空，无内容可导出"));
                co_return;
            }
            // Without a widget to ask, the picture is rendered at a ratio of 1.
            const double ratio = context ? context->devicePixelRatioF() : 1.0;
            const QByteArray png = co_await exportZorvLineDrawboardPng(*draw->canvasController(), draw->serializeDocument(), ratio);
            QString title;
            // Tested again because the board controller may have been deleted while the picture
            // was rendered; the title then stays empty and the default name below is used.
            if (draw) {
                // The title of the loaded content goes before the one in info. Both may be null,
                // and blanks at the ends are cut, so "  Plan " gives "Plan" and "   " counts as
                // untitled.
                if (auto *provider = dynamic_cast<ZorvNoteProvider *>(draw->noteProvider()))
                    title = (provider->content ? provider->content->title : provider->info.title).value_or(QString()).trimmed();
            }
            if (title.isEmpty())
                title = QStringLiteral("未命名笔记");
            const QString fileName = buildDrawboardPngFileName(title);
            std::function<QCoro::Task<std::optional<QString>>(QString, QStringList)> ask =
                saveFileDialog ? saveFileDialog : defaultSaveFile;
            const QStringList extensions{QStringLiteral("png")};
            const std::optional<QString> path = co_await ask(fileName, extensions);
            // A cancelled dialog ends the export quietly, with neither a success nor a failure
            // toast.
            if (!path || path->isEmpty())
                co_return;
            QFile file(*path);
            // Three checks, because each can fail alone: opening, a write that takes fewer bytes
            // than given (or returns -1), and the flush. QFile buffers its writes, so a full disk
            // may show up no earlier than the flush.
            if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.flush())
                throw std::runtime_error(QStringLiteral("无法写入文件 %1").arg(*path).toStdString());
            file.close();
            if (self)
                self->showToast(QStringLiteral("导出成功：") + *path);
        } catch (...) {
            // The log line is written even when the screen has gone; the toast needs the
            // controller.
            const QString error = actionErrorText(std::current_exception());
            LogUtil::print(QStringLiteral("导出画板PNG失败: ") + error);
            if (self)
                self->showToast(QStringLiteral("导出失败：") + error);
        }
        // A board is finished here, whatever came of it, and must not run on into the route for
        // rich text notes.
        co_return;
    }
    if (isMindMap()) {
        if (_mindMap)
            showToast(QStringLiteral("思维导图导出功能开发中"));
        else
            showToast(QStringLiteral("思维导图未初始化"));
        co_return;
    }
    // Not awaited, so the menu action is over once the page is pushed and does not last as long as
    // that page is open.
    if (context)
        fireAndForget(Routes::of(context).push(QStringLiteral("/mobile/note/export/") + noteId));
}

void MobileNoteDetailController::shareNote() {
    if (!noteId.isEmpty() && context)
        fireAndForget(Routes::of(context).push(QStringLiteral("/mobile/note/share/") + noteId));
}

// Turns a note's content into a task and offers to open it. Boards are left out. The local
// shared_ptr keeps the provider alive through the await, even if a reload replaces the
// controller's own.
QCoro::Task<> MobileNoteDetailController::createTaskFromContent() {
    std::shared_ptr<ZorvNoteProvider> provider = _noteProvider;
    if (!provider || isDrawBoard())
        co_return;
    Self self(this);
    try {
        std::shared_ptr<const NoteTaskOutline> outline;
        // The outline stays null when there is no rich text editor, as with a mind map; the mind
        // map controller then supplies the content.
        if (_rich && _rich->outlineController())
            outline = noteTaskOutlineOf(*_rich->outlineController());
        // createTaskFromContent is handed the bare pointer, so this copy holds the mind map until
        // the call returns; a reload may reset _mindMap in between.
        std::shared_ptr<mindmap::DMindMapController> mind = isMindMap() ? _mindMap : nullptr;
        const std::optional<ZorvTask> task = co_await provider->createTaskFromContent(mind.get(), outline, taskService());
        // No task means no dialog and no toast. A task that was created stays created when the
        // screen has closed; the dialog is just not shown.
        if (task && self && self->isShown())
            co_await self->showTaskCreatedDialog(*task);
    } catch (...) {
        if (self)
            self->showToast(QStringLiteral("创建任务失败: ") + actionErrorText(std::current_exception()));
    }
}

// Tells that the task exists and opens it on request. The coroutine ends once the card is closed;
// the value given to closeDesktopDialog, true from the open button and false from cancel, comes
// back as the card's result.
QCoro::Task<> MobileNoteDetailController::showTaskCreatedDialog(ZorvTask task) {
    QPointer<QWidget> where = context;
    if (!where)
        co_return;
    auto *message = new MobileKitText(QStringLiteral("任务 \"") + task.name.value_or(QString()) +
                                          QStringLiteral("\" 已成功创建。是否打开任务？"),
                                      MobileTextStyle::bodyMedium, false, MobileKitText::Role::onSurface, 0);
    auto *cancel = new DesktopButton({.label = QStringLiteral("取消"),
                                      .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::secondaryButtonStyle(t); }});
    auto *openTask = new DesktopButton({.label = QStringLiteral("打开任务"),
                                    .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryButtonStyle(t); }});
    // Each handler needs its own button to name the dialog it closes, and that button exists
    // before its handler is set. QPointer keeps a late press from reaching a deleted button.
    QPointer<DesktopButton> cancelButton = cancel, openButton = openTask;
    cancel->setOnPressed([cancelButton] {
        if (cancelButton)
            closeDesktopDialog(cancelButton, false);
    });
    openTask->setOnPressed([openButton] {
        if (openButton)
            closeDesktopDialog(openButton, true);
    });
    auto *card = new MobileAlertCard(QStringLiteral("任务创建成功"), message, {cancel, openTask});
    const QVariant chosen = co_await MobileDialog::showCard(where, card);
    // An invalid QVariant converts to false, so a card closed without a choice counts as a cancel.
    // The widget is tested again, since it may have been destroyed while the card was open.
    if (chosen.toBool() && where)
        fireAndForget(Routes::of(where).push(QStringLiteral("/mobile/task/detail/") + task.uuid));
}

// Saves what is unsaved, opens the history list for the note and refreshes this screen if the page
// reports true.
QCoro::Task<> MobileNoteDetailController::showHistoryPage() {
    if (!note || note->uuid.isEmpty() || !context)
        co_return;
    Self self(this);
    // Saved first, so that the history opens on the stored state of the note. A failed save has
    // shown its own toast inside saveNote and does not keep the page from opening.
    if (isCache()) {
        co_await saveNote();
        if (!self || !self->isShown())
            co_return;
    }
    // The builder gets a copy of the id and nothing of this controller, so it does not matter when
    // the route calls it.
    const QString uuid = note->uuid;
    std::function<QWidget *(QWidget *)> build = [uuid](QWidget *) -> QWidget * {
        auto *controller = new NoteHistoryController(uuid);
        auto *page = new NoteHistoryListPage(controller);
        // With the page as its parent, the history controller is deleted together with the page.
        controller->setParent(page);
        return page;
    };
    const QVariant result = co_await Routes::of(context).pushPage(std::move(build));
    // The type is tested before the value because QVariant also turns non-zero numbers and many
    // strings into true; a real bool is asked for here.
    if (self && self->isShown() && result.typeId() == QMetaType::Bool && result.toBool())
        self->updateView();
}

// Builds the details card from a copy of the note: title, UUID with a copy button, times and, for
// rich text, the character count.
QCoro::Task<> MobileNoteDetailController::showNoteDetails() {
    if (!note || !context)
        co_return;
    QPointer<QWidget> where = context;
    const ZorvNote shown = *note;
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const QString title = shown.title.value_or(QString());
    column->addWidget(detailLine(QStringLiteral("标题: ") + (title.isEmpty() ? QStringLiteral("未命名") : title), content));
    auto *uuidRow = new QHBoxLayout;
    uuidRow->addWidget(detailLine(QStringLiteral("UUID: "), content));
    auto *uuid = new QLabel(shown.uuid, content);
    uuid->setTextInteractionFlags(Qt::TextSelectableByMouse);
    uuid->setWordWrap(true);
    // Stretch 1 gives the id the free width of the row, where it wraps, and leaves the copy button
    // at its own size.
    uuidRow->addWidget(uuid, 1);
    const QString id = shown.uuid;
    Self self(this);
    // The id is captured by value, so copying works without the controller; only the toast needs
    // it.
    auto *copy = new DesktopButton({.icon = QStringLiteral("copy"),
                                    .tooltip = QStringLiteral("复制"),
                                    .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t); },
                                    .onPressed = [self, id] {
                                        QGuiApplication::clipboard()->setText(id);
                                        if (self)
                                            self->showToast(QStringLiteral("UUID已复制"));
                                    }});
    uuidRow->addWidget(copy);
    column->addLayout(uuidRow);
    // A time the note does not have gets no line at all.
    if (shown.createTime)
        column->addWidget(detailLine(QStringLiteral("创建时间: ") + detailTime(*shown.createTime), content));
    if (shown.updateTime)
        column->addWidget(detailLine(QStringLiteral("更新时间: ") + detailTime(*shown.updateTime), content));
    // Counted by the editor, so it reads 0 while no editor is there.
    if (isRichText() && !isMindMap() && !isDrawBoard())
        column->addWidget(detailLine(QStringLiteral("字数: ") + QString::number(_rich ? _rich->richTextLength() : 0), content));
    auto *close = new DesktopButton({.label = QStringLiteral("关闭"),
                                     .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::secondaryButtonStyle(t); }});
    QPointer<DesktopButton> closeButton = close;
    close->setOnPressed([closeButton] {
        if (closeButton)
            closeDesktopDialog(closeButton);
    });
    auto *card = new MobileAlertCard(QStringLiteral("笔记详情"), content, {close});
    co_await MobileDialog::showCard(where, card);
}

} // namespace zorv
