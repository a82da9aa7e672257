/*
 * Loads a note's stored text into a rich-text editor, follows the typing and writes it back
 * through the note provider. A load builds a new editor and swaps it in. An accepted edit raises a
 * revision number and restarts the autosave timer, whose flush captures the document, derives
 * JSON, search text, preview and tags, and writes the provider's cache. A full save settles that
 * cache first. A legacy block editor can run beside it and feed in its JSON. Coroutines here hold
 * a QPointer and a shared provider, because the controller can be destroyed while they wait.
 */
#include "parts/editor/richtext/zorv_rich_content_controller.h"
#include "moc_zorv_rich_content_controller.cpp"

#include "core/lifecycle/pending_writes.h"
#include "core/event/data_change_notifier.h"
#include "features/note/service/note_tab_service.h"
#include "features/links_tags/service/tag_service.h"
#include "features/task/service/task_service.h"
#include "kit/desktop/desktop_sidebar_controls.h" // the tag picker's inline accessors need the field type
#include "parts/tags/tag_popup_controller.h"
#include "parts/editor/base/note_title_controller.h"
#include "parts/editor/widget/outline_controller.h"
#include "parts/editor/provider/note_item_provider.h"
#include "parts/editor/provider/note_provider_support.h"
#include "parts/editor/provider/note_task_outline.h"
#include "parts/editor/richtext/rich_content_support.h"
#include "parts/editor/richtext/zorv_legacy_rich_text_bridge.h"
#include "parts/editor/richtext/zorv_line_rich_text_asset_adapter.h"
#include "parts/editor/richtext/zorv_line_rich_text_external_image_store.h"
#include "parts/editor/richtext/zorv_line_rich_text_link_opener.h"
#include "parts/editor/richtext/zorv_line_rich_text_media_resolver.h"
#include "parts/editor/richtext/zorv_rich_text_document_preview_controller.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/document_position.h"
#include "zorv_richtext/controller/document_export_snapshot.h"
#include "zorv_richtext/controller/zorv_document_stats_controller.h"
#include "zorv_richtext/controller/zorv_find_replace_controller.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/input/external_image_clipboard_reader.h"
#include "zorv_richtext/rich_text_document.h"
#include "zorv_richtext/integration/zorv_editor_bootstrap.h"
#include "zorv_richtext/widgets/zorv_rich_text_editor.h"
#include "zorv_ui/split_layout.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/on_worker.h"

#include <QApplication>
#include <QStringList>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <functional>

namespace zorv {

// ------------------------------------------------------------------ support

namespace {

// The timer used when no factory is installed. Destroying the object cancels the pending fire, so
// whoever holds the pointer decides whether the save still happens.
class QtRichTextAutosaveTimer : public RichTextAutosaveTimer {
public:
    QtRichTextAutosaveTimer(std::chrono::milliseconds delay, std::function<void()> fire) : _timer(new QTimer) {
        _timer->setSingleShot(true);
        // The timer is also the context object, so the connection ends with it.
        QObject::connect(_timer, &QTimer::timeout, _timer, std::move(fire));
        _timer->start(delay);
    }
    ~QtRichTextAutosaveTimer() override {
        // deleteLater leaves the QTimer alive until the event loop runs again. Without this stop
        // it could still fire after its owner is gone.
        _timer->stop();
        _timer->deleteLater(); // may be inside its own timeout
    }
    void cancel() override { _timer->stop(); }

private:
    QTimer *_timer;
};

// One factory for the whole process, created on first use. While it is empty,
// scheduleRichTextCacheSave falls back to the Qt timer.
RichTextAutosaveTimerFactory &autosaveTimerFactory() {
    static RichTextAutosaveTimerFactory factory;
    return factory;
}

// The two enums share a name but live in different namespaces. A value other than
// selectionFloating becomes fixed, so a mode added to the outer enum shows the fixed toolbar until
// it is mapped here.
richtext::ZorvDesktopToolbarMode toEditorToolbarMode(ZorvDesktopToolbarMode mode) {
    return mode == ZorvDesktopToolbarMode::selectionFloating ? richtext::ZorvDesktopToolbarMode::selectionFloating
                                                             : richtext::ZorvDesktopToolbarMode::fixed;
}

} // namespace

// An exception_ptr can't be inspected directly, so it is thrown again and caught by type. The
// pointer must not be null, because rethrowing a null one is undefined; the callers here pass
// current_exception() from inside a catch block.
QString richContentErrorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

ZorvLegacyRichTextBridge::~ZorvLegacyRichTextBridge() = default;

namespace {
ZorvLegacyRichTextBridgeFactory &bridgeFactoryStorage() {
    static ZorvLegacyRichTextBridgeFactory factory;
    return factory;
}
} // namespace

// Affects bridges created from now on; those already running stay. With an empty factory both
// places that create a bridge log a message and go on without one.
void setZorvLegacyRichTextBridgeFactory(ZorvLegacyRichTextBridgeFactory factory) {
    bridgeFactoryStorage() = std::move(factory);
}
const ZorvLegacyRichTextBridgeFactory &zorvLegacyRichTextBridgeFactory() { return bridgeFactoryStorage(); }

// Ends a flush and wakes the coroutines waiting for it. The result is stored before a waiter is
// scheduled, so a resumed one finds done and error already set. Each waiter resumes from its own
// zero timer, not inside this call, so the flushing coroutine can unwind before others run.
void RichContentFlush::finish(std::exception_ptr failure) {
    done = true;
    error = std::move(failure);
    // Taking the handles out first means a handle is scheduled once. Resuming the same coroutine
    // twice would be undefined behaviour.
    std::vector<std::coroutine_handle<>> resumers = std::move(waiters);
    waiters.clear();
    for (std::coroutine_handle<> handle : resumers)
        QTimer::singleShot(0, qApp, [handle] { handle.resume(); });
}

struct ZorvRichContentController::Flush : RichContentFlush {};

// What one save needs from the editor, taken in a single step so that the fields can be generated
// after the editor is gone. Either document or the legacy members are filled, and the legacy flag
// tells which.
struct ZorvRichContentController::NoteSource {
    richtext::DocumentPtr document; // the rich-text path
    // Stays 0 when the editor has no stats controller; the block count alone then decides whether
    // the work goes to a worker.
    int characterCount = 0;
    bool legacy = false; // the bridge path
    QString legacyJson;
    std::vector<ZorvLegacyRichTextBridge::Block> legacyBlocks;
    QStringList selectedTags;
};

// ------------------------------------------------------------------ construction

ZorvRichContentController::ZorvRichContentController(std::shared_ptr<NoteItemProvider> provider, Options options,
                                                     QObject *parent)
    : MvcContextController(parent), _provider(std::move(provider)), _options(std::move(options)),
      _titleController(new NoteTitleController(this)),
      _focusNode(std::make_shared<richtext::ZorvEditorFocusHandle>(QStringLiteral("ZorvRichContent"))),
      _splitLayoutController(new ui::SplitLayoutController(this)),
      _desktopToolbarMode(toEditorToolbarMode(NoteRichTextToolbarModeService::read())) {
    _outlineController = new OutlineController;
    _outlineController->setParent(this);
    // Focus changes matter here when the editor's view, or a widget inside it, gains or loses
    // focus. Either pointer can be null when focus enters or leaves the application; isAncestorOf
    // answers false for null.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        if (_disposed || !_focusNode)
            return;
        QWidget *view = _focusNode->view();
        if (view && (old == view || now == view || view->isAncestorOf(old) || view->isAncestorOf(now)))
            updateView();
    });
    QPointer<ZorvRichContentController> self(this);
    // Registers a write of the cache, not a full note save. It does nothing once the controller
    // has been destroyed.
    _quitFlush = PendingWrites::instance().add([self]() -> QCoro::Task<> {
        if (self)
            co_await self->persistRichTextCache();
    });
}

