/*
 * Drives the page that shows one shared note read-only and lets the reader copy or export it.
 * onInitState() starts fetchShareInfo(), which settles access through the public flag or the
 * password, then fetchNoteInfo() loads the note and its type decides between a rich-text editor, a
 * mind map and no preview. Every new fetch raises _fetchRun; the loading code compares that
 * number, and a QPointer to the controller, after its waits so that late answers are dropped.
 * Copying and exporting work from the editor or mind map built this way, and the rich-text PDF and
 * picture exports go through NoteShareExportSlots.
 */
#include "features/note/desktop/share/note_share_controller.h"
#include "moc_note_share_controller.cpp"

#include "features/files/service/file/web_assets_file_manager.h"
#include "features/note/service/pdf_export_utils.h"
#include "core/space/space_util.h"
#include "core/utils/zorv_date_utils.h"
#include "features/note/ui/export/note_markdown_export.h"
#include "parts/editor/mindmap/stored_mind_map_state_holder.h"
#include "parts/editor/richtext/zorv_line_media_space_folders.h"
#include "parts/editor/richtext/zorv_line_rich_text_asset_adapter.h"
#include "parts/editor/richtext/zorv_line_rich_text_media_resolver.h"
#include "parts/editor/richtext/zorv_rich_text_document_preview_controller.h"
#include "parts/editor/richtext/zorvline_richtext_assets.h"
#include "parts/nav/desktop_menu_bar.h"
#include "zorv_editor/copy_service.h"
#include "zorv_editor/zorv_assets_file_manager.h"
#include "zorv_mindmap/controller/mind_map_controller.h"
#include "zorv_mindmap/data/mind_document.h"
#include "zorv_mindmap/data/mind_node.h"
#include "zorv_mindmap/utils/mind_png_export.h"
#include "zorv_mindmap/utils/mind_rich_clipboard.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/codec/rich_text_json_codec.h"
#include "zorv_richtext/controller/clipboard_service.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/integration/zorv_editor_bootstrap.h"
#include "zorv_richtext/rich_text_document.h"
#include "zorv_richtext/widgets/block_render_node.h"
#include "zorv_richtext/widgets/zorv_rich_text_media_resolver.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"

#include <QClipboard>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QSaveFile>

#include <stdexcept>

namespace zorv {

namespace {

QString noteShareErrorText(std::exception_ptr error) { return describeException(error).text; }

// The empty first argument leaves the text alone to be judged. The same test decides which sources
// the page may load and which id an export may download.
bool noteShareIsPlainAssetId(const QString &text) {
    return zorvLineRichTextImageAssetId(QString(), text).has_value();
}

// The media resolver of the shared page: the space's resolver, given each media block with
// the sources of the sharer's device (local paths, file URIs) taken out, so that only
// addresses, image data and this space's assets by id are loaded; what is left out shows
// the resolver's placeholder.
class NoteShareMediaResolver : public richtext::ZorvRichTextMediaResolver {
public:
    explicit NoteShareMediaResolver(std::shared_ptr<richtext::ZorvRichTextMediaResolver> inner) : _inner(std::move(inner)) {}

