/*
 * Lays out the task information pane once in the constructor and fills it from the controller in
 * build, which is written to run again and again on the same widgets. The footer times and the
 * title are set in place, while the chips, meta lines and badge are replaced only when what they
 * show has changed. Menu choices pass through runMenuAction, which starts the controller's toggle
 * or the edit dialog as a coroutine, and the dialog's end asks the controller to update its view.
 * Callbacks hold the page through a QPointer, since they may run after it is gone.
 */
#include "features/task/desktop/detail/pages/task_info_page.h"
#include "moc_task_info_page.cpp"

#include "core/utils/zorv_date_utils.h"
#include "kit/theme/desktop_theme_context.h"
#include "features/task/ui/detail/pages/task_info_controller.h"
#include "features/task/ui/detail/pages/task_node_page_support.h"
#include "features/task/desktop/dialog/task_dialogs.h"
#include "features/task/desktop/task_list_widgets.h"
#include "features/task/desktop/task_view_slots.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_menu.h"
#include "kit/desktop/desktop_text.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zorv {

namespace {

// Creates a label with no text; the caller sets it later, here in build. The colour is passed as a
// function of the theme rather than as a fixed value, so the style can be worked out again for
// another theme.
DesktopText *taskInfoText(double size, int weight, std::function<QColor(const DesktopTheme &)> colour) {
    return new DesktopText(QString(), [size, weight, colour](const DesktopTheme &t) {
        DesktopTextStyle s;
        s.size = size;
        s.weight = weight;
        s.color = colour(t);
        return s;
    });
}

// Small faint text after a clock icon; tappable when given an action.
TaskChip *taskInfoMetaLine(const QString &text, std::function<void()> onTap = {}) {
    // The text is given at construction, so build makes a new line when the creation time or
    // estimate changes. With no action passed, onTap stays an empty function.
    return new TaskChip({.text = text,
                         .colours = [](const DesktopTheme &t) {
                             return TaskChip::Colours{Qt::transparent, QColor(), DesktopLayoutTokens::neutralFaintColor(t)};
                         },
                         .fontSize = 12,
                         .weight = 400,
                         .height = 20,
                         .paddingX = 0,
                         .icon = QStringLiteral("clock"),
                         .onTap = std::move(onTap)});
}

} // namespace

// Creates only the fixed frame: header, chip and meta areas, and footer. No task data is read
// here. The badge, chips and meta lines do not exist until build has run, so their accessors
// return null or an empty list before that.
TaskInfoPage::TaskInfoPage(TaskInfoController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("TaskInfoPage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("TaskInfoHeader"));
    header->setFixedHeight(44);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 0, 8, 0);
    headerRow->setSpacing(4);
    _title = taskInfoText(17, 700, [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryStrongColor(t); });
    _title->setObjectName(QStringLiteral("TaskInfoTitle"));
    // Ignored makes the layout disregard the title's own width, so a long task name cannot force
    // the pane wider. The stretch of 1 below then gives the title whatever the menu button leaves
    // over.
    _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    headerRow->addWidget(_title, 1, Qt::AlignVCenter);
    QPointer<TaskInfoPage> self(this);
    // The entries are handed over as a function instead of a list, so each call reads the
    // completion state of that moment. With the page gone, the list is empty and a chosen value is
    // dropped.
    _menu = TaskNodePageSupport::menuButton([self] { return self ? self->menuEntries() : QList<DesktopPopupMenuEntry>(); },
                                            [self](const QString &value) {
                                                if (self)
                                                    self->runMenuAction(value);
                                            });
    _menu->setObjectName(QStringLiteral("TaskInfoMenuButton"));
    headerRow->addWidget(_menu, 0, Qt::AlignVCenter);
    column->addWidget(header);

    auto *body = new QWidget;
    body->setAutoFillBackground(false);
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(16, 4, 16, 8);
    bodyColumn->setSpacing(10);
    _chips = new TaskWrap(8, 8);
    _chips->setObjectName(QStringLiteral("TaskInfoChips"));
    bodyColumn->addWidget(_chips);
    _meta = new TaskWrap(16, 6);
    _meta->setObjectName(QStringLiteral("TaskInfoMeta"));
    bodyColumn->addWidget(_meta);
    // Takes up the spare height, so the chips and meta lines stay at the top of the area.
    bodyColumn->addStretch(1);
    column->addWidget(TaskNodePageSupport::listArea(body), 1);

    _footer = new QWidget;
    _footer->setObjectName(QStringLiteral("TaskInfoFooter"));
    _footer->setFixedHeight(36);
    auto *footerRow = new QHBoxLayout(_footer);
    footerRow->setContentsMargins(16, 0, 12, 0);
    footerRow->setSpacing(12);
    auto muted = [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralMutedColor(t); };
    _used = taskInfoText(12, 400, muted);
    _used->setObjectName(QStringLiteral("TaskInfoUsed"));
    _today = taskInfoText(12, 400, muted);
    _today->setObjectName(QStringLiteral("TaskInfoToday"));
    footerRow->addWidget(_used, 0, Qt::AlignVCenter);
    footerRow->addWidget(_today, 0, Qt::AlignVCenter);
    // Pushes whatever is added later to the right edge. build relies on this when it appends the
    // badge to this row.
    footerRow->addStretch(1);
    column->addWidget(_footer);
}

