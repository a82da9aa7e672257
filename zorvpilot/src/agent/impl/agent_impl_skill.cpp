// The skill and MCP configuration operations: placeholders that log one line until
// the skill system is joined to the agent.
#include "zorvpilot/agent/impl/agent_impl.h"

#include "zorvpilot/utils/logger.h"

namespace zorv::pilot {

const Logger &agentImplLog();

QCoro::Task<> AgentImpl::setSkills(QList<Json> skills) {
    agentImplLog().info(QStringLiteral("setSkills: no skill system yet, %1 skills ignored").arg(skills.size()));
    co_return;
}

QCoro::Task<QList<Json>> AgentImpl::getSkillsConfigAsync() { co_return QList<Json>(); }

QCoro::Task<> AgentImpl::setMcpConfigs(QList<Json> configs) {
    agentImplLog().info(QStringLiteral("setMcpConfigs: no skill system yet, %1 configurations ignored").arg(configs.size()));
    co_return;
}

QCoro::Task<QList<Json>> AgentImpl::getMcpConfigsAsync() { co_return QList<Json>(); }

} // namespace zorv::pilot
