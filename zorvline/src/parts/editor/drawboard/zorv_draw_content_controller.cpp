/*
 * Connects a stored note to an editable canvas: the note's JSON is checked and placed on the
 * board, and edits travel back as serialised text. A canvas change schedules a flush, which puts
 * the text into the provider and queues a cache write; an explicit save or a dispose also queues a
 * store write behind it. Coroutines here can resume after the controller was refreshed, replaced
 * or disposed, so they compare a generation number or persistence epoch before they touch state.
 * Ownership of the canvas objects follows one flag, which lets a new controller for the same note
 * take them over. Initialisation has to run before loading, and loading before changes count as
 * edits.
 */
#include "parts/editor/drawboard/zorv_draw_content_controller.h"
#include "moc_zorv_draw_content_controller.cpp"

#include "core/lifecycle/pending_writes.h"
#include "features/note/service/system_font_service.h"
#include "core/utils/running_task.h"
#include "parts/editor/base/note_title_controller.h"
#include "parts/editor/drawboard/drawboard_persistence.h"
#include "parts/editor/drawboard/zorv_draw_note_card_builder.h"
#include "parts/editor/drawboard/zorv_line_drawboard_image_loader.h"
#include "parts/editor/drawboard/zorv_line_drawboard_link_opener.h"
#include "zorv_draw/widgets/mindmap/mindmap_node_view.h"
#include "parts/editor/drawboard/zorv_draw_note_card_data.h"
#include "parts/editor/provider/note_item_provider.h"
#include "parts/editor/provider/note_provider_support.h"
#include "core/event/data_change_notifier.h"
#include "parts/editor/provider/zorv_note_provider.h"
#include "parts/editor/richtext/zorv_rich_content_controller.h"
#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/elements/connector_elements.h"
#include "zorv_draw/elements/image_element.h"
#include "zorv_draw/elements/path_element.h"
#include "zorv_draw/elements/shape_elements.h"
#include "zorv_draw/elements/text_element.h"
#include "zorv_draw/elements/unknown_element.h"
#include "zorv_draw/elements/widget_elements.h"
#include "zorv_draw/history/history_manager.h"
#include "zorv_draw/layers/auto_layering.h"
#include "zorv_draw/mindmap/mindmap_actions.h"
#include "zorv_draw/mindmap/mindmap_node_data.h"
#include "zorv_draw/mindmap/mindmap_sync_controller.h"
#include "zorv_draw/serialization/canvas_serializer.h"
#include "zorv_draw/tools/canvas_tool.h"
#include "zorv_draw/tools/select_tool.h"
#include "zorv_draw/viewport/infinite_canvas_controller.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_local/storage_failure.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <exception>