// Gives null when there is no controller or it is of another type, so callers in this class test
// the result before using it.
TaskInfoController *TaskInfoPage::infoController() const { return qobject_cast<TaskInfoController *>(controller()); }

// Follows the order in which build added the widgets and skips anything in the wrap that is not a
// TaskChip. The pointers go stale when build replaces the chips, so they should not be kept across
// an update.
QList<TaskChip *> TaskInfoPage::chips() const {
    QList<TaskChip *> out;
    for (QWidget *w : _chips->items())
        if (auto *chip = qobject_cast<TaskChip *>(w))
            out << chip;
    return out;
}

// Without a controller the task counts as not completed, and the second entry then offers to mark
// it completed. The values "edit" and "toggle" are the keys runMenuAction compares against, so
// they must change together; the labels are for display only.
QList<DesktopPopupMenuEntry> TaskInfoPage::menuEntries() const {
    TaskInfoController *c = infoController();
    const bool completed = c && c->isCompleted();
    QList<DesktopPopupMenuEntry> entries;
    DesktopPopupMenuEntry edit;
    edit.icon = QStringLiteral("edit");
    edit.label = QStringLiteral("编辑任务");
    edit.value = QStringLiteral("edit");
    entries << edit;
    DesktopPopupMenuEntry toggle;
    toggle.icon = completed ? QStringLiteral("circle-check") : QStringLiteral("circle");
    toggle.label = completed ? QStringLiteral("标记未完成") : QStringLiteral("标记已完成");
    toggle.value = QStringLiteral("toggle");
    entries << toggle;
    return entries;
}

// Does nothing without a task or for an unknown value. Both actions are coroutines started without
// waiting, so this returns before they have necessarily finished.
void TaskInfoPage::runMenuAction(const QString &value) {
    TaskInfoController *c = infoController();
    if (!c || !c->task)
        return;
    if (value == u"toggle")
        fireAndForget(c->toggleCompleted());
    else if (value == u"edit")
        fireAndForget(showTaskEditDialog());
}

QCoro::Task<> TaskInfoPage::showTaskEditDialog() {
    TaskInfoController *c = infoController();
    if (!c || !c->task)
        co_return;
    // The page can be destroyed while the dialog is open. After the wait only this guarded pointer
    // is used, never a member of the page.
    QPointer<TaskInfoController> owner(c);
    // Holding a shared pointer keeps this task object alive for the whole dialog, even if the
    // controller moves on to another task meanwhile.
    const std::shared_ptr<ZorvTask> task = c->task;
    // The namespace is needed: the member function of the same name hides the free function, and
    // an unqualified call would look up the member.
    co_await zorv::showTaskEditDialog(this, task);
    // Submitted or not, the pane shows the task object as it is now.
    if (owner)
        owner->updateView();
}

