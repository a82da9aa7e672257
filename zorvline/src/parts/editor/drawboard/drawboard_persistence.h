#pragma once
// The guard every write of one drawboard controller tests before and after each wait. It is
// shared with the queued jobs, so that they can finish (or stop) after the controller went.
#include "core/utils/running_task.h"
#include "parts/editor/provider/zorv_note_provider.h"

#include "zorv_draw/serialization/canvas_document.h"

#include <cstdint>
#include <exception>
#include <functional>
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

// The text of a failure for the user's messages.
inline QString drawboardErrorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const draw::DocumentFormatException &e) {
        return e.toString();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// A write queued after `previous`: it runs only while the epoch stays current, tested before
// and after the wait, and its own failure reaches whoever waits for it.
inline std::shared_ptr<RunningTask>
queueDrawboardWrite(std::shared_ptr<DrawboardPersistence> persistence, std::shared_ptr<RunningTask> previous, int epoch,
                    std::function<QCoro::Task<>(NoteItemProvider &provider, std::int64_t generation)> write) {
    return RunningTask::start([persistence, previous, epoch, write]() -> QCoro::Task<> {
        if (!persistence->isCurrent(epoch))
            co_return;
        co_await drawboardWaitIgnoringFailure(previous);
        if (!persistence->isCurrent(epoch))
            co_return;
        std::shared_ptr<NoteItemProvider> provider = persistence->provider;
        co_await write(*provider, persistence->generation);
    });
}

} // namespace zorv
