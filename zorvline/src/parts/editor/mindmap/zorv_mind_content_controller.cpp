/*
 * Loads a stored mind map into an editor and carries its changes back to the note provider. Each
 * change raises _changeSequence, and a single background drain turns the map into JSON, outline
 * text, title and tags and writes the cache until _cachedSequence has caught up. Saving forces one
 * more drain pass before the provider saves the note. The coroutines hold the provider by
 * shared_ptr and the controller by QPointer, and test the latter after a wait, because a tab can
 * close or be rebuilt meanwhile. onReplace hands the editor, counters and running tasks to a
 * successor.
 */
#include "parts/editor/mindmap/zorv_mind_content_controller.h"
#include "moc_zorv_mind_content_controller.cpp"

#include "core/lifecycle/pending_writes.h"
#include "core/event/data_change_notifier.h"
#include "features/files/service/file/web_assets_file_manager.h"
#include "features/note/service/note_type_converter.h"
#include "features/task/service/task_service.h"
#include "core/utils/running_task.h"
#include "kit/desktop/desktop_sidebar_controls.h" // completes the picker's input controller
#include "parts/tags/tag_popup_controller.h"
#include "parts/editor/base/note_title_controller.h"
#include "parts/editor/mindmap/stored_mind_map_state_holder.h"
#include "parts/editor/provider/note_item_provider.h"
#include "parts/editor/provider/note_provider_support.h"
#include "parts/editor/provider/zorv_note_provider.h"
#include "parts/editor/richtext/zorv_rich_content_controller.h"
#include "zorv_editor/copy_service.h"
#include "zorv_mindmap/controller/mind_map_controller.h"
#include "zorv_mindmap/controller/mind_states.h"
#include "zorv_mindmap/data/mind_document.h"
#include "zorv_mindmap/data/mind_node.h"
#include "zorv_mindmap/utils/mind_png_export.h"
#include "zorv_mindmap/utils/mind_rich_clipboard.h"
#include "zorv_ui/split_layout.h"
#include "zorvline_client/records/task_records.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"

#include <QFile>
#include <QGuiApplication>
#include <QTimer>

