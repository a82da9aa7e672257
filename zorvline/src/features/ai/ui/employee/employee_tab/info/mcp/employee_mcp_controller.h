#pragma once
// The "MCP" tab of the desktop employee detail: the employee's MCP servers, read from and
// written to the employee's agent through its proxy (the whole list) or, without a proxy,
// one record at a time through this device's skill manager. Entries keep their ids across
// reloads, changes run one after another, the switch writes "enabled" into the server's
// configuration, and a stdio server's command line is shown for confirmation before a test
// starts it.
#include "features/mcp/service/mcp_test_service.h"
#include "features/ai/ui/employee/employee_tab/info/mcp/mcp_server_form.h"
#include "zorv_ui/mvc_controller.h"
#include "zorvline_shared/async_mutex.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/persistence/entities/ai_employee_skill_entity.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QSet>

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

class EmployeeMcpController : public ui::MvcContextController, public ui::MvcMixin {
    Q_OBJECT
public:
    EmployeeMcpController(EmployeeInfoController *frame, QString employeeId, QObject *parent = nullptr);
    ~EmployeeMcpController() override;

    QString employeeId;
    QList<pilot::AiEmployeeSkillEntity> servers;
    bool loading = false;
    QSet<QString> testing;
    QHash<QString, McpTestResult> results;
    QSet<QString> expandedTools;
    std::function<void(const QString &)> onToast;
    // Asked with the exact command line before a stdio server is started for a test; none: refused.
    std::function<QCoro::Task<bool>(QString commandLine)> confirmCommand;
    // The agent proxy in use; none: the frame's.
    std::function<std::shared_ptr<pilot::CachedAgentProxy>()> proxyOverride;
    int completedLoads() const { return _loads; }

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;

    QCoro::Task<> loadMcpServers();
    QCoro::Task<> addMcpServer(McpServerInput input);
    QCoro::Task<> updateMcpServer(QString id, McpServerInput input);
    QCoro::Task<> deleteMcpServer(QString id);
    QCoro::Task<> toggleMcpServer(QString id, bool enabled);
    QCoro::Task<> testMcpServer(QString id);
    void toggleToolsExpanded(const QString &id);

    std::optional<pilot::AiEmployeeSkillEntity> server(const QString &id) const;
    // The entry's configuration map: a list's first element or a map; none otherwise.
    static std::optional<Json> parseMcpConfig(const std::optional<QString> &config);
    // "stdio" when absent.
    static QString transportOf(const pilot::AiEmployeeSkillEntity &entry);
    // stdio: command and arguments; otherwise the URL.
    static QString detailText(const pilot::AiEmployeeSkillEntity &entry);
    // The command line a stdio test runs, arguments quoted where needed.
    static QString commandLineOf(const Json &config);
    static pilot::McpServerConfig buildConfig(const McpServerInput &input);

private:
    std::shared_ptr<pilot::CachedAgentProxy> proxy() const;
    pilot::DeviceClient *deviceClient() const;
    QList<pilot::AiEmployeeSkillEntity> buildMcpEntities(const QList<Json> &maps);
    QList<Json> extractMcpConfigMaps(const QList<pilot::AiEmployeeSkillEntity> &list) const;
    QCoro::Task<> saveViaProxy(QList<pilot::AiEmployeeSkillEntity> list);
    // The entry in place of the one with its id: the whole list through the proxy, or the
    // record through this device's skill manager (its switch first when `switched`).
    QCoro::Task<> saveEntry(pilot::AiEmployeeSkillEntity copy, bool switched);
    // This device's skill manager; throws without a device client.
    pilot::SkillManager &localSkills() const;
    QCoro::Task<> loadLocked();
    void toast(const QString &text) const;

    QPointer<EmployeeInfoController> _frame;
    AsyncMutex _changes;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    int _loads = 0;
};

} // namespace zorv
