/*
 * Runs the conversations tab by keeping the session list, the current chat controller and the
 * detail panel in step. A selection retires the old chat, makes a new one through the replaceable
 * slots and hands its agent proxy to the panel; the panel's to-do and spec content is then loaded
 * through that proxy. The asynchronous loads share a selection counter: each notes it at the start
 * and drops its result if the counter has moved on by the time the data arrives. Failures in the
 * selecting and loading steps are logged here, not passed to the caller.
 */
#include "features/ai/desktop/employee/message_tab/message_tab_controller.h"
#include "moc_message_tab_controller.cpp"

#include "features/ai/service/ai_logger.h"
#include "features/ai/ui/chat/chat_view_controller.h"
#include "zorvpilot/agent/client/cached_agent_proxy.h"
#include "features/ai/ui/session_list/session_list_controller.h"
#include "features/ai/desktop/employee/message_tab/detail_panel/detail_panel_controller.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "zorv_ui/split_layout.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"

namespace zorv {

MessageTabChatSlots &MessageTabChatSlots::instance() {
    // One set of slots for the whole process, filled with the desktop defaults on first use. It is
    // handed out by reference, so replacing a slot affects every MessageTabController from its
    // next call on.
    static MessageTabChatSlots slots = desktopChat();
    return slots;
}

MessageTabChatSlots MessageTabChatSlots::desktopChat() {
    MessageTabChatSlots s;
    s.create = [](const QString &employeeId, const QString &sessionId, QObject *parent) -> ui::MvcController * {
        return new desktop::ChatViewController(employeeId, sessionId, {}, parent);
    };
    // The slots receive the base controller type, so a chat of another kind fails the cast and
    // yields an empty snapshot instead of being misread.
    s.snapshot = [](ui::MvcController *c) {
        auto *chat = dynamic_cast<desktop::ChatViewController *>(c);
        if (!chat)
            return MessageTabChatSnapshot{};
        return MessageTabChatSnapshot{chat->sessionId(), int(chat->pendingFiles.size()), chat->chatWindowStatus(),
                                      chat->isSending()};
    };
    s.agentProxy = [](ui::MvcController *c) -> std::shared_ptr<pilot::CachedAgentProxy> {
        auto *chat = dynamic_cast<desktop::ChatViewController *>(c);
        return chat ? chat->agentProxy() : nullptr;
    };
    // The lambda captures nothing: the pointer is a parameter and lives in the coroutine's own
    // frame, so the suspended task does not depend on the slot object that started it.
    s.clearCurrentSession = [](ui::MvcController *c) -> QCoro::Task<> {
        if (auto *chat = dynamic_cast<desktop::ChatViewController *>(c)) {
            auto clearing = chat->clearCurrentSession();
            co_await std::move(clearing);
        }
    };
    return s;
}

MessageTabController::MessageTabController(QObject *parent)
    : ui::MvcContextController(parent), _sessionList(new SessionListController({}, this)),
      _sessionSearch(new DesktopTextController(this)), _detailPanel(new DetailPanelController(this)),
      _split(new ui::SplitLayoutController(this)) {
    // The pane's least width before it was ever laid out: a panel opened right after a
    // selection opens at it instead of staying shut.
    _split->primaryMinSize = 350;
}

MessageTabController::~MessageTabController() = default;

MessageTabChatSnapshot MessageTabController::chatSnapshot() const {
    auto &slots = MessageTabChatSlots::instance();
    // _chat is a QPointer and turns null by itself when the chat is destroyed elsewhere. The slot
    // is tested too, because calling an empty std::function throws.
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

void MessageTabController::selectSession(const QString &sessionId) {
    // Counted before anything can fail, so even a selection that finds no session invalidates
    // loads still running for the previous one.
    ++_selection;
    try {
        _sessionList->setSelectedSessionId(sessionId);
        _sessionList->updateView();
        const ChatSessionPtr session = _sessionList->selectedSession();
        // With an unknown id the method stops here: the chat and panel of the previous
        // conversation stay as they were, though the list has already been given the new id.
        if (!session) {
            Json extra = Json::object();
            extra["sessionId"] = sessionId;
            AILogger::warning(QStringLiteral("会话不存在"), extra);
            return;
        }
        // Stays empty when the metadata has no employeeId or holds something other than text; then
        // no chat is made below and the panel gets neither employee nor proxy.
        std::optional<QString> employeeId;
        const auto it = session->metadata.find("employeeId");
        if (it != session->metadata.end() && it->is_string())
            employeeId = QString::fromStdString(it->get<std::string>());
        if (employeeId)
            _sessionList->markSessionAsRead(*employeeId);
        // Has to run before the panel's employeeId is overwritten further down, since the
        // comparison needs the previous one. Two conversations of the same employee keep the
        // panel's controllers.
        if (employeeId && employeeId != _detailPanel->employeeId)
            _detailPanel->clearAllControllers();
        if (_chat) {
            // Unhooked first, so that a retired chat which lives on for a while no longer
            // refreshes this page.
            _chat->removeListener(_chatListener);
            // The old chat view disposes it when it goes; it is freed after that.
            if (_retiredTaker)
                _retiredTaker(_chat);
            else
                _chat->deleteLater();
            // Cleared by hand because the old object still exists at this point and the QPointer
            // would go on pointing to it. If no new chat is made, chatAgentProxy() then returns
            // null and not the old conversation's proxy.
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
        // Read after the new chat is in place, as the proxy comes from _chat. Proxy and employee
        // are both set before the panel is told to subscribe.
        _detailPanel->agentProxy = chatAgentProxy();
        _detailPanel->employeeId = employeeId;
        _detailPanel->subscribeAgentEvents();
        updateView();
    } catch (...) {
        AILogger::error(QStringLiteral("选中会话失败"), std::current_exception());
    }
}

void MessageTabController::listenToChat() {
    QPointer<MessageTabController> self(this);
    // The returned id is kept because selectSession needs it to remove this listener when the chat
    // is replaced.
    _chatListener = _chat->addListener([self] {
        if (self)
            self->updateView(); // passed on to the page
    });
}

// The employee id is taken by value, since a reference could dangle once the coroutine is
// suspended. The list's employee filter is borrowed to find that employee's first conversation;
// one is created only if there is none.
QCoro::Task<> MessageTabController::sendMessageFromContact(QString employeeId) {
    QPointer<MessageTabController> self(this);
    // The list is a child of this controller, so the raw pointer may be used after a wait only
    // once self has been checked.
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
    // Placed after the try block so the borrowed filter is lifted on success and on failure alike.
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
        // The list is reloaded even when no chat is open and nothing was cleared.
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
    // The flag is read back from the split after the move, so it follows the actual position: 0
    // means shut, any other value open.
    _detailPanel->isPanelOpen = _split->position != 0;
    updateView();
}

void MessageTabController::openPane() {
    _split->openPrimary();
    _detailPanel->isPanelOpen = _split->position != 0;
    updateView();
}

// Reuses an open to-do list tab if there is one. Nothing is awaited here, so no check that the
// controller still exists is needed.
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
    // openPane() refreshed the page before this tab existed, so a second refresh is needed to show
    // it.
    updateView();
}

namespace {
// The first map whose "id" is the id, else {"id": id, "title": title}.
Json messageTabFindById(const QList<Json> &maps, const QString &id, const QString &title) {
    const std::string key = id.toStdString();
    for (const Json &m : maps) {
        if (!m.is_object())
            continue;
        // Only text ids match: an entry with the number 7 as its id is not found by "7".
        const auto it = m.find("id");
        if (it != m.end() && it->is_string() && it->get<std::string>() == key)
            return m;
    }
    Json fallback = Json::object();
    fallback["id"] = id;
    fallback["title"] = title;
    return fallback;
}

// Active specs first, then completed ones, each in the order received.
QCoro::Task<Json> messageTabLoadSpecs(std::shared_ptr<pilot::CachedAgentProxy> proxy) {
    // The proxy is held by value and so stays alive across both waits. If either request throws,
    // the exception reaches the caller and no partial list is returned.
    Json all = Json::array();
    auto active = proxy->getActiveSpecs();
    const QList<Json> first = co_await std::move(active);
    auto completed = proxy->getCompletedSpecs();
    const QList<Json> second = co_await std::move(completed);
    for (const Json &m : first)
        all.push_back(m);
    for (const Json &m : second)
        all.push_back(m);
    co_return all;
}
} // namespace

QCoro::Task<> MessageTabController::openSpecPanel() {
    openPane();
    QPointer<MessageTabController> self(this);
    // If this is 4 here and the user picks another conversation during the load, _selection
    // becomes 5 and the specs are discarded.
    const std::uint64_t selection = _selection;
    const auto proxy = chatAgentProxy();
    int found = -1;
    const QList<DetailTab> &tabs = _detailPanel->tabs();
    for (int i = 0; i < tabs.size(); ++i)
        if (tabs[i].type == DetailTabType::specList) {
            found = i;
            break;
        }
    // An existing tab is shown at once with its old data and refreshed when the load ends; without
    // a proxy it simply keeps that data.
    if (found >= 0)
        _detailPanel->switchTab(found);
    if (!proxy)
        co_return;
    try {
        auto loading = messageTabLoadSpecs(proxy);
        Json specs = co_await std::move(loading);
        // Dropped when another conversation was chosen meanwhile.
        if (!self || selection != _selection)
            co_return;
        if (found < 0) {
            _detailPanel->openTab(DetailTab::fromSpecList(std::move(specs)));
            updateView();
            co_return;
        }
        // The list tab may have moved or closed meanwhile.
        const QList<DetailTab> &now = _detailPanel->tabs();
        // Searched again by type because the earlier index may be stale: if the list was at 1 and
        // tab 0 was closed during the load, it is now at 0. When the tab is gone the specs are
        // dropped.
        for (int i = 0; i < now.size(); ++i)
            if (now[i].type == DetailTabType::specList) {
                _detailPanel->updateTabData(i, std::move(specs));
                break;
            }
    } catch (...) {
        AILogger::error(found < 0 ? QStringLiteral("加载 Spec 列表失败") : QStringLiteral("刷新 Spec 列表失败"),
                        std::current_exception());
    }
}

void MessageTabController::openTodoDetail(const QString &topicId, const QString &title) {
    // The strings are copied into the coroutine's parameters, so the caller's may go away while
    // the load runs.
    fireAndForget(loadAndOpenTodo(topicId, title));
}

void MessageTabController::openSpecDetail(const QString &specId, const QString &title) {
    fireAndForget(loadAndOpenSpec(specId, title));
}

QCoro::Task<> MessageTabController::loadAndOpenTodo(QString topicId, QString title) {
    const auto proxy = chatAgentProxy();
    if (!proxy)
        co_return;
    QPointer<MessageTabController> self(this);
    const std::uint64_t selection = _selection;
    try {
        // The order decides which entry wins, as the lookup takes the first match: a topic found
        // among both the current and the completed ones is shown as current.
        QList<Json> topics;
        auto current = proxy->getCurrentTopics();
        topics += co_await std::move(current);
        auto pending = proxy->getPendingTopics();
        topics += co_await std::move(pending);
        auto completed = proxy->getCompletedTopics();
        topics += co_await std::move(completed);
        const Json topic = messageTabFindById(topics, topicId, title);
        Json tasks = Json::array();
        // Has its own try so that failing tasks do not cost the whole tab, whereas a failing topic
        // list ends in the outer catch and opens nothing.
        try {
            auto loading = proxy->getTaskItemsByTopic(topicId);
            const QList<Json> items = co_await std::move(loading);
            for (const Json &item : items)
                tasks.push_back(item);
        } catch (...) {
            tasks = Json::array(); // the tab opens with no tasks
        }
        // One check after all the waits is enough, because the steps before it use only the proxy
        // and local values.
        if (!self || selection != _selection)
            co_return;
        _detailPanel->openTab(DetailTab::fromTodoTopicWithTasks(topic, std::move(tasks)));
        updateView();
    } catch (...) {
        AILogger::error(QStringLiteral("加载 Todo 详情失败"), std::current_exception());
    }
}

QCoro::Task<> MessageTabController::loadAndOpenSpec(QString specId, QString title) {
    const auto proxy = chatAgentProxy();
    if (!proxy)
        co_return;
    QPointer<MessageTabController> self(this);
    const std::uint64_t selection = _selection;
    try {
        auto loading = messageTabLoadSpecs(proxy);
        const Json specs = co_await std::move(loading);
        if (!self || selection != _selection)
            co_return;
        QList<Json> maps;
        for (const Json &m : specs)
            maps.append(m);
        // A spec in neither list still opens a tab, carrying just the id and title given by the
        // caller.
        _detailPanel->openTab(DetailTab::fromSpec(messageTabFindById(maps, specId, title)));
        updateView();
    } catch (...) {
        AILogger::error(QStringLiteral("加载 Spec 详情失败"), std::current_exception());
    }
}

} // namespace zorv
