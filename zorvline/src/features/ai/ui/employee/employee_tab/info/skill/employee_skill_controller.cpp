#include "features/ai/ui/employee/employee_tab/info/skill/employee_skill_controller.h"
#include "moc_employee_skill_controller.cpp"

#include "features/ai/service/ai_logger.h"
#include "features/lan/service/device_manager_service.h"
#include "core/log/log_service.h"
#include "core/space/space_util.h"
#include "features/ai/ui/employee/employee_tab/info/employee_info_controller.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/on_worker.h"
#include "zorvline_shared/outside_json.h"
#include "zorvpilot/agent/client/cached_agent_proxy.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/persistence/entities/mcp_server_config.h"
#include "zorvpilot/skill/skill_manager.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace zorv {

void showShellToast(QWidget *context, const QString &text);

EmployeeSkillPush::RequestPull EmployeeSkillPush::requestPull;

void EmployeeSkillPush::reset() {
    // The target pulls the folder of that name in this device's skills directory.
    requestPull = [](pilot::DeviceClient &client, QString targetDeviceId, QString folderPath, QString skillId) -> QCoro::Task<> {
        const QString name = SkillPackage::folderNameFromFolderPath(folderPath);
        const QString there = co_await client.pushFolderSkillToDevice(targetDeviceId, name, skillId, skillId);
        (void)there;
    };
}

namespace {

QString skillNewUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QString deviceLabel(const pilot::LanDeviceInfo &device) {
    return device.name && !device.name->isEmpty() ? *device.name : device.id;
}

} // namespace

// ---- local copy of a folder skill

int FolderSkillCopy::copyTree(const QString &source, const QString &target) {
    const QString root = QDir::cleanPath(QFileInfo(source).absoluteFilePath());
    const QString into = QDir::cleanPath(QFileInfo(target).absoluteFilePath());
    // A target inside the source would be copied into itself.
    if (into == root || into.startsWith(root + u'/'))
        throw std::runtime_error(("目标文件夹位于源文件夹之内: " + into).toStdString());
    if (!QDir().mkpath(target))
        throw std::runtime_error(("无法创建文件夹: " + target).toStdString());
    // The files are listed before any is written. Links are listed but never entered or
    // copied: a link could lead out of the source.
    QList<QFileInfo> found;
    QDirIterator it(root, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        found.append(it.fileInfo());
    }
    int copied = 0;
    for (const QFileInfo &info : found) {
        if (info.isSymLink() || info.isDir() || !info.isFile())
            continue;
        // Below a linked folder (the iterator does not enter one, but be sure).
        bool throughLink = false;
        for (QFileInfo up(info.path()); QDir::cleanPath(up.absoluteFilePath()).length() > root.length(); up = QFileInfo(up.path()))
            if (up.isSymLink()) {
                throughLink = true;
                break;
            }
        if (throughLink)
            continue;
        const QString relative = QDir(root).relativeFilePath(info.absoluteFilePath());
        if (relative.startsWith(QStringLiteral("..")))
            continue;
        const QString destination = QDir(target).filePath(relative);
        const QString parent = QFileInfo(destination).path();
        if (!QDir().mkpath(parent))
            throw std::runtime_error(("无法创建文件夹: " + parent).toStdString());
        if (QFileInfo::exists(destination) || QFileInfo(destination).isSymLink())
            QFile::remove(destination);
        QFile in(info.absoluteFilePath());
        if (!in.copy(destination))
            throw std::runtime_error(("复制失败: " + relative + " (" + in.errorString() + ")").toStdString());
        ++copied;
    }
    return copied;
}

// ---- controller

EmployeeSkillController::EmployeeSkillController(EmployeeInfoController *frame, QString id, std::shared_ptr<pilot::AgentClock> clock,
                                                 QObject *parent)
    : ui::MvcContextController(parent), employeeId(std::move(id)), _frame(frame),
      _clock(clock ? std::move(clock) : pilot::AgentClock::system()) {
    if (!EmployeeSkillPush::requestPull)
        EmployeeSkillPush::reset();
}

