/*
 * Builds the to-do list and the detail page of one topic, and passes clicks on to their
 * controllers. Both views discard their content in build() and make it anew from the controller's
 * current data, so the widgets keep no state worth saving; expansion lives in the controllers.
 * Headers are plain widgets watched by an event filter, which shows the delete icon on hover and
 * tests clicks against it. Deleting a topic first waits for a dialog, during which a rebuild may
 * remove the widget that asked, so the closures and coroutines hold copies and guarded pointers.
 */
#include "features/ai/desktop/employee/message_tab/detail_panel/todo_views.h"
#include "moc_todo_views.cpp"

#include "features/ai/ui/desktop_ai_team_style.h"
#include "features/ai/desktop/employee/message_tab/detail_panel/detail_panel_parts.h"
#include "features/ai/ui/employee/message_tab/detail_panel/todo_detail_controller.h"
#include "features/ai/desktop/employee/message_tab/detail_panel/todo_list_controller.h"
#include "features/ai/ui/chat_message_bubble/card_parts.h"
#include "features/ai/ui/shared/item_status_config.h"
#include "features/ai/ui/shared/task_item_widget.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_transparent.h"
#include "kit/table/scheme_colors.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zorv {

namespace {

// Shared by both views, so a completed topic looks the same in each: muted colour and struck
// through.
QLabel *todoViewsTitle(const QString &text, bool done, int size, int weight) {
    const DesktopTheme &c = currentDesktopTheme();
    QLabel *title = card_parts::label(text, {size, weight, done ? DesktopLayoutTokens::mutedColor(c) : DesktopLayoutTokens::textColor(c),
                                             false, false, true});
    title->setObjectName(QStringLiteral("todoTitle"));
    if (done) {
        QFont f = title->font();
        f.setStrikeOut(true);
        title->setFont(f);
    }
    return title;
}

// For example, 2 of 5 gives "2/5 已完成".
QString todoViewsCount(int completed, int total) {
    return QString::number(completed) + QStringLiteral("/") + QString::number(total) + QStringLiteral(" 已完成");
}

} // namespace

// A width of 0 leaves the width to the layout; the height is always fixed. The list passes 60 by
// 3, the detail page 0 by 3 for a bar that fills its row.
TodoProgressBar::TodoProgressBar(double value, QSize size, QWidget *parent) : QWidget(parent), _value(value) {
    setObjectName(QStringLiteral("todoProgressBar"));
    if (size.width() > 0)
        setFixedWidth(size.width());
    setFixedHeight(size.height());
}

// The colour changes once everything is done: 5 of 5 gives 1.0 and the primary colour, 4 of 5
// gives 0.8 and the tertiary one.
QColor TodoProgressBar::fillColor() const {
    const DesktopTheme &c = currentDesktopTheme();
    return _value >= 1 ? DesktopLayoutTokens::primaryColor(c) : schemeColor(schemeOf(this).tertiary);
}

// Paints the full track first and the filled part over it. At a width of 60 and a value of 0.4 the
// fill is 24 wide. Clamping keeps the fill inside the track for values outside 0 to 1.
void TodoProgressBar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(DesktopAiTeamStyle::line(currentDesktopTheme(), 0.1));
    const QRectF r(rect());
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setBrush(fillColor());
    p.drawRoundedRect(QRectF(r.left(), r.top(), r.width() * std::clamp(_value, 0.0, 1.0), r.height()), r.height() / 2, r.height() / 2);
}

// The title is taken by value, because the coroutine's frame must own it while the dialog is open.
QCoro::Task<bool> confirmTodoTopicDeletion(QWidget *context, QString title) {
    auto asking = DesktopConfirmDialog::show(context, QStringLiteral("删除待办主题"),
                                             QStringLiteral("确定要删除「") + title + QStringLiteral("」吗？\n该主题下的所有任务项也将被删除。"),
                                             QStringLiteral("删除"),
                                             {.cancelText = QStringLiteral("取消"), .danger = true, .icon = QStringLiteral("trash-2")});
    const std::optional<bool> yes = co_await std::move(asking);
    // Only an explicit yes counts: an empty optional compares unequal to true and so gives false.
    co_return yes == true;
}

