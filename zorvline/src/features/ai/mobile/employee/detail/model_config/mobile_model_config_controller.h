#pragma once
// The phone's page of the space's AI model configurations: the saved ones as cards, a form
// that creates or edits one from a platform preset or as a custom platform, the connection
// test of a card or of the form, deletion, and on every opening a pull of the configurations
// of the other online devices (a pulled one replaces a stored one only when it is newer).
// The cards follow changes of the configurations made elsewhere.
#include "features/ai/service/entity/ai_provider_config.h"
#include "features/ai/service/ai_platform_registry.h"
#include "zorv_ui/mvc_controller.h"
#include "zorvline_shared/json_fwd.h"

#include <QCoro/QCoroTask>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

namespace zorv {

class AIConfigServiceImpl;

class MobileModelConfigController : public ui::MvcContextController, public ui::MvcMixin {
    Q_OBJECT
public:
    static constexpr int kDeviceInfoWaitMs = 300;
    static constexpr const char *kCustomModel = "__custom__";

    explicit MobileModelConfigController(std::optional<QString> currentConfigUuid = std::nullopt, QObject *parent = nullptr);
    ~MobileModelConfigController() override;

    std::optional<QString> currentConfigUuid;
    QList<AIConfigInfo> configList;
    bool isLoadingConfigs = false;
    bool isSyncingLan = false;
    bool isEditMode = false;
    std::optional<AIConfigInfo> editingConfig;
    QSet<QString> testingConfigUuids;
    std::optional<AIPlatformPreset> selectedPlatform;
    bool showAdvanced = false;
    bool showMorePlatforms = false;
    bool isCustomModel = false;
    std::optional<QString> selectedReasoningEffort;
    QString nameField, apiKeyField, baseUrlField, modelField;
    bool showApiKey = false;
    bool isTestingForm = false;
    std::optional<QString> resultMessage;
    std::optional<bool> resultSuccess;
    bool isSaving = false;
    std::function<void(const QString &)> onToast;
    int completedLoads() const { return _loads; }
    // The count of the last pull's stored configurations.
    int lastPulled() const { return _lastPulled; }

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;

    QCoro::Task<> loadConfigs(bool syncLanConfigs = false);
    QCoro::Task<> syncLanModelConfigs();
    static std::optional<AIConfigInfo> buildRemoteConfig(const Json &map);

    void enterCreateMode();
    void enterEditMode(const AIConfigInfo &config);
    void cancelEdit();
    void selectPlatform(const AIPlatformPreset &preset);
    // The custom form's protocol chip: a new custom platform of that provider type.
    void selectProtocol(AIProviderType type);
    void toggleMorePlatforms();
    void selectModel(const QString &model);
    void enableCustomModel();
    // Back from free text to the preset's list: its default model.
    void chooseModelFromList();
    void toggleApiKeyVisibility();
    void toggleAdvanced();
    void selectReasoningEffort(std::optional<QString> value);
    static bool isModelInPreset(const std::optional<QString> &model, const AIPlatformPreset &preset);
    bool isCustomPlatform() const { return selectedPlatform && selectedPlatform->isCustom; }

    QCoro::Task<> testConfig(AIConfigInfo config);
    bool isTestingConfig(const QString &uuid) const { return testingConfigUuids.contains(uuid); }
    QCoro::Task<> testConnection();
    QCoro::Task<> saveConfig();
    AIConfigInfo buildConfigFromForm() const;
    QCoro::Task<> deleteConfig(AIConfigInfo config);

    // "默认（不设置）", "minimal" … "xhigh", with their labels; none is the first.
    static QList<std::pair<std::optional<QString>, QString>> reasoningEffortChoices();
    // "OpenAI 兼容", "Anthropic", "Ollama".
    static QList<std::pair<AIProviderType, QString>> protocolChoices();
    // Label and colour of a card whose configuration matches no preset.
    static std::pair<QString, QColor> providerLabel(AIProviderType type);
    static QString localOllamaAddress() { return QStringLiteral("http://127.0.0.1:11434"); }

private:
    void updateAutoName();
    void toast(const QString &text) const;
    AIConfigServiceImpl *service() const;
    void listenToService();
    QCoro::Task<> _followChange();
    QMetaObject::Connection _serviceChanges;
    QString _spaceId;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    int _loads = 0;
    int _lastPulled = 0;
};

} // namespace zorv
