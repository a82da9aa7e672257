/*
 * Joins the session list, the current chat, the detail panel and the split layout of the
 * conversations tab. selectSession is the centre: it replaces the chat and binds the detail panel
 * to the new conversation's employee, and sendMessageFromContact ends in it too. The chat is
 * reached through the functions in MessageTabChatSlots, which are tested before use because
 * calling an empty std::function throws. Coroutines check a guarded pointer after each wait, since
 * the controller may be gone by then.
 */
#include "view/desktop/ai/employee/message_tab/message_tab_controller.h"

#include "service/ai/ai_logger.h"
#include "view/common/ai/session_list/session_list_controller.h"
#include "view/desktop/ai/employee/message_tab/detail_panel/detail_panel_controller.h"
#include "widgets/desktop/desktop_sidebar_controls.h"
#include "zorv_ui/split_layout.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"

namespace zorv {

// One set of slots for the whole process, created on first use.
MessageTabChatSlots &MessageTabChatSlots::instance() {
    static MessageTabChatSlots slots;
    return slots;
}

MessageTabController::MessageTabController(QObject *parent)
    : ui::MvcContextController(parent), _sessionList(new SessionListController({}, this)),
      _sessionSearch(new DesktopTextController(this)), _detailPanel(new DetailPanelController(this)),
      _split(new ui::SplitLayoutController(this)) {}

MessageTabController::~MessageTabController() = default;

// Gives an empty snapshot while no chat is open or the slot is unset, so callers need no check of
// their own.
MessageTabChatSnapshot MessageTabController::chatSnapshot() const {
    auto &slots = MessageTabChatSlots::instance();
    if (!_chat || !slots.snapshot)
        return {};
    return slots.snapshot(_chat);
}

std::shared_ptr<pilot::CachedAgentProxy> MessageTabController::chatAgentProxy() const {
    auto &slots = MessageTabChatSlots::instance();
    if (!_chat || !slots.agentProxy)
        return nullptr;
    return slots.agentProxy(_chat);
}

// Switches the tab to another conversation. The order matters: the old employee is compared before
// the panel gets the new one, the old chat goes before the new one is made, and the panel is bound
// last. An unknown id is logged and leaves the current chat and panel as they were, though the
// list has already taken the selection. Exceptions are logged here and do not reach the caller.
void MessageTabController::selectSession(const QString &sessionId) {
    try {
        _sessionList->setSelectedSessionId(sessionId);
        _sessionList->updateView();
        const ChatSessionPtr session = _sessionList->selectedSession();
        if (!session) {
            Json extra = Json::object();
            extra["sessionId"] = sessionId;
            AILogger::warning(QStringLiteral("会话不存在"), extra);
            return;
        }
        std::optional<QString> employeeId;
        // The employee id counts only when it is text. Without it no chat is created, and the
        // panel ends up with no proxy and no employee.
        const auto it = session->metadata.find("employeeId");
        if (it != session->metadata.end() && it->is_string())
            employeeId = QString::fromStdString(it->get<std::string>());
        if (employeeId)
            _sessionList->markSessionAsRead(*employeeId);
        // Tabs survive a change between two conversations of the same employee and are dropped
        // when the employee differs. This has to run while the panel still holds the previous id.
        if (employeeId && employeeId != _detailPanel->employeeId)
            _detailPanel->clearAllControllers();
        if (_chat) {
            // The listener goes first, so the outgoing chat can no longer trigger updates of this
            // controller while it waits for deletion.
            _chat->removeListener(_chatListener);
            // The old chat view disposes it when it goes; it is freed after that.
            _chat->deleteLater();
            _chat = nullptr;
        }
        if (employeeId) {
            auto &slots = MessageTabChatSlots::instance();
            if (slots.create) {
                _chat = slots.create(*employeeId, sessionId, this);
                ++_chatsCreated;
                listenToChat();
            } else {
                LogUtil::print(QStringLiteral("[MessageTab] 会话视图尚未接入: sessionId=") + sessionId);
            }
        }
        // chatAgentProxy reads _chat, so this must follow the creation of the new chat.
        _detailPanel->agentProxy = chatAgentProxy();
        _detailPanel->employeeId = employeeId;
        // Subscribes after employeeId is set, so the filter works with the new employee from the
        // first event. This also restores the subscription that clearAllControllers may have
        // cancelled.
        _detailPanel->subscribeAgentEvents();
        updateView();
    } catch (...) {
        AILogger::error(QStringLiteral("选中会话失败"), std::current_exception());
    }
}

void MessageTabController::listenToChat() {
    QPointer<MessageTabController> self(this);
    // The returned handle is kept because selectSession needs it to detach from this chat later.
    _chatListener = _chat->addListener([self] {
        if (self)
            self->updateView(); // passed on to the page
    });
}

// Opens the employee's first conversation in the filtered list, or creates one when there is none.
// The employee filter is set only for this lookup.
QCoro::Task<> MessageTabController::sendMessageFromContact(QString employeeId) {
    QPointer<MessageTabController> self(this);
    SessionListController *list = _sessionList;
    try {
        list->setEmployeeFilter(employeeId);
        std::optional<QString> sessionId;
        const QList<ChatSessionPtr> sessions = list->filteredSessions();
        if (!sessions.isEmpty()) {
            sessionId = sessions.first()->id;
        } else {
            auto creating = list->createSession(employeeId);
            sessionId = co_await std::move(creating);
            // The list was created with this controller as its parent, so once the controller is
            // gone the list must not be touched either.
            if (!self)
                co_return;
            if (!sessionId)
                AILogger::error(QStringLiteral("创建会话失败"));
        }
        if (sessionId)
            selectSession(*sessionId);
    } catch (...) {
        AILogger::error(QStringLiteral("从通讯录发消息失败"), std::current_exception());
    }
    // Runs after success and after a caught exception, so a failure does not leave the list
    // narrowed to one employee.
    if (self)
        list->clearEmployeeFilter();
}

QCoro::Task<> MessageTabController::clearCurrentSession() {
    QPointer<MessageTabController> self(this);
    try {
        auto &slots = MessageTabChatSlots::instance();
        if (_chat && slots.clearCurrentSession) {
            auto clearing = slots.clearCurrentSession(_chat);
            co_await std::move(clearing);
            if (!self)
                co_return;
        }
        // The list is reloaded even when there was no chat to clear.
        auto loading = _sessionList->loadData();
        co_await std::move(loading);
        if (self)
            updateView();
    } catch (...) {
        AILogger::error(QStringLiteral("清空会话失败"), std::current_exception());
    }
}

void MessageTabController::setSearchKeyword(const QString &keyword) { _sessionList->setSearchKeyword(keyword); }

void MessageTabController::togglePanel() {
    _split->togglePrimary();
    // The flag is read back from the split after the toggle, so it follows the real position; 0
    // means closed.
    _detailPanel->isPanelOpen = _split->position != 0;
    updateView();
}

void MessageTabController::openPane() {
    _split->openPrimary();
    _detailPanel->isPanelOpen = _split->position != 0;
    updateView();
}

// Opens the pane and reuses a to-do list tab if there is one; otherwise it adds an empty one.
QCoro::Task<> MessageTabController::openTodoPanel() {
    openPane();
    const QList<DetailTab> &tabs = _detailPanel->tabs();
    for (int i = 0; i < tabs.size(); ++i) {
        if (tabs[i].type == DetailTabType::todoList) {
            _detailPanel->switchTab(i);
            co_return;
        }
    }
    _detailPanel->openTab(DetailTab::fromTodoList());
    updateView();
}

} // namespace zorv