    std::unique_ptr<richtext::BlockRenderNode> resolve(const richtext::EditorViewContext &view,
                                                       const richtext::BlockNode &block,
                                                       richtext::ZorvRichTextVideoMediaResolveEntry entry) override {
        // A null node is the answer when there is no space resolver to delegate to.
        if (!_inner)
            return nullptr;
        // Blanks a refused field but keeps the block and its other fields. With a local path in
        // file and a plain asset id in assetId, just the id reaches the inner resolver.
        auto keep = [](QString &text, bool image) {
            if (!noteShareMediaSourceAllowed(text, image))
                text.clear();
        };
        if (const auto *image = block.as<richtext::ImageBlockNode>()) {
            richtext::ImageBlockFields fields = *image;
            keep(fields.file, true);
            keep(fields.assetId, true);
            // The block in the document is const and stays unchanged; the inner resolver gets a
            // rebuilt copy with the same id and attributes.
            const auto safe = richtext::ImageBlockNode::create(image->id(), fields, image->attributes());
            return _inner->resolve(view, *safe, entry);
        }
        if (const auto *video = block.as<richtext::VideoBlockNode>()) {
            richtext::VideoBlockFields fields = *video;
            keep(fields.file, false);
            keep(fields.playbackUrl, false);
            // The cover is a picture, so inline image data may stay here, while the same data in
            // file or playbackUrl is blanked.
            keep(fields.coverUrl, true);
            keep(fields.assetId, false);
            const auto safe = richtext::VideoBlockNode::create(video->id(), fields, video->attributes());
            return _inner->resolve(view, *safe, entry);
        }
        if (const auto *file = block.as<richtext::FileBlockNode>()) {
            richtext::FileBlockFields fields = *file;
            keep(fields.file, false);
            keep(fields.downloadUrl, false);
            keep(fields.assetId, false);
            const auto safe = richtext::FileBlockNode::create(file->id(), fields, file->attributes());
            return _inner->resolve(view, *safe, entry);
        }
        // Blocks that are not images, videos or files are handed on as they are, without any
        // filtering.
        return _inner->resolve(view, block, entry);
    }

private:
    std::shared_ptr<richtext::ZorvRichTextMediaResolver> _inner;
};

// Judges by the first non-space character and does not parse: "  {x" and "[1" give true, "# Title"
// and blank text give false. initRichTextEditor() uses it to tell damaged JSON from plain text.
bool noteShareLooksLikeJson(const QString &content) {
    for (const QChar ch : content) {
        if (ch.isSpace())
            continue;
        return ch == u'{' || ch == u'[';
    }
    return false;
}

// Absent and blank candidates are both skipped and the winner comes back trimmed: nullopt, "  ", "
// a " gives "a". The order of the list is the order of preference.
std::optional<QString> noteShareFirstNonEmpty(std::initializer_list<std::optional<QString>> candidates) {
    for (const std::optional<QString> &candidate : candidates) {
        if (!candidate)
            continue;
        const QString trimmed = candidate->trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return std::nullopt;
}

QString noteShareTimeStamp() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")); }

} // namespace

// One instance for the whole program, created on first use. Its slots may be empty, so the export
// methods test them before calling.
NoteShareExportSlots &NoteShareExportSlots::instance() {
    static NoteShareExportSlots slots;
    return slots;
}

// The order of the tests matters: "data:" text is settled before the asset id test, so refused
// inline data cannot pass as an id. "data:image/png;..." passes when image is true and fails when
// it is false, and "data:text/..." fails either way. Empty text is allowed because there is
// nothing to load.
bool noteShareMediaSourceAllowed(const QString &text, bool image) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || richtext_assets::isRemoteSource(trimmed))
        return true;
    if (trimmed.startsWith(QStringLiteral("data:"), Qt::CaseInsensitive))
        return image && trimmed.startsWith(QStringLiteral("data:image/"), Qt::CaseInsensitive);
    return noteShareIsPlainAssetId(trimmed);
}

NoteShareController::NoteShareController(QString shareId, std::optional<QString> passwordParameter,
                                         NoteShareOperations operations, QObject *parent)
    : ui::MvcContextController(parent), _shareId(std::move(shareId)), _passwordParameter(std::move(passwordParameter)),
      _operations(std::move(operations)) {}

// The callback members still exist in the destructor body, so replaceRichTextEditor() can still
// tell the views to let go. After onDispose() both pointers are already null and the call does
// nothing.
NoteShareController::~NoteShareController() {
    _disposed = true;
    replaceRichTextEditor(nullptr, nullptr);
}

// The type is compared in lower case, and any type containing "rich" counts: "RichText" and
// "my_rich" are both text notes. No note or no type gives an empty string and so false.
bool NoteShareController::isTextNote() const {
    const QString type = _note ? _note->noteType.value_or(QString()).toLower() : QString();
    return type == u"rich" || type == u"richtext" || type == u"text" || type.contains(QStringLiteral("rich"));
}