EmployeeSkillController::~EmployeeSkillController() {
    *_alive = false;
    cancelSubscriptions();
}

void EmployeeSkillController::toast(const QString &text) const {
    if (onToast)
        onToast(text);
    else if (context)
        showShellToast(context, text);
}

std::shared_ptr<pilot::CachedAgentProxy> EmployeeSkillController::agentProxy() const {
    if (proxyOverride)
        return proxyOverride();
    return _frame ? _frame->agentProxy : nullptr;
}

std::optional<pilot::AiEmployeeEntity> EmployeeSkillController::employee() const {
    if (employeeOverride)
        return employeeOverride();
    return _frame ? _frame->employee : std::nullopt;
}

pilot::DeviceClient *EmployeeSkillController::deviceClient() const {
    const QString spaceId = SpaceUtil::getCurrentSpaceId();
    if (spaceId.isEmpty())
        return nullptr;
    pilot::DeviceClient &client = pilot::DeviceClient::getInstance(spaceId);
    return client.isInitialized() ? &client : nullptr;
}

pilot::SkillManager &EmployeeSkillController::localSkills() const {
    pilot::DeviceClient *client = deviceClient();
    if (!client)
        throw std::runtime_error("设备连接尚未就绪，请稍后再试");
    return pilot::SkillManager::getInstance(client->deviceId());
}

void EmployeeSkillController::onInit(QWidget *, ui::MvcView *) {
    if (!*_alive)
        _alive = std::make_shared<bool>(true);
    fireAndForget(loadSkills(employeeId));
    subscribeSkillChanges();
    subscribeDeviceEvents();
}

void EmployeeSkillController::onReplace(QWidget *, ui::MvcController *previous) {
    auto *old = dynamic_cast<EmployeeSkillController *>(previous);
    if (!old)
        return;
    employeeId = old->employeeId;
    skills = old->skills;
    loading = old->loading;
    if (!onToast)
        onToast = old->onToast;
}

void EmployeeSkillController::cancelSubscriptions() {
    _skillSub.cancel();
    _deviceSub.cancel();
    _refreshTimer.reset();
    _deviceTimer.reset();
}

void EmployeeSkillController::onDispose() {
    cancelSubscriptions();
    ui::MvcContextController::onDispose();
}

std::optional<Json> EmployeeSkillController::parseSkillConfig(const std::optional<QString> &config) {
    return SkillPackage::parseSkillConfig(config);
}

QList<pilot::AiEmployeeSkillEntity> EmployeeSkillController::shownSkills(const QList<pilot::AiEmployeeSkillEntity> &all) {
    QList<pilot::AiEmployeeSkillEntity> out;
    for (const pilot::AiEmployeeSkillEntity &s : all)
        if (s.skillType != u"mcp" && s.deleted == 0)
            out.append(s);
    return out;
}

QString EmployeeSkillController::extractFolderName(const QString &path) { return SkillPackage::folderNameFromFolderPath(path); }

QString EmployeeSkillController::localFolderPath(const QString &folderName) const {
    try {
        if (pilot::DeviceClient *client = deviceClient(); client && !client->skillsDir().isEmpty())
            return client->skillsDir() + u'/' + folderName;
    } catch (...) {
    }
    return QStringLiteral("skills/folder/") + folderName;
}