// Saves nothing; that belongs to onDispose. After onDispose the editor and adapter pointers are
// empty and the listener flag is false, so these steps have no effect then. They matter for a
// controller destroyed without being disposed.
ZorvRichContentController::~ZorvRichContentController() {
    cancelRichTextCacheTimer();
    unregisterEditListener();
    closeMobileFindPanel(false);
    if (_bootstrap)
        _bootstrap->dispose();
    if (_assetAdapter)
        _assetAdapter->dispose();
    disposeLegacyBridgeEditor();
}

// Reaches every controller, since the factory is shared, but timers already running are kept. An
// empty factory brings the Qt timer back.
void ZorvRichContentController::setAutosaveTimerFactory(RichTextAutosaveTimerFactory factory) {
    autosaveTimerFactory() = std::move(factory);
}

// Null and the current controller are ignored. Ownership follows the QObject parent: a controller
// whose parent is this object is deleted when replaced, one owned elsewhere is just let go.
void ZorvRichContentController::setTitleController(NoteTitleController *controller) {
    if (!controller || controller == _titleController)
        return;
    if (_ownsTitleController && _titleController)
        _titleController->deleteLater();
    _titleController = controller;
    _ownsTitleController = controller->parent() == this;
}

// Null before the first load and after disposal. A reload creates another editor, so don't keep
// this pointer; richTextInstanceChanged announces the swap.
richtext::ZorvRichTextController *ZorvRichContentController::richTextController() const {
    return _bootstrap ? &_bootstrap->controller() : nullptr;
}

TaskServiceImpl &ZorvRichContentController::taskService() {
    if (!_taskService)
        _taskService = &TaskServiceImpl::getInstance(_provider->spaceId());
    return *_taskService;
}

// Created on first request. Const readers such as selectedTags can be the first to ask, which is
// why the const is cast away to make this object the parent.
TagPopupController *ZorvRichContentController::tagPopupController() const {
    if (!_tagPopupController) {
        auto *self = const_cast<ZorvRichContentController *>(this);
        _tagPopupController = new TagPopupController(self, QStringLiteral("note"), self);
    }
    return _tagPopupController;
}

// The parent test tells a picker made here, which is deleted later, from one that belongs to
// somebody else.
void ZorvRichContentController::setTagPopupController(TagPopupController *controller) {
    if (!controller || controller == _tagPopupController)
        return;
    if (_tagPopupController && _tagPopupController->parent() == this)
        _tagPopupController->deleteLater();
    _tagPopupController = controller;
}

QStringList ZorvRichContentController::selectedTags() const { return tagPopupController()->selectTags; }

void ZorvRichContentController::setSelectedTags(const QStringList &tags) { tagPopupController()->selectTags = tags; }

OutlineController *ZorvRichContentController::outlineController() const { return _outlineController; }

void ZorvRichContentController::setOutlineController(OutlineController *outline) {
    if (!outline || outline == _outlineController)
        return;
    if (_outlineController && _outlineController->parent() == this) {
        // The old outline lives on until the event loop deletes it, so it is detached first and
        // can't keep using the bridge's source.
        _outlineController->setEditController(nullptr);
        _outlineController->deleteLater();
    }
    _outlineController = outline;
    bindOutline();
}

// The outline gets its source from the legacy bridge, or null when there is none. Call it again
// whenever the bridge or the outline controller changes.
void ZorvRichContentController::bindOutline() {
    if (_outlineController)
        _outlineController->setEditController(_legacyBridge ? _legacyBridge->outlineSource() : nullptr);
}

// ------------------------------------------------------------------ life cycle

void ZorvRichContentController::onInit(QWidget *, ui::MvcView *) {
    // A disposed controller can be initialised again. Clearing _disposeDone is what lets the next
    // onDispose do its work; without it the second round would end without a save.
    if (_disposed) {
        _focusNode = std::make_shared<richtext::ZorvEditorFocusHandle>(QStringLiteral("ZorvRichContent"));
        _richTextViewUpdateScheduled = false;
        _disposed = false;
        _disposeDone = false;
    }
    if (_titleController)
        _titleController->setText(noteTitle());
    // While this stays false, applyLoadedContent may overwrite the title field with the fetched
    // title. A title typed during the fetch must therefore turn it true to survive.
    _titleTypedSinceInit = false;
    QPointer<ZorvRichContentController> self(this);
    fireAndForget([self]() -> QCoro::Task<> {
        if (self)
            co_await self->refresh();
    });
    registerEditListener();
}