bool NoteShareController::isMindMapNote() const {
    const QString type = _note ? _note->noteType.value_or(QString()) : QString();
    return type == u"mind" || type == u"mindmap";
}

// Stays false until the fetch has ended and while the password is being asked for, so the page
// does not report a failure too early. After that a missing note or an unknown type gives true,
// and a mind map gives true once building it has failed. A text note gives false even when its
// content did not load; that case is kept in _loadError.
bool NoteShareController::cannotPreview() const {
    if (!_noteFetched || showsPasswordFace())
        return false;
    if (!_note)
        return true;
    if (isTextNote())
        return false;
    if (isMindMapNote())
        return _mindMapFailed;
    return true;
}

// Having no editor or no document counts as empty too, so callers need no null test of their own.
bool NoteShareController::documentIsEmpty() const {
    if (!_editor)
        return true;
    const richtext::DocumentPtr document = _editor->document();
    return !document || zorvRichTextDocumentIsEmpty(document->blocks());
}

// A password that came with the share is tried by the first fetch without the reader typing it;
// with none, the password text starts out empty.
void NoteShareController::onInitState(QWidget *context, ui::MvcView *view) {
    ui::MvcContextController::onInitState(context, view);
    _passwordText = _passwordParameter.value_or(QString());
    fireAndForget(fetchShareInfo());
}

// Raising _fetchRun makes fetches that are still waiting drop their results even while the object
// itself is alive. The editor is released before the base class is torn down.
void NoteShareController::onDispose() {
    _disposed = true;
    ++_fetchRun;
    replaceRichTextEditor(nullptr, nullptr);
    ui::MvcContextController::onDispose();
}

// Takes a new run number, which makes earlier runs stale, and copies everything the job needs, so
// that after a wait the members are touched only through the checked pointer. Starting a second
// fetch while the first waits leaves just the second one's answer.
QCoro::Task<> NoteShareController::fetchShareInfo() {
    QPointer<NoteShareController> self(this);
    const quint64 run = ++_fetchRun;
    const QString shareId = _shareId;
    const QString password = _passwordText;
    NoteShareOperations operations = _operations;
    std::function<QCoro::Task<>()> job = [self, run, shareId, password, operations]() -> QCoro::Task<> {
        const bool open = co_await operations.isPublic(shareId);
        if (!self || self->_fetchRun != run)
            co_return;
        self->_publicFlag = open;
        // The password is checked only for a share that is not public; for a public one
        // _passwordFlag is left as it was.
        if (!open) {
            const bool right = co_await operations.checkPassword(shareId, password);
            if (!self || self->_fetchRun != run)
                co_return;
            self->_passwordFlag = right;
        }
        self->updateView();
    };
    co_await loading(std::move(job));
    // The controller may have gone, or a newer run may have begun, while loading() waited. Going
    // on regardless would fetch the note under the newer run's number.
    if (!self || self->_fetchRun != run)
        co_return;
    co_await self->fetchNoteInfo();
}

// Needs one of the two access flags set and returns without a query otherwise. It joins the
// current run instead of starting one, so a later fetchShareInfo() or onDispose() outdates it.
QCoro::Task<> NoteShareController::fetchNoteInfo() {
    if (!_publicFlag && !_passwordFlag)
        co_return;
    QPointer<NoteShareController> self(this);
    const quint64 run = _fetchRun;
    const QString shareId = _shareId;
    const QString password = _passwordText;
    NoteShareOperations operations = _operations;
    // Set by the job and read after loading() returns; the job refers to this local, so it must
    // not outlive this coroutine.
    bool startMindMap = false;
    std::function<QCoro::Task<>()> job = [self, run, shareId, password, operations, &startMindMap]() -> QCoro::Task<> {
        std::optional<ZorvNote> note;
        try {
            note = co_await operations.queryShareNote(shareId, password);
        } catch (...) {
            // A failed query still counts as fetched; otherwise cannotPreview() would keep
            // answering false when there is no note. The exception then goes on to loading().
            if (self && self->_fetchRun == run)
                self->_noteFetched = true;
            throw;
        }
        if (!self || self->_fetchRun != run)
            co_return;
        self->_note = note;
        self->_noteFetched = true;
        self->_mindMapFailed = false;
        // The views over the old mind map must let go of it while it still exists, hence the
        // callback before the reset.
        if (self->_mindMap && self->beforeEditorGoes)
            self->beforeEditorGoes();
        self->_mindMap.reset();
        self->updateView();
        // A note of another type also removes a rich-text editor left from an earlier fetch, so
        // the page never keeps an editor for a note it no longer shows.
        if (self->isTextNote())
            self->initRichTextEditor();
        else
            self->replaceRichTextEditor(nullptr, nullptr);
        startMindMap = self->isMindMapNote();
        self->updateView();
    };
    co_await loading(std::move(job));
    // Started after the loading job has ended and not awaited, so building the mind map is not
    // part of loading(). It handles its own exceptions.
    if (self && startMindMap && self->_fetchRun == run)
        fireAndForget(self->initMindMapEditor());
}