QCoro::Task<> EmployeeSkillController::loadSkills(QString id) {
    const auto alive = _alive;
    loading = true;
    updateView();
    AILogger::debug(QStringLiteral("[SkillUI] 开始加载技能列表, employeeId=") + id);
    QList<pilot::AiEmployeeSkillEntity> list;
    try {
        pilot::DeviceClient *client = deviceClient();
        if (!phoneVariant && client && client->connectionState() == pilot::DeviceConnectionState::connected) {
            try {
                co_await client->syncSkillsFromDevices();
            } catch (...) {
            }
            if (!*alive)
                co_return;
        }
        bool loaded = false;
        if (const std::shared_ptr<pilot::CachedAgentProxy> proxy = agentProxy()) {
            try {
                const QList<Json> maps = co_await proxy->getSkillsConfigAsync();
                if (!*alive)
                    co_return;
                QList<pilot::AiEmployeeSkillEntity> records;
                for (const Json &map : maps)
                    records.append(pilot::AiEmployeeSkillEntity::fromMap(map));
                list = shownSkills(records);
                loaded = true;
                AILogger::debug(QStringLiteral("[SkillUI] 通过 proxy 加载 %1 条非mcp技能").arg(list.size()));
            } catch (...) {
                if (!*alive)
                    co_return;
                AILogger::warning(QStringLiteral("[SkillUI] proxy 加载失败，回退到本地: ") + AILogger::errorText(std::current_exception()));
            }
        }
        if (!loaded) {
            const QList<pilot::AiEmployeeSkillEntity> stored = co_await localSkills().getSkills(id);
            if (!*alive)
                co_return;
            list = shownSkills(stored);
            AILogger::debug(QStringLiteral("[SkillUI] 本地加载 %1 条技能").arg(list.size()));
        }
    } catch (...) {
        if (!*alive)
            co_return;
        AILogger::error(QStringLiteral("[SkillUI] 加载技能列表失败: ") + AILogger::errorText(std::current_exception()),
                        std::current_exception());
        list.clear();
    }
    skills = std::move(list);
    loading = false;
    ++_loads;
    updateView();
}

QCoro::Task<QString> EmployeeSkillController::folderInSkillsDir(QString folderPath) {
    const std::shared_ptr<pilot::CachedAgentProxy> proxy = agentProxy();
    if (proxy && !proxy->isLocal())
        co_return folderPath;
    pilot::DeviceClient *client = deviceClient();
    const QString name = extractFolderName(folderPath);
    if (!client || client->skillsDir().isEmpty() || name.isEmpty() || !QFileInfo(folderPath).isDir())
        co_return folderPath;
    const QString target = localFolderPath(name);
    if (QDir::cleanPath(QFileInfo(folderPath).absoluteFilePath()) == QDir::cleanPath(QFileInfo(target).absoluteFilePath()))
        co_return folderPath;
    std::function<int()> copy = [folderPath, target] { return FolderSkillCopy::copyTree(folderPath, target); };
    const int copied = co_await onWorker<int>(std::move(copy));
    AILogger::info(QStringLiteral("[SkillUI] folder skill 文件已复制到技能目录: %1 (%2 个文件)").arg(target).arg(copied));
    co_return target;
}

QCoro::Task<> EmployeeSkillController::createSkillLocal(pilot::AiEmployeeSkillEntity skill) {
    const pilot::AiEmployeeSkillEntity stored = co_await localSkills().createSkill(std::move(skill));
    (void)stored;
}

QCoro::Task<> EmployeeSkillController::saveSkillsViaProxy(QList<pilot::AiEmployeeSkillEntity> list) {
    const std::shared_ptr<pilot::CachedAgentProxy> proxy = agentProxy();
    if (!proxy)
        co_return;
    QList<Json> maps;
    for (const pilot::AiEmployeeSkillEntity &s : list)
        if (s.skillType != u"mcp")
            maps.append(s.toMap());
    // The agent replaces the employee's whole skill set, MCP servers included: they go along
    // as the agent has them, or nothing is sent (losing them would be worse than failing).
    const QList<Json> servers = co_await proxy->getMcpConfigsAsync();
    const Moment now = Moment::now();
    for (const Json &map : servers) {
        const pilot::McpServerConfig server = pilot::McpServerConfig::fromMap(map);
        pilot::AiEmployeeSkillEntity row;
        row.uuid = QStringLiteral("mcp_") + server.name + u'_' + skillNewUuid();
        row.employeeId = employeeId;
        row.deviceId = QString();
        row.name = server.name;
        row.description = server.description;
        row.skillType = QStringLiteral("mcp");
        row.config = pilot::McpServerConfig::toJsonString({server});
        row.enabled = server.enabled ? 1 : 0;
        row.createTime = row.updateTime = now;
        maps.append(row.toMap());
    }
    co_await proxy->setSkills(std::move(maps));
}

