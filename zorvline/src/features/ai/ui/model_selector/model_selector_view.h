#pragma once
// The model selector on screen: a progress ring while loading, "未配置" without entries, else a
// trigger with the shown entry that opens the menu of every entry and "添加新配置".
#include "features/ai/service/entity/ai_provider_config.h"
#include "zorv_ui/mvc_view.h"

#include <QPointer>

namespace zorv::ui {
class PopupWindowWidget;
}

namespace zorv {

class ModelSelectorController;

class ModelSelectorView : public ui::MvcView {
    Q_OBJECT
public:
    explicit ModelSelectorView(ModelSelectorController *controller, QWidget *parent = nullptr);
    ~ModelSelectorView() override;
    ModelSelectorController *selectorController() const;

    // The icon of a provider type ("sparkles", "brain", "monitor", "chart-no-axes-combined").
    static QString providerIcon(AIProviderType type);
    // "OpenAI", "Anthropic", "Ollama", "DeepSeek".
    static QString providerDisplayName(AIProviderType type);
    // The subtitle of a menu row: the provider's name, " - " and the model, or "未指定".
    static QString rowSubtitle(const AIConfigInfo &entry);

    // What shows now: "loading", "empty" or "menu".
    QString shownState() const;
    QWidget *trigger() const { return _trigger; }
    // The open menu's card, null when closed.
    QWidget *menuCard() const;
    void openMenu();
    void closeMenu();
    // The menu's card for the entries as they are (the menu shows it above the trigger).
    QWidget *buildMenuCard();

protected:
    void build() override;

private:

    QPointer<QWidget> _content;
    QPointer<QWidget> _trigger;
    QPointer<ui::PopupWindowWidget> _menu;
    QPointer<QWidget> _menuCard;
    QString _state;
    // The chip had the keyboard when a load's ring took its place.
    bool _focusPending = false;
};

} // namespace zorv