// Builds a fresh adapter and editor, loads the note into the editor and installs the pair only
// once the content is accepted. Stored content is tried as JSON first and Markdown is the
// fallback; if neither applies, _loadError is set and no editor remains.
void NoteShareController::initRichTextEditor() {
    const std::optional<QString> content =
        _note && _note->noteContent ? std::optional<QString>(_note->noteContent->trimmed()) : std::nullopt;
    ZorvLineRichTextAssetAdapter::Options adapterOptions;
    adapterOptions.spaceId = SpaceUtil::getCurrentSpaceId();
    adapterOptions.externalImageInputEnabled = [] { return false; };
    auto adapter = std::make_unique<ZorvLineRichTextAssetAdapter>(std::move(adapterOptions));
    std::unique_ptr<richtext::ZorvEditorBootstrap> editor;
    try {
        richtext::ZorvEditorConfiguration configuration;
        configuration.permission = richtext::ZorvEditorPermission::read;
        // The editor gets the adapter's resolver only inside the filtering wrapper, so media
        // blocks on the page pass through noteShareMediaSourceAllowed().
        configuration.mediaResolver = std::make_shared<NoteShareMediaResolver>(adapter->mediaResolver());
        configuration.externalImagesEnabled = false;
        configuration.enableMermaid = true;
        configuration.desktopToolbarMode = richtext::ZorvDesktopToolbarMode::fixed;
        editor = richtext::ZorvEditorBootstrap::create(std::move(configuration));
    } catch (...) {
        // The adapter exists before the editor, so a failed editor creation has to dispose it
        // here; the second catch below is not reached in that case.
        adapter->dispose();
        throw;
    }
    try {
        richtext::ZorvRichTextController &controller = editor->controller();
        // Without stored content the page shows the note's text or preview as Markdown. With no
        // text at all an empty editor is installed, and that is not a load error.
        if (!content || content->isEmpty()) {
            if (const std::optional<QString> fallback = textFallbackForMarkdown())
                controller.loadMarkdown(*fallback);
            _loadError.reset();
            replaceRichTextEditor(std::move(editor), std::move(adapter));
        } else {
            const richtext::TryLoadJsonAutoResult loaded = controller.tryLoadJsonAuto(*content);
            // Prefers textContent, then previewContent, then the stored content, so the Markdown
            // shown may come from another field than the one that failed as JSON.
            const std::optional<QString> fallback = textFallbackForMarkdown();
            if (loaded.succeeded()) {
                _loadError.reset();
                replaceRichTextEditor(std::move(editor), std::move(adapter));
            } else if (fallback && !noteShareLooksLikeJson(*content)) {
                controller.loadMarkdown(*fallback);
                _loadError.reset();
                replaceRichTextEditor(std::move(editor), std::move(adapter));
            } else {
                // Reached when the content begins like JSON but cannot be loaded: "{broken" ends
                // here, while "# Title" was taken as Markdown above. Showing raw JSON as the
                // note's text is avoided this way.
                _loadError = loaded.errorMessage().isEmpty() ? QStringLiteral("unreadable content") : loaded.errorMessage();
                LogUtil::print(QStringLiteral("分享富文本内容加载失败: ") + *_loadError);
                replaceRichTextEditor(nullptr, nullptr);
                adapter->dispose();
                editor->dispose();
            }
        }
        if (_editor)
            _editor->controller().setPermission(richtext::ZorvEditorPermission::read);
    } catch (...) {
        // A pair already handed to replaceRichTextEditor() has left these pointers null, so only
        // what is still owned here is disposed.
        if (adapter)
            adapter->dispose();
        if (editor)
            editor->dispose();
        throw;
    }
    updateView();
}

