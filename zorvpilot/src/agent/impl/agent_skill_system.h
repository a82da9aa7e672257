#pragma once
// The skills of one agent: at warm-up the lifecycle manager loads the employee's stored
// skills, then every folder of the device's skills directory; setSkills and
// setMcpConfigs rewrite the stored rows and reload. A folder skill missing here is
// copied from its global skill's folder or fetched from another device first.
#include "zorvline_shared/async_mutex.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/persistence/entities/ai_employee_skill_entity.h"
#include "zorvpilot/skill/skill.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace zorv::pilot {

class AgentImpl;
class SkillLifecycleManager;

class AgentSkillSystem {
public:
    explicit AgentSkillSystem(AgentImpl &agent);
    ~AgentSkillSystem();

    // Pulls a folder skill from another device of the user into the folder named
    // `skillName` of the skills directory (skill id, skill name, origin name); the path
    // it placed it at, or none. Until the device RPC provides it, it logs one line and
    // gives none.
    std::function<QCoro::Task<std::optional<QString>>(QString skillId, QString skillName,
                                                      std::optional<QString> originName)>
        syncSingleFolderSkill;
    // Calls a file RPC method on another device (method, target device, params). Until
    // the device client provides it, it fails with "未连接到服务器".
    std::function<QCoro::Task<>(QString method, QString targetDevice, Json params)> invokeFileRpc;

    QCoro::Task<> initSkillSystem(QString employeeId);
    QCoro::Task<> loadPersistedSkills(QString employeeId);
    QCoro::Task<> scanFolderSkills(SkillContext context);
    QCoro::Task<bool> ensureFolderSkillData(AiEmployeeSkillEntity row);
    QCoro::Task<> pushFolderSkillToDevice(AiEmployeeSkillEntity row, QString targetDevice);

    QCoro::Task<> setSkills(QList<Json> skills);
    QCoro::Task<> setMcpConfigs(QList<Json> configs);
    QList<Json> getSkillsConfig() const;
    QList<Json> getMcpConfigs() const;
    // Every stored MCP server of the employee, disabled ones included, "enabled" as stored.
    QCoro::Task<QList<Json>> storedMcpConfigs() const;
    // Every stored skill of the employee as a record map, disabled ones included.
    QCoro::Task<QList<Json>> storedSkills() const;
    QCoro::Task<> dispose();

    // The device's skills directory (absolute, normalised), or "skills/folder" under the
    // working directory when the device client has none.
    QString skillsDir() const;
    // The folder of the skill `name` in the skills directory; none when the name is not
    // one plain path segment (empty, ".", "..", a separator) and so would lie elsewhere.
    std::optional<QString> resolveFolderSkillPath(const QString &name) const;
    // Deletes the target, then copies the source tree into it. Links are neither
    // followed nor made; a source that is itself a link fails.
    static void copyDirectory(const QString &source, const QString &target);

    SkillContext makeContext() const;
    SkillLifecycleManager *manager() const { return _manager.get(); }

private:
    QCoro::Task<bool> fetchFolder(AiEmployeeSkillEntity row, QString target);
    QCoro::Task<> reloadMcpSkills();

    AgentImpl &_agent;
    std::shared_ptr<SkillLifecycleManager> _manager;
    // One fetch at a time per target folder; a second finds the folder.
    std::map<QString, std::shared_ptr<AsyncMutex>> _fetchLocks;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace zorv::pilot
