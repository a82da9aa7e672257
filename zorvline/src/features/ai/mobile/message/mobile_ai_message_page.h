#pragma once
// The 消息 tab of the phone main page: the segments "消息" (the conversations) and "员工" (the
// embedded employee list) under a top bar with the drawer, search and menu buttons, and a
// floating button that starts a conversation or creates an employee.
#include "zorv_ui/mvc_controller.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace zorv {

class MobileEmployeeListController;
class MobileEmployeeListPage;
class MobileSessionListPage;
class MobileSwipePager;
namespace mobile {
class SessionListController;
}

class MobileAiMessageController : public ui::MvcController, public ui::MvcMixin {
    Q_OBJECT
public:
    // Takes `sessions` (made when none), owning it.
    explicit MobileAiMessageController(int segment = 0, mobile::SessionListController *sessions = nullptr,
                                       QObject *parent = nullptr);
    ~MobileAiMessageController() override;

    mobile::SessionListController *sessionListController() const;
    // Made on the first call.
    MobileEmployeeListController *employeeListController();
    // 0 "消息", 1 "员工".
    int rememberedSegment() const { return _segment; }
    // Remembers the index (0 for 2 or more); no rebuild.
    void switchTab(int index);

    // Starts both list controllers (the session list reads the LAN configuration, refreshes and
    // subscribes; the employee list loads and subscribes).
    void onInit(QWidget *context, ui::MvcView *view) override;
    // Takes over the old controller's two list controllers and its remembered segment.
    void onReplace(QWidget *context, ui::MvcController *previous) override;

private:
    QPointer<mobile::SessionListController> _sessions;
    QPointer<MobileEmployeeListController> _employees;
    int _segment = 0;
};

class MobileAiMessagePage : public ui::MvcView {
    Q_OBJECT
public:
    explicit MobileAiMessagePage(MobileAiMessageController *controller, QWidget *parent = nullptr);
    MobileAiMessageController *messageController() const;

    // The segment shown (a swipe changes it without changing the remembered one).
    int shownSegment() const;
    MobileSwipePager *pager() const { return _pager; }
    MobileSessionListPage *sessionListPage() const { return _sessionPage; }
    MobileEmployeeListPage *employeeListPage() const { return _employeePage; }
    QWidget *segmentButton(int index) const { return index == 0 ? _tab0 : _tab1; }
    QWidget *drawerButton() const { return _drawer; }
    QWidget *searchButton() const { return _search; }
    QWidget *menuButton() const { return _menu; }
    QWidget *floatingButton() const { return _fab; }

    // A segment button's tap: shows the segment and remembers it.
    void selectSegment(int index);
    void onFabPressed();
    void openSearch();
    QCoro::Task<> showMenu();
    // Opens the chat page of the session (its id is the employee's).
    void openSession(const QString &sessionId);

protected:
    // The segments rebuild themselves; the page's frame stays.
    void build() override {}
    void resizeEvent(QResizeEvent *event) override;

private:
    MobileSwipePager *_pager = nullptr;
    MobileSessionListPage *_sessionPage = nullptr;
    MobileEmployeeListPage *_employeePage = nullptr;
    QWidget *_tab0 = nullptr;
    QWidget *_tab1 = nullptr;
    QWidget *_drawer = nullptr;
    QWidget *_search = nullptr;
    QWidget *_menu = nullptr;
    QWidget *_fab = nullptr;
};

// Fills the main page's 消息 slot.
void installMobileAiMessageTab();

} // namespace zorv
