/*
 * Loads the note of one task item into a draft, opens a block editor on it, and saves, pastes and
 * copies it. fetchNote installs draft and editor together; edits come back through the editor's
 * callback to contentChanged, which writes the local copy and redraws. The database is written
 * only by saveNote. These two coroutines may outlive the controller or the open item, so after a
 * wait they work with local copies and a guarded pointer.
 */
#include "view/desktop/task/detail/pages/task_node_note_controller.h"
#include "moc_task_node_note_controller.cpp"

#include "service/event/data_change_notifier.h"
#include "service/file/web_assets_file_manager.h"
#include "service/space/space_util.h"
#include "service/task/task_service.h"
#include "view/desktop/task/detail/pages/task_node_block_editor.h"
#include "view/desktop/task/detail/pages/task_node_draft.h"
#include "widgets/editor/widget/outline_controller.h"
#include "zorv_editor/copy_service.h"
#include "zorv_editor/doc_utils.h"
#include "zorv_ui/split_layout.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

namespace zorv {

namespace {

// Without a loaded document the list is empty, so callers need no null check of their own.
editor::ElementList taskNoteElements(const std::shared_ptr<TaskNodeDraft> &draft) {
    if (!draft || !draft->document)
        return {};
    return editor::yDocToZovElements(*draft->document);
}

} // namespace

TaskNodeNoteController::TaskNodeNoteController(QObject *parent)
    : ui::MvcController(parent), splitController(new ui::SplitLayoutController(this)),
      outlineController(new OutlineController()) {
    outlineController->setParent(this);
}

// The outline controller may have been handed to a successor in onDidUpdateWidget. It is detached
// from the editor only while this controller is still its parent; otherwise the successor's
// outline would lose its editor.
TaskNodeNoteController::~TaskNodeNoteController() {
    if (outlineController && outlineController->parent() == this)
        outlineController->setEditController(nullptr);
}

bool TaskNodeNoteController::hasChanges() const { return draft && draft->hasChanges; }

bool TaskNodeNoteController::isLoaded() const { return draft && draft->document; }

void TaskNodeNoteController::onInitState(QWidget *context, ui::MvcView *view) {
    ui::MvcController::onInitState(context, view);
    fireAndForget(fetchNote());
}

// Takes over the old controller's item, draft, editor and both sub-controllers, so a rebuilt
// widget shows the same note without loading it again. The sub-controllers are reparented because
// Qt deletes children with their parent, and the old controller would take them along.
void TaskNodeNoteController::onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) {
    ui::MvcController::onDidUpdateWidget(context, oldController);
    if (auto *old = qobject_cast<TaskNodeNoteController *>(oldController)) {
        taskNodeId = old->taskNodeId;
        draft = old->draft;
        editor = old->editor;
        splitController = old->splitController;
        outlineController = old->outlineController;
        splitController->setParent(this);
        outlineController->setParent(this);
    }
}

void TaskNodeNoteController::setTaskNodeId(std::optional<QString> id) {
    taskNodeId = std::move(id);
    fireAndForget(fetchNote());
}

// Can run several times at once, because each setTaskNodeId starts another load. The ticket taken
// before the query tells a finished load whether it is still the current one.
QCoro::Task<> TaskNodeNoteController::fetchNote() {
    if (!taskNodeId)
        co_return;
    QPointer<TaskNodeNoteController> self(this);
    const std::uint64_t ticket = _loads.begin();
    const QString uuid = *taskNodeId;
    auto next = std::make_shared<TaskNodeDraft>(TaskNodeDraft::noteKeys(), uuid);
    const TaskNodeDraft::LocalCopy copy = next->readLocalCopy();
    next->hasChanges = copy.flagged;
    QString text = copy.text;
    // A flagged local copy with text wins over the database, which is then not asked at all. An
    // unflagged copy has no text and leads to the query.
    if (text.isEmpty()) {
        const std::optional<ZorvTaskNodeNoteRecord> stored = co_await TaskNodePageSupport::taskService().queryTaskNodeNote(uuid);
        // A note of an item no longer open is never installed: its typing would
        // be written under the newer item's uuid.
        if (!self || !self->_loads.isCurrent(ticket))
            co_return;
        text = stored && stored->content ? *stored->content : QString();
    }
    next->loadDocument(text);
    // The previous editor is dropped unsaved; its local copy is already stored.
    if (self->outlineController)
        self->outlineController->setEditController(nullptr);
    // The outline lets go of the editor before it is destroyed, and draft and editor are then
    // replaced with no wait in between, so the two stay a pair.
    self->editor.reset();
    self->draft = next;
    TaskNodeBlockEditorOptions options;
    options.margins = QMargins(16, 16, 32, 32);
    options.assets = std::make_shared<ZorvWebAssetsFileManager>(SpaceUtil::getCurrentSpaceId());
    // Held weakly, so the editor's callback does not keep a replaced draft alive.
    std::weak_ptr<TaskNodeDraft> weakDraft = next;
    self->editor = TaskNodeBlockEditorSlot::make(next->document, [self, weakDraft] {
        // Changes of a replaced editor's document are not this note's.
        if (self && self->draft == weakDraft.lock())
            self->contentChanged();
    }, options);
    if (self->editor && self->outlineController)
        self->outlineController->setEditController(self->editor->outlineSource());
    self->updateView();
}

