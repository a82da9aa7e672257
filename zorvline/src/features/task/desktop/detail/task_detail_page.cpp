/*
 * Builds the task detail page from a route and keeps it in step with its controller. The route
 * makes the controller and the page together, and build() then compares two text signatures to
 * decide what must be made again: one of the sub-controllers' addresses for the panes, one of the
 * title bar's inputs for the frame. The panes and the missing-task state share one stacked widget,
 * which outlives the frames and moves from the old one to the new. Tab choices go to the
 * controller first, and its index signal moves the tab bar and the pages. Callbacks hold guarded
 * pointers to the page and ask it for its controller when they run.
 */
#include "features/task/desktop/detail/task_detail_page.h"
#include "moc_task_detail_page.cpp"

#include "core/navigation/navigation_helper.h"
#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "core/version/app_version_service.h"
#include "kit/theme/desktop_theme_context.h"
#include "kit/theme/text_scale.h"
#include "features/doc/desktop/doc_title_bar_actions.h"
#include "features/task/ui/detail/pages/task_info_controller.h"
#include "features/task/desktop/detail/pages/task_info_page.h"
#include "features/task/desktop/detail/pages/task_node_file_view.h"
#include "features/task/desktop/detail/pages/task_node_info_view.h"
#include "features/task/desktop/detail/pages/task_node_issue_view.h"
#include "features/task/desktop/detail/pages/task_node_link_view.h"
#include "features/task/desktop/detail/pages/task_node_note_view.h"
#include "features/task/desktop/detail/pages/task_node_progress_view.h"
#include "features/task/ui/detail/task_detail_controller.h"
#include "features/task/desktop/detail/task_node_list_page.h"
#include "features/task/desktop/task_list_widgets.h"
#include "features/task/ui/timer/zorv_task_timer_controller.h"
#include "features/task/ui/timer/zorv_task_timer_view.h"
#include "features/terminal/desktop/task_node_terminal_view.h"
#include "kit/desktop/desktop_common.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/layout/global_tab_view.h"
#include "parts/nav/module_breadcrumb.h"
#include "parts/nav/zorv_app_bar.h"
#include "parts/nav/desktop_page_wrapper.h"
#include "zorv_ui/split_layout.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace zorv {

namespace {

// A one-pixel line in the neutral line colour.
QWidget *taskDetailHairline(bool vertical) {
    auto *line = new TaskBox([](const DesktopTheme &t) {
        return TaskChip::Colours{DesktopLayoutTokens::line(t), QColor(), QColor()};
    }, 0);
    // Just the thickness is fixed; the layout decides the length.
    if (vertical)
        line->setFixedWidth(1);
    else
        line->setFixedHeight(1);
    return line;
}

// The address in hexadecimal, so a null pointer gives "0" and still takes its place in the
// signature.
QString taskDetailPointer(const void *p) { return QString::number(quintptr(p), 16); }

// The header: fixed at its own height at the font size 16 and below, as the item's editor under
// it is placed by that height; at a larger size as high as its cards need when that is more.
class TaskDetailHeader : public QWidget {
public:
    explicit TaskDetailHeader(int height) : _height(height) {
        setObjectName(QStringLiteral("TaskDetailHeader"));
        // With a fixed vertical policy the layout uses the height from sizeHint() as it is, which
        // is why both hints below report heightNow().
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        followTextScale();
        connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] { followTextScale(); });
    }
    QSize sizeHint() const override {
        QSize s = QWidget::sizeHint();
        s.setHeight(heightNow());
        return s;
    }
    QSize minimumSizeHint() const override {
        QSize s = QWidget::minimumSizeHint();
        s.setHeight(heightNow());
        return s;
    }

private:
    void followTextScale() {
        // Runs once at construction and again on theme changes, so it must work in both
        // directions. At a scale of 1.0 or less the height is pinned.
        if (textScale() <= 1.0) {
            setFixedHeight(_height);
            return;
        }
        // An earlier pinned height set both the minimum and the maximum, so both limits are lifted
        // here; otherwise the header would stay at the old height. updateGeometry() then makes the
        // layout ask for the hints again.
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
        updateGeometry();
    }
    // The cards' minimum at 16 is a little more than the height gives them (their lines'
    // leading), which their texts never needed there.
    int heightNow() const {
        if (textScale() <= 1.0)
            return _height;
        // The base class version is called by name on purpose: this class's own minimumSizeHint()
        // calls heightNow(), and the two would recurse without end. With a height of 260, cards
        // that need 300 give 300, and cards that need 240 give 260.
        return std::max(_height, QWidget::minimumSizeHint().height());
    }
    int _height;
};

} // namespace