// --- topic section ---

TodoTopicSection::TodoTopicSection(Inputs inputs, QWidget *parent) : QWidget(parent), _inputs(std::move(inputs)) {
    // The section is built once from its inputs; expanding it or changing a task shows only when
    // the view makes a new section.
    setObjectName(QStringLiteral("todoTopicSection"));
    const DesktopTheme &c = currentDesktopTheme();
    const bool done = _inputs.topic.status == u"completed";
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 4);
    column->setSpacing(2);
    _header = new QWidget;
    _header->setObjectName(QStringLiteral("todoTopicHeader"));
    _header->setCursor(Qt::PointingHandCursor);
    // The header is a plain QWidget, so hover and clicks are handled in eventFilter().
    _header->installEventFilter(this);
    auto *row = new QHBoxLayout(_header);
    row->setContentsMargins(8, 6, 6, 6);
    row->setSpacing(8);
    QWidget *icon = buildStatusIcon(schemeOf(this), _inputs.topic.status, 20);
    // Lets clicks on the icon through, so the header receives them and its whole width toggles the
    // section.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(3);
    titles->addWidget(todoViewsTitle(_inputs.topic.title, done, 13, 600));
    // Also protects the division below: a topic without items has neither count nor bar.
    if (_inputs.total > 0) {
        auto *count = new QHBoxLayout;
        count->setSpacing(6);
        QLabel *text = card_parts::label(countText(), {11, 400, DesktopLayoutTokens::mutedColor(c)});
        text->setObjectName(QStringLiteral("todoCount"));
        count->addWidget(text);
        _bar = new TodoProgressBar(double(_inputs.completed) / _inputs.total, QSize(60, 3));
        count->addWidget(_bar, 0, Qt::AlignVCenter);
        count->addStretch(1);
        titles->addLayout(count);
    }
    row->addLayout(titles, 1);
    QWidget *chevron = card_parts::icon(_inputs.expanded ? QStringLiteral("chevron-up") : QStringLiteral("chevron-down"), 16,
                                        DesktopLayoutTokens::mutedColor(c));
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(chevron, 0, Qt::AlignTop);
    // The fixed slot keeps its place while the icon is hidden, so the title does not shift on
    // hover.
    auto *slot = new QWidget;
    slot->setFixedSize(18, 18);
    auto *slotBox = new QHBoxLayout(slot);
    slotBox->setContentsMargins(0, 0, 0, 0);
    _delete = card_parts::icon(QStringLiteral("x"), 16, DesktopLayoutTokens::mutedColor(c));
    _delete->setObjectName(QStringLiteral("todoTopicDelete"));
    // The icon gets no clicks of its own; the header's filter compares the position with the
    // icon's area.
    _delete->setAttribute(Qt::WA_TransparentForMouseEvents);
    _delete->setVisible(false);
    slotBox->addWidget(_delete);
    row->addWidget(slot, 0, Qt::AlignTop);
    column->addWidget(_header);
    // A collapsed section ends here and creates no task widgets at all.
    if (!_inputs.expanded)
        return;
    if (_inputs.items.isEmpty()) {
        QLabel *none = card_parts::label(QStringLiteral("暂无任务项"), {12, 400, DesktopLayoutTokens::mutedColor(c)});
        none->setObjectName(QStringLiteral("todoNoItems"));
        none->setContentsMargins(36, 2, 0, 6);
        column->addWidget(none);
        return;
    }
    for (const TodoItemData &item : _inputs.items) {
        // Each task's closures hold copies of the callback and the item, so they do not depend on
        // this section.
        const auto toggle = _inputs.onToggleTask;
        const auto remove = _inputs.onDeleteTask;
        // Tasks in the list are passed as not expanded and with an empty expand callback, unlike
        // those on the detail page.
        auto *task = new desktop_todo::TaskItemWidget({item, false,
                                                       [toggle, item] {
                                                           if (toggle)
                                                               toggle(item);
                                                       },
                                                       [remove, item] {
                                                           if (remove)
                                                               remove(item);
                                                       },
                                                       {}});
        task->setObjectName(QStringLiteral("todoTaskRow"));
        task->setProperty("itemId", item.id);
        task->setContentsMargins(20, 0, 0, 0);
        column->addWidget(task);
    }
}

