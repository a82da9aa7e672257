#pragma once
// The controller of one open rich-text note or rich-text document node. For each load it
// assembles one rich-text editor instance with the space's media layer, loads the stored
// content in whichever format it is stored, keeps a hidden block-editor bridge beside
// notes still in the block editor's format, turns edits into the stored note fields and
// writes them to the provider's cache 800 ms after the last change, saves on request
// and when the view closes, follows edit events of other views, and carries out the
// note commands (copy, paste, export, conversion, find, undo).
#include "parts/editor/base/zorv_note_controller.h"
#include "zorv_ui/mvc_controller.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QByteArray>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zorv::richtext {
class BlockNode;
class ImageBlockNode;
class ZorvEditorBootstrap;
class ZorvRichTextController;
class ZorvEditorFocusHandle;
class ZorvFindReplaceController;
struct ClipboardCopyPayload;
struct ExternalImageBlockDescription;
enum class JsonLoadFormat;
enum class ZorvDesktopToolbarMode;
} // namespace zorv::richtext

namespace zorv::ui {
class SplitLayoutController;
}

namespace zorv {

struct EditEvent;
class NoteItemProvider;
class NoteTitleController;
class ZorvLineRichTextAssetAdapter;
class ZorvLineRichTextMediaResolver;
class ZorvLegacyRichTextBridge;
class TaskServiceImpl;
class TagPopupController;
class OutlineController;
struct ZorvTask;
struct NoteTaskOutline;

// A hit of the document search opened in a note: the matching text and the 1-based line
// of the node's text content.
struct RichContentSearchItem {
    QString kind = QStringLiteral("doc");
    QString text;
    std::optional<int> line;
};

// The one-shot timer of autosave; cancelling a fired or cancelled timer does nothing.
class RichTextAutosaveTimer {
public:
    virtual ~RichTextAutosaveTimer() = default;
    virtual void cancel() = 0;
};
using RichTextAutosaveTimerFactory =
    std::function<std::unique_ptr<RichTextAutosaveTimer>(std::chrono::milliseconds delay, std::function<void()> fire)>;

// What the PDF export dialog is given: the blocks, the file name, the title, and for
// rich-text notes the resolver of image sources.
struct RichContentPdfExport {
    std::vector<std::shared_ptr<const richtext::BlockNode>> blocks;
    QString fileName;
    QString title;
    std::function<QCoro::Task<std::optional<QString>>(std::shared_ptr<const richtext::ImageBlockNode>)> imageResolver;
};

// What the image export preview is given; it answers the PNG bytes when the user saves.
struct RichContentImageExport {
    std::vector<std::shared_ptr<const richtext::BlockNode>> blocks;
    std::optional<QString> title;
    std::shared_ptr<ZorvLineRichTextMediaResolver> mediaResolver;
};

// The dialogs and messages the controller opens; each has a default over the App's
// widgets, and tests put their own.
struct RichContentControllerUi {
    std::function<void(const QString &text, QWidget *context)> toast;
    // Title, text, the cancel button's text and the confirm button's; true when confirmed.
    std::function<QCoro::Task<bool>(QWidget *context, QString title, QString text, QString cancel, QString confirm)>
        confirm;
    // "任务创建成功" with "打开任务", which opens the task.
    std::function<QCoro::Task<>(QWidget *context, ZorvTask task)> showTaskCreated;
    // Asks where to save a file (suggested name, allowed extensions); none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>(QString fileName, QStringList extensions)> saveFile;
    // The PDF export dialog; completes when it closes.
    std::function<QCoro::Task<>(QWidget *context, RichContentPdfExport request)> exportPdf;
    // The image export preview; the PNG bytes when the user saves, none when closed.
    std::function<QCoro::Task<std::optional<QByteArray>>(QWidget *context, RichContentImageExport request)>
        exportImagePreview;
};
void setRichContentControllerUi(RichContentControllerUi ui);
const RichContentControllerUi &richContentControllerUi();
// Awaits a save the user asked for (a save button or menu entry); its failure, a full disk say,
// is shown at `where` as "保存失败：" and the error's text, and the unsaved state stays for another try.
QCoro::Task<> runUserSave(QCoro::Task<> save, QPointer<QWidget> where);
// Writes an exported file whole or not at all (a short write, a full disk say, throws with the
// system's reason and leaves no cut file behind).
void writeExportFile(const QString &path, const QByteArray &bytes);

struct ZorvRichContentControllerOptions {
    bool enableLegacyBridge = true;
    bool saveOnDispose = true;
    std::optional<RichContentSearchItem> searchItem;
};

class ZorvRichContentController : public ui::MvcContextController, public ui::MvcMixin, public ZorvNoteController {
    Q_OBJECT
public:
    using Options = ZorvRichContentControllerOptions;

