#pragma once
// One AI employee's own tool permission rules, a whitelist and a blacklist grouped
// by permission kind, stored as one JSON text in the employee record of the
// agent database and sent to the user's other devices. Every change is applied
// to a fresh read of the record, so rules the agent remembered and fields other
// tabs saved meanwhile stay; an edit is one save.
#include "features/ai/service/entity/permission_request.h"
#include "zorv_ui/mvc_controller.h"
#include "zorvline_shared/async_mutex.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/moment.h"
#include "zorvpilot/persistence/entities/ai_employee_entity.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zorv {

enum class PermissionRuleMode { exact, regex, all };
QString permissionRuleModeName(PermissionRuleMode mode);
QString toString(PermissionRuleMode mode);
QString permissionRuleModeLabel(PermissionRuleMode mode);
QString permissionRuleModeDescription(PermissionRuleMode mode);
// Any other name gives regex.
PermissionRuleMode permissionRuleModeFromString(const QString &name);

struct EmployeePermissionRule {
    QString tool;
    std::optional<QString> arg;
    QString pattern;
    PermissionRuleMode mode = PermissionRuleMode::regex;
    std::optional<Moment> createTime;

    // Fails without "tool" or with a value of the wrong kind.
    static EmployeePermissionRule fromJson(const Json &map);
    Json toJson() const;
    bool sameFields(const EmployeePermissionRule &other) const;
};

using EmployeeRulePtr = std::shared_ptr<const EmployeePermissionRule>;

// How a saved employee reaches the other devices: through the current space's device client.
struct EmployeeDeviceSync {
    static std::function<QCoro::Task<>(QString employeeUuid)> broadcastEmployeeToAllDevices;
    static std::function<QCoro::Task<>(QString employeeId, QString deviceId)> syncEmployeeToDevice;
    static std::function<QCoro::Task<std::optional<pilot::AiEmployeeEntity>>(QString employeeId)> syncEmployeeFromDevice;
};

// Whose employee record the phone twin shows: the phone's employee information controller.
class EmployeeRecordOwner {
public:
    virtual ~EmployeeRecordOwner() = default;
    virtual QString ownerEmployeeId() const = 0;
    virtual std::optional<pilot::AiEmployeeEntity> ownerEmployee() const = 0;
};

class EmployeePermissionController : public ui::MvcController {
    Q_OBJECT
public:
    explicit EmployeePermissionController(QString employeeId, QObject *parent = nullptr);

    QString employeeId() const { return heldEmployeeId(); }
    std::optional<pilot::AiEmployeeEntity> employee() const { return heldEmployee(); }
    // Shows a record without loading or storing it first (screenshot pages).
    void showRecord(pilot::AiEmployeeEntity employee);
    std::function<void(const pilot::AiEmployeeEntity &)> onEmployeeUpdated;
    // Failures of a change show here ("操作失败: " + error).
    std::function<void(const QString &text)> onToast;

    QCoro::Task<> refreshData();
    // Rebuilds both lists from the held record.
    void loadPermissions();
    QList<EmployeeRulePtr> whitelist() const { return _whitelist; }
    QList<EmployeeRulePtr> blacklist() const { return _blacklist; }
    QList<EmployeeRulePtr> getWhitelistRules(GlobalPermissionType kind) const;
    QList<EmployeeRulePtr> getBlacklistRules(GlobalPermissionType kind) const;
    bool isPermissionExpanded(const QString &code) const { return _expanded.contains(code); }
    void togglePermissionExpanded(const QString &code);
    static std::optional<QString> getArgKey(GlobalPermissionType kind);

    QCoro::Task<> addWhitelistRule(EmployeePermissionRule rule);
    QCoro::Task<> addBlacklistRule(EmployeePermissionRule rule);
    QCoro::Task<> removeWhitelistRule(EmployeeRulePtr rule);
    QCoro::Task<> removeBlacklistRule(EmployeeRulePtr rule);
    // An edit: the old rule out, the new one last, in one save.
    QCoro::Task<> replaceWhitelistRule(EmployeeRulePtr old, EmployeePermissionRule rule);
    QCoro::Task<> replaceBlacklistRule(EmployeeRulePtr old, EmployeePermissionRule rule);
    QCoro::Task<> clearAll();
    QCoro::Task<> allowAll();

    // The stored form of two lists: {"whitelist": [...], "blacklist": [...]}.
    static QString encode(const QList<EmployeeRulePtr> &whitelist, const QList<EmployeeRulePtr> &blacklist);

    // The first display of the page loads the employee.
    void onInitState(QWidget *context, ui::MvcView *view) override;
    // Takes over the state of the controller it replaces.
    void onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) override;

protected:
    virtual QString heldEmployeeId() const { return _employeeId; }
    virtual std::optional<pilot::AiEmployeeEntity> heldEmployee() const { return _employee; }
    virtual void takeSaved(const pilot::AiEmployeeEntity &saved) { _employee = saved; }
    // After a failed save: show what is stored.
    virtual QCoro::Task<> reloadAfterFailure();
    void takeListsOf(const EmployeePermissionController &other);

private:
    struct Lists {
        QList<EmployeeRulePtr> whitelist;
        QList<EmployeeRulePtr> blacklist;
    };
    using Change = std::function<void(Lists &lists, const Lists &held)>;
    // Applies the change to the held lists at once, then to a fresh read, and saves.
    QCoro::Task<> change(Change apply);
    QCoro::Task<> loadEmployeeInfo();
    static Lists decode(const std::optional<QString> &text, bool *failed = nullptr);

    QString _employeeId;
    std::optional<pilot::AiEmployeeEntity> _employee;
    QList<EmployeeRulePtr> _whitelist;
    QList<EmployeeRulePtr> _blacklist;
    QSet<QString> _expanded;
    AsyncMutex _saving;
};

} // namespace zorv
