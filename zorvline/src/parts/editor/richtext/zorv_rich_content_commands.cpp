// The user commands of an open rich-text note: copy, paste, image insertion, export,
// conversion to a mind map, task creation, the phone find panel, undo and redo, the
// toolbar mode, title and tags.
#include "parts/editor/richtext/zorv_rich_content_controller.h"
#include "zorvline_shared/error_report.h"

#include "core/navigation/navigation_helper.h"
#include "features/files/service/file/web_assets_file_manager.h"
#include "features/note/service/note_tab_service.h"
#include "features/note/service/note_type_converter.h"
#include "features/note/service/pdf_export_utils.h"
#include "features/note/ui/detail/pdf/export_pdf_dialog.h"
#include "features/note/desktop/detail/png/rich_text_export_image_preview.h"
#include "features/note/ui/export/note_markdown_export.h"
#include "parts/editor/provider/note_item_provider.h"
#include "parts/editor/provider/note_task_outline.h"
#include "parts/editor/richtext/rich_content_support.h"
#include "parts/editor/richtext/rich_text_toast.h"
#include "parts/editor/richtext/zorv_legacy_rich_text_bridge.h"
#include "parts/editor/richtext/zorv_line_media_space_folders.h"
#include "parts/editor/richtext/zorv_line_rich_text_asset_adapter.h"
#include "parts/editor/richtext/zorv_line_rich_text_external_image_store.h"
#include "parts/editor/richtext/zorv_line_rich_text_media_resolver.h"
#include "parts/editor/richtext/zorvline_richtext_assets.h"
#include "parts/editor/widget/outline_controller.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/codec/html_codec.h"
#include "zorv_richtext/codec/rich_text_json_codec.h"
#include "zorv_richtext/controller/clipboard_service.h"
#include "zorv_richtext/controller/zorv_find_replace_controller.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/input/external_image_clipboard_reader.h"
#include "zorv_richtext/input/rich_clipboard_adapter.h"
#include "zorv_richtext/integration/zorv_editor_bootstrap.h"
#include "zorvline_client/records/task_records.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_local/storage_failure.h"

#include <QClipboard>
#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>

#include <QCoro/QCoroSignal>