    explicit ZorvRichContentController(std::shared_ptr<NoteItemProvider> provider, Options options = {},
                                       QObject *parent = nullptr);
    ~ZorvRichContentController() override;

    static constexpr std::chrono::milliseconds autosaveDelay{800};
    // Test seam: how the autosave timer is made (none: a QTimer).
    static void setAutosaveTimerFactory(RichTextAutosaveTimerFactory factory);

    // ---- what the views read ----
    NoteItemProvider *noteProvider() const override { return _provider.get(); }
    const std::shared_ptr<NoteItemProvider> &sharedNoteProvider() const { return _provider; }
    NoteTitleController *titleController() const override { return _titleController; }
    // A host with its own title field puts it here (the controller does not own it then).
    void setTitleController(NoteTitleController *controller);
    const std::shared_ptr<richtext::ZorvEditorFocusHandle> &focusNode() const { return _focusNode; }
    ui::SplitLayoutController *splitLayoutController() const { return _splitLayoutController; }
    bool outlineToggled() const { return _outlineToggled; }
    void setOutlineToggled(bool toggled) { _outlineToggled = toggled; }
    // The outline of block-editor content, bound to the bridge (unbound without one).
    OutlineController *outlineController() const;
    // A host may put its own outline; it is bound the same way.
    void setOutlineController(OutlineController *outline);
    // The tag picker of the note (type "note", owned by this controller), made on first
    // use; a host may put its own (the phone note detail does).
    TagPopupController *tagPopupController() const;
    void setTagPopupController(TagPopupController *controller);
    // The tag picker's selection (the picker's when there is one).
    QStringList selectedTags() const;
    void setSelectedTags(const QStringList &tags);
    bool enableLegacyBridge() const { return _options.enableLegacyBridge; }
    bool saveOnDispose() const { return _options.saveOnDispose; }
    const std::optional<RichContentSearchItem> &searchItem() const { return _options.searchItem; }
    richtext::ZorvEditorBootstrap *richTextBootstrap() const { return _bootstrap.get(); }
    richtext::ZorvRichTextController *richTextController() const;
    ZorvLineRichTextAssetAdapter *assetAdapter() const { return _assetAdapter.get(); }
    const std::optional<richtext::JsonLoadFormat> &richTextLoadFormat() const { return _loadFormat; }
    const std::optional<QString> &richTextLoadError() const { return _loadError; }
    ZorvLegacyRichTextBridge *legacyEditController() const { return _legacyBridge.get(); }
    richtext::ZorvDesktopToolbarMode desktopToolbarMode() const { return _desktopToolbarMode; }
    bool isDisposed() const { return _disposed; }
    TaskServiceImpl &taskService();

    // ---- life cycle ----
    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;
    void onDispose() override;
    // Reloads the item and builds a new editor instance.
    QCoro::Task<> refresh();

    bool isRichTextFocused() const;
    void requestRichTextFocus();
    void clearRichTextFocus();
    void openRichTextLink(const QString &link);
    void jumpToSearchItem(RichContentSearchItem item);

