#pragma once
// The model configuration dialog's state: the chosen platform, the form's fields, the
// open sections, and the result of the last test or save. A new configuration keeps
// one uuid for the dialog's life and "保存" is off once it saved, so a second press
// never stores a second record. The API key is never written to a log or a message.
#include "features/ai/service/entity/ai_provider_config.h"
#include "features/ai/service/ai_platform_registry.h"
#include "zorv_ui/mvc_controller.h"
#include "zorvpilot/llm/llm_cancel_token.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>

#include <optional>

namespace zorv {

class AIConfigServiceImpl;
class DesktopTextController;

class AIConfigDialogController : public ui::MvcContextController, public ui::MvcMixin {
    Q_OBJECT
public:
    static inline const QString customModelValue = QStringLiteral("__custom__");
    // The local Ollama address the custom form fills in.
    static inline const QString localOllamaUrl = QStringLiteral("http://localhost:11434");
    // Value (none: the provider's default) and label, in the selector's order.
    static const QList<QPair<std::optional<QString>, QString>> &reasoningEffortChoices();
    // The protocols of the custom platform, with their labels.
    static const QList<QPair<AIProviderType, QString>> &protocolChoices();
    // The custom platform of a protocol (the catalogue's one carries openai).
    static AIPlatformPreset customPlatform(AIProviderType type);

    static AIConfigDialogController *create();
    static AIConfigDialogController *edit(const AIConfigInfo &config);
    ~AIConfigDialogController() override;

    AIConfigServiceImpl *configService = nullptr;
    std::optional<AIConfigInfo> editingConfig;
    DesktopTextController *nameController = nullptr;
    DesktopTextController *apiKeyController = nullptr;
    DesktopTextController *baseUrlController = nullptr;
    DesktopTextController *modelController = nullptr;
    DesktopTextController *maxTokensController = nullptr;
    std::optional<QString> reasoningEffort;
    AIProviderType providerType = AIProviderType::openai;
    std::optional<AIPlatformPreset> selectedPreset;
    bool showAdvanced = false;
    bool showMorePlatforms = false;
    bool useCustomModel = false;
    bool isTesting = false;
    bool isSaving = false;
    bool saved = false; // a save succeeded: the dialog is about to close
    bool apiKeyVisible = false;
    std::optional<QString> resultMessage;
    std::optional<bool> resultSuccess;
    // Where a successful save goes (the dialog closes with true); none: nowhere.
    std::function<void()> onSaved;

    bool isCustomSelected() const { return selectedPreset && selectedPreset->isCustom; }
    // The uuid a new configuration is saved under, the same for every attempt.
    const QString &newUuid() const { return _newUuid; }

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;

    void selectPlatform(const AIPlatformPreset &preset);
    void toggleMorePlatforms();
    void toggleAdvanced();
    void toggleApiKeyVisible();
    void selectProvider(AIProviderType type);
    void selectModel(const QString &model);
    void enableCustomModel();
    void useListModel(); // "从列表选择"
    void selectReasoningEffort(const std::optional<QString> &value);

    std::optional<int> _parseMaxTokens() const;
    AIConfigInfo _buildConfigFromForm(const std::optional<QString> &nameFallback = std::nullopt) const;
    void _updateAutoName();
    QCoro::Task<> saveConfig();
    QCoro::Task<> testConnection();

private:
    AIConfigDialogController();
    void setResult(std::optional<QString> message, std::optional<bool> success);
    QString hideKey(QString text) const;
    QString _newUuid;
    // Aborts the running test's request when the dialog goes (closed while the server stalls).
    pilot::LlmCancelToken _testCancel;
};

} // namespace zorv