namespace zorv {

// ------------------------------------------------------------------ dialogs and messages

namespace {

// Opens the box without blocking and waits for its finished signal, so the event loop keeps
// running meanwhile. Yields true only for the confirm button; cancel, Escape or a box that is gone
// count as a refusal.
QCoro::Task<bool> richContentConfirm(QWidget *context, QString title, QString text, QString cancel, QString confirm) {
    // The box is a child of the window and dies with it, so it is held in a QPointer and tested
    // again after the wait.
    QPointer<QMessageBox> box = new QMessageBox(context ? context->window() : nullptr);
    box->setWindowTitle(title);
    box->setText(text);
    QPushButton *cancelButton = box->addButton(cancel, QMessageBox::RejectRole);
    QPushButton *confirmButton = box->addButton(confirm, QMessageBox::AcceptRole);
    Q_UNUSED(cancelButton);
    box->open();
    co_await qCoro(box.data(), &QMessageBox::finished);
    // Compares buttons, not the result code, because the code of a box with custom buttons is not
    // a plain accept or reject.
    const bool confirmed = box && box->clickedButton() == confirmButton;
    if (box)
        box->deleteLater();
    co_return confirmed;
}

// Takes the task by value, because the coroutine outlives the caller's expression. Name and uuid
// are copied before the wait, and a task without a name shows as an empty one.
QCoro::Task<> richContentTaskCreated(QWidget *context, ZorvTask task) {
    const QString name = task.name.value_or(QString());
    const QString uuid = task.uuid;
    // Guards the widget across the wait: navigation needs a live context, and the user may close
    // the page while the box is still open.
    QPointer<QWidget> where(context);
    QPointer<QMessageBox> box = new QMessageBox(context ? context->window() : nullptr);
    box->setWindowTitle(QStringLiteral("任务创建成功"));
    box->setText(QStringLiteral("任务 \"") + name + QStringLiteral("\" 已成功创建。是否打开任务？"));
    box->addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    QPushButton *open = box->addButton(QStringLiteral("打开任务"), QMessageBox::AcceptRole);
    box->open();
    co_await qCoro(box.data(), &QMessageBox::finished);
    const bool opening = box && box->clickedButton() == open;
    if (box)
        box->deleteLater();
    if (opening && where)
        NavigationHelper::navigateToTaskDetail(where, uuid);
}

// Builds a fresh set of the real dialogs and savers. It is used for the first fill of the storage
// and to fill gaps in a replacement set.
RichContentControllerUi defaultRichContentUi() {
    RichContentControllerUi ui;
    ui.toast = [](const QString &text, QWidget *context) { showRichTextToast(text, context); };
    ui.confirm = richContentConfirm;
    ui.showTaskCreated = richContentTaskCreated;
    ui.saveFile = [](QString fileName, QStringList extensions) {
        return PdfExportUtils::fileSaver()(std::move(fileName), std::move(extensions));
    };
    // This lambda is no coroutine itself: it hands over the dialog's task, so the moved request
    // parts belong to the called function and nothing here has to outlive the call.
    ui.exportPdf = [](QWidget *context, RichContentPdfExport request) -> QCoro::Task<> {
        return showExportPdfDialog(context, ExportPdfController::richTextBlocks(request.blocks),
                                   std::move(request.fileName), std::move(request.title),
                                   std::move(request.imageResolver));
    };
    ui.exportImagePreview = [](QWidget *context,
                               RichContentImageExport request) -> QCoro::Task<std::optional<QByteArray>> {
        // Shared with the save callback, which may be kept by the preview longer than this frame.
        // It stays empty unless the callback runs, so closing the preview without saving answers
        // nullopt and exportAsPng stops there.
        auto png = std::make_shared<std::optional<QByteArray>>();
        std::vector<NoteExportBlock> blocks(request.blocks.begin(), request.blocks.end());
        RichTextExportImagePreview::OnSave onSave = [png](QByteArray bytes) { *png = std::move(bytes); };
        co_await RichTextExportImagePreview::show(std::move(blocks), context, onSave, request.mediaResolver,
                                                  request.title);
        std::optional<QByteArray> answer = *png;
        co_return answer;
    };
    return ui;
}

// The static inside the function is built on first use, so the order in which static objects of
// other units are initialised does not matter.
RichContentControllerUi &richContentUiStorage() {
    static RichContentControllerUi ui = defaultRichContentUi();
    return ui;
}

} // namespace

// Each empty callback is replaced by its default, so the commands can call any of them without a
// test. Passing a default-constructed set restores the normal dialogs; setting only confirm keeps
// the other five as they are by default.
void setRichContentControllerUi(RichContentControllerUi ui) {
    const RichContentControllerUi defaults = defaultRichContentUi();
    if (!ui.toast)
        ui.toast = defaults.toast;
    if (!ui.confirm)
        ui.confirm = defaults.confirm;
    if (!ui.showTaskCreated)
        ui.showTaskCreated = defaults.showTaskCreated;
    if (!ui.saveFile)
        ui.saveFile = defaults.saveFile;
    if (!ui.exportPdf)
        ui.exportPdf = defaults.exportPdf;
    if (!ui.exportImagePreview)
        ui.exportImagePreview = defaults.exportImagePreview;
    // Stored in one go after all gaps are filled. A reference from richContentControllerUi() stays
    // valid, but shows the new callbacks from here on.
    richContentUiStorage() = std::move(ui);
}

const RichContentControllerUi &richContentControllerUi() { return richContentUiStorage(); }

// Writes all or nothing: QSaveFile fills a temporary file and puts it in place of the target on
// commit. Every throw before that leaves an existing file at the path as it was.
void writeExportFile(const QString &path, const QByteArray &bytes) {
    QSaveFile file(path);
    // Unbuffered: a short write shows at once (a buffered flush lets a partial one pass).
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw std::runtime_error(file.errorString().toStdString());
    // A result below the size counts as a failure, as does -1. With 10 bytes to write and 4
    // written, the function throws and the 4 bytes are discarded with the temporary file.
    const qint64 written = file.write(bytes);
    if (written != bytes.size()) {
        // Read at once, before another call can change errno. The file's own error text stands in
        // when errno is 0.
        const int code = errno;
        throw std::runtime_error(code != 0 ? std::strerror(code) : file.errorString().toStdString());
    }
    // Needed for the file to appear at all: without commit the destructor throws the temporary
    // file away.
    if (!file.commit())
        throw std::runtime_error(file.errorString().toStdString());
}

// Awaits a save and turns its exception into a log line and a toast. The exception ends here, so
// whoever awaits this task sees a normal end even when the save failed.
QCoro::Task<> runUserSave(QCoro::Task<> save, QPointer<QWidget> where) {
    try {
        co_await std::move(save);
    } catch (...) {
        // The cause in the user's words; the store's own text goes to the log.
        const std::exception_ptr failure = std::current_exception();
        // Two texts on purpose: the log gets the full description for diagnosis, the toast gets
        // the wording meant for the user.
        LogUtil::print(QStringLiteral("保存失败：") + describeException(failure).text);
        const QString text = QStringLiteral("保存失败：") + failureTextForUser(failure);
        if (where && richContentControllerUi().toast)
            richContentControllerUi().toast(text, where);
    }
}

// Callers pass the QPointer they took before their waits. It reads as null once the widget is
// destroyed, so the message is dropped.
void ZorvRichContentController::toast(QWidget *context, const QString &text) const {
    if (!context)
        return; // the view that issued the command is gone
    richContentControllerUi().toast(text, context);
}

// ------------------------------------------------------------------ paths

bool ZorvRichContentController::hasRichPath() const { return _bootstrap && !_loadError; }

// False while no editor is loaded, so callers need no separate test for the bootstrap.
bool ZorvRichContentController::hasEditPermission() const { return _bootstrap && _bootstrap->controller().canEdit(); }

// Finds a bridge for commands that run without the rich editor. The open one is preferred;
// otherwise a new one is put into the caller's `temporary`, which owns it, so the returned pointer
// is valid only as long as that variable. May return null.
ZorvLegacyRichTextBridge *ZorvRichContentController::legacyCommandController(
    QWidget *context, std::unique_ptr<ZorvLegacyRichTextBridge> &temporary) {
    ZorvLegacyRichTextBridge *bridge = _legacyBridge.get();
    if (!bridge) {
        temporary = createEditController();
        bridge = temporary.get();
    }
    // A bridge made just now, or one not shown yet, may have no tree, and the commands work on the
    // tree. One that is already built is left alone, so its state is kept.
    if (bridge && !bridge->isTreeBuilt())
        bridge->buildTree(context);
    return bridge;
}

// ------------------------------------------------------------------ copy

QCoro::Task<> ZorvRichContentController::copyAsMarkdown(QWidget *context) {
    // Same pattern in the copy commands: the rich editor serves the request when it loaded without
    // error, else the legacy bridge does, with a temporary one living until the end of the
    // function.
    if (hasRichPath()) {
        richtext::RichClipboardAdapter clipboard;
        co_await clipboard.writePlainText(_bootstrap->controller().toMarkdown());
        co_return;
    }
    std::unique_ptr<ZorvLegacyRichTextBridge> temporary;
    if (ZorvLegacyRichTextBridge *bridge = legacyCommandController(context, temporary))
        bridge->copyAsMarkdown();
}

QCoro::Task<> ZorvRichContentController::copyAsText(QWidget *context) {
    if (hasRichPath()) {
        richtext::RichClipboardAdapter clipboard;
        co_await clipboard.writePlainText(_bootstrap->controller().toPlainText());
        co_return;
    }
    std::unique_ptr<ZorvLegacyRichTextBridge> temporary;
    if (ZorvLegacyRichTextBridge *bridge = legacyCommandController(context, temporary))
        bridge->copyAllAsText();
}

// Copies the selection when there is one, else the whole document. A collapsed selection is only a
// caret and counts as none.
QCoro::Task<> ZorvRichContentController::copyAsRichText(QWidget *context) {
    if (hasRichPath()) {
        const richtext::ZorvRichTextController &editor = _bootstrap->controller();
        std::optional<richtext::ClipboardCopyPayload> payload;
        const std::optional<richtext::DocumentSelection> &selection = editor.selection();
        if (selection && !selection->isCollapsed())
            payload = editor.copySelectionPayload();
        // Also reached when the editor has a real selection but gives no payload for it, so the
        // dereference below always has a value.
        if (!payload)
            payload = buildFullRichTextClipboardPayload(editor);
        richtext::RichClipboardAdapter clipboard(std::make_shared<richtext::DefaultExternalImageClipboardReader>());
        co_await clipboard.writeCopyPayload(std::move(*payload));
        co_return;
    }
    std::unique_ptr<ZorvLegacyRichTextBridge> temporary;
    if (ZorvLegacyRichTextBridge *bridge = legacyCommandController(context, temporary))
        bridge->copyAllAsRichText();
}

// Puts the document into three forms at once: the editor's own JSON, HTML for other programs and
// plain text. A target picks the richest form it understands.
richtext::ClipboardCopyPayload ZorvRichContentController::buildFullRichTextClipboardPayload(
    const richtext::ZorvRichTextController &editor) {
    const richtext::DocumentPtr document = editor.document();
    const QString plain = editor.toPlainText();
    // The JSON is joined by hand from blocks that are already encoded, which avoids parsing them
    // again. Two blocks A and B give {"type":"blocks","blocks":[A,B],"plain":"..."}; an empty
    // document gives an empty array.
    std::string json = R"({"type":"blocks","blocks":[)";
    bool first = true;
    document->forEachBlock([&](int, const richtext::BlockPtr &block) {
        // The comma goes before every block but the first, so no trailing comma can appear, which
        // JSON would reject.
        if (!first)
            json += ',';
        first = false;
        json += richtext::RichTextJsonCodec::encodeBlockUtf8(*block);
    });
    json += R"(],"plain":)";
    // The text goes through dump, which adds the quotes and escapes; quotes or line breaks in the
    // note would otherwise break the JSON.
    json += Json(plain).dump();
    json += '}';
    richtext::ClipboardCopyPayload payload;
    // The prefix stands alone on the first line, followed by the JSON. pasteAsRichText looks for
    // exactly this prefix and line break in plain text, so both places must change together.
    payload.zorvRichText =
        QString::fromLatin1(richtext::kZorvClipboardPrefix) + u'\n' + QString::fromStdString(json);
    payload.html = richtext::HtmlCodec::encode(*document);
    payload.plainText = plain;
    return payload;
}

// ------------------------------------------------------------------ paste

namespace {

// Folds the cases of no clipboard, no text/plain format and empty text into nullopt, so a caller
// has one test before it changes the document.
std::optional<QString> richContentClipboardPlainText() {
    const QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return std::nullopt;
    const QMimeData *data = clipboard->mimeData();
    if (!data || !data->hasFormat(QStringLiteral("text/plain")))
        return std::nullopt;
    const QString text = data->text();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}
} // namespace

// The clipboard's plain text handed to one reader of the editor, when it is still the one
// the command started with.
void ZorvRichContentController::pasteClipboardTextAs(void (richtext::ZorvRichTextController::*paste)(const QString &)) {
    // Callers check hasRichPath() first, so there is an editor at this point. The pointer is kept
    // only to compare it after the clipboard was read.
    richtext::ZorvRichTextController *editor = richTextController();
    const std::optional<QString> text = richContentClipboardPlainText();
    if (!text || richTextController() != editor || _loadError)
        return;
    (editor->*paste)(*text);
}

QCoro::Task<> ZorvRichContentController::pasteAsHtml() {
    // Without the rich path only an open legacy bridge takes the paste. No temporary one is made,
    // since text pasted into a bridge that is then destroyed would not reach the open note.
    if (hasRichPath())
        pasteClipboardTextAs(&richtext::ZorvRichTextController::pasteHtml);
    else if (_legacyBridge)
        _legacyBridge->pasteAsHtml();
    // Makes the function a coroutine, which it must be to return a Task without building one by
    // hand; nothing is awaited here.
    co_return;
}

QCoro::Task<> ZorvRichContentController::pasteAsMarkdown() {
    if (hasRichPath())
        pasteClipboardTextAs(&richtext::ZorvRichTextController::pasteMarkdown);
    else if (_legacyBridge)
        _legacyBridge->pasteAsMarkdown();
    co_return;
}

QCoro::Task<> ZorvRichContentController::pasteAsText() {
    if (hasRichPath()) {
        pasteClipboardTextAs(&richtext::ZorvRichTextController::pasteText);
        co_return;
    }
    std::unique_ptr<ZorvLegacyRichTextBridge> temporary;
    if (ZorvLegacyRichTextBridge *bridge = legacyCommandController(context, temporary))
        bridge->pasteAsText();
}

// Tries the clipboard forms from richest to plainest and uses the first that fits: own payload,
// own payload carried as plain text, images, HTML, Markdown, plain text.
QCoro::Task<> ZorvRichContentController::pasteAsRichText() {
    if (!hasRichPath()) {
        if (_legacyBridge)
            _legacyBridge->paste();
        co_return;
    }
    // The reading and the image work suspend, and the note can be closed or reloaded in between.
    // Controller and editor are remembered here and checked after each of these waits.
    QPointer<ZorvRichContentController> self(this);
    richtext::ZorvRichTextController *editor = richTextController();
    richtext::RichClipboardAdapter clipboard(std::make_shared<richtext::DefaultExternalImageClipboardReader>());
    const richtext::RichClipboardSnapshot snapshot = co_await clipboard.read(true);
    // Tests self first, because the members may be read only while the controller lives. A
    // different editor or a load error also ends the paste, so the content never lands in a
    // document the user did not paste into.
    auto stillSame = [&] { return self && self->richTextController() == editor && !self->_loadError; };
    if (!stillSame())
        co_return;
    // The own format keeps blocks and styles, so it wins over HTML and images that were copied
    // along with it.
    if (const std::optional<QString> payload = snapshot.zorvRichTextForPaste()) {
        editor->pasteText(*payload);
        co_return;
    }
    // Empty text is treated as no text, so the last branch below does not paste an empty string.
    std::optional<QString> plain = snapshot.plainText;
    if (plain && plain->isEmpty())
        plain.reset();
    // Covers a clipboard that passed on only the plain text, with the payload inside it. It must
    // come before the other forms, or the raw JSON could end up in the note as text.
    if (plain && plain->startsWith(QString::fromLatin1(richtext::kZorvClipboardPrefix) + u'\n')) {
        editor->pasteText(*plain);
        co_return;
    }
    std::vector<richtext::ExternalImageBlockDescription> prepared;
    // Without an image store the pictures are passed over and the paste goes on with HTML,
    // Markdown or plain text.
    if (!snapshot.images.empty() && _assetAdapter && _assetAdapter->externalImageStore()) {
        // The shared pointer keeps the store alive while images are prepared, even if the
        // controller goes away; the loop itself touches no member.
        std::shared_ptr<ZorvLineRichTextExternalImageStore> store = _assetAdapter->externalImageStore();
        for (const richtext::ExternalImageInput &input : snapshot.images) {
            // The try is inside the loop so that one bad image does not cost the others: of three
            // images with a failing second, the first and third are inserted in their order.
            try {
                const richtext::ExternalImageStoreResult result = co_await store->prepare(input);
                if (result.description)
                    prepared.push_back(*result.description);
            } catch (...) {
                // an image that cannot be prepared is skipped
            }
        }
    }
    // Checked again because preparing images suspends, once per image. Nothing has changed in the
    // document up to here, so leaving is without effect.
    if (!stillSame())
        co_return;
    // Exactly one form is inserted. When at least one image was prepared the HTML is ignored, even
    // if the insertion is then refused; when none was, the text forms get their turn.
    if (!prepared.empty()) {
        co_await insertPreparedRichTextImages(std::move(prepared));
    } else if (snapshot.html && !snapshot.html->isEmpty()) {
        editor->pasteHtml(*snapshot.html);
    } else if (snapshot.markdown && !snapshot.markdown->isEmpty()) {
        editor->pasteMarkdown(*snapshot.markdown);
    } else if (plain) {
        editor->pasteText(*plain);
    }
}

// ------------------------------------------------------------------ images

QCoro::Task<bool> ZorvRichContentController::insertPreparedRichTextImages(
    std::vector<richtext::ExternalImageBlockDescription> images) {
    // An empty list, no loaded editor or a read-only note gives false with the document unchanged.
    // The permission is asked here because this function can also be reached without
    // pasteAsRichText.
    if (images.empty() || !_bootstrap || _loadError || !hasEditPermission())
        co_return false;
    const richtext::ExternalImagePasteResult result = _bootstrap->controller().pasteExternalImages(images);
    if (result.status != richtext::ExternalImagePasteStatus::inserted)
        co_return false;
    requestRichTextFocus();
    // Marked before the save starts, so the change counts as unsaved while the wait is on.
    _richTextDirty = true;
    QPointer<ZorvRichContentController> self(this);
    try {
        co_await persistRichTextCache();
    } catch (...) {
        LogUtil::print(QStringLiteral("富文本图片插入后缓存保存失败: ") + richContentErrorText(std::current_exception()));
        // The pictures are already in the document, so a failed save does not undo them. The note
        // is marked as unsaved again, and the view is updated, but only if the controller survived
        // the wait.
        if (self) {
            self->_richTextDirty = true;
            self->updateView();
        }
    }
    // True means the pictures were inserted, not that they were saved: a failed cache save also
    // ends here.
    co_return true;
}

// Wraps the single image into a list, so permission, focus and saving follow the same path as for
// several.
QCoro::Task<bool> ZorvRichContentController::insertPreparedRichTextImage(richtext::ExternalImageBlockDescription image) {
    std::vector<richtext::ExternalImageBlockDescription> images;
    images.push_back(std::move(image));
    co_return co_await insertPreparedRichTextImages(std::move(images));
}

// ------------------------------------------------------------------ export

QCoro::Task<> ZorvRichContentController::exportAsMarkdown(QWidget *contextWidget) {
    QPointer<QWidget> where(contextWidget);
    try {
        QString markdown;
        if (hasRichPath()) {
            // The title heads the file and the pictures are written beside it.
            QPointer<ZorvRichContentController> self(this);
            // The export may ask for images long after this point, so the resolver holds a
            // QPointer and answers nullopt once the controller is gone, instead of using a dead
            // object.
            ExportPdfImageResolver resolver =
                [self](std::shared_ptr<const richtext::ImageBlockNode> block) -> QCoro::Task<std::optional<QString>> {
                if (!self)
                    co_return std::nullopt;
                co_return co_await self->resolveExportImageSource(std::move(block));
            };
            // Made before the save dialog opens, with the document, title and space taken now, so
            // the writing after the dialog needs nothing more from the controller except image
            // sources.
            NoteMarkdownExport exported(_bootstrap->controller().document(), noteTitle(), std::move(resolver),
                                        _provider->spaceId());
            // A blank note ends here, before the user is asked for a file name.
            if (exported.isBlank())
                co_return;
            const QString fileName = noteTitle() + QStringLiteral(".md");
            const QStringList extensions{QStringLiteral("md")};
            // nullopt means no path was chosen; the export then ends without a message.
            const std::optional<QString> path = co_await richContentControllerUi().saveFile(fileName, extensions);
            if (!path)
                co_return;
            co_await exported.write(*path);
            // The controller may have been closed during the dialog or the writing. The file is
            // then still written, only the message is left out.
            if (self)
                self->toast(where, QStringLiteral("导出成功：") + *path);
            co_return;
        } else {
            std::unique_ptr<ZorvLegacyRichTextBridge> temporary;
            ZorvLegacyRichTextBridge *bridge = legacyCommandController(contextWidget, temporary);
            if (!bridge)
                co_return;
            // The text is copied out here, so a temporary bridge can be destroyed at the end of
            // this block, before the dialog opens.
            markdown = bridge->exportMarkdown();
            if (markdown.isEmpty())
                co_return;
        }
        const QString fileName = noteTitle() + QStringLiteral(".md");
        const QStringList extensions{QStringLiteral("md")};
        const std::optional<QString> path = co_await richContentControllerUi().saveFile(fileName, extensions);
        if (!path)
            co_return;
        writeExportFile(*path, markdown.toUtf8());
        toast(where, QStringLiteral("导出成功：") + *path);
    } catch (...) {
        // a failed Markdown export ends silently
    }
}

// Finds a path or address for one picture: first the block's file, then its asset id read as a
// direct source, last a download by asset id. Used by both the PDF and the Markdown export;
// nullopt means no source was found.
QCoro::Task<std::optional<QString>> ZorvRichContentController::resolveExportImageSource(
    std::shared_ptr<const richtext::ImageBlockNode> block) {
    if (!block)
        co_return std::nullopt;
    // Local files only inside the space's folders: paths in notes come from other devices.
    std::shared_ptr<ZorvLineMediaSpaceFolders> folders =
        _assetAdapter ? _assetAdapter->spaceFolders() : ZorvLineMediaSpaceFolders::load(_provider->spaceId());
    // Holds the folders by shared pointer. When they could not be loaded it refuses each path it
    // is asked about.
    auto allowed = [folders](const QString &path) { return folders && folders->contains(path); };
    if (std::optional<QString> direct = zorvLineRichTextDirectImageSource(block->file, allowed))
        co_return direct;
    if (std::optional<QString> direct = zorvLineRichTextDirectImageSource(block->assetId, allowed))
        co_return direct;
    const std::optional<QString> assetId = zorvLineRichTextImageAssetId(block->assetId, block->file);
    if (!assetId || !_assetAdapter || !_assetAdapter->fileManager())
        co_return std::nullopt;
    try {
        // Kept by shared pointer across the download. After this wait no member is read, so the
        // controller may go away meanwhile.
        std::shared_ptr<ZorvWebAssetsFileManager> files = _assetAdapter->fileManager();
        const std::optional<editor::ZorvAssetsFile> file = co_await files->downloadFile(*assetId);
        if (!file)
            co_return std::nullopt;
        // A downloaded file's path is preferred; its url is used when the path is empty.
        co_return richtext_assets::firstNonEmpty({file->path, file->url});
    } catch (...) {
        // A failed download is logged and answered like a missing picture, so one image does not
        // end the whole export.
        LogUtil::print(QStringLiteral("解析PDF导出图片失败: ") + richContentErrorText(std::current_exception()));
        co_return std::nullopt;
    }
}

QCoro::Task<> ZorvRichContentController::exportAsPdf(QWidget *contextWidget) {
    try {
        RichContentPdfExport request;
        request.fileName = noteTitle() + QStringLiteral(".pdf");
        request.title = noteTitle();
        if (hasRichPath()) {
            // The blocks are taken before the first wait, so the dialog works on the list as it
            // was when the command was given.
            request.blocks = _bootstrap->controller().document()->blocks();
            QPointer<ZorvRichContentController> self(this);
            request.imageResolver =
                [self](std::shared_ptr<const richtext::ImageBlockNode> block) -> QCoro::Task<std::optional<QString>> {
                if (!self)
                    co_return std::nullopt;
                co_return co_await self->resolveExportImageSource(std::move(block));
            };
        } else {
            std::unique_ptr<ZorvLegacyRichTextBridge> temporary;
            if (!legacyCommandController(contextWidget, temporary))
                co_return;
        }
        co_await richContentControllerUi().exportPdf(contextWidget, std::move(request));
    } catch (...) {
        // Errors of the PDF export go to the log only, unlike those of the PNG export, which also
        // shows them to the user.
        LogUtil::print(QStringLiteral("导出PDF失败: ") + richContentErrorText(std::current_exception()));
    }
}

// Runs in two user steps: the preview makes the image bytes, then the save dialog asks for the
// path. Giving up either one ends the export without a message.
QCoro::Task<> ZorvRichContentController::exportAsPng(QWidget *contextWidget) {
    QPointer<QWidget> where(contextWidget);
    try {
        RichContentImageExport request;
        if (hasRichPath()) {
            request.blocks = _bootstrap->controller().document()->blocks();
            request.title = noteTitle();
            // Without an asset adapter the resolver keeps its default value.
            if (_assetAdapter)
                request.mediaResolver = _assetAdapter->mediaResolver();
        } else {
            std::unique_ptr<ZorvLegacyRichTextBridge> temporary;
            if (!legacyCommandController(contextWidget, temporary))
                co_return;
        }
        const QString fileName = noteTitle() + QStringLiteral(".png");
        const std::optional<QByteArray> png =
            co_await richContentControllerUi().exportImagePreview(contextWidget, std::move(request));
        // Empty when the preview was closed without saving, so no file dialog follows.
        if (!png)
            co_return;
        const QStringList extensions{QStringLiteral("png")};
        const std::optional<QString> path = co_await richContentControllerUi().saveFile(fileName, extensions);
        if (!path)
            co_return;
        writeExportFile(*path, *png);
        toast(where, QStringLiteral("导出成功：") + *path);
    } catch (...) {
        const QString error = richContentErrorText(std::current_exception());
        LogUtil::print(QStringLiteral("导出PNG失败: ") + error);
        toast(where, QStringLiteral("导出失败：") + error);
    }
}

// ------------------------------------------------------------------ conversion and tasks

namespace {
// Copies one heading and, by recursion, all below it, keeping order and depth: A with children B
// and C gives the same three-heading tree, without a link to the outline's nodes.
NoteTaskOutline::Heading noteTaskHeadingOf(const OutlineTreeNode &node) {
    NoteTaskOutline::Heading heading;
    heading.text = node.block.text;
    for (const OutlineTreeNodePtr &child : node.children)
        heading.children.push_back(noteTaskHeadingOf(*child));
    return heading;
}
} // namespace

// The headings of an outline that is bound to no editor.
std::shared_ptr<const NoteTaskOutline> noteTaskOutlineOf(const OutlineController &outline) {
    // Never null, but without roots for an empty outline. createTaskFromContent tests for roots
    // before calling, so that case reaches the provider as null.
    auto out = std::make_shared<NoteTaskOutline>();
    for (const OutlineTreeNodePtr &root : outline.outlineRoots)
        out->roots.push_back(noteTaskHeadingOf(*root));
    return out;
}

QCoro::Task<> ZorvRichContentController::convertToMindMap(QWidget *contextWidget) {
    QPointer<QWidget> where(contextWidget);
    QPointer<ZorvRichContentController> self(this);
    // Held by shared pointer so that a conversion already under way can still store its result
    // when the note is closed.
    std::shared_ptr<NoteItemProvider> provider = _provider;
    try {
        // The content as on screen: typing of the last 800 ms is generated first.
        co_await settleRichTextCache();
        if (!self)
            co_return;
        const std::optional<QString> content = provider->storedContent();
        if (!content || content->isEmpty()) {
            toast(where, QStringLiteral("笔记内容为空，无法转换"));
            co_return;
        }
        const QString title = QStringLiteral("转换为思维导图");
        const QString text =
            QStringLiteral("将当前富文本笔记转换为思维导图？\n\n注意：转换后内容格式会发生变化，某些格式可能无法完全保留。");
        const QString cancel = QStringLiteral("取消");
        const QString confirm = QStringLiteral("转换");
        const bool confirmed = co_await richContentControllerUi().confirm(where, title, text, cancel, confirm);
        // Closing the note while the question is open counts as a refusal, even if the answer was
        // yes.
        if (!confirmed || !self)
            co_return;
        const std::optional<QString> mindMap =
            co_await NoteTypeConverter::richTextToMindMap(*provider->storedContent(), provider->noteTitle());
        // Tested before the note is touched: an empty result would otherwise overwrite the
        // content, and the controller would stop saving for nothing.
        if (!mindMap || mindMap->isEmpty()) {
            toast(where, QStringLiteral("转换失败：无法生成思维导图内容"));
            co_return;
        }
        // From here on this controller writes nothing: a pending timer or the save on
        // close would store rich-text JSON under the new type.
        if (self) {
            // Set before the new content is stored, not after: storing suspends, and a timer could
            // fire in that gap. updateTags also stops on this flag.
            self->_converted = true;
            self->cancelRichTextCacheTimer();
        }
        const QString mindMapType = QStringLiteral("mindmap");
        // Type and content go in one call, so no step in this function leaves rich-text content
        // under the mind map type.
        co_await provider->setNoteTypeAndContent(mindMapType, *mindMap);
        toast(where, QStringLiteral("转换成功"));
        // Sent last, when the new type and content have been handed over, so a listener that
        // reopens the note finds the mind map.
        if (self)
            Q_EMIT self->noteTypeChanged();
    } catch (...) {
        toast(where, QStringLiteral("转换失败：") + richContentErrorText(std::current_exception()));
    }
}

QCoro::Task<> ZorvRichContentController::createTaskFromContent(QWidget *contextWidget) {
    QPointer<QWidget> where(contextWidget);
    std::shared_ptr<NoteItemProvider> provider = _provider;
    try {
        // The legacy bridge's outline comes first, then the headings of the outline controller if
        // it has any. The provider is still called when both are missing, with a null outline.
        std::shared_ptr<const NoteTaskOutline> outline = _legacyBridge ? _legacyBridge->taskOutline() : nullptr;
        if (!outline && _outlineController && !_outlineController->outlineRoots.empty())
            outline = noteTaskOutlineOf(*_outlineController);
        const std::optional<ZorvTask> task = co_await provider->createTaskFromContent(nullptr, outline, taskService());
        // The task exists by now whether or not the view does; only the question about opening it
        // needs a live widget.
        if (task && where)
            co_await richContentControllerUi().showTaskCreated(where, *task);
    } catch (...) {
        toast(where, QStringLiteral("创建任务失败：") + richContentErrorText(std::current_exception()));
    }
}

// ------------------------------------------------------------------ find panel

richtext::ZorvFindReplaceController *ZorvRichContentController::currentFindReplaceController() const {
    if (!_bootstrap)
        return nullptr;
    return _bootstrap->findReplaceController();
}

// Opens the panel with the selected text as the query. The caller names the editor it was built
// for: a call from a view of an earlier editor, or with null, returns false and leaves the present
// panel alone.
bool ZorvRichContentController::openMobileFindPanel(const richtext::ZorvEditorBootstrap *editor) {
    if (!editor || editor != _bootstrap.get())
        return false;
    richtext::ZorvFindReplaceController *find = currentFindReplaceController();
    // A note that became read-only or failed to load must not keep an open panel, so a refusal
    // also closes it and clears the query.
    if (_disposed || _loadError || !hasEditPermission() || !find) {
        closeMobileFindPanel();
        return false;
    }
    const std::optional<richtext::ClipboardCopyPayload> payload = _bootstrap->controller().copySelectionPayload();
    // Trimmed, so a selection of "  word " searches for "word", and one of spaces only counts as
    // empty and closes the panel.
    const QString query = payload ? payload->plainText.trimmed() : QString();
    if (query.isEmpty()) {
        closeMobileFindPanel();
        return false;
    }
    try {
        // The query is set before the panel is marked visible, so a query that throws cannot leave
        // an open panel behind.
        find->setQuery(query);
    } catch (...) {
        closeMobileFindPanel();
        return false;
    }
    _mobileFindPanelVisible = true;
    updateView();
    return true;
}

void ZorvRichContentController::dismissMobileFindPanel(const richtext::ZorvEditorBootstrap *editor) {
    // Ignores a late call from a view whose editor has been replaced, which would otherwise close
    // the panel of the new one.
    if (editor && editor == _bootstrap.get())
        closeMobileFindPanel();
}

// Hides the panel and clears its query. With notify false, or after disposal, the view is not
// updated, and the caller has to see to that itself.
void ZorvRichContentController::closeMobileFindPanel(bool notify) {
    const bool wasOpen = _mobileFindPanelVisible;
    _mobileFindPanelVisible = false;
    bool cleared = false;
    if (richtext::ZorvFindReplaceController *find = currentFindReplaceController()) {
        if (find->hasQuery()) {
            // An exception from clearing the query is swallowed, so closing always completes; the
            // flag is already down at this point.
            try {
                find->setQuery(QString());
                cleared = true;
            } catch (...) {
            }
        }
    }
    // Updates only after a real change: with the panel closed and no query set, repeated calls
    // cause no redraw. A leftover query counts as a change even if the panel was hidden.
    if (notify && !_disposed && (wasOpen || cleared))
        updateView();
}

bool ZorvRichContentController::isMobileFindPanelVisible() const {
    // Both are needed, since the flag alone may still be set when the editor is already gone.
    return _mobileFindPanelVisible && currentFindReplaceController();
}

richtext::ZorvFindReplaceController *ZorvRichContentController::mobileFindReplaceController() const {
    // Gives the find controller only while the panel is open, unlike
    // currentFindReplaceController(), so a view can use null as the sign to show no panel.
    return _mobileFindPanelVisible ? currentFindReplaceController() : nullptr;
}

// ------------------------------------------------------------------ undo, toolbar, title, tags

void ZorvRichContentController::undo() {
    if (_bootstrap)
        _bootstrap->controller().undo();
}

void ZorvRichContentController::redo() {
    if (_bootstrap)
        _bootstrap->controller().redo();
}

bool ZorvRichContentController::canUndo() const { return _bootstrap && _bootstrap->controller().canUndo(); }

bool ZorvRichContentController::canRedo() const { return _bootstrap && _bootstrap->controller().canRedo(); }

// Choosing the current mode again returns early, without writing the setting or updating the view.
void ZorvRichContentController::setDesktopToolbarMode(richtext::ZorvDesktopToolbarMode mode) {
    if (mode == _desktopToolbarMode)
        return;
    _desktopToolbarMode = mode;
    // The editor library and the app each have their own enum, so the value is translated.
    // Whatever is not selectionFloating is stored as fixed.
    NoteRichTextToolbarModeService::write(mode == richtext::ZorvDesktopToolbarMode::selectionFloating
                                              ? ZorvDesktopToolbarMode::selectionFloating
                                              : ZorvDesktopToolbarMode::fixed);
    updateView();
}

// Stores the title through the provider, then signals it. Nothing is caught here: a failed save
// reaches whoever awaits the task, and the signal is then not sent.
QCoro::Task<> ZorvRichContentController::updateTitle(QString title) {
    // Set before the wait, so the title counts as typed even while the save is running or after it
    // failed.
    _titleTypedSinceInit = true;
    QPointer<ZorvRichContentController> self(this);
    // Keeps the provider alive during the save, so a title typed just before closing is still
    // written; self only decides whether the signal goes out.
    std::shared_ptr<NoteItemProvider> provider = _provider;
    co_await provider->updateTitle(std::move(title));
    if (self && !self->_disposed)
        Q_EMIT self->titleUpdated();
}

// Does nothing after a conversion, when this controller must no longer write to the note.
void ZorvRichContentController::updateTags() {
    if (_converted)
        return;
    // The tags are stored as one string joined by commas: a and b become "a,b", and no selected
    // tags give an empty string.
    _provider->applyGeneratedTags(selectedTags().join(u','));
    // The title signal also announces changed tags, so its listeners must not assume that the
    // title is different.
    Q_EMIT titleUpdated();
}

} // namespace zorv
