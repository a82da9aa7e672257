#pragma once
// What the detail panel's lists share: listening to the current space's agent events of
// their employee and reloading on the kinds they show.
#include "zorvline_shared/broadcast.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace zorv::pilot {
enum class AgentEventType;
}

namespace zorv {

struct DetailAgentEvents {
    // Calls `reload` on every event of one of `kinds` from the employee while `owner` lives;
    // logs under "[<tag>]". None without an employee.
    static zorv::Subscription subscribe(const QString &tag, QObject *owner, const std::optional<QString> &employeeId,
                                        QList<pilot::AgentEventType> kinds, std::function<void()> reload);
};

} // namespace zorv