// Takes ownership of the new pair and retires the old one; two nulls simply tear down. The members
// are switched first, so a view that asks during beforeEditorGoes already sees the new editor,
// while the old one is still alive for it to detach from.
void NoteShareController::replaceRichTextEditor(std::unique_ptr<richtext::ZorvEditorBootstrap> editor,
                                                std::unique_ptr<ZorvLineRichTextAssetAdapter> adapter) {
    std::unique_ptr<richtext::ZorvEditorBootstrap> previousEditor = std::move(_editor);
    std::unique_ptr<ZorvLineRichTextAssetAdapter> previousAdapter = std::move(_adapter);
    _editor = std::move(editor);
    _adapter = std::move(adapter);
    // Views built over the old instance drop it before it goes.
    if (previousEditor && beforeEditorGoes)
        beforeEditorGoes();
    if (previousAdapter)
        previousAdapter->dispose();
    if (previousEditor)
        previousEditor->dispose();
}

// Gives nullopt when there is no note or when all three texts are absent or blank.
std::optional<QString> NoteShareController::textFallbackForMarkdown() const {
    if (!_note)
        return std::nullopt;
    return noteShareFirstNonEmpty({_note->textContent, _note->previewContent, _note->noteContent});
}

// Builds the mind map for the current run. Absent content starts a new document carrying the
// note's title; present content is parsed without waiting. Any exception is logged here and, if
// the run is still current, turned into _mindMapFailed.
QCoro::Task<> NoteShareController::initMindMapEditor() {
    QPointer<NoteShareController> self(this);
    if (!_note)
        co_return;
    // A copy, because _note may be replaced by a newer fetch while the root folder is awaited.
    const ZorvNote note = *_note;
    const quint64 run = _fetchRun;
    try {
        std::unique_ptr<mindmap::MindMapController> controller;
        std::shared_ptr<mindmap::MindDocument> document;
        const QString spaceId = SpaceUtil::getCurrentSpaceId();
        if (!note.noteContent) {
            ZorvWebAssetsFileManager files(spaceId);
            const QString rootDir = co_await files.getRootDir();
            if (!self || self->_fetchRun != run)
                co_return;
            mindmap::MindMapController::Options options;
            options.docRootDir = rootDir;
            controller = std::make_unique<mindmap::MindMapController>(std::move(options));
            document = mindmap::MindDocument::createNew(note.title.value_or(QString()));
            document->noteId = note.uuid;
        } else {
            // Content that is no mind-map object throws: the page says it cannot preview it.
            document = mindmap::MindDocument::fromJsonText(note.noteContent->toStdString());
            document->noteId = note.uuid;
            mindmap::MindMapController::Options options;
            options.onChanged = [] {};
            // Captures the space id alone, so copying does not reach back into this controller.
            // The file manager lives in the coroutine and must last until the awaited clipboard
            // write has finished.
            options.copyFunction = [spaceId](mindmap::MindNodeList nodes) -> QCoro::Task<> {
                ZorvWebAssetsFileManager files(spaceId);
                co_await mindmap::writeRichClipboard(std::move(nodes), editor::CopyService::instance(), &files);
            };
            options.pasteFunction = [spaceId]() -> QCoro::Task<std::optional<mindmap::MindNodeList>> {
                ZorvWebAssetsFileManager files(spaceId);
                const double ratio = qApp ? qApp->devicePixelRatio() : 1.0;
                mindmap::MindNodeList nodes =
                    co_await mindmap::readRichClipboard(ratio, editor::CopyService::instance(), &files);
                co_return std::optional<mindmap::MindNodeList>(std::move(nodes));
            };
            controller = std::make_unique<mindmap::MindMapController>(std::move(options));
        }
        controller->setContent(document, StoredMindMapStateHolder::instance(), true);
        // Same order as for the text editor: the views release the old mind map, and the
        // assignment after that destroys it.
        if (self->_mindMap && self->beforeEditorGoes)
            self->beforeEditorGoes();
        self->_mindMap = std::move(controller);
        self->updateView();
    } catch (...) {
        LogUtil::print(QStringLiteral("分享思维导图加载失败: ") + noteShareErrorText(std::current_exception()));
        // A failure of an outdated run must not mark the newer note as impossible to preview.
        if (self && self->_fetchRun == run) {
            self->_mindMapFailed = true;
            self->updateView();
        }
    }
}

