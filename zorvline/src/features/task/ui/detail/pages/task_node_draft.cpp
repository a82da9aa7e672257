/*
 * Keeps the unsaved text of a note or an answer as a document in memory plus a copy in the
 * configuration store, and passes it to the database through a function the caller supplies. An
 * edit goes through contentChanged, which raises a counter and rewrites the copy. A save takes the
 * text under the shared lock and compares that counter before it drops the flag. Until a document
 * is set, saveCache and save write nothing.
 */
#include "features/task/ui/detail/pages/task_node_draft.h"

#include "core/config/config_service.h"
#include "crdt/crdt.h"
#include "zorv_editor/doc_utils.h"
#include "zorvline_shared/async_mutex.h"
#include "zorvline_shared/json.h"

#include <QDebug>

namespace zorv {

// One lock for all saves: a second save of the same document waits for the
// first, so it finds the note the first one created.
AsyncMutex &TaskNodeDraft::saveLock() {
    static AsyncMutex lock;
    return lock;
}

TaskNodeDraft::Keys TaskNodeDraft::noteKeys() {
    return {QStringLiteral("note.upload."), QStringLiteral("note.content."), QStringLiteral("note.base.")};
}

TaskNodeDraft::Keys TaskNodeDraft::issueKeys() {
    return {QStringLiteral("issue.upload."), QStringLiteral("issue.content."), QString()};
}

TaskNodeDraft::TaskNodeDraft(Keys k, QString i) : keys(std::move(k)), id(std::move(i)) {}

TaskNodeDraft::LocalCopy TaskNodeDraft::readLocalCopy() const {
    LocalCopy copy;
    try {
        copy.flagged = configService().readConfig<bool>(flagKey()).value_or(false);
        if (copy.flagged)
            copy.text = configService().readConfig<QString>(contentKey()).value_or(QString());
        if (copy.flagged && !baseKey().isEmpty()) {
            // Null: the copy was based on no stored note; a number: that version.
            if (const std::optional<Json> raw = configService().readRaw(baseKey())) {
                copy.namesBase = true;
                if (raw->is_number_integer())
                    copy.base = raw->get<std::int64_t>();
            }
        }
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
    writeBase();
    configService().writeConfig<bool>(flagKey(), true);
    configService().writeConfig<QString>(contentKey(), json);
}

void TaskNodeDraft::writeBase() {
    // Without a base a JSON null is written rather than nothing, so readLocalCopy can tell "based
    // on no stored note" from a copy that names no base.
    if (!baseKey().isEmpty())
        configService().writeRaw(baseKey(), base ? Json(*base) : Json());
}

void TaskNodeDraft::clearFlag() {
    configService().writeConfig<bool>(flagKey(), false);
    hasChanges = false;
}

QCoro::Task<bool> TaskNodeDraft::save(std::function<QCoro::Task<bool>(QString json)> store) {
    // Keeps the draft alive across both waits even if its page lets go of it. The draft must
    // therefore be owned by a shared_ptr, or shared_from_this throws.
    const std::shared_ptr<TaskNodeDraft> self = shared_from_this();
    auto locking = saveLock().lock();
    AsyncMutex::Guard guard = co_await locking;
    if (!self->document)
        co_return false;
    const std::uint64_t taken = self->changeCount;
    const QString json = editor::yDocToJson(*self->document);
    const bool stored = co_await store(json);
    // If the count was 4 when the text was taken and an edit during the store makes it 5, the flag
    // stays set for the next save, yet the answer is still true.
    if (stored && self->changeCount == taken) {
        configService().writeConfig<bool>(self->flagKey(), false);
        self->hasChanges = false;
    }
    co_return stored;
}

} // namespace zorv
