/*
 * Holds one selected tab and fans user actions out to the child controllers, asking the view to
 * update after a state change. Actions from the sidebar or a route change the tab here and are
 * passed on to the message tab, whose change notifications come back through a listener. That
 * listener compares a snapshot with the last one, so notifications that alter nothing shown cause
 * no rebuild. When another controller instance replaces this one, it adopts the old one's children
 * and state and must then attach its listener anew.
 */
#include "features/ai/desktop/employee/desktop_ai_employee_controller.h"
#include "moc_desktop_ai_employee_controller.cpp"

#include "core/navigation/navigation_helper.h"
#include "features/ai/ui/employee_list/employee_list_controller.h"
#include "features/ai/ui/session_list/session_list_controller.h"
#include "features/ai/desktop/employee/message_tab/detail_panel/detail_panel_controller.h"
#include "features/ai/desktop/employee/message_tab/message_tab_controller.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "zorv_ui/split_layout.h"
#include "zorvline_shared/log_util.h"

#include <QSet>

namespace zorv {

DesktopAiEmployeeSlots &DesktopAiEmployeeSlots::instance() {
    static DesktopAiEmployeeSlots slots;
    return slots;
}

// The static set lives as long as the process, so a name is logged once across all pages, not once
// per controller.
void DesktopAiEmployeeSlots::reportEmpty(const char *name) {
    static QSet<QString> reported;
    const QString key = QString::fromLatin1(name);
    if (reported.contains(key))
        return;
    reported.insert(key);
    LogUtil::print(QStringLiteral("[AI 团队] ") + key + QStringLiteral(" 尚未接入"));
}

// The children are parented to this controller, which deletes them with itself unless onReplace
// has moved them to a successor first.
DesktopAiEmployeeController::DesktopAiEmployeeController(QObject *parent)
    : ui::MvcContextController(parent), _messageTab(new MessageTabController(this)),
      _employeeList(new EmployeeListController({}, this)), _mainSplit(new ui::SplitLayoutController(this)),
      _projectSplit(new ui::SplitLayoutController(this)), _skillSplit(new ui::SplitLayoutController(this)),
      _employeeSearch(new DesktopTextController(this)), _skillSearch(new DesktopTextController(this)),
      _projectSearch(new DesktopTextController(this)) {}

DesktopAiEmployeeController::~DesktopAiEmployeeController() = default;

QString DesktopAiEmployeeController::tabName(int tab) {
    switch (tab) {
    case 0: return QStringLiteral("会话");
    case 1: return QStringLiteral("员工");
    case 2: return QStringLiteral("技能");
    default: return QStringLiteral("项目");
    }
}

void DesktopAiEmployeeController::rebuild() {
    ++_rebuilds;
    updateView();
}

// Returns true only when it has reopened a closed split. Tab 2 with position 0 becomes 320 and
// gives true; position 250 stays as it is and gives false, as do tabs 0 and 1, which have no split
// here.
bool DesktopAiEmployeeController::ensureManagementSplitVisible(int tab) {
    ui::SplitLayoutController *split = tab == 2 ? _skillSplit : tab == 3 ? _projectSplit : nullptr;
    if (!split || split->position > 0)
        return false;
    split->position = 320;
    split->lastSize = 320;
    return true;
}

void DesktopAiEmployeeController::switchTab(int tab) {
    if (tab == currentTab) {
        // Choosing the current tab again can still bring back its closed split, and only then is a
        // rebuild needed.
        if (ensureManagementSplitVisible(tab))
            rebuild();
        return;
    }
    currentTab = tab;
    // The result can be ignored, since the tab change rebuilds in any case.
    ensureManagementSplitVisible(tab);
    rebuild();
}

void DesktopAiEmployeeController::toggleLeftPanel() {
    isLeftPanelCollapsed = !isLeftPanelCollapsed;
    if (isLeftPanelCollapsed)
        _mainSplit->closePrimary();
    else
        _mainSplit->showPrimary();
    rebuild();
}

void DesktopAiEmployeeController::togglePinnedSessionSection() {
    isPinnedSectionCollapsed = !isPinnedSectionCollapsed;
    rebuild();
}

void DesktopAiEmployeeController::toggleSessionSection() {
    isSessionSectionCollapsed = !isSessionSectionCollapsed;
    rebuild();
}

void DesktopAiEmployeeController::toggleEmployeeSection() {
    isEmployeeSectionCollapsed = !isEmployeeSectionCollapsed;
    rebuild();
}

namespace {
// Writes only on a difference, so a field that already holds the keyword gets no needless setText.
void aiTeamSetField(DesktopTextController *field, const QString &keyword) {
    if (field->text() != keyword)
        field->setText(keyword);
}
} // namespace

// One text drives all four searches. It is trimmed once, so "  abc " reaches each of them as
// "abc", and an empty text is passed on too, which is how clearSidebarSearch works.
void DesktopAiEmployeeController::searchSidebar(const QString &text) {
    const QString keyword = text.trimmed();
    aiTeamSetField(_messageTab->sessionSearchController(), keyword);
    _messageTab->setSearchKeyword(keyword);
    aiTeamSetField(_employeeSearch, keyword);
    _employeeList->setSearchKeyword(keyword);
    _employeeList->updateView();
    auto &slots = DesktopAiEmployeeSlots::instance();
    aiTeamSetField(_skillSearch, keyword);
    // Calling an empty std::function throws, so a slot must be checked before use; the field above
    // keeps the keyword either way.
    if (slots.searchSkills)
        slots.searchSkills(*this, keyword);
    aiTeamSetField(_projectSearch, keyword);
    if (slots.searchProjects)
        slots.searchProjects(*this, keyword);
}

QCoro::Task<> DesktopAiEmployeeController::sendMessageToEmployee(QString employeeId) {
    // Set directly instead of through switchTab, which would not rebuild if tab 0 were already
    // current.
    currentTab = 0;
    rebuild();
    auto sending = _messageTab->sendMessageFromContact(employeeId);
    co_await std::move(sending);
}

// The id is taken by value because a coroutine may outlive its caller's string across a
// suspension. A blank id leaves the page untouched.
QCoro::Task<> DesktopAiEmployeeController::restoreRouteState(QString sessionId) {
    const QString id = sessionId.trimmed();
    if (id.isEmpty())
        co_return;
    SessionListController *list = _messageTab->sessionListController();
    // The conversation is already selected, so showing its tab is enough and no load or new
    // selection is made.
    if (list->selectedSessionId() == id) {
        switchTab(0);
        co_return;
    }
    bool known = false;
    for (const ChatSessionPtr &s : list->sessions())
        if (s->id == id) {
            known = true;
            break;
        }
    // Taken before the await, since this controller can be destroyed while the list is loading.
    QPointer<DesktopAiEmployeeController> self(this);
    if (!known) {
        auto loading = list->loadData();
        co_await std::move(loading);
        // After the suspension no member may be touched until this check has passed.
        if (!self)
            co_return;
    }
    // While this is set, onMessageTabChanged does not write the session id back to the route's
    // parameters.
    isRestoringRoute = true;
    currentTab = 0;
    try {
        _messageTab->selectSession(id);
    } catch (...) {
        // The flag has to be cleared on failure as well, or later selections would no longer reach
        // the history entry.
        isRestoringRoute = false;
        throw;
    }
    isRestoringRoute = false;
    rebuild();
}

void DesktopAiEmployeeController::selectSession(const QString &sessionId) {
    switchTab(0);
    _messageTab->selectSession(sessionId);
}

void DesktopAiEmployeeController::selectEmployee(const QString &employeeId) {
    switchTab(1);
    auto &slots = DesktopAiEmployeeSlots::instance();
    if (slots.selectEmployee)
        slots.selectEmployee(*this, employeeId);
    else
        DesktopAiEmployeeSlots::reportEmpty("selectEmployee");
}

// Clearing first keeps a repeated call from registering a second listener. It binds to the current
// _messageTab, so it must run again whenever that pointer changes.
void DesktopAiEmployeeController::bindChildListeners() {
    clearListen();
    QPointer<DesktopAiEmployeeController> self(this);
    listen(_messageTab, [self] {
        if (self)
            self->onMessageTabChanged();
    });
}

void DesktopAiEmployeeController::onMessageTabChanged() {
    const MessageTabChatSnapshot chat = _messageTab->chatSnapshot();
    const bool panelOpen = _messageTab->detailPanelController()->isPanelOpen;
    // This must run before lastSessionId is overwritten below, as the comparison is what detects a
    // new conversation. With no session open the parameters stay as they are.
    if (!isRestoringRoute && chat.sessionId && chat.sessionId != lastSessionId)
        NavigationHelper::updateCurrentParams({{QStringLiteral("sessionId"), *chat.sessionId}});
    QObject *chatController = _messageTab->chatViewController();
    // If the pending file count goes from 0 to 1, the page rebuilds; a second notification with 1
    // and all else equal returns here. The chat controller is compared by identity.
    if (chat.sessionId == lastSessionId && chat.pendingFileCount == lastPendingFileCount &&
        chat.windowStatus == lastWindowStatus && chat.isSending == lastIsSending && panelOpen == lastPanelOpen &&
        chatController == _lastChat.data())
        return;
    _lastChat = chatController;
    lastSessionId = chat.sessionId;
    lastPendingFileCount = chat.pendingFileCount;
    lastWindowStatus = chat.windowStatus;
    lastIsSending = chat.isSending;
    lastPanelOpen = panelOpen;
    rebuild();
}

void DesktopAiEmployeeController::onInit(QWidget *, ui::MvcView *) { bindChildListeners(); }

// A null previous controller or one of another type leaves the fresh children and default state in
// place.
void DesktopAiEmployeeController::onReplace(QWidget *, ui::MvcController *previous) {
    auto *old = dynamic_cast<DesktopAiEmployeeController *>(previous);
    if (!old)
        return;
    currentTab = old->currentTab;
    isLeftPanelCollapsed = old->isLeftPanelCollapsed;
    isPinnedSectionCollapsed = old->isPinnedSectionCollapsed;
    isSessionSectionCollapsed = old->isSessionSectionCollapsed;
    isEmployeeSectionCollapsed = old->isEmployeeSectionCollapsed;
    lastSessionId = old->lastSessionId;
    lastPendingFileCount = old->lastPendingFileCount;
    lastWindowStatus = old->lastWindowStatus;
    lastIsSending = old->lastIsSending;
    lastPanelOpen = old->lastPanelOpen;
    isRestoringRoute = old->isRestoringRoute;
    // The old controller's children come over; this controller's own fresh ones go.
    auto take = [this](auto *&mine, auto *theirs) {
        // Without this check, an identical pointer would be deleted and then used.
        if (mine == theirs)
            return;
        delete mine;
        mine = theirs;
        // Reparenting moves ownership here; otherwise the old controller would delete the adopted
        // child along with itself.
        mine->setParent(this);
    };
    take(_messageTab, old->_messageTab);
    take(_employeeList, old->_employeeList);
    take(_mainSplit, old->_mainSplit);
    take(_projectSplit, old->_projectSplit);
    take(_skillSplit, old->_skillSplit);
    take(_employeeSearch, old->_employeeSearch);
    take(_skillSearch, old->_skillSearch);
    take(_projectSearch, old->_projectSearch);
    // The adopted message tab lives on, so the old controller has to stop listening to it. Its own
    // deletion is deferred to the event loop.
    old->clearListen();
    old->deleteLater();
    // Has to follow the takeover, so that the listener is attached to the adopted message tab and
    // not to the deleted one.
    bindChildListeners();
    rebuild();
}

void DesktopAiEmployeeController::onDispose() {
    clearListen();
    ui::MvcContextController::onDispose();
}

} // namespace zorv