void ZorvRichContentController::registerEditListener() {
    EditServiceImpl &edits = EditServiceImpl::getInstance(_provider->spaceId());
    // Removing first keeps a single registration when this runs twice, as it does when a
    // controller is initialised again without a disposal in between.
    edits.removeListener(this);
    QPointer<ZorvRichContentController> self(this);
    edits.addListener(this, [self](const EditEvent &event) -> QCoro::Task<> {
        if (self)
            co_await self->onDocEditChanged(event);
    });
    _editListenerRegistered = true;
}

void ZorvRichContentController::unregisterEditListener() {
    if (!_editListenerRegistered || !_provider)
        return;
    EditServiceImpl::getInstance(_provider->spaceId()).removeListener(this);
    _editListenerRegistered = false;
}

QCoro::Task<> ZorvRichContentController::onDocEditChanged(const EditEvent &event) {
    if (_disposed || _converted || !_provider)
        co_return;
    // Another writer changed this item (only this one: other editors keep their history):
    // without unsaved typing the newer row is loaded; unsaved typing is kept, and its save
    // keeps both versions.
    const bool typing = _richTextDirty || _cachedRichTextRevision < _richTextRevision || _cacheFlush;
    // Three states count as typing: the dirty flag, a cached revision behind the current one, and
    // a flush still under way. The last one matters because its result has not reached the cache
    // yet.
    if (outsideChangeStep(*_provider, event, typing) != OutsideChangeStep::reload)
        co_return;
    QPointer<ZorvRichContentController> self(this);
    std::shared_ptr<NoteItemProvider> provider = _provider;
    // The number is compared as well as the flag. With 7 captured here, one keystroke makes it 8
    // and idle answers false, even if an autosave has already cleared the dirty flag.
    const std::int64_t revision = _richTextRevision;
    // Typing while the row is read keeps the editor as it is.
    std::function<bool()> idle = [self, revision] {
        return self && !self->_disposed && !self->_converted && self->_richTextRevision == revision &&
               !self->_richTextDirty && !self->_cacheFlush;
    };
    const QString titleBefore = noteTitle();
    const bool taken = co_await provider->fetchStoredIfIdle(std::move(idle));
    if (!taken || !self || self->_disposed)
        co_return;
    self->applyLoadedContent();
    // The page around the editor (its status bar, tab and recent list) shows the new title too.
    if (self->noteTitle() != titleBefore)
        Q_EMIT self->titleUpdated();
}

// Reads the content and rebuilds the editor without looking at unsaved typing; onDocEditChanged is
// the path that looks.
QCoro::Task<> ZorvRichContentController::refresh() {
    QPointer<ZorvRichContentController> self(this);
    std::shared_ptr<NoteItemProvider> provider = _provider;
    co_await provider->fetchContent();
    // The pointer is tested before _disposed, because after the wait the object may no longer
    // exist and its members could not be read.
    if (!self || _disposed)
        co_return;
    applyLoadedContent();
}

void ZorvRichContentController::applyLoadedContent() {
    // The content read may carry a title its list record lacks (one kept only in the editor's copy).
    if (!_titleTypedSinceInit)
        syncTitleController(noteTitle());
    const std::optional<QString> tags = _provider->infoTags();
    // Missing tags give an empty list. An empty string splits into one empty entry, which
    // mergeTags drops later, so both end as no tags.
    setSelectedTags(tags ? tags->split(u',') : QStringList());
    initRichTextEditor();
    // Repeated after the load because a note without a bridge never reaches the call in
    // initLegacyBridgeEditor; the outline then gets a null source here.
    bindOutline();
    updateView();
}

// Builds an editor and its asset adapter aside, loads the text into them and then swaps them in.
// Blank content becomes an empty JSON array, which the legacy bridge accepts too. Content that
// fails to load still gets an editor, but a read-only one with _loadError set.
void ZorvRichContentController::initRichTextEditor() {
    QString text = noteContent().value_or(QString()).trimmed();
    if (text.isEmpty())
        text = QStringLiteral("[]");
    _richTextDirty = false;

    QPointer<ZorvRichContentController> self(this);
    ZorvLineRichTextAssetAdapter::Options adapterOptions;
    adapterOptions.spaceId = _provider->spaceId();
    // Evaluated when asked, not now: _loadError is settled further down and can change later
    // through the legacy sync.
    adapterOptions.externalImageInputEnabled = [self] { return self && !self->_loadError; };
    auto adapter = std::make_unique<ZorvLineRichTextAssetAdapter>(std::move(adapterOptions));

    richtext::ZorvEditorConfiguration configuration;
    configuration.permission = richtext::ZorvEditorPermission::edit;
    configuration.mediaResolver = adapter->mediaResolver();
    configuration.mediaResourceActionHandler = adapter->mediaResourceActionHandler();
    configuration.externalImageStore = adapter->externalImageStore();
    configuration.externalImageClipboardReader = std::make_shared<richtext::DefaultExternalImageClipboardReader>();
    configuration.externalImagesEnabled = true;
    configuration.linkOpener = [self](const QString &url) {
        if (self)
            self->openRichTextLink(url);
    };
    configuration.enableMermaid = true;
    configuration.enableToolbar = true;
    configuration.enableFindReplace = true;
    configuration.enableOutline = true;
    configuration.enableDocumentStats = true;
    configuration.desktopToolbarMode = _desktopToolbarMode;
    std::unique_ptr<richtext::ZorvEditorBootstrap> bootstrap =
        richtext::ZorvEditorBootstrap::create(std::move(configuration));

    // The text is loaded before onChanged is connected, so loading does not count as typing and
    // starts no autosave.
    const richtext::TryLoadJsonAutoResult loaded = bootstrap->controller().tryLoadJsonAuto(text);
    _loadFormat = loaded.format();
    if (loaded.succeeded()) {
        _loadError.reset();
        // Only the lifetime of this token matters, not its value. The callback holds it weakly, so
        // replacing or dropping the token silences a callback tied to an earlier editor, whose
        // late changes would otherwise raise the revision of the new one.
        _changeToken = std::make_shared<int>(0);
        std::weak_ptr<int> token = _changeToken;
        bootstrap->controller().onChanged = [self, token](const richtext::DocumentPtr &) {
            if (self && !token.expired())
                self->onRichTextChanged();
        };
    } else {
        const QString message = loaded.errorMessage();
        // The presence of _loadError, not its wording, keeps the editor read-only and autosave
        // off, so an empty message still has to leave something here.
        _loadError = message.isEmpty() ? QStringLiteral("unreadable content") : message;
        bootstrap->controller().setPermission(richtext::ZorvEditorPermission::read);
        LogUtil::print(QStringLiteral("富文本内容加载失败: ") + *_loadError);
    }
    replaceRichTextBootstrap(std::move(bootstrap), std::move(adapter));
    if (_options.enableLegacyBridge)
        initLegacyBridgeEditor(text);
    else
        disposeLegacyBridgeEditor();
    jumpToSearchLine();
    updateView();
}

