/*
 * Loads one note, builds the editor its type calls for (rich text, mind map or drawboard) and
 * carries the edits back to storage. loadNote reads the record and ends in one of the init
 * methods; the editors' listeners then mirror their state into the note, the unsaved flag and the
 * view. saveNote shares one running task, and mind map changes first pass through a cache drain
 * steered by two sequence numbers. Generation counters let a resumed coroutine see that it has
 * been overtaken. Closing moves the editors into an exit job, which may finish after the
 * controller has gone.
 */
#include "features/note/mobile/detail/mobile_note_detail_controller.h"
#include "moc_mobile_note_detail_controller.cpp"

#include "core/lifecycle/pending_writes.h"
#include "core/event/data_change_notifier.h"
#include "features/files/service/file/web_assets_file_manager.h"
#include "features/note/service/note_service.h"
#include "features/note/service/note_type_converter.h"
#include "core/space/space_util.h"
#include "features/task/service/task_service.h"
#include "core/utils/running_task.h"
#include "parts/tags/tag_popup_controller.h"
#include "kit/desktop/desktop_sidebar_controls.h" // completes the tag picker's input controller
#include "parts/editor/base/note_title_controller.h"
#include "parts/editor/drawboard/zorv_draw_content_controller.h"
#include "parts/editor/mindmap/stored_mind_map_state_holder.h"
#include "parts/editor/provider/zorv_note_provider.h"
#include "parts/editor/richtext/zorv_rich_content_controller.h"
#include "parts/nav/desktop_menu_bar.h"
#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_editor/copy_service.h"
#include "zorv_mindmap/controller/mind_map_controller.h"
#include "zorv_mindmap/data/mind_document.h"
#include "zorv_mindmap/data/mind_node_info.h"
#include "zorv_mindmap/utils/mind_rich_clipboard.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"

#include <QApplication>
#include <QGuiApplication>
#include <QInputMethod>
#include <QWidget>

#include <cmath>
#include <stdexcept>
#include <utility>

