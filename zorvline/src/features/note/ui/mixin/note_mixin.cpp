/*
 * Turns one note into a PDF, Markdown or PNG file, clipboard text or a document page, and derives
 * its titles, previews and file names. An action takes the note from mixinNote() when it is called
 * and works on that copy. Rich content is loaded into a read-only editor first; if that gives
 * nothing, the block editor's bridge is tried, and copying then falls back to the readable text. A
 * move has a fixed order: save the draft, re-read the stored note, create the page, write its
 * content, ask about the original, then save, re-read and compare before deleting it. Failures of
 * an export or a move are caught in its outermost coroutine and end as a toast.
 */
#include "features/note/ui/mixin/note_mixin.h"

#include "features/doc/service/doc_service.h"
#include "features/files/service/file/web_assets_file_manager.h"
#include "features/note/service/note_service.h"
#include "core/space/space_util.h"
#include "core/utils/zorv_date_utils.h"
#include "features/note/ui/detail/note_editor_host.h"
#include "features/note/ui/dialog/move_to_document_dialog.h"
#include "features/note/ui/export/note_markdown_export.h"
#include "kit/desktop/desktop_dialog.h"
#include "parts/editor/mindmap/stored_mind_map_state_holder.h"
#include "parts/editor/provider/note_provider_support.h"
#include "parts/editor/provider/zorv_note_provider.h"
#include "parts/editor/richtext/zorv_legacy_rich_text_bridge.h"
#include "parts/editor/richtext/zorv_line_media_space_folders.h"
#include "parts/editor/richtext/zorv_line_rich_text_asset_adapter.h"
#include "parts/editor/richtext/zorv_rich_content_controller.h"
#include "parts/editor/richtext/zorvline_richtext_assets.h"
#include "zorv_editor/zorv_assets_file_manager.h"
#include "zorv_mindmap/controller/mind_map_controller.h"
#include "zorv_mindmap/data/mind_document.h"
#include "zorv_mindmap/utils/mind_png_export.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/codec/rich_text_json_codec.h"
#include "zorv_richtext/controller/clipboard_service.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/input/rich_clipboard_adapter.h"
#include "zorv_richtext/rich_text_document.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/moment.h"
#include "zorvline_local/local_zorv_doc_content_service.h"

#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>

#include <atomic>
#include <optional>
#include <stdexcept>

