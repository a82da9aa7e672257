#pragma once
// The phone's page of one AI employee ("/mobile/ai/employee/detail/:employeeId"): the
// summary card with avatar, name, description and device state, then the tabs "配置",
// "技能", "MCP" and "权限" over the four tab controllers of the page's controller.
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>
#include <QPointer>

class QStackedWidget;

namespace zorv {

class DesktopButton;
class MobileEmployeeInfoController;
namespace mobile_employee {
class TabBar;
}

class MobileEmployeeDetailPage : public ui::MvcView {
    Q_OBJECT
public:
    explicit MobileEmployeeDetailPage(MobileEmployeeInfoController *controller, QWidget *parent = nullptr);
    MobileEmployeeInfoController *infoController() const;
    QString title() const;
    DesktopButton *sendButton() const { return _send; }
    mobile_employee::TabBar *tabBar() const { return _tabBar; }
    QStackedWidget *tabViews() const { return _tabs; }
    // "发送消息": the employee's session, then only the root page below the chat.
    QCoro::Task<> sendMessage();

    // Below this height the summary card keeps to the name, so that the tabs keep room.
    static constexpr int compactHeight = 560;

protected:
    void build() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *summaryCard();
    void fitSummary();
    QPointer<QWidget> _content;
    QStackedWidget *_tabs = nullptr;
    mobile_employee::TabBar *_tabBar = nullptr;
    DesktopButton *_send = nullptr;
};

} // namespace zorv