// Swaps editors in a fixed order: the new pair is installed and announced while the old pair still
// works, so listeners can move over before the old objects are disposed. The old adapter goes
// after the old editor, which was configured with its resolver and image store.
void ZorvRichContentController::replaceRichTextBootstrap(std::unique_ptr<richtext::ZorvEditorBootstrap> bootstrap,
                                                         std::unique_ptr<ZorvLineRichTextAssetAdapter> adapter) {
    closeMobileFindPanel(false);
    std::unique_ptr<richtext::ZorvEditorBootstrap> previousBootstrap = std::move(_bootstrap);
    std::unique_ptr<ZorvLineRichTextAssetAdapter> previousAdapter = std::move(_assetAdapter);
    _bootstrap = std::move(bootstrap);
    _assetAdapter = std::move(adapter);
    // The focus handle outlives the single editor. Passing it on keeps the focus tracking set up
    // in the constructor working after a swap.
    if (_bootstrap)
        _bootstrap->controller().setFocusNode(_focusNode);
    applyPermission();
    Q_EMIT richTextInstanceChanged();
    if (previousBootstrap)
        previousBootstrap->dispose();
    if (previousAdapter)
        previousAdapter->dispose();
}

// Derives the permission from _loadError, so call it after that changes.
// syncLegacyEditorToRichText uses it to turn an editable document read-only after a failed sync.
void ZorvRichContentController::applyPermission() {
    if (!_bootstrap)
        return;
    _bootstrap->controller().setPermission(_loadError ? richtext::ZorvEditorPermission::read
                                                      : richtext::ZorvEditorPermission::edit);
}

// Decides whether the block editor may open the text. "[]" gives true; "{}", or text that does not
// parse, gives false.
bool richContentIsLegacyJsonSource(const QString &text) {
    const std::optional<Json> parsed = tryParseRichContentJson(text);
    return parsed && parsed->is_array();
}

void ZorvRichContentController::initLegacyBridgeEditor(const QString &content) {
    // The old bridge goes first, so that each early return below leaves the controller without one
    // instead of with one showing earlier content.
    disposeLegacyBridgeEditor();
    if (!richContentIsLegacyJsonSource(content))
        return;
    const ZorvLegacyRichTextBridgeFactory &factory = zorvLegacyRichTextBridgeFactory();
    if (!factory) {
        LogUtil::print(QStringLiteral("旧富文本桥接编辑器不可用: 块编辑器未注册"));
        return;
    }
    try {
        ZorvLegacyRichTextBridgeOptions options;
        options.contentJson = content;
        options.spaceId = _provider->spaceId();
        options.editable = true;
        options.showTextLength = true;
        options.maxEditWidth = 1200;
        _legacyBridge = factory(options);
        if (_legacyBridge) {
            QPointer<ZorvRichContentController> self(this);
            _legacyBridge->onContentChanged = [self] {
                if (self)
                    self->syncLegacyEditorToRichText();
            };
            bindOutline();
        }
    } catch (...) {
        // A factory that throws costs the note its block editor, not the load: the exception ends
        // here and the rich-text editor stays in place.
        _legacyBridge.reset();
        LogUtil::print(QStringLiteral("旧富文本桥接编辑器初始化失败: ") + richContentErrorText(std::current_exception()));
    }
}

// The pointer is moved out first, so code reached during the teardown already sees no bridge. The
// outline is detached while the source still exists, and the callback is cleared before dispose()
// so that a last change can't be synced into the rich-text editor.
void ZorvRichContentController::disposeLegacyBridgeEditor() {
    std::unique_ptr<ZorvLegacyRichTextBridge> bridge = std::move(_legacyBridge);
    // An outline that has since been given another source keeps it.
    if (bridge && _outlineController && _outlineController->editController() == bridge->outlineSource())
        _outlineController->setEditController(nullptr);
    if (bridge) {
        bridge->onContentChanged = nullptr;
        bridge->dispose();
    }
}

// Loads the bridge's whole JSON into the rich-text editor. If that fails, _loadError is set and
// later calls stop at the first test, so bridge edits no longer reach the rich-text editor until a
// load succeeds again.
void ZorvRichContentController::syncLegacyEditorToRichText() {
    if (!_legacyBridge || !_bootstrap || _loadError)
        return;
    const richtext::TryLoadJsonAutoResult loaded = _bootstrap->controller().tryLoadJsonAuto(_legacyBridge->documentJson());
    _loadFormat = loaded.format();
    if (loaded.succeeded()) {
        _loadError.reset();
        return;
    }
    const QString message = loaded.errorMessage();
    _loadError = message.isEmpty() ? QStringLiteral("unreadable content") : message;
    applyPermission();
    LogUtil::print(QStringLiteral("旧富文本内容同步失败: ") + *_loadError);
}

