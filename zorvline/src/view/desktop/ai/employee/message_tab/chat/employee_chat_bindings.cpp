/*
 * Connects the employee chat to its widgets. EmployeeBubbleController forwards sending, markdown
 * viewers and decisions from a bubble to the chat controller. The two composer selectors wrap
 * widget controllers behind the chat's selector interfaces and pass their change callbacks on.
 * install() sets the factories that create those selectors, and the two lookups at the end cast a
 * chat's selector back to reach its widget controller, so they depend on these factories having
 * made it.
 */
#include "view/desktop/ai/employee/message_tab/chat/employee_chat_bindings.h"

#include "service/ai/chat/chat_controller_base.h"
#include "service/ai/chat/chat_selectors.h"
#include "widgets/ai/model_selector/model_selector_controller.h"
#include "widgets/ai/project_selector/project_selector_controller.h"
#include "widgets/ai/project_selector/work_path_dialog.h"
#include "widgets/ai/shared/markdown_content_viewer.h"
#include "zorvline_shared/fire_and_forget.h"

namespace zorv {

EmployeeBubbleController::EmployeeBubbleController(ChatControllerBase *chat) : _chat(chat) {}

ChatControllerBase *EmployeeBubbleController::chat() const { return _chat; }

QCoro::Task<> EmployeeBubbleController::sendMessage(QString text) {
    // The copy lives in the coroutine's own frame and is tested there, so the send does not read
    // the member again.
    QPointer<ChatControllerBase> chat = _chat;
    if (chat)
        co_await chat->sendMessage(std::move(text));
}

std::shared_ptr<MarkdownViewerController> EmployeeBubbleController::getOrCreateMarkdownController(const QString &key,
                                                                                                 MarkdownFactory create) {
    // With no chat there is nowhere to keep the viewer, so the caller gets a fresh one on each
    // call.
    if (!_chat)
        return create();
    // The chat keeps the state under its general type and runs the factory through this wrapper,
    // which is why the result has to be cast back.
    std::shared_ptr<ChatMarkdownState> state = _chat->getOrCreateMarkdownController(
        key, [create]() -> std::shared_ptr<ChatMarkdownState> { return create(); });
    if (auto viewer = std::dynamic_pointer_cast<MarkdownViewerController>(state))
        return viewer;
    // The state stored under this key is of another type; the new viewer is returned without being
    // stored.
    return create();
}

std::shared_ptr<MarkdownViewerController> EmployeeBubbleController::getMarkdownController(const QString &key) const {
    if (!_chat)
        return nullptr;
    // Gives null both for a missing entry and for one of another type, and creates nothing.
    return std::dynamic_pointer_cast<MarkdownViewerController>(_chat->getMarkdownController(key));
}

ChatDecisionController *EmployeeBubbleController::decisions() { return _chat.data(); }

namespace {

// The controller lives as long as the conversation's handle; deleted later, since its view
// may still be disposing it.
template <typename T>
struct ComposerOwned {
    QPointer<T> controller;
    ComposerOwned(T *made) : controller(made) {}
    ~ComposerOwned() {
        // The guard covers a controller that something else has already deleted.
        if (controller)
            controller->deleteLater();
    }
};

class ComposerModelSelector : public ChatModelSelector {
public:
    ComposerModelSelector(const QString &employeeId, bool simplified)
        : _owned(new ModelSelectorController({.employeeId = employeeId, .simplified = simplified})) {
        _owned.controller->onConfigChanged = [this](const AIProviderConfig &config) {
            // The callback is looked up when the change happens, so it may be assigned after
            // construction.
            if (onConfigSelected)
                fireAndForget(onConfigSelected(config));
        };
    }
    ModelSelectorController *controller() const { return _owned.controller; }
    QCoro::Task<> refresh() override {
        QPointer<ModelSelectorController> c = _owned.controller;
        // A controller that is not yet initialised is left alone, so a refresh this early has no
        // effect.
        if (c && c->initialised)
            co_await c->refresh();
    }
    void refreshAgentProxy() override {
        if (_owned.controller && _owned.controller->initialised)
            fireAndForget(_owned.controller->refreshAgentProxy());
    }
    void setSimplified(bool simplified) override {
        if (_owned.controller)
            _owned.controller->simplified = simplified;
    }

private:
    ComposerOwned<ModelSelectorController> _owned;
};

class ComposerProjectSelector : public ChatProjectSelector {
public:
    explicit ComposerProjectSelector(const QString &employeeId)
        : _owned(new ProjectSelectorController({.employeeId = employeeId})) {
        _owned.controller->onProjectChanged = [this](std::optional<pilot::ProjectEntity> project) -> QCoro::Task<> {
            // Both branches return a task, so the caller can await the result whether or not a
            // handler is set.
            if (onProjectChanged)
                return onProjectChanged(std::move(project));
            return []() -> QCoro::Task<> { co_return; }();
        };
    }
    ProjectSelectorController *controller() const { return _owned.controller; }
    QCoro::Task<> refresh() override {
        QPointer<ProjectSelectorController> c = _owned.controller;
        if (c && c->initialised)
            co_await c->refresh();
    }
    void refreshAgentProxy() override {
        if (_owned.controller && _owned.controller->initialised)
            fireAndForget(_owned.controller->refreshAgentProxy());
    }
    // Accepted for the interface and ignored: this selector looks the same either way.
    void setCompact(bool) override {}

private:
    ComposerOwned<ProjectSelectorController> _owned;
};

} // namespace

// Has to run before a chat creates its selectors, because the factories are plain shared slots
// that are read at that time.
void EmployeeChatBindings::install() {
    ChatSelectors::makeModelSelector = [](const QString &employeeId, bool simplified) -> std::unique_ptr<ChatModelSelector> {
        return std::make_unique<ComposerModelSelector>(employeeId, simplified);
    };
    ChatSelectors::makeProjectSelector = [](const QString &employeeId) -> std::unique_ptr<ChatProjectSelector> {
        return std::make_unique<ComposerProjectSelector>(employeeId);
    };
}

ModelSelectorController *EmployeeChatBindings::modelSelector(ChatControllerBase &chat) {
    // A selector made by a different factory fails the cast and yields null, so callers have to
    // test the result.
    auto *s = dynamic_cast<ComposerModelSelector *>(&chat.modelSelectorController());
    return s ? s->controller() : nullptr;
}

ProjectSelectorController *EmployeeChatBindings::projectSelector(ChatControllerBase &chat) {
    auto *s = dynamic_cast<ComposerProjectSelector *>(&chat.projectSelectorController());
    return s ? s->controller() : nullptr;
}

} // namespace zorv