namespace zorv {

namespace {

// Exactly the version texts the reader migrates; no version at all passes too.
bool drawboardSupportedVersion(const Json &map) {
    const Json *version = nullptr;
    // schemaVersion wins over version, which is read only when the first is absent or null.
    // {"schemaVersion":"3.0","version":"1.0"} is therefore refused, although its second value
    // alone would pass.
    if (auto it = map.find("schemaVersion"); it != map.end() && !it->is_null())
        version = &*it;
    else if (auto v = map.find("version"); v != map.end() && !v->is_null())
        version = &*v;
    if (!version)
        return true;
    // Only text counts: the JSON number 2.0 is refused while the string "2.0" is accepted.
    if (!version->is_string())
        return false;
    const QString text = version->get<QString>();
    return text == QLatin1String("0.1.0") || text == QLatin1String("1.0") || text == QLatin1String("1.1") ||
           text == QLatin1String("2.0");
}

// One marker is enough to pass. {"version":3} is taken for a board here and then refused by
// drawboardSupportedVersion, so the user reads that the version is unsupported and not that the
// content is no board.
bool drawboardIsCanvasDocumentJson(const Json &map) {
    if (auto it = map.find("elements"); it != map.end() && it->is_array())
        return true;
    if (auto it = map.find("layers"); it != map.end() && it->is_array())
        return true;
    if (auto it = map.find("schemaVersion"); it != map.end() && it->is_string())
        return true;
    if (auto it = map.find("version"); it != map.end() && !it->is_null())
        return true;
    return false;
}

// Gives nullopt for kinds without text, such as images and paths. A kind with an empty label gives
// an empty string instead; extractPlainText skips both.
std::optional<QString> drawboardElementText(const draw::CanvasElement &element) {
    using namespace draw;
    if (const auto *widget = element.as<CanvasWidgetElement>())
        return ZorvDrawContentController::extractWidgetPlainText(*widget);
    if (const auto *text = element.as<TextElement>())
        return text->text();
    if (const auto *rect = element.as<RectElement>())
        return rect->label().label;
    if (const auto *ellipse = element.as<EllipseElement>())
        return ellipse->label().label;
    if (const auto *shape = element.as<DrawioShapeElement>())
        return shape->label().label;
    if (const auto *line = element.as<LineElement>())
        return line->label().label;
    if (const auto *polyline = element.as<PolylineElement>())
        return polyline->label().label;
    if (const auto *arrow = element.as<ArrowElement>())
        return arrow->label().label;
    return std::nullopt;
}

} // namespace

// Builds no canvas yet; that waits for onInit or onReplace. The persistence record is held by
// shared_ptr because queued writes keep it too and may finish after this controller is gone.
ZorvDrawContentController::ZorvDrawContentController(std::shared_ptr<NoteItemProvider> provider, Options options,
                                                     QObject *parent)
    : ui::MvcContextController(parent), _provider(std::move(provider)), _options(options),
      _titleController(new NoteTitleController(this)), _persistence(std::make_shared<DrawboardPersistence>()) {
    _persistence->provider = _provider;
    // A quit writes the change of this turn and waits for the writes on their way.
    QPointer<ZorvDrawContentController> self(this);
    _quitFlush = PendingWrites::instance().add([self]() -> QCoro::Task<> {
        if (!self)
            co_return;
        // The flush comes first because it can start a new cache write and replace
        // _latestCacheWrite. Both tasks are then copied into locals, since self may be deleted
        // during the first wait.
        self->flushPendingAutosave();
        const std::shared_ptr<RunningTask> cache = self->_latestCacheWrite;
        const std::shared_ptr<RunningTask> store = self->_storeWriteChain;
        co_await drawboardWaitIgnoringFailure(cache);
        co_await drawboardWaitIgnoringFailure(store);
    });
}

// Covers a controller that is deleted without onDispose. The second stopListeningToEdits does
// nothing when onDispose has already cleared _editSpace.
ZorvDrawContentController::~ZorvDrawContentController() {
    if (!_isDisposed)
        onDispose();
    stopListeningToEdits();
}

// The space is remembered because the listener must be taken off the same service it was added to,
// even after onReplace has put another provider in place. Stopping first keeps a repeated call
// from registering twice.
void ZorvDrawContentController::listenToEdits() {
    stopListeningToEdits();
    _editSpace = _provider->spaceId();
    QPointer<ZorvDrawContentController> self(this);
    EditServiceImpl::getInstance(_editSpace).addListener(this, [self](const EditEvent &event) -> QCoro::Task<> {
        if (self)
            co_await self->onEditChanged(event);
    });
}

void ZorvDrawContentController::stopListeningToEdits() {
    // A null _editSpace means that no listener is registered.
    if (_editSpace.isNull())
        return;
    EditServiceImpl::getInstance(_editSpace).removeListener(this);
    _editSpace = QString();
}

// Takes over a change made outside this board, but only while the board has nothing of its own to
// write; otherwise the reload would replace edits that are still on their way.
QCoro::Task<> ZorvDrawContentController::onEditChanged(const EditEvent &event) {
    if (_isDisposed || !_isCanvasReady || !_ownsCanvasResources || _persistence->discarded || !_provider)
        co_return;
    if (outsideChangeStep(*_provider, event, hasWritesOnTheWay()) != OutsideChangeStep::reload)
        co_return;
    QPointer<ZorvDrawContentController> self(this);
    // The local shared_ptr keeps the provider alive across the waits, even if the controller is
    // deleted or handed another provider meanwhile.
    std::shared_ptr<NoteItemProvider> provider = _provider;
    // A change of the board while the row is read keeps the board as it is.
    std::function<bool()> idle = [self] {
        return self && !self->_isDisposed && self->_isCanvasReady && !self->hasWritesOnTheWay();
    };
    const QString titleBefore = provider->noteTitle();
    const bool taken = co_await provider->fetchStoredIfIdle(std::move(idle));
    if (!taken || !self || self->_isDisposed)
        co_return;
    // The row has just been read, so false skips a second fetch and only parses what the provider
    // now holds.
    co_await self->refreshDocument(false);
    // The page around the board (its status bar, tab and recent list) shows the new title too.
    if (self && !self->_isDisposed && provider->noteTitle() != titleBefore)
        Q_EMIT self->titleUpdated();
}

bool ZorvDrawContentController::hasWritesOnTheWay() const {
    // Finished tasks stay in the chain pointers, so a non-null pointer alone doesn't mean that a
    // write is running.
    const auto running = [](const std::shared_ptr<RunningTask> &task) { return task && !task->isDone(); };
    return _autosaveScheduled || _autosaveRecheckScheduled || gestureInProgress() || running(_cacheWriteChain) ||
           running(_storeWriteChain);
}

bool ZorvDrawContentController::isDiscardedForRestore() const { return _persistence->discarded; }
int ZorvDrawContentController::persistenceEpoch() const { return _persistence->epoch; }
std::int64_t ZorvDrawContentController::persistenceGeneration() const { return _persistence->generation; }

void ZorvDrawContentController::toast(const QString &text) const {
    if (richContentControllerUi().toast)
        richContentControllerUi().toast(text, context);
}

// Mutes changes notified while the action runs. The former value is restored, not false, because
// calls nest: loadDocument mutes and calls setDefaultCanvasTool, which mutes again. The inner call
// puts back true and only the outer one puts back false. A throwing action restores the flag as
// well.
void ZorvDrawContentController::runWithoutAutoSave(const std::function<void()> &action) {
    const bool before = _suppressAutoSave;
    _suppressAutoSave = true;
    try {
        action();
    } catch (...) {
        _suppressAutoSave = before;
        throw;
    }
    _suppressAutoSave = before;
}

// ---------------------------------------------------------------- life cycle

void ZorvDrawContentController::onInit(QWidget *, ui::MvcView *) { initializeCanvasResources(); }

void ZorvDrawContentController::initializeCanvasResources() {
    _isDisposed = false;
    _persistence->discarded = false;
    // The generation is handed along with the provider writes. Providers other than
    // ZorvNoteProvider have none, and 0 stands in for it.
    if (auto *note = dynamic_cast<ZorvNoteProvider *>(_provider.get()))
        _persistence->generation = note->persistenceGeneration;
    else
        _persistence->generation = 0;
    ++_fontLoadGeneration;
    _systemFontsLoaded = false;
    _systemFontFamilies.clear();
    _canvasController = new draw::CanvasController(this);
    // The tool is chosen before the change listener is attached, so this switch cannot look like
    // an edit.
    setDefaultCanvasTool();
    _viewController = new draw::InfiniteCanvasController(_canvasController, this);
    // A page settles its size over several layouts after the board was loaded: until the user
    // pans or zooms, each new size shows the stored view again (the controller keeps the
    // top-left corner when only the size changes).
    connect(_viewController, &draw::InfiniteCanvasController::changed, this, [this] {
        if (!_viewController)
            return;
        const QSizeF size = _viewController->viewportSize();
        const bool resized = size != _lastViewportSize;
        _lastViewportSize = size;
        // The guard is needed because applyViewport can itself cause this notification. With an
        // unchanged size it would be read as a pan and would drop the stored view.
        if (!_pendingStoredViewport || _applyingStoredViewport)
            return;
        // A change at the same size is a pan or zoom, so the stored view is given up. Example:
        // growing from 800x600 to 900x600 applies the stored view again; a pan at 900x600 drops
        // it, and a later growth to 1000x600 leaves the user's position alone.
        if (!resized) {
            _pendingStoredViewport.reset();
            return;
        }
        if (!_viewController->hasViewportSize())
            return;
        const draw::DocumentViewport viewport = *_pendingStoredViewport;
        _applyingStoredViewport = true;
        runWithoutAutoSave([&] { _viewController->applyViewport(viewport); });
        _applyingStoredViewport = false;
    });
    ZorvLineDrawboardImageLoader::ensureRegistered(_canvasController->imageLoaderRegistry());
    ZorvLineDrawboardImageLoader::allowSpace(_provider->spaceId());
    registerBoardModules();
    ensureMindmapSyncAttached();
    attachCanvasListener();
    // Both flags have to be true before the two loads below start, because each load checks them
    // before it applies its result and would otherwise throw it away.
    _isCanvasReady = true;
    _ownsCanvasResources = true;
    listenToEdits();
    fireAndForget(loadSystemFontFamilies());
    fireAndForget(refreshDocument(!_options.contentAlreadyLoaded));
}

void ZorvDrawContentController::registerBoardModules() {
    registerZorvDrawNoteCardModule();
    draw::registerMindmapModule(ZorvLineDrawboardLinkOpener::shared());
}

// Boards open with the pan tool. The switch runs muted since a tool change is no edit of the
// document, and it is skipped when pan is already active.
void ZorvDrawContentController::setDefaultCanvasTool() {
    if (!_canvasController)
        return;
    draw::CanvasTool *tool = _canvasController->currentTool();
    if (tool && tool->id() == QLatin1String("pan"))
        return;
    runWithoutAutoSave([this] { _canvasController->setTool(QStringLiteral("pan")); });
}

// Keeps the sync controller and the canvas's actions as a pair. If the sync exists but the canvas
// has no actions, the old sync is disposed and both are made anew. Returns null when there is no
// canvas.
draw::MindmapActions *ZorvDrawContentController::ensureMindmapSyncAttached() {
    if (!_canvasController)
        return nullptr;
    if (_mindmapSync) {
        if (draw::MindmapActions *actions = draw::MindmapActions::of(_canvasController))
            return actions;
        _mindmapSync->dispose();
        _mindmapSync->deleteLater();
        _mindmapSync = nullptr;
    }
    _mindmapSync = new draw::MindmapSyncController(_canvasController, this);
    return draw::MindmapActions::attach(_canvasController);
}

// Detaching first means at most one connection exists; with two, one change would call
// onCanvasChanged twice.
void ZorvDrawContentController::attachCanvasListener() {
    detachCurrentCanvasListener();
    if (!_canvasController)
        return;
    connect(_canvasController, &draw::CanvasController::changed, this, &ZorvDrawContentController::onCanvasChanged);
    _canvasListenerAttached = true;
}

void ZorvDrawContentController::detachCurrentCanvasListener() {
    if (!_canvasListenerAttached)
        return;
    if (_canvasController)
        disconnect(_canvasController, &draw::CanvasController::changed, this, &ZorvDrawContentController::onCanvasChanged);
    _canvasListenerAttached = false;
}

// The listener goes first so that nothing emitted during the teardown is taken for an edit. The
// sync and the view were built on the canvas, so they are let go before it. deleteLater keeps the
// objects alive until control is back in the event loop, in case one of their signals is still
// being delivered; the members are cleared at once so that new calls find null.
void ZorvDrawContentController::releaseOwnCanvasResources() {
    detachCurrentCanvasListener();
    if (_mindmapSync) {
        _mindmapSync->dispose();
        _mindmapSync->deleteLater();
    }
    _mindmapSync = nullptr;
    if (_viewController)
        _viewController->deleteLater();
    _viewController = nullptr;
    if (_canvasController) {
        _canvasController->dispose();
        _canvasController->deleteLater();
    }
    _canvasController = nullptr;
}

QCoro::Task<> ZorvDrawContentController::refresh() { co_await refreshDocument(true); }

// Loads the board, with or without reading the provider's content again. Each call takes a new
// number, and only the newest may change the board: if call 5 is still fetching when call 6
// starts, 5 resumes, finds 6 and leaves document and loading flag alone.
QCoro::Task<> ZorvDrawContentController::refreshDocument(bool fetch) {
    QPointer<ZorvDrawContentController> self(this);
    const int generation = ++_refreshGeneration;
    _isDocumentLoading = true;
    const auto stillCurrent = [self, generation] {
        return self && !self->_isDisposed && self->_isCanvasReady && self->_ownsCanvasResources &&
               self->_refreshGeneration == generation;
    };
    std::exception_ptr failure;
    bool loaded = false;
    try {
        if (fetch) {
            // Held locally so the provider outlives the wait even if this controller does not.
            std::shared_ptr<NoteItemProvider> provider = _provider;
            co_await provider->fetchContent();
        }
        if (stillCurrent()) {
            self->loadDocument();
            loaded = true;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // loadDocument doesn't throw for content it refuses; it sets _loadFailed and returns. That is
    // why a finished call still has to look at the flag before the document counts as loaded.
    if (failure && stillCurrent())
        self->markLoadFailed(QStringLiteral("画板内容加载失败：") + drawboardErrorText(failure));
    else if (loaded && stillCurrent())
        self->_hasLoadedDocument = !self->_loadFailed;
    // onDispose raises the number as well, so a refresh that outlives it doesn't touch the view or
    // the title.
    if (self->_refreshGeneration == generation) {
        self->_isDocumentLoading = false;
        self->syncTitleController(self->noteTitle());
        self->updateView();
    }
}

// Checks the stored text step by step and hands it to the canvas only after the last check. A
// refused document ends in markLoadFailed, which also blocks saving, so the stored record is not
// overwritten by a board that was read in part.
void ZorvDrawContentController::loadDocument() {
    const std::optional<QString> content = _provider->storedContent();
    // Missing or blank content gives an empty board with a reset view. It is remembered as the
    // current text, so seeding alone doesn't count as a change.
    if (!content || content->trimmed().isEmpty()) {
        runWithoutAutoSave([this] {
            seedEmptyDocument();
            setDefaultCanvasTool();
        });
        rememberCurrentDocument();
        return;
    }
    Json map;
    try {
        // The bytes need a named local: the string_view only points into them, and they have to
        // last until decoding is done.
        const QByteArray utf8 = content->toUtf8();
        map = draw::CanvasSerializer::decodeText(std::string_view(utf8.constData(), size_t(utf8.size())));
    } catch (...) {
        markLoadFailed(QStringLiteral("画板内容解析失败：") + drawboardErrorText(std::current_exception()));
        return;
    }
    try {
        if (!map.is_object() || !drawboardIsCanvasDocumentJson(map)) {
            markLoadFailed(QStringLiteral("画板内容不是受支持的 CanvasDocument"));
            return;
        }
        if (!drawboardSupportedVersion(map)) {
            markLoadFailed(QStringLiteral("画板文档版本不受当前版本支持"));
            return;
        }
        draw::DocumentParseResult parsed = draw::CanvasSerializer::fromJsonWithWarnings(map);
        // A single warning refuses the whole board. Showing the rest would let the next autosave
        // write the document back without the part that was not understood. Only the first warning
        // is logged.
        if (!parsed.warnings.isEmpty()) {
            LogUtil::warn(QStringLiteral("Drawboard %1: %2").arg(noteId(), parsed.warnings.first().toString()));
            markLoadFailed(QStringLiteral("画板文档包含当前版本无法安全处理的内容"));
            return;
        }
        // An empty element list is a valid empty board. A list that has entries but none that
        // isEffectiveElement accepts is refused; one rectangle beside unknown elements is enough
        // to pass this check.
        const auto &elements = parsed.document.elements;
        if (!elements.isEmpty() &&
            std::none_of(elements.begin(), elements.end(), [](const draw::ElementPtr &e) { return e && isEffectiveElement(*e); })) {
            markLoadFailed(QStringLiteral("画板文档包含当前版本不支持的图元"));
            return;
        }
        const draw::DocumentViewport viewport = parsed.document.viewport;
        _pendingStoredViewport.reset();
        // Only a viewport with a scale is kept for the later size changes; without one, the view
        // is applied here and in the timer below, but not on each resize.
        if (viewport.scale)
            _pendingStoredViewport = viewport;
        _applyingStoredViewport = true;
        runWithoutAutoSave([&] {
            _canvasController->loadDocument(parsed.document.layers, parsed.document.elements);
            _viewController->applyViewport(viewport);
            setDefaultCanvasTool();
        });
        _applyingStoredViewport = false;
        _loadFailed = false;
        _loadErrorMessage.reset();
        rememberCurrentDocument();
        // Once the view has its real size, the stored viewport is placed again.
        QPointer<ZorvDrawContentController> self(this);
        QPointer<draw::InfiniteCanvasController> view = _viewController;
        QTimer::singleShot(0, this, [self, view, viewport] {
            // Before the timer fires the board may have been disposed, or onReplace may have moved
            // or replaced the view. Comparing the pointers keeps an old viewport from being
            // applied to another view.
            if (!self || !self->_isCanvasReady || self->_isDisposed || !self->_ownsCanvasResources || !view ||
                self->_viewController != view)
                return;
            self->_applyingStoredViewport = true;
            self->runWithoutAutoSave([&] {
                view->applyViewport(viewport);
                self->setDefaultCanvasTool();
            });
            self->_applyingStoredViewport = false;
            // The serialised text contains the viewport, so applying it again can alter the text.
            // Taking the baseline anew keeps the next flush from reporting a change nobody made.
            self->rememberCurrentDocument();
        });
    } catch (...) {
        markLoadFailed(QStringLiteral("画板内容解析失败：") + drawboardErrorText(std::current_exception()));
    }
}

void ZorvDrawContentController::seedEmptyDocument() {
    _canvasController->replaceElements({});
    _viewController->resetView();
}

// Empties the canvas muted and drops the baseline. From here on _hasLoadedDocument being false
// stops autosaves and _loadFailed stops store writes, so the emptied canvas cannot replace the
// stored record.
void ZorvDrawContentController::markLoadFailed(const QString &message) {
    if (_canvasController)
        runWithoutAutoSave([this] { _canvasController->replaceElements({}); });
    _loadFailed = true;
    _loadErrorMessage = message;
    _hasLoadedDocument = false;
    _lastSerializedDocument.reset();
    LogUtil::warn(QStringLiteral("Drawboard %1 not loaded: %2").arg(noteId(), message));
}

// Sets the text that flushToProvider compares against to decide whether the board has changed.
void ZorvDrawContentController::rememberCurrentDocument() { _lastSerializedDocument = serializeDocument(); }

// Compares the provider itself, then its uuid. An empty uuid matches nothing but the same provider
// object, so two notes that have no uuid yet are kept apart.
bool ZorvDrawContentController::representsSameNote(const NoteItemProvider *other) const {
    if (other == _provider.get())
        return true;
    const QString mine = _provider ? _provider->infoUuid() : QString();
    if (mine.isEmpty())
        return false;
    return other && mine == other->infoUuid();
}

// A failed load ends as an empty list that still counts as loaded, so the page isn't left waiting
// and a later onReplace doesn't try again. A result whose generation is out of date is dropped.
QCoro::Task<> ZorvDrawContentController::loadSystemFontFamilies() {
    QPointer<ZorvDrawContentController> self(this);
    const int generation = ++_fontLoadGeneration;
    QStringList families;
    try {
        families = co_await SystemFontService::instance().loadCommonFontFamilies();
    } catch (...) {
        families.clear();
    }
    if (!self || self->_isDisposed || !self->_isCanvasReady || !self->_ownsCanvasResources ||
        self->_fontLoadGeneration != generation)
        co_return;
    self->_systemFontFamilies = families;
    self->_systemFontsLoaded = true;
    self->updateView();
}

// Has three outcomes. A forced fresh state discards the old controller without saving; another
// note disposes the old one normally and builds a new canvas; the same note moves canvas, view,
// flags and write chains over here, so undo history and position held by those objects stay with
// the board.
void ZorvDrawContentController::onReplace(QWidget *, ui::MvcController *previous) {
    auto *old = dynamic_cast<ZorvDrawContentController *>(previous);
    if (!old || old == this)
        return;
    if (_options.forceFreshCanvasState) {
        old->discardForRestoredNote();
        if (!_isCanvasReady)
            initializeCanvasResources();
        return;
    }
    if (!representsSameNote(old->_provider.get())) {
        // Resources this controller already owns have to go first, because
        // initializeCanvasResources overwrites the pointers without releasing what they held.
        if (_isCanvasReady && _ownsCanvasResources)
            releaseOwnCanvasResources();
        old->onDispose();
        initializeCanvasResources();
        return;
    }
    if (_isCanvasReady && _ownsCanvasResources) {
        releaseOwnCanvasResources();
        ++_fontLoadGeneration;
    }
    // Read before the old flags are cleared below. If the old controller was still in its first
    // load, that load is cancelled by the raised generation, and this controller has to fetch the
    // content itself at the end.
    const bool oldInFirstLoad = old->_isDocumentLoading && !old->_hasLoadedDocument;
    old->detachCurrentCanvasListener();
    old->stopListeningToEdits();
    _provider = old->_provider;
    _persistence->provider = _provider;
    _canvasController = old->_canvasController;
    _viewController = old->_viewController;
    _mindmapSync = old->_mindmapSync;
    // Qt deletes children together with their parent. Without the new parent, deleting the old
    // controller would destroy the canvas this one has just taken over.
    for (QObject *owned : {static_cast<QObject *>(_canvasController.data()), static_cast<QObject *>(_viewController.data()),
                           static_cast<QObject *>(_mindmapSync.data())}) {
        if (owned)
            owned->setParent(this);
    }
    registerBoardModules();
    ensureMindmapSyncAttached();
    attachCanvasListener();
    _suppressAutoSave = old->_suppressAutoSave;
    _lastSerializedDocument = old->_lastSerializedDocument;
    _hasLoadedDocument = old->_hasLoadedDocument;
    _loadFailed = old->_loadFailed;
    _loadErrorMessage = old->_loadErrorMessage;
    _refreshGeneration = old->_refreshGeneration;
    // Taking the chains along makes the next store write wait for those the old controller has
    // queued, so an older text cannot land after a newer one.
    _cacheWriteChain = old->_cacheWriteChain;
    _latestCacheWrite = old->_latestCacheWrite;
    _storeWriteChain = old->_storeWriteChain;
    _persistence->generation = old->_persistence->generation;
    _isLeftPanelVisible = old->_isLeftPanelVisible;
    _isRightPanelVisible = old->_isRightPanelVisible;
    _leftPanelWidth = clampLeftPanelWidth(old->_leftPanelWidth);
    _rightPanelWidth = clampRightPanelWidth(old->_rightPanelWidth);
    _pendingViewportCenter = old->_pendingViewportCenter;
    _systemFontFamilies = old->_systemFontFamilies;
    _systemFontsLoaded = old->_systemFontsLoaded;
    _isCanvasReady = old->_isCanvasReady;
    _isDocumentLoading = false;
    _isDisposed = false;
    _ownsCanvasResources = true;
    if (old->_titleController) {
        syncTitleController(old->_titleController->text());
    }
    // The old controller gives up the objects and the ownership flag. Its later onDispose then
    // neither saves the board nor releases what is in use here.
    old->_mindmapSync = nullptr;
    old->_canvasController = nullptr;
    old->_viewController = nullptr;
    old->_isCanvasReady = false;
    old->_ownsCanvasResources = false;
    old->_isDocumentLoading = false;
    ++old->_refreshGeneration;
    ++old->_fontLoadGeneration;
    if (!_systemFontsLoaded)
        fireAndForget(loadSystemFontFamilies());
    // Registered again only now, so the space is that of the provider taken over above.
    listenToEdits();
    if (oldInFirstLoad)
        fireAndForget(refresh());
    updateView();
}

// Drops the old board so that a restored note isn't overwritten by it. The discarded flag must be
// set before onDispose, which would otherwise start a save. Raising the epoch makes store writes
// queued under the former number stop at their next check.
void ZorvDrawContentController::discardForRestoredNote() {
    if (_isDisposed)
        return;
    _persistence->discarded = true;
    ++_persistence->epoch;
    _latestCacheWrite.reset();
    _cacheWriteChain.reset();
    _storeWriteChain.reset();
    onDispose();
}

void ZorvDrawContentController::onDispose() {
    if (_isDisposed) {
        ui::MvcContextController::onDispose();
        return;
    }
    // Set before anything else so that whatever runs during the teardown already sees a disposed
    // controller. A second call only reaches the base class.
    _isDisposed = true;
    stopListeningToEdits();
    if (_ownsCanvasResources) {
        if (_options.saveOnDispose && !_persistence->discarded) {
            // The save must start while the canvas still exists, since it serialises the board at
            // once. The queued job holds the snapshot and the persistence record, not this
            // controller, so it can finish after the release below.
            std::shared_ptr<RunningTask> save = saveCurrentDocumentToServer();
            showFailureOf(save, QStringLiteral("离开页面保存失败"));
            PendingWrites::instance().track(drawboardWaitIgnoringFailure(save));
        }
        releaseOwnCanvasResources();
    }
    ++_refreshGeneration;
    ++_fontLoadGeneration;
    _isDocumentLoading = false;
    _isCanvasReady = false;
    _ownsCanvasResources = false;
    _systemFontFamilies.clear();
    ui::MvcContextController::onDispose();
}

// ---------------------------------------------------------------- writes

QString ZorvDrawContentController::serializeDocument() const {
    // Without both a canvas and a view there is nothing to write, and the result is an empty
    // string.
    if (!_canvasController || !_viewController)
        return {};
    draw::DocumentMetadata metadata;
    metadata.title = noteTitle();
    metadata.appId = QStringLiteral("zorvline");
    metadata.custom = Json::object();
    // Title and viewport are part of the text. A rename or a pan therefore changes it just as a
    // moved shape does, and flushToProvider reports a change.
    const draw::DocumentViewport viewport = _viewController->currentViewport();
    const Json json = draw::CanvasSerializer::toJsonWithView(*_viewController, metadata, viewport);
    return QString::fromStdString(json.dump());
}

void ZorvDrawContentController::onCanvasChanged() {
    // Notifications that come from loading, from muted actions or from a board that failed to load
    // are no edits and schedule nothing.
    if (!isCurrentPersistence(_persistence->epoch) || _suppressAutoSave || _isDocumentLoading || !_hasLoadedDocument)
        return;
    // A drag sends a notification per pointer move: the board is written once per turn of
    // the event loop, after the last of them.
    if (_autosaveScheduled)
        return;
    _autosaveScheduled = true;
    QPointer<ZorvDrawContentController> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->flushPendingAutosave();
    });
}

// Reached from the event loop, the quit handler and the gesture recheck. The flag says whether a
// change is waiting, so a timer that fires after saveCurrentDocumentToServer has covered the
// change returns here at once.
void ZorvDrawContentController::flushPendingAutosave() {
    if (!_autosaveScheduled)
        return;
    _autosaveScheduled = false;
    // Tested again because a refresh, a failed load or a discard may have happened since the
    // change was scheduled.
    if (!_canvasController || !isCurrentPersistence(_persistence->epoch) || _suppressAutoSave || _isDocumentLoading ||
        !_hasLoadedDocument)
        return;
    // While a pointer drags or draws, every move changes the board: it is written once the
    // gesture ends (its last step notifies), or a moment later should it end without one.
    if (gestureInProgress()) {
        // One recheck timer is enough however many moves arrive. When it fires it sets
        // _autosaveScheduled again, since the flush would otherwise return at its first test; if
        // the gesture still runs, the next round arms the timer anew.
        if (!_autosaveRecheckScheduled) {
            _autosaveRecheckScheduled = true;
            QPointer<ZorvDrawContentController> self(this);
            QTimer::singleShot(kGestureRecheckMs, this, [self] {
                if (!self)
                    return;
                self->_autosaveRecheckScheduled = false;
                self->_autosaveScheduled = true;
                self->flushPendingAutosave();
            });
        }
        updateView();
        return;
    }
    // Autosave goes to the cache only; the store write waits for saveNote or a dispose. An
    // unchanged text queues nothing.
    if (flushToProvider()) {
        std::shared_ptr<RunningTask> write = saveCache(capturePersistenceSnapshot());
        showFailureOf(write, QStringLiteral("自动缓存失败"));
    }
    updateView();
}

// A preview element means that something is being drawn; a gesture of the select tool covers
// changes made to existing elements.
bool ZorvDrawContentController::gestureInProgress() const {
    if (!_canvasController)
        return false;
    if (_canvasController->state().previewElement)
        return true;
    const auto *select = dynamic_cast<const draw::SelectTool *>(_canvasController->currentTool());
    return select && select->hasGesture();
}

// Returns whether the text differs from the last one remembered; with no baseline it counts as
// changed. The provider receives the text and the plain text in either case, and the baseline
// moves on. Flushing the same board twice gives true, then false. An outdated epoch returns false
// before the provider is touched.
bool ZorvDrawContentController::flushToProvider(const std::optional<QString> &serializedDocument) {
    if (!isCurrentPersistence(_persistence->epoch))
        return false;
    const QString text = serializedDocument ? *serializedDocument : serializeDocument();
    const bool changed = !_lastSerializedDocument || text != *_lastSerializedDocument;
    const QString plain = extractPlainText();
    _provider->setGeneratedFields(text, plain, plain);
    _lastSerializedDocument = text;
    return changed;
}

bool ZorvDrawContentController::isCurrentPersistence(int epoch) const { return _persistence->isCurrent(epoch); }

// Only a ZorvNoteProvider can give a snapshot. For others the result is nullopt, which the writes
// pass on as a null pointer.
std::optional<ZorvNotePersistenceSnapshot> ZorvDrawContentController::capturePersistenceSnapshot() const {
    if (auto *note = dynamic_cast<ZorvNoteProvider *>(_provider.get()))
        return note->capturePersistenceSnapshot();
    return std::nullopt;
}

// Queues a cache write and returns its task, or null when the epoch is out of date. The snapshot
// is fixed now, not when the job runs, so edits made while it waits belong to the next write.
std::shared_ptr<RunningTask> ZorvDrawContentController::saveCache(std::optional<ZorvNotePersistenceSnapshot> snapshot,
                                                                  std::optional<int> epochGiven) {
    const int epoch = epochGiven.value_or(_persistence->epoch);
    if (!isCurrentPersistence(epoch))
        return nullptr;
    if (!snapshot)
        snapshot = capturePersistenceSnapshot();
    auto job = queueDrawboardWrite(_persistence, _cacheWriteChain, epoch,
                                   [snapshot](NoteItemProvider &provider, std::int64_t generation) -> QCoro::Task<> {
                                       const ZorvNotePersistenceSnapshot *given = snapshot ? &*snapshot : nullptr;
                                       co_await provider.saveCacheForPersistenceGeneration(generation, given);
                                   });
    _cacheWriteChain = job;
    _latestCacheWrite = job;
    return job;
}

std::shared_ptr<RunningTask> ZorvDrawContentController::saveCurrentDocumentToServer() {
    const int epoch = _persistence->epoch;
    if (!isCurrentPersistence(epoch))
        return nullptr;
    // A board that could not be read is never written back: the stored record stays as it is.
    if (_loadFailed)
        return nullptr;
    // Nothing was loaded and nothing was ever serialised, so the canvas says nothing about the
    // note yet and must not be stored.
    if (!_hasLoadedDocument && !_lastSerializedDocument)
        return nullptr;
    std::optional<ZorvNotePersistenceSnapshot> snapshot = capturePersistenceSnapshot();
    std::shared_ptr<RunningTask> cacheWrite;
    // This save covers the waiting change. The timer already queued finds the flag off and doesn't
    // write a second time.
    _autosaveScheduled = false;
    if (flushToProvider()) {
        // Taken again because the flush has just put new text into the provider; the first
        // snapshot still holds the fields from before it.
        snapshot = capturePersistenceSnapshot();
        cacheWrite = saveCache(snapshot, epoch);
    } else {
        if (std::optional<ZorvNotePersistenceSnapshot> second = capturePersistenceSnapshot())
            snapshot = std::move(second);
        // The text is unchanged, so no new cache write is needed, but the store write still waits
        // for the last one queued.
        cacheWrite = _latestCacheWrite;
        if (!cacheWrite)
            cacheWrite = _cacheWriteChain;
    }
    return enqueueServerSave(cacheWrite, epoch, std::move(snapshot));
}

// Store writes form a chain: each job waits for the one before, then for its cache write, then
// writes cache and store in that order. If save A is running and B is queued, B starts writing
// after A has ended, whether A succeeded or failed.
std::shared_ptr<RunningTask> ZorvDrawContentController::enqueueServerSave(std::shared_ptr<RunningTask> cacheWrite, int epoch,
                                                                          std::optional<ZorvNotePersistenceSnapshot> snapshot) {
    if (!isCurrentPersistence(epoch))
        return nullptr;
    std::shared_ptr<DrawboardPersistence> persistence = _persistence;
    std::shared_ptr<RunningTask> previous = _storeWriteChain;
    auto job = RunningTask::start([persistence, previous, cacheWrite, epoch, snapshot]() -> QCoro::Task<> {
        if (!persistence->isCurrent(epoch))
            co_return;
        co_await drawboardWaitIgnoringFailure(previous);
        // Checked after each wait because discardForRestoredNote may raise the epoch while the job
        // is suspended; the job then ends without writing the old board.
        if (!persistence->isCurrent(epoch))
            co_return;
        co_await drawboardWaitIgnoringFailure(cacheWrite);
        if (!persistence->isCurrent(epoch))
            co_return;
        std::shared_ptr<NoteItemProvider> provider = persistence->provider;
        const ZorvNotePersistenceSnapshot *given = snapshot ? &*snapshot : nullptr;
        co_await provider->saveCacheForPersistenceGeneration(persistence->generation, given);
        if (!persistence->isCurrent(epoch))
            co_return;
        co_await provider->saveNoteForPersistenceGeneration(persistence->generation, given);
    });
    _storeWriteChain = job;
    return job;
}

void ZorvDrawContentController::showSaveFailure(const QString &label, const QString &error) const {
    toast(label + QStringLiteral("：") + error);
}

// Watches a task without holding up the caller and shows a message if it throws. The widget is
// copied into a QPointer beforehand, since the controller may be gone when the failure arrives. A
// null task, meaning nothing was queued, is ignored.
void ZorvDrawContentController::showFailureOf(std::shared_ptr<RunningTask> task, const QString &label) {
    if (!task)
        return;
    QPointer<ZorvDrawContentController> self(this);
    QPointer<QWidget> where = context;
    fireAndForget([task, self, where, label]() -> QCoro::Task<> {
        try {
            co_await RunningTask::wait(task);
        } catch (...) {
            const QString text = label + QStringLiteral("：") + drawboardErrorText(std::current_exception());
            if (richContentControllerUi().toast)
                richContentControllerUi().toast(text, where);
        }
    });
}

// Waits for the store write and reports a failure itself, so the caller sees no exception from it.
// With no job, as after a failed load, it only updates the view.
QCoro::Task<> ZorvDrawContentController::saveNote() {
    if (_persistence->discarded)
        co_return;
    QPointer<ZorvDrawContentController> self(this);
    std::shared_ptr<RunningTask> job = saveCurrentDocumentToServer();
    QPointer<QWidget> where = context;
    QString failure;
    try {
        if (job)
            co_await RunningTask::wait(job);
    } catch (...) {
        // The log receives the error's own text, while the user is shown the wording made by
        // failureTextForUser.
        LogUtil::print(QStringLiteral("画板保存失败：") + drawboardErrorText(std::current_exception()));
        failure = failureTextForUser(std::current_exception());
    }
    if (!failure.isEmpty()) {
        if (richContentControllerUi().toast)
            richContentControllerUi().toast(QStringLiteral("保存失败：") + failure, where);
    }
    if (self)
        self->updateView();
}

// Writes what the provider holds now, without serialising the board first. Unlike saveNote, it
// lets a failed write throw to its caller.
QCoro::Task<> ZorvDrawContentController::cacheNoteMetadata() {
    std::shared_ptr<RunningTask> job = saveCache(capturePersistenceSnapshot());
    if (job)
        co_await RunningTask::wait(job);
}

bool ZorvDrawContentController::isCache() const { return _provider && _provider->isCache; }

QString ZorvDrawContentController::extractPlainText() const {
    if (!_canvasController)
        return {};
    QString buffer;
    for (const draw::ElementPtr &element : _canvasController->elements()) {
        // Text that can't be seen is left out. With the text "A", a hidden "B" and a rectangle
        // labelled "C", the result is "A" and "C" on two lines.
        if (!element || !element->visible() || element->opacity() <= 0)
            continue;
        const std::optional<QString> text = drawboardElementText(*element);
        if (!text || text->trimmed().isEmpty())
            continue;
        buffer += *text;
        buffer += u'\n';
    }
    return buffer.trimmed();
}

std::optional<QString> ZorvDrawContentController::extractWidgetPlainText(const draw::CanvasWidgetElement &element) {
    const Json &data = element.widgetData();
    if (element.widgetType() == ZorvDrawNoteCardData::widgetType)
        return extractZorvDrawNoteCardPlainText(data);
    if (element.widgetType() == QLatin1String("mindmap_node")) {
        // Node data that can't be parsed isn't an error here; the generic keys below are tried
        // instead.
        try {
            return draw::MindmapNodeData::fromWidgetData(data).text;
        } catch (...) {
        }
    }
    if (!data.is_object())
        return std::nullopt;
    QString buffer;
    // The order of the keys is the order of the lines. {"text":7,"title":" Plan "} gives "Plan"
    // and then "7": strings are trimmed, other values are written as JSON, and null or blank ones
    // are skipped.
    for (const char *key : {"title", "label", "text", "content", "previewContent", "summary"}) {
        const auto it = data.find(key);
        if (it == data.end() || it->is_null())
            continue;
        const QString value = (it->is_string() ? it->get<QString>() : QString::fromStdString(it->dump())).trimmed();
        if (value.isEmpty())
            continue;
        buffer += value;
        buffer += u'\n';
    }
    buffer = buffer.trimmed();
    if (buffer.isEmpty())
        return std::nullopt;
    return buffer;
}

// Decides by kind, and for text by content; visibility and opacity play no part. Unknown and
// snapshot elements are refused before the list of accepted kinds is tried, so a match further
// down cannot let them in.
bool ZorvDrawContentController::isEffectiveElement(const draw::CanvasElement &element) {
    using namespace draw;
    if (const auto *text = element.as<TextElement>())
        return !text->text().trimmed().isEmpty();
    if (element.as<UnknownElement>() || element.as<SnapshotWidgetElement>())
        return false;
    return element.as<CanvasWidgetElement>() || element.as<RectElement>() || element.as<EllipseElement>() ||
           element.as<DrawioShapeElement>() || element.as<PathElement>() || element.as<CurveElement>() ||
           element.as<LineElement>() || element.as<PolylineElement>() || element.as<ArrowElement>() ||
           element.as<ImageElement>();
}

// A board that failed to load reports content although its canvas was emptied, so a caller doesn't
// take an unreadable note for an empty one.
bool ZorvDrawContentController::hasEffectiveContent() const {
    if (_loadFailed)
        return true;
    if (!_isCanvasReady || _isDisposed || !_canvasController)
        return false;
    const auto elements = _canvasController->elements();
    return std::any_of(elements.begin(), elements.end(), [](const draw::ElementPtr &e) { return e && isEffectiveElement(*e); });
}

// Counts UTF-16 units, not bytes: a two-character Chinese title adds 2, not the 6 bytes it takes
// in UTF-8. Before the first load, or if serialising throws, the length of the stored text is
// used, and 0 when there is none.
int ZorvDrawContentController::currentDocumentContentLength() const {
    if (_hasLoadedDocument || _lastSerializedDocument) {
        try {
            if (_canvasController)
                return int(serializeDocument().size());
        } catch (...) {
        }
    }
    const std::optional<QString> content = _provider ? _provider->storedContent() : std::nullopt;
    return content ? int(content->size()) : 0;
}

} // namespace zorv