// Makes a separate bridge from the stored content and hands it to the caller, who owns it. No
// change callback is attached, so edits in it don't reach this controller. The result is null when
// the bridge is disabled, the content is not a JSON array, no factory is set or creation throws.
std::unique_ptr<ZorvLegacyRichTextBridge> ZorvRichContentController::createEditController() const {
    if (!_options.enableLegacyBridge)
        return nullptr;
    const QString content = noteContent().value_or(QString()).trimmed();
    const QString text = content.isEmpty() ? QStringLiteral("[]") : content;
    if (!richContentIsLegacyJsonSource(text))
        return nullptr;
    const ZorvLegacyRichTextBridgeFactory &factory = zorvLegacyRichTextBridgeFactory();
    if (!factory) {
        LogUtil::print(QStringLiteral("旧富文本临时控制器不可用: 块编辑器未注册"));
        return nullptr;
    }
    try {
        ZorvLegacyRichTextBridgeOptions options;
        options.contentJson = text;
        options.spaceId = _provider->spaceId();
        return factory(options);
    } catch (...) {
        LogUtil::print(QStringLiteral("旧富文本临时控制器创建失败: ") + richContentErrorText(std::current_exception()));
        return nullptr;
    }
}

// The item stays in the options, so a later load jumps to its line again.
void ZorvRichContentController::jumpToSearchItem(RichContentSearchItem item) {
    _options.searchItem = std::move(item);
    jumpToSearchLine();
}

void ZorvRichContentController::jumpToSearchLine() {
    if (!_options.searchItem || !_legacyBridge || !_options.searchItem->line)
        return;
    const int line = *_options.searchItem->line;
    QPointer<ZorvRichContentController> self(this);
    // Waits for the next turn of the event loop, since this can be called right after the bridge
    // was created. If the tree still isn't built by then, the jump is dropped and not tried again.
    // A jump that throws is ignored.
    QTimer::singleShot(0, this, [self, line] {
        if (!self || !self->_legacyBridge || !self->_legacyBridge->isTreeBuilt())
            return;
        try {
            self->_legacyBridge->jumpToLine(line);
        } catch (...) {
        }
    });
}

// Takes over the editor, its helpers and the save state from the controller it replaces, so
// unsaved typing carries on without a reload. Moved pointers are cleared in the old object so that
// its own teardown can't touch them. A previous controller of another type is left alone.
void ZorvRichContentController::onReplace(QWidget *, ui::MvcController *previousController) {
    auto *previous = dynamic_cast<ZorvRichContentController *>(previousController);
    if (!previous || previous == this)
        return;
    // 1. the edit-event registration
    previous->unregisterEditListener();
    registerEditListener();
    // 2. the focus node (listened to through the application's focus changes)
    _focusNode = previous->_focusNode;
    // 3. state and owned parts
    _provider = previous->_provider;
    _options.searchItem = previous->_options.searchItem;
    if (previous->_titleController) {
        if (_ownsTitleController && _titleController && _titleController != previous->_titleController)
            _titleController->deleteLater();
        _titleController = previous->_titleController;
        _ownsTitleController = previous->_ownsTitleController;
        // A QObject deletes its children, so an owned title controller must change parent or it
        // would go down with the old controller.
        if (_ownsTitleController)
            _titleController->setParent(this);
        previous->_titleController = nullptr;
    }
    if (previous->_tagPopupController) {
        if (_tagPopupController && _tagPopupController != previous->_tagPopupController &&
            _tagPopupController->parent() == this)
            _tagPopupController->deleteLater();
        _tagPopupController = previous->_tagPopupController;
        if (_tagPopupController->parent() == previous)
            _tagPopupController->setParent(this);
        _tagPopupController->editController = this;
        previous->_tagPopupController = nullptr;
    }
    _legacyBridge = std::move(previous->_legacyBridge);
    if (_legacyBridge) {
        QPointer<ZorvRichContentController> self(this);
        // The callback taken over still targets the previous controller, which no longer has an
        // editor to sync into, so it is replaced.
        _legacyBridge->onContentChanged = [self] {
            if (self)
                self->syncLegacyEditorToRichText();
        };
    }
    if (previous->_splitLayoutController) {
        if (_splitLayoutController && _splitLayoutController != previous->_splitLayoutController)
            _splitLayoutController->deleteLater();
        _splitLayoutController = previous->_splitLayoutController;
        _splitLayoutController->setParent(this);
        previous->_splitLayoutController = nullptr;
    }
    if (previous->_outlineController) {
        if (_outlineController && _outlineController != previous->_outlineController)
            _outlineController->deleteLater();
        _outlineController = previous->_outlineController;
        _outlineController->setParent(this);
        previous->_outlineController = nullptr;
    }
    _outlineToggled = previous->_outlineToggled;
    if (_bootstrap)
        _bootstrap->dispose();
    if (_assetAdapter)
        _assetAdapter->dispose();
    _bootstrap = std::move(previous->_bootstrap);
    _assetAdapter = std::move(previous->_assetAdapter);
    _loadFormat = previous->_loadFormat;
    _loadError = previous->_loadError;
    _mobileFindPanelVisible = previous->_mobileFindPanelVisible;
    _richTextDirty = previous->_richTextDirty;
    // Both numbers move together because their distance marks unsaved work. If the old controller
    // had cached 5 of 7, this one sees 5 < 7 below and schedules a save of its own.
    _richTextRevision = previous->_richTextRevision;
    _cachedRichTextRevision = previous->_cachedRichTextRevision;
    _desktopToolbarMode = previous->_desktopToolbarMode;
    _converted = previous->_converted;
    // 4. the editor's changes now reach this controller
    if (_bootstrap && !_loadError) {
        // Assigning onChanged replaces the callback that led to the previous controller; the new
        // token belongs to this one.
        _changeToken = std::make_shared<int>(0);
        std::weak_ptr<int> token = _changeToken;
        QPointer<ZorvRichContentController> self(this);
        _bootstrap->controller().onChanged = [self, token](const richtext::DocumentPtr &) {
            if (self && !token.expired())
                self->onRichTextChanged();
        };
    }
    // 5. the old controller ends disposed, without saving
    previous->cancelRichTextCacheTimer();
    previous->_changeToken.reset();
    previous->_loadFormat.reset();
    previous->_loadError.reset();
    previous->_mobileFindPanelVisible = false;
    previous->_richTextDirty = false;
    // Set directly, because going through onDispose could start a save. The old controller's
    // change handling and autosave scheduling test this flag, and a refresh still waiting there
    // stops on it.
    previous->_disposed = true;
    Q_EMIT richTextInstanceChanged();
    // 6.
    if (_cachedRichTextRevision < _richTextRevision)
        scheduleRichTextCacheSave();
    // No editor to take over means the previous controller had not finished loading. Its refresh
    // gives up once it sees _disposed, so the load has to be started here.
    if (!_bootstrap) {
        QPointer<ZorvRichContentController> self(this);
        fireAndForget([self]() -> QCoro::Task<> {
            if (self)
                co_await self->refresh();
        });
    }
}