    // ---- autosave ----
    QCoro::Task<> saveNote();
    // Cancels the timer and writes the cache now.
    QCoro::Task<> persistRichTextCache();
    bool isRichTextDocumentEmpty() const;
    int richTextLength() const;
    bool isRichTextDirty() const { return _richTextDirty; }
    std::int64_t richTextRevision() const { return _richTextRevision; }
    std::int64_t cachedRichTextRevision() const { return _cachedRichTextRevision; }
    bool hasPendingAutosave() const { return bool(_cacheTimer); }
    bool isCacheFlushRunning() const { return _cacheFlush != nullptr; }
    // Whether the last generation encoded on a worker (large documents).
    bool lastGenerationEncodedInBackground() const { return _lastEncodeInBackground; }
    // The tags of a text: the selected ones, then every "#tag" of the text, each once.
    QStringList collectRichTextTags(const QString &text) const;
    static QStringList mergeTags(const QStringList &selected, const QStringList &found);
    // The first six non-empty trimmed lines.
    static QString richTextPreview(const QString &plainText);
    // 500 or more top-level blocks, or 50,000 or more characters.
    static bool isLargeRichTextDocument(int blockCount, int characterCount);

    // ---- commands ----
    QCoro::Task<> copyAsMarkdown(QWidget *context);
    QCoro::Task<> copyAsText(QWidget *context);
    QCoro::Task<> copyAsRichText(QWidget *context);
    static richtext::ClipboardCopyPayload buildFullRichTextClipboardPayload(
        const richtext::ZorvRichTextController &editor);
    QCoro::Task<> pasteAsHtml();
    QCoro::Task<> pasteAsMarkdown();
    QCoro::Task<> pasteAsText();
    QCoro::Task<> pasteAsRichText();
    QCoro::Task<bool> insertPreparedRichTextImages(std::vector<richtext::ExternalImageBlockDescription> images);
    QCoro::Task<bool> insertPreparedRichTextImage(richtext::ExternalImageBlockDescription image);
    QCoro::Task<> exportAsMarkdown(QWidget *context);
    QCoro::Task<> exportAsPdf(QWidget *context);
    QCoro::Task<> exportAsPng(QWidget *context);
    QCoro::Task<> convertToMindMap(QWidget *context);
    QCoro::Task<> createTaskFromContent(QWidget *context);
    bool openMobileFindPanel(const richtext::ZorvEditorBootstrap *editor);
    void dismissMobileFindPanel(const richtext::ZorvEditorBootstrap *editor);
    bool isMobileFindPanelVisible() const;
    richtext::ZorvFindReplaceController *mobileFindReplaceController() const;
    void undo();
    void redo();
    bool canUndo() const;
    bool canRedo() const;
    void setDesktopToolbarMode(richtext::ZorvDesktopToolbarMode mode);
    QCoro::Task<> updateTitle(QString title);
    void updateTags();
    // Offered by the desktop menu; does nothing.
    void copyAsInternalLink() {}

Q_SIGNALS:
    // The title or tags changed: the note detail page updates its tab and list.
    void titleUpdated();
    // The note now has another kind: the note detail page reopens it.
    void noteTypeChanged();
    // The editor instance was replaced (load, reload or hand-over).
    void richTextInstanceChanged();

private:
    friend class ZorvRichContentControllerTestAccess;
    struct Flush;

    // What a load hands to the editor: title, tags and a new editor instance.
    void applyLoadedContent();
    void initRichTextEditor();
    void replaceRichTextBootstrap(std::unique_ptr<richtext::ZorvEditorBootstrap> bootstrap,
                                  std::unique_ptr<ZorvLineRichTextAssetAdapter> adapter);
    void applyPermission();
    void initLegacyBridgeEditor(const QString &content);
    void disposeLegacyBridgeEditor();
    void bindOutline();
    void syncLegacyEditorToRichText();
    std::unique_ptr<ZorvLegacyRichTextBridge> createEditController() const;
    void jumpToSearchLine();
    QCoro::Task<> onDocEditChanged(const EditEvent &event);
    void registerEditListener();
    void unregisterEditListener();

