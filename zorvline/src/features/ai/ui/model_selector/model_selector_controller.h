#pragma once
// Which model configuration a conversation uses: this device's assistant configurations, the
// assistant configurations of the user's other online devices on the LAN and the configuration
// the employee's agent runs with. A choice sets the agent's provider and tells the owner; only
// a selector without an employee marks the stored configuration selected (the store's
// selection is the assistant's model, which an employee's choice leaves alone).
#include "features/ai/service/entity/ai_provider_config.h"
#include "zorv_ui/mvc_controller.h"
#include "zorvline_shared/json_fwd.h"

#include <QList>
#include <QMetaObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zorv::pilot {
class CachedAgentProxy;
class DeviceClient;
struct ProviderConfig;
} // namespace zorv::pilot

namespace zorv {

class AIConfigServiceImpl;

struct ModelSelectorOptions {
    std::optional<QString> employeeId;
    bool simplified = false;
    bool autoCreateSession = true;
};

class ModelSelectorController : public ui::MvcContextController, public ui::MvcMixin {
    Q_OBJECT
public:
    using Options = ModelSelectorOptions;
    // Opens the settings window on a category and completes when it closes (tests replace it);
    // none: the settings window.
    static inline std::function<QCoro::Task<>(QWidget *context, QString category)> settingsOpener;

    explicit ModelSelectorController(Options options = {}, QObject *parent = nullptr);
    ~ModelSelectorController() override;

    std::optional<QString> employeeId;
    bool simplified = false;
    bool autoCreateSession = true;
    QList<AIConfigInfo> configs;
    std::optional<QString> selectedConfigUuid;
    std::function<void(const AIProviderConfig &)> onConfigChanged;
    AIConfigServiceImpl *configService = nullptr;
    pilot::DeviceClient *deviceClient = nullptr;
    std::shared_ptr<pilot::CachedAgentProxy> agentProxy;
    bool initialised = false;

    // The entry shown: the selected one, else the first, else none.
    std::optional<AIConfigInfo> selectedConfig() const;

    void onInit(QWidget *context, ui::MvcView *view) override;
    void didChangeDependencies() override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;
    void onDispose() override;

    // What the view's first mounting does, for a controller driven before any view shows it.
    void ensureInitialised();
    QCoro::Task<> loadConfigs();
    QCoro::Task<> refresh();
    QCoro::Task<> refreshAgentProxy();
    QCoro::Task<> onConfigSelected(AIConfigInfo entry);
    QCoro::Task<> openSettings(QWidget *context = nullptr);

    // Entries from the other sources (pure).
    static QString mergeKey(const AIConfigInfo &entry);
    static AIConfigInfo remoteEntry(const QString &deviceId, const QString &uuid, const Json &map);
    static AIConfigInfo agentEntry(const pilot::ProviderConfig &config);
    // The map handed to the agent for an entry.
    static Json agentProviderMap(const AIConfigInfo &entry);
    // Loads started so far; the newest one decides what shows.
    int loadGeneration() const { return _loadGeneration; }

private:
    void listenToConfigService();
    void initDeviceClient();
    QCoro::Task<> loadAgentProxy();
    QCoro::Task<std::optional<AIConfigInfo>> getAgentModelConfig();
    QCoro::Task<QList<AIConfigInfo>> mergeRemoteDeviceConfigs(QList<AIConfigInfo> local);
    void handleConfigServiceChange();

    QMetaObject::Connection _configServiceConnection;
    int _loadGeneration = 0;
};

} // namespace zorv
