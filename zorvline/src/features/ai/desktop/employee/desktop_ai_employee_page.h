#pragma once
// The AI team page ("/ai/employee"): the page frame with title and status bar,
// and beside the sidebar (search, "项目" and "技能", the pinned and regular
// conversations, the employees) the shown tab: a conversation beside the
// detail panel, an employee, the skills or the projects.
#include "zorv_ui/mvc_view.h"

#include <QPointer>

#include <cstdint>

namespace zorv {

class DesktopAiEmployeeController;
class DesktopButton;
class DesktopEmployeeChatStack;
class DesktopPageWrapper;
class DesktopSidebarSearchField;
class DesktopTextController;
class SessionListView;
struct RouteState;

namespace ui {
class SplitLayout;
}

class DesktopAiEmployeePage : public ui::MvcView {
    Q_OBJECT
public:
    explicit DesktopAiEmployeePage(DesktopAiEmployeeController *controller, QWidget *parent = nullptr);
    ~DesktopAiEmployeePage() override;

    DesktopAiEmployeeController *pageController() const;
    DesktopPageWrapper *wrapper() const;
    ui::SplitLayout *mainSplit() const { return _mainSplit; }
    DesktopSidebarSearchField *searchField() const { return _search; }
    SessionListView *pinnedSection() const { return _pinned; }
    SessionListView *sessionSection() const { return _regular; }
    DesktopButton *projectsButton() const { return _projects; }
    DesktopButton *skillsButton() const { return _skills; }
    // The main area's view of the shown tab.
    QWidget *mainContent() const { return _content; }
    // The open conversation's pane, null when none is shown.
    DesktopEmployeeChatStack *chatStack() const;
    QStringList breadcrumbTitles() const;

    // The builder of "/ai/employee".
    static QWidget *buildRoute(QWidget *context, const RouteState &state);
    static void registerRoutes();

protected:
    void build() override;

private:
    void buildFrame();
    QWidget *makeSidebar();
    void syncSidebar();
    QWidget *makeMainContent();
    QString contentKey() const;

    QWidget *_body = nullptr;
    ui::SplitLayout *_mainSplit = nullptr;
    QWidget *_sidebar = nullptr;
    QWidget *_mainArea = nullptr;
    QPointer<QWidget> _content;
    QPointer<DesktopEmployeeChatStack> _chatStack;
    QString _contentKey;
    QPointer<DesktopPageWrapper> _wrapper;
    QString _frameSignature;
    DesktopTextController *_searchText = nullptr;
    DesktopSidebarSearchField *_search = nullptr;
    DesktopButton *_projects = nullptr;
    DesktopButton *_skills = nullptr;
    SessionListView *_pinned = nullptr;
    SessionListView *_regular = nullptr;
    QPointer<QWidget> _employeeSection;
    std::uint64_t _versionListener = 0;
};

} // namespace zorv