// The gate for all three copy methods; when it is false they leave the clipboard alone.
bool NoteShareController::canUseRichText() const { return isTextNote() && _editor && !_loadError; }

void NoteShareController::copyAsText() {
    if (canUseRichText())
        QGuiApplication::clipboard()->setText(_editor->controller().toPlainText());
}

void NoteShareController::copyAsMarkdown() {
    if (canUseRichText())
        QGuiApplication::clipboard()->setText(_editor->controller().toMarkdown());
}

// Produces the prefix, a newline and a JSON object of the form {"type":"blocks","blocks":[...]}
// with one entry per top-level block in document order. An empty document gives an empty string
// instead of a payload with no blocks.
QString NoteShareController::richTextClipboardPayload() const {
    if (!_editor)
        return QString();
    const richtext::DocumentPtr document = _editor->document();
    if (!document || documentIsEmpty())
        return QString();
    Json blocks = Json::array();
    for (const richtext::BlockPtr &block : document->blocks())
        blocks.push_back(richtext::toJson(*block));
    const Json payload{{"type", "blocks"}, {"blocks", std::move(blocks)}};
    return QString::fromLatin1(richtext::kZorvClipboardPrefix) + u'\n' + QString::fromStdString(payload.dump());
}

void NoteShareController::copyAsRichText() {
    if (canUseRichText())
        QGuiApplication::clipboard()->setText(richTextClipboardPayload());
}

// A toast function set on the controller takes precedence over the shell's own toast.
void NoteShareController::tell(const QString &text) {
    if (toast)
        toast(text);
    else
        showShellToast(context, text);
}

// Callers treat both nullopt and an empty path as no file chosen and stop without a message.
QCoro::Task<std::optional<QString>> NoteShareController::askSavePath(QString fileName, QString extension) {
    // A local copy keeps the function alive during the wait even if the member is replaced or the
    // controller goes.
    std::function<QCoro::Task<std::optional<QString>>(QString, QStringList)> saver = fileSaver;
    if (!saver)
        saver = PdfExportUtils::fileSaver();
    QStringList extensions;
    extensions.append(extension);
    std::optional<QString> path = co_await saver(std::move(fileName), std::move(extensions));
    co_return path;
}

// Needs a loaded editor but does not test the note type. Empty Markdown ends the export before the
// file dialog opens, and errors while choosing or writing go to the log.
QCoro::Task<> NoteShareController::exportAsMarkdown() {
    if (!_editor || _loadError) {
        tell(QStringLiteral("当前笔记内容格式暂不支持导出 Markdown"));
        co_return;
    }
    QPointer<NoteShareController> self(this);
    try {
        const QString markdown = _editor->controller().toMarkdown();
        if (markdown.isEmpty())
            co_return;
        const QString title = _note ? _note->title.value_or(QString()) : QString();
        // The title heads the file and the pictures are written beside it.
        ExportPdfImageResolver resolver =
            [self](std::shared_ptr<const richtext::ImageBlockNode> block) -> QCoro::Task<std::optional<QString>> {
            if (!self || !block)
                co_return std::nullopt;
            co_return co_await self->resolveRichTextImageSource(*block);
        };
        // Created before the dialog, with the document and title as they are now, so the export
        // does not have to read the editor again after the wait.
        NoteMarkdownExport exported(_editor->controller().document(), title, std::move(resolver),
                                    SpaceUtil::getCurrentSpaceId());
        const QString name = (title.isEmpty() ? noteShareTimeStamp() : title) + QStringLiteral(".md");
        const std::optional<QString> path = co_await askSavePath(name, QStringLiteral("md"));
        if (!path || path->isEmpty())
            co_return;
        co_await exported.write(*path);
        // The dialog and the write may take long; the message is shown only if the controller
        // still exists and its page is active.
        if (self && self->isActive)
            self->tell(QStringLiteral("导出成功：") + *path);
    } catch (...) {
        LogUtil::print(QStringLiteral("导出Markdown失败: ") + noteShareErrorText(std::current_exception()));
    }
}