namespace zorv {

namespace {

// Turns a failed check into an exception, so that saveNoteOnce and the mind map drain report it
// through the catch that also handles storage errors.
[[noreturn]] void failWith(const QString &message) { throw std::runtime_error(message.toStdString()); }

QString errorText(std::exception_ptr error) { return describeException(error).text; }

std::shared_ptr<mindmap::DMindMapController> ownedMindMap(mindmap::DMindMapController *controller) {
    // Released later: a mind-map view may still point at it until the view is rebuilt.
    return std::shared_ptr<mindmap::DMindMapController>(controller, [](mindmap::DMindMapController *c) {
        // Cleared at once, because the object lives on until the event loop runs the deferred
        // delete, and a change in that time must not start another cache write.
        c->onChanged = nullptr;
        c->deleteLater();
    });
}

// What the exit handling of a closing screen needs, taken before anything is disposed: it runs
// after the screen has gone and keeps the editors it saves through alive until it has finished.
struct NoteExitJob {
    QString noteId;
    QString spaceId;
    std::shared_ptr<ZorvNoteProvider> provider;
    // Makes the exit delete the note instead of saving it. It has to be worked out by
    // isNoteEmpty() while the editors are still with the controller.
    bool empty = false;
    // Decides just the provider path; a rich text or board editor is asked to save whatever this
    // says.
    bool unsaved = false;
    // Who does the saving. provider is the fallback and also the way for mind maps.
    enum class Via { provider, rich, draw } via = Via::provider;
    // QPointers, so an editor deleted elsewhere reads as null, yet the job is the one that
    // disposes them through releaseEditors.
    QPointer<ZorvRichContentController> rich;
    QPointer<ZorvDrawContentController> draw;
    // Held so that it lives as long as the job; the exit saves a mind map through the provider and
    // does not read this.
    std::shared_ptr<mindmap::DMindMapController> mindMap;
};

// Disposes both editors, whichever one did the saving. onDispose comes before deleteLater, so the
// editor is shut down now and freed when the event loop gets to it.
void releaseEditors(NoteExitJob &job) {
    if (job.rich) {
        job.rich->onDispose();
        job.rich->deleteLater();
    }
    if (job.draw) {
        job.draw->onDispose();
        job.draw->deleteLater();
    }
    job.mindMap.reset();
}

// Reads the note back and sends it along, so listeners get what is really stored. If the row is
// gone, the event goes out without extra data.
QCoro::Task<> notifyNoteSaved(QString spaceId, QString noteId) {
    const std::optional<ZorvNote> fresh = co_await NoteServiceImpl::getInstance(spaceId).queryNoteByUuid(noteId);
    std::optional<Json> extra;
    if (fresh)
        extra = ZorvNoteProvider::buildNoteUpdatedExtra(fresh);
    co_await EditServiceImpl::getInstance(spaceId).notifyNoteUpdated(noteId, extra);
}

// The order of the cases matters: an empty note is deleted before any save is considered, then the
// editor named by via saves, and the provider steps in if the note is still marked unsaved. A mind
// map without unsaved changes therefore matches no case and is just released. The job is taken by
// value, because the coroutine runs on after its caller.
QCoro::Task<> handleNoteExit(NoteExitJob job) {
    try {
        if (job.empty) {
            const QStringList uuids{job.provider->info.uuid};
            co_await NoteServiceImpl::getInstance(job.spaceId).deleteNote(uuids);
        } else if (job.via == NoteExitJob::Via::rich && job.rich) {
            co_await job.rich->saveNote();
            co_await notifyNoteSaved(job.spaceId, job.noteId);
        } else if (job.via == NoteExitJob::Via::draw && job.draw) {
            co_await job.draw->saveNote();
        } else if (job.unsaved) {
            try {
                co_await job.provider->saveNote();
            } catch (...) {
                LogUtil::print(QStringLiteral("保存笔记失败: ") + errorText(std::current_exception()));
            }
            co_await notifyNoteSaved(job.spaceId, job.noteId);
        }
    } catch (...) {
        LogUtil::print(QStringLiteral("处理笔记退出失败: ") + errorText(std::current_exception()));
    }
    // Reached after success and failure alike, since the catch above swallows everything; an
    // exception that left earlier would leak the editors.
    releaseEditors(job);
}

} // namespace

MobileNoteDetailController::MobileNoteDetailController(QString id, QObject *parent)
    : ui::MvcContextController(parent), noteId(std::move(id)), _titleController(new NoteTitleController(this)) {
    // A quit waits for the mind map's cache write and the save on their way.
    Self self(this);
    _quitFlush = PendingWrites::instance().add([self]() -> QCoro::Task<> {
        if (!self)
            co_return;
        // Both tasks are copied before the first wait: the finished handlers reset the members,
        // and the controller may be deleted while this waits.
        const std::shared_ptr<RunningTask> drain = self->_mindMapDrain;
        const std::shared_ptr<RunningTask> save = self->_pendingSave;
        if (drain && !drain->isDone())
            co_await RunningTask::wait(drain);
        if (save && !save->isDone())
            co_await RunningTask::wait(save);
    });
}

// Catches the case where onDispose did not run before; the two flags keep the exit job from being
// started twice. The edit listener is registered under this pointer, so it must be gone before the
// object is.
MobileNoteDetailController::~MobileNoteDetailController() {
    if (!_isDisposed && _isActive)
        disposeOwnedResources();
    unsubscribeEdits();
}

// Looked up at first use, for the space that is current then, and kept for the controller's
// lifetime.
NoteServiceImpl &MobileNoteDetailController::noteService() {
    if (!_noteService)
        _noteService = &NoteServiceImpl::getInstance(SpaceUtil::getCurrentSpaceId());
    return *_noteService;
}

TaskServiceImpl &MobileNoteDetailController::taskService() {
    if (!_taskService)
        _taskService = &TaskServiceImpl::getInstance(SpaceUtil::getCurrentSpaceId());
    return *_taskService;
}

ZorvRichContentController *MobileNoteDetailController::richContentController() const { return _rich; }
ZorvDrawContentController *MobileNoteDetailController::drawContentController() const { return _draw; }

// Built on first request. stamp() looks at the field and not at this method, so a note whose popup
// was never asked for keeps the tags of its record.
TagPopupController *MobileNoteDetailController::tagPopupController() {
    if (!_tagPopup)
        _tagPopup = new TagPopupController(this, QStringLiteral("note"), this);
    return _tagPopup;
}

// ------------------------------------------------------------------ kind

QString MobileNoteDetailController::noteType() const {
    return note ? note->noteType.value_or(QString()) : QString();
}
bool MobileNoteDetailController::isDrawBoard() const { return NoteTypeConverter::isDrawBoardNote(noteType()); }
bool MobileNoteDetailController::isMindMap() const { return NoteTypeConverter::isMindMapNote(noteType()); }
// Rich text is the default kind: a known rich type says yes, a mind map says no, and whatever is
// left counts as rich text unless it is a board.
bool MobileNoteDetailController::isRichText() const {
    const QString type = noteType();
    if (isRichTextNoteType(type))
        return true;
    if (isMindMap())
        return false;
    return !isDrawBoard();
}

// A title of blanks counts as none and gives way to the name of the kind.
QString MobileNoteDetailController::displayTitle() const {
    const QString title = note ? note->title.value_or(QString()).trimmed() : QString();
    if (!title.isEmpty())
        return title;
    return isDrawBoard() ? QStringLiteral("绘图白板") : QStringLiteral("笔记");
}

bool MobileNoteDetailController::drawBoardLoadFailed() const { return _draw && _draw->loadFailed(); }

std::optional<QString> MobileNoteDetailController::drawBoardLoadFailureReason() const {
    return _draw ? _draw->loadErrorMessage() : std::nullopt;
}

// For a board, the provider its controller works with goes first, so title and tags are written to
// the object the board saves from. Without a board controller, or if the cast fails, it is the
// provider made by loadNote.
std::shared_ptr<ZorvNoteProvider> MobileNoteDetailController::currentNoteProvider() const {
    if (isDrawBoard() && _draw) {
        if (auto provider = std::dynamic_pointer_cast<ZorvNoteProvider>(_draw->provider()))
            return provider;
    }
    return _noteProvider;
}

// Tells whether something is still unsaved. Each kind has its own source: the board controller,
// the flag set by onRichChanged, or for a mind map the sequence numbers. With 5 changes counted
// and 4 cached, the newest edit has not even reached the cache, whatever the provider says.
bool MobileNoteDetailController::isCache() const {
    if (isDrawBoard()) {
        if (_draw)
            return _draw->isCache();
        return _noteProvider ? _noteProvider->isCache : _unsavedFlag;
    }
    if (isMindMap()) {
        if (_mindMapCachedSeq < _mindMapChangeSeq)
            return true;
        if (_noteProvider && _noteProvider->isCache)
            return true;
        return _unsavedFlag;
    }
    return _unsavedFlag;
}

// The test before touching the screen after an await: still in charge of the note, a widget there,
// and its window not hidden.
bool MobileNoteDetailController::isShown() const {
    return !_isDisposed && _isActive && context && !context->window()->isHidden();
}

void MobileNoteDetailController::showToast(const QString &text) const {
    if (!isShown())
        return;
    if (toast)
        toast(context, text);
    else
        showShellToast(context, text);
}

// ------------------------------------------------------------------ life cycle

void MobileNoteDetailController::onInit(QWidget *, ui::MvcView *) {
    // Subscribed before the load starts, so that a delete or restore arriving while it runs is not
    // missed.
    subscribeEdits();
    fireAndForget(loadNote());
}

void MobileNoteDetailController::onDispose() {
    if (!_isDisposed && _isActive)
        disposeOwnedResources();
    ui::MvcContextController::onDispose();
}

// Takes over from the controller that held this place in the view. If that was no note controller,
// or this one itself, the listeners are just renewed. If it showed another note or was disposed,
// it is closed and this one loads from scratch. For the same note the editors move over as they
// are, so typed text and undo steps survive.
void MobileNoteDetailController::onReplace(QWidget *, ui::MvcController *previous) {
    auto *old = dynamic_cast<MobileNoteDetailController *>(previous);
    if (!old || old == this) {
        listenToEditors();
        subscribeEdits();
        return;
    }
    if (old->noteId != noteId || old->_isDisposed) {
        old->disposeOwnedResources();
        _isActive = true;
        _isDisposed = false;
        subscribeEdits();
        fireAndForget(loadNote());
        return;
    }
    // Asked now, because the counters raised further down make the old load end without a result;
    // it is then started again from here.
    const bool oldWasLoading = old->isLoading();
    // The old listeners go first, or a change during the move would still be reported to the old
    // controller.
    old->unsubscribeEdits();
    old->detachEditorListeners();
    // The adopted rich text editor is tied to the old title controller, so that one has to
    // survive; this controller's own is put aside and deleted at the end.
    NoteTitleController *ownTitle = _titleController;
    note = old->note;
    _titleController = old->_titleController;
    _titleController->setParent(this);
    _rich = old->_rich;
    _draw = old->_draw;
    _mindMap = std::move(old->_mindMap);
    // Emptied so that the old controller no longer has editors to dispose.
    old->_rich = nullptr;
    old->_draw = nullptr;
    // The callback set at creation points to the old controller; left as it was, further edits
    // would never reach this one's change counter.
    if (_mindMap) {
        Self self(this);
        _mindMap->onChanged = [self] {
            if (self)
                self->onMindMapChanged();
        };
    }
    // The popup carries the chosen tags, so it replaces an own one. The new parent keeps it from
    // being deleted with the old controller.
    if (old->_tagPopup) {
        delete _tagPopup;
        _tagPopup = old->_tagPopup;
        old->_tagPopup = nullptr;
        _tagPopup->setParent(this);
        _tagPopup->editController = this;
    }
    // Must come before the provider is moved on the next line, because isCache() reads it for
    // boards and mind maps.
    _unsavedFlag = old->isCache();
    _noteProvider = std::move(old->_noteProvider);
    showTitleInAppBar = old->showTitleInAppBar;
    isEditorFocused = old->isEditorFocused;
    noteNotFound = old->noteNotFound;
    loadErrorMessage = old->loadErrorMessage;
    _loadGeneration = old->_loadGeneration;
    _editorGeneration = old->_editorGeneration;
    _mindMapChangeSeq = old->_mindMapChangeSeq;
    _mindMapCachedSeq = old->_mindMapCachedSeq;
    _lastMindMapDrainError = old->_lastMindMapDrainError;
    _isActive = true;
    _isDisposed = false;
    // Coroutines of the old controller that are still waiting find a newer number when they resume
    // and give up. The two flags below make its disposeOwnedResources() return at once, so no
    // second exit job runs for this note.
    ++old->_loadGeneration;
    ++old->_editorGeneration;
    old->_isActive = false;
    old->_isDisposed = true;
    listenToEditors();
    subscribeEdits();
    if (ownTitle != _titleController)
        delete ownTitle;
    if (oldWasLoading)
        fireAndForget(loadNote());
    updateView();
}

// A load may publish its result while its number is the newest: if load 4 starts while load 3
// waits for the database, load 3 finds 4 and stops.
bool MobileNoteDetailController::isCurrentLoad(int generation) const {
    return !_isDisposed && _isActive && _loadGeneration == generation;
}

// Reads the note, then its content, then builds the editor. A restored snapshot takes the place of
// both reads, and forceFreshDrawboardState makes the board drop its old canvas state. Failures end
// in loadErrorMessage and do not reach the caller.
QCoro::Task<> MobileNoteDetailController::loadNote(bool forceFreshDrawboardState, std::optional<ZorvNote> restoredSnapshot) {
    Self self(this);
    // Raising both counters makes older loads, and editor work still waiting, give up when they
    // resume.
    const int generation = ++_loadGeneration;
    ++_editorGeneration;
    setIsLoading(true);
    showTitleInAppBar = false;
    noteNotFound = false;
    loadErrorMessage.reset();
    updateView();
    try {
        std::optional<ZorvNote> record;
        if (restoredSnapshot)
            record = copyZorvNote(*restoredSnapshot);
        else
            record = co_await noteService().queryNoteByUuid(noteId);
        // Repeated after the awaits that follow: the controller may have been deleted or a newer
        // load begun, and self has to be tested before any member is touched.
        if (!self || !self->isCurrentLoad(generation))
            co_return;
        // A missing row is not an error: it has its own flag, so the view can tell it from a load
        // that failed and may be retried.
        if (!record) {
            note.reset();
            noteNotFound = true;
        } else {
            note = *record;
            setTitleControllerText(record->title.value_or(QString()));
            auto provider = std::make_shared<ZorvNoteProvider>(*record, restoredSnapshot);
            _noteProvider = provider;
            if (restoredSnapshot)
                provider->content = copyZorvNote(*restoredSnapshot);
            else
                co_await provider->fetchContent();
            if (!self || !self->isCurrentLoad(generation))
                co_return;
            // The provider's content goes before the bare record when there is one, and info is
            // brought level, so that title, tags and type are read from one state.
            note = provider->content ? *provider->content : *record;
            provider->info = *note;
            setTitleControllerText(provider->noteTitle().trimmed());
            _unsavedFlag = provider->isCache;
            TagPopupController *tags = tagPopupController();
            tags->setSelectTags(provider->info.tags.value_or(QString()));
            co_await tags->refresh();
            if (!self || !self->isCurrentLoad(generation))
                co_return;
            // Comes last, because the init methods return without an editor unless note and
            // provider are set.
            if (isDrawBoard()) {
                co_await initDrawBoardEditor(forceFreshDrawboardState);
            } else if (isMindMap()) {
                co_await initMindMapEditor();
            } else {
                initRichTextEditor();
            }
            if (!self)
                co_return;
        }
    } catch (...) {
        // A failure of an overtaken load is dropped, or its message would show over the newer one.
        if (self && self->isCurrentLoad(generation)) {
            LogUtil::print(QStringLiteral("加载笔记失败: ") + errorText(std::current_exception()));
            self->loadErrorMessage = QStringLiteral("笔记加载失败，请重试");
        }
    }
    // An overtaken load leaves the loading state alone, because the newer load still needs it.
    if (self && self->isCurrentLoad(generation)) {
        self->setIsLoading(false);
        self->updateView();
    }
}

// Starts over from nothing: editors, provider and note are dropped, so no half-loaded part is used
// again. Raising the editor counter stops a mind map that is still being built. Ignored while a
// load is running.
QCoro::Task<> MobileNoteDetailController::retryLoadNote() {
    if (isLoading() || _isDisposed)
        co_return;
    ++_editorGeneration;
    detachEditorListeners();
    disposeRichController();
    disposeDrawController(false);
    _mindMap.reset();
    _noteProvider.reset();
    note.reset();
    co_await loadNote();
}

// Loads the board's document again within the same controller, so listener and view stay attached.
// Nothing happens while the board is not ready or is already loading.
QCoro::Task<> MobileNoteDetailController::retryDrawBoardLoad() {
    QPointer<ZorvDrawContentController> draw = _draw;
    if (!draw || !draw->canvasController() || draw->isDisposed() || draw->isDocumentLoading())
        co_return;
    Self self(this);
    updateView();
    co_await draw->refresh();
    if (self)
        self->updateView();
}

// ------------------------------------------------------------------ editors

void MobileNoteDetailController::initRichTextEditor() {
    if (!note || !_noteProvider)
        return;
    // An editor that already works on this provider is kept. loadNote makes a new provider each
    // time it finds the note, so after a reload the editor is rebuilt.
    if (!_rich || _rich->sharedNoteProvider() != std::static_pointer_cast<NoteItemProvider>(_noteProvider)) {
        setRichListener(nullptr);
        disposeRichController();
        ZorvRichContentController::Options options;
        options.enableLegacyBridge = false;
        // Saving on close is the task of handleNoteExit. With this on, an editor thrown away after
        // a restore could write its old text over the restored note.
        options.saveOnDispose = false;
        _rich = new ZorvRichContentController(_noteProvider, options);
        _rich->setTitleController(_titleController);
        _rich->setTagPopupController(tagPopupController());
    }
    setRichListener(_rich);
}

QCoro::Task<> MobileNoteDetailController::initMindMapEditor() {
    if (!note)
        co_return;
    Self self(this);
    // Finding the root directory suspends, and a reload, restore or close in that time raises the
    // counter; the map is then not built for a note that has moved on.
    const int generation = _editorGeneration;
    ZorvWebAssetsFileManager assets(SpaceUtil::getCurrentSpaceId());
    const QString rootDir = co_await assets.getRootDir();
    if (!self || self->_isDisposed || self->_editorGeneration != generation || !self->note)
        co_return;
    const QString stored = note->noteContent.value_or(QString());
    // A mind map without stored content starts as a new one named after the note.
    if (stored.trimmed().isEmpty()) {
        createDefaultMindMap(rootDir);
        co_return;
    }
    try {
        std::shared_ptr<mindmap::MindDocument> document = mindmap::MindDocument::fromJsonText(stored.toStdString());
        const QString spaceId = SpaceUtil::getCurrentSpaceId();
        // The clipboard functions hold the space id and not this controller, and open the file
        // manager anew for each call, so they do not depend on the screen.
        auto copy = [spaceId](mindmap::MindNodeList nodes) -> QCoro::Task<> {
            ZorvWebAssetsFileManager files(spaceId);
            co_await mindmap::writeRichClipboard(std::move(nodes), editor::CopyService::instance(), &files);
        };
        auto paste = [spaceId]() -> QCoro::Task<std::optional<mindmap::MindNodeList>> {
            ZorvWebAssetsFileManager files(spaceId);
            const double ratio = qApp ? qApp->devicePixelRatio() : 1.0;
            mindmap::MindNodeList nodes = co_await mindmap::readRichClipboard(ratio, editor::CopyService::instance(), &files);
            co_return std::optional<mindmap::MindNodeList>(std::move(nodes));
        };
        auto onChanged = [self] {
            if (self)
                self->onMindMapChanged();
        };
        auto *editor = new mindmap::DMindMapController(rootDir, nullptr, onChanged, copy, true, paste);
        // Owned before setContent, so that an exception there still releases the controller; the
        // member is set after the content has been accepted.
        std::shared_ptr<mindmap::DMindMapController> owned = ownedMindMap(editor);
        document->noteId = noteId;
        editor->setContent(document, StoredMindMapStateHolder::instance(), true);
        _mindMap = std::move(owned);
    } catch (...) {
        LogUtil::print(QStringLiteral("解析思维导图内容失败: ") + errorText(std::current_exception()));
        createDefaultMindMap(rootDir);
    }
}

void MobileNoteDetailController::createDefaultMindMap(const QString &rootDir) {
    Self self(this);
    auto onChanged = [self] {
        if (self)
            self->onMindMapChanged();
    };
    const QString title = note ? note->title.value_or(QString()) : QString();
    // The title is handed over for the new document; a note without one gives 未命名.
    std::shared_ptr<mindmap::MindDocument> document =
        mindmap::MindDocument::createNew(title.isEmpty() ? QStringLiteral("未命名") : title);
    document->docId.reset();
    document->noteId = noteId;
    auto *editor = new mindmap::DMindMapController(rootDir, nullptr, onChanged);
    std::shared_ptr<mindmap::DMindMapController> owned = ownedMindMap(editor);
    editor->setContent(document, StoredMindMapStateHolder::instance(), true);
    _mindMap = std::move(owned);
}

QCoro::Task<> MobileNoteDetailController::initDrawBoardEditor(bool force) {
    if (!note || !_noteProvider)
        co_return;
    // A board on the same provider is kept unless a fresh one is forced, as after a restore. force
    // then also makes the old controller discard its state instead of closing in the normal way.
    if (force || !_draw || _draw->provider() != std::static_pointer_cast<NoteItemProvider>(_noteProvider)) {
        setDrawListener(nullptr);
        disposeDrawController(force);
        ZorvDrawContentController::Options options;
        options.saveOnDispose = false;
        // loadNote has already fetched the content into the provider, so the board need not read
        // it again.
        options.contentAlreadyLoaded = true;
        options.forceFreshCanvasState = force;
        _draw = new ZorvDrawContentController(_noteProvider, options);
    }
    setDrawListener(_draw);
}

// Moves the one listener to another editor; null just detaches. The same editor again changes
// nothing, which keeps a listener from being added twice. The old registration goes before its id
// is overwritten, since that id is needed to remove it.
void MobileNoteDetailController::setRichListener(ZorvRichContentController *controller) {
    if (controller && controller == _listenedRich)
        return;
    if (_listenedRich)
        _listenedRich->removeListener(_richListener);
    _listenedRich = controller;
    _richListener = 0;
    if (!controller)
        return;
    Self self(this);
    // Passed along so that onRichChanged can compare the sender with the current editor and drop a
    // notice from one already replaced.
    QPointer<ZorvRichContentController> from(controller);
    _richListener = controller->addListener([self, from] {
        if (self)
            self->onRichChanged(from);
    });
}

// The board's counterpart of setRichListener, with the same rules for null and for the same
// controller.
void MobileNoteDetailController::setDrawListener(ZorvDrawContentController *controller) {
    if (controller && controller == _listenedDraw)
        return;
    if (_listenedDraw)
        _listenedDraw->removeListener(_drawListener);
    _listenedDraw = controller;
    _drawListener = 0;
    if (!controller)
        return;
    Self self(this);
    QPointer<ZorvDrawContentController> from(controller);
    _drawListener = controller->addListener([self, from] {
        if (self)
            self->onDrawChanged(from);
    });
}

void MobileNoteDetailController::listenToEditors() {
    setRichListener(_rich);
    setDrawListener(_draw);
}

void MobileNoteDetailController::detachEditorListeners() {
    setRichListener(nullptr);
    setDrawListener(nullptr);
}

// Mirrors focus, unsaved flag and content from the editor into the fields the view and isCache()
// read. A sender that is no longer the current editor is ignored.
void MobileNoteDetailController::onRichChanged(ZorvRichContentController *from) {
    if (_isDisposed || !from || from != _rich)
        return;
    isEditorFocused = _rich->isRichTextFocused();
    _unsavedFlag = _rich->isCache();
    if (_noteProvider && _noteProvider->content)
        note = *_noteProvider->content;
    updateView();
}

void MobileNoteDetailController::onDrawChanged(ZorvDrawContentController *from) {
    if (_isDisposed || !from || from != _draw)
        return;
    syncDrawBoardState();
    updateView();
}

// Adopts the board's provider along with its content, so that later saves of title or tags work on
// the object the board uses.
void MobileNoteDetailController::syncDrawBoardState() {
    if (!_draw)
        return;
    if (auto provider = std::dynamic_pointer_cast<ZorvNoteProvider>(_draw->provider())) {
        _noteProvider = provider;
        if (provider->content)
            note = *provider->content;
    }
    _unsavedFlag = _draw->isCache();
}

void MobileNoteDetailController::setEditorFocused(bool focused) {
    if (isEditorFocused == focused)
        return;
    isEditorFocused = focused;
    updateView();
}

// Takes the focus from the rich text editor and from the focused Qt widget, then hides the
// on-screen keyboard. The flag goes last and updates the view if it really changed.
void MobileNoteDetailController::clearEditorFocus() {
    if (_rich)
        _rich->clearRichTextFocus();
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
    if (QInputMethod *input = QGuiApplication::inputMethod())
        input->hide();
    setEditorFocused(false);
}

void MobileNoteDetailController::onRichTextScrollOffsetChanged(ZorvRichContentController *controller, double offset) {
    // Offsets from an editor that has been replaced, or that are NaN or infinite, must not switch
    // the title.
    if (_isDisposed || !isRichText() || !controller || controller != _rich || !std::isfinite(offset))
        return;
    // Two thresholds keep the title from flickering: it appears at 96 and goes at 80. At 90 it
    // stays as it is, hidden on the way down and shown on the way back.
    const bool show = showTitleInAppBar ? offset > 80 : offset >= 96;
    if (show == showTitleInAppBar)
        return;
    showTitleInAppBar = show;
    updateView();
}

// ------------------------------------------------------------------ edit events

void MobileNoteDetailController::subscribeEdits() {
    // Calling this twice is harmless, which onReplace relies on. The space id is kept, so that
    // unsubscribeEdits() reaches the same service after the user has changed to another space.
    if (_listeningToEdits)
        return;
    _listeningToEdits = true;
    _editSpaceId = SpaceUtil::getCurrentSpaceId();
    Self self(this);
    EditServiceImpl::getInstance(_editSpaceId).addListener(this, [self](const EditEvent &event) -> QCoro::Task<> {
        if (self)
            co_await self->onNoteEditChanged(event);
    });
}

void MobileNoteDetailController::unsubscribeEdits() {
    if (!_listeningToEdits)
        return;
    _listeningToEdits = false;
    EditServiceImpl::getInstance(_editSpaceId).removeListener(this);
}

// Reacts to two things that happen to this note: its deletion, and an update that carries a
// restored snapshot. An update without one, such as the notice of a normal save, is ignored, so
// the editor is not reloaded under the user's hands.
QCoro::Task<> MobileNoteDetailController::onNoteEditChanged(EditEvent event) {
    if (_isDisposed || event.id != noteId)
        co_return;
    if (event.type == EditEventType::noteDeleted) {
        co_await markNoteDeleted();
        co_return;
    }
    if (event.type != EditEventType::noteUpdated)
        co_return;
    std::optional<ZorvNote> restored = ZorvNoteProvider::restoredSnapshotFromEvent(noteId, event.extra);
    if (!restored)
        co_return;
    // The editors go before the load, so that none of them can show or save the text from before
    // the restore.
    discardEditorsForRestoredNote();
    co_await loadNote(true, std::move(restored));
}

// Another writer (another device's sync, MCP, the assistant) deleted the note on screen: the user
// is told at once, and the editor keeps what it shows, typed text included, to be copied from
// (nothing more of it can be saved).
QCoro::Task<> MobileNoteDetailController::markNoteDeleted() {
    if (noteDeleted || !note)
        co_return;
    Self self(this);
    // Announced once the row is gone; a note that is there again is left as it is.
    const std::optional<ZorvNote> still = co_await noteService().queryNoteByUuid(noteId);
    // noteDeleted is tested again because two delete events may be waiting for their query at the
    // same time; the second must not show the toast once more.
    if (!self || _isDisposed || still || noteDeleted)
        co_return;
    noteDeleted = true;
    // Edits not stored yet can no longer be: the user is told now, not only when the screen closes.
    showToast(isCache() ? QStringLiteral("笔记已被删除，未保存的修改没有写入") : QStringLiteral("当前笔记已被删除"));
    updateView();
}

// Drops the editors but leaves note and provider, which loadNote then replaces. Raising the
// counter stops a board title update or a mind map build still under way.
void MobileNoteDetailController::discardEditorsForRestoredNote() {
    ++_editorGeneration;
    detachEditorListeners();
    disposeRichController();
    _mindMap.reset();
    discardDrawBoardControllerForRestoredNote();
    isEditorFocused = false;
}

void MobileNoteDetailController::discardDrawBoardControllerForRestoredNote() {
    if (!_draw || _draw->noteId() != noteId)
        return;
    disposeDrawController(true);
}

// The order matters: the listener goes first, then the views let go while the controller still
// exists, and the member is emptied before onDispose, so that code called from there finds no
// editor. deleteLater spares callers that are still inside it.
void MobileNoteDetailController::disposeRichController() {
    if (!_rich)
        return;
    setRichListener(nullptr);
    if (dropEditorViews)
        dropEditorViews();
    QPointer<ZorvRichContentController> rich = _rich;
    _rich = nullptr;
    if (rich) {
        rich->onDispose();
        rich->deleteLater();
    }
}

// Same order as for the rich text editor. After a restore the board is told to discard what it
// holds, and otherwise it closes normally.
void MobileNoteDetailController::disposeDrawController(bool forRestore) {
    if (!_draw)
        return;
    setDrawListener(nullptr);
    if (dropEditorViews)
        dropEditorViews();
    QPointer<ZorvDrawContentController> draw = _draw;
    _draw = nullptr;
    if (!draw)
        return;
    if (forRestore)
        draw->discardForRestoredNote();
    else
        draw->onDispose();
    draw->deleteLater();
}

// Ends this controller's hold on the note; the flags make a second call do nothing. Flags and
// counters change before the rest, so that waiting coroutines already see a closed controller.
void MobileNoteDetailController::disposeOwnedResources() {
    if (!_isActive || _isDisposed)
        return;
    _isActive = false;
    _isDisposed = true;
    ++_loadGeneration;
    ++_editorGeneration;
    unsubscribeEdits();
    detachEditorListeners();
    if (_noteProvider && note) {
        // Read before anything is disposed; the job owns the editors it saves through.
        NoteExitJob job;
        job.noteId = noteId;
        // The space the note was opened in, as remembered by subscribeEdits; the current one may
        // have changed by now, and the save has to go to the note's own.
        job.spaceId = _editSpaceId.isEmpty() ? SpaceUtil::getCurrentSpaceId() : _editSpaceId;
        job.provider = _noteProvider;
        // isNoteEmpty() looks at the editors and the mind map, so it has to run before they are
        // moved into the job.
        job.empty = isNoteEmpty();
        job.unsaved = _unsavedFlag;
        if (isRichText() && _rich)
            job.via = NoteExitJob::Via::rich;
        else if (isDrawBoard() && _draw)
            job.via = NoteExitJob::Via::draw;
        job.rich = _rich;
        job.draw = _draw;
        job.mindMap = std::move(_mindMap);
        // The job disposes the editors now; emptied members keep this controller from doing it a
        // second time.
        _rich = nullptr;
        _draw = nullptr;
        // Tracked as a pending write, because the job runs on after this controller is gone.
        PendingWrites::instance().track(handleNoteExit(std::move(job)));
    } else {
        // Without a loaded note there is nothing to save or delete, so the editors are closed
        // right here.
        disposeRichController();
        disposeDrawController(false);
        _mindMap.reset();
    }
}

// ------------------------------------------------------------------ saving

void MobileNoteDetailController::stamp(ZorvNote &record) const {
    // Without a popup the record keeps its own tags, with null becoming an empty string; otherwise
    // the chosen ones are joined, so "work" and "home" give "work,home".
    record.tags = _tagPopup ? _tagPopup->selectTags.join(u',') : record.tags.value_or(QString());
    record.updateTime = Moment::now();
}

bool MobileNoteDetailController::isNoteEmpty() const {
    // A true answer makes the exit delete the note, so every doubtful case below says false. A
    // title that is not blank already settles it.
    if (!_titleController->text().trimmed().isEmpty())
        return false;
    if (isDrawBoard()) {
        // A board that is missing, still loading or failed to load cannot show that it has no
        // content, so it does not count as empty.
        return _draw && _draw->canvasController() && !_draw->isDisposed() && !_draw->isDocumentLoading() &&
               !_draw->loadFailed() && !_draw->hasEffectiveContent();
    }
    if (isMindMap()) {
        if (!_mindMap)
            return false;
        std::shared_ptr<mindmap::MindDocument> document = _mindMap->getContent();
        // Empty means the root node alone, nothing detached and no text in the root. The root is
        // not trimmed, so a single blank counts as text.
        if (!document || document->nodes.size() != 1 || !document->detachedInfos.empty())
            return false;
        const std::optional<QString> &root = document->nodes.front()->content;
        return !root || root->isEmpty();
    }
    // Empty only when the editor read the stored content without error: a body that could not
    // be read (a load error, or no content while the note still has text) is never empty.
    if (!_rich || !_rich->richTextBootstrap() || _rich->richTextLoadError())
        return false;
    if (const auto *provider = dynamic_cast<const ZorvNoteProvider *>(_rich->noteProvider())) {
        // Content that is missing or belongs to another note proves nothing about this one.
        if (!provider->content || provider->content->uuid != noteId)
            return false;
        const bool bodyMissing = provider->content->noteContent.value_or(QString()).trimmed().isEmpty();
        const bool hasText = !provider->content->textContent.value_or(QString()).trimmed().isEmpty() ||
                             !provider->content->previewContent.value_or(QString()).trimmed().isEmpty();
        // With a blank noteContent but "Buy milk" in previewContent, the body failed to arrive,
        // and the note is kept.
        if (bodyMissing && hasText)
            return false;
    }
    return _rich->isRichTextDocumentEmpty();
}

// Calls made while a save is running wait for that same save, so two writes of one note never run
// side by side from here.
QCoro::Task<> MobileNoteDetailController::saveNote() {
    std::shared_ptr<RunningTask> task = _pendingSave;
    if (!task || task->isDone()) {
        Self self(this);
        task = RunningTask::start([self]() -> QCoro::Task<> {
            if (self)
                co_await self->saveNoteOnce();
        });
        // A task that finished without suspending is not stored: its finished signal has already
        // passed, and nothing would clear the member.
        if (!task->isDone()) {
            _pendingSave = task;
            // A strong pointer in a connection on the task itself would keep the task alive. The
            // comparison leaves the member alone if it already holds a later save.
            std::weak_ptr<RunningTask> weak = task;
            connect(task.get(), &RunningTask::finished, this, [this, weak] {
                if (_pendingSave && _pendingSave == weak.lock()) {
                    _pendingSave.reset();
                    updateView();
                }
            });
            updateView();
        }
    }
    co_await RunningTask::wait(task);
}

// Saves through the editor of the note's kind, then reads the row back. Success is announced if
// the row is still there; every failure ends in one toast. The provider is held locally, since a
// reload may replace the member during the awaits.
QCoro::Task<> MobileNoteDetailController::saveNoteOnce() {
    Self self(this);
    std::shared_ptr<ZorvNoteProvider> provider = _noteProvider;
    if (!provider) {
        showToast(QStringLiteral("保存失败: 笔记未初始化"));
        co_return;
    }
    // Read once, so that the query and the notice below go to the same space even if the user
    // changes it during the save.
    const QString spaceId = SpaceUtil::getCurrentSpaceId();
    std::optional<QString> failure;
    try {
        if (isDrawBoard() && _draw) {
            QPointer<ZorvDrawContentController> draw = _draw;
            co_await draw->saveNote();
            if (!self)
                co_return;
            // The board shows its own failure; a board still unsaved is no success.
            if (draw && draw->isCache())
                failWith(QStringLiteral("画板内容未写入"));
        } else if (isRichText() && !isMindMap() && _rich) {
            QPointer<ZorvRichContentController> rich = _rich;
            co_await rich->saveNote();
        } else if (isMindMap()) {
            // The map as it stands goes into the cache first, and the provider then saves from
            // there. The cache flag has to be set in between: a clear one means there is nothing
            // the provider could store.
            co_await flushCurrentMindMapToCache();
            if (!self)
                co_return;
            if (!provider->isCache)
                failWith(QStringLiteral("思维导图缓存未写入"));
            co_await provider->saveNote();
            if (!self)
                co_return;
            // An edit made during the save is not in it. With 7 changes cached at the start and an
            // eighth during the save, either the counters differ or the drain has set the cache
            // flag again, and no success is reported.
            if (_mindMapCachedSeq < _mindMapChangeSeq || provider->isCache)
                failWith(QStringLiteral("思维导图未完成保存"));
        } else {
            co_await provider->saveNote();
        }
        if (!self)
            co_return;
        _unsavedFlag = provider->isCache;
        const std::optional<ZorvNote> fresh = co_await NoteServiceImpl::getInstance(spaceId).queryNoteByUuid(noteId);
        if (!self)
            co_return;
        // Deleted meanwhile (here or elsewhere): nothing was written, which is no success.
        if (!fresh) {
            noteDeleted = true;
            failWith(QStringLiteral("笔记已被删除"));
        }
        // From here on the screen works with the record as stored.
        note = *fresh;
        std::optional<Json> extra;
        if (fresh)
            extra = ZorvNoteProvider::buildNoteUpdatedExtra(fresh);
        co_await EditServiceImpl::getInstance(spaceId).notifyNoteUpdated(noteId, extra);
        if (!self)
            co_return;
        showToast(QStringLiteral("保存成功"));
        updateView();
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!failure || !self)
        co_return;
    // After a failure, mind map changes that never reached the cache count as unsaved, even when
    // the provider's own flag is clear.
    _unsavedFlag = _mindMapCachedSeq < _mindMapChangeSeq ? true : provider->isCache;
    showToast(QStringLiteral("保存失败: ") + *failure);
    updateView();
}

void MobileNoteDetailController::onMindMapChanged() {
    if (_isDisposed)
        return;
    // Counted before the drain is started, because the drain compares the numbers and would
    // otherwise find nothing to do.
    ++_mindMapChangeSeq;
    updateView();
    startMindMapCacheDrain();
}

std::shared_ptr<RunningTask> MobileNoteDetailController::startMindMapCacheDrain() {
    // One drain at a time: a running one sees the raised number in its loop and writes again, so a
    // second writer is not needed.
    if (_mindMapDrain && !_mindMapDrain->isDone())
        return _mindMapDrain;
    Self self(this);
    std::shared_ptr<RunningTask> task = RunningTask::start([self]() -> QCoro::Task<> {
        if (self)
            co_await self->drainMindMapCache();
    });
    // As in saveNote, a task that is already done is not stored.
    if (!task->isDone()) {
        _mindMapDrain = task;
        std::weak_ptr<RunningTask> weak = task;
        connect(task.get(), &RunningTask::finished, this, [this, weak] {
            if (_mindMapDrain && _mindMapDrain == weak.lock())
                _mindMapDrain.reset();
        });
    }
    return task;
}

// Writes the map to the cache until no change is left over. Errors do not leave this coroutine;
// they are kept for flushCurrentMindMapToCache to raise.
QCoro::Task<> MobileNoteDetailController::drainMindMapCache() {
    Self self(this);
    _lastMindMapDrainError.reset();
    while (self && self->_mindMapCachedSeq < self->_mindMapChangeSeq) {
        // Taken before the write, so an edit made during it is not counted as cached. With number
        // 5 and an edit that makes it 6, the cached number becomes 5, and the loop runs once more.
        const std::int64_t number = self->_mindMapChangeSeq;
        std::optional<QString> error;
        try {
            co_await self->writeCurrentMindMapToCache();
        } catch (...) {
            error = errorText(std::current_exception());
        }
        if (!self)
            co_return;
        if (!error) {
            _mindMapCachedSeq = std::max(_mindMapCachedSeq, number);
            updateView();
            continue;
        }
        // Stops instead of trying the same write over and over; the next edit or save starts a new
        // drain.
        _lastMindMapDrainError = error;
        LogUtil::print(QStringLiteral("保存思维导图内容失败: ") + *error);
        updateView();
        break;
    }
}

// Puts document, title and tags into the note and the provider, then saves the provider's cache.
// All of it is gathered before the await, so one write holds one state.
QCoro::Task<> MobileNoteDetailController::writeCurrentMindMapToCache() {
    if (!_mindMap || !note || !_noteProvider)
        failWith(QStringLiteral("思维导图未初始化"));
    Self self(this);
    std::shared_ptr<ZorvNoteProvider> provider = _noteProvider;
    std::shared_ptr<mindmap::MindDocument> document = _mindMap->getContent();
    if (!document)
        failWith(QStringLiteral("思维导图未初始化"));
    const QString json = QString::fromStdString(document->toJsonText());
    note->noteContent = json;
    note->title = _titleController->text();
    stamp(*note);
    provider->content = *note;
    provider->setNoteContent(json);
    co_await provider->saveCache();
    if (!self)
        co_return;
    _unsavedFlag = provider->isCache;
    // A cache flag that is still clear after saveCache means the write did not take; throwing
    // keeps the drain from counting it as done.
    if (!_unsavedFlag)
        failWith(QStringLiteral("思维导图缓存未写入"));
}

QCoro::Task<> MobileNoteDetailController::flushCurrentMindMapToCache() {
    Self self(this);
    const bool wasRunning = _mindMapDrain && !_mindMapDrain->isDone();
    // Raised without an edit, so that at least one write happens: title or tags may have changed
    // since the last one, and saveNoteOnce expects the cache flag to be set.
    ++_mindMapChangeSeq;
    co_await RunningTask::wait(startMindMapCacheDrain());
    if (!self)
        co_return;
    // A drain that was already running may have stopped on an error of an earlier write, so the
    // state of now gets one attempt of its own.
    if (_mindMapCachedSeq < _mindMapChangeSeq && wasRunning) {
        co_await RunningTask::wait(startMindMapCacheDrain());
        if (!self)
            co_return;
    }
    if (_mindMapCachedSeq >= _mindMapChangeSeq)
        co_return;
    // The drain has swallowed the exception, so its text is raised again here for the save's
    // toast.
    throw std::runtime_error(_lastMindMapDrainError.value_or(QStringLiteral("思维导图缓存未刷新")).toStdString());
}

// A board's title goes through its own controller. For the other kinds it is put into the note and
// both records of the provider before anything is written, so that a later save cannot bring back
// the old one.
QCoro::Task<> MobileNoteDetailController::saveNoteTitle() {
    if (isDrawBoard()) {
        co_await scheduleDrawBoardTitleUpdate(_titleController->text());
        co_return;
    }
    std::shared_ptr<ZorvNoteProvider> provider = currentNoteProvider();
    if (!note || !provider)
        co_return;
    Self self(this);
    const QString title = _titleController->text();
    note->title = title;
    stamp(*note);
    provider->content = *note;
    provider->info = *note;
    _noteProvider = provider;
    co_await provider->updateTitle(title);
    if (!self)
        co_return;
    co_await provider->saveCache();
    if (!self)
        co_return;
    _unsavedFlag = provider->isCache;
    updateView();
}

// stamp() takes the tags from the popup, and note, content and info are made equal before the
// write.
QCoro::Task<> MobileNoteDetailController::saveTags() {
    std::shared_ptr<ZorvNoteProvider> provider = currentNoteProvider();
    if (!note || !provider)
        co_return;
    Self self(this);
    stamp(*note);
    provider->content = *note;
    provider->info = *note;
    _noteProvider = provider;
    QPointer<ZorvDrawContentController> draw = _draw;
    // A live board caches its metadata itself; all others go through the provider's cache.
    if (isDrawBoard() && draw && draw->canvasController() && !draw->isDisposed())
        co_await draw->cacheNoteMetadata();
    else
        co_await provider->saveCache();
    if (!self)
        co_return;
    _unsavedFlag = provider->isCache;
    updateView();
}

// ------------------------------------------------------------------ drawboard title

void MobileNoteDetailController::setTitleControllerText(const QString &text) {
    if (_titleController->text() == text)
        return;
    _titleController->setText(text);
}

// Sets the title field back to the title on record: the provider's, or the note's if that is
// blank.
void MobileNoteDetailController::syncTitleControllerFromCurrentNote() {
    std::shared_ptr<ZorvNoteProvider> provider = currentNoteProvider();
    QString title;
    if (provider)
        title = provider->noteTitle().trimmed();
    if (title.isEmpty() && note)
        title = note->title.value_or(QString());
    setTitleControllerText(title);
}

// Puts one title into note, provider content, provider info and the title field, so that whichever
// is read next agrees. It also renews tags and update time.
void MobileNoteDetailController::applyTitleToDetailState(const std::shared_ptr<ZorvNoteProvider> &provider,
                                                          const QString &title) {
    if (!provider)
        return;
    std::optional<ZorvNote> record = provider->content ? provider->content : std::optional<ZorvNote>(provider->info);
    if (!record && note)
        record = note;
    if (!record)
        return;
    record->title = title;
    stamp(*record);
    note = *record;
    _noteProvider = provider;
    provider->content = *record;
    provider->info = *record;
    setTitleControllerText(title);
}

// Drops what was typed and shows the title on record again.
void MobileNoteDetailController::cancelDrawBoardTitleEdit() {
    if (_isDisposed || !isDrawBoard())
        return;
    syncTitleControllerFromCurrentNote();
    updateView();
}

// Shows the new title at once and then lets the board store it.
QCoro::Task<> MobileNoteDetailController::scheduleDrawBoardTitleUpdate(QString rawTitle) {
    if (_isDisposed || !_isActive || !isDrawBoard())
        co_return;
    QPointer<ZorvDrawContentController> draw = _draw;
    std::shared_ptr<ZorvNoteProvider> provider = currentNoteProvider();
    const bool ready = note && provider && draw && draw->canvasController() && !draw->isDisposed() &&
                       draw->provider() == std::static_pointer_cast<NoteItemProvider>(provider);
    // While the board cannot take a title, the typed one is withdrawn, so the field does not show
    // something that was not stored.
    if (!ready) {
        syncTitleControllerFromCurrentNote();
        updateView();
        co_return;
    }
    const QString title = rawTitle.trimmed();
    // Lets a later title or a reload overtake this one: if the first title has number 8 and the
    // second 9, the first finds 9 on resuming and leaves the newer title alone.
    const int generation = ++_editorGeneration;
    applyTitleToDetailState(provider, title);
    updateView();
    Self self(this);
    co_await draw->updateTitle(title);
    if (!self || self->_isDisposed || !self->_isActive || self->_editorGeneration != generation || !draw ||
        self->_draw != draw)
        co_return;
    syncDrawBoardState();
    // Applied again, because the line above has just copied the board's content over the note.
    applyTitleToDetailState(provider, title);
    _unsavedFlag = provider->isCache;
    updateView();
}

// ------------------------------------------------------------------ app bar

bool MobileNoteDetailController::showHistoryActions() const { return isDrawBoard() || isEditorFocused; }

// A board that has no canvas yet or is already disposed has nothing to undo; the kinds are asked
// in the same order as in undo().
bool MobileNoteDetailController::canUndo() const {
    if (isDrawBoard())
        return _draw && _draw->canvasController() && !_draw->isDisposed() && _draw->canvasController()->canUndo();
    if (isMindMap())
        return _mindMap && _mindMap->canUndo();
    return _rich && _rich->canUndo();
}

bool MobileNoteDetailController::canRedo() const {
    if (isDrawBoard())
        return _draw && _draw->canvasController() && !_draw->isDisposed() && _draw->canvasController()->canRedo();
    if (isMindMap())
        return _mindMap && _mindMap->canRedo();
    return _rich && _rich->canRedo();
}

void MobileNoteDetailController::undo() {
    if (isDrawBoard()) {
        if (_draw && _draw->canvasController() && !_draw->isDisposed())
            _draw->canvasController()->undo();
    } else if (isMindMap()) {
        if (_mindMap)
            _mindMap->undo();
    } else if (_rich) {
        _rich->undo();
    }
    // Updated whatever happened, since each step can change what canUndo() and canRedo() answer.
    updateView();
}

void MobileNoteDetailController::redo() {
    if (isDrawBoard()) {
        if (_draw && _draw->canvasController() && !_draw->isDisposed())
            _draw->canvasController()->redo();
    } else if (isMindMap()) {
        if (_mindMap)
            _mindMap->redo();
    } else if (_rich) {
        _rich->redo();
    }
    updateView();
}

} // namespace zorv
