#pragma once
// The "AI" page: two tabs, "AI配置" (the space's model configurations as cards) and
// "MCP配置" (the program's MCP endpoint). Every visit starts from fresh tab and list
// controllers and loads the list again.
#include "features/ai/service/entity/ai_provider_config.h"
#include "zorv_ui/mvc_controller.h"
#include "zorv_ui/mvc_view.h"

#include <QPointer>
#include <QString>

#include <optional>

namespace zorv {

class AIConfigController;
class DesktopButton;
class DesktopText;
class MCPConfigController;
class SettingsPanel;
class SettingsTabController;
class SettingsTabs;

class AISettingsController : public ui::MvcContextController, public ui::MvcMixin {
    Q_OBJECT
public:
    explicit AISettingsController(QObject *parent = nullptr);

    SettingsTabController *tabController = nullptr;
    AIConfigController *aiConfigController = nullptr;
    MCPConfigController *mcpConfigController = nullptr;

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;
};

// One configuration's card: platform tile, name, model, limits, address, and test, current and delete.
class AIConfigCard : public QWidget {
    Q_OBJECT
public:
    AIConfigCard(AIConfigController *controller, AIConfigInfo config, QWidget *context, QWidget *parent = nullptr);
    const AIConfigInfo &config() const { return _config; }
    SettingsPanel *panel() const { return _panel; }
    DesktopButton *testButton() const { return _test; }
    DesktopButton *currentButton() const { return _current; }
    DesktopButton *deleteButton() const { return _delete; }
    QWidget *editArea() const { return _editArea; }
    // The texts of the card's lines: name, "label - model", the limit and the address when shown.
    QStringList lineTexts() const;
    bool hasCurrentBadge() const { return _badge != nullptr; }
    QColor tileColor() const { return _tileColor; }
    QString providerLabel() const { return _label; }
    void setTesting(bool testing);

private:
    AIConfigInfo _config;
    SettingsPanel *_panel = nullptr;
    DesktopButton *_test = nullptr;
    DesktopButton *_current = nullptr;
    DesktopButton *_delete = nullptr;
    QWidget *_editArea = nullptr;
    QWidget *_badge = nullptr;
    QList<DesktopText *> _lines;
    QColor _tileColor;
    QString _label;
};

class AIConfigView : public ui::MvcView {
    Q_OBJECT
public:
    AIConfigView(AIConfigController *controller, QWidget *pageContext, QWidget *parent = nullptr);
    QList<AIConfigCard *> cards() const;
    AIConfigCard *card(const QString &uuid) const;
    DesktopText *subtitle() const { return _subtitle; }
    DesktopButton *createButton() const { return _create; }
    // "loading", "empty" or "list".
    const QString &state() const { return _state; }
    // The provider label and colour of a provider type when no preset matches.
    static QString providerLabel(AIProviderType type);
    static QColor providerColor(AIProviderType type);

protected:
    void build() override;

private:
    QPointer<QWidget> _pageContext;
    QWidget *_body = nullptr;
    DesktopText *_subtitle = nullptr;
    DesktopButton *_create = nullptr;
    QString _state;
    QList<AIConfigInfo> _shown;
    std::optional<QString> _shownNotice;
    QSet<QString> _shownTesting;
};

class AISettingsView : public ui::MvcView {
    Q_OBJECT
public:
    explicit AISettingsView(AISettingsController *controller, QWidget *parent = nullptr);
    SettingsTabs *tabs() const { return _tabs; }
    AIConfigView *configView() const { return _configView; }
    QWidget *mcpView() const { return _mcpView; }

protected:
    void build() override;

private:
    SettingsTabs *_tabs = nullptr;
    AIConfigView *_configView = nullptr;
    QWidget *_mcpView = nullptr;
    QWidget *_stackHost = nullptr;
};

} // namespace zorv
