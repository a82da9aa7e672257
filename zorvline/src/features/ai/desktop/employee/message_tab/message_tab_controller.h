#pragma once
// The conversations tab of the AI team page: the sidebar's conversations, the
// chat of the selected one and the detail panel beside it. It selects a
// conversation (a new chat controller each time), starts one with an
// employee, clears the open one, filters the list and opens the to-do and spec
// lists in the detail panel.
#include "features/ai/service/chat/chat_window_status.h"
#include "zorv_ui/mvc_controller.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace zorv::pilot {
class CachedAgentProxy;
}
namespace zorv::ui {
class SplitLayoutController;
}

namespace zorv {

class DesktopTextController;
class DetailPanelController;
class SessionListController;

// What the page reads of the open conversation's chat controller.
struct MessageTabChatSnapshot {
    std::optional<QString> sessionId;
    int pendingFileCount = 0;
    std::optional<ChatWindowStatus> windowStatus;
    bool isSending = false;
};

// The conversation's chat controller, given by the chat core. While `create` is empty a
// selection opens no chat (it logs one line).
struct MessageTabChatSlots {
    std::function<ui::MvcController *(const QString &employeeId, const QString &sessionId, QObject *parent)> create;
    std::function<MessageTabChatSnapshot(ui::MvcController *chat)> snapshot;
    std::function<std::shared_ptr<pilot::CachedAgentProxy>(ui::MvcController *chat)> agentProxy;
    // Interrupts the agent and clears the conversation on its device and here.
    std::function<QCoro::Task<>(ui::MvcController *chat)> clearCurrentSession;
    static MessageTabChatSlots &instance();
    // The desktop chat controller of the chat core (the default).
    static MessageTabChatSlots desktopChat();
};

class MessageTabController : public ui::MvcContextController, public ui::MvcMixin {
    Q_OBJECT
public:
    explicit MessageTabController(QObject *parent = nullptr);
    ~MessageTabController() override;

    SessionListController *sessionListController() const { return _sessionList; }
    // The search field text of the conversation list.
    DesktopTextController *sessionSearchController() const { return _sessionSearch; }
    ui::MvcController *chatViewController() const { return _chat; }
    DetailPanelController *detailPanelController() const { return _detailPanel; }
    ui::SplitLayoutController *splitController() const { return _split; }
    MessageTabChatSnapshot chatSnapshot() const;
    std::shared_ptr<pilot::CachedAgentProxy> chatAgentProxy() const;
    // Chat controllers made so far (each selection makes one).
    int chatControllersCreated() const { return _chatsCreated; }

    void selectSession(const QString &sessionId);
    QCoro::Task<> sendMessageFromContact(QString employeeId);
    QCoro::Task<> clearCurrentSession();
    void setSearchKeyword(const QString &keyword);
    void togglePanel();
    QCoro::Task<> openTodoPanel();
    QCoro::Task<> openSpecPanel();
    // Started without waiting: the topic or spec of a summary card opens in the detail panel.
    void openTodoDetail(const QString &topicId, const QString &title);
    void openSpecDetail(const QString &specId, const QString &title);
    QCoro::Task<> loadAndOpenTodo(QString topicId, QString title);
    QCoro::Task<> loadAndOpenSpec(QString specId, QString title);
    // Counts selections: a detail load that finishes after another selection is dropped.
    std::uint64_t selectionGeneration() const { return _selection; }
    // Takes the chat controller a selection replaces, no longer listened to: the view that
    // still shows it frees it once it goes. Without one, the controller is freed on the next
    // turn of the event loop.
    void setRetiredChatTaker(std::function<void(ui::MvcController *chat)> taker) { _retiredTaker = std::move(taker); }

private:
    void openPane();
    void listenToChat();
    SessionListController *_sessionList;
    DesktopTextController *_sessionSearch;
    DetailPanelController *_detailPanel;
    ui::SplitLayoutController *_split;
    QPointer<ui::MvcController> _chat;
    std::uint64_t _chatListener = 0;
    int _chatsCreated = 0;
    std::uint64_t _selection = 0;
    std::function<void(ui::MvcController *chat)> _retiredTaker;
};

} // namespace zorv
