// The agent's skill system: warm-up loads the stored skills and the skill folders of the
// device, setSkills and setMcpConfigs rewrite the stored rows and reload.
#include "agent_skill_system.h"

#include "zorvline_shared/change_time.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvpilot/agent/adapter/llm_chat_adapter.h"
#include "zorvpilot/agent/impl/agent_impl.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/persistence/entities/ai_employee_entity.h"
#include "zorvpilot/persistence/stores/employee_store.h"
#include "zorvpilot/persistence/stores/skill_store.h"
#include "zorvpilot/service/global_skill_manager.h"
#include "zorvpilot/skill/config/config_skill.h"
#include "zorvpilot/skill/folder/folder_skill.h"
#include "zorvpilot/skill/mcp/mcp_skill.h"
#include "zorvpilot/skill/skill_lifecycle_manager.h"
#include "zorvpilot/utils/logger.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUuid>

#include <algorithm>

namespace zorv::pilot {

const Logger &agentImplLog();

namespace {

QString skillSystemErrorText(const std::exception_ptr &error) { return describeException(error).text; }

QString normalisedPath(const QString &path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

} // namespace

AgentSkillSystem::AgentSkillSystem(AgentImpl &agent) : _agent(agent) {
    syncSingleFolderSkill = [](QString, QString skillName, std::optional<QString>) -> QCoro::Task<std::optional<QString>> {
        agentImplLog().info(QStringLiteral("syncSingleFolderSkill: 设备同步尚不可用, skill=") + skillName);
        co_return std::nullopt;
    };
    invokeFileRpc = [](QString, QString, Json) -> QCoro::Task<> {
        throw std::runtime_error("未连接到服务器");
        co_return;
    };
}

AgentSkillSystem::~AgentSkillSystem() { *_alive = false; }

SkillContext AgentSkillSystem::makeContext() const {
    SkillContext context;
    context.toolRegistry = _agent._toolRegistry;
    context.employeeId = _agent._employeeId;
    AgentImpl *agent = &_agent;
    std::weak_ptr<bool> alive = _agent._alive;
    context.invokeLlm = [agent, alive](QString prompt) -> QCoro::Task<QString> {
        if (!alive.lock())
            throw std::runtime_error("Agent disposed");
        QString reply = co_await agent->_chatAdapter->invokeOnce(prompt);
        co_return reply;
    };
    context.log = [](const QString &level, const QString &message) {
        agentImplLog().debug(u'[' + level + QStringLiteral("] ") + message);
    };
    return context;
}

QString AgentSkillSystem::skillsDir() const {
    QString dir;
    try {
        DeviceClient &client = DeviceClient::getInstance(_agent._deviceId);
        dir = client.skillsDir();
    } catch (...) {
        dir.clear();
    }
    if (dir.isEmpty())
        dir = QDir(QStringLiteral("skills")).filePath(QStringLiteral("folder"));
    return normalisedPath(dir);
}

std::optional<QString> AgentSkillSystem::resolveFolderSkillPath(const QString &name) const {
    // A name from a synced row or another device names one folder of the skills
    // directory and nothing else: "../../Documents" would be deleted by a copy.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(u'/') ||
        name.contains(u'\\') || name.contains(QChar(0)))
        return std::nullopt;
    const QString root = skillsDir();
    const QString path = QDir::cleanPath(root + u'/' + name);
    if (QFileInfo(path).absolutePath() != root)
        return std::nullopt;
    return path;
}

void AgentSkillSystem::copyDirectory(const QString &source, const QString &target) {
    const QFileInfo from(source);
    if (from.isSymLink() || !from.isDir())
        throw std::runtime_error(("Folder Skill 源目录无效: " + source).toStdString());
    const QFileInfo to(target);
    if (to.isSymLink() || to.isFile()) {
        if (!QFile::remove(target))
            throw std::runtime_error(("无法删除目标: " + target).toStdString());
    } else if (to.isDir() && !QDir(target).removeRecursively()) {
        throw std::runtime_error(("无法删除目标目录: " + target).toStdString());
    }
    if (!QDir().mkpath(target))
        throw std::runtime_error(("无法创建目录: " + target).toStdString());
    const QDir sourceDir(source);
    QDirIterator it(source, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink())
            continue; // neither followed nor made
        const QString destination = target + u'/' + sourceDir.relativeFilePath(path);
        if (info.isDir()) {
            if (!QDir().mkpath(destination))
                throw std::runtime_error(("无法创建目录: " + destination).toStdString());
        } else if (info.isFile()) {
            QDir().mkpath(QFileInfo(destination).absolutePath());
            if (!QFile::copy(path, destination))
                throw std::runtime_error(("复制文件失败: " + path).toStdString());
        }
    }
}

