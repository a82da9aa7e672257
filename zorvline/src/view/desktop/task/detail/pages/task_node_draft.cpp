/*
 * Keeps a document in two places: a configuration entry rewritten on each change, and a store
 * reached through the function handed to save. The expected order is to pick a key set, build the
 * draft, read its local copy, load that text or one fetched elsewhere, and then report edits
 * through contentChanged. Keys are a prefix plus the id, so notes and answers with the same id do
 * not collide.
 */
#include "view/desktop/task/detail/pages/task_node_draft.h"

#include "config/config_service.h"
#include "crdt/crdt.h"
#include "zorv_editor/doc_utils.h"
#include "zorvline_shared/async_mutex.h"

#include <QDebug>

namespace zorv {

namespace {

// One lock for all saves: a second save of the same document waits for the
// first, so it finds the note the first one created.
AsyncMutex &taskNodeDraftSaveLock() {
    static AsyncMutex lock;
    return lock;
}

} // namespace

TaskNodeDraft::Keys TaskNodeDraft::noteKeys() { return {QStringLiteral("note.upload."), QStringLiteral("note.content.")}; }

TaskNodeDraft::Keys TaskNodeDraft::issueKeys() {
    return {QStringLiteral("issue.upload."), QStringLiteral("issue.content.")};
}

TaskNodeDraft::TaskNodeDraft(Keys k, QString i) : keys(std::move(k)), id(std::move(i)) {}

TaskNodeDraft::LocalCopy TaskNodeDraft::readLocalCopy() const {
    LocalCopy copy;
    try {
        copy.flagged = configService().readConfig<bool>(flagKey()).value_or(false);
        if (copy.flagged)
            copy.text = configService().readConfig<QString>(contentKey()).value_or(QString());
    } catch (const std::exception &e) {
        // A value of another type is no local copy.
        qWarning() << "task item local copy" << flagKey() << "unreadable:" << e.what();
    }
    return copy;
}

void TaskNodeDraft::loadDocument(const QString &json) {
    try {
        document = editor::jsonToYDoc(json);
    } catch (const std::exception &e) {
        qWarning() << "task item document" << id << "unreadable, opened empty:" << e.what();
        document = editor::jsonToYDoc(QString());
    }
}

void TaskNodeDraft::contentChanged() {
    hasChanges = true;
    ++changeCount;
    saveCache();
}

void TaskNodeDraft::saveCache() {
    if (!document)
        return;
    const QString json = editor::yDocToJson(*document);
    configService().writeConfig<bool>(flagKey(), true);
    configService().writeConfig<QString>(contentKey(), json);
}

QCoro::Task<bool> TaskNodeDraft::save(std::function<QCoro::Task<bool>(QString json)> store) {
    // Keeps the draft alive across the waits below, even if its owner drops it meanwhile.
    const std::shared_ptr<TaskNodeDraft> self = shared_from_this();
    auto locking = taskNodeDraftSaveLock().lock();
    AsyncMutex::Guard guard = co_await locking;
    if (!self->document)
        co_return false;
    // Count and text are taken with no wait between them, so they belong together. If 4 is taken
    // and one edit arrives while the store works, the count is 5 and the flag and hasChanges stay
    // as that edit left them.
    const std::uint64_t taken = self->changeCount;
    const QString json = editor::yDocToJson(*self->document);
    const bool stored = co_await store(json);
    if (stored && self->changeCount == taken) {
        configService().writeConfig<bool>(self->flagKey(), false);
        self->hasChanges = false;
    }
    co_return stored;
}

} // namespace zorv
