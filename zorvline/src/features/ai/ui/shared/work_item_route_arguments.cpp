/*
 * Wraps agent proxies and spec lists in QVariants for routes and unwraps them on an exact type
 * match, so an argument of another type yields null or an empty list instead of a conversion.
 */
#include "features/ai/ui/shared/work_item_route_arguments.h"

#include "zorvpilot/agent/client/cached_agent_proxy.h"

namespace zorv {

QVariant agentProxyArgument(AgentProxyPtr proxy) { return QVariant::fromValue(std::move(proxy)); }

AgentProxyPtr agentProxyFromArgument(const QVariant &value) {
    if (value.userType() == qMetaTypeId<AgentProxyPtr>())
        return value.value<AgentProxyPtr>();
    return nullptr;
}

QVariant specListArgument(QList<SpecItemData> specs) { return QVariant::fromValue(std::move(specs)); }

QList<SpecItemData> specListFromArgument(const QVariant &value) {
    if (value.userType() == qMetaTypeId<QList<SpecItemData>>())
        return value.value<QList<SpecItemData>>();
    return {};
}

} // namespace zorv
