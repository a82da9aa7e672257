#pragma once
// Screens of the task workspace that the collection page opens. The slot is
// filled by that workspace; an empty slot logs one line and opens nothing.
#include "zorvline_client/records/task_records.h"

#include <QCoro/QCoroTask>

#include <functional>

class QWidget;

namespace zorv {

struct ZorvLinkSlots {
    // The task creation dialog; `created` receives the stored task before the dialog closes.
    // Completes when the dialog closed.
    static inline std::function<QCoro::Task<>(QWidget *context, std::function<void(ZorvTask)> created)>
        showQuickCreateTask;
};

} // namespace zorv
