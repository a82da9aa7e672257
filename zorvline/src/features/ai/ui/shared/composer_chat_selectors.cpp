/*
 * Adapts the model and project picker controllers to the selector interfaces that the chat side
 * works with. Each selector owns its controller, hands refreshes and settings down to it, and
 * passes the user's choice up through the callback set on the selector. The install function puts
 * both classes behind the selector factories, so it has to run before the selectors that should be
 * of these types are made.
 */
#include "features/ai/ui/shared/composer_chat_selectors.h"

#include "features/ai/ui/model_selector/model_selector_controller.h"
#include "features/ai/ui/project_selector/project_selector_controller.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QPointer>

namespace zorv {

ComposerChatModelSelector::ComposerChatModelSelector(const QString &employeeId, bool simplified)
    : _controller(std::make_unique<ModelSelectorController>(ModelSelectorOptions{.employeeId = employeeId, .simplified = simplified})) {
    // The controller's callback is not awaited, so the coroutine is started detached.
    _controller->onConfigChanged = [this](const AIProviderConfig &config) { fireAndForget(forward(config)); };
}

// Defined here because the header only declares the controller, and the unique_ptr needs the
// complete type to delete it.
ComposerChatModelSelector::~ComposerChatModelSelector() = default;

QCoro::Task<> ComposerChatModelSelector::forward(AIProviderConfig config) {
    if (onConfigSelected) {
        // The coroutine keeps its own copy of the callback, so replacing the member or destroying
        // the selector while it waits doesn't destroy the function being run. The config is taken
        // by value for the same reason.
        const auto callback = onConfigSelected;
        co_await callback(std::move(config));
    }
}

QCoro::Task<> ComposerChatModelSelector::refresh() {
    _controller->ensureInitialised();
    co_await _controller->refresh();
}

void ComposerChatModelSelector::refreshAgentProxy() {
    _controller->ensureInitialised();
    fireAndForget(_controller->refreshAgentProxy());
}

void ComposerChatModelSelector::setSimplified(bool simplified) {
    _controller->simplified = simplified;
    _controller->updateView();
}

ComposerChatProjectSelector::ComposerChatProjectSelector(const QString &employeeId)
    : _controller(std::make_unique<ProjectSelectorController>(ProjectSelectorOptions{.employeeId = employeeId})) {
    // Unlike the model's, this callback returns the task, so the controller can wait until the
    // choice has been handled.
    _controller->onProjectChanged = [this](std::optional<pilot::ProjectEntity> project) { return forward(std::move(project)); };
}

ComposerChatProjectSelector::~ComposerChatProjectSelector() = default;

QCoro::Task<> ComposerChatProjectSelector::forward(std::optional<pilot::ProjectEntity> project) {
    if (onProjectChanged) {
        const auto callback = onProjectChanged;
        co_await callback(std::move(project));
    }
}

QCoro::Task<> ComposerChatProjectSelector::refresh() {
    // The conversation, and this selector with its controller, may go while the load waits.
    QPointer<ProjectSelectorController> controller(_controller.get());
    co_await controller->ensureLoaded();
    // Checked again after the wait: the pointer is null if the controller was destroyed meanwhile,
    // and the refresh is then skipped.
    if (controller)
        co_await controller->refresh();
}

void ComposerChatProjectSelector::refreshAgentProxy() { fireAndForget(_controller->refreshAgentProxy()); }

void ComposerChatProjectSelector::setCompact(bool) {
    // The composer's chip is the compact look already.
}

void installComposerChatSelectors() {
    ChatSelectors::makeModelSelector = [](const QString &employeeId, bool simplified) -> std::unique_ptr<ChatModelSelector> {
        return std::make_unique<ComposerChatModelSelector>(employeeId, simplified);
    };
    ChatSelectors::makeProjectSelector = [](const QString &employeeId) -> std::unique_ptr<ChatProjectSelector> {
        return std::make_unique<ComposerChatProjectSelector>(employeeId);
    };
}

} // namespace zorv
