#pragma once
// The AI team page's state: the shown tab, the sidebar and its folded
// sections, the tab controllers and split controllers, and the snapshot of the
// open conversation that decides when the page rebuilds. It keeps the open
// conversation's id in the current history entry so that going back reopens it.
#include "features/ai/service/chat/chat_window_status.h"
#include "zorv_ui/mvc_controller.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>
#include <optional>

namespace zorv::ui {
class SplitLayoutController;
}

namespace zorv {

class DesktopAiEmployeeController;
class DesktopTextController;
class EmployeeListController;
class MessageTabController;

// The employees, skills and projects tabs and the sidebar's employee section, given by
// their own screens. An empty slot shows nothing and logs one line.
struct DesktopAiEmployeeSlots {
    std::function<QWidget *(DesktopAiEmployeeController &page)> employeeSection;
    std::function<QWidget *(DesktopAiEmployeeController &page)> employeesTab;
    std::function<QWidget *(DesktopAiEmployeeController &page)> skillsTab;
    std::function<QWidget *(DesktopAiEmployeeController &page)> projectsTab;
    std::function<void(DesktopAiEmployeeController &page, const QString &keyword)> searchSkills;
    std::function<void(DesktopAiEmployeeController &page, const QString &keyword)> searchProjects;
    std::function<void(DesktopAiEmployeeController &page, const QString &skillId)> selectSkill;
    // The employee tab's selection of an employee (its details and send-message button).
    std::function<void(DesktopAiEmployeeController &page, const QString &employeeId)> selectEmployee;
    static DesktopAiEmployeeSlots &instance();
    // Logs "[AI 团队] <name> 尚未接入" once per name.
    static void reportEmpty(const char *name);
};

class DesktopAiEmployeeController : public ui::MvcContextController, public ui::MvcMixin {
    Q_OBJECT
public:
    explicit DesktopAiEmployeeController(QObject *parent = nullptr);
    ~DesktopAiEmployeeController() override;

    int currentTab = 0;
    bool isLeftPanelCollapsed = false;
    bool isPinnedSectionCollapsed = false;
    bool isSessionSectionCollapsed = false;
    bool isEmployeeSectionCollapsed = false;
    std::optional<QString> lastSessionId;
    int lastPendingFileCount = 0;
    std::optional<ChatWindowStatus> lastWindowStatus;
    bool lastIsSending = false;
    bool lastPanelOpen = false;
    bool isRestoringRoute = false;

    MessageTabController *messageTabController() const { return _messageTab; }
    EmployeeListController *employeeListController() const { return _employeeList; }
    ui::SplitLayoutController *mainSplitController() const { return _mainSplit; }
    ui::SplitLayoutController *projectSplitController() const { return _projectSplit; }
    ui::SplitLayoutController *skillSplitController() const { return _skillSplit; }
    DesktopTextController *employeeSearchController() const { return _employeeSearch; }
    DesktopTextController *skillSearchController() const { return _skillSearch; }
    DesktopTextController *projectSearchController() const { return _projectSearch; }
    // "会话", "员工", "技能", "项目" (any other tab: "项目").
    static QString tabName(int tab);
    // How often the page was asked to rebuild (for tests).
    int rebuilds() const { return _rebuilds; }

    void switchTab(int tab);
    void toggleLeftPanel();
    void togglePinnedSessionSection();
    void toggleSessionSection();
    void toggleEmployeeSection();
    void searchSidebar(const QString &text);
    void clearSidebarSearch() { searchSidebar(QString()); }
    QCoro::Task<> sendMessageToEmployee(QString employeeId);
    QCoro::Task<> restoreRouteState(QString sessionId);
    void selectSession(const QString &sessionId);
    void selectEmployee(const QString &employeeId);

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;
    void onDispose() override;

private:
    bool ensureManagementSplitVisible(int tab);
    void bindChildListeners();
    void onMessageTabChanged();
    void rebuild();

    MessageTabController *_messageTab;
    EmployeeListController *_employeeList;
    ui::SplitLayoutController *_mainSplit, *_projectSplit, *_skillSplit;
    DesktopTextController *_employeeSearch, *_skillSearch, *_projectSearch;
    int _rebuilds = 0;
    // The chat controller shown at the last rebuild: a new one (the same conversation chosen
    // again) makes a new chat view.
    QPointer<QObject> _lastChat;
};

} // namespace zorv
