/*
 * Shows the questions of one task item and edits the answer of a single question. The list side
 * sends each add, delete or rename to the records service and then loads the list again, so what
 * is shown is what was stored. The answer side builds a draft from the local copy or the stored
 * answer, hands its document to a block editor, and on save puts the draft's JSON into the
 * question's record. Each coroutine holds a QPointer to its controller and tests it after an await
 * before touching members, because the controller can be destroyed while the call runs.
 */
#include "features/task/ui/detail/pages/task_node_issue_controller.h"
#include "moc_task_node_issue_controller.cpp"

#include "features/files/service/file/web_assets_file_manager.h"
#include "core/space/space_util.h"
#include "features/task/service/task_records_service.h"
#include "features/task/ui/detail/pages/task_node_block_editor.h"
#include "features/task/ui/detail/pages/task_node_draft.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QPointer>

namespace zorv {

TaskNodeIssueController::TaskNodeIssueController(QObject *parent)
    : ui::MvcController(parent), inputController(new DesktopTextController(this)) {}

void TaskNodeIssueController::onInitState(QWidget *context, ui::MvcView *view) {
    ui::MvcController::onInitState(context, view);
    fireAndForget(fetchIssueList());
}

void TaskNodeIssueController::onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) {
    ui::MvcController::onDidUpdateWidget(context, oldController);
    // The cast yields null for a null or differently typed predecessor, and then nothing is taken
    // over.
    if (auto *old = qobject_cast<TaskNodeIssueController *>(oldController)) {
        taskNodeId = old->taskNodeId;
        issueList = old->issueList;
        expandedIds = old->expandedIds;
    }
}

void TaskNodeIssueController::setTaskNodeId(std::optional<QString> id) {
    // Set before the load starts, since fetchIssueList reads the member. The previous item's list
    // stays visible until the new one arrives.
    taskNodeId = std::move(id);
    fireAndForget(fetchIssueList());
}

QCoro::Task<> TaskNodeIssueController::fetchIssueList() {
    QPointer<TaskNodeIssueController> self(this);
    // Taken before the query suspends: if item A's query ends after B's load began, A's ticket is
    // no longer current and B's list stays.
    const std::uint64_t ticket = _loads.begin();
    QList<ZorvTaskNodeIssue> list;
    // Without an item the list stays empty and still replaces the shown one.
    if (taskNodeId)
        list = co_await TaskNodePageSupport::recordsService().queryTaskIssue(*taskNodeId);
    // A list of an item no longer open, or an older load of this one, is dropped.
    if (!self || !self->_loads.isCurrent(ticket))
        co_return;
    sortByCreateTimeAscending(list);
    self->issueList = list;
    self->updateView();
}

QCoro::Task<> TaskNodeIssueController::addIssueText() {
    const QString text = inputController->text();
    if (text.isEmpty())
        co_return;
    QPointer<TaskNodeIssueController> self(this);
    ZorvTaskNodeIssue issue;
    issue.taskNodeId = taskNodeId;
    issue.title = text;
    co_await TaskNodePageSupport::recordsService().createTaskIssue(issue);
    if (!self)
        co_return;
    // Reached only once the question is created; if the call throws, the typed text stays in the
    // input.
    self->inputController->clear();
    co_await self->fetchIssueList();
    // The reload suspended again, so the pointer is tested anew; calling an unset std::function
    // would throw.
    if (self && self->focusInput)
        self->focusInput();
}

QCoro::Task<> TaskNodeIssueController::deleteTaskIssue(ZorvTaskNodeIssue issue) {
    QPointer<TaskNodeIssueController> self(this);
    co_await TaskNodePageSupport::recordsService().deleteTaskIssue(issue.uuid);
    if (self)
        co_await self->fetchIssueList();
}

QCoro::Task<bool> TaskNodeIssueController::renameIssue(ZorvTaskNodeIssue issue, QString title) {
    // "  Why?  " is stored as "Why?", while "   " ends here before any service call.
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty())
        co_return false;
    QPointer<TaskNodeIssueController> self(this);
    issue.title = trimmed;
    co_await TaskNodePageSupport::recordsService().updateTaskIssue(issue);
    if (self)
        co_await self->fetchIssueList();
    co_return true;
}

