/*
 * Narrows a space's agent events to one employee and a set of kinds, and turns each match into a
 * call of the caller's reload.
 */
#include "features/ai/ui/employee/message_tab/detail_panel/detail_agent_events.h"

#include "core/space/space_util.h"
#include "zorvline_shared/log_util.h"
#include "zorvpilot/agent/entity/agent_event.h"
#include "zorvpilot/device/device_client.h"

namespace zorv {

// The space is read once, here; following another space takes a new subscription.
zorv::Subscription DetailAgentEvents::subscribe(const QString &tag, QObject *owner, const std::optional<QString> &employeeId,
                                                QList<pilot::AgentEventType> kinds, std::function<void()> reload) {
    const QString prefix = u'[' + tag + QStringLiteral("] ");
    if (!employeeId || employeeId->isEmpty()) {
        LogUtil::print(prefix + QStringLiteral("employeeId 为空，跳过事件订阅"));
        return {};
    }
    const QString spaceId = SpaceUtil::getCurrentSpaceId();
    LogUtil::print(prefix + QStringLiteral("订阅 Agent 事件: spaceId=") + spaceId + QStringLiteral(", employeeId=") + *employeeId);
    QPointer<QObject> guard(owner);
    const QString id = *employeeId;
    return pilot::DeviceClient::getInstance(spaceId).onAgentEvent().subscribe(
        [guard, prefix, id, kinds, reload](const pilot::AgentEvent &event) {
            // The owner may be gone by the time an event arrives, and `reload` may depend on it.
            if (!guard)
                return;
            const QString type = pilot::agentEventTypeName(event.type);
            // An event without an employee is compared and logged as "null".
            const QString from = event.employeeId.value_or(QStringLiteral("null"));
            if (from != id) {
                LogUtil::print(prefix + QStringLiteral("事件过滤: event.employeeId=") + from + QStringLiteral(" != localEmployeeId=") + id +
                               QStringLiteral(", type=") + type);
                return;
            }
            // The employee is checked first, so another employee's event leaves a log line, while
            // an unwanted kind from the right employee is dropped silently.
            if (!kinds.contains(event.type))
                return;
            LogUtil::print(prefix + QStringLiteral("✅ 收到 ") + type + QStringLiteral(" 事件，重新加载数据"));
            reload();
        });
}

} // namespace zorv
