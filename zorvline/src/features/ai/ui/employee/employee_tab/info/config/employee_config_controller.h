#pragma once
// The "配置" tab of the desktop employee detail: the name, description and system prompt
// saved field by field, the model configuration new sessions start with, and the device the
// employee is bound to. Every save writes the employee record, sends it to the other online
// devices (a failed send is only logged) and hands the saved record to the detail frame.
#include "features/ai/service/entity/ai_provider_config.h"
#include "zorv_ui/mvc_controller.h"
#include "zorvpilot/entity/lan_device_info.h"
#include "zorvpilot/persistence/entities/ai_employee_entity.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace zorv::pilot {
class DeviceClient;
}

namespace zorv {

class ModelSelectorController;

class EmployeeConfigController : public ui::MvcContextController, public ui::MvcMixin {
    Q_OBJECT
public:
    explicit EmployeeConfigController(QString employeeId, QObject *parent = nullptr);
    ~EmployeeConfigController() override;

    QString employeeId;
    std::optional<pilot::AiEmployeeEntity> employee;
    std::function<void(const pilot::AiEmployeeEntity &)> onEmployeeInfoUpdated;
    // A save found the employee deleted elsewhere.
    std::function<void()> onEmployeeGone;
    std::function<void(const QString &)> onToast;
    QList<pilot::LanDeviceInfo> lanDevices;
    bool isLoadingDevices = false;

    // Created on first use: simplified, for this employee, no session made.
    ModelSelectorController *modelSelectorController();
    bool hasModelSelector() const { return _selector != nullptr; }

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;
    QCoro::Task<> refreshData();
    int completedLoads() const { return _loads; }
    // The record another writer stored (none: deleted), shown without a reload of the tab.
    void followStored(std::optional<pilot::AiEmployeeEntity> stored);

    // "name", "description" or "systemPrompt", the value already trimmed.
    virtual QCoro::Task<> saveField(QString field, QString value);
    void updateModelConfig(AIConfigInfo config);
    QCoro::Task<> saveModelConfig(AIConfigInfo config);
    // The model selector's pick: the space's configuration of that provider and model, saved.
    QCoro::Task<> onModelPicked(AIProviderConfig picked);

    QCoro::Task<> loadLanDevices();
    QString getDeviceSubtitle(const QString &deviceId) const;
    virtual QCoro::Task<> bindDevice(QString deviceId);

    bool isEmployeeOnline() const;
    // "默认" unless the employee's model configuration holds a temperature.
    static QString temperatureLabel(const pilot::AiEmployeeEntity &employee);
    // The text shown as "默认模型".
    QString defaultModelLabel() const;

protected:
    // The phone tab's selector is the full one.
    bool _simplifiedSelector = true;

private:
    pilot::DeviceClient *deviceClient() const;
    QCoro::Task<> loadEmployeeAndConfigs();
    QCoro::Task<> loadEmployeeInfo();
    void toast(const QString &text) const;
    void takeSaved(const pilot::AiEmployeeEntity &saved);
    void employeeGone();
    QCoro::Task<> broadcastEmployee();
    struct StoredEmployee {
        pilot::DeviceClient *client = nullptr;
        pilot::AiEmployeeEntity employee;
    };
    // The employee as stored now, read before a save writes over it: nothing when the tab went
    // away meanwhile or the employee was deleted elsewhere (the page then shows it gone).
    QCoro::Task<std::optional<StoredEmployee>> storedEmployee();

    ModelSelectorController *_selector = nullptr;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    int _loads = 0;
};

} // namespace zorv