// Brings the widgets in line with the controller. Each value copes with a missing task, which
// gives no tags, an empty creation time and unset durations. Without a controller the pane keeps
// what it showed before.
void TaskInfoPage::build() {
    TaskInfoController *c = infoController();
    if (!c)
        return;
    _title->setText(c->name());
    // The title can be narrower than its text, so the whole name is offered as a tooltip.
    _title->setToolTip(c->name());

    const TaskInfoController::Quadrant quadrant = c->quadrant();
    const QStringList tags = TaskInfoController::splitTags(c->task ? c->task->tags : std::nullopt);
    const QString created = c->task && c->task->createTime ? ZorvDateUtils::formateSimpleDateTime(c->task->createTime) : QString();
    const QString estimate =
        QStringLiteral("预计: ") + ZorvDateUtils::formatDuration(c->task ? c->task->estimatedTime : std::nullopt);
    // Joins everything the chips and meta lines are made from into one string, with U+001F between
    // the parts so that neighbouring values cannot run together: difficulty 1 followed by "23"
    // differs from 12 followed by "3". A new value shown in either area must be added here, or a
    // change to it alone would not appear.
    const QString signature = QStringList{QString::number(c->shownDifficulty()), c->difficultyColor().name(), quadrant.text,
                                          tags.join(u','), created, estimate, c->createSimpleDate()}
                                  .join(u'\x1f');
    // An unchanged signature keeps the existing chips, so an update that only moves the recorded
    // times does not recreate them. The first run always gets in, because _shownChips starts empty
    // while the signature contains at least its separators.
    if (signature != _shownChips) {
        _shownChips = signature;
        _chips->clear();
        auto attribute = [](const QString &text, QColor colour) {
            return new TaskChip({.text = text,
                                 .colours = [colour](const DesktopTheme &t) {
                                     // The copy is faded to 12 percent for the background, while
                                     // the label takes the theme's neutral text colour and stays
                                     // readable on any attribute colour.
                                     QColor fill = colour;
                                     fill.setAlphaF(0.12);
                                     return TaskChip::Colours{fill, QColor(), DesktopLayoutTokens::neutralTextColor(t)};
                                 },
                                 .fontSize = 12,
                                 .weight = 700,
                                 .radius = 6,
                                 .height = 24,
                                 .paddingX = 8});
        };
        auto *difficulty = attribute(QStringLiteral("难度:") + QString::number(c->shownDifficulty()), c->difficultyColor());
        difficulty->setObjectName(QStringLiteral("TaskInfoDifficultyChip"));
        // Keeps the full colour on the widget as a dynamic property, since the chip itself only
        // paints the faded one.
        difficulty->setProperty("chipColour", c->difficultyColor());
        _chips->addWidget(difficulty);
        auto *quad = attribute(quadrant.text, quadrant.color);
        quad->setObjectName(QStringLiteral("TaskInfoQuadrantChip"));
        quad->setProperty("chipColour", quadrant.color);
        _chips->addWidget(quad);
        QPointer<TaskInfoPage> self(this);
        for (const QString &tag : tags) {
            // The tag is captured by value because the loop variable is gone when the chip is
            // tapped. Tapping opens the global search with this tag and no date, whereas the
            // creation line below passes a date and no tag.
            auto *chip = new TaskChip({.text = tag,
                                       .colours = [](const DesktopTheme &t) {
                                           return TaskChip::Colours{DesktopLayoutTokens::primarySoft(t, 0.12), QColor(),
                                                                    DesktopLayoutTokens::primaryStrongColor(t)};
                                       },
                                       .fontSize = 12,
                                       .weight = 500,
                                       .radius = 8,
                                       .height = 24,
                                       .paddingX = 8,
                                       .onTap = [self, tag] {
                                           if (self)
                                               TaskViewSlots::openGlobalSearch(self, QStringLiteral("任务"), std::nullopt, tag);
                                       }});
            chip->setObjectName(QStringLiteral("TaskInfoTagChip"));
            _chips->addWidget(chip);
        }

        _meta->clear();
        const std::optional<Moment> createTime = c->task ? c->task->createTime : std::nullopt;
        // This line is made even without a creation time; its text is then empty and a tap returns
        // early. The time is captured as it was at this build, which stays right because a changed
        // creation text leads to a new line.
        _created = taskInfoMetaLine(created, [self, createTime] {
            if (!self || !createTime)
                return;
            TaskViewSlots::openGlobalSearch(self, QStringLiteral("任务"),
                                            QDateTime::fromMSecsSinceEpoch(createTime->millisecondsSinceEpoch()));
        });
        _created->setObjectName(QStringLiteral("TaskInfoCreated"));
        _created->setToolTip(QStringLiteral("创建时间：") + c->createSimpleDate() + u'\n' + QStringLiteral("点击查看当天内容"));
        _meta->addWidget(_created);
        _estimate = taskInfoMetaLine(estimate);
        _estimate->setObjectName(QStringLiteral("TaskInfoEstimate"));
        _meta->addWidget(_estimate);
    }

    // These two are set on every run, outside the signature check, because recorded time can grow
    // while nothing in the chips changes.
    _used->setText(QStringLiteral("已用: ") + ZorvDateUtils::formatDuration(c->task ? c->task->actualTime : std::nullopt));
    _today->setText(QStringLiteral("今日: ") + ZorvDateUtils::formatDuration(c->todayActualTime));

    const bool completed = c->isCompleted();
    // The text tells which state the badge was made for. Its colours are bound to that state at
    // construction, so a change of state needs a new chip rather than a new text.
    if (!_badge || _badge->text() != (completed ? QStringLiteral("已完成") : QStringLiteral("未完成"))) {
        // Deleting null is harmless on the first run. Later, destroying the old badge also takes
        // it out of the footer layout, so the row never holds two.
        delete _badge;
        _badge = new TaskChip({.text = completed ? QStringLiteral("已完成") : QStringLiteral("未完成"),
                               .colours = [completed](const DesktopTheme &t) {
                                   if (completed)
                                       return TaskChip::Colours{DesktopLayoutTokens::primarySoft(t), QColor(),
                                                                DesktopLayoutTokens::primaryStrongColor(t)};
                                   QColor rose = DesktopLayoutTokens::roseColor(t);
                                   rose.setAlphaF(0.08);
                                   // The text colour of the unfinished state is fixed and does not
                                   // follow the theme, unlike the rose background.
                                   return TaskChip::Colours{rose, QColor(), QColor(0xFFC95B68u)};
                               },
                               .fontSize = 12,
                               .weight = 600,
                               .radius = 10,
                               .height = 22,
                               .paddingX = 10});
        _badge->setObjectName(QStringLiteral("TaskInfoStatusBadge"));
        // Appended after the stretch from the constructor, which places a first or replaced badge
        // at the right edge alike.
        static_cast<QHBoxLayout *>(_footer->layout())->addWidget(_badge, 0, Qt::AlignVCenter);
    }
    // Set on every run, since the completion date can change while the badge text stays the same.
    // An empty string removes the tooltip of a task that is no longer completed.
    _badge->setToolTip(completed ? QStringLiteral("完成于") + c->completedSimpleDate() : QString());
}

// Paints the pane's surface first and then a line one pixel high across the full width at the
// footer's top edge. The line's place is read from the footer's geometry, so it follows the layout
// on resize.
void TaskInfoPage::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const DesktopTheme &t = currentDesktopTheme();
    p.fillRect(rect(), DesktopLayoutTokens::neutralSurfaceColor(t));
    if (_footer)
        p.fillRect(QRect(0, _footer->geometry().top(), width(), 1), DesktopLayoutTokens::line(t));
}

} // namespace zorv