void EmployeeSkillController::broadcastSkillToAllDevices() {
    try {
        pilot::DeviceClient *client = deviceClient();
        if (!client)
            throw std::runtime_error("设备连接尚未就绪，请稍后再试");
        fireAndForget(client->broadcastSkillToAllDevices(employeeId));
    } catch (...) {
        AILogger::error(QStringLiteral("[SkillUI] 广播技能数据失败"), std::current_exception());
    }
}

QCoro::Task<> EmployeeSkillController::saveChanged(pilot::AiEmployeeSkillEntity changed, bool switched) {
    if (agentProxy()) {
        QList<pilot::AiEmployeeSkillEntity> next = skills;
        for (pilot::AiEmployeeSkillEntity &s : next)
            if (s.uuid == changed.uuid)
                s = changed;
        skills = next;
        co_await saveSkillsViaProxy(next);
        co_return;
    }
    if (switched)
        co_await localSkills().setSkillEnabled(changed.uuid, changed.enabled != 0);
    else
        co_await localSkills().updateSkill(changed);
}

QCoro::Task<> EmployeeSkillController::addFolderSkill(QString name, std::optional<QString> description, QString folderPath) {
    const auto alive = _alive;
    try {
        auto bringing = folderInSkillsDir(folderPath);
        folderPath = co_await std::move(bringing);
        if (!*alive)
            co_return;
        pilot::AiEmployeeSkillEntity skill;
        skill.uuid = skillNewUuid();
        skill.employeeId = employeeId;
        skill.deviceId = QString();
        skill.name = name;
        skill.description = description;
        skill.skillType = QStringLiteral("folder");
        skill.config = SkillPackage::folderSkillConfig(folderPath);
        skill.enabled = 1;
        skill.sortOrder = 0;
        skill.deleted = 0;
        skill.createTime = skill.updateTime = Moment::now();
        if (agentProxy()) {
            QList<pilot::AiEmployeeSkillEntity> next = skills;
            next.append(skill);
            skills = next;
            co_await saveSkillsViaProxy(next);
        } else {
            co_await createSkillLocal(skill);
        }
        if (!*alive)
            co_return;
        if (!phoneVariant)
            broadcastSkillToAllDevices();
        co_await loadSkills(employeeId);
        if (*alive && !phoneVariant)
            toast(QStringLiteral("Folder 技能已添加"));
    } catch (...) {
        if (*alive)
            toast(QStringLiteral("添加 Folder 技能失败: ") + AILogger::errorText(std::current_exception()));
    }
}

QCoro::Task<> EmployeeSkillController::updateFolderSkill(QString name, std::optional<QString> description, QString folderPath,
                                                         QString skillUuid) {
    const auto alive = _alive;
    std::optional<pilot::AiEmployeeSkillEntity> found;
    for (const pilot::AiEmployeeSkillEntity &s : skills)
        if (s.uuid == skillUuid)
            found = s;
    // Gone from the list meanwhile: nothing to save.
    if (!found)
        co_return;
    try {
        auto bringing = folderInSkillsDir(folderPath);
        folderPath = co_await std::move(bringing);
        if (!*alive)
            co_return;
        pilot::SkillChanges changes;
        changes.name = name;
        changes.description = description;
        changes.config = SkillPackage::folderSkillConfig(folderPath);
        changes.updateTime = Moment::now();
        pilot::AiEmployeeSkillEntity changed = found->copyWith(changes);
        // A cleared description is cleared (the change set can only set one).
        changed.description = description;
        co_await saveChanged(changed, false);
        if (!*alive)
            co_return;
        if (!phoneVariant)
            broadcastSkillToAllDevices();
        co_await loadSkills(employeeId);
        if (*alive && !phoneVariant)
            toast(QStringLiteral("Folder 技能已更新"));
    } catch (...) {
        if (*alive)
            toast(QStringLiteral("更新 Folder 技能失败: ") + AILogger::errorText(std::current_exception()));
    }
}

