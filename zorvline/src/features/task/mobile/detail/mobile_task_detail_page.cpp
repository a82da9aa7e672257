/*
 * Shows one task on the phone as cards, an item tree and recent activity, with a bottom bar to add
 * an item or toggle completion. build() makes the frame once and then refills each section from
 * the controllers; changes in the information or tree controller are gathered into one later
 * rebuild. Actions run as coroutines that change data through the controllers and refresh, holding
 * guarded pointers because the page can go during a wait. The drag methods share the dragged node
 * and the hovered row, from start through moves to a drop or a cancel.
 */
#include "features/task/mobile/detail/mobile_task_detail_page.h"
#include "moc_mobile_task_detail_page.cpp"

#include "core/route/routes.h"
#include "core/utils/zorv_date_utils.h"
#include "features/task/ui/detail/pages/task_info_controller.h"
#include "features/task/ui/detail/task_detail_controller.h"
#include "features/task/ui/detail/task_node_list_controller.h"
#include "features/task/ui/detail/task_tree_node.h"
#include "features/task/mobile/detail/task_detail_palette.h"
#include "features/task/mobile/detail/task_item_create_sheet.h"
#include "features/task/mobile/detail/task_node_row.h"
#include "features/task/mobile/mobile_task_widgets.h"
#include "kit/mobile/mobile_action_sheet.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/mobile/mobile_missing_item.h"
#include "kit/mobile/mobile_touch_scroll.h"
#include "kit/container/background_container.h"
#include "kit/layout/lazy_row_column.h"
#include "parts/nav/desktop_menu_bar.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace zorv {

