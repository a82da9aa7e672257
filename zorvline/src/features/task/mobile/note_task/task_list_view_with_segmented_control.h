#pragma once
// The notes tab's task segment while no countdown runs: three figures ("待处理", "平均进度",
// "已完成"), the status tabs "全部", "待完成", "已完成" and one pull-to-refresh list of task rows
// per status. The tab index is the completion status; a tab tap switches the status, and a
// status switched elsewhere moves the tab bar at the next redraw.
#include "zorv_ui/change_notifier.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QScrollArea;
class QStackedWidget;
class QVariantAnimation;
class QVBoxLayout;

namespace zorv {

class MobileKitText;
class MobileTaskController;
class MobileTouchScroll;
class NoteTaskItem;
class TaskListController;

// The mean percentage of the shown tab's rows (0 without rows), rounded, within 0..100.
int averageTaskProgress(const TaskListController &list);

// The status tabs: labels at the start, the indicator under the selected one.
class TaskStatusTabBar : public QWidget {
    Q_OBJECT
public:
    TaskStatusTabBar(int index, std::function<void(int)> onTap, QWidget *parent = nullptr);
    int index() const { return _index; }
    // True while the indicator moves to a new index.
    bool isChanging() const;
    void animateTo(int index);
    // Where a tab's label sits.
    QRect tabRect(int index) const;
    QSize sizeHint() const override;

Q_SIGNALS:
    // The indicator reached its index.
    void settled();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int _index;
    double _position;
    std::function<void(int)> _onTap;
    QVariantAnimation *_move;
};

class TaskListViewWithSegmentedControl : public QWidget {
    Q_OBJECT
public:
    TaskListViewWithSegmentedControl(TaskListController *list, MobileTaskController *tasks, QWidget *parent = nullptr);
    ~TaskListViewWithSegmentedControl() override;

    static int statusToIndex(int status);

    TaskListController *listController() const;
    TaskStatusTabBar *tabBar() const { return _tabs; }
    // The tab shown.
    int currentPage() const;
    bool showsSpinner() const;
    // "待处理", "平均进度" or "已完成" as shown.
    QString metric(const QString &label) const;
    QList<NoteTaskItem *> rows(int status) const { return _rows.value(status); }
    // The page's "暂无任务" box, when shown.
    QWidget *emptyBox(int status) const;
    QScrollArea *page(int status) const { return _pages.value(status); }
    MobileTouchScroll *touch(int status) const { return _touches.value(status); }
    // Redraws now (the controllers' changes redraw at the next turn of the event loop).
    void rebuild();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void scheduleRebuild();
    void rebuildPage(int status);
    void handleTaskTabSettled();
    void bindScroll(int status);
    void syncScrollMetrics();

    QPointer<TaskListController> _list;
    QPointer<MobileTaskController> _tasks;
    ui::ChangeNotifier::ListenerId _listListener = 0, _tasksListener = 0, _scrollListener = 0;
    QWidget *_spinner = nullptr;
    QWidget *_content = nullptr;
    QList<MobileKitText *> _metricValues;
    TaskStatusTabBar *_tabs = nullptr;
    QStackedWidget *_stack = nullptr;
    QList<QScrollArea *> _pages;
    QList<MobileTouchScroll *> _touches;
    QList<QVBoxLayout *> _columns;
    QList<QList<NoteTaskItem *>> _rows;
    QList<QWidget *> _empties;
    bool _rebuildScheduled = false;
    bool _syncingScroll = false;
};

} // namespace zorv