// Turns an image block into something an exporter can read: a remote or inline source as it
// stands, otherwise the downloaded asset. A local path with no usable asset id gives nullopt. The
// block is read only before the download is awaited, so the reference need not stay valid beyond
// that.
QCoro::Task<std::optional<QString>> NoteShareController::resolveRichTextImageSource(const richtext::ImageBlockNode &block) {
    if (!_adapter || _adapter->isDisposed())
        co_return std::nullopt;
    for (const QString &candidate : {block.file, block.assetId}) {
        const QString trimmed = candidate.trimmed();
        if (richtext_assets::isRemoteSource(trimmed) ||
            trimmed.startsWith(QStringLiteral("data:image/"), Qt::CaseInsensitive))
            co_return trimmed;
    }
    QString assetId = block.assetId.trimmed();
    // The file field can hold the id as well: with an empty assetId and a plain id in file, the id
    // from file is used.
    if (assetId.isEmpty() || !noteShareIsPlainAssetId(assetId))
        assetId = noteShareIsPlainAssetId(block.file) ? block.file.trimmed() : QString();
    if (assetId.isEmpty())
        co_return std::nullopt;
    QPointer<NoteShareController> self(this);
    // The shared pointer keeps the file manager alive during the download even if the editor and
    // its adapter are replaced.
    std::shared_ptr<ZorvWebAssetsFileManager> files = _adapter->fileManager();
    try {
        const std::optional<editor::ZorvAssetsFile> asset = co_await files->downloadFile(assetId);
        // An adapter that is gone or disposed after the wait means the note's editor was torn
        // down, so the result is dropped.
        if (!self || !self->_adapter || self->_adapter->isDisposed() || !asset)
            co_return std::nullopt;
        std::optional<QString> source = noteShareFirstNonEmpty({asset->path, asset->url});
        co_return source;
    } catch (...) {
        LogUtil::print(QStringLiteral("分享页解析富文本导出图片失败: ") + noteShareErrorText(std::current_exception()));
    }
    co_return std::nullopt;
}

// Rendering is left to the installed slot; this method supplies the document, a file name, the
// title and a way to resolve images. An untitled note gets a time stamp as its file name, while
// the title passed on stays empty.
QCoro::Task<> NoteShareController::exportAsPdf() {
    if (!_editor || !_adapter || _loadError) {
        tell(QStringLiteral("当前笔记内容格式暂不支持导出 PDF"));
        co_return;
    }
    const auto &slot = NoteShareExportSlots::instance().exportRichTextPdf;
    if (!slot) {
        LogUtil::print(QStringLiteral("[NoteShare] PDF 导出: not available"));
        co_return;
    }
    QPointer<NoteShareController> self(this);
    try {
        const QString title = _note ? _note->title.value_or(QString()) : QString();
        const QString name = (title.isEmpty() ? noteShareTimeStamp() : title) + QStringLiteral(".pdf");
        // The slot may call this after the page has closed, so it holds a QPointer and answers
        // nullopt once the controller is gone.
        NoteShareExportSlots::ImageResolver images = [self](const richtext::ImageBlockNode &block)
            -> QCoro::Task<std::optional<QString>> {
            if (!self)
                co_return std::nullopt;
            std::optional<QString> source = co_await self->resolveRichTextImageSource(block);
            co_return source;
        };
        std::shared_ptr<const richtext::RichTextDocument> document = _editor->document();
        co_await slot(context, document, name, title, std::move(images));
    } catch (...) {
        LogUtil::print(QStringLiteral("导出PDF失败: ") + noteShareErrorText(std::current_exception()));
    }
}