namespace zorv {

namespace {

QString mindControllerErrorText(std::exception_ptr error) { return describeException(error).text; }

// Stored text into a map. Text of the wrong shape (no JSON, a list, a number, a map
// without nodes, too deep) throws std::runtime_error with the reason.
std::shared_ptr<mindmap::MindDocument> decodeStoredMindMap(const QString &stored) {
    // The order of the handlers matters: std::runtime_error is itself a std::exception, so without
    // the first handler its reason would also get the prefix. Other standard exceptions are turned
    // into runtime_error, which leaves callers one type to expect for unreadable text.
    try {
        return mindmap::MindDocument::fromJsonText(stored.toStdString());
    } catch (const std::runtime_error &) {
        throw;
    } catch (const std::exception &error) {
        throw std::runtime_error(std::string("mind map JSON: ") + error.what());
    }
}

// A load started without a waiting caller: a map that cannot be read is logged and the
// view keeps its progress indicator; it never reaches the uncaught-error handler.
QCoro::Task<> refreshOrLog(QPointer<ZorvMindContentController> self) {
    if (!self)
        co_return;
    // Read before the wait, because the controller may be gone by the time the handler writes the
    // log line.
    const QString id = self->noteId();
    try {
        co_await self->refresh();
    } catch (...) {
        LogUtil::warn(QStringLiteral("Mind map %1 not loaded: %2").arg(id, mindControllerErrorText(std::current_exception())));
    }
}

// The editor is a QObject: it goes with deleteLater, never in the middle of its own callback.
std::shared_ptr<mindmap::DMindMapController> mindControllerOwned(mindmap::DMindMapController *editor) {
    return std::shared_ptr<mindmap::DMindMapController>(editor, [](mindmap::DMindMapController *e) {
        if (e)
            e->deleteLater();
    });
}

} // namespace

// Nothing is loaded here. Loading starts in onInit, or in onReplace when the controller taken over
// had no map yet.
ZorvMindContentController::ZorvMindContentController(std::shared_ptr<NoteItemProvider> provider,
                                                     std::optional<MindContentSearchItem> searchItem, QObject *parent)
    : ui::MvcContextController(parent), _provider(std::move(provider)), _searchItem(std::move(searchItem)),
      _titleController(new NoteTitleController(this)), _splitLayoutController(new ui::SplitLayoutController(this)) {
    // A quit waits for the cache write and the save on their way.
    QPointer<ZorvMindContentController> self(this);
    _quitFlush = PendingWrites::instance().add([self]() -> QCoro::Task<> {
        if (!self)
            co_return;
        // Both tasks are copied before the first wait, so the controller may be deleted during it
        // without harm to the second wait.
        const std::shared_ptr<RunningTask> drain = self->_drain;
        const std::shared_ptr<RunningTask> save = self->_save;
        if (drain && !drain->isDone())
            co_await RunningTask::wait(drain);
        if (save && !save->isDone())
            co_await RunningTask::wait(save);
    });
}

// The editor can outlive this object, since its deletion is deferred and a running coroutine may
// hold it too, so its callback is removed first.
ZorvMindContentController::~ZorvMindContentController() {
    unregisterEditListener();
    if (_mindMapController)
        _mindMapController->onChanged = nullptr;
}

mindmap::DMindMapController *ZorvMindContentController::mindMapController() const { return _mindMapController.get(); }

TagPopupController *ZorvMindContentController::tagPopupController() {
    if (!_tagPopupController)
        _tagPopupController = new TagPopupController(this, QStringLiteral("note"), this);
    return _tagPopupController;
}

// Empty until the picker exists. On loading, applyLoadedContent creates and fills the picker
// before an editor is installed, so generateMindNote finds the note's tags there and does not
// overwrite them with nothing.
QStringList ZorvMindContentController::selectedTags() const {
    return _tagPopupController ? _tagPopupController->selectTags : QStringList();
}

TaskServiceImpl &ZorvMindContentController::taskService() {
    if (!_taskService)
        _taskService = &TaskServiceImpl::getInstance(_provider->spaceId());
    return *_taskService;
}

// A finished task may still sit in _drain, so the pointer alone does not tell whether a drain is
// running.
bool ZorvMindContentController::isDrainRunning() const { return _drain && !_drain->isDone(); }
bool ZorvMindContentController::isSaveRunning() const { return _save && !_save->isDone(); }

// Coroutines test this after a wait, before they emit signals or show messages for a view that may
// have closed.
bool ZorvMindContentController::isMounted() const { return isActive && context && !_disposed; }

void ZorvMindContentController::toast(QWidget *context, const QString &text) const {
    if (richContentControllerUi().toast)
        richContentControllerUi().toast(text, context);
}

// ---- life cycle ----

void ZorvMindContentController::onInit(QWidget *, ui::MvcView *) {
    // Has to be reset before the load starts, because refresh and initMindMapEditor stop as soon
    // as they see the flag.
    _disposed = false;
    fireAndForget(refreshOrLog(QPointer<ZorvMindContentController>(this)));
    registerEditListener();
}

// Removes an earlier registration first, so repeated calls leave this object registered once.
void ZorvMindContentController::registerEditListener() {
    unregisterEditListener();
    // Remembered separately because onReplace exchanges _provider before it registers again; the
    // removal must still go to the service of the space where the listener was added.
    _editListenerSpace = _provider->spaceId();
    QPointer<ZorvMindContentController> self(this);
    EditServiceImpl::getInstance(_editListenerSpace).addListener(this, [self](const EditEvent &event) -> QCoro::Task<> {
        if (self)
            co_await self->onDocEditChanged(event);
    });
    _editListenerRegistered = true;
}

void ZorvMindContentController::unregisterEditListener() {
    if (!_editListenerRegistered)
        return;
    EditServiceImpl::getInstance(_editListenerSpace).removeListener(this);
    _editListenerRegistered = false;
}

QCoro::Task<> ZorvMindContentController::onDocEditChanged(const EditEvent &event) {
    if (_disposed || writesBlocked() || !_provider)
        co_return;
    // Another writer changed this item (only this one: other open maps keep their editor
    // and history): without unsaved changes the newer row is loaded; unsaved changes are
    // kept, and their save keeps both versions.
    const bool changing = _cachedSequence < _changeSequence || isDrainRunning();
    // With _changeSequence at 5 and _cachedSequence at 4, or with a drain still running, the map
    // counts as changing. Any step other than reload ends here. The event is a reference and is
    // not used after this point, so it need not outlive the first wait.
    if (outsideChangeStep(*_provider, event, changing) != OutsideChangeStep::reload)
        co_return;
    QPointer<ZorvMindContentController> self(this);
    std::shared_ptr<NoteItemProvider> provider = _provider;
    const std::int64_t sequence = _changeSequence;
    // A change of the map while the row is read keeps the map as it is.
    std::function<bool()> idle = [self, sequence] {
        // If sequence was taken at 7 and an edit makes it 8, this returns false, even when that
        // edit has already been cached and no drain is running any more.
        return self && !self->_disposed && !self->writesBlocked() && self->_changeSequence == sequence &&
               !self->isDrainRunning();
    };
    // Taken before the fetch, which can change the provider's title; the comparison at the end
    // needs the old value.
    const QString titleBefore = provider->noteTitle();
    const bool taken = co_await provider->fetchStoredIfIdle(std::move(idle));
    if (!taken || !self || self->_disposed)
        co_return;
    // A reload that cannot read the stored map keeps the map already open.
    try {
        co_await self->applyLoadedContent();
    } catch (...) {
        if (self)
            LogUtil::warn(QStringLiteral("Mind map %1 not loaded: %2")
                              .arg(self->noteId(), mindControllerErrorText(std::current_exception())));
    }
    // The page around the map (its status bar, tab and recent list) shows the new title too.
    if (self && !self->_disposed && provider->noteTitle() != titleBefore)
        Q_EMIT self->titleUpdated();
}

// Errors from fetching or decoding go on to the caller. refreshOrLog is the wrapper for starts
// that nobody waits for.
QCoro::Task<> ZorvMindContentController::refresh() {
    QPointer<ZorvMindContentController> self(this);
    std::shared_ptr<NoteItemProvider> provider = _provider;
    co_await provider->fetchContent();
    if (!self || self->_disposed)
        co_return;
    co_await self->applyLoadedContent();
}

QCoro::Task<> ZorvMindContentController::applyLoadedContent() {
    QPointer<ZorvMindContentController> self(this);
    std::shared_ptr<NoteItemProvider> provider = _provider;
    // Absent tags become an empty string, so the picker is cleared instead of keeping the tags of
    // an earlier load.
    const QString tags = provider->infoTags().value_or(QString());
    self->tagPopupController()->setSelectTags(tags);
    self->tagPopupController()->updateView();
    co_await self->initMindMapEditor();
}

// Builds the new editor completely before it takes the place of the current one. If the stored
// text cannot be decoded, the exception leaves before _mindMapController is touched, and a map
// that is already open stays usable.
QCoro::Task<> ZorvMindContentController::initMindMapEditor() {
    QPointer<ZorvMindContentController> self(this);
    std::shared_ptr<NoteItemProvider> provider = _provider;
    syncTitleController(noteTitle());
    const QString title = noteTitle();
    ZorvWebAssetsFileManager assets(provider->spaceId());
    const QString rootDir = co_await assets.getRootDir();
    if (!self || self->_disposed)
        co_return;
    // Read after the wait, so the editor gets the content the provider holds now.
    const std::optional<QString> stored = provider->storedContent();
    const auto onChanged = [self] {
        if (self)
            self->onMindMapChanged();
    };
    std::shared_ptr<mindmap::MindDocument> document;
    mindmap::DMindMapController *editor = nullptr;
    // A note without content starts as a new map named after its title, and its editor gets no
    // clipboard handlers. Stored maps go through the other branch, which supplies both.
    if (!stored || stored->isEmpty()) {
        document = mindmap::MindDocument::createNew(title);
        document->noteId = provider->infoUuid();
        editor = new mindmap::DMindMapController(rootDir, nullptr, onChanged);
    } else {
        // Text that is no mind-map JSON object throws: the map stays unloaded.
        document = decodeStoredMindMap(*stored);
        // StoredMindMapStateHolder builds its keys from this id, so it must be set before
        // setContent receives the document and the holder.
        document->noteId = provider->infoUuid();
        const QString spaceId = provider->spaceId();
        // The clipboard handlers capture the space id by value and not the controller, so they
        // hold no pointer to it. Each call makes its own file manager, which lives in the
        // coroutine until the awaited clipboard work is done.
        auto copy = [spaceId](mindmap::MindNodeList nodes) -> QCoro::Task<> {
            ZorvWebAssetsFileManager files(spaceId);
            co_await mindmap::writeRichClipboard(std::move(nodes), editor::CopyService::instance(), &files);
        };
        auto paste = [spaceId]() -> QCoro::Task<std::optional<mindmap::MindNodeList>> {
            ZorvWebAssetsFileManager files(spaceId);
            const double ratio = qApp ? qApp->devicePixelRatio() : 1.0;
            mindmap::MindNodeList nodes =
                co_await mindmap::readRichClipboard(ratio, editor::CopyService::instance(), &files);
            co_return std::optional<mindmap::MindNodeList>(std::move(nodes));
        };
        editor = new mindmap::DMindMapController(rootDir, nullptr, onChanged, copy, true, paste);
    }
    editor->setContent(document, StoredMindMapStateHolder::instance(), true);
    // The former editor may live a little longer through its deferred deletion or another holder.
    // Without its callback it can no longer count changes against the map that replaces it.
    std::shared_ptr<mindmap::DMindMapController> previous = std::move(self->_mindMapController);
    if (previous)
        previous->onChanged = nullptr;
    self->_mindMapController = mindControllerOwned(editor);
    self->jumpToSearchItemNow();
    self->updateView();
}

// Takes over from the controller of a rebuilt tab, so that unsaved edits, undo history and running
// writes carry on. A controller of another type, or this one itself, is ignored.
void ZorvMindContentController::onReplace(QWidget *, ui::MvcController *previous) {
    auto *old = dynamic_cast<ZorvMindContentController *>(previous);
    if (!old || old == this)
        return;
    _searchItem = old->_searchItem;
    // The title field, the tag picker and the split layout move with their state.
    if (old->_titleController) {
        // The constructor made a title controller of its own. It is dropped with deleteLater, and
        // only when this object is its parent.
        if (_titleController && _titleController->parent() == this)
            _titleController->deleteLater();
        _titleController = old->_titleController;
        // Qt deletes children with their parent, so without the new parent the title controller
        // would vanish with the old controller. The picker and the split layout are moved the same
        // way.
        _titleController->setParent(this);
        old->_titleController = nullptr;
    }
    if (old->_tagPopupController) {
        if (_tagPopupController && _tagPopupController->parent() == this)
            _tagPopupController->deleteLater();
        _tagPopupController = old->_tagPopupController;
        _tagPopupController->setParent(this);
        old->_tagPopupController = nullptr;
    }
    if (old->_splitLayoutController) {
        if (_splitLayoutController && _splitLayoutController->parent() == this)
            _splitLayoutController->deleteLater();
        _splitLayoutController = old->_splitLayoutController;
        _splitLayoutController->setParent(this);
        old->_splitLayoutController = nullptr;
    }
    // The editor and everything that writes from it: without these the rebuilt tab
    // spins for ever and the old controller keeps writing.
    _provider = old->_provider;
    _linkSetId = old->_linkSetId;
    // The two counters have to move together: with 9 changes and 7 cached, the successor still
    // knows that edits are waiting.
    _changeSequence = old->_changeSequence;
    _cachedSequence = old->_cachedSequence;
    // The task's finished handler stays connected to the old controller and will not clear this
    // pointer. A finished task can therefore remain here, which is why the code tests isDone as
    // well.
    _drain = std::move(old->_drain);
    _save = std::move(old->_save);
    _converted = old->_converted;
    _mindMapController = std::move(old->_mindMapController);
    if (_mindMapController) {
        QPointer<ZorvMindContentController> self(this);
        // The callback taken over still points at the old controller, so edits would be counted
        // there and never reach this one.
        _mindMapController->onChanged = [self] {
            if (self)
                self->onMindMapChanged();
        };
    }
    old->unregisterEditListener();
    registerEditListener();
    // Makes the old controller's own onDispose take its early branch, so it does not save a second
    // snapshot. A load it still has under way also stops at its next check.
    old->_disposed = true;
    // The old load will not install an editor here, so a missing map is loaded anew. With a map
    // present, edits not yet cached start a drain unless one is already running.
    if (!_mindMapController && !_disposed)
        fireAndForget(refreshOrLog(QPointer<ZorvMindContentController>(this)));
    else if (_cachedSequence < _changeSequence && !isDrainRunning())
        startMindMapCacheDrain();
    updateView();
}

void ZorvMindContentController::onDispose() {
    // Reached on a second disposal or after onReplace took this controller's content; the base
    // class still does its part, but nothing is saved.
    if (_disposed) {
        ui::MvcContextController::onDispose();
        return;
    }
    _disposed = true;
    unregisterEditListener();
    ui::MvcContextController::onDispose();
    if (writesBlocked())
        return;
    // The latest changes reach the cache first, then the provider saves.
    PendingWrites::instance().track(saveLatestMindMapSnapshot(QPointer<ZorvMindContentController>(this), _provider));
}

// ---- changes into the cache ----

void ZorvMindContentController::onMindMapChanged() {
    if (writesBlocked())
        return;
    // Counted before the drain is started, so that the drain finds a target above _cachedSequence
    // and does not end at once.
    ++_changeSequence;
    updateView();
    startMindMapCacheDrain();
}

// At most one drain per controller is started at a time. A caller that comes while one runs gets
// that task, whose loop reads _changeSequence again on each pass and so picks up later edits.
std::shared_ptr<RunningTask> ZorvMindContentController::startMindMapCacheDrain() {
    if (_drain && !_drain->isDone())
        return _drain;
    QPointer<ZorvMindContentController> self(this);
    auto task = RunningTask::start([self]() -> QCoro::Task<> { co_await drainMindMapCache(self); });
    // A task that finished during start is not stored: the connection below would come after its
    // finished signal, and nothing would clear the pointer.
    if (!task->isDone()) {
        _drain = task;
        // A weak pointer keeps the connection from holding its own task alive. The comparison with
        // _drain stops a late signal of an earlier task from clearing a newer one.
        std::weak_ptr<RunningTask> weak = task;
        QObject::connect(task.get(), &RunningTask::finished, this, [this, weak] {
            if (_drain && _drain == weak.lock())
                _drain.reset();
        });
    }
    return task;
}

QCoro::Task<> ZorvMindContentController::drainMindMapCache(QPointer<ZorvMindContentController> self) {
    while (self && !self->writesBlocked()) {
        // Taken before the map is read. If target is 3 and three edits arrive during the waits,
        // the counter stands at 6 while 3 is recorded as cached, so one further pass with target 6
        // covers them together.
        const std::int64_t target = self->_changeSequence;
        if (self->_cachedSequence >= target)
            break;
        ++self->_drainPasses;
        std::shared_ptr<NoteItemProvider> provider = self->_provider;
        co_await self->generateMindNote();
        // Writes can become blocked while the fields are generated; in that case the pass ends
        // without a cache write and without marking the target as cached.
        if (!self || self->writesBlocked())
            co_return;
        co_await provider->saveCache();
        if (!self)
            co_return;
        // Records target and not the current _changeSequence, which may already include edits this
        // pass did not write.
        self->_cachedSequence = target;
        self->updateView();
    }
}

// Gives one line per node, indented by four spaces per level. A root "Plan" with children "A" and
// "B", where "A" has a child "a1", becomes "Plan", "    A", "        a1", "    B". Roots and
// children must not be null, and a node without content gives a line of indentation alone.
QString ZorvMindContentController::mindMapOutlineText(const std::vector<mindmap::MindNodePtr> &roots) {
    QString text;
    bool first = true;
    for (const mindmap::MindNodePtr &root : roots) {
        // Depth first with an explicit stack: deep maps must not exhaust the call stack.
        std::vector<std::pair<const mindmap::MindNode *, int>> stack{{root.get(), 0}};
        while (!stack.empty()) {
            const auto [node, depth] = stack.back();
            stack.pop_back();
            // The line break goes before each line but the first, across roots as well, so the
            // text does not gain an extra break at its end.
            if (!first)
                text += QLatin1Char('\n');
            first = false;
            text += QString(4 * depth, QLatin1Char(' '));
            text += node->info->content.value_or(QString());
            // Pushed in reverse because the stack hands back the last entry first; the first child
            // is thus written first, with its whole branch before its sibling.
            for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
                stack.push_back({it->get(), depth + 1});
        }
    }
    return text;
}

QCoro::Task<> ZorvMindContentController::generateMindNote() {
    QPointer<ZorvMindContentController> self(this);
    std::shared_ptr<NoteItemProvider> provider = _provider;
    std::shared_ptr<mindmap::DMindMapController> editor = _mindMapController;
    // Without content or an editor the provider's fields stay as they are. The drain that called
    // this still goes on to its cache write.
    if (!provider->hasContent() || !editor)
        co_return;
    std::shared_ptr<mindmap::MindDocument> content = editor->getContent();
    content->loadRoots();
    // JSON, outline, tags and root text are all taken before the title write can suspend, so they
    // describe the same state of the map. An edit during that wait is left to the next pass.
    const QString json = QString::fromStdString(content->toJsonText());
    const QString text = mindMapOutlineText(content->roots);
    const QString tags = selectedTags().join(QLatin1Char(','));
    // The first root alone names the note; with no roots there is no title to take over.
    const std::optional<QString> rootText =
        content->roots.empty() ? std::optional<QString>() : content->roots.front()->info->content;
    // The title write is a cache write of the whole note: only when the title changes.
    if (rootText && !rootText->isEmpty() && rootText->trimmed() != provider->noteTitle()) {
        co_await provider->updateTitle(*rootText);
        if (!self)
            co_return;
        self->syncTitleController(*rootText);
        if (self->isMounted())
            Q_EMIT self->titleUpdated();
        self->updateView();
    }
    // Unlike the note title, which an empty root leaves alone, the content title is set on each
    // pass that gets here, to an empty string if need be.
    provider->setContentTitle(rootText.value_or(QString()));
    provider->setGeneratedFields(json, text, json);
    // A note takes the tags on both records; the drain's cache write stores them.
    if (auto *note = dynamic_cast<ZorvNoteProvider *>(provider.get())) {
        note->info.tags = tags;
        if (note->content)
            note->content->tags = tags;
    } else {
        provider->applyGeneratedTags(tags);
    }
}

// ---- saving ----

QCoro::Task<> ZorvMindContentController::saveLatestMindMapSnapshot(QPointer<ZorvMindContentController> self,
                                                                   std::shared_ptr<NoteItemProvider> provider) {
    // Static, with the provider passed separately, so a save started on closing still reaches the
    // provider after the controller is deleted. If the controller is gone or blocked at the start,
    // the drain is skipped and the provider saves what it holds.
    if (self && !self->writesBlocked()) {
        // One more pass writes the latest state even without a pending change.
        ++self->_changeSequence;
        std::shared_ptr<RunningTask> drain = self->startMindMapCacheDrain();
        // With both counters at 5, the increment gives 6 against 5, so the drain makes a pass.
        // Waiting for it puts the newest map into the provider before saveNote runs.
        co_await RunningTask::wait(drain);
        // A drain that was running when the save was asked may have ended before the
        // forced pass: run it now.
        if (self && !self->writesBlocked() && self->_cachedSequence < self->_changeSequence) {
            drain = self->startMindMapCacheDrain();
            co_await RunningTask::wait(drain);
        }
        // Writes that became blocked during the drain also stop the save. A controller that was
        // merely deleted does not, and the provider still saves.
        if (self && self->writesBlocked())
            co_return;
    }
    co_await provider->saveNote();
}

QCoro::Task<> ZorvMindContentController::saveNote() {
    // Calls that overlap share one save: the first starts the task, and later ones wait for that
    // task at the end of the method.
    if (!_save || _save->isDone()) {
        QPointer<ZorvMindContentController> self(this);
        std::shared_ptr<NoteItemProvider> provider = _provider;
        auto task =
            RunningTask::start([self, provider]() -> QCoro::Task<> { co_await saveLatestMindMapSnapshot(self, provider); });
        // As with the drain, a task that is already done is not stored, since its finished signal
        // has passed.
        if (!task->isDone()) {
            _save = task;
            std::weak_ptr<RunningTask> weak = task;
            QObject::connect(task.get(), &RunningTask::finished, this, [this, weak] {
                if (_save && _save == weak.lock()) {
                    _save.reset();
                    // canSave returns false while a save runs, so the view is refreshed at the
                    // start and again here once _save is cleared.
                    updateView();
                }
            });
            updateView();
        }
        co_await RunningTask::wait(task);
        co_return;
    }
    // A local copy keeps the task alive during the wait, because the finished handler resets
    // _save.
    std::shared_ptr<RunningTask> running = _save;
    co_await RunningTask::wait(running);
}

bool ZorvMindContentController::canSave() const {
    if (isSaveRunning())
        return false;
    // Edits still on their way to the cache count as savable: 4 cached against 5 changed gives
    // true without asking the provider.
    if (_cachedSequence < _changeSequence)
        return true;
    return _provider->isCache;
}

// Writes the title to the provider and does not touch the text of the map's root node. The next
// pass of generateMindNote compares the two again. The title is taken by value so that it lasts
// through the wait.
QCoro::Task<> ZorvMindContentController::updateTitle(QString title) {
    QPointer<ZorvMindContentController> self(this);
    std::shared_ptr<NoteItemProvider> provider = _provider;
    co_await provider->updateTitle(title);
    if (self && self->isMounted())
        Q_EMIT self->titleUpdated();
}

void ZorvMindContentController::updateTags() {
    // Tags are joined with commas, so "work" and "home" become "work,home".
    const QString tags = selectedTags().join(QLatin1Char(','));
    // A note sets both records and starts its cache write; a node writes changed tags.
    _provider->applyGeneratedTags(tags);
    if (_provider->isDocumentNode())
        fireAndForget(_provider->saveCache());
    Q_EMIT titleUpdated();
    updateView();
}

// ---- commands ----

QCoro::Task<> ZorvMindContentController::convertToRichText(QWidget *context) {
    QPointer<ZorvMindContentController> self(this);
    QPointer<QWidget> where(context);
    std::shared_ptr<NoteItemProvider> provider = _provider;
    try {
        // Pending changes first: the conversion reads the map as it is now.
        if (_cachedSequence < _changeSequence || isDrainRunning()) {
            // If a drain is already running, this joins it, and its loop goes on until the newest
            // change is cached. After that storedContent gives the current map.
            std::shared_ptr<RunningTask> drain = startMindMapCacheDrain();
            co_await RunningTask::wait(drain);
            if (!self)
                co_return;
        }
        const std::optional<QString> json = provider->storedContent();
        if (!json || json->isEmpty()) {
            if (self && self->isMounted())
                self->toast(where, QStringLiteral("笔记内容为空，无法转换"));
            co_return;
        }
        bool confirmed = false;
        // Without a confirmation hook the answer stays false, so nothing is converted unless the
        // user has agreed.
        if (richContentControllerUi().confirm) {
            confirmed = co_await richContentControllerUi().confirm(
                where, QStringLiteral("转换为富文本笔记"),
                QStringLiteral("将当前思维导图转换为富文本笔记？\n\n注意：转换后内容格式会发生变化，某些格式可能无法完全保留。"),
                QStringLiteral("取消"), QStringLiteral("转换"));
        }
        if (!confirmed || !self)
            co_return;
        const std::optional<QString> richText =
            co_await NoteTypeConverter::mindMapToRichText(*json, provider->spaceId());
        if (!self)
            co_return;
        if (!richText || richText->isEmpty()) {
            if (self->isMounted())
                self->toast(where, QStringLiteral("转换失败：无法生成富文本内容"));
            co_return;
        }
        // From here on the map is no longer this note's content: nothing more is written.
        self->_converted = true;
        co_await provider->setNoteTypeAndContent(QStringLiteral("richtext"), *richText);
        if (self && self->isMounted()) {
            self->toast(where, QStringLiteral("转换成功"));
            Q_EMIT self->noteTypeChanged();
        }
    } catch (...) {
        const QString error = mindControllerErrorText(std::current_exception());
        if (self && self->isMounted())
            self->toast(where, QStringLiteral("转换失败：") + error);
    }
}

// Builds a separate editor from the provider's content, for use when no map is open. Title, id and
// provider are copied before the wait, and no member is read after it. Without a parent the caller
// owns the result. Unreadable stored text throws.
QCoro::Task<mindmap::MindMapController *> ZorvMindContentController::createMindMapController(QObject *parent) {
    std::shared_ptr<NoteItemProvider> provider = _provider;
    const QString title = noteTitle();
    const QString uuid = noteId();
    ZorvWebAssetsFileManager assets(provider->spaceId());
    const QString rootDir = co_await assets.getRootDir();
    const std::optional<QString> stored = provider->storedContent();
    std::shared_ptr<mindmap::MindDocument> document;
    if (!stored || stored->isEmpty())
        document = mindmap::MindDocument::createNew(title);
    else
        document = decodeStoredMindMap(*stored);
    document->noteId = uuid;
    mindmap::MindMapController::Options options;
    options.docRootDir = rootDir;
    // No change callback is set here, so work on this editor does not count as an edit of the
    // note.
    auto *editor = new mindmap::MindMapController(std::move(options), parent);
    editor->setContent(document, StoredMindMapStateHolder::instance(), true);
    co_return editor;
}

QCoro::Task<> ZorvMindContentController::exportAsPng(QWidget *context) {
    QPointer<ZorvMindContentController> self(this);
    QPointer<QWidget> where(context);
    const QString fileName = noteTitle() + QStringLiteral(".png");
    const QString spaceId = _provider->spaceId();
    std::shared_ptr<mindmap::MindMapController> standalone;
    try {
        // Holds the open editor for the whole export, even if a reload installs another one
        // meanwhile.
        std::shared_ptr<mindmap::DMindMapController> loaded = _mindMapController;
        mindmap::MindMapController *editor = loaded.get();
        if (!editor) {
            // Created without a parent, so the shared pointer is its owner and deletes it when the
            // export ends.
            standalone.reset(co_await createMindMapController(nullptr));
            editor = standalone.get();
        }
        if (!self || !self->isMounted())
            co_return;
        ZorvWebAssetsFileManager assets(spaceId);
        const QString successPrefix = QStringLiteral("导出成功：");
        const QStringList extensions{QStringLiteral("png")};
        mindmap::MindExportContext exportContext;
        exportContext.devicePixelRatio = where ? where->devicePixelRatioF() : 1.0;
        // The export gets a plain pointer to a local of this coroutine, which stays valid because
        // the export is awaited before the block ends.
        exportContext.assets = &assets;
        // Named: g++ 12 destroys a lambda written inside a co_await expression twice.
        mindmap::MindPngCallback save = [self, where, fileName, successPrefix, extensions](QByteArray png) -> QCoro::Task<> {
            if (!richContentControllerUi().saveFile)
                co_return;
            const std::optional<QString> path = co_await richContentControllerUi().saveFile(fileName, extensions);
            // No path means that none was chosen; this ends quietly and is not reported as an
            // error.
            if (!path)
                co_return;
            writeExportFile(*path, png);
            if (self && self->isMounted())
                self->toast(where, successPrefix + *path);
        };
        co_await mindmap::exportMindPng(exportContext, *editor, save);
    } catch (...) {
        const QString error = mindControllerErrorText(std::current_exception());
        if (self)
            self->toast(where, QStringLiteral("导出失败：") + error);
    }
}

QCoro::Task<> ZorvMindContentController::createTaskFromContent(QWidget *context) {
    QPointer<ZorvMindContentController> self(this);
    QPointer<QWidget> where(context);
    std::shared_ptr<NoteItemProvider> provider = _provider;
    std::shared_ptr<mindmap::DMindMapController> editor = _mindMapController;
    // A map that is not loaded makes nothing and shows nothing.
    if (!editor)
        co_return;
    try {
        // The provider receives a bare pointer, so the local shared_ptr above keeps the editor
        // alive until the call has finished. If no task comes back, nothing is shown.
        std::optional<ZorvTask> task = co_await provider->createTaskFromContent(editor.get(), nullptr, taskService());
        if (task && self && self->isMounted() && richContentControllerUi().showTaskCreated)
            co_await richContentControllerUi().showTaskCreated(where, *task);
    } catch (...) {
        const QString error = mindControllerErrorText(std::current_exception());
        if (self)
            self->toast(where, QStringLiteral("创建任务失败：") + error);
    }
}

// ---- search hits and linked collections ----

void ZorvMindContentController::jumpToSearchItem(MindContentSearchItem item) {
    // Stored even when no map is loaded yet, because initMindMapEditor calls jumpToSearchItemNow
    // once its editor is in place. The item is not cleared afterwards, so a reload jumps to it
    // again.
    _searchItem = std::move(item);
    jumpToSearchItemNow();
}

void ZorvMindContentController::jumpToSearchItemNow() {
    if (!_searchItem || !_mindMapController)
        return;
    // Copied for the timer, so a later jump request cannot change the target of one already
    // queued.
    const MindContentSearchItem item = *_searchItem;
    QPointer<ZorvMindContentController> self(this);
    // After the frame: the canvas has laid the map out by then.
    QTimer::singleShot(0, this, [self, item] {
        // Hits of another kind, or without a node id, move nothing.
        if (!self || item.kind != QStringLiteral("mindmap") || !item.nodeId)
            return;
        self->focusOnNode(*item.nodeId);
    });
}

void ZorvMindContentController::focusOnNode(const QString &nodeId) {
    if (!_mindMapController)
        return;
    // The id may belong to a node that has since been removed; selection and scroll position then
    // stay as they are.
    const mindmap::MindNodePtr node = _mindMapController->getNodeByUuid(nodeId);
    if (!node)
        return;
    // Opening collapsed parents changes the arrangement of the map, so the layout has to run
    // before scrollToNode uses the node's position. It is skipped when setParentExpand returns
    // false.
    if (_mindMapController->setParentExpand(node))
        _mindMapController->layout();
    _mindMapController->selectState().setSelectNode(node);
    _mindMapController->scrollToNode(node);
}

void ZorvMindContentController::selectZorvLink(const QString &collectionId) {
    _linkSetId = collectionId;
    // The pointer is null once onReplace has moved the split layout to a successor.
    if (_splitLayoutController)
        _splitLayoutController->showPrimary();
    updateView();
}

} // namespace zorv