    void onRichTextChanged();
    void scheduleRichTextViewUpdate();
    void scheduleRichTextCacheSave();
    void cancelRichTextCacheTimer();
    QCoro::Task<> flushRichTextCache();
    QCoro::Task<> drainRichTextCache();
    struct NoteSource;
    // What a generation reads, taken at once so that a later dispose or reload cannot
    // change it: the document version, the bridge's blocks and the selected tags.
    std::shared_ptr<NoteSource> captureNoteSource() const;
    // True when the document was encoded on a worker.
    static QCoro::Task<bool> generateRichNote(std::shared_ptr<NoteItemProvider> provider,
                                              std::shared_ptr<NoteSource> source);
    bool writesBlocked() const { return _disposed || _converted; }

    richtext::ZorvFindReplaceController *currentFindReplaceController() const;
    void closeMobileFindPanel(bool notify = true);
    bool hasRichPath() const;
    void pasteClipboardTextAs(void (richtext::ZorvRichTextController::*paste)(const QString &));
    // The bridge, else a controller for one command (made when the content allows it);
    // its tree is built for the context first. Null when there is none.
    ZorvLegacyRichTextBridge *legacyCommandController(QWidget *context,
                                                      std::unique_ptr<ZorvLegacyRichTextBridge> &temporary);
    QCoro::Task<std::optional<QString>> resolveExportImageSource(std::shared_ptr<const richtext::ImageBlockNode> block);
    // Waits for a running flush, then generates and caches what is not cached yet.
    QCoro::Task<> settleRichTextCache();
    bool hasEditPermission() const;
    void toast(QWidget *context, const QString &text) const;

    std::shared_ptr<NoteItemProvider> _provider;
    Options _options;
    NoteTitleController *_titleController = nullptr;
    bool _ownsTitleController = true;
    std::shared_ptr<richtext::ZorvEditorFocusHandle> _focusNode;
    ui::SplitLayoutController *_splitLayoutController = nullptr;
    QPointer<OutlineController> _outlineController;
    bool _outlineToggled = false;
    mutable QPointer<TagPopupController> _tagPopupController;
    TaskServiceImpl *_taskService = nullptr;
    richtext::ZorvDesktopToolbarMode _desktopToolbarMode;

    std::unique_ptr<richtext::ZorvEditorBootstrap> _bootstrap;
    std::unique_ptr<ZorvLineRichTextAssetAdapter> _assetAdapter;
    std::optional<richtext::JsonLoadFormat> _loadFormat;
    std::optional<QString> _loadError;
    std::unique_ptr<ZorvLegacyRichTextBridge> _legacyBridge;
    bool _mobileFindPanelVisible = false;

    bool _richTextDirty = false;
    std::int64_t _richTextRevision = 0;
    std::int64_t _cachedRichTextRevision = 0;
    std::unique_ptr<RichTextAutosaveTimer> _cacheTimer;
    std::shared_ptr<Flush> _cacheFlush;
    bool _richTextViewUpdateScheduled = false;
    bool _lastEncodeInBackground = false;
    bool _disposed = false;
    bool _disposeDone = false;
    // Set once the note became another kind: nothing is generated or saved from here on.
    bool _converted = false;
    bool _editListenerRegistered = false;
    // Set by a title typed since the view started: the title read with the content then stays out of the field.
    bool _titleTypedSinceInit = false;
    // The editor change listener's generation: a hand-over or a new instance invalidates it.
    std::shared_ptr<int> _changeToken;
    // Registered with the pending writes: a quit writes the cache the timer still holds.
    std::shared_ptr<void> _quitFlush;
};

} // namespace zorv