// Runs once for each initialisation. Order matters: the timer stops first, the save is started
// while the editor still exists, and then the editor is taken apart.
void ZorvRichContentController::onDispose() {
    if (_disposeDone)
        return;
    _disposeDone = true;
    cancelRichTextCacheTimer();
    _disposed = true;
    unregisterEditListener();
    // Must come before _bootstrap is moved out. A QCoro task runs at once up to its first wait,
    // and settleRichTextCache captures the document before waiting, so the snapshot is complete
    // when this call returns.
    if (_options.saveOnDispose) {
        // The save keeps what it needs: the controller may go before it ends; a quit waits for it.
        PendingWrites::instance().track(saveNote());
    }
    closeMobileFindPanel(false);
    // Dropping the token silences the change callback, so the teardown can't count as typing.
    _changeToken.reset();
    // Moved into locals so that richTextController() already answers null while the editor is
    // being disposed.
    std::unique_ptr<richtext::ZorvEditorBootstrap> bootstrap = std::move(_bootstrap);
    std::unique_ptr<ZorvLineRichTextAssetAdapter> adapter = std::move(_assetAdapter);
    if (bootstrap)
        bootstrap->dispose();
    if (adapter)
        adapter->dispose();
    disposeLegacyBridgeEditor();
    MvcContextController::onDispose();
}

bool ZorvRichContentController::isRichTextFocused() const { return _bootstrap && _focusNode && _focusNode->hasFocus(); }

void ZorvRichContentController::requestRichTextFocus() {
    if (!_bootstrap)
        return;
    richtext::ZorvRichTextController &editor = _bootstrap->controller();
    // Focus alone leaves no caret, so the keys that follow (Enter from the title, then text)
    // went nowhere: without a selection the caret goes to the start of the first text block,
    // and a document without blocks gets an empty paragraph to write in.
    if (!editor.selection() && editor.canEdit()) {
        const richtext::DocumentPtr &document = editor.document();
        bool placed = false;
        // With an image at index 0 and a paragraph at 1, the loop stops at 1 and the caret goes to
        // offset 0 there. A document that has blocks but no text block is left without a caret.
        for (int i = 0; i < document->blockCount() && !placed; ++i) {
            const richtext::BlockPtr block = document->blockOrNull(i);
            if (block && block->as<richtext::TextBlockNode>()) {
                editor.setSelection(richtext::DocumentSelection::collapsed(richtext::DocumentPosition::text(block->id(), i, 0)));
                placed = true;
            }
        }
        if (!placed && document->blockCount() == 0) {
            // The selection passed to insertBlocks names the same id, which puts the caret into
            // the paragraph being inserted.
            const QString id = QStringLiteral("block-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
            editor.insertBlocks({richtext::TextBlockNode::paragraph(id)}, 0,
                                richtext::DocumentSelection::collapsed(richtext::DocumentPosition::text(id, 0, 0)));
        }
    }
    editor.requestFocus();
}

// Acts when the editor itself has the focus, so a caret in the title or another field stays where
// it is.
void ZorvRichContentController::clearRichTextFocus() {
    if (!isRichTextFocused())
        return;
    if (QWidget *view = _focusNode->view())
        view->clearFocus();
}

void ZorvRichContentController::openRichTextLink(const QString &link) { ZorvLineRichTextLinkOpener::shared().open(link); }

// ------------------------------------------------------------------ autosave

void ZorvRichContentController::onRichTextChanged() {
    if (_disposed || _loadError || _converted)
        return;
    _richTextDirty = true;
    // The flag says that something is unsaved; the number also lets a running save see that more
    // was typed after it took its snapshot.
    ++_richTextRevision;
    scheduleRichTextViewUpdate();
    scheduleRichTextCacheSave();
}

// Merges the edits of one event-loop turn into a single view update. The flag is cleared before
// updateView(), so a change made during the update can schedule another.
void ZorvRichContentController::scheduleRichTextViewUpdate() {
    if (_richTextViewUpdateScheduled || _disposed)
        return;
    _richTextViewUpdateScheduled = true;
    QPointer<ZorvRichContentController> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->_richTextViewUpdateScheduled = false;
        if (!self->_disposed)
            self->updateView();
    });
}

void ZorvRichContentController::cancelRichTextCacheTimer() {
    if (_cacheTimer) {
        _cacheTimer->cancel();
        _cacheTimer.reset();
    }
}

// Each call restarts the delay, so the write comes after a pause in the typing and not in the
// middle of it.
void ZorvRichContentController::scheduleRichTextCacheSave() {
    if (_disposed || _loadError || _converted)
        return;
    cancelRichTextCacheTimer();
    QPointer<ZorvRichContentController> self(this);
    auto fire = [self] {
        if (!self)
            return;
        // Taken out of the member before the flush starts: a timer scheduled meanwhile gets an
        // empty slot, and the fired one stays alive until this callback ends.
        std::unique_ptr<RichTextAutosaveTimer> fired = std::move(self->_cacheTimer);
        fireAndForget([self]() -> QCoro::Task<> {
            if (!self)
                co_return;
            try {
                co_await self->flushRichTextCache();
            } catch (...) {
                // The cached revision was not advanced, so the text still counts as unsaved and
                // the next edit or note save writes it again.
                LogUtil::print(QStringLiteral("富文本缓存保存失败: ") + richContentErrorText(std::current_exception()));
            }
        });
    };
    const RichTextAutosaveTimerFactory &factory = autosaveTimerFactory();
    if (factory)
        _cacheTimer = factory(autosaveDelay, std::move(fire));
    else
        _cacheTimer = std::make_unique<QtRichTextAutosaveTimer>(autosaveDelay, std::move(fire));
}

