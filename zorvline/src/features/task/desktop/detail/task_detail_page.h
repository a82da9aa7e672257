#pragma once
// The task detail page ("/task/detail/:taskId"): the title bar with the item tree toggle
// and the crumbs "任务" and the task's name; the task information above the item tree on
// the left; on the right the selected item's information beside the countdown, the
// tab bar and the six item pages. A task that does not exist shows a state that leads back
// to the task list instead.
#include "zorv_ui/mvc_view.h"

#include <QPointer>
#include <QStringList>

class QStackedWidget;

namespace zorv {

class DesktopPageWrapper;
class TaskDetailController;
class TaskInfoPage;
class TaskNodeInfoView;
class TaskNodeListPage;
class TaskTabBar;
class ZorvAppBar;
class ZorvTaskTimerView;
struct RouteState;

namespace ui {
class SplitLayout;
}

class TaskDetailPage : public ui::MvcView {
    Q_OBJECT
public:
    static constexpr int kLeftPaneWidth = 400;
    static constexpr int kLeftPaneMinWidth = 300;
    static constexpr int kInfoPaneHeight = 180;
    static constexpr int kHeaderHeight = 260;
    static constexpr int kTimerWidth = 280;
    static constexpr int kTimerMinWidth = 180;
    static constexpr int kTabBarHeight = 44;

    explicit TaskDetailPage(TaskDetailController *controller, QWidget *parent = nullptr);
    ~TaskDetailPage() override;
    TaskDetailController *detailController() const;

    // ---- parts, for tests and captures (null before the first build).
    DesktopPageWrapper *wrapper() const;
    ZorvAppBar *appBar() const;
    // The status bar's crumbs: "任务" and the task's name.
    const QStringList &crumbTitles() const { return _crumbTitles; }
    ui::SplitLayout *contentSplit() const { return _contentSplit; }
    ui::SplitLayout *leftPaneSplit() const { return _leftSplit; }
    TaskInfoPage *infoPage() const { return _info; }
    TaskNodeListPage *treePage() const { return _tree; }
    TaskNodeInfoView *nodeInfoView() const { return _nodeInfo; }
    ZorvTaskTimerView *timerView() const { return _timer; }
    TaskTabBar *tabBar() const { return _tabs; }
    QStackedWidget *itemPages() const { return _pages; }
    // Shown in place of the panes when the task does not exist: "任务不存在" and the way back.
    QWidget *missingState() const { return _missing; }

    static QWidget *buildRoute(QWidget *context, const RouteState &state);
    static void registerRoutes();

protected:
    void build() override;

private:
    void buildFrame();
    void makeBody();
    QWidget *makeLeftPane();
    QWidget *makeCenterPane();
    // The sub-controllers the body was made for; another set rebuilds it.
    QString bodySignature() const;

    QPointer<DesktopPageWrapper> _wrapper;
    QString _frameSignature;
    QString _bodySignature;
    quint64 _versionListener = 0;
    QPointer<QWidget> _body;
    // The frame's body: the panes, or the missing task's state.
    QStackedWidget *_host = nullptr;
    QWidget *_missing = nullptr;
    QStringList _crumbTitles;
    ui::SplitLayout *_contentSplit = nullptr;
    ui::SplitLayout *_leftSplit = nullptr;
    TaskInfoPage *_info = nullptr;
    TaskNodeListPage *_tree = nullptr;
    TaskNodeInfoView *_nodeInfo = nullptr;
    ZorvTaskTimerView *_timer = nullptr;
    TaskTabBar *_tabs = nullptr;
    QStackedWidget *_pages = nullptr;
    QMetaObject::Connection _tabConnection;
};

} // namespace zorv