QCoro::Task<> EmployeeSkillController::toggleSkill(QString skillUuid, bool enabled) {
    const auto alive = _alive;
    try {
        if (agentProxy()) {
            std::optional<pilot::AiEmployeeSkillEntity> found;
            for (const pilot::AiEmployeeSkillEntity &s : skills)
                if (s.uuid == skillUuid)
                    found = s;
            if (found) {
                pilot::SkillChanges changes;
                changes.enabled = enabled ? 1 : 0;
                changes.updateTime = Moment::now();
                co_await saveChanged(found->copyWith(changes), true);
            }
        } else {
            co_await localSkills().setSkillEnabled(skillUuid, enabled);
        }
        if (!*alive)
            co_return;
        if (!phoneVariant)
            broadcastSkillToAllDevices();
        co_await loadSkills(employeeId);
    } catch (...) {
        if (*alive)
            toast(QStringLiteral("切换技能状态失败: ") + AILogger::errorText(std::current_exception()));
    }
}

QCoro::Task<> EmployeeSkillController::deleteSkill(QString skillUuid) {
    const auto alive = _alive;
    try {
        co_await localSkills().deleteSkill(skillUuid);
        if (!*alive)
            co_return;
        broadcastSkillToAllDevices();
        co_await loadSkills(employeeId);
        if (*alive && !phoneVariant)
            toast(QStringLiteral("技能已删除"));
    } catch (...) {
        if (*alive)
            toast(QStringLiteral("删除技能失败: ") + AILogger::errorText(std::current_exception()));
    }
}