namespace zorv {

namespace {

// Writes of a moved note's page at most while other writers keep committing under it.
constexpr int kMovedPageWriteAttempts = 8;

// The returned reference is both read and assigned, so one static slot serves setClockForTests and
// timestampFileName. An empty function means the system clock. There is no lock around it.
std::function<QDateTime()> &noteMixinClock() {
    static std::function<QDateTime()> clock;
    return clock;
}

// Goes up when a loaded note is constructed and down on its first dispose, so a value above zero
// means that some action still holds an editor and its media services.
std::atomic<int> noteMixinLiveLoaded{0};

QString noteMixinErrorText(std::exception_ptr error) { return describeException(error).text; }

// Does nothing when no toast hook is registered. The context may be null here, because callers
// pass a QPointer whose widget can be destroyed while they await a dialog.
void noteMixinToast(QWidget *context, const QString &text) {
    if (const auto &toast = richContentControllerUi().toast)
        toast(text, context);
}

// The first candidate whose trimmed form is not empty, trimmed.
std::optional<QString> noteMixinFirstNonEmpty(std::initializer_list<std::optional<QString>> candidates) {
    for (const std::optional<QString> &c : candidates) {
        if (!c)
            continue;
        const QString trimmed = c->trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return std::nullopt;
}

// The raw stored content comes last, since it may be JSON instead of prose. With a text content of
// two spaces and a preview of "Plan", the result is "Plan".
std::optional<QString> noteMixinTextFallback(const ZorvNote &note) {
    return noteMixinFirstNonEmpty({note.textContent, note.previewContent, note.noteContent});
}

// Only the first non-space character decides and nothing is parsed, so "  {broken" counts as JSON
// and "Hello {x}" does not. Blank text gives false.
bool noteMixinLooksLikeJson(const QString &text) {
    for (QChar c : text) {
        if (c.isSpace())
            continue;
        return c == u'{' || c == u'[';
    }
    return false;
}

// A title as the stem of a file name: path separators and control characters become "_".
// None when nothing of it can name a file (empty, blank or only dots).
std::optional<QString> noteMixinFileStem(const std::optional<QString> &title) {
    if (!title)
        return std::nullopt;
    QString stem;
    stem.reserve(title->size());
    for (QChar c : *title) {
        // Line and paragraph separators are neither control nor format characters in Unicode, so
        // they are named separately. The halves of a surrogate pair belong to another category and
        // pass unchanged, which keeps emoji in a title whole.
        const bool control = c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
                             c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
        stem += (c == u'/' || c == u'\\' || control) ? QChar(u'_') : c;
    }
    // Trimming comes after the replacement, so a line break at the end of a title is already "_"
    // and stays: " a/b\n" becomes "a_b_". A title of "..." gives no stem, while "../x" gives
    // ".._x".
    stem = stem.trimmed();
    bool onlyDots = true;
    for (QChar c : stem)
        onlyDots = onlyDots && c == u'.';
    if (stem.isEmpty() || onlyDots)
        return std::nullopt;
    return stem;
}

// One rich-text note loaded for an action: a read-only editor holding the note's document and
// the space's media services. The action that loaded it owns it; it is released on every path.
class NoteMixinLoadedNote {
public:
    // Takes sole ownership of the editor and shares the adapter. Image resolvers hold that adapter
    // weakly, so they stop resolving once this object has released it.
    NoteMixinLoadedNote(std::unique_ptr<richtext::ZorvRichTextController> controller,
                        std::shared_ptr<ZorvLineRichTextAssetAdapter> adapter)
        : _controller(std::move(controller)), _adapter(std::move(adapter)) {
        ++noteMixinLiveLoaded;
    }
    ~NoteMixinLoadedNote() { dispose(); }
    NoteMixinLoadedNote(const NoteMixinLoadedNote &) = delete;
    NoteMixinLoadedNote &operator=(const NoteMixinLoadedNote &) = delete;

    richtext::ZorvRichTextController &controller() const { return *_controller; }
    const std::shared_ptr<ZorvLineRichTextAssetAdapter> &adapter() const { return _adapter; }
    bool isDisposed() const { return _disposed; }

    // Adapter first, then the editor; once.
    void dispose() {
        // The flag makes a second call harmless, which the exports need: they release the note
        // early on success, and the destructor calls dispose again. On an early co_return or an
        // exception the destructor alone does the work.
        if (_disposed)
            return;
        _disposed = true;
        --noteMixinLiveLoaded;
        _adapter->dispose();
        _controller->dispose();
    }

private:
    std::unique_ptr<richtext::ZorvRichTextController> _controller;
    std::shared_ptr<ZorvLineRichTextAssetAdapter> _adapter;
    bool _disposed = false;
};

using NoteMixinLoaded = std::shared_ptr<NoteMixinLoadedNote>;

// The stored content in the rich-text editor: document JSON in either format, or, when that
// cannot be read and the content is no JSON at all, the first non-blank text as Markdown.
// None when nothing loads; an exception on the way releases what was made and goes on.
NoteMixinLoaded noteMixinLoadRichText(const ZorvNote &note) {
    std::optional<QString> content;
    if (note.noteContent)
        content = note.noteContent->trimmed();
    auto adapter = std::make_shared<ZorvLineRichTextAssetAdapter>();
    auto controller = std::make_unique<richtext::ZorvRichTextController>(richtext::ZorvEditorPermission::read);
    try {
        // A missing or blank content is not yet a failure: the note may still carry its text or
        // preview, which is then loaded as Markdown. Only when those are blank too is there
        // nothing to load.
        if (!content || content->isEmpty()) {
            const std::optional<QString> fallback = noteMixinTextFallback(note);
            if (!fallback) {
                // No NoteMixinLoadedNote exists yet to release these two, so each early exit from
                // here on has to dispose both by hand.
                adapter->dispose();
                controller->dispose();
                return nullptr;
            }
            controller->loadMarkdown(*fallback);
        } else {
            const richtext::TryLoadJsonAutoResult result = controller->tryLoadJsonAuto(*content);
            if (!result.succeeded()) {
                const std::optional<QString> fallback = noteMixinTextFallback(note);
                // The content is not blank here, so a fallback text exists at least in the content
                // itself. The JSON check keeps an unreadable document from being shown as Markdown
                // source: "{broken" returns none, while "Buy milk" is loaded as text. Returning
                // none lets the caller try the block editor next.
                if (!fallback || noteMixinLooksLikeJson(*content)) {
                    adapter->dispose();
                    controller->dispose();
                    LogUtil::print(QStringLiteral("富文本内容加载失败: ") + result.errorMessage());
                    return nullptr;
                }
                controller->loadMarkdown(*fallback);
            }
        }
    } catch (...) {
        adapter->dispose();
        controller->dispose();
        // Callers see the original exception, so a load that throws ends their action and does not
        // lead on to the block editor, unlike a load that returns none.
        throw;
    }
    return std::make_shared<NoteMixinLoadedNote>(std::move(controller), std::move(adapter));
}

// The block editor's controller over the stored content, its tree built; none when there is
// no content or the block editor cannot read it (or is not there).
std::unique_ptr<ZorvLegacyRichTextBridge> noteMixinLegacyController(const ZorvNote &note, QWidget *context) {
    if (!note.noteContent)
        return nullptr;
    try {
        const ZorvLegacyRichTextBridgeFactory &factory = zorvLegacyRichTextBridgeFactory();
        // Thrown only to reach the handler below, so an unregistered block editor is logged and
        // reported as none, just like content it cannot read.
        if (!factory)
            throw std::runtime_error("块编辑器未注册");
        ZorvLegacyRichTextBridgeOptions options;
        options.contentJson = *note.noteContent;
        options.spaceId = SpaceUtil::getCurrentSpaceId();
        options.editable = false;
        options.showTextLength = true;
        std::unique_ptr<ZorvLegacyRichTextBridge> bridge = factory(options);
        // The factory may return null, which is passed on as none, or a bridge whose tree is
        // already built, which must not be built again. Export and copy then use the finished
        // tree.
        if (bridge && !bridge->isTreeBuilt())
            bridge->buildTree(context);
        return bridge;
    } catch (...) {
        LogUtil::print(QStringLiteral("旧富文本内容加载失败: ") + noteMixinErrorText(std::current_exception()));
        return nullptr;
    }
}

// Serves texts that are merely displayed, so an unreadable note or an exception gives an empty
// string and no message. It loads a whole editor, and callers therefore try the stored text fields
// first.
QString noteMixinReadableFromContent(const ZorvNote &note) {
    try {
        NoteMixinLoaded loaded = noteMixinLoadRichText(note);
        if (!loaded)
            return {};
        const QString text = loaded->controller().toPlainText();
        loaded->dispose();
        return text;
    } catch (...) {
        return {};
    }
}

void noteMixinWriteFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error(file.errorString().toStdString());
    // QFile buffers its writes, so a full disk may show only when the buffer is flushed. Checking
    // the count and the flush together keeps a short file from being reported as a successful
    // export.
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw std::runtime_error(file.errorString().toStdString());
    file.close();
    // Closing can fail as well, so the error state is read once more afterwards. Each failure is
    // thrown with the file's own message, which the export shows in its toast.
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error(file.errorString().toStdString());
}

// The text is taken by value and the adapter is a local of the coroutine, so both live in its
// frame until the write has finished, even though the caller does not wait for it.
QCoro::Task<> noteMixinClipboardWrite(QString text) {
    richtext::RichClipboardAdapter clipboard;
    co_await clipboard.writePlainText(std::move(text));
}

// Started, not awaited.
void noteMixinWriteClipboard(const QString &text) { fireAndForget(noteMixinClipboardWrite(text)); }

// The source of a PDF image block: a direct source (web address, data URI, a file inside the
// space's folders), else the asset fetched by id. None once the adapter is released.
QCoro::Task<std::optional<QString>> noteMixinResolveImage(std::shared_ptr<const richtext::ImageBlockNode> block,
                                                          std::weak_ptr<ZorvLineRichTextAssetAdapter> weakAdapter) {
    std::shared_ptr<ZorvLineRichTextAssetAdapter> adapter = weakAdapter.lock();
    // The adapter is held weakly and can be gone or disposed when the dialog asks for a picture
    // late. The answer is then none, and the export has to do without that picture.
    if (!block || !adapter || adapter->isDisposed())
        co_return std::nullopt;
    std::shared_ptr<ZorvLineMediaSpaceFolders> folders = adapter->spaceFolders();
    // Decides which local paths may be read as image sources. With no folders known it refuses
    // each path, so a note cannot pull a file from elsewhere on the disk into an export. The
    // shared pointer is captured to keep the folders alive for the checks.
    auto allowed = [folders](const QString &path) { return folders && folders->contains(path); };
    if (std::optional<QString> direct = zorvLineRichTextDirectImageSource(block->file, allowed))
        co_return direct;
    if (std::optional<QString> direct = zorvLineRichTextDirectImageSource(block->assetId, allowed))
        co_return direct;
    const std::optional<QString> assetId = zorvLineRichTextImageAssetId(block->assetId, block->file);
    std::shared_ptr<ZorvWebAssetsFileManager> files = adapter->fileManager();
    if (!assetId || !files)
        co_return std::nullopt;
    adapter.reset(); // the download must not keep the media services alive
    try {
        const std::optional<editor::ZorvAssetsFile> file = co_await files->downloadFile(*assetId);
        // The note may have been released during the download, so the adapter is locked and
        // checked again before the result is used. The local path is preferred to the web address,
        // and if both are blank the result is none.
        std::shared_ptr<ZorvLineRichTextAssetAdapter> after = weakAdapter.lock();
        if (!file || !after || after->isDisposed())
            co_return std::nullopt;
        co_return noteMixinFirstNonEmpty({file->path, file->url});
    } catch (...) {
        // A failed download costs one picture and not the whole export: it is logged and answered
        // with none.
        LogUtil::print(QStringLiteral("解析富文本导出图片失败: ") + noteMixinErrorText(std::current_exception()));
        co_return std::nullopt;
    }
}

// Asks where to save the bytes under the name and writes them there; toasts the path while
// the context lives. False when the dialog was cancelled.
QCoro::Task<bool> noteMixinSave(QString fileName, QString extension, QByteArray bytes, QPointer<QWidget> where) {
    const auto &saveFile = richContentControllerUi().saveFile;
    // Without a registered save dialog the result is false as well. A write that fails throws
    // instead, so false never stands for a half-written file.
    if (!saveFile)
        co_return false;
    const QStringList extensions{extension};
    const std::optional<QString> path = co_await saveFile(fileName, extensions);
    if (!path || path->isEmpty())
        co_return false;
    noteMixinWriteFile(*path, bytes);
    // The widget can be destroyed while the dialog is open. The file is written all the same, and
    // just the message is dropped.
    if (where)
        noteMixinToast(where, QStringLiteral("导出成功：") + *path);
    co_return true;
}

// Shares the block nodes with the loaded document and copies only the pointers, so the list has
// its own order and length but not its own content.
std::vector<std::shared_ptr<const richtext::BlockNode>> noteMixinBlocks(const NoteMixinLoadedNote &loaded) {
    std::vector<std::shared_ptr<const richtext::BlockNode>> out;
    for (const richtext::BlockPtr &block : loaded.controller().document()->blocks())
        out.push_back(block);
    return out;
}

QCoro::Task<> noteMixinExportPdf(ZorvNote note, QPointer<QWidget> where) {
    std::exception_ptr failure;
    try {
        NoteMixinLoaded loaded = noteMixinLoadRichText(note);
        RichContentPdfExport request;
        request.fileName = NoteMixin::pdfFileName(note);
        if (loaded) {
            request.blocks = noteMixinBlocks(*loaded);
            request.title = note.title.value_or(QStringLiteral("未命名笔记"));
            std::weak_ptr<ZorvLineRichTextAssetAdapter> adapter = loaded->adapter();
            // The request may outlive the loaded note, so the resolver captures a weak pointer. A
            // shared one would keep the media services alive for as long as the dialog keeps its
            // callback.
            request.imageResolver = [adapter](std::shared_ptr<const richtext::ImageBlockNode> block) {
                return noteMixinResolveImage(std::move(block), adapter);
            };
        } else {
            std::unique_ptr<ZorvLegacyRichTextBridge> legacy = noteMixinLegacyController(note, where);
            if (!legacy) {
                noteMixinToast(where, QStringLiteral("当前笔记内容格式暂不支持导出 PDF"));
                co_return;
            }
            request.title = note.title.value_or(QString());
        }
        // The dialog renders from the loaded document: it is released after the dialog closed.
        co_await richContentControllerUi().exportPdf(where, std::move(request));
        if (loaded)
            loaded->dispose();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const QString error = noteMixinErrorText(failure);
        LogUtil::print(QStringLiteral("导出PDF失败: ") + error);
        noteMixinToast(where, QStringLiteral("导出失败：") + error);
    }
}

QCoro::Task<> noteMixinExportMarkdown(ZorvNote note, QPointer<QWidget> where) {
    std::exception_ptr failure;
    try {
        QString markdown;
        NoteMixinLoaded loaded = noteMixinLoadRichText(note);
        if (loaded) {
            // The title heads the file and the pictures are written beside it; the note
            // stays loaded until they are.
            std::weak_ptr<ZorvLineRichTextAssetAdapter> adapter = loaded->adapter();
            ExportPdfImageResolver resolver = [adapter](std::shared_ptr<const richtext::ImageBlockNode> block) {
                return noteMixinResolveImage(std::move(block), adapter);
            };
            NoteMarkdownExport exported(loaded->controller().document(), note.title.value_or(QString()),
                                        std::move(resolver), SpaceUtil::getCurrentSpaceId());
            // A blank document ends the export quietly, before the user is asked for a path. The
            // block editor's branch does the same with an empty Markdown text.
            if (exported.isBlank())
                co_return;
            const auto &saveFile = richContentControllerUi().saveFile;
            if (!saveFile)
                co_return;
            const QStringList extensions{QStringLiteral("md")};
            const std::optional<QString> path = co_await saveFile(NoteMixin::markdownFileName(note), extensions);
            if (!path || path->isEmpty())
                co_return;
            // The pictures are resolved while the file is written, through the adapter of the
            // loaded note, so the note can be released only after this wait.
            co_await exported.write(*path);
            loaded->dispose();
            if (where)
                noteMixinToast(where, QStringLiteral("导出成功：") + *path);
            co_return;
        } else {
            std::unique_ptr<ZorvLegacyRichTextBridge> legacy = noteMixinLegacyController(note, where);
            if (!legacy) {
                noteMixinToast(where, QStringLiteral("当前笔记内容格式暂不支持导出 Markdown"));
                co_return;
            }
            markdown = legacy->exportMarkdown();
            if (markdown.isEmpty())
                co_return;
        }
        const QString fileName = NoteMixin::markdownFileName(note);
        const QString extension = QStringLiteral("md");
        const QByteArray bytes = markdown.toUtf8();
        co_await noteMixinSave(fileName, extension, bytes, where);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const QString error = noteMixinErrorText(failure);
        LogUtil::print(QStringLiteral("导出Markdown失败: ") + error);
        noteMixinToast(where, QStringLiteral("导出失败：") + error);
    }
}

// The note's map in a mind-map editor of its own: a new map with one root named after the
// title when there is no content; content that is no map throws.
QCoro::Task<std::shared_ptr<mindmap::MindMapController>> noteMixinMindMapController(ZorvNote note) {
    ZorvWebAssetsFileManager assets(SpaceUtil::getCurrentSpaceId());
    const QString rootDir = co_await assets.getRootDir();
    std::shared_ptr<mindmap::MindDocument> document;
    if (!note.noteContent)
        document = mindmap::MindDocument::createNew(note.title.value_or(QString()));
    else
        document = mindmap::MindDocument::fromJsonText(note.noteContent->toStdString());
    document->noteId = note.uuid;
    mindmap::MindMapController::Options options;
    options.docRootDir = rootDir;
    auto controller = std::make_shared<mindmap::MindMapController>(std::move(options));
    controller->setContent(document, StoredMindMapStateHolder::instance(), true);
    co_return controller;
}

QCoro::Task<> noteMixinExportPng(ZorvNote note, QPointer<QWidget> where) {
    // The name holds a time stamp and is built before the first wait, so it tells when the export
    // began and not when the save dialog was answered.
    const QString fileName = NoteMixin::pngFileName(note);
    std::exception_ptr failure;
    // Stays empty until it is known which editor could read the note. An exception before that
    // point is shown to the user but not logged.
    QString failureLog;
    if (NoteMixin::isRichTextNoteType(note.noteType)) {
        // Declared outside the try block so that the release after it also covers an exception
        // from the preview or the save. After a normal run that second release finds the flag set
        // and does nothing.
        NoteMixinLoaded loaded;
        try {
            loaded = noteMixinLoadRichText(note);
            RichContentImageExport request;
            if (loaded) {
                request.blocks = noteMixinBlocks(*loaded);
                request.title = note.title.value_or(QStringLiteral("未命名笔记"));
                request.mediaResolver = loaded->adapter()->mediaResolver();
                failureLog = QStringLiteral("导出富文本PNG失败: ");
            } else {
                std::unique_ptr<ZorvLegacyRichTextBridge> legacy = noteMixinLegacyController(note, where);
                if (!legacy) {
                    noteMixinToast(where, QStringLiteral("当前笔记内容格式暂不支持导出图片"));
                    co_return;
                }
                failureLog = QStringLiteral("导出PNG失败: ");
            }
            const std::optional<QByteArray> png =
                co_await richContentControllerUi().exportImagePreview(where, std::move(request));
            // The picture is finished bytes by now, so the editor and its media services need not
            // stay loaded while the save dialog waits for the user.
            if (loaded)
                loaded->dispose();
            const QString extension = QStringLiteral("png");
            if (png)
                co_await noteMixinSave(fileName, extension, *png, where);
        } catch (...) {
            failure = std::current_exception();
        }
        if (loaded)
            loaded->dispose();
        if (failure) {
            const QString error = noteMixinErrorText(failure);
            if (!failureLog.isEmpty())
                LogUtil::print(failureLog + error);
            noteMixinToast(where, QStringLiteral("导出失败：") + error);
        }
        co_return;
    }
    // Every other note is drawn as a mind map (a drawboard's content is no map and fails).
    try {
        std::shared_ptr<mindmap::MindMapController> controller = co_await noteMixinMindMapController(note);
        ZorvWebAssetsFileManager assets(SpaceUtil::getCurrentSpaceId());
        mindmap::MindExportContext exportContext;
        // The widget may have gone while the map was loading. The picture is then drawn at a ratio
        // of 1.0.
        exportContext.devicePixelRatio = where ? where->devicePixelRatioF() : 1.0;
        // The context keeps a bare pointer, so the asset manager must outlive the export. As a
        // local of this coroutine it stays in place until the wait below is over.
        exportContext.assets = &assets;
        const QString extension = QStringLiteral("png");
        // A coroutine lambda reads its captures from the closure object and not from its own
        // frame. Keeping the callback in a named local holds the file name, the extension and the
        // widget pointer alive until the export has ended.
        mindmap::MindPngCallback save = [fileName, extension, where](QByteArray png) -> QCoro::Task<> {
            co_await noteMixinSave(fileName, extension, std::move(png), where);
        };
        co_await mindmap::exportMindPng(exportContext, *controller, save);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        noteMixinToast(where, QStringLiteral("导出失败：") + noteMixinErrorText(failure));
}

// Chooses the output format in both editors. When neither can read the note, the same readable
// text is copied for all three values.
enum class NoteMixinCopy { markdown, richText, plainText };

// Tries three sources in turn: the rich-text editor, the block editor and the note's readable
// text. The first one that is available wins, and only when the last is blank does the user see a
// message. A missing note or a mind map returns without one.
void noteMixinCopy(const std::optional<ZorvNote> &note, const NoteMixin &host, QWidget *context, NoteMixinCopy kind) {
    if (!note)
        return;
    if (NoteMixin::isMindMapForCopy(note->noteType))
        return;
    NoteMixinLoaded loaded = noteMixinLoadRichText(*note);
    if (loaded) {
        QString text;
        switch (kind) {
        case NoteMixinCopy::markdown: text = loaded->controller().toMarkdown(); break;
        case NoteMixinCopy::richText: text = NoteMixin::richTextClipboardPayload(loaded->controller()); break;
        case NoteMixinCopy::plainText: text = loaded->controller().toPlainText(); break;
        }
        // The text is a finished string here, so the editor can be released before the clipboard
        // write, which runs on without being awaited.
        loaded->dispose();
        noteMixinWriteClipboard(text);
        return;
    }
    if (std::unique_ptr<ZorvLegacyRichTextBridge> legacy = noteMixinLegacyController(*note, context)) {
        switch (kind) {
        case NoteMixinCopy::markdown: legacy->copyAsMarkdown(); break;
        case NoteMixinCopy::richText: legacy->copyAllAsRichText(); break;
        case NoteMixinCopy::plainText: legacy->copyAllAsText(); break;
        }
        return;
    }
    const QString readable = host.noteReadableText();
    if (readable.trimmed().isEmpty()) {
        noteMixinToast(context, QStringLiteral("当前笔记内容格式暂不支持复制"));
        return;
    }
    noteMixinWriteClipboard(readable);
}

// Writes the note as a new top-level page of the group. A content write that fails after the
// page was made takes the page away again, so no empty page stays behind.
QCoro::Task<> noteMixinWriteDocument(ZorvNote note, QString groupId, QPointer<QWidget> where, QString spaceId) {
    DocServiceImpl &docs = DocServiceImpl::getInstance(spaceId);
    const std::optional<ZorvDocGroup> group = co_await docs.queryDocGroup(groupId);
    if (!group) {
        noteMixinToast(where, QStringLiteral("文档组不存在"));
        co_return;
    }
    const QList<ZorvDocNode> nodes = co_await docs.queryDocNodeList(group->uuid);
    // Starting at zero puts the first page of an empty group at position 1. Orders of 3, none and
    // 7 give 8, which places the new page last; pages without an order are skipped.
    std::int64_t largest = 0;
    for (const ZorvDocNode &n : nodes)
        if (n.orderIndex && *n.orderIndex > largest)
            largest = *n.orderIndex;
    const QString title = note.title.value_or(QStringLiteral("未命名笔记"));
    const QString type = note.noteType.value_or(QString());
    ZorvDocNode node;
    node.title = title;
    node.docRepoId = group->docRepoId;
    node.docGroupId = group->uuid;
    node.docNodeType = type;
    node.tags = note.tags;
    node.textContent = note.textContent;
    node.previewContent = note.previewContent;
    node.orderIndex = largest + 1;
    co_await docs.createDocNode(node);

    ZorvDocNodeContent content;
    content.docNodeId = node.uuid;
    content.docRepoId = group->docRepoId;
    content.docGroupId = group->uuid;
    content.title = title;
    content.tags = note.tags;
    content.docType = type;
    content.docNodeType = type;
    content.docNodeContent = note.noteContent;
    content.textContent = note.textContent;
    content.previewContent = note.previewContent;
    content.images = note.images;
    std::exception_ptr failure;
    // Set when the page turns out to have been deleted by someone else, so that the cleanup does
    // not try to delete it a second time.
    bool pageGone = false;
    try {
        // Written over the page as read (new, without content): another writer (a sync merge) that
        // came first is read again. A page deleted meanwhile stays deleted; a content written
        // meanwhile stays as a saved version of the page, under the note's.
        std::optional<Moment> read;
        // The first try passes no time, meaning a page without content. If another writer saved at
        // time T in between, the service answers kChangedSinceRead, that content is kept as a
        // version and the second try writes over T. The eighth such answer in a row gives up, so
        // the loop ends even under a writer that never rests.
        for (int attempt = 1;; ++attempt) {
            const ZorvResponse response = co_await docs.updateDocNodeContentOver(content, read);
            if (response.code != LocalZorvDocContentService::kChangedSinceRead) {
                // Other failures are not retried. The exception carries the message, else the
                // error, else the bare code such as "code 500", and reaches the user in the toast.
                if (!response.isSuccess())
                    throw std::runtime_error(
                        response.message.value_or(response.error.value_or(QStringLiteral("code %1").arg(response.code)))
                            .toStdString());
                break;
            }
            if (attempt == kMovedPageWriteAttempts)
                throw std::runtime_error("文档一直在别处修改");
            const std::optional<ZorvDocNode> live = co_await docs.queryNode(node.uuid);
            if (!live) {
                pageGone = true;
                throw std::runtime_error("文档已被删除");
            }
            // Place, title and tags are taken from the page as it is now, so a rename or a move
            // made in the meantime is not undone by the retry. The text, preview and images remain
            // the note's.
            content.docRepoId = live->docRepoId;
            content.docGroupId = live->docGroupId;
            content.title = live->title;
            content.tags = live->tags;
            const std::optional<ZorvDocNodeContent> other = co_await docs.queryNodeContent(node.uuid);
            // Has to run before the next try, which overwrites this content; otherwise the other
            // writer's text would be lost. If there is no content yet, the time stays empty and
            // the next try again expects a page without content.
            if (other)
                co_await docs.keepDocNodeContentVersion(*other);
            read = other ? other->updateTime : std::nullopt;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The cleanup awaits the service, and C++ does not allow co_await inside a catch handler, so
    // the exception is stored first and dealt with here.
    if (failure) {
        try {
            if (!pageGone)
                co_await docs.deleteDocNode(node);
        } catch (...) {
            // A failed cleanup is just logged, so that the rethrow below still reports why the
            // content could not be written.
            LogUtil::print(QStringLiteral("移除未写入内容的文档节点失败: ") + noteMixinErrorText(std::current_exception()));
        }
        std::rethrow_exception(failure);
    }

    noteMixinToast(where, QStringLiteral("移动成功"));
    DesktopConfirmOptions options;
    options.cancelText = QStringLiteral("保留");
    options.danger = true;
    options.icon = QStringLiteral("trash-2");
    const QString question = QStringLiteral("删除");
    const QString message = QStringLiteral("笔记已移动到文档，是否删除原笔记？");
    const QString confirmText = QStringLiteral("删除原笔记");
    const std::optional<bool> remove = co_await DesktopConfirmDialog::show(where, question, message, confirmText, options);
    // Only an explicit yes goes on. A dismissed question gives an empty optional, which is not
    // equal to true, and a closed window also leaves the original in place.
    if (remove == true && where) {
        // The question may have stayed open while another device, MCP or the assistant wrote the
        // note, or an editor of it took more typing: the page holds the text as moved, so a newer
        // original, saved or still a draft, is kept.
        co_await NoteMixin::saveUnsavedDraft(note.uuid, spaceId);
        NoteServiceImpl &notes = NoteServiceImpl::getInstance(spaceId);
        const std::optional<ZorvNote> now = co_await notes.queryNoteByUuid(note.uuid);
        if (!now) {
            co_return;
        }
        // Compares with the row that was copied to the page. If a draft was typed after the move
        // and saved just above, the update time differs and the note is kept; if saving it failed,
        // the texts match but hasDraftOtherThan finds it in the cache. The deletion needs all four
        // checks to pass.
        if (now->updateTime != note.updateTime || now->noteContent != note.noteContent || now->title != note.title ||
            NoteMixin::hasDraftOtherThan(*now)) {
            noteMixinToast(where, QStringLiteral("原笔记在移动后有新的修改，已保留"));
            co_return;
        }
        const QStringList uuids{note.uuid};
        co_await notes.deleteNote(uuids);
        noteMixinToast(where, QStringLiteral("原笔记已删除"));
    }
}

// Only the uuid of the given note is used once a group has been chosen; the text that is moved
// comes from the stored row. A cancelled dialog returns before anything is saved or written.
QCoro::Task<> noteMixinMove(ZorvNote note, QPointer<QWidget> where) {
    const std::optional<QString> groupId = co_await MoveToDocumentDialog::show(where);
    if (!groupId)
        co_return;
    // Read once and handed down, so the draft, the note and the page stay in one space even if the
    // current space changes during a later wait.
    const QString spaceId = SpaceUtil::getCurrentSpaceId();
    std::exception_ptr failure;
    try {
        // The note as the user sees it: a draft not yet saved is saved first. Then the note as
        // stored now: it may have been written or deleted elsewhere while the dialog showed.
        co_await NoteMixin::saveUnsavedDraft(note.uuid, spaceId);
        std::optional<ZorvNote> stored = co_await NoteServiceImpl::getInstance(spaceId).queryNoteByUuid(note.uuid);
        if (!stored) {
            noteMixinToast(where, QStringLiteral("笔记不存在"));
            co_return;
        }
        co_await noteMixinWriteDocument(std::move(*stored), *groupId, where, spaceId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const QString error = noteMixinErrorText(failure);
        LogUtil::print(QStringLiteral("移动笔记到文档失败: ") + error);
        noteMixinToast(where, QStringLiteral("移动失败：") + error);
    }
}

} // namespace

// ---- read-only texts

QString NoteMixin::noteTitle() const {
    // Only a missing title gets the placeholder; one that is present but blank is returned as it
    // is.
    const std::optional<ZorvNote> note = mixinNote();
    return note && note->title ? *note->title : QStringLiteral("未命名笔记");
}

bool NoteMixin::isRichTextNote() const {
    const std::optional<ZorvNote> note = mixinNote();
    return isRichTextNoteType(note ? note->noteType : std::nullopt);
}

QString NoteMixin::noteReadableText() const {
    const std::optional<ZorvNote> note = mixinNote();
    if (!note)
        return {};
    // The full text goes before the preview, whereas notePreviewText asks for them the other way
    // round. The content is parsed only when both are blank.
    if (std::optional<QString> text = noteMixinFirstNonEmpty({note->textContent, note->previewContent}))
        return *text;
    return noteMixinReadableFromContent(*note);
}

QString NoteMixin::notePreviewText() const {
    const std::optional<ZorvNote> note = mixinNote();
    if (!note)
        return {};
    QString text;
    if (std::optional<QString> first = noteMixinFirstNonEmpty({note->previewContent, note->textContent}))
        text = *first;
    else
        text = noteMixinReadableFromContent(*note);
    static const QRegularExpression lineBreak(QStringLiteral("\\r?\\n"));
    QStringList lines;
    // Gives at most six trimmed lines and does not count blank ones: "a", an empty line and "  b
    // " become "a" and "b". The loop stops at the sixth, however long the note is.
    for (const QString &line : text.split(lineBreak)) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        lines << trimmed;
        if (lines.size() == 6)
            break;
    }
    return lines.join(u'\n');
}

QString NoteMixin::getCreateTime() const {
    const std::optional<ZorvNote> note = mixinNote();
    if (!note || !note->createTime)
        return {};
    return ZorvDateUtils::getDateTimeString(*note->createTime);
}

QString NoteMixin::getUpdateTime() const {
    const std::optional<ZorvNote> note = mixinNote();
    if (!note || !note->updateTime)
        return {};
    return ZorvDateUtils::getDateTimeString(*note->updateTime);
}

// ---- actions

QCoro::Task<> NoteMixin::exportAsPdf(QWidget *context) {
    // The note is copied at the moment of the call and moved into the coroutine, which keeps no
    // reference to this object. The widget goes along as a QPointer, because it may be destroyed
    // before the export ends. Without a note an empty task is returned, so callers can always
    // await the result.
    std::optional<ZorvNote> note = mixinNote();
    if (!note)
        return []() -> QCoro::Task<> { co_return; }();
    return noteMixinExportPdf(std::move(*note), QPointer<QWidget>(context));
}

QCoro::Task<> NoteMixin::exportAsMarkdown(QWidget *context) {
    std::optional<ZorvNote> note = mixinNote();
    if (!note)
        return []() -> QCoro::Task<> { co_return; }();
    return noteMixinExportMarkdown(std::move(*note), QPointer<QWidget>(context));
}

QCoro::Task<> NoteMixin::exportAsPng(QWidget *context) {
    std::optional<ZorvNote> note = mixinNote();
    if (!note)
        return []() -> QCoro::Task<> { co_return; }();
    return noteMixinExportPng(std::move(*note), QPointer<QWidget>(context));
}

void NoteMixin::copyAsMarkdown(QWidget *context) { noteMixinCopy(mixinNote(), *this, context, NoteMixinCopy::markdown); }

void NoteMixin::copyAsRichText(QWidget *context) { noteMixinCopy(mixinNote(), *this, context, NoteMixinCopy::richText); }

void NoteMixin::copyAsText(QWidget *context) { noteMixinCopy(mixinNote(), *this, context, NoteMixinCopy::plainText); }

QCoro::Task<> NoteMixin::moveNoteToDocument(QWidget *context) {
    std::optional<ZorvNote> note = mixinNote();
    // Unlike the exports, a move without a note tells the user, and no group dialog is opened.
    if (!note) {
        noteMixinToast(context, QStringLiteral("笔记不存在"));
        return []() -> QCoro::Task<> { co_return; }();
    }
    return noteMixinMove(std::move(*note), QPointer<QWidget>(context));
}

QCoro::Task<> NoteMixin::saveUnsavedDraft(QString uuid, QString spaceId) {
    if (uuid.isEmpty())
        co_return;
    std::exception_ptr failure;
    try {
        // The open editors save themselves (their base moves on with the row they wrote); then
        // pending cache writes run and a cache that no editor saved is saved under the same rule.
        const std::function<QCoro::Task<>(QString)> saveOpenEdits = NoteEditorSlots::instance().saveOpenEdits;
        if (saveOpenEdits)
            co_await saveOpenEdits(uuid);
        co_await ZorvNoteProvider::saveOpenEditsBeforeRestore(uuid, spaceId);
    } catch (...) {
        // Does not reach the caller: a failed save is logged and the caller goes on with the row
        // as stored. Callers that delete therefore have to check for a leftover draft themselves.
        failure = std::current_exception();
    }
    // A draft that could not be saved stays in its cache, where the move's deletion sees it.
    if (failure)
        LogUtil::print(QStringLiteral("保存笔记草稿失败: ") + noteMixinErrorText(failure));
}

QCoro::Task<std::optional<ZorvNote>> NoteMixin::noteAsShown(std::optional<ZorvNote> note, QString spaceId) {
    // Without a note or a space there is nothing to look up, so the argument is returned
    // unchanged. The same note is also the answer when the row is gone or reading it fails, so a
    // given note never turns into none.
    if (!note || spaceId.isEmpty())
        co_return note;
    const QString uuid = note->uuid;
    co_await saveUnsavedDraft(uuid, spaceId);
    std::exception_ptr failure;
    try {
        std::optional<ZorvNote> stored = co_await NoteServiceImpl::getInstance(spaceId).queryNoteByUuid(uuid);
        if (stored)
            note = std::move(stored);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        LogUtil::print(QStringLiteral("读取笔记失败: ") + noteMixinErrorText(failure));
    co_return note;
}

bool NoteMixin::hasDraftOtherThan(const ZorvNote &note) {
    std::optional<ProviderCacheEntry> cached;
    try {
        cached = readProviderCache(ZorvNoteProvider::cacheKey(note.uuid));
    } catch (const std::exception &e) {
        // A damaged value opens as nothing in the editor either.
        LogUtil::print(QStringLiteral("笔记缓存读取失败: ") + QString::fromUtf8(e.what()));
        return false;
    }
    // A cache entry alone is no draft: it counts only when one of the editor's fields differs from
    // the given note. An entry left behind by a save with the same title and text gives false, and
    // so does a missing entry.
    return cached && editorFieldsDiffer(cached->record, note.toJson(), ZorvNoteProvider::editorFields());
}

// ---- rules

bool NoteMixin::isRichTextNoteType(const std::optional<QString> &noteType) {
    // The case is ignored, so "RichText" matches, and so does a longer type that contains "rich".
    // A missing type becomes an empty string and gives false, which sends exportAsPng down the
    // mind-map path.
    const QString type = noteType.value_or(QString()).toLower();
    return type == u"rich" || type == u"richtext" || type == u"text" || type.contains(u"rich");
}

bool NoteMixin::isMindMapForCopy(const std::optional<QString> &noteType) {
    // Compares the exact spelling, with case. A missing type is no mind map, so copying goes on
    // and tries the editors.
    return noteType && (*noteType == u"mindmap" || *noteType == u"mind");
}

QString NoteMixin::timestampFileName() {
    const std::function<QDateTime()> &clock = noteMixinClock();
    const QDateTime now = clock ? clock() : QDateTime::currentDateTime();
    // Fixed-width digits from year to second make the names sort by time, and there is no colon,
    // which Windows does not allow in file names.
    return now.toString(QStringLiteral("yyyyMMdd_HHmmss"));
}

QString NoteMixin::pdfFileName(const ZorvNote &note) {
    // A title of "Plan/Q1" gives "Plan_Q1.pdf". A missing, blank or dots-only title gives the time
    // stamp as the name.
    return noteMixinFileStem(note.title).value_or(timestampFileName()) + QStringLiteral(".pdf");
}

QString NoteMixin::markdownFileName(const ZorvNote &note) {
    return noteMixinFileStem(note.title).value_or(timestampFileName()) + QStringLiteral(".md");
}

QString NoteMixin::pngFileName(const ZorvNote &note) {
    // Picture names carry the time stamp in addition to the title, so repeated exports of one note
    // get different names as long as they start in different seconds. A title that cannot name a
    // file falls back to the same placeholder as a missing one.
    const QString title = note.title.value_or(QStringLiteral("未命名笔记"));
    const QString stem = noteMixinFileStem(title).value_or(QStringLiteral("未命名笔记"));
    return stem + u'-' + timestampFileName() + QStringLiteral(".png");
}

QString NoteMixin::richTextClipboardPayload(const richtext::ZorvRichTextController &editor) {
    const richtext::DocumentPtr document = editor.document();
    // An empty document gives an empty string and not a prefix with an empty list.
    if (!document || document->blockCount() == 0)
        return {};
    // The JSON is assembled as UTF-8 because the codec returns its blocks that way, and it is
    // converted once at the end. Two blocks give {"type":"blocks","blocks":[first,second]}, with
    // the comma written before each block but the first. The prefix stands on a line of its own in
    // front, so the line break belongs to the format.
    std::string json = R"({"type":"blocks","blocks":[)";
    bool first = true;
    document->forEachBlock([&](int, const richtext::BlockPtr &block) {
        if (!first)
            json += ',';
        first = false;
        json += richtext::RichTextJsonCodec::encodeBlockUtf8(*block);
    });
    json += "]}";
    return QString::fromLatin1(richtext::kZorvClipboardPrefix) + u'\n' + QString::fromUtf8(json);
}

// Passing an empty function brings the system clock back.
void NoteMixin::setClockForTests(std::function<QDateTime()> clock) { noteMixinClock() = std::move(clock); }

int NoteMixin::liveLoadedNoteCount() { return noteMixinLiveLoaded.load(); }

} // namespace zorv