TaskDetailPage::TaskDetailPage(TaskDetailController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("TaskDetailPage"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    QPointer<TaskDetailPage> self(this);
    // Runs build() again when the version service notifies, since the frame's signature includes
    // whether an update exists. The returned id is kept for the destructor, which removes the
    // listener.
    _versionListener = AppVersionService::instance().addListener([self] {
        if (self)
            self->build();
    });
    _host = new QStackedWidget(this);
    _host->setObjectName(QStringLiteral("TaskDetailBody"));
    _missing = DesktopEmptyState::withWayOut(QStringLiteral("list-x"), QStringLiteral("任务不存在"),
                                             QStringLiteral("这个任务可能已被删除，或链接已失效。"), QStringLiteral("arrow-left"),
                                             QStringLiteral("返回任务列表"), QStringLiteral("TaskDetailMissingBack"), [self] {
                                                 if (self)
                                                     Routes::of(self).go(QStringLiteral("/task"));
                                             });
    _missing->setObjectName(QStringLiteral("TaskDetailMissing"));
    // The missing-task state is made once and stays in the stack for the page's life. As the first
    // widget added it is also the current one until build() chooses.
    _host->addWidget(_missing);
}

DesktopPageWrapper *TaskDetailPage::wrapper() const { return _wrapper; }

TaskDetailPage::~TaskDetailPage() { AppVersionService::instance().removeListener(_versionListener); }

TaskDetailController *TaskDetailPage::detailController() const {
    // Gives null when the controller is absent or of another type, so callers check the result
    // before they use it.
    return qobject_cast<TaskDetailController *>(controller());
}

ZorvAppBar *TaskDetailPage::appBar() const { return _wrapper ? _wrapper->appBar() : nullptr; }

QString TaskDetailPage::bodySignature() const {
    TaskDetailController *c = detailController();
    // The order is fixed, so two signatures match when the same addresses stand in the same
    // places. A sub-controller that is null now and set later changes the text, and with it the
    // body.
    const QList<const void *> parts{c->contentSplitController, c->leftPaneSplitController, c->taskInfoController,
                                    c->taskNodeListController(), c->taskNodeInfoController, c->taskNodeNoteController,
                                    c->taskNodeIssueController, c->taskNodeLinkController, c->taskNodeFileController,
                                    c->taskNodeTerminalController, c->taskNodeProgressController, c->tabController};
    QStringList out;
    for (const void *p : parts)
        out << taskDetailPointer(p);
    return out.join(u',');
}

void TaskDetailPage::build() {
    TaskDetailController *c = detailController();
    if (!c)
        return;
    // A page whose controllers changed is built anew; the same ones keep their views.
    const QString signature = bodySignature();
    // The guarded _body is null before the first build, which forces one even if the signatures
    // were equal.
    if (!_body || signature != _bodySignature) {
        _bodySignature = signature;
        makeBody();
    }
    buildFrame();
    // This must follow makeBody(), which puts _body into the stack. A task that is not found still
    // gets its panes built; they are just not the current widget.
    _host->setCurrentWidget(c->taskNotFound ? _missing : _body.data());
    // Reads the index from the controller on each build, so the bar and the pages agree with it
    // even where no index signal was sent.
    if (_tabs && c->tabController)
        _tabs->setSelected(c->tabController->index());
    if (_pages && c->tabController)
        _pages->setCurrentIndex(c->tabController->index());
}

void TaskDetailPage::buildFrame() {
    TaskDetailController *c = detailController();
    const bool open = c->isLeftPaneOpen();
    const QString name = c->task ? c->task->name.value_or(QString()) : QString();
    // The inputs that make a new frame necessary, for example "1|0|Name" for an open pane, no
    // update and a task called Name. The name goes in last, so a "%1" inside it is not taken for a
    // placeholder by a later arg().
    const QString signature =
        QStringLiteral("%1|%2|%3").arg(open).arg(AppVersionService::instance().hasUpdate()).arg(name);
    if (_wrapper && signature == _frameSignature)
        return;
    _frameSignature = signature;
    QPointer<TaskDetailPage> self(this);

    // The title bar's breadcrumb: "任务" (back to the task list, with its hover menu), then the
    // task's name; the status bar names the same two.
    ZorvAppBar::Settings bar;
    bar.breadcrumb = makeModuleBreadcrumb(QStringLiteral("任务"), [self] {
        if (self)
            NavigationHelper::navigateToTask(self);
    }, name);
    bar.showNavButtons = true;
    bar.showSidebarButton = true;
    bar.sidebarExpanded = open;
    bar.sidebarTooltip = open ? QStringLiteral("折叠任务详情") : QStringLiteral("展开任务详情");
    bar.onSidebarToggle = [self] {
        if (self && self->detailController())
            self->detailController()->toggleTaskTree();
    };
    bar.actions = makeDocTitleBarActions(this, 20, 8).widgets;

    DesktopPageWrapper::Settings frame;
    frame.appBar = new ZorvAppBar(bar);
    frame.body = _host;
    _crumbTitles = {QStringLiteral("任务"), name};
    frame.breadcrumbTitles = _crumbTitles;
    QPointer<DesktopPageWrapper> old = _wrapper;
    // The host sits inside the old frame, which would delete it as a child. It is therefore
    // detached first, then handed to the new frame, and the old frame is deleted at the end.
    if (old) {
        _host->setParent(nullptr); // kept: the new frame takes it
        layout()->removeWidget(old);
    }
    _wrapper = new DesktopPageWrapper(frame, this);
    _wrapper->setObjectName(QStringLiteral("TaskDetailFrame"));
    layout()->addWidget(_wrapper);
    // Changing a widget's parent hides it in Qt, so the host has to be shown again.
    _host->show();
    if (old)
        delete old.data();
}

void TaskDetailPage::makeBody() {
    TaskDetailController *c = detailController();
    QPointer<QWidget> oldBody = _body;
    // The old connection comes from the former tab controller and points at the former bar and
    // pages, so it ends before new ones are made.
    disconnect(_tabConnection);
    QPointer<TaskDetailPage> self(this);

    ui::SplitLayout::Settings split;
    // The panes are made first because makeCenterPane() sets _pages and _tabs, which the tab
    // connection below captures.
    split.primary = makeLeftPane();
    split.secondary = makeCenterPane();
    split.primarySize = kLeftPaneWidth;
    split.primaryMinSize = kLeftPaneMinWidth;
    split.primaryPosition = ui::PrimaryPosition::left;
    split.splitColor = DesktopLayoutTokens::splitLayoutDividerColor(currentDesktopTheme());
    // The title bar's toggle follows a dragged divider.
    split.onChanged = [self] {
        if (self && self->detailController())
            self->detailController()->updateView();
    };
    _contentSplit = new ui::SplitLayout(c->contentSplitController, split);
    _contentSplit->setObjectName(QStringLiteral("TaskDetailContentSplit"));
    _body = _contentSplit;
    _host->addWidget(_body);
    if (oldBody) {
        // removeWidget() takes the old body out of the stack but neither deletes it nor changes
        // its parent, so it is hidden here. deleteLater() lets a handler that is still running
        // inside it finish first.
        _host->removeWidget(oldBody);
        oldBody->hide();
        oldBody->deleteLater();
    }
    if (GlobalTabController *tabs = c->tabController) {
        QPointer<QStackedWidget> pages(_pages);
        QPointer<TaskTabBar> bar(_tabs);
        // The views are captured as guarded pointers, so an index change after they are gone does
        // nothing.
        _tabConnection = connect(tabs, &GlobalTabController::indexChanged, this, [pages, bar](int index) {
            if (pages)
                pages->setCurrentIndex(index);
            if (bar)
                bar->setSelected(index);
        });
    }
}

QWidget *TaskDetailPage::makeLeftPane() {
    TaskDetailController *c = detailController();
    _info = new TaskInfoPage(c->taskInfoController);
    _tree = new TaskNodeListPage(c->taskNodeListController());
    ui::SplitLayout::Settings split;
    split.primary = _info;
    split.secondary = _tree;
    // The start height of 180 is also the minimum, so the information pane can grow from there but
    // not shrink below it.
    split.primarySize = kInfoPaneHeight;
    split.primaryMinSize = kInfoPaneHeight;
    split.primaryPosition = ui::PrimaryPosition::top;
    split.splitColor = DesktopLayoutTokens::splitLayoutDividerColor(currentDesktopTheme());
    _leftSplit = new ui::SplitLayout(c->leftPaneSplitController, split);
    _leftSplit->setObjectName(QStringLiteral("TaskDetailLeftPane"));
    return _leftSplit;
}

QWidget *TaskDetailPage::makeCenterPane() {
    TaskDetailController *c = detailController();
    // The page's controller at the time of the call: a controller that took over keeps these views.
    QPointer<TaskDetailPage> self(this);
    auto owner = [self]() -> TaskDetailController * { return self ? self->detailController() : nullptr; };
    auto *centre = new QWidget;
    centre->setObjectName(QStringLiteral("TaskDetailCenterPane"));
    auto *column = new QVBoxLayout(centre);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new TaskDetailHeader(kHeaderHeight);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(0);
    _nodeInfo = new TaskNodeInfoView(c->taskNodeInfoController);
    // In a narrow pane the countdown gives up some of its 280 so the item's cards stay legible.
    _nodeInfo->setMinimumWidth(kTimerMinWidth + 100);
    headerRow->addWidget(_nodeInfo, 1);
    auto *timerBox = new QWidget;
    timerBox->setObjectName(QStringLiteral("TaskDetailTimerBox"));
    timerBox->setMinimumWidth(kTimerMinWidth);
    timerBox->setMaximumWidth(kTimerWidth);
    timerBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto *timerColumn = new QVBoxLayout(timerBox);
    timerColumn->setContentsMargins(0, 0, 0, 0);
    _timer = new ZorvTaskTimerView(c->taskTimerController());
    _timer->onStartTimer = [owner] {
        if (TaskDetailController *detail = owner())
            detail->onStartTimer();
    };
    _timer->onStopTimer = [owner] {
        if (TaskDetailController *detail = owner())
            detail->onStopTimer();
    };
    timerColumn->addWidget(_timer);
    headerRow->addWidget(timerBox);
    column->addWidget(header);
    column->addWidget(taskDetailHairline(false));

    TaskTabBar::Settings tabs;
    tabs.labels = TaskDetailController::tabLabels();
    tabs.selected = c->tabController ? c->tabController->index() : 0;
    tabs.fontSize = 14;
    tabs.selectedWeight = 700;
    tabs.gap = 24;
    // A click changes no page here. It asks the controller to move, and the pages follow when its
    // indexChanged signal arrives.
    tabs.onSelect = [owner](int index) {
        if (TaskDetailController *detail = owner())
            detail->animateItemTabTo(index);
    };
    _tabs = new TaskTabBar(tabs);
    _tabs->setObjectName(QStringLiteral("TaskDetailTabBar"));
    auto *tabScroll = new QScrollArea;
    tabScroll->setObjectName(QStringLiteral("TaskDetailTabScroll"));
    tabScroll->setFrameShape(QFrame::NoFrame);
    tabScroll->setFixedHeight(kTabBarHeight);
    tabScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tabScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tabScroll->viewport()->setAutoFillBackground(false);
    auto *tabStrip = new QWidget;
    tabStrip->setAutoFillBackground(false);
    auto *tabRow = new QHBoxLayout(tabStrip);
    tabRow->setContentsMargins(16, 0, 16, 0);
    tabRow->addWidget(_tabs, 0, Qt::AlignLeft | Qt::AlignBottom);
    tabRow->addStretch(1);
    // The strip fills the viewport's height, so the bottom-aligned tab bar rests on the line
    // beneath it.
    tabScroll->setWidgetResizable(true);
    tabScroll->setWidget(tabStrip);
    tabStrip->setAutoFillBackground(false);
    column->addWidget(tabScroll);
    column->addWidget(taskDetailHairline(false));

    _pages = new QStackedWidget;
    _pages->setObjectName(QStringLiteral("TaskDetailItemPages"));
    // The order of these pages is a contract with the controller's tab index and labels: notes are
    // 0, issues 1, links 2, files 3, the terminal 4 and progress 5. A page that moves here must
    // move in the labels too.
    _pages->addWidget(new TaskNodeNoteView(c->taskNodeNoteController));
    _pages->addWidget(new TaskNodeIssueView(c->taskNodeIssueController));
    _pages->addWidget(new TaskNodeLinkView(c->taskNodeLinkController));
    _pages->addWidget(new TaskNodeFileView(c->taskNodeFileController));
    _pages->addWidget(new TaskNodeTerminalView(c->taskNodeTerminalController));
    _pages->addWidget(new TaskNodeProgressView(c->taskNodeProgressController));
    _pages->setCurrentIndex(tabs.selected);
    column->addWidget(_pages, 1);
    return centre;
}

// ---------------------------------------------------------------- route

QWidget *TaskDetailPage::buildRoute(QWidget *, const RouteState &state) {
    const QString taskId = state.arguments.value(QStringLiteral("taskId")).toString();
    // The item of the query, else of the navigation's parameters (a search hit, or the item
    // the tree last chose when the entry is shown again through back and forward).
    const QVariantMap extra = state.extra.toMap();
    std::optional<QString> itemId;
    // The first value that is valid and not empty wins. With an empty initialTaskItemId and a
    // taskItemId of "a" the item is "a"; if all three are missing or empty, itemId stays unset,
    // and the controller is told that no item was named.
    for (const QVariant &item : {state.arguments.value(QStringLiteral("initialTaskItemId")),
                                 extra.value(QStringLiteral("taskItemId")), extra.value(QStringLiteral("task_node_id"))}) {
        if (item.isValid() && !item.toString().isEmpty()) {
            itemId = item.toString();
            break;
        }
    }
    auto *controller = new TaskDetailController(taskId, itemId);
    auto *page = new TaskDetailPage(controller);
    // The page's constructor needs the controller, so the controller is made first and becomes the
    // page's child afterwards. It is then deleted along with the page.
    controller->setParent(page);
    return page;
}

void TaskDetailPage::registerRoutes() {
    Routes::setBuilder(QStringLiteral("/task/detail/:taskId"), &TaskDetailPage::buildRoute);
}

} // namespace zorv
