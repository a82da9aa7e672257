#pragma once
// The guard every write of one drawboard controller tests before and after each wait. It is
// shared with the queued jobs, so that they can finish (or stop) after the controller went.
#include "utils/running_task.h"
#include "widgets/editor/provider/zorv_note_provider.h"

#include <cstdint>
#include <memory>

namespace zorv {

struct DrawboardPersistence {
    std::shared_ptr<NoteItemProvider> provider;
    std::int64_t generation = 0;
    int epoch = 0;
    bool discarded = false;

    // Not discarded, the epoch given, and the note not restored from its history since the
    // editor took its generation (a provider without generations has generation 0).
    bool isCurrent(int forEpoch) const {
        if (discarded || forEpoch != epoch)
            return false;
        if (auto *note = dynamic_cast<ZorvNoteProvider *>(provider.get()))
            return note->isPersistenceGenerationCurrent(generation);
        return generation == 0;
    }
};

// Waits for a queued write, whatever its end.
inline QCoro::Task<> drawboardWaitIgnoringFailure(std::shared_ptr<RunningTask> task) {
    if (!task)
        co_return;
    try {
        co_await RunningTask::wait(task);
    } catch (...) {
    }
}

} // namespace zorv