QCoro::Task<bool> EmployeeSkillController::validateSkillFolder(QString folderPath) {
    if (folderPath.isEmpty())
        co_return false;
    try {
        if (const std::shared_ptr<pilot::CachedAgentProxy> proxy = agentProxy()) {
            const pilot::DirectoryListingResult listing = co_await proxy->listDirectory(folderPath);
            if (listing.error || listing.items.isEmpty())
                co_return false;
            QStringList names;
            for (const pilot::DirectoryItem &item : listing.items)
                names << item.name;
            co_return SkillPackage::namesHoldEntryFile(names);
        }
        std::function<bool()> check = [folderPath] { return SkillPackage::isValidSkillFolder(folderPath); };
        const bool valid = co_await onWorker<bool>(std::move(check));
        co_return valid;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<std::optional<ExtractedSkill>> EmployeeSkillController::extractSkillZip(QString zipPath) {
    try {
        const std::optional<QString> name = SkillPackage::folderNameFromZipPath(zipPath);
        if (!name)
            throw std::runtime_error("压缩包名称无效");
        if (!QFileInfo(zipPath).isFile())
            throw std::runtime_error("压缩包不存在");
        const QString target = localFolderPath(*name);
        const QString root = QFileInfo(target).path();
        QString path = co_await SkillPackage::extract(zipPath, root, *name);
        AILogger::info(QStringLiteral("[SkillUI] ZIP 已解压到: ") + path);
        co_return ExtractedSkill{*name, path};
    } catch (...) {
        AILogger::error(QStringLiteral("[SkillUI] 解压 ZIP 失败"), std::current_exception());
    }
    co_return std::nullopt;
}

// ---- from the global library

QCoro::Task<EmployeeSkillAddReport> EmployeeSkillController::addSkillsFromGlobal(QList<pilot::GlobalSkillEntity> globalSkills) {
    const auto alive = _alive;
    EmployeeSkillAddReport report;
    try {
        const Moment now = Moment::now();
        QList<pilot::AiEmployeeSkillEntity> copies;
        for (const pilot::GlobalSkillEntity &g : globalSkills) {
            pilot::AiEmployeeSkillEntity s;
            s.uuid = skillNewUuid();
            s.employeeId = employeeId;
            s.deviceId = QString();
            s.name = g.name;
            s.description = g.description;
            s.skillType = g.skillType;
            s.config = g.config;
            s.globalSkillId = g.uuid;
            s.enabled = g.enabled;
            s.sortOrder = g.sortOrder;
            s.deleted = 0;
            s.createTime = s.updateTime = now;
            if (g.skillType == u"folder") {
                std::optional<Json> config = parseSkillConfig(g.config);
                if (config && config->contains("folder_path")) {
                    const Json &stored = (*config)["folder_path"];
                    const QString path = stored.is_string() ? QString::fromStdString(stored.get<std::string>()) : QString();
                    const QString name = extractFolderName(path);
                    if (name.isEmpty())
                        throw std::runtime_error(("技能文件夹路径无效: " + path).toStdString());
                    (*config)["folder_path"] = localFolderPath(name);
                    s.config = QString::fromStdString(config->dump());
                }
            }
            copies.append(s);
        }
        if (agentProxy()) {
            QList<pilot::AiEmployeeSkillEntity> next = skills;
            next.append(copies);
            skills = next;
            co_await saveSkillsViaProxy(next);
        } else {
            for (const pilot::AiEmployeeSkillEntity &s : copies)
                co_await createSkillLocal(s);
        }
        if (!*alive)
            co_return report;
        broadcastSkillToAllDevices();
        for (const pilot::GlobalSkillEntity &g : globalSkills)
            if (g.skillType == u"folder") {
                co_await syncFolderSkillFilesToDevices(g, &report);
                if (!*alive)
                    co_return report;
            }
        co_await loadSkills(employeeId);
        if (!*alive)
            co_return report;
        report.added = true;
        toast(QStringLiteral("已添加 %1 个全局技能").arg(globalSkills.size()));
    } catch (...) {
        if (*alive)
            toast(QStringLiteral("从全局技能库添加失败: ") + AILogger::errorText(std::current_exception()));
    }
    co_return report;
}

QCoro::Task<> EmployeeSkillController::syncFolderSkillFilesToDevices(pilot::GlobalSkillEntity globalSkill, EmployeeSkillAddReport *report) {
    const auto alive = _alive;
    try {
        const std::optional<Json> config = parseSkillConfig(globalSkill.config);
        if (!config)
            co_return;
        const auto stored = config->find("folder_path");
        if (stored == config->end() || !stored->is_string() || stored->get<std::string>().empty())
            co_return;
        const QString sourcePath = QString::fromStdString(stored->get<std::string>());
        const QString localPath = localFolderPath(extractFolderName(sourcePath));
        pilot::DeviceClient *client = deviceClient();
        const bool connected = client && client->connectionState() == pilot::DeviceConnectionState::connected;
        if (sourcePath != localPath) {
            try {
                if (QFileInfo(sourcePath).isDir()) {
                    std::function<int()> copy = [sourcePath, localPath] { return FolderSkillCopy::copyTree(sourcePath, localPath); };
                    const int copied = co_await onWorker<int>(std::move(copy));
                    (void)copied;
                    AILogger::info(QStringLiteral("[SkillUI] folder skill 文件已复制到本地: ") + localPath);
                } else if (connected) {
                    try {
                        const QList<pilot::LanDeviceInfo> devices = co_await DeviceManagerService::instance().getOnlineDevices();
                        for (const pilot::LanDeviceInfo &device : devices) {
                            if (device.id == client->deviceId())
                                continue;
                            try {
                                const QString fetched = co_await client->syncFolderSkillFiles(localPath, device.id, globalSkill.uuid);
                                (void)fetched;
                                AILogger::info(QStringLiteral("[SkillUI] folder skill 文件已从 ") + deviceLabel(device) + QStringLiteral(" 拉取到本地"));
                                break;
                            } catch (...) {
                                AILogger::debug(QStringLiteral("[SkillUI] 从 ") + deviceLabel(device) + QStringLiteral(" 拉取失败，尝试下一个设备: ") +
                                                AILogger::errorText(std::current_exception()));
                            }
                        }
                    } catch (...) {
                        AILogger::warning(QStringLiteral("[SkillUI] folder skill 从远端拉取失败: ") + AILogger::errorText(std::current_exception()));
                    }
                }
            } catch (...) {
                AILogger::warning(QStringLiteral("[SkillUI] folder skill 本地文件复制失败: ") + AILogger::errorText(std::current_exception()));
            }
            if (!*alive)
                co_return;
        }
        if (!connected)
            co_return;
        // The push: every other online device fetches the folder from this one.
        const QList<pilot::LanDeviceInfo> devices = co_await DeviceManagerService::instance().getOnlineDevices();
        for (const pilot::LanDeviceInfo &device : devices) {
            if (device.id == client->deviceId())
                continue;
            try {
                co_await EmployeeSkillPush::requestPull(*client, device.id, localPath, globalSkill.uuid);
                AILogger::info(QStringLiteral("[SkillUI] folder skill 文件已推送到 ") + deviceLabel(device));
            } catch (...) {
                const std::exception_ptr error = std::current_exception();
                const QString message = QStringLiteral("[SkillUI] folder skill 文件推送到 ") + deviceLabel(device) + QStringLiteral(" 失败");
                if (report)
                    report->pushFailures.insert(device.id, AILogger::errorText(error));
                LogUtil::print(message + QStringLiteral(": ") + AILogger::errorText(error));
                try {
                    fireAndForget(LogServiceImpl::getInstance(client->deviceId()).error(message, error, AILogger::kCategory));
                } catch (...) {
                }
            }
            if (!*alive)
                co_return;
        }
    } catch (...) {
        AILogger::error(QStringLiteral("[SkillUI] folder skill 文件同步失败"), std::current_exception());
    }
}

// ---- refresh

void EmployeeSkillController::subscribeSkillChanges() {
    _skillSub.cancel();
    pilot::DeviceClient *client = deviceClient();
    if (!client)
        return;
    _skillSub = pilot::SkillManager::getInstance(client->deviceId()).onSkillChanged().subscribe([this](const pilot::SkillChangeEvent &event) {
        if (event.employeeId == employeeId)
            debouncedRefresh();
    });
}

void EmployeeSkillController::debouncedRefresh() {
    const auto alive = _alive;
    _refreshTimer = _clock->startTimer(std::chrono::milliseconds(kRefreshDelayMs), false, [this, alive] {
        if (!*alive)
            return;
        fireAndForget(loadSkills(employeeId));
    });
}

void EmployeeSkillController::subscribeDeviceEvents() {
    _deviceSub.cancel();
    _deviceSub = DeviceManagerService::instance().onDeviceEvent().subscribe([this](const pilot::DeviceEvent &event) {
        if (event.type != pilot::DeviceEventType::online)
            return;
        const auto alive = _alive;
        _deviceTimer = _clock->startTimer(std::chrono::milliseconds(kDeviceOnlineDelayMs), false, [this, alive] {
            if (!*alive)
                return;
            fireAndForget(syncSkillsFromDevices());
        });
    });
}

QCoro::Task<> EmployeeSkillController::syncSkillsFromDevices() {
    pilot::DeviceClient *client = deviceClient();
    if (!client || client->connectionState() != pilot::DeviceConnectionState::connected)
        co_return;
    try {
        co_await client->syncSkillsFromDevices();
        AILogger::info(QStringLiteral("[SkillUI] 后台技能同步完成"));
    } catch (...) {
        AILogger::error(QStringLiteral("[SkillUI] 后台技能同步失败"), std::current_exception());
    }
}

} // namespace zorv
