#pragma once
// The conversation's model and project pickers as the composer's selector controllers: what the
// chat controller drives (refreshes, agent-proxy reloads, the choice callbacks) reaches the
// controllers the composer shows.
#include "features/ai/service/chat/chat_selectors.h"

#include <memory>

namespace zorv {

class ModelSelectorController;
class ProjectSelectorController;

class ComposerChatModelSelector : public ChatModelSelector {
public:
    ComposerChatModelSelector(const QString &employeeId, bool simplified);
    ~ComposerChatModelSelector() override;
    ModelSelectorController &controller() const { return *_controller; }
    QCoro::Task<> refresh() override;
    void refreshAgentProxy() override;
    void setSimplified(bool simplified) override;

private:
    QCoro::Task<> forward(AIProviderConfig config);
    std::unique_ptr<ModelSelectorController> _controller;
};

class ComposerChatProjectSelector : public ChatProjectSelector {
public:
    explicit ComposerChatProjectSelector(const QString &employeeId);
    ~ComposerChatProjectSelector() override;
    ProjectSelectorController &controller() const { return *_controller; }
    QCoro::Task<> refresh() override;
    void refreshAgentProxy() override;
    void setCompact(bool compact) override;

private:
    QCoro::Task<> forward(std::optional<pilot::ProjectEntity> project);
    std::unique_ptr<ProjectSelectorController> _controller;
};

// Makes every conversation's pickers these.
void installComposerChatSelectors();

} // namespace zorv
