#include "features/task/ui/detail/pages/task_node_note_controller.h"
#include "moc_task_node_note_controller.cpp"

#include "core/event/data_change_notifier.h"
#include "features/files/service/file/web_assets_file_manager.h"
#include "core/space/space_util.h"
#include "features/task/service/task_service.h"
#include "features/task/ui/detail/pages/task_node_block_editor.h"
#include "features/note/ui/history/desktop_note_history_controller.h"
#include "features/note/desktop/history/desktop_note_history_dialog.h"
#include "features/task/ui/detail/pages/task_node_draft.h"
#include "features/task/ui/detail/pages/task_node_page_support.h"
#include "kit/desktop/desktop_dialog.h"
#include "parts/editor/widget/outline_controller.h"
#include "zorv_editor/copy_service.h"
#include "zorv_editor/doc_utils.h"
#include "zorv_editor/entity/zov_element.h"
#include "zorv_ui/split_layout.h"
#include "zorvline_shared/async_mutex.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

namespace zorv {

namespace {

editor::ElementList taskNoteElements(const std::shared_ptr<TaskNodeDraft> &draft) {
    if (!draft || !draft->document)
        return {};
    return editor::yDocToZovElements(*draft->document);
}

// The version of a stored note: its record's update time in milliseconds.
std::optional<std::int64_t> taskNoteVersion(const std::optional<ZorvTaskNodeNoteRecord> &record) {
    if (!record || !record->updateTime)
        return std::nullopt;
    return record->updateTime->millisecondsSinceEpoch();
}

QString taskNoteText(const std::optional<ZorvTaskNodeNoteRecord> &record) {
    return record && record->content ? *record->content : QString();
}

// Whether the stored note is still the one the document is based on.
bool taskNoteIsBase(const TaskNodeDraft &draft, const std::optional<ZorvTaskNodeNoteRecord> &stored) {
    return taskNoteVersion(stored) == draft.base && taskNoteText(stored) == draft.baseContent;
}

// Whether a change of note bodies may be one of this item's (a row that names no item may be).
bool taskNoteChangeConcerns(const DataChangeEvent &event, const QString &uuid) {
    if (event.dataType != ZorvkeepDataType::taskNodeNote)
        return false;
    for (const Json &row : event.data) {
        const auto node = row.find("taskNodeId");
        if (node == row.end() || !node->is_string() || node->get<QString>() == uuid)
            return true;
    }
    return false;
}

} // namespace

QString TaskNodeNoteController::keptAsideNotice() { return QStringLiteral("笔记已在别处修改，另一版本已保存在历史版本中"); }

TaskNodeNoteController::TaskNodeNoteController(QObject *parent)
    : ui::MvcController(parent), splitController(new ui::SplitLayoutController(this)),
      outlineController(new OutlineController()), _spaceId(SpaceUtil::getCurrentSpaceId()) {
    outlineController->setParent(this);
    if (_spaceId.isEmpty())
        return;
    // Every other writer of the note (a tool, a merge from another device, another
    // window) announces its bodies; the open note follows them while it is idle.
    QPointer<TaskNodeNoteController> self(this);
    DataChangeNotifier::getInstance(_spaceId).addListener(this, [self](const DataChangeEvent &event) -> QCoro::Task<> {
        if (self && self->draft && taskNoteChangeConcerns(event, self->draft->id))
            fireAndForget(self->followStoredNote());
        co_return;
    });
}

TaskNodeNoteController::~TaskNodeNoteController() {
    if (!_spaceId.isEmpty())
        DataChangeNotifier::getInstance(_spaceId).removeListener(this);
    if (outlineController && outlineController->parent() == this)
        outlineController->setEditController(nullptr);
}

bool TaskNodeNoteController::hasChanges() const { return draft && draft->hasChanges; }

bool TaskNodeNoteController::isLoaded() const { return draft && draft->document; }

void TaskNodeNoteController::onInitState(QWidget *context, ui::MvcView *view) {
    ui::MvcController::onInitState(context, view);
    _context = context;
    fireAndForget(fetchNote());
}

void TaskNodeNoteController::onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) {
    ui::MvcController::onDidUpdateWidget(context, oldController);
    _context = context;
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

void TaskNodeNoteController::notice(const QString &text) { TaskNodePageSupport::showToast(_context, text); }

QCoro::Task<> TaskNodeNoteController::fetchNote() {
    if (!taskNodeId)
        co_return;
    QPointer<TaskNodeNoteController> self(this);
    const std::uint64_t ticket = _loads.begin();
    const QString uuid = *taskNodeId;
    auto next = std::make_shared<TaskNodeDraft>(TaskNodeDraft::noteKeys(), uuid);
    const TaskNodeDraft::LocalCopy copy = next->readLocalCopy();
    TaskServiceImpl &service = TaskNodePageSupport::taskService();
    const std::optional<ZorvTaskNodeNoteRecord> stored = co_await service.queryTaskNodeNote(uuid);
    // A note of an item no longer open is never installed: its typing would
    // be written under the newer item's uuid.
    if (!self || !self->_loads.isCurrent(ticket))
        co_return;
    const QString storedText = taskNoteText(stored);
    next->base = taskNoteVersion(stored);
    next->baseContent = storedText;
    next->hasChanges = copy.flagged;
    QString text = copy.text;
    // A copy that names no base is taken as based on the note it shadows.
    const bool based = !copy.namesBase || copy.base == next->base;
    if (!text.isEmpty() && !based) {
        if (text == storedText) {
            // The copy's text is the stored one (a save whose end the program did not see).
            next->clearFlag();
        } else {
            // Written over since the copy was taken (the program ended with unsaved typing,
            // then a tool or another device wrote the note): the stored note is shown and
            // the typing kept as a version of it.
            std::optional<ZorvTaskNodeNoteRecord> kept;
            try {
                kept = co_await service.keepTaskNodeNoteVersion(uuid, text);
            } catch (const std::exception &e) {
                qWarning("task item note: the local copy could not be kept aside: %s", e.what());
            }
            if (kept)
                next->clearFlag(); // the typing is a version now, whatever is open next
            if (!self || !self->_loads.isCurrent(ticket))
                co_return;
            if (kept) {
                text.clear();
                self->notice(keptAsideNotice());
            } else {
                // Not kept: the copy stays the unsaved work it is; its save keeps the stored note.
                next->base = copy.base;
                next->baseContent = QString();
            }
        }
    }
    if (text.isEmpty())
        text = storedText;
    next->loadDocument(text);
    self->install(next);
}

void TaskNodeNoteController::install(std::shared_ptr<TaskNodeDraft> next) {
    // The previous editor is dropped unsaved; its local copy is already stored.
    if (outlineController)
        outlineController->setEditController(nullptr);
    editor.reset();
    draft = next;
    TaskNodeBlockEditorOptions options;
    options.margins = QMargins(16, 16, 32, 32);
    options.assets = std::make_shared<ZorvWebAssetsFileManager>(SpaceUtil::getCurrentSpaceId());
    QPointer<TaskNodeNoteController> self(this);
    std::weak_ptr<TaskNodeDraft> weakDraft = next;
    editor = TaskNodeBlockEditorSlot::make(next->document, [self, weakDraft] {
        // Changes of a replaced editor's document are not this note's.
        if (self && self->draft == weakDraft.lock())
            self->contentChanged();
    }, options);
    if (editor && outlineController)
        outlineController->setEditController(editor->outlineSource());
    updateView();
}

QCoro::Task<> TaskNodeNoteController::followStoredNote() {
    QPointer<TaskNodeNoteController> self(this);
    const std::shared_ptr<TaskNodeDraft> shown = draft;
    if (!shown || !shown->document || shown->hasChanges)
        co_return;
    // After any save under way, so that the save's own write is seen as the base.
    auto locking = TaskNodeDraft::saveLock().lock();
    AsyncMutex::Guard guard = co_await locking;
    if (!self || self->draft != shown || shown->hasChanges || self->taskNodeId != shown->id)
        co_return;
    const std::uint64_t changes = shown->changeCount;
    TaskServiceImpl &service = TaskNodePageSupport::taskService();
    const std::optional<ZorvTaskNodeNoteRecord> stored = co_await service.queryTaskNodeNote(shown->id);
    // Typing that began meanwhile is kept: its save joins the two.
    if (!self || self->draft != shown || shown->hasChanges || shown->changeCount != changes ||
        self->taskNodeId != shown->id)
        co_return;
    if (taskNoteIsBase(*shown, stored))
        co_return;
    auto next = std::make_shared<TaskNodeDraft>(TaskNodeDraft::noteKeys(), shown->id);
    next->base = taskNoteVersion(stored);
    next->baseContent = taskNoteText(stored);
    next->loadDocument(next->baseContent);
    // A load of this item still running read the note before this.
    self->_loads.invalidate();
    self->install(next);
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

QCoro::Task<> TaskNodeNoteController::saveNote() {
    QPointer<TaskNodeNoteController> self(this);
    const std::shared_ptr<TaskNodeDraft> saving = draft;
    if (saving)
        saving->hasChanges = false;
    updateView();
    if (!taskNodeId || !saving || !saving->document)
        co_return;
    // The note is written under the uuid it was loaded for, whatever is open by then.
    const QString uuid = saving->id;
    struct Outcome {
        bool keptAside = false; // another writer's text went to the note's versions
        bool follow = false;    // nothing of this document's own: the stored note is shown
    };
    auto outcome = std::make_shared<Outcome>();
    auto store = [uuid, saving, outcome](QString json) -> QCoro::Task<bool> {
        TaskServiceImpl &service = TaskNodePageSupport::taskService();
        std::optional<ZorvTaskNodeNoteRecord> result;
        try {
            // The save writes over the note as it is stored now, never blindly over a newer one.
            const std::optional<ZorvTaskNodeNoteRecord> existing = co_await service.queryTaskNodeNote(uuid);
            const QString storedText = taskNoteText(existing);
            if (!taskNoteIsBase(*saving, existing)) {
                if (storedText == json) {
                    saving->base = taskNoteVersion(existing);
                    saving->baseContent = storedText;
                    saving->writeBase();
                    co_return true;
                }
                if (json == saving->baseContent) {
                    outcome->follow = true;
                    co_return true;
                }
                // Both changed the text: this one is stored, the other stays a version of the
                // note (the store keeps every text it replaces).
                outcome->keptAside = existing && !storedText.isEmpty() && storedText != saving->baseContent;
            }
            if (existing)
                result = co_await service.updateTaskNodeNote(uuid, json);
            else
                result = co_await service.createTaskNodeNote(uuid, json);
        } catch (const std::exception &e) {
            // The local copy stays flagged; the next load shows it as unsaved.
            qWarning("task item note not saved: %s", e.what());
            outcome->keptAside = false;
            co_return false;
        }
        if (!result) {
            outcome->keptAside = false;
            co_return false;
        }
        saving->base = taskNoteVersion(result);
        saving->baseContent = json;
        saving->writeBase();
        co_return true;
    };
    const bool stored = co_await saving->save(store);
    if (stored)
        fireAndForget(EditServiceImpl::getInstance(SpaceUtil::getCurrentSpaceId()).notifyTaskNodeNoteUpdated(uuid));
    if (!self)
        co_return;
    if (stored && outcome->keptAside)
        self->notice(keptAsideNotice());
    self->updateView();
    if (stored && outcome->follow)
        fireAndForget(self->followStoredNote());
}

namespace {

// The plain text of a block-editor document, a line per block.
QString taskNotePlainText(const QString &json) {
    QStringList lines;
    try {
        const auto document = editor::jsonToYDoc(json);
        for (const auto &element : editor::yDocToZovElements(*document))
            lines << element->getText();
    } catch (const std::exception &) {
        return QString();
    }
    return lines.join(u'\n');
}

// A kept version as the history dialog lists it: a block-editor document of its own.
ZorvNoteRecord taskNoteVersionRecord(const ZorvTaskNodeNoteRecord &version) {
    ZorvNoteRecord record;
    record.id = version.id; // orders versions kept in one millisecond
    record.uuid = version.uuid;
    record.noteId = version.taskNodeId.value_or(QString());
    record.noteType = QStringLiteral("richtext");
    record.noteContent = version.content;
    record.textContent = taskNotePlainText(version.content.value_or(QString()));
    for (const QString &line : record.textContent->split(u'\n'))
        if (!line.trimmed().isEmpty()) {
            record.title = line.trimmed().left(40);
            break;
        }
    record.createBy = version.createBy;
    record.createTime = version.createTime;
    record.updateBy = version.updateBy;
    record.updateTime = version.updateTime;
    return record;
}

} // namespace

QCoro::Task<> TaskNodeNoteController::showVersions(QWidget *where) {
    if (!taskNodeId)
        co_return;
    const QString uuid = *taskNodeId;
    QPointer<TaskNodeNoteController> self(this);
    DesktopNoteHistoryController::Source source;
    source.spaceId = SpaceUtil::getCurrentSpaceId();
    source.queryRecords = [](QString node) -> QCoro::Task<QList<ZorvNoteRecord>> {
        const QList<ZorvTaskNodeNoteRecord> versions = co_await TaskNodePageSupport::taskService().queryTaskNodeNoteVersions(node);
        QList<ZorvNoteRecord> out;
        for (const ZorvTaskNodeNoteRecord &v : versions)
            out.append(taskNoteVersionRecord(v));
        co_return out;
    };
    source.queryRecord = [uuid](QString recordUuid) -> QCoro::Task<std::optional<ZorvNoteRecord>> {
        const QList<ZorvTaskNodeNoteRecord> versions = co_await TaskNodePageSupport::taskService().queryTaskNodeNoteVersions(uuid);
        for (const ZorvTaskNodeNoteRecord &v : versions)
            if (v.uuid == recordUuid)
                co_return std::optional<ZorvNoteRecord>(taskNoteVersionRecord(v));
        co_return std::nullopt;
    };
    source.restore = [self](QString recordUuid, QString node) -> QCoro::Task<std::optional<ZorvNote>> {
        if (!self || self->taskNodeId != node)
            co_return std::nullopt;
        const bool restored = co_await self->restoreVersion(recordUuid);
        if (!restored)
            co_return std::nullopt;
        ZorvNote note;
        note.uuid = node;
        co_return std::optional<ZorvNote>(note);
    };
    // The note as shown, for the dialog's comparison of a version with it.
    ZorvNote shown;
    shown.uuid = uuid;
    shown.noteType = QStringLiteral("richtext");
    if (draft && draft->document) {
        shown.noteContent = editor::yDocToJson(*draft->document);
        shown.textContent = taskNotePlainText(*shown.noteContent);
    }
    auto builder = [shown, source]() -> QWidget * {
        auto *controller = new DesktopNoteHistoryController(shown, shown.uuid, source);
        return DesktopNoteHistoryDialog::makeCard(controller);
    };
    co_await showDesktopDialog(where, builder, true);
}

QCoro::Task<bool> TaskNodeNoteController::restoreVersion(QString versionUuid) {
    if (!taskNodeId)
        co_return false;
    QPointer<TaskNodeNoteController> self(this);
    const QString uuid = *taskNodeId;
    TaskServiceImpl &service = TaskNodePageSupport::taskService();
    std::optional<QString> text;
    const QList<ZorvTaskNodeNoteRecord> versions = co_await service.queryTaskNodeNoteVersions(uuid);
    for (const ZorvTaskNodeNoteRecord &v : versions)
        if (v.uuid == versionUuid)
            text = v.content.value_or(QString());
    if (!text || !self || self->taskNodeId != uuid)
        co_return false;
    auto locking = TaskNodeDraft::saveLock().lock();
    AsyncMutex::Guard guard = co_await locking;
    if (!self || self->taskNodeId != uuid)
        co_return false;
    // Unsaved typing is put aside first: the restore never drops work.
    const std::shared_ptr<TaskNodeDraft> shown = self->draft;
    if (shown && shown->id == uuid && shown->hasChanges && shown->document) {
        const QString typed = editor::yDocToJson(*shown->document);
        if (typed != shown->baseContent)
            co_await service.keepTaskNodeNoteVersion(uuid, typed);
    }
    const std::optional<ZorvTaskNodeNoteRecord> existing = co_await service.queryTaskNodeNote(uuid);
    std::optional<ZorvTaskNodeNoteRecord> written;
    if (existing)
        written = co_await service.updateTaskNodeNote(uuid, *text);
    else
        written = co_await service.createTaskNodeNote(uuid, *text);
    if (!written)
        co_return false;
    fireAndForget(EditServiceImpl::getInstance(SpaceUtil::getCurrentSpaceId()).notifyTaskNodeNoteUpdated(uuid));
    auto next = std::make_shared<TaskNodeDraft>(TaskNodeDraft::noteKeys(), uuid);
    next->base = taskNoteVersion(written);
    next->baseContent = *text;
    next->clearFlag();
    next->loadDocument(*text);
    if (!self || self->taskNodeId != uuid)
        co_return true;
    self->_loads.invalidate();
    self->install(next);
    co_return true;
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