QCoro::Task<> AgentSkillSystem::initSkillSystem(QString employeeId) {
    agentImplLog().info(QStringLiteral("开始初始化技能系统, employeeId=") + employeeId);
    const SkillContext context = makeContext();
    std::shared_ptr<SkillLifecycleManager> previous = std::exchange(_manager, std::make_shared<SkillLifecycleManager>(context));
    // The skills of an earlier warm-up go first, so that none of their servers runs on.
    if (previous)
        co_await previous->retire();
    co_await loadPersistedSkills(employeeId);
    co_await scanFolderSkills(context);
    agentImplLog().info(QStringLiteral("技能系统初始化完成"));
}

QCoro::Task<> AgentSkillSystem::loadPersistedSkills(QString employeeId) {
    SkillStore store(DatabaseManager::getInstance(_agent._deviceId));
    const QList<AiEmployeeSkillEntity> rows = co_await store.findByEmployee(employeeId);
    int loaded = 0;
    int skipped = 0;
    int failed = 0;
    for (const AiEmployeeSkillEntity &row : rows) {
        if (row.enabled != 1) {
            ++skipped;
            continue;
        }
        std::shared_ptr<Skill> skill;
        if (row.skillType == QLatin1String("mcp")) {
            try {
                skill = McpSkill::fromEntity(row);
                agentImplLog().info(QStringLiteral("MCP 技能实体创建成功: ") + row.name);
            } catch (...) {
                agentImplLog().error(QStringLiteral("MCP 技能实体创建失败: ") + row.name, std::current_exception());
            }
        } else if (row.skillType == QLatin1String("config")) {
            try {
                skill = ConfigSkill::fromEntity(row, makeContext());
                agentImplLog().info(QStringLiteral("Config 技能实体创建成功: ") + row.name);
            } catch (...) {
                agentImplLog().error(QStringLiteral("Config 技能实体创建失败: ") + row.name, std::current_exception());
            }
        } else if (row.skillType == QLatin1String("folder")) {
            const std::optional<QString> path = resolveFolderSkillPath(row.name);
            if (path) {
                agentImplLog().info(QStringLiteral("Folder 技能动态路径: ") + row.name + QStringLiteral(" -> ") + *path +
                                    QStringLiteral(", globalSkillId=") + row.globalSkillId.value_or(QStringLiteral("null")));
                if (!QFileInfo(*path).isDir()) {
                    agentImplLog().info(QStringLiteral("Folder 技能本地路径不存在, 执行三级获取策略: ") + row.name);
                    co_await ensureFolderSkillData(row);
                }
            }
            if (path && QFileInfo(*path).isDir()) {
                skill = std::make_shared<FolderSkill>(*path, row.uuid, row.name, makeContext());
                agentImplLog().info(QStringLiteral("Folder 技能实体创建成功: ") + row.name + QStringLiteral(", path=") + *path);
            } else {
                agentImplLog().warn(QStringLiteral("Folder 技能数据获取失败, 跳过: ") + row.name);
                ++skipped;
                continue;
            }
        } else {
            agentImplLog().warn(QStringLiteral("未知技能类型: ") + row.skillType + QStringLiteral(", name=") + row.name);
        }
        if (!skill)
            continue;
        std::exception_ptr failure;
        try {
            if (!_manager)
                throw std::logic_error("skillLifecycleManager is null");
            co_await _manager->loadSkill(skill);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            agentImplLog().error(QStringLiteral("技能加载失败: ") + row.name, failure);
            ++failed;
        } else {
            agentImplLog().info(QStringLiteral("技能加载并激活成功: ") + row.name);
            ++loaded;
        }
    }
    agentImplLog().info(QStringLiteral("持久化技能加载完成: 成功=%1, 跳过=%2, 失败=%3").arg(loaded).arg(skipped).arg(failed));
}