namespace {

const QString kPlaceholderDescription =
    QStringLiteral("参考任务详情中的摘要、待办和关联记录，把任务拆成手机端可以连续处理的清单。");


// A ring filled to the percent over a track, the number in its middle with "%" under it.
class TaskProgressRing : public QWidget {
public:
    // Clamped here, so painting can rely on 0 to 100.
    TaskProgressRing(int percent, QWidget *parent) : QWidget(parent), _percent(std::clamp(percent, 0, 100)) {
        setFixedSize(60, 60);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A pen 6 wide spreads 3 to either side of the line, so an inset of 4 keeps the ring
        // inside the 60 pixel widget.
        const QRectF r = QRectF(rect()).adjusted(4, 4, -4, -4);
        p.setPen(QPen(TaskDetailTokens::surfaceSoft(), 6, Qt::SolidLine, Qt::RoundCap));
        p.drawEllipse(r);
        if (_percent > 0) {
            p.setPen(QPen(TaskDetailTokens::primary(), 6, Qt::SolidLine, Qt::RoundCap));
            // drawArc counts in sixteenths of a degree from three o'clock, with positive spans
            // going anticlockwise. The start 90 * 16 is the top, and the minus sign turns
            // clockwise: 25 percent gives 5760 * 25 / 100 = 1440, so a span of -1440, a quarter
            // turn.
            p.drawArc(r, 90 * 16, -int(std::lround(360 * 16 * _percent / 100.0)));
        }
        QFont f = mobileKitFont(MobileTextStyle::titleSmall, true);
        f.setPixelSize(15);
        p.setFont(f);
        p.setPen(TaskDetailTokens::text());
        p.drawText(QRectF(0, 12, width(), 22), Qt::AlignCenter, QString::number(_percent));
        f.setPixelSize(10);
        p.setFont(f);
        p.setPen(TaskDetailTokens::muted());
        p.drawText(QRectF(0, 32, width(), 14), Qt::AlignCenter, QStringLiteral("%"));
    }

private:
    int _percent;
};

// trailing may be null; otherwise the row takes it over, and the title's stretch keeps it at the
// right edge.
QWidget *heading(const QString &title, QWidget *trailing, QWidget *parent) {
    auto *row = new QWidget(parent);
    auto *box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(taskText(title, MobileTextStyle::titleSmall, true, TaskDetailTokens::text(), 1, row), 1);
    if (trailing)
        box->addWidget(trailing);
    return row;
}

// takeAt() passes the item to the caller, so it is deleted here. The widget goes through
// deleteLater(), because a rebuild can be set off from one of these widgets while its own event is
// still being handled. Widgets inside a nested layout are not reached; the boxes cleared here hold
// whole cards directly.
void clearLayout(QVBoxLayout *box) {
    while (QLayoutItem *item = box->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
}

TaskPageButton::Look barButtonLook(bool filled) {
    TaskPageButton::Look look;
    look.height = 46;
    look.radius = 12;
    look.background = filled ? TaskDetailTokens::primary() : TaskDetailTokens::primarySoft();
    look.foreground = filled ? QColor(Qt::white) : TaskDetailTokens::primary();
    return look;
}

} // namespace

// ---- figures ----

int TaskItemStats::percent() const {
    // Items decide as soon as there is one, which also rules out a division by zero. Two of three
    // done gives 66.67, rounded to 67; without items the fallback is used.
    if (total > 0)
        return std::clamp(int(std::lround(done * 100.0 / total)), 0, 100);
    return std::clamp(fallbackPercent, 0, 100);
}

// Starts from the root nodes and not from the expanded rows, so collapsed items count as well. An
// item under a completed parent counts as done even if not ticked itself: a completed parent with
// two open children makes 3 of 3.
TaskItemStats TaskItemStats::of(const TaskNodeListController &tree, const ZorvTask *task) {
    TaskItemStats stats;
    for (TaskTreeNode *root : tree.rootNodes)
        root->visit([&](TaskTreeNode &node) {
            ++stats.total;
            if (node.isItemCompleted() || node.hasParentCompleted())
                ++stats.done;
            return true;
        });
    // With no items the task's own flag gives 0 or 100, and a null task gives 0. Once there are
    // items the flag has no say: a completed task with one of four items done shows 25.
    if (stats.total == 0)
        stats.fallbackPercent = task && task->isCompleted ? 100 : 0;
    return stats;
}

// Completion is tested before urgency, so a completed urgent task reads as completed. statusIcon()
// and TaskHeroTone::of() use the same order and must change together with this, or label, icon and
// colours would disagree.
QString MobileTaskDetailTexts::statusLabel(const ZorvTask &task) {
    if (task.isCompleted)
        return QStringLiteral("已完成");
    if (task.urgency.value_or(false))
        return QStringLiteral("紧急处理");
    return QStringLiteral("进行中");
}

QString MobileTaskDetailTexts::statusIcon(const ZorvTask &task) {
    if (task.isCompleted)
        return QStringLiteral("circle-check");
    if (task.urgency.value_or(false))
        return QStringLiteral("clock");
    return QStringLiteral("circle");
}

// An unset flag counts as false. The case with neither flag is named here; the other three come
// from the quadrant.
QString MobileTaskDetailTexts::priorityLabel(std::optional<bool> importance, std::optional<bool> urgency) {
    if (!importance.value_or(false) && !urgency.value_or(false))
        return QStringLiteral("普通");
    return TaskInfoController::quadrant(importance, urgency).text;
}

QString MobileTaskDetailTexts::description(const ZorvTask &task) {
    const QString d = task.description.value_or(QString()).trimmed();
    return d.isEmpty() ? kPlaceholderDescription : d;
}

// A type not listed gets the clock, and activityTitle() likewise falls back to a general title.
// The startTimer and stopTimer records the desktop table writes land there.
QString MobileTaskDetailTexts::activityIcon(const ZorvTaskNodeRecord &r) {
    const QString type = r.eventType.value_or(QString());
    if (type == u"completed")
        return QStringLiteral("circle-check");
    if (type == u"cancel")
        return QStringLiteral("circle");
    if (type == u"progress")
        return QStringLiteral("history");
    return QStringLiteral("clock");
}

QString MobileTaskDetailTexts::activityTitle(const ZorvTaskNodeRecord &r) {
    const QString type = r.eventType.value_or(QString());
    if (type == u"completed")
        return QStringLiteral("完成任务项");
    if (type == u"cancel")
        return QStringLiteral("取消完成");
    if (type == u"progress") {
        const QString data = r.eventData.value_or(QString()).trimmed();
        return data.isEmpty() ? QStringLiteral("记录了新的进展") : QStringLiteral("进展：") + data;
    }
    return QStringLiteral("任务活动");
}

// The time is always one of the parts; the item's name comes before it if there is one, and the
// duration after it when above 0. A record with neither is just the time, without a separator.
QString MobileTaskDetailTexts::activityDescription(const ZorvTaskNodeRecord &r) {
    QStringList parts;
    if (r.taskNode) {
        const QString name = r.taskNode->name.value_or(QString()).trimmed();
        if (!name.isEmpty())
            parts << name;
    }
    parts << ZorvDateUtils::formateSimpleDateTime(r.eventTime);
    if (r.actualTime.value_or(0) > 0)
        parts << QStringLiteral("耗时 ") + ZorvDateUtils::formatDuration(*r.actualTime);
    return parts.join(QStringLiteral(" · "));
}

TaskHeroTone TaskHeroTone::of(const ZorvTask &task) {
    if (task.isCompleted)
        return {TaskDetailTokens::doneBg(), TaskDetailTokens::doneBorder(), TaskDetailTokens::primaryStrong(),
                TaskDetailTokens::primarySoft()};
    if (task.urgency.value_or(false))
        return {TaskDetailTokens::urgentBg(), TaskDetailTokens::urgentBorder(), TaskDetailTokens::amber(),
                TaskDetailTokens::amberSoft()};
    return {TaskDetailTokens::surface(), TaskDetailTokens::line(), TaskDetailTokens::primary(), TaskDetailTokens::primarySoft()};
}

// ---- page ----

struct TaskRowNames {
    // Measured names by item uuid, each with the name it was measured for, so that a renamed item
    // is noticed. It is kept from one rebuild to the next.
    QHash<QString, std::pair<QString, MobileOneLine>> byUuid;
};

// One slot shared by all pages. It is returned by reference, so an installer can assign it; until
// then it is empty and openEdit() stops with a log line.
MobileTaskDetailPage::EditOpener &MobileTaskDetailPage::editOpener() {
    static EditOpener opener;
    return opener;
}

MobileTaskDetailPage::MobileTaskDetailPage(TaskDetailController *controller, QWidget *parent)
    : ui::MvcView(controller, parent), _rowNames(std::make_shared<TaskRowNames>()) {
    setObjectName(QStringLiteral("MobileTaskDetailPage"));
}

MobileTaskDetailPage::~MobileTaskDetailPage() = default;

// The cast holds because the constructor takes a TaskDetailController; a null controller stays
// null.
TaskDetailController *MobileTaskDetailPage::detailController() const {
    return static_cast<TaskDetailController *>(controller());
}

// The information pane's task comes first, and the detail controller's own is the fallback until
// that one is there. The pointer is borrowed from a shared_ptr that a reload may replace, so read
// what is needed before a co_await and do not keep it.
const ZorvTask *MobileTaskDetailPage::shownTask() const {
    TaskDetailController *c = detailController();
    if (!c)
        return nullptr;
    if (c->taskInfoController && c->taskInfoController->task)
        return c->taskInfoController->task.get();
    return c->task.get();
}

// Runs once and makes the parts that stay: app bar, scroll area, empty section boxes, bottom bar
// and the body for a missing task. The rebuild methods then fill the boxes, so the scroll area
// itself survives a redraw.
void MobileTaskDetailPage::makeFrame() {
    _made = true;
    QVBoxLayout *column = taskPageFrame(this, &_appBar);
    QWidget *background = column->parentWidget();

    QPointer<MobileTaskDetailPage> self(this);
    _share = new TaskPageButton(QStringLiteral("share-2"), QString(), taskIconButtonLook(Qt::black), [self] {
        if (self)
            self->copyTaskId();
    }, _appBar);
    _share->setToolTip(QStringLiteral("分享"));
    _menu = new TaskPageButton(QStringLiteral("ellipsis-vertical"), QString(), taskIconButtonLook(Qt::black), [self] {
        if (self)
            fireAndForget(self->openTaskMenu());
    }, _appBar);
    _menu->setToolTip(QStringLiteral("更多"));
    _appBar->addAction(_share);
    _appBar->addAction(_menu);

    _scroll = new QScrollArea(background);
    _scroll->setObjectName(QStringLiteral("MobileTaskDetailScroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    _body = new QWidget(_scroll);
    _body->setAutoFillBackground(false);
    auto *bodyColumn = new QVBoxLayout(_body);
    bodyColumn->setContentsMargins(14, 12, 14, 20);
    bodyColumn->setSpacing(12);
    _cardsBox = new QVBoxLayout;
    _cardsBox->setSpacing(12);
    _treeHeaderBox = new QVBoxLayout;
    // Row widgets only in and near the visible part: a task of a thousand items costs a screenful.
    _rowsColumn = new LazyRowColumn({.gap = 6}, _body);
    _activityBox = new QVBoxLayout;
    _activityBox->setSpacing(8);
    bodyColumn->addLayout(_cardsBox);
    bodyColumn->addLayout(_treeHeaderBox);
    bodyColumn->addWidget(_rowsColumn);
    bodyColumn->addLayout(_activityBox);
    // Takes up spare height, so short content stays at the top.
    bodyColumn->addStretch(1);
    _scroll->setWidget(_body);
    // The page ground shows through (a scroll area fills its widget).
    _body->setAutoFillBackground(false);
    _touch = new MobileTouchScroll(_scroll);
    _touch->setRefreshHandler([self]() -> QCoro::Task<> {
        if (self)
            co_await self->pullToReload();
    });
    column->addWidget(_scroll, 1);

    auto *bar = new QWidget(background);
    bar->setObjectName(QStringLiteral("MobileTaskDetailBottomBar"));
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(14, 8, 14, 12);
    barRow->setSpacing(10);
    _addItem = new TaskPageButton(QStringLiteral("plus"), QStringLiteral("新增项"), barButtonLook(false), [self] {
        if (self)
            fireAndForget(self->addRootItem());
    }, bar);
    _complete = new TaskPageButton(QStringLiteral("circle-check"), QStringLiteral("标为完成"), barButtonLook(true), [self] {
        if (self)
            fireAndForget(self->toggleCompleted());
    }, bar);
    barRow->addWidget(_addItem, 1);
    barRow->addWidget(_complete, 2);
    column->addWidget(bar);
    _bottomBar = bar;
    // Shares the column with the scroll area, both with stretch 1; build() shows one and hides the
    // other, so whichever is visible fills the space.
    _missing = mobileMissingItemBody(this, QStringLiteral("list-x"), QStringLiteral("任务不存在"),
                                     QStringLiteral("这个任务可能已被删除，或链接已失效。"));
    _missing->setParent(background);
    _missing->hide();
    column->addWidget(_missing, 1);
}

// The first call makes the frame and the listeners; later calls refill the sections. What is shown
// is read afresh from the controllers each time, so no section needs to know what changed.
void MobileTaskDetailPage::build() {
    TaskDetailTokens::bind(this);
    if (!_made)
        makeFrame();
    TaskDetailController *c = detailController();
    if (!c)
        return;
    // Set once, as otherwise each rebuild would add two more listeners.
    if (!_listening) {
        _listening = true;
        QPointer<MobileTaskDetailPage> self(this);
        // Several changes of one turn (a reload notifies each controller) make one rebuild.
        std::function<void()> redraw = [self] {
            if (!self || self->_rebuildPending)
                return;
            self->_rebuildPending = true;
            QTimer::singleShot(0, self, [self] {
                if (!self)
                    return;
                // Cleared before build(), so a change made during the build queues another one and
                // is not lost.
                self->_rebuildPending = false;
                if (self->isMounted())
                    self->build();
            });
        };
        // The cards follow the information pane, the tree parts the tree.
        c->listen(c->taskInfoController, redraw);
        c->listen(c->taskNodeListController(), redraw);
    }
    // A task that does not exist: its state alone, nothing to edit or complete.
    const bool missing = c->taskNotFound;
    _missing->setVisible(missing);
    _scroll->setVisible(!missing);
    _bottomBar->setVisible(!missing);
    _share->setVisible(!missing);
    _menu->setVisible(!missing);
    // The sections are left as they are, since the scroll area holding them is hidden.
    if (missing) {
        _texts[QStringLiteral("title")] = QStringLiteral("任务详情");
        _texts[QStringLiteral("subtitle")] = QString();
        _appBar->title()->setText(_texts[QStringLiteral("title")]);
        _appBar->subtitle()->hide();
        return;
    }
    // Clearing the sections shortens the body and can pull the scroll bar back. Its signals are
    // blocked until the end of this method and the offset is put back after the rebuild, so a
    // change such as ticking an item does not throw the reader to the top.
    const QSignalBlocker blocker(_scroll->verticalScrollBar());
    const int offset = _scroll->verticalScrollBar()->value();
    // No painting until the sections are complete; this keeps the emptied page from flashing up.
    _body->setUpdatesEnabled(false);
    rebuildBars();
    rebuildCards();
    rebuildTreeHeader();
    rebuildRows();
    rebuildActivity();
    _body->setUpdatesEnabled(true);
    _scroll->verticalScrollBar()->setValue(offset);
}

// With no task yet, the subtitle says loading and the completion button is off. A loaded task
// reads like 难度 3 · 进行中 · 40%, with difficulty 1 when unset.
void MobileTaskDetailPage::rebuildBars() {
    const ZorvTask *task = shownTask();
    TaskDetailController *c = detailController();
    const TaskItemStats stats = TaskItemStats::of(*c->taskNodeListController(), task);
    const QString name = task ? task->name.value_or(QString()) : QString();
    _texts[QStringLiteral("title")] = name.isEmpty() ? QStringLiteral("任务详情") : name;
    _texts[QStringLiteral("subtitle")] =
        task ? QStringLiteral("难度 %1 · %2 · %3%")
                   .arg(task->difficulty.value_or(1))
                   .arg(MobileTaskDetailTexts::statusLabel(*task))
                   .arg(stats.percent())
             : QStringLiteral("加载中");
    _appBar->title()->setText(_texts[QStringLiteral("title")]);
    _appBar->subtitle()->setText(_texts[QStringLiteral("subtitle")]);
    // build() hides the subtitle for a missing task, so it has to be shown again here.
    _appBar->subtitle()->show();
    _appBar->setColors(TaskDetailTokens::appbar(), TaskDetailTokens::line(), TaskDetailTokens::text(), TaskDetailTokens::muted());
    // makeFrame() gave these icons a fixed black; the palette's text colour is applied at each
    // rebuild, so it follows a theme change.
    for (TaskPageButton *b : {_share, _menu}) {
        TaskPageButton::Look look = b->look();
        look.foreground = TaskDetailTokens::text();
        b->setLook(look);
    }
    const bool completed = task && task->isCompleted;
    // Icon and label name what a press will do, so a completed task offers the way back.
    _complete->setIcon(completed ? QStringLiteral("circle") : QStringLiteral("circle-check"));
    _complete->setLabel(completed ? QStringLiteral("标为未完成") : QStringLiteral("标为完成"));
    _complete->setEnabled(task != nullptr);
    _complete->setLook(barButtonLook(true));
    _addItem->setLook(barButtonLook(false));
    // Items are stored only for a loaded task.
    _addItem->setEnabled(c->taskNodeListController()->task.has_value());
}

void MobileTaskDetailPage::rebuildCards() {
    clearLayout(_cardsBox);
    // The card it pointed to is on its way to deletion, so the pointer is cleared at once; on the
    // loading path below it stays null.
    _headerCard = nullptr;
    _tags.clear();
    _quickValues.clear();
    const ZorvTask *task = shownTask();
    if (!task) {
        auto *loading = new TaskCardBox(TaskDetailTokens::surface(), TaskDetailTokens::line(), 14, _body);
        loading->setObjectName(QStringLiteral("TaskLoadingCard"));
        auto *box = new QVBoxLayout(loading);
        box->setContentsMargins(16, 28, 16, 28);
        box->addWidget(taskText(QStringLiteral("加载中"), MobileTextStyle::bodyMedium, false, TaskDetailTokens::muted(), 1, loading),
                       0, Qt::AlignCenter);
        _cardsBox->addWidget(loading);
        return;
    }
    TaskDetailController *c = detailController();
    const TaskItemStats stats = TaskItemStats::of(*c->taskNodeListController(), task);
    const TaskHeroTone tone = TaskHeroTone::of(*task);
    const QString status = MobileTaskDetailTexts::statusLabel(*task);
    const QString description = MobileTaskDetailTexts::description(*task);
    _texts[QStringLiteral("status")] = status;
    _texts[QStringLiteral("ring")] = QString::number(stats.percent());
    _texts[QStringLiteral("description")] = description;

    // Header card.
    auto *hero = new TaskCardBox(tone.background, tone.border, 16, _body);
    hero->setObjectName(QStringLiteral("TaskHeroCard"));
    QPointer<MobileTaskDetailPage> self(this);
    hero->onTap = [self] {
        if (self)
            fireAndForget(self->openEdit());
    };
    auto *heroColumn = new QVBoxLayout(hero);
    heroColumn->setContentsMargins(16, 14, 16, 14);
    heroColumn->setSpacing(8);
    auto *top = new QHBoxLayout;
    top->addWidget(new TaskPill(MobileTaskDetailTexts::statusIcon(*task), status, tone.pillBackground, tone.foreground, hero),
                   0, Qt::AlignTop);
    top->addStretch(1);
    top->addWidget(new TaskProgressRing(stats.percent(), hero));
    heroColumn->addLayout(top);
    const QString name = task->name.value_or(QString());
    _texts[QStringLiteral("name")] = name.isEmpty() ? QStringLiteral("未命名任务") : name;
    heroColumn->addWidget(taskText(_texts[QStringLiteral("name")], MobileTextStyle::titleMedium, true, TaskDetailTokens::text(), 2, hero));
    heroColumn->addWidget(taskText(description, MobileTextStyle::bodySmall, false, TaskDetailTokens::muted(), 3, hero));
    auto *quick = new QHBoxLayout;
    quick->setSpacing(8);
    // Values and labels are paired by index and the loop runs to 3, so a further tile needs an
    // entry in both lists and a higher bound.
    _quickValues = {QString::number(task->difficulty.value_or(1)), ZorvDateUtils::formatDuration(task->estimatedTime),
                    MobileTaskDetailTexts::priorityLabel(task->importance, task->urgency)};
    const QStringList labels{QStringLiteral("难度"), QStringLiteral("预计"), QStringLiteral("优先级")};
    for (int i = 0; i < 3; ++i) {
        auto *tile = new TaskCardBox(TaskDetailTokens::withAlpha(TaskDetailTokens::surface(), 0.7), TaskDetailTokens::line(), 10, hero);
        auto *tileColumn = new QVBoxLayout(tile);
        tileColumn->setContentsMargins(10, 8, 10, 8);
        tileColumn->setSpacing(2);
        tileColumn->addWidget(taskText(labels[i], MobileTextStyle::caption, false, TaskDetailTokens::muted(), 1, tile));
        tileColumn->addWidget(taskText(_quickValues[i], MobileTextStyle::bodyMedium, true, TaskDetailTokens::text(), 1, tile));
        quick->addWidget(tile, 1);
    }
    heroColumn->addLayout(quick);
    _headerCard = hero;
    _cardsBox->addWidget(hero);

    // Summary card.
    auto *summary = new TaskCardBox(TaskDetailTokens::accentBg(), TaskDetailTokens::accentBorder(), 14, _body);
    summary->setObjectName(QStringLiteral("TaskSummaryCard"));
    auto *summaryColumn = new QVBoxLayout(summary);
    summaryColumn->setContentsMargins(16, 12, 16, 14);
    summaryColumn->setSpacing(8);
    summaryColumn->addWidget(heading(QStringLiteral("AI 摘要"),
                                     taskText(QStringLiteral("置顶"), MobileTextStyle::caption, false, TaskDetailTokens::primary(), 1, summary),
                                     summary));
    summaryColumn->addWidget(taskText(description, MobileTextStyle::bodyMedium, false, TaskDetailTokens::text(), 0, summary));
    _tags = TaskInfoController::splitTags(task->tags);
    // Without tags no flow box is made, as an empty one would still add the column's spacing.
    if (!_tags.isEmpty()) {
        auto *flow = new TaskFlowBox(8, summary);
        for (const QString &tag : _tags)
            flow->addItem(new TaskPill(QString(), tag, TaskDetailTokens::primarySoft(), TaskDetailTokens::primary(), flow));
        summaryColumn->addWidget(flow);
    }
    _cardsBox->addWidget(summary);

    // Information card.
    auto *info = new TaskCardBox(TaskDetailTokens::surface(), TaskDetailTokens::line(), 14, _body);
    info->setObjectName(QStringLiteral("TaskInfoCard"));
    auto *infoColumn = new QVBoxLayout(info);
    infoColumn->setContentsMargins(16, 12, 16, 14);
    infoColumn->setSpacing(8);
    infoColumn->addWidget(heading(QStringLiteral("任务信息"),
                                  taskText(status, MobileTextStyle::caption, true, tone.foreground, 1, info), info));
    // Icon, label and value of each line. The label is also the key under which the value goes
    // into _texts, so it must differ from the fixed keys such as status and name.
    const QList<std::tuple<QString, QString, QString>> rows{
        {QStringLiteral("list-checks"), QStringLiteral("完成状态"), status + QStringLiteral(" · %1%").arg(stats.percent())},
        {QStringLiteral("calendar"), QStringLiteral("创建时间"), ZorvDateUtils::formateSimpleDateTime(task->createTime)},
        {QStringLiteral("clock"), QStringLiteral("计时统计"),
         QStringLiteral("预计 ") + ZorvDateUtils::formatDuration(task->estimatedTime) + QStringLiteral(" · 已用 ") +
             ZorvDateUtils::formatDuration(task->actualTime)}};
    for (const auto &[icon, label, value] : rows) {
        auto *tile = new TaskCardBox(TaskDetailTokens::surfaceSoft(), Qt::transparent, 10, info);
        tile->borderWidth = 0;
        auto *row = new QHBoxLayout(tile);
        row->setContentsMargins(10, 8, 10, 8);
        row->setSpacing(10);
        row->addWidget(mobileAdaptiveIcon(icon, TaskDetailTokens::primary(), 18, tile), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(taskText(label, MobileTextStyle::caption, false, TaskDetailTokens::muted(), 1, tile));
        texts->addWidget(taskText(value, MobileTextStyle::bodyMedium, false, TaskDetailTokens::text(), 2, tile));
        row->addLayout(texts, 1);
        _texts[label] = value;
        infoColumn->addWidget(tile);
    }
    _cardsBox->addWidget(info);
}

void MobileTaskDetailPage::rebuildTreeHeader() {
    clearLayout(_treeHeaderBox);
    TaskDetailController *c = detailController();
    TaskNodeListController *tree = c->taskNodeListController();
    const TaskItemStats stats = TaskItemStats::of(*tree, shownTask());
    auto *header = new QWidget(_body);
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(2, 4, 2, 0);
    column->setSpacing(2);
    QPointer<MobileTaskDetailPage> self(this);
    TaskPageButton::Look look;
    look.background = TaskDetailTokens::primarySoft();
    look.foreground = TaskDetailTokens::primary();
    look.height = 32;
    look.radius = 16;
    look.fontSize = 13;
    look.iconSize = 16;
    _addRoot = new TaskPageButton(QStringLiteral("plus"), QStringLiteral("新增"), look, [self] {
        if (self)
            fireAndForget(self->addRootItem());
    }, header);
    // Off until the tree has its task, as addRootItem() would create nothing then.
    _addRoot->setEnabled(tree->task.has_value());
    column->addWidget(heading(QStringLiteral("任务项树"), _addRoot, header));
    // Counts the whole tree, whereas the hint below asks only whether there are rows to show.
    _texts[QStringLiteral("treeCount")] = QStringLiteral("%1/%2 已完成").arg(stats.done).arg(stats.total);
    _texts[QStringLiteral("treeHint")] = tree->expandedNodes.isEmpty() ? QStringLiteral("点击新增创建第一个任务项")
                                                                     : QStringLiteral("父项完成会同步子项，子项全部完成后点亮父项");
    column->addWidget(taskText(_texts[QStringLiteral("treeCount")], MobileTextStyle::bodySmall, true, TaskDetailTokens::text(), 1, header));
    column->addWidget(taskText(_texts[QStringLiteral("treeHint")], MobileTextStyle::caption, false, TaskDetailTokens::muted(), 2, header));
    _treeHeaderBox->addWidget(header);
}

// Hands the lazy column three functions over one snapshot of the expanded nodes: make for a new
// row, placed to give a row its node, height to measure without a widget. Keys and nodes are
// filled in the same loop, so an index means the same item in both.
void MobileTaskDetailPage::rebuildRows() {
    TaskDetailController *c = detailController();
    TaskNodeListController *tree = c->taskNodeListController();
    QPointer<MobileTaskDetailPage> self(this);
    QPointer<TaskDetailController> detail = c;
    // The rows hold their nodes: a reloaded tree frees the old ones before the next rebuild.
    auto nodes = std::make_shared<QList<std::shared_ptr<TaskTreeNode>>>();
    QStringList keys;
    nodes->reserve(tree->expandedNodes.size());
    keys.reserve(tree->expandedNodes.size());
    for (TaskTreeNode *node : std::as_const(tree->expandedNodes)) {
        nodes->append(node->ref());
        keys << node->uuid();
    }
    LazyRowColumn::Rows rows;
    rows.make = [self, detail, tree, nodes](int index) -> QWidget * {
        TaskNodeRow::Hooks hooks;
        // reload fetches the data again, while redraw below only asks for the view to be updated
        // from what is there.
        hooks.reload = [detail] {
            if (detail)
                fireAndForget(detail->refresh());
        };
        hooks.redraw = [detail] {
            if (detail)
                detail->updateView();
        };
        hooks.dragStarted = [self](TaskNodeRow *r) {
            if (self)
                self->dragStarted(r);
        };
        hooks.dragMoved = [self](QPoint at) {
            if (self)
                self->dragMoved(at);
        };
        hooks.dragDropped = [self](QPoint at) {
            if (self)
                self->dragDropped(at);
        };
        hooks.dragCancelled = [self] {
            if (self)
                self->dragCancelled();
        };
        auto *row = new TaskNodeRow(TaskNodeRow::Variant::detail, tree, hooks, self->_rowsColumn);
        // Measured at the column's width from the start.
        row->resize(std::max(1, self->_rowsColumn->width()), row->height());
        row->setNode(nodes->at(index), index);
        return row;
    };
    // A row widget that already exists gets the node now at its index, so after a move or a reload
    // it does not go on showing the old one.
    rows.placed = [nodes](QWidget *row, int index) { static_cast<TaskNodeRow *>(row)->setNode(nodes->at(index), index); };
    // Measuring a name is the costly part and does not depend on the width: it is kept while the
    // name stays, so a rebuild or a new width only compares advances.
    std::shared_ptr<TaskRowNames> names = _rowNames;
    rows.height = [nodes, names](int index, int width) {
        TaskTreeNode *node = nodes->at(index).get();
        const QString name = node->item().name.value_or(QString());
        // An entry counts only if its name still matches: rename an item from A to B and the
        // lookup finds A, measures again and overwrites the entry under the same uuid. The height
        // then comes from the fresh measure and the given width.
        auto it = names->byUuid.find(node->uuid());
        if (it == names->byUuid.end() || it->first != name)
            it = names->byUuid.insert(node->uuid(), {name, TaskNodeRow::nameLine(TaskNodeRow::Variant::detail, node)});
        return TaskNodeRow::heightFor(TaskNodeRow::Variant::detail, node, width, &it->second);
    };
    _rowsColumn->setRows(keys, std::move(rows));
    // Hidden when empty, so the layout adds no spacing for it.
    _rowsColumn->setVisible(!keys.isEmpty());
    _rowsColumn->setObjectName(QStringLiteral("task-nodes-%1").arg(keys.size()));
}

// Only rows that have a widget at this moment, which for a long tree is a part of it;
// shownRowCount() gives the whole number.
QList<TaskNodeRow *> MobileTaskDetailPage::rows() const {
    QList<TaskNodeRow *> out;
    for (QWidget *w : _rowsColumn->placedRows())
        if (auto *row = qobject_cast<TaskNodeRow *>(w))
            out << row;
    return out;
}

int MobileTaskDetailPage::shownRowCount() const { return _rowsColumn ? _rowsColumn->rowCount() : 0; }

// Null for an item whose row is not placed just now as well as for an unknown uuid, so null does
// not prove that the item is gone.
TaskNodeRow *MobileTaskDetailPage::rowOf(const QString &uuid) const {
    for (TaskNodeRow *row : rows())
        if (row->node() && row->node()->uuid() == uuid)
            return row;
    return nullptr;
}

void MobileTaskDetailPage::rebuildActivity() {
    clearLayout(_activityBox);
    _activityTitles.clear();
    TaskDetailController *c = detailController();
    auto *card = new TaskCardBox(TaskDetailTokens::surface(), TaskDetailTokens::line(), 14, _body);
    card->setObjectName(QStringLiteral("TaskActivityCard"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 12, 16, 14);
    column->setSpacing(10);
    column->addWidget(heading(QStringLiteral("活动记录"),
                              taskText(QStringLiteral("最近"), MobileTextStyle::caption, false, TaskDetailTokens::muted(), 1, card), card));
    const QList<ZorvTaskNodeRecord> &records = c->activityRecords;
    if (records.isEmpty())
        column->addWidget(taskText(QStringLiteral("还没有进展记录"), MobileTextStyle::bodySmall, false, TaskDetailTokens::muted(), 1, card));
    // Takes up to five from the front of the list: eight records show five, two show two. Their
    // order is the controller's; nothing is sorted here.
    for (int i = 0; i < std::min<qsizetype>(5, records.size()); ++i) {
        const ZorvTaskNodeRecord &r = records[i];
        auto *row = new QWidget(card);
        auto *box = new QHBoxLayout(row);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(10);
        MobileIconBox::Settings icon;
        icon.icon = MobileTaskDetailTexts::activityIcon(r);
        icon.iconColor = TaskDetailTokens::primary();
        icon.backgroundColor = TaskDetailTokens::primarySoft();
        icon.size = 32;
        icon.iconSize = 16;
        box->addWidget(new MobileIconBox(icon, row), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        const QString title = MobileTaskDetailTexts::activityTitle(r);
        _activityTitles << title;
        texts->addWidget(taskText(title, MobileTextStyle::bodyMedium, true, TaskDetailTokens::text(), 2, row));
        texts->addWidget(taskText(MobileTaskDetailTexts::activityDescription(r), MobileTextStyle::caption, false,
                              TaskDetailTokens::muted(), 2, row));
        box->addLayout(texts, 1);
        column->addWidget(row);
    }
    _activityBox->addWidget(card);
}

// ---- actions ----

QCoro::Task<> MobileTaskDetailPage::addRootItem() {
    // The sheet can stay open for long, so page and controller are held as guarded pointers and
    // tested once it returns. A sheet closed without a draft ends the action before anything is
    // stored.
    QPointer<MobileTaskDetailPage> self(this);
    QPointer<TaskDetailController> c = detailController();
    const std::optional<TaskItemDraft> draft = co_await showTaskItemCreateSheet(this, nullptr);
    if (!draft || !self || !c)
        co_return;
    TaskNodeListController *tree = c->taskNodeListController();
    // Never an item without its task.
    if (!tree->task)
        co_return;
    // The null parent makes the new item a root. The refresh below then reloads the task, so the
    // stored item can appear in the tree.
    co_await tree->createTaskNode(nullptr, draft->title, draft->description);
    if (!c)
        co_return;
    co_await c->refresh();
}

QCoro::Task<> MobileTaskDetailPage::toggleCompleted() {
    // The new state is worked out from the task before the wait, so the borrowed pointer is not
    // used after it.
    const ZorvTask *task = shownTask();
    if (!task)
        co_return;
    QPointer<TaskDetailController> c = detailController();
    co_await c->setTaskCompleted(!task->isCompleted);
}

QCoro::Task<> MobileTaskDetailPage::openTaskMenu() {
    QPointer<MobileTaskDetailPage> self(this);
    QList<MobileActionSheetItem> items;
    MobileActionSheetItem progress;
    progress.icon = QStringLiteral("history");
    progress.label = QStringLiteral("查看进展");
    progress.onTap = [self] {
        if (self)
            fireAndForget(self->openProgress());
    };
    MobileActionSheetItem edit;
    edit.icon = QStringLiteral("pencil");
    edit.label = QStringLiteral("编辑任务");
    edit.onTap = [self] {
        if (self)
            fireAndForget(self->openEdit());
    };
    MobileActionSheetItem reload;
    reload.icon = QStringLiteral("refresh-cw");
    reload.label = QStringLiteral("刷新");
    reload.onTap = [self] {
        if (self && self->detailController())
            fireAndForget(self->detailController()->refresh());
    };
    items << progress << edit << reload;
    co_await showMobileActionSheet(this, QStringLiteral("任务操作"), items);
}

QCoro::Task<> MobileTaskDetailPage::openProgress() {
    QPointer<TaskDetailController> c = detailController();
    const QString path = QStringLiteral("/mobile/task/detail/") + c->taskUuid() + QStringLiteral("/progress");
    co_await Routes::of(this).push(path);
    if (c)
        fireAndForget(c->refresh());
}

QCoro::Task<> MobileTaskDetailPage::openEdit() {
    QPointer<TaskDetailController> c = detailController();
    if (!c || !c->taskInfoController)
        co_return;
    // Same preference as shownTask(), but as a shared_ptr: the edit page stays open for a while,
    // and a reload meanwhile must not free the task under it.
    std::shared_ptr<ZorvTask> task = c->taskInfoController->task ? c->taskInfoController->task : c->task;
    if (!task)
        co_return;
    // A copy, so the call keeps a valid function even if the slot is assigned again while the edit
    // page is open.
    const EditOpener opener = editOpener();
    if (!opener) {
        LogUtil::log(QStringLiteral("The phone task edit page is not installed"), LogUtil::Debug);
        co_return;
    }
    const bool saved = co_await opener(this, task);
    if (!saved || !c)
        co_return;
    co_await c->refresh();
    // The controller may have gone during the wait above, so it is tested again before the time
    // spent is refreshed.
    if (c && c->taskInfoController)
        co_await c->taskInfoController->refreshTaskActualTimer();
}

void MobileTaskDetailPage::copyTaskId() {
    const ZorvTask *task = shownTask();
    // While nothing is loaded, the controller's own uuid serves instead.
    const QString id = task ? task->uuid : detailController()->taskUuid();
    if (id.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(id);
    if (isVisible())
        showShellToast(this, QStringLiteral("任务链接已复制"));
}

// One refresh after another, not side by side: the detail first, then the item tree, then the
// actual time. The touch handler awaits this, so it finishes with the last of them, and the first
// two waits are followed by a test for a controller that has gone.
QCoro::Task<> MobileTaskDetailPage::pullToReload() {
    QPointer<TaskDetailController> c = detailController();
    co_await c->refresh();
    if (!c)
        co_return;
    co_await c->taskNodeListController()->refresh();
    if (!c)
        co_return;
    co_await c->taskInfoController->refreshTaskActualTimer();
}

// ---- drag ----

void MobileTaskDetailPage::dragStarted(TaskNodeRow *row) {
    // Shares ownership of the node, not of the row widget, because a rebuild during the drag may
    // replace the row.
    _dragged = row ? row->nodeRef() : nullptr;
    _hovered = nullptr;
}

TaskNodeRow *MobileTaskDetailPage::rowAt(QPoint windowPosition) const {
    // The viewport is tested first: a row scrolled partly under the app bar or the bottom bar
    // still has a rectangle there, and a drop on a bar must not hit it.
    const QPoint inViewport = _scroll->viewport()->mapFrom(window(), windowPosition);
    if (!_scroll->viewport()->rect().contains(inViewport))
        return nullptr;
    for (TaskNodeRow *row : rows()) {
        if (row->isVisible() && row->rect().contains(row->mapFrom(window(), windowPosition)))
            return row;
    }
    return nullptr;
}

// Keeps one hovered row and sends it a matched enter and leave. Moving from row A to row B calls
// dragLeft() on A, then dragEntered() on B; further moves over B call just dragMovedOver().
// Outside the rows the hovered row is cleared.
void MobileTaskDetailPage::dragMoved(QPoint windowPosition) {
    if (!_dragged)
        return;
    TaskDetailController *c = detailController();
    c->taskNodeListController()->dragOffset = window()->mapToGlobal(windowPosition);
    TaskNodeRow *over = rowAt(windowPosition);
    if (over != _hovered) {
        if (_hovered)
            _hovered->dragLeft();
        _hovered = over;
        if (over)
            over->dragEntered(*_dragged);
    }
    if (_hovered)
        _hovered->dragMovedOver();
}

void MobileTaskDetailPage::dragDropped(QPoint windowPosition) {
    // Brings the hovered row and its drop position up to the point of release, in case the last
    // move was elsewhere.
    dragMoved(windowPosition);
    // Both members are emptied before the move starts, so a rebuild or a late move event finds no
    // drag in progress. The local shared pointer keeps the node alive to the end of this method.
    std::shared_ptr<TaskTreeNode> dragged = std::exchange(_dragged, nullptr);
    QPointer<TaskNodeRow> target = std::exchange(_hovered, nullptr);
    if (!dragged || !target || !target->acceptsDrag()) {
        if (target)
            target->dragLeft();
        return;
    }
    // Read before dragLeft() ends the hover that the position belongs to.
    const DragPosition position = target->dropPosition();
    std::shared_ptr<TaskTreeNode> targetNode = target->nodeRef();
    target->dragLeft();
    TaskDetailController *c = detailController();
    TaskNodeListController *tree = c->taskNodeListController();
    // Both nodes of the current tree: the move walks that tree.
    TaskTreeNode *inTreeTarget = tree->findNode(targetNode->uuid());
    TaskTreeNode *inTreeDragged = tree->findNode(dragged->uuid());
    // A reload during the drag can have removed either item; the drop then changes nothing.
    if (!inTreeTarget || !inTreeDragged)
        return;
    fireAndForget(tree->moveTaskNodeByDrag(inTreeTarget, inTreeDragged, position));
    fireAndForget(c->refresh());
}

// Leaves the order of the items as it was. The hovered row still has to hear dragLeft(), as it was
// told of the drag by dragEntered().
void MobileTaskDetailPage::dragCancelled() {
    _dragged.reset();
    if (_hovered)
        _hovered->dragLeft();
    _hovered = nullptr;
}

// ---- route ----

void installMobileTaskDetailRoutes() {
    // The controller is needed to construct the page, so it is made first and becomes the page's
    // child afterwards; it is then deleted with the page. A route without the id gives an empty
    // uuid.
    Routes::setBuilder(QStringLiteral("/mobile/task/detail/:taskId"), [](QWidget *, const RouteState &state) -> QWidget * {
        const QString id = state.arguments.value(QStringLiteral("taskId")).toString();
        auto *controller = new TaskDetailController(id);
        auto *page = new MobileTaskDetailPage(controller);
        controller->setParent(page);
        return page;
    });
}

} // namespace zorv