// Throws when the file cannot be written, so the caller of the save function must handle the
// exception.
QCoro::Task<> NoteShareController::savePng(QByteArray png) {
    QPointer<NoteShareController> self(this);
    const QString title = _note ? _note->title.value_or(QString()) : QString();
    const QString name = title + u'-' + noteShareTimeStamp() + QStringLiteral(".png");
    const std::optional<QString> path = co_await askSavePath(name, QStringLiteral("png"));
    if (!path || path->isEmpty())
        co_return;
    // QSaveFile writes to a temporary file and replaces the target only on commit(), so a failed
    // or short write leaves an existing file as it was. The test stops at the first failing step.
    QSaveFile file(*path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(png) != png.size() || !file.commit())
        throw std::runtime_error(file.errorString().toStdString());
    if (self && self->isActive)
        self->tell(QStringLiteral("导出成功：") + *path);
}

// A text note goes to the preview slot, which receives the save function; a mind map is rendered
// directly and passed to the same function. Other notes have no mind map and end without a
// message.
QCoro::Task<> NoteShareController::exportAsPng() {
    QPointer<NoteShareController> self(this);
    auto save = [self](QByteArray png) -> QCoro::Task<> {
        if (self)
            co_await self->savePng(std::move(png));
    };
    if (isTextNote()) {
        if (!_note || !_editor || !_adapter || _loadError) {
            tell(QStringLiteral("当前笔记内容格式暂不支持导出图片"));
            co_return;
        }
        const auto &slot = NoteShareExportSlots::instance().showRichTextImagePreview;
        if (!slot) {
            LogUtil::print(QStringLiteral("[NoteShare] 图片导出: not available"));
            co_return;
        }
        try {
            std::shared_ptr<const richtext::RichTextDocument> document = _editor->document();
            const QString title = _note->title.value_or(QString());
            // Wrapped in the same filter as the page's editor, so the picture does not load
            // sources that the page itself would refuse.
            std::shared_ptr<richtext::ZorvRichTextMediaResolver> media =
                std::make_shared<NoteShareMediaResolver>(_adapter->mediaResolver());
            NoteShareExportSlots::SavePng saver = save;
            co_await slot(context, document, title, media, saver);
        } catch (...) {
            const QString error = noteShareErrorText(std::current_exception());
            LogUtil::print(QStringLiteral("导出PNG失败: ") + error);
            if (self)
                self->tell(QStringLiteral("导出失败：") + error);
        }
        co_return;
    }
    if (!_mindMap)
        co_return;
    try {
        mindmap::MindExportContext exportContext;
        // Falls back to a ratio of 1.0 when there is no application object.
        exportContext.devicePixelRatio = qApp ? qApp->devicePixelRatio() : 1.0;
        co_await mindmap::exportMindPng(exportContext, *_mindMap, save);
        if (self)
            self->tell(QStringLiteral("导出成功!"));
    } catch (...) {
        if (self)
            self->tell(QStringLiteral("导出失败：") + noteShareErrorText(std::current_exception()));
    }
}

// Gives an empty string when there is no note or no stored time.
QString NoteShareController::getCreateTime() const {
    if (!_note || !_note->createTime)
        return QString();
    return ZorvDateUtils::getDateTimeString(*_note->createTime);
}

QString NoteShareController::getUpdateTime() const {
    if (!_note || !_note->updateTime)
        return QString();
    return ZorvDateUtils::getDateTimeString(*_note->updateTime);
}

// Counts the content's UTF-16 units, not stored bytes, in units of 1024 with two decimals: 1536
// units give "1.50", and missing content gives "0.00".
QString NoteShareController::noteSizeText() const {
    const qsizetype length = _note && _note->noteContent ? _note->noteContent->size() : 0;
    return QString::number(double(length) / 1024.0, 'f', 2);
}

} // namespace zorv