void TaskNodeNoteController::contentChanged() {
    if (!draft)
        return;
    draft->contentChanged();
    updateView();
}

void TaskNodeNoteController::saveCache() {
    if (draft)
        draft->saveCache();
}

// Clears the unsaved mark and redraws before writing, so the view reacts at once. An edit during
// the save sets the mark again through contentChanged.
QCoro::Task<> TaskNodeNoteController::saveNote() {
    QPointer<TaskNodeNoteController> self(this);
    // A reference of its own: the save goes on with this draft even if another item is loaded
    // during the waits.
    const std::shared_ptr<TaskNodeDraft> saving = draft;
    if (saving)
        saving->hasChanges = false;
    updateView();
    if (!taskNodeId || !saving || !saving->document)
        co_return;
    // The note is written under the uuid it was loaded for, whatever is open by then.
    const QString uuid = saving->id;
    auto store = [uuid](QString json) -> QCoro::Task<bool> {
        TaskServiceImpl &service = TaskNodePageSupport::taskService();
        // Whether to create or update is decided inside the draft's save lock, so a second save
        // cannot slip in between this query and the write that follows.
        const std::optional<ZorvTaskNodeNoteRecord> existing = co_await service.queryTaskNodeNote(uuid);
        std::optional<ZorvTaskNodeNoteRecord> result;
        try {
            if (existing)
                result = co_await service.updateTaskNodeNote(uuid, json);
            else
                result = co_await service.createTaskNodeNote(uuid, json);
        } catch (const std::exception &e) {
            // The local copy stays flagged; the next load shows it as unsaved.
            qWarning("task item note not saved: %s", e.what());
            co_return false;
        }
        co_return result.has_value();
    };
    const bool stored = co_await saving->save(store);
    // Others are told only after the store took the note. The call uses the local uuid because the
    // controller may be gone by now.
    if (stored)
        fireAndForget(EditServiceImpl::getInstance(SpaceUtil::getCurrentSpaceId()).notifyTaskNodeNoteUpdated(uuid));
    if (self)
        self->updateView();
}

void TaskNodeNoteController::toggleOutline() { splitController->togglePrimary(); }

void TaskNodeNoteController::paste(TaskNodePasteMode mode) {
    if (editor)
        editor->paste(mode);
}

void TaskNodeNoteController::pasteAsRichText() { paste(TaskNodePasteMode::automatic); }
void TaskNodeNoteController::pasteAsText() { paste(TaskNodePasteMode::text); }
void TaskNodeNoteController::pasteAsMarkdown() { paste(TaskNodePasteMode::markdown); }
void TaskNodeNoteController::pasteAsHtml() { paste(TaskNodePasteMode::html); }

// Reads the open document rather than the database, so unsaved edits are copied too.
void TaskNodeNoteController::copyAsText() {
    if (!isLoaded())
        return;
    QGuiApplication::clipboard()->setText(editor::CopyService::copyText(taskNoteElements(draft)));
}

QCoro::Task<> TaskNodeNoteController::copyAsRichText() {
    if (!isLoaded())
        co_return;
    co_await editor::copyService().copyZovElements(taskNoteElements(draft));
}

void TaskNodeNoteController::copyAsMarkdown() {
    if (!isLoaded())
        return;
    QStringList lines;
    for (const auto &element : taskNoteElements(draft))
        lines.append(element->getMarkDown());
    QGuiApplication::clipboard()->setText(lines.join(u'\n'));
}

} // namespace zorv
