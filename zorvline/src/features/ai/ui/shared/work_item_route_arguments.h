#pragma once
// What the phone 规格说明 and to-do pages take as route arguments: the employee's agent proxy
// (shared, so a page keeps its proxy alive while it is shown) and 规格说明 lists.
#include "features/ai/service/entity/ai_work_items.h"

#include <QList>
#include <QMetaType>
#include <QVariant>

#include <memory>

namespace zorv::pilot {
class CachedAgentProxy;
}

namespace zorv {

using AgentProxyPtr = std::shared_ptr<pilot::CachedAgentProxy>;

QVariant agentProxyArgument(AgentProxyPtr proxy);
// The proxy a route argument holds; none for any other value.
AgentProxyPtr agentProxyFromArgument(const QVariant &value);

QVariant specListArgument(QList<SpecItemData> specs);
// The 规格说明 a route argument holds; empty for any other value.
QList<SpecItemData> specListFromArgument(const QVariant &value);

} // namespace zorv

Q_DECLARE_METATYPE(zorv::AgentProxyPtr)
Q_DECLARE_METATYPE(QList<zorv::SpecItemData>)