void TaskNodeIssueController::toggleExpand(const ZorvTaskNodeIssue &issue) {
    // Keyed by uuid, so an expanded question stays expanded when a reload replaces the list's
    // records.
    if (expandedIds.contains(issue.uuid))
        expandedIds.remove(issue.uuid);
    else
        expandedIds.insert(issue.uuid);
    updateView();
}

TaskIssueEditorController::TaskIssueEditorController(ZorvTaskNodeIssue i, QObject *parent)
    : ui::MvcController(parent), issue(std::move(i)) {}

TaskIssueEditorController::~TaskIssueEditorController() = default;

bool TaskIssueEditorController::hasChanges() const { return draft && draft->hasChanges; }

bool TaskIssueEditorController::isLoaded() const { return draft && draft->document; }

void TaskIssueEditorController::onInitState(QWidget *context, ui::MvcView *view) {
    ui::MvcController::onInitState(context, view);
    fetchNote();
}

void TaskIssueEditorController::onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) {
    ui::MvcController::onDidUpdateWidget(context, oldController);
    if (auto *old = qobject_cast<TaskIssueEditorController *>(oldController)) {
        // These three belong together: the editor shows the draft's document, and a save writes
        // that document into the issue.
        draft = old->draft;
        editor = old->editor;
        issue = old->issue;
    }
}

void TaskIssueEditorController::fetchNote() {
    auto next = std::make_shared<TaskNodeDraft>(TaskNodeDraft::issueKeys(), issue.uuid);
    const TaskNodeDraft::LocalCopy copy = next->readLocalCopy();
    next->hasChanges = copy.flagged;
    // A non-empty local copy wins over the stored answer: with "A" stored and "B" in the copy, "B"
    // is loaded, and it counts as unsaved only if the copy was flagged.
    next->loadDocument(copy.text.isEmpty() ? issue.answer.value_or(QString()) : copy.text);
    draft = next;
    TaskNodeBlockEditorOptions options;
    options.margins = QMargins(8, 8, 40, 8);
    options.assets = std::make_shared<ZorvWebAssetsFileManager>(SpaceUtil::getCurrentSpaceId());
    QPointer<TaskIssueEditorController> self(this);
    std::weak_ptr<TaskNodeDraft> weakDraft = next;
    editor = TaskNodeBlockEditorSlot::make(next->document, [self, weakDraft] {
        // Once another fetchNote has replaced the draft, changes from the earlier editor's
        // document no longer match and are ignored.
        if (self && self->draft == weakDraft.lock())
            self->contentChanged();
    }, options);
    updateView();
}

void TaskIssueEditorController::contentChanged() {
    if (!draft)
        return;
    draft->contentChanged();
    updateView();
}

void TaskIssueEditorController::saveCache() {
    if (draft)
        draft->saveCache();
}

QCoro::Task<> TaskIssueEditorController::saveNote() {
    QPointer<TaskIssueEditorController> self(this);
    // Keeps this draft alive through the save, even if the controller switches to another one
    // meanwhile.
    const std::shared_ptr<TaskNodeDraft> saving = draft;
    // Cleared before the save rather than after it, so a change flagged while the save runs is not
    // wiped here.
    if (saving)
        saving->hasChanges = false;
    updateView();
    if (!saving || !saving->document)
        co_return;
    const ZorvTaskNodeIssue base = issue;
    // The callback can only return a bool, so the stored record travels back through this shared
    // slot, which stays empty when the update throws.
    auto stored = std::make_shared<std::optional<ZorvTaskNodeIssue>>();
    // A named local, because the coroutine reads its captures from the closure, which must outlive
    // every suspension.
    auto store = [base, stored](QString json) -> QCoro::Task<bool> {
        ZorvTaskNodeIssue record = base;
        record.answer = json;
        try {
            *stored = co_await TaskNodePageSupport::recordsService().updateTaskIssue(record);
        } catch (const std::exception &e) {
            qWarning("task item answer not saved: %s", e.what());
            co_return false;
        }
        co_return true;
    };
    co_await saving->save(store);
    if (!self)
        co_return;
    // If another question was opened during the save, the uuids differ and the newer issue is left
    // alone.
    if (*stored && self->issue.uuid == (*stored)->uuid)
        self->issue = **stored;
    self->updateView();
}

} // namespace zorv