// Empty when the topic has no items, in line with the constructor, which then leaves out the
// label.
QString TodoTopicSection::countText() const {
    return _inputs.total > 0 ? todoViewsCount(_inputs.completed, _inputs.total) : QString();
}

// Handles hover and left clicks on the header. Enter and Leave go on to the base class, while a
// left release is consumed, whether it asks for deletion or toggles the section.
bool TodoTopicSection::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _header) {
        if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
            _hovered = event->type() == QEvent::Enter;
            _delete->setVisible(_hovered);
        } else if (event->type() == QEvent::MouseButtonRelease) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton) {
                // The event's position is relative to the header, so it is mapped into the icon's
                // coordinates before the test. This works because the icon is a descendant of the
                // header.
                const QPoint at = _delete->mapFrom(_header, mouse->position().toPoint());
                // The area is widened by 2 pixels on each side to make the small icon easier to
                // hit. A hidden icon does not count, and the click then toggles the section.
                if (_delete->isVisible() && _delete->rect().adjusted(-2, -2, 2, 2).contains(at)) {
                    QPointer<TodoTopicSection> self(this);
                    const auto remove = _inputs.onDeleteTopic;
                    // Everything the coroutine needs is passed as a parameter and lives in its
                    // frame. If a rebuild deletes the section while the dialog is open, the copied
                    // callback can still run, as it reaches the controller through its own guard.
                    fireAndForget([](QPointer<TodoTopicSection> me, QString title, std::function<void()> run) -> QCoro::Task<> {
                        auto asking = confirmTodoTopicDeletion(me, title);
                        const bool yes = co_await std::move(asking);
                        if (yes && run)
                            run();
                    }(self, _inputs.topic.title, remove));
                } else if (_inputs.onToggleExpand) {
                    // Toggling refreshes the view and may delete this section, so a local copy is
                    // called and no member is used afterwards.
                    const auto toggle = _inputs.onToggleExpand;
                    toggle();
                }
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// --- list view ---

TodoListView::TodoListView(TodoListController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    // The layout made here outlives each rebuild; build() replaces only its content.
    setObjectName(QStringLiteral("TodoListView"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
}

TodoListController *TodoListView::listController() const { return static_cast<TodoListController *>(controller()); }

// The sections lie below the scroll area's content, hence the recursive search. Without a list the
// result is empty.
QList<TodoTopicSection *> TodoListView::sections() const {
    return _list ? _list->findChildren<TodoTopicSection *>() : QList<TodoTopicSection *>();
}

// Turns the controller's data into one section per topic, in the order of `topics`. Without a
// controller the old content stays.
void TodoListView::build() {
    TodoListController *c = listController();
    if (!c)
        return;
    // At most one of the two exists at a time. Deleting takes the widget out of the layout, and
    // clearing the pointer keeps a later build from deleting it twice.
    delete _empty;
    _empty = nullptr;
    delete _list;
    _list = nullptr;
    // Data not yet loaded and data without topics look alike here.
    if (!c->data || c->data->topics.isEmpty()) {
        _empty = DetailPanelParts::emptyState(QStringLiteral("list-checks"), QStringLiteral("暂无待办任务"));
        layout()->addWidget(_empty);
        return;
    }
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(4);
    // Guards against the controller being destroyed before a closure runs, such as when a delete
    // dialog is still open.
    QPointer<TodoListController> guard(c);
    for (const TodoTopicData &topic : c->data->topics) {
        TodoTopicSection::Inputs in;
        in.topic = topic;
        in.items = c->data->itemsOf(topic.id);
        // Total and completed are counted from the items at hand: items with the statuses
        // completed, pending and completed give 2 of 3. If a topic's items failed to load, the
        // total is 0 and the count disappears.
        in.total = int(in.items.size());
        for (const TodoItemData &i : in.items)
            in.completed += i.status == u"completed" ? 1 : 0;
        // Read from the controller, which is why an open section is still open after a rebuild.
        in.expanded = c->isTopicExpanded(topic.id);
        const QString id = topic.id;
        in.onToggleExpand = [guard, id] {
            if (guard)
                guard->toggleTopicExpand(id);
        };
        in.onToggleTask = [guard](const TodoItemData &item) {
            if (guard)
                guard->toggleTaskStatus(item);
        };
        in.onDeleteTask = [guard](const TodoItemData &item) {
            if (guard)
                guard->deleteTaskItem(item);
        };
        // Keeps a copy of the topic, because the controller's list may be replaced by a reload
        // before the user confirms.
        in.onDeleteTopic = [guard, topic] {
            if (guard)
                guard->deleteTopic(topic);
        };
        auto *section = new TodoTopicSection(std::move(in));
        section->setProperty("topicId", topic.id);
        column->addWidget(section);
    }
    // Keeps the sections together at the top when they do not fill the height.
    column->addStretch(1);
    _list = DetailPanelParts::scroll(content);
    layout()->addWidget(_list);
}

// --- detail view ---

TodoDetailView::TodoDetailView(TodoDetailController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("TodoDetailView"));
    // Needed for the Window colour that build() puts in the palette to be painted.
    setAutoFillBackground(true);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
}

TodoDetailController *TodoDetailView::detailController() const { return static_cast<TodoDetailController *>(controller()); }

// Asks the controller each time, so the text follows its current tasks; without a controller it is
// empty.
QString TodoDetailView::countText() const {
    TodoDetailController *c = detailController();
    return c ? todoViewsCount(c->completedCount(), int(c->tasks.size())) : QString();
}

// Rebuilds the whole page below `_body`. Returns early for a missing topic and again for a topic
// without tasks, so the parts made further down may be absent.
void TodoDetailView::build() {
    TodoDetailController *c = detailController();
    if (!c)
        return;
    // Header, delete icon and bar are all descendants of `_body` and go with it. Their pointers
    // are cleared at once, because the paths that return early do not set them again and
    // eventFilter() tests `_delete`.
    delete _body;
    _header = _delete = nullptr;
    _bar = nullptr;
    _body = new QWidget;
    layout()->addWidget(_body);
    auto *column = new QVBoxLayout(_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const DesktopTheme &t = currentDesktopTheme();
    // Set on each build, so the background takes the theme that is current then.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, DesktopLayoutTokens::neutralBackgroundColor(t));
    setPalette(pal);
    if (!c->topic) {
        QLabel *missing = card_parts::label(QStringLiteral("Todo 不存在"), {13, 400, DesktopLayoutTokens::mutedColor(t)});
        missing->setObjectName(QStringLiteral("todoMissing"));
        column->addWidget(missing, 1, Qt::AlignCenter);
        return;
    }
    // A copy, so the rest of the build does not depend on the controller's optional staying
    // filled.
    const TodoTopicData topic = *c->topic;
    const bool done = topic.status == u"completed";
    _header = new QWidget;
    _header->setObjectName(QStringLiteral("todoDetailHeader"));
    // Hover and the click on the delete icon are both handled in eventFilter().
    _header->installEventFilter(this);
    auto *row = new QHBoxLayout(_header);
    row->setContentsMargins(16, 14, 12, 10);
    row->setSpacing(10);
    row->addWidget(buildStatusIcon(schemeOf(this), topic.status, 24), 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(3);
    titles->addWidget(todoViewsTitle(topic.title, done, 15, 600));
    QLabel *meta = card_parts::label(countText() + QStringLiteral(" · ") +
                                         TodoDetailController::relativeCreateTime(topic.createTime, QDateTime::currentDateTime()),
                                     {11, 400, DesktopLayoutTokens::mutedColor(t)});
    meta->setObjectName(QStringLiteral("todoDetailMeta"));
    titles->addWidget(meta);
    row->addLayout(titles, 1);
    _delete = card_parts::icon(QStringLiteral("x"), 18, DesktopLayoutTokens::mutedColor(t));
    _delete->setObjectName(QStringLiteral("todoDetailDelete"));
    _delete->setAttribute(Qt::WA_TransparentForMouseEvents);
    _delete->setVisible(false);
    // Reserves the icon's space, so showing it on hover does not move the titles.
    auto *slot = new QWidget;
    slot->setFixedSize(22, 22);
    auto *slotBox = new QHBoxLayout(slot);
    slotBox->setContentsMargins(0, 0, 0, 0);
    slotBox->addWidget(_delete);
    row->addWidget(slot, 0, Qt::AlignTop);
    column->addWidget(_header);
    // No bar without tasks. Width 0 lets it stretch between the side margins of 16.
    if (!c->tasks.isEmpty()) {
        _bar = new TodoProgressBar(c->progress(), QSize(0, 3));
        auto *barRow = new QHBoxLayout;
        barRow->setContentsMargins(16, 0, 16, 8);
        barRow->addWidget(_bar);
        column->addLayout(barRow);
    }
    auto *divider = new QFrame;
    divider->setFixedHeight(1);
    // The name includes the alpha channel, so a translucent line colour stays translucent in the
    // style sheet.
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(DesktopAiTeamStyle::line(t).name(QColor::HexArgb)));
    column->addWidget(divider);
    if (!topic.description.isEmpty()) {
        QLabel *description = card_parts::label(topic.description, {13, 400, DesktopLayoutTokens::textColor(t), false, true});
        description->setObjectName(QStringLiteral("todoDescription"));
        description->setContentsMargins(16, 10, 16, 4);
        column->addWidget(description);
    }
    // The empty state takes the remaining height, so the header stays at the top.
    if (c->tasks.isEmpty()) {
        column->addWidget(DetailPanelParts::emptyState(QStringLiteral("list-checks"), QStringLiteral("暂无任务项")), 1);
        return;
    }
    auto *content = new QWidget;
    auto *tasks = new QVBoxLayout(content);
    tasks->setContentsMargins(8, 6, 8, 8);
    tasks->setSpacing(2);
    QPointer<TodoDetailController> guard(c);
    for (const TodoItemData &item : c->tasks) {
        // The expanded state comes from the controller's set of ids and so survives the rebuild
        // that follows a toggle. The closures hold a copy of the item and do nothing once the
        // controller is gone.
        auto *task = new desktop_todo::TaskItemWidget({item, c->expandedTaskIds.contains(item.id),
                                                       [guard, item] {
                                                           if (guard)
                                                               guard->toggleTaskStatus(item);
                                                       },
                                                       [guard, item] {
                                                           if (guard)
                                                               guard->deleteTask(item);
                                                       },
                                                       [guard, item] {
                                                           if (guard)
                                                               guard->toggleTaskExpand(item.id);
                                                       }});
        task->setObjectName(QStringLiteral("todoTaskRow"));
        task->setProperty("itemId", item.id);
        tasks->addWidget(task);
    }
    // Collects the spare height below the last task inside the scroll area.
    tasks->addStretch(1);
    column->addWidget(DetailPanelParts::scroll(content), 1);
}

// `_delete` is null when the topic is missing, so it is tested before use. Here a click on the
// header beside the icon has no action of its own and goes on to the base class.
bool TodoDetailView::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _header && _delete) {
        if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
            _delete->setVisible(event->type() == QEvent::Enter);
        } else if (event->type() == QEvent::MouseButtonRelease) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            const QPoint at = _delete->mapFrom(_header, mouse->position().toPoint());
            TodoDetailController *c = detailController();
            // The topic is tested again at click time, as the controller may have lost it since
            // the page was built; its title is needed for the dialog.
            if (mouse->button() == Qt::LeftButton && _delete->isVisible() && _delete->rect().adjusted(-2, -2, 2, 2).contains(at) && c &&
                c->topic) {
                QPointer<TodoDetailController> guard(c);
                // View and controller are guarded separately, since either may disappear while the
                // dialog is open. The view serves only as the dialog's context; the deletion needs
                // the controller, which is therefore tested after the wait.
                fireAndForget([](QPointer<TodoDetailView> me, QPointer<TodoDetailController> ctl, QString title) -> QCoro::Task<> {
                    auto asking = confirmTodoTopicDeletion(me, title);
                    const bool yes = co_await std::move(asking);
                    if (yes && ctl)
                        ctl->deleteTopic();
                }(this, guard, c->topic->title));
                return true;
            }
        }
    }
    return ui::MvcView::eventFilter(watched, event);
}

} // namespace zorv