QCoro::Task<> AgentSkillSystem::scanFolderSkills(SkillContext context) {
    const QString dir = skillsDir();
    agentImplLog().info(QStringLiteral("扫描 Folder Skill: skillsDirPath=") + dir);
    if (!QFileInfo(dir).isDir()) {
        agentImplLog().info(QStringLiteral("扫描 Folder Skill: 目录不存在, path=") + dir);
        co_return;
    }
    const QFileInfoList entries =
        QDir(dir).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink())
            continue;
        const QString path = normalisedPath(entry.filePath());
        std::exception_ptr failure;
        try {
            if (!_manager)
                throw std::logic_error("skillLifecycleManager is null");
            co_await _manager->loadSkill(std::make_shared<FolderSkill>(path, path, std::nullopt, context));
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            agentImplLog().error(QStringLiteral("文件夹加载失败: ") + path + QStringLiteral(": ") + skillSystemErrorText(failure));
    }
}

QCoro::Task<bool> AgentSkillSystem::ensureFolderSkillData(AiEmployeeSkillEntity row) {
    const std::optional<QString> target = resolveFolderSkillPath(row.name);
    if (!target)
        co_return false;
    std::shared_ptr<AsyncMutex> &lock = _fetchLocks[*target];
    if (!lock)
        lock = std::make_shared<AsyncMutex>();
    std::shared_ptr<AsyncMutex> held = lock;
    auto guard = co_await held->lock();
    if (QFileInfo(*target).isDir()) {
        agentImplLog().debug(QStringLiteral("Folder Skill 本地已存在: ") + *target);
        co_return true;
    }
    const bool fetched = co_await fetchFolder(row, *target);
    co_return fetched;
}

QCoro::Task<bool> AgentSkillSystem::fetchFolder(AiEmployeeSkillEntity row, QString target) {
    const QString globalId = row.globalSkillId.value_or(QString());
    if (!globalId.isEmpty()) {
        const std::optional<GlobalSkillEntity> global =
            co_await GlobalSkillManager::getInstance(_agent._deviceId).getSkill(globalId);
        if (!global || global->deleted == 1) {
            agentImplLog().info(QStringLiteral("Folder Skill GlobalSkill 不存在或已删除 (globalSkillId=") + globalId +
                                QStringLiteral("), 降级为员工 skill 同步"));
        } else {
            const std::optional<QString> globalPath = resolveFolderSkillPath(global->name);
            if (globalPath && QFileInfo(*globalPath).isDir()) {
                agentImplLog().info(QStringLiteral("Folder Skill 从 GlobalSkill 本地复制: ") + global->name +
                                    QStringLiteral(" -> ") + row.name);
                try {
                    copyDirectory(*globalPath, target);
                    agentImplLog().info(QStringLiteral("Folder Skill 复制成功: ") + target);
                    co_return true;
                } catch (...) {
                    agentImplLog().error(QStringLiteral("Folder Skill 复制失败: ") + row.name, std::current_exception());
                }
            }
            agentImplLog().info(QStringLiteral("Folder Skill GlobalSkill 本地无数据, 从 LAN 拉取: ") + global->name);
            auto sync = syncSingleFolderSkill;
            const std::optional<QString> pulled =
                co_await sync(global->uuid, global->name, row.originName ? row.originName : std::optional<QString>(global->name));
            if (pulled) {
                const QString path = normalisedPath(*pulled);
                if (path == target) {
                    agentImplLog().info(QStringLiteral("Folder Skill GlobalSkill LAN 同步路径与目标一致, 无需复制: ") + target);
                    co_return true;
                }
                try {
                    copyDirectory(path, target);
                    agentImplLog().info(QStringLiteral("Folder Skill 从 GlobalSkill LAN 同步后复制成功: ") + target);
                    co_return true;
                } catch (...) {
                    agentImplLog().error(QStringLiteral("Folder Skill 从 GlobalSkill 复制失败: ") + row.name,
                                         std::current_exception());
                }
            }
        }
    }
    agentImplLog().info(QStringLiteral("Folder Skill 降级为员工 skill LAN 同步: ") + row.name);
    auto sync = syncSingleFolderSkill;
    const std::optional<QString> pulled = co_await sync(row.uuid, row.name, row.originName);
    if (!pulled) {
        agentImplLog().warn(QStringLiteral("Folder Skill 所有获取策略均失败: ") + row.name);
        co_return false;
    }
    agentImplLog().info(QStringLiteral("Folder Skill 员工 skill LAN 同步成功: ") + row.name + QStringLiteral(" -> ") + *pulled);
    co_return true;
}

