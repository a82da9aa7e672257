#pragma once
// The "Skills" tab of the desktop employee detail: the employee's skills other than MCP
// servers, read from and written to the employee's agent through its proxy (the whole list)
// or, without a proxy, one record at a time through this device's skill manager; folder
// skills added from a folder or a zip package, and global skills copied in with their
// folders brought to this device's skills directory and offered to the other devices.
#include "features/ai/service/skill_package/skill_package.h"
#include "zorv_ui/mvc_controller.h"
#include "zorvline_shared/broadcast.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/entity/lan_device_info.h"
#include "zorvpilot/persistence/entities/ai_employee_entity.h"
#include "zorvpilot/persistence/entities/ai_employee_skill_entity.h"
#include "zorvpilot/persistence/entities/global_skill_entity.h"
#include "zorvpilot/utils/agent_clock.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace zorv::pilot {
class CachedAgentProxy;
class DeviceClient;
class SkillManager;
} // namespace zorv::pilot

namespace zorv {

class EmployeeInfoController;

// How another device is asked to fetch a folder skill from this one (the device RPC's
// folder-skill push: the target pulls the folder from here): folder path and skill id as
// this device knows them. Tests may put their own in place.
struct EmployeeSkillPush {
    using RequestPull = std::function<QCoro::Task<>(pilot::DeviceClient &client, QString targetDeviceId, QString folderPath,
                                                    QString skillId)>;
    static RequestPull requestPull;
    static void reset();
};

// What one add from the global library reached: whether the copies were stored, and per
// other online device (by id) the error of a folder push that failed there.
struct EmployeeSkillAddReport {
    bool added = false;
    QHash<QString, QString> pushFailures;
};

// Walks a folder skill's source folder and copies its regular files below the target,
// keeping their layout; links (to files or folders) are skipped, so nothing outside the
// source is read. Blocking; throws with the first failed copy.
struct FolderSkillCopy {
    // The number of files copied.
    static int copyTree(const QString &source, const QString &target);
};

class EmployeeSkillController : public ui::MvcContextController, public ui::MvcMixin {
    Q_OBJECT
public:
    static constexpr int kRefreshDelayMs = 300;
    static constexpr int kDeviceOnlineDelayMs = 1000;

    EmployeeSkillController(EmployeeInfoController *frame, QString employeeId,
                            std::shared_ptr<pilot::AgentClock> clock = nullptr, QObject *parent = nullptr);
    ~EmployeeSkillController() override;

    QString employeeId;
    QList<pilot::AiEmployeeSkillEntity> skills;
    bool loading = false;
    std::function<void(const QString &)> onToast;
    // The agent proxy in use; none: the frame's.
    std::function<std::shared_ptr<pilot::CachedAgentProxy>()> proxyOverride;
    // The employee record in use; none: the frame's.
    std::function<std::optional<pilot::AiEmployeeEntity>()> employeeOverride;
    // The phone tab: no pull from the other devices before a load, no success toasts, and
    // only a deletion is sent to the other devices.
    bool phoneVariant = false;
    int completedLoads() const { return _loads; }

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;
    void onDispose() override;

    std::shared_ptr<pilot::CachedAgentProxy> agentProxy() const;
    // The frame's employee record, none without one.
    std::optional<pilot::AiEmployeeEntity> employee() const;

    QCoro::Task<> loadSkills(QString employeeId);
    QCoro::Task<> addFolderSkill(QString name, std::optional<QString> description, QString folderPath);
    QCoro::Task<> updateFolderSkill(QString name, std::optional<QString> description, QString folderPath, QString skillUuid);
    QCoro::Task<> deleteSkill(QString skillUuid);
    QCoro::Task<> toggleSkill(QString skillUuid, bool enabled);
    QCoro::Task<bool> validateSkillFolder(QString folderPath);
    QCoro::Task<std::optional<ExtractedSkill>> extractSkillZip(QString zipPath);
    static std::optional<Json> parseSkillConfig(const std::optional<QString> &config);

    // The chosen global skills copied to the employee, their folders handled, the list
    // reloaded; a toast either way. Never fails.
    QCoro::Task<EmployeeSkillAddReport> addSkillsFromGlobal(QList<pilot::GlobalSkillEntity> globalSkills);

    // This device's skills directory + "/" + the name ("skills/folder/" + name without one).
    QString localFolderPath(const QString &folderName) const;
    // The last non-empty segment at "/" and "\".
    static QString extractFolderName(const QString &path);
    // The live skills of a kind other than "mcp".
    static QList<pilot::AiEmployeeSkillEntity> shownSkills(const QList<pilot::AiEmployeeSkillEntity> &all);

private:
    pilot::DeviceClient *deviceClient() const;
    pilot::SkillManager &localSkills() const;
    void toast(const QString &text) const;
    QCoro::Task<> createSkillLocal(pilot::AiEmployeeSkillEntity skill);
    // A folder on this device outside the skills directory is copied into it under its name
    // (the agent looks for a folder skill there); the path to store. A folder of an employee
    // running on another device is left as it is.
    QCoro::Task<QString> folderInSkillsDir(QString folderPath);
    QCoro::Task<> saveSkillsViaProxy(QList<pilot::AiEmployeeSkillEntity> list);
    void broadcastSkillToAllDevices();
    // The record in place of the one with its uuid: the whole list through the proxy, or
    // the record (its switch when `switched`) through this device's skill manager.
    QCoro::Task<> saveChanged(pilot::AiEmployeeSkillEntity changed, bool switched);
    QCoro::Task<> syncFolderSkillFilesToDevices(pilot::GlobalSkillEntity globalSkill, EmployeeSkillAddReport *report);
    void subscribeSkillChanges();
    void subscribeDeviceEvents();
    void debouncedRefresh();
    QCoro::Task<> syncSkillsFromDevices();
    void cancelSubscriptions();

    QPointer<EmployeeInfoController> _frame;
    std::shared_ptr<pilot::AgentClock> _clock;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    std::unique_ptr<pilot::AgentTimer> _refreshTimer, _deviceTimer;
    zorv::Subscription _skillSub, _deviceSub;
    int _loads = 0;
};

} // namespace zorv
