#pragma once
// The composer's model and project pickers as a conversation drives them. The composer
// installs its own makers; until then each picker is the empty form, which logs one line
// per call and does nothing.
#include "features/ai/service/entity/ai_provider_config.h"
#include "zorvpilot/persistence/entities/project_entity.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zorv {

class ChatModelSelector {
public:
    virtual ~ChatModelSelector() = default;
    virtual QCoro::Task<> refresh();
    // Takes the employee's proxy again (after a load, a rebuild or a device switch).
    virtual void refreshAgentProxy();
    virtual void setSimplified(bool simplified);
    // Called after the user picked a model.
    std::function<QCoro::Task<>(AIProviderConfig)> onConfigSelected;
};

class ChatProjectSelector {
public:
    virtual ~ChatProjectSelector() = default;
    virtual QCoro::Task<> refresh();
    virtual void refreshAgentProxy();
    virtual void setCompact(bool compact);
    // Called after the user picked a project, or none.
    std::function<QCoro::Task<>(std::optional<pilot::ProjectEntity>)> onProjectChanged;
};

struct ChatSelectors {
    // Made once per conversation, on first use.
    static std::function<std::unique_ptr<ChatModelSelector>(const QString &employeeId, bool simplified)> makeModelSelector;
    static std::function<std::unique_ptr<ChatProjectSelector>(const QString &employeeId)> makeProjectSelector;
    static std::unique_ptr<ChatModelSelector> model(const QString &employeeId, bool simplified);
    static std::unique_ptr<ChatProjectSelector> project(const QString &employeeId);
};

} // namespace zorv