QCoro::Task<> AgentSkillSystem::pushFolderSkillToDevice(AiEmployeeSkillEntity row, QString targetDevice) {
    Json params{{"skillId", row.uuid.toStdString()},
                {"skillName", row.name.toStdString()},
                {"globalSkillId", row.globalSkillId ? Json(row.globalSkillId->toStdString()) : Json(nullptr)}};
    std::exception_ptr failure;
    try {
        auto invoke = invokeFileRpc;
        co_await invoke(QStringLiteral("syncFolderSkillFiles"), targetDevice, params);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        agentImplLog().error(QStringLiteral("推送 Folder Skill 失败: ") + row.name + QStringLiteral(" -> device=") + targetDevice,
                             failure);
    else
        agentImplLog().info(QStringLiteral("推送 Folder Skill 成功: ") + row.name + QStringLiteral(" -> device=") + targetDevice);
}

namespace {

// The employee's row (the first of that uuid), or none.
QCoro::Task<std::optional<AiEmployeeEntity>> findEmployeeRow(EmployeeStore &employees, QString employeeId) {
    const QList<AiEmployeeEntity> all = co_await employees.findAll();
    for (const AiEmployeeEntity &employee : all)
        if (employee.uuid == employeeId)
            co_return employee;
    co_return std::nullopt;
}

// The uuids of the rows.
QStringList skillRowIds(const QList<AiEmployeeSkillEntity> &rows) {
    QStringList ids;
    for (const auto &row : rows)
        ids.append(row.uuid);
    return ids;
}

// A row that changes its stored row, and is not stamped after it, is stamped after the stored
// time (which another device's clock may have set ahead): the devices keep the copy with the
// newer time. A row sent as it is stored keeps its time.
void stampChangedSkillRows(QList<AiEmployeeSkillEntity> &rows, const QList<AiEmployeeSkillEntity> &stored) {
    for (AiEmployeeSkillEntity &row : rows) {
        const auto found = std::find_if(stored.cbegin(), stored.cend(),
                                        [&row](const AiEmployeeSkillEntity &s) { return s.uuid == row.uuid; });
        if (found == stored.cend() || row.updateTime > found->updateTime)
            continue;
        AiEmployeeSkillEntity unchanged = row;
        unchanged.createTime = found->createTime;
        unchanged.updateTime = found->updateTime;
        if (!(unchanged == *found))
            row.updateTime = changeTimeAfter(found->updateTime);
    }
}

} // namespace

QCoro::Task<> AgentSkillSystem::setSkills(QList<Json> skills) {
    agentImplLog().info(QStringLiteral("setSkills: 收到 %1 个技能配置").arg(skills.size()));
    for (const Json &map : skills)
        agentImplLog().debug(QStringLiteral("setSkills: ") + QString::fromStdString(map.value("name", Json("")).dump()));
    const QString employeeId = _agent._employeeId;
    co_await _agent.lock();
    std::exception_ptr failure;
    try {
        QList<AiEmployeeSkillEntity> rows;
        for (const Json &map : skills)
            rows.append(AiEmployeeSkillEntity::fromMap(map));
        SkillStore store(DatabaseManager::getInstance(_agent._deviceId));
        const QList<AiEmployeeSkillEntity> before = co_await store.findByEmployee(employeeId);
        stampChangedSkillRows(rows, before);
        co_await store.replace(skillRowIds(before), rows, [](int i, const AiEmployeeSkillEntity &row, std::exception_ptr e) {
            agentImplLog().error(QStringLiteral("setSkills: skill[%1] 保存失败: uuid=%2, name=%3").arg(i).arg(row.uuid, row.name), e);
        });
        if (_manager)
            for (const auto &skill : _manager->skills())
                co_await _manager->unloadSkill(skill->id());
        QList<AiEmployeeSkillEntity> folders;
        for (const auto &row : rows)
            if (row.skillType == QLatin1String("folder") && row.enabled == 1)
                folders.append(row);
        if (!folders.isEmpty()) {
            EmployeeStore employees(DatabaseManager::getInstance(_agent._deviceId));
            const std::optional<AiEmployeeEntity> employee = co_await findEmployeeRow(employees, employeeId);
            const std::optional<QString> currentDevice = employee ? employee->currentDeviceId : std::nullopt;
            for (const auto &row : folders) {
                if (currentDevice && !currentDevice->isEmpty() && *currentDevice != _agent._deviceId) {
                    agentImplLog().info(QStringLiteral("setSkills: Folder 技能需推送到远端设备, skill=") + row.name +
                                        QStringLiteral(", targetDevice=") + *currentDevice);
                    fireAndForget(pushFolderSkillToDevice(row, *currentDevice));
                } else if (const auto path = resolveFolderSkillPath(row.name); path && !QFileInfo(*path).isDir()) {
                    agentImplLog().info(QStringLiteral("setSkills: Folder 技能本地路径不存在, 触发三级获取: ") + row.name);
                    fireAndForget(ensureFolderSkillData(row));
                }
            }
        }
        co_await loadPersistedSkills(employeeId);
    } catch (...) {
        failure = std::current_exception();
    }
    _agent.unlock();
    if (failure)
        std::rethrow_exception(failure);
    agentImplLog().info(QStringLiteral("setSkills: 完成"));
}

QCoro::Task<> AgentSkillSystem::reloadMcpSkills() {
    if (!_manager)
        co_return;
    for (const auto &skill : _manager->skills())
        if (skill->type() == SkillType::mcp)
            co_await _manager->unloadSkill(skill->id());
    SkillStore store(DatabaseManager::getInstance(_agent._deviceId));
    const QList<AiEmployeeSkillEntity> rows = co_await store.findByEmployee(_agent._employeeId);
    for (const AiEmployeeSkillEntity &row : rows) {
        if (row.skillType != QLatin1String("mcp") || row.enabled != 1)
            continue;
        std::exception_ptr failure;
        try {
            co_await _manager->loadSkill(McpSkill::fromEntity(row));
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            agentImplLog().error(QStringLiteral("重新加载 MCP 技能失败: ") + row.name + QStringLiteral(": ") +
                                 skillSystemErrorText(failure));
    }
}

QCoro::Task<> AgentSkillSystem::setMcpConfigs(QList<Json> configs) {
    const QString employeeId = _agent._employeeId;
    co_await _agent.lock();
    std::exception_ptr failure;
    try {
        QList<McpServerConfig> servers;
        for (const Json &map : configs)
            servers.append(McpServerConfig::fromMap(map));
        SkillStore store(DatabaseManager::getInstance(_agent._deviceId));
        EmployeeStore employees(DatabaseManager::getInstance(_agent._deviceId));
        const std::optional<AiEmployeeEntity> employee = co_await findEmployeeRow(employees, employeeId);
        QList<AiEmployeeSkillEntity> mcpBefore;
        const QList<AiEmployeeSkillEntity> live = co_await store.findByEmployee(employeeId);
        for (const auto &row : live)
            if (row.skillType == QLatin1String("mcp"))
                mcpBefore.append(row);
        QList<AiEmployeeSkillEntity> rows;
        const Moment now = Moment::now();
        for (const McpServerConfig &server : servers) {
            AiEmployeeSkillEntity row;
            row.uuid = QStringLiteral("mcp_") + server.name + u'_' + QUuid::createUuid().toString(QUuid::WithoutBraces);
            row.employeeId = employeeId;
            row.deviceId = QString();
            row.name = server.name;
            row.description = server.description;
            row.skillType = QStringLiteral("mcp");
            row.config = McpServerConfig::toJsonString({server});
            row.enabled = server.enabled ? 1 : 0;
            row.sortOrder = 0;
            row.deleted = 0;
            row.createTime = now;
            row.updateTime = now;
            rows.append(row);
        }
        co_await store.replace(skillRowIds(mcpBefore), rows);
        if (employee) {
            std::exception_ptr saveFailure;
            try {
                co_await employees.save(employee->setMcpConfigs(servers));
            } catch (...) {
                saveFailure = std::current_exception();
            }
            if (saveFailure) {
                // The employee row keeps its servers: so do the skill rows.
                try {
                    co_await store.replace(skillRowIds(rows), mcpBefore);
                } catch (...) {
                    agentImplLog().error(QStringLiteral("恢复技能失败: employeeId=") + employeeId, std::current_exception());
                }
                std::rethrow_exception(saveFailure);
            }
        }
        co_await reloadMcpSkills();
    } catch (...) {
        failure = std::current_exception();
    }
    _agent.unlock();
    if (failure)
        std::rethrow_exception(failure);
}

QList<Json> AgentSkillSystem::getSkillsConfig() const {
    QList<Json> list;
    if (!_manager)
        return list;
    for (const auto &skill : _manager->skills())
        list.append(Json{{"id", skill->id().toStdString()},
                         {"name", skill->name().toStdString()},
                         {"description", skill->description().toStdString()},
                         {"type", toString(skill->type()).toStdString()}});
    return list;
}

QList<Json> AgentSkillSystem::getMcpConfigs() const {
    QList<Json> list;
    if (!_manager)
        return list;
    for (const auto &skill : _manager->skills())
        if (skill->type() == SkillType::mcp)
            list.append(std::static_pointer_cast<McpSkill>(skill)->serverConfig().toMap());
    return list;
}

QCoro::Task<QList<Json>> AgentSkillSystem::storedSkills() const {
    SkillStore store(DatabaseManager::getInstance(_agent._deviceId));
    const QList<AiEmployeeSkillEntity> rows = co_await store.findByEmployee(_agent._employeeId);
    QList<Json> list;
    list.reserve(rows.size());
    for (const AiEmployeeSkillEntity &row : rows)
        list.append(row.toMap());
    co_return list;
}

QCoro::Task<QList<Json>> AgentSkillSystem::storedMcpConfigs() const {
    SkillStore store(DatabaseManager::getInstance(_agent._deviceId));
    const QList<AiEmployeeSkillEntity> rows = co_await store.findByEmployee(_agent._employeeId);
    QList<Json> list;
    for (const AiEmployeeSkillEntity &row : rows) {
        if (row.skillType != QLatin1String("mcp"))
            continue;
        const QList<McpServerConfig> servers = McpServerConfig::parseList(row.config);
        if (servers.isEmpty())
            continue;
        McpServerConfig server = servers.first();
        server.enabled = row.enabled == 1;
        list.append(server.toMap());
    }
    co_return list;
}

QCoro::Task<> AgentSkillSystem::dispose() {
    if (std::shared_ptr<SkillLifecycleManager> manager = std::exchange(_manager, nullptr))
        co_await manager->dispose();
}

// ---- the agent's side ----

AgentSkillSystem &AgentImpl::skillSystem() {
    if (!_skillSystem)
        _skillSystem = std::make_unique<AgentSkillSystem>(*this);
    return *_skillSystem;
}

QCoro::Task<> AgentImpl::setSkills(QList<Json> skills) { co_await skillSystem().setSkills(std::move(skills)); }

// The stored skills as records, as the agent of another device answers them: a skill that is
// switched off is not loaded, yet stays listed so that it can be switched on again.
QCoro::Task<QList<Json>> AgentImpl::getSkillsConfigAsync() {
    QList<Json> skills = co_await skillSystem().storedSkills();
    co_return skills;
}

QCoro::Task<> AgentImpl::setMcpConfigs(QList<Json> configs) { co_await skillSystem().setMcpConfigs(std::move(configs)); }

// The stored servers, so that a disabled one stays listed and can be switched on again.
QCoro::Task<QList<Json>> AgentImpl::getMcpConfigsAsync() {
    QList<Json> configs = co_await skillSystem().storedMcpConfigs();
    co_return configs;
}

} // namespace zorv::pilot
