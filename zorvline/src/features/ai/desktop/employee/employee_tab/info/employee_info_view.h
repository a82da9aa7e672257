#pragma once
// The desktop detail frame of one AI employee: the empty state until the record is there,
// then the header (initial, name, online badge, description, "发送消息"), the tab bar
// "配置", "Skills", "MCP", "权限" and the tab views. The employees tab shows the frame of
// the chosen employee.
#include "zorv_ui/mvc_view.h"

#include <QPointer>

class QStackedWidget;

namespace zorv {

class DesktopButton;
class EmployeeInfoController;
class EmployeeTabController;

// The tab bar: labels in a row, an underline as wide as the selected label.
class EmployeeInfoTabBar : public QWidget {
    Q_OBJECT
public:
    EmployeeInfoTabBar(QStringList labels, int current, QWidget *parent = nullptr);
    int currentIndex() const { return _current; }
    void setCurrentIndex(int index);
    QRect labelRect(int index) const;
    QSize sizeHint() const override;

Q_SIGNALS:
    void currentChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QStringList _labels;
    int _current;
};

class EmployeeInfoView : public ui::MvcView {
    Q_OBJECT
public:
    explicit EmployeeInfoView(EmployeeInfoController *controller, QWidget *parent = nullptr);
    EmployeeInfoController *infoController() const;
    bool showsEmptyState() const { return _empty != nullptr; }
    EmployeeInfoTabBar *tabBar() const { return _tabs; }
    QStackedWidget *tabViews() const { return _stack; }
    DesktopButton *sendButton() const { return _send; }
    QWidget *header() const { return _header; }

protected:
    void build() override;

private:
    QWidget *makeHeader();
    QPointer<QWidget> _empty;
    QPointer<QWidget> _frame;
    QWidget *_header = nullptr;
    EmployeeInfoTabBar *_tabs = nullptr;
    QStackedWidget *_stack = nullptr;
    DesktopButton *_send = nullptr;
};

// The employees tab: the chosen employee's frame, or the empty state before a choice.
class EmployeesTabView : public ui::MvcView {
    Q_OBJECT
public:
    explicit EmployeesTabView(EmployeeTabController *controller, QWidget *parent = nullptr);
    EmployeeInfoView *infoView() const { return _info; }

protected:
    void build() override;

private:
    QPointer<QWidget> _shown;
    QPointer<EmployeeInfoView> _info;
    QPointer<EmployeeInfoController> _shownController;
};

} // namespace zorv