// Writes without waiting for the delay. Unlike on the timer path, a failure is not logged here but
// reaches the caller.
QCoro::Task<> ZorvRichContentController::persistRichTextCache() {
    cancelRichTextCacheTimer();
    co_await flushRichTextCache();
}

// Runs at most one flush at a time. A second caller joins the running one, and needs no pass of
// its own because drainRichTextCache goes on until the newest revision is cached.
QCoro::Task<> ZorvRichContentController::flushRichTextCache() {
    if (_cacheFlush) {
        // The awaiter holds a raw pointer, and the flushing coroutine clears _cacheFlush before it
        // finishes; this copy keeps the object alive through the wait.
        std::shared_ptr<Flush> running = _cacheFlush;
        RichContentFlush::Awaiter wait{running.get()};
        co_await wait;
        co_return;
    }
    if (_cachedRichTextRevision >= _richTextRevision)
        co_return;
    auto flush = std::make_shared<Flush>();
    // Set before the first wait, so a call arriving during the write finds it and joins.
    _cacheFlush = flush;
    QPointer<ZorvRichContentController> self(this);
    std::exception_ptr failure;
    try {
        co_await drainRichTextCache();
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleared before finish(), so a waiter that wakes up and flushes again starts a new pass
    // instead of joining one that has ended. After the wait the controller is reached through
    // self, as it may be gone.
    if (self && self->_cacheFlush == flush)
        self->_cacheFlush.reset();
    flush->finish(failure);
    if (failure)
        std::rethrow_exception(failure);
}

// Writes until the cached revision has caught up. If revision 4 is captured and typing makes it 5
// during the write, 4 is recorded as cached and the loop runs once more for 5. An exception leaves
// the number unchanged.
QCoro::Task<> ZorvRichContentController::drainRichTextCache() {
    QPointer<ZorvRichContentController> self(this);
    std::shared_ptr<NoteItemProvider> provider = _provider;
    while (self && !_disposed && !_converted && _cachedRichTextRevision < _richTextRevision) {
        const std::int64_t target = _richTextRevision;
        std::shared_ptr<NoteSource> source = captureNoteSource();
        const bool inBackground = co_await generateRichNote(provider, source);
        // A conversion during the wait ends the pass before the cache is written, so the generated
        // rich-text fields are not stored for a converted note.
        if (!self || _converted)
            co_return;
        _lastEncodeInBackground = inBackground;
        co_await provider->saveCache();
        if (!self)
            co_return;
        // settleRichTextCache may have recorded a newer revision during the wait; max keeps the
        // number from going back.
        _cachedRichTextRevision = std::max(_cachedRichTextRevision, target);
    }
    if (!self)
        co_return;
    // The loop also ends on disposal, so the flag is cleared only if the cache really caught up.
    if (_cachedRichTextRevision >= _richTextRevision)
        _richTextDirty = false;
    if (!_disposed)
        scheduleRichTextViewUpdate();
}

// Brings the cache up to date for a note save. Unlike flushRichTextCache it works from its own
// snapshot, so it can finish after the editor was disposed or the controller destroyed.
QCoro::Task<> ZorvRichContentController::settleRichTextCache() {
    QPointer<ZorvRichContentController> self(this);
    std::shared_ptr<NoteItemProvider> provider = _provider;
    cancelRichTextCacheTimer();
    if (_converted)
        co_return;
    // What is on screen now, before any wait: a close may dispose the editor meanwhile.
    const bool dirty = _richTextDirty || _cachedRichTextRevision < _richTextRevision;
    const std::int64_t target = _richTextRevision;
    std::shared_ptr<NoteSource> source = dirty ? captureNoteSource() : nullptr;
    if (_cacheFlush) {
        std::shared_ptr<Flush> running = _cacheFlush;
        RichContentFlush::Awaiter wait{running.get()};
        try {
            co_await wait;
        } catch (...) {
            // A failed autosave does not stop the save, because the snapshot taken above is
            // written again below.
            LogUtil::print(QStringLiteral("等待富文本缓存保存失败，继续保存笔记: ") +
                           richContentErrorText(std::current_exception()));
        }
    }
    // Without a source there was nothing unsaved, or no editor to read from; the cache then stays
    // as it is.
    if ((self && self->_converted) || !source)
        co_return;
    // The fields are generated and cached before a save: a provider saves only cached
    // content, so the typing of the last 800 ms would otherwise be lost.
    const bool inBackground = co_await generateRichNote(provider, source);
    if (self) {
        if (self->_converted)
            co_return;
        self->_lastEncodeInBackground = inBackground;
        // With a target of 6 and a current revision of 7, the flag stays set, since the newest
        // typing is not in this snapshot.
        if (self->_richTextRevision == target)
            self->_richTextDirty = false;
    }
    co_await provider->saveCache();
    if (self)
        self->_cachedRichTextRevision = std::max(self->_cachedRichTextRevision, target);
}

// Settles the cache, then lets the provider save the note, even when nothing was typed. An
// exception while settling reaches the caller and the provider's save is not started.
QCoro::Task<> ZorvRichContentController::saveNote() {
    QPointer<ZorvRichContentController> self(this);
    std::shared_ptr<NoteItemProvider> provider = _provider;
    if (_converted)
        co_return;
    co_await settleRichTextCache();
    if (self && self->_converted)
        co_return;
    co_await provider->saveNote();
    if (self && !self->_disposed)
        self->updateView();
}

// Prefers the rich-text document and falls back to the bridge; null means there is no editor to
// read. It has to run while the editors still exist, so call it before a wait or a disposal.
std::shared_ptr<ZorvRichContentController::NoteSource> ZorvRichContentController::captureNoteSource() const {
    auto source = std::make_shared<NoteSource>();
    source->selectedTags = selectedTags();
    // After a load error the rich-text editor does not hold the stored note, so it must not serve
    // as a source for saving.
    if (_bootstrap && !_loadError) {
        source->document = _bootstrap->controller().document();
        if (const richtext::ZorvDocumentStatsController *stats = _bootstrap->statsController())
            source->characterCount = stats->stats().characterCount;
    } else if (_legacyBridge) {
        source->legacy = true;
        source->legacyJson = _legacyBridge->documentJson();
        source->legacyBlocks = _legacyBridge->blocks();
    } else {
        return nullptr;
    }
    return source;
}

// Either limit is enough: 500 blocks of little text, or 50000 characters in one block. With 499
// blocks and 49999 characters the work stays on the calling thread.
bool ZorvRichContentController::isLargeRichTextDocument(int blockCount, int characterCount) {
    return blockCount >= 500 || characterCount > 49999;
}

// Collects the first six lines that hold text, trimmed. "a\r\n\n b" gives "a\nb": the carriage
// return is cut off, the blank line skipped and the indent removed. It stops at the sixth line, so
// a long text is not read to its end.
QString ZorvRichContentController::richTextPreview(const QString &plainText) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = plainText.size();
    while (start <= size && lines.size() < 6) {
        qsizetype end = plainText.indexOf(u'\n', start);
        // Without a further line break the rest of the text is the last line; start then becomes
        // size + 1, which ends the loop.
        if (end < 0)
            end = size;
        QStringView line = QStringView(plainText).mid(start, end - start);
        if (line.endsWith(u'\r'))
            line.chop(1);
        line = line.trimmed();
        if (!line.isEmpty())
            lines.append(line.toString());
        start = end + 1;
    }
    return lines.join(u'\n');
}

// Keeps the order, selected tags first, and the first of equal ones. Selected "work " and an empty
// entry, with "home" and "work" found, give "work", "home". The comparison is case-sensitive.
QStringList ZorvRichContentController::mergeTags(const QStringList &selected, const QStringList &found) {
    QStringList out;
    for (const QStringList *list : {&selected, &found}) {
        for (const QString &tag : *list) {
            const QString trimmed = tag.trimmed();
            if (!trimmed.isEmpty() && !out.contains(trimmed))
                out.append(trimmed);
        }
    }
    return out;
}

// Uses the tags chosen at the moment of the call, while generateRichNote works with those captured
// in its source.
QStringList ZorvRichContentController::collectRichTextTags(const QString &text) const {
    return mergeTags(selectedTags(), TagUtils::extractTags(text));
}

// Turns a snapshot into the provider's content, search text, preview and tags, and returns whether
// a worker was used. It reads no controller members, and its shared pointers live in the
// coroutine, so it can outlast the controller. Without a source or loaded content nothing is set.
// Writing the cache is left to the caller.
QCoro::Task<bool> ZorvRichContentController::generateRichNote(std::shared_ptr<NoteItemProvider> provider,
                                                             std::shared_ptr<NoteSource> source) {
    if (!source || !provider->hasContent())
        co_return false;
    if (!source->legacy) {
        const richtext::DocumentPtr document = source->document;
        const bool inBackground = isLargeRichTextDocument(document->blockCount(), source->characterCount);
        richtext::DocumentExportSnapshot snapshot = co_await richtext::buildDocumentExportSnapshot(document, inBackground);
        // What is read from the whole texts (whether the Markdown holds text, the tags): on
        // the worker too for a long document.
        struct Read {
            bool markdownHasText = false;
            QStringList tags;
        };
        // The closure keeps its own copies of both strings, so the worker reads neither the
        // snapshot nor the editor.
        std::function<Read()> read = [markdown = snapshot.markdown, plainText = snapshot.plainText]() {
            Read out;
            out.markdownHasText =
                std::any_of(markdown.cbegin(), markdown.cend(), [](QChar c) { return !c.isSpace(); });
            out.tags = TagUtils::extractTags(plainText);
            return out;
        };
        Read found;
        if (inBackground)
            found = co_await onWorker(std::move(read));
        else
            found = read();
        // Markdown made up of whitespace alone would leave nothing to search, so the plain text
        // takes its place.
        provider->setGeneratedFields(snapshot.json, found.markdownHasText ? snapshot.markdown : snapshot.plainText,
                                     richTextPreview(snapshot.plainText));
        const QString tags = mergeTags(source->selectedTags, found.tags).join(u',');
        // The pass writes the cache right after: one write carries the tags too.
        provider->applyGeneratedTags(tags, false);
        if (inBackground)
            releaseOnWorker(std::move(snapshot)); // the texts the provider does not share
        co_return inBackground;
    }
    // The legacy path counts blocks, not lines: the preview takes the first six text blocks, blank
    // ones included. The search text takes the Markdown of every block, text or not. It runs
    // without a wait, on the calling thread.
    QStringList previews;
    QStringList found;
    QString searchable;
    for (const ZorvLegacyRichTextBridge::Block &block : source->legacyBlocks) {
        if (block.isText) {
            if (previews.size() < 6)
                previews.append(block.text);
            for (const QString &tag : TagUtils::extractTags(block.text)) {
                if (!found.contains(tag))
                    found.append(tag);
            }
        }
        searchable += block.markdown;
        searchable += u'\n';
    }
    provider->setGeneratedFields(source->legacyJson, searchable, previews.join(u'\n'));
    provider->applyGeneratedTags(mergeTags(source->selectedTags, found).join(u','), false);
    co_return false;
}

// Answers false when there is no editor or the content could not be read, so an unreadable note is
// not taken for an empty one.
bool ZorvRichContentController::isRichTextDocumentEmpty() const {
    if (!_bootstrap || _loadError)
        return false;
    const richtext::DocumentPtr document = _bootstrap->controller().document();
    return !document || zorvRichTextDocumentIsEmpty(document->blocks());
}

int ZorvRichContentController::richTextLength() const {
    if (!_bootstrap)
        return 0;
    if (const richtext::ZorvDocumentStatsController *stats = _bootstrap->statsController())
        return stats->stats().characterCount;
    // Without stats the length is counted in UTF-16 units, so an emoji outside the basic plane
    // adds 2.
    return int(_bootstrap->controller().toPlainText().size());
}

} // namespace zorv
