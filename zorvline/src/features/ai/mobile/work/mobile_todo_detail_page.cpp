/*
 * Builds the phone page of one to-do topic and carries out its changes on the agent. Opening the
 * page starts a load that reads the topic and then its items; each state change ends in
 * updateView(), which has the page build its body again from the controller's fields. A user
 * action goes from a widget to a page coroutine, which may open a dialog or menu, then to a
 * controller coroutine that asks the agent and changes the local copy after the agent accepted.
 * Page or controller can be destroyed while a coroutine waits, so QPointer guards are tested after
 * a wait before either is used. Task row widgets are carried from one build to the next by item
 * id, while the rest of the body is made anew.
 */
#include "features/ai/mobile/work/mobile_todo_detail_page.h"
#include "moc_mobile_todo_detail_page.cpp"

#include "core/route/routes.h"
#include "features/ai/service/ai_logger.h"
#include "features/ai/ui/employee/message_tab/detail_panel/todo_detail_controller.h"
#include "features/ai/mobile/work/mobile_ai_work_parts.h"
#include "parts/space/mobile_space_common.h"
#include "kit/mobile/mobile_action_sheet.h"
#include "kit/mobile/mobile_settings_style.h"
#include "features/ai/ui/shared/item_status_config.h"
#include "features/ai/ui/shared/task_item_widget.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/desktop/desktop_transparent.h"
#include "kit/dialog/dialog_styles.h"
#include "kit/dialog/mobile_dialog.h"
#include "kit/table/scheme_colors.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/client/cached_agent_proxy.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantMap>

#include <stdexcept>

namespace zorv {

namespace {

// The thin progress bar under the count line.
class TodoProgressBar : public QWidget {
public:
    TodoProgressBar(double progress, QColor fill) : _progress(progress), _fill(std::move(fill)) {
        setObjectName(QStringLiteral("TodoProgressBar"));
        setFixedHeight(3);
        // The dynamic properties expose the values the bar was made with, which paintEvent
        // otherwise keeps to itself.
        setProperty("progress", progress);
        setProperty("fill", _fill);
    }

protected:
    // Draws the track over the full width, then the filled part over it from the left. A bar 300
    // wide at progress 0.5 gets a fill of 150.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(MobileKitColors::at(MobileKitColors::of(this).outlineVariant, 50));
        p.drawRoundedRect(QRectF(rect()), 1.5, 1.5);
        // Clamped so that a value outside 0 to 1 can't draw past the track; at 0 no fill is drawn.
        const double w = width() * std::clamp(_progress, 0.0, 1.0);
        if (w > 0) {
            p.setBrush(_fill);
            p.drawRoundedRect(QRectF(0, 0, w, height()), 1.5, 1.5);
        }
    }

private:
    double _progress;
    QColor _fill;
};

// The body with the small floating add button in its lower right corner.
class TodoBodyHost : public QWidget {
public:
    explicit TodoBodyHost(QWidget *body) {
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(body);
    }
    // The button becomes a child of the host but isn't put in its layout, so it lies over the body
    // instead of taking room from it. That is why place() has to set its geometry by hand, here
    // and on each resize.
    void setFloating(QWidget *button) {
        _button = button;
        button->setParent(this);
        button->raise();
        place();
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        place();
    }

private:
    void place() {
        // No button is set in edit mode, and resize events still arrive then.
        if (!_button)
            return;
        // The button keeps 16 pixels to the right and bottom edges and counts as at least 40 by
        // 40. With a size of 40 by 40 in a host of 360 by 600, its top left corner is at x = 360 -
        // 40 - 16 = 304 and y = 600 - 40 - 16 = 544.
        const QSize s = _button->sizeHint().expandedTo(QSize(40, 40));
        _button->setGeometry(width() - s.width() - 16, height() - s.height() - 16, s.width(), s.height());
        _button->raise();
    }
    QPointer<QWidget> _button;
};

QWidget *plainLine(const QColor &color) {
    auto *line = new QWidget;
    line->setFixedHeight(1);
    // A plain QWidget doesn't paint its palette's Window colour unless it fills its background, so
    // without this the line would be invisible.
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, color);
    line->setPalette(pal);
    return line;
}

QPlainTextEdit *threeLineField(const QString &hint, const QString &text) {
    auto *edit = new QPlainTextEdit;
    edit->setPlaceholderText(hint);
    edit->setPlainText(text);
    // Tab moves on to the next field instead of typing a tab character.
    edit->setTabChangesFocus(true);
    makeThinScrollBars(edit);
    // The height follows the font: a line spacing of 18 gives 18 * 3 + 14 = 68 pixels. Longer text
    // scrolls inside the field.
    const int line = edit->fontMetrics().lineSpacing();
    edit->setFixedHeight(line * 3 + 14);
    return edit;
}

} // namespace

// Hands out a reference to one function-local static, so assigning to the result replaces the
// question for later callers too.
TodoDeleteConfirm &todoDeleteConfirm() {
    static TodoDeleteConfirm confirm = [](QWidget *context, QString title) -> QCoro::Task<bool> {
        auto asking = MobileDialog::showConfirm(context, QStringLiteral("删除确认"),
                                                QStringLiteral("确定要删除「") + title + QStringLiteral("」及其所有子任务吗？"), QStringLiteral("删除"));
        const std::optional<bool> yes = co_await std::move(asking);
        // A dialog closed without an answer gives no value and counts as a refusal.
        co_return yes.value_or(false);
    };
    return confirm;
}

// ---- controller

TodoDetailPageController::TodoDetailPageController(QString employeeId, QString topicId, AgentProxyPtr agentProxy, QObject *parent)
    : ui::MvcContextController(parent), employeeId(std::move(employeeId)), topicId(std::move(topicId)), agentProxy(std::move(agentProxy)) {
    // Set before the first build of the page; otherwise content() would find no topic and show the
    // "missing" state until the load starts.
    setIsLoading(true);
}

int TodoDetailPageController::completedCount() const {
    int n = 0;
    for (const TodoItemData &i : items)
        if (i.status == u"completed")
            ++n;
    return n;
}

// An empty list gives 0.0 and avoids a division by zero. The casts keep the fraction: 1 of 4 is
// 0.25, where integer division would give 0.
double TodoDetailPageController::progress() const { return items.isEmpty() ? 0.0 : double(completedCount()) / double(items.size()); }

// Compares the edited texts with the local topic copy, so a change typed and then undone counts as
// none. Without a topic the answer is false, which makes save() just leave the edit mode.
bool TodoDetailPageController::hasChanges() const {
    return topic && (titleText != topic->title || descriptionText != topic->description);
}

void TodoDetailPageController::onInit(QWidget *, ui::MvcView *) { fireAndForget(_loadData()); }

// Copies the topic's texts into the fields' texts after a read. In edit mode the topic itself is
// still replaced, so hasChanges() then compares with the newly read texts, and cancelEdit()
// returns to those.
void TodoDetailPageController::takeTopicTexts() {
    // Never over what the user is typing.
    if (topic && !isEditing) {
        titleText = topic->title;
        descriptionText = topic->description;
    }
}

// Reads the topic first and its items second, with the page in its loading state throughout. If
// the topic read fails or finds nothing, an earlier topic and its items stay as they were; if the
// items read fails, the topic is shown with an empty list.
QCoro::Task<> TodoDetailPageController::_loadData() {
    // The controller may be destroyed while this coroutine is suspended, and its members can't be
    // touched after that. The guard becomes null in that case, so it is tested after each wait.
    QPointer<TodoDetailPageController> self(this);
    setIsLoading(true);
    updateView();
    try {
        auto finding = findAgentTopic(agentProxy, topicId);
        std::optional<TodoTopicData> found = co_await std::move(finding);
        if (!self)
            co_return;
        if (!found) {
            mobileWorkToast(context.data(), QStringLiteral("待办任务不存在"));
        } else {
            topic = std::move(*found);
            takeTopicTexts();
            // Collected in a local list, because the controller may be gone when the answer comes;
            // items is replaced after the check below.
            QList<TodoItemData> read;
            try {
                auto asking = agentProxy->getTaskItemsByTopic(topicId);
                const QList<Json> maps = co_await std::move(asking);
                for (const Json &m : maps)
                    read.append(TodoItemData::fromMap(m));
            } catch (...) {
                read.clear(); // an empty list, without a message
            }
            if (!self)
                co_return;
            items = std::move(read);
        }
    } catch (...) {
        // The failure is logged even when the page has been closed, but the toast needs the
        // controller's context.
        AILogger::error(QStringLiteral("加载待办任务失败"), std::current_exception());
        if (self)
            mobileWorkToast(context.data(), QStringLiteral("加载失败"));
    }
    if (!self)
        co_return;
    // Reached after success, a missing topic and a failure alike, so the progress display doesn't
    // outlast the load.
    setIsLoading(false);
    updateView();
}

// Refreshes the topic without the loading state, so the rows stay on screen. The items aren't read
// again; the callers have already changed them locally.
QCoro::Task<> TodoDetailPageController::rereadTopic() {
    QPointer<TodoDetailPageController> self(this);
    try {
        auto finding = findAgentTopic(agentProxy, topicId);
        std::optional<TodoTopicData> found = co_await std::move(finding);
        if (!self || !found)
            co_return;
        topic = std::move(*found);
        takeTopicTexts();
        updateView();
    } catch (...) {
        // The page's copy stays; the next load shows the agent's.
    }
}

void TodoDetailPageController::toggleExpand(const QString &id) {
    // QSet::remove answers false when the id wasn't in the set, which means the row was closed and
    // is to be opened.
    if (!expandedTaskIds.remove(id))
        expandedTaskIds.insert(id);
    updateView();
}

// The item comes by value because the coroutine outlives the tap that started it, and the list it
// came from may be replaced during the wait. The local status changes after the agent took the new
// one, so a failure leaves the row as it was.
QCoro::Task<> TodoDetailPageController::toggleTaskStatus(TodoItemData item, QString status) {
    QPointer<TodoDetailPageController> self(this);
    AgentProxyPtr proxy = agentProxy;
    try {
        // Thrown inside the try block so that a missing proxy takes the same path as a refused
        // call: log, toast, no local change.
        if (!proxy)
            throw std::runtime_error("Agent 未初始化");
        co_await proxy->updateTaskItemStatus(item.id, status);
    } catch (...) {
        AILogger::error(QStringLiteral("更新任务项状态失败"), std::current_exception());
        // The controller may be gone by now, so its context is read through the guard.
        mobileWorkToast(self ? self->context.data() : nullptr, QStringLiteral("状态更新失败"));
        co_return;
    }
    if (!self)
        co_return;
    // The item is looked up again by id, since a reload during the wait can have changed the list.
    // If it is no longer there, nothing is changed.
    for (TodoItemData &i : items)
        if (i.id == item.id) {
            i = i.withStatus(status);
            break;
        }
    updateView();
    // No wait lies between the check of the guard and this call, so the controller still exists
    // when it is made.
    co_await rereadTopic();
}

QCoro::Task<> TodoDetailPageController::deleteTask(TodoItemData item) {
    QPointer<TodoDetailPageController> self(this);
    AgentProxyPtr proxy = agentProxy;
    try {
        if (!proxy)
            throw std::runtime_error("Agent 未初始化");
        co_await proxy->deleteTaskItem(item.id);
    } catch (...) {
        AILogger::error(QStringLiteral("删除任务项失败"), std::current_exception());
        mobileWorkToast(self ? self->context.data() : nullptr, QStringLiteral("删除失败"));
        co_return;
    }
    if (!self)
        co_return;
    // Removed by id rather than by a remembered position, which may have shifted during the wait.
    // The next build of the body then drops the row widget of that id.
    items.erase(std::remove_if(items.begin(), items.end(), [&](const TodoItemData &i) { return i.id == item.id; }), items.end());
    // Without this the id of a deleted item would remain in the set of open rows.
    expandedTaskIds.remove(item.id);
    updateView();
    co_await rereadTopic();
}

// Adds the item on the agent and then loads everything again instead of appending a local item, so
// the new row carries the id and fields the agent gave it. The page shows its progress state
// during that load.
QCoro::Task<> TodoDetailPageController::addTask(QString title, QString content) {
    QPointer<TodoDetailPageController> self(this);
    AgentProxyPtr proxy = agentProxy;
    try {
        if (!proxy)
            throw std::runtime_error("Agent 未初始化");
        co_await proxy->addTaskItem(topicId, title, content);
    } catch (...) {
        AILogger::error(QStringLiteral("添加任务项失败"), std::current_exception());
        mobileWorkToast(self ? self->context.data() : nullptr, QStringLiteral("添加任务失败"));
        co_return;
    }
    if (self)
        co_await self->_loadData();
}

QCoro::Task<> TodoDetailPageController::toggleTopicStatus(QString status) {
    if (!topic)
        co_return;
    QPointer<TodoDetailPageController> self(this);
    AgentProxyPtr proxy = agentProxy;
    try {
        if (!proxy)
            throw std::runtime_error("Agent 未初始化");
        co_await proxy->updateTopicStatus(topicId, status);
    } catch (...) {
        AILogger::error(QStringLiteral("更新待办状态失败"), std::current_exception());
        mobileWorkToast(self ? self->context.data() : nullptr, QStringLiteral("状态更新失败"));
        co_return;
    }
    // The topic is tested again as well as the controller, because the value found before the wait
    // says nothing about the state after it.
    if (!self || !topic)
        co_return;
    // The arguments are title, description and status in that order; here just the status is
    // given.
    topic = topic->copyWith(std::nullopt, std::nullopt, status);
    updateView();
}

// Ends the edit mode without a call when nothing differs from the topic. Otherwise it sends both
// texts, even if one of them changed. A second call during a running save returns at once.
QCoro::Task<> TodoDetailPageController::save() {
    if (!hasChanges()) {
        isEditing = false;
        updateView();
        co_return;
    }
    if (isSaving)
        co_return;
    QPointer<TodoDetailPageController> self(this);
    // Copies taken before the wait: the texts stored in the local topic afterwards are exactly
    // those that were sent.
    const QString title = titleText, description = descriptionText;
    AgentProxyPtr proxy = agentProxy;
    // The rebuild that follows shows the fields read-only while the agent is asked.
    isSaving = true;
    updateView();
    // The error is kept for later so that success and failure share the check of the guard and the
    // reset of isSaving below.
    std::exception_ptr failure;
    try {
        if (!proxy)
            throw std::runtime_error("Agent 未初始化");
        co_await proxy->updateTopicContent(topicId, title, description);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    isSaving = false;
    if (failure) {
        // The edit mode and the texts stay, so nothing typed is lost.
        AILogger::error(QStringLiteral("保存待办任务失败"), failure);
        mobileWorkToast(context.data(), QStringLiteral("保存失败: ") + AILogger::errorText(failure));
    } else {
        if (topic)
            topic = topic->copyWith(title, description, std::nullopt);
        // The local topic was updated just before, so the reading view built by updateView() shows
        // the new texts without another load.
        isEditing = false;
        mobileWorkToast(context.data(), QStringLiteral("保存成功"));
    }
    updateView();
}

QCoro::Task<> TodoDetailPageController::deleteTopic() {
    QPointer<TodoDetailPageController> self(this);
    // A guarded copy of the context, so that the toast after the wait doesn't depend on the
    // controller.
    QPointer<QWidget> at = context;
    AgentProxyPtr proxy = agentProxy;
    try {
        if (!proxy)
            throw std::runtime_error("Agent 未初始化");
        co_await proxy->deleteTopic(topicId);
    } catch (...) {
        AILogger::error(QStringLiteral("删除待办任务失败"), std::current_exception());
        mobileWorkToast(at.data(), QStringLiteral("删除失败"));
        co_return;
    }
    mobileWorkToast(at.data(), QStringLiteral("已删除"));
    // Leaves the page with true as the route's result, which tells whoever opened it that the
    // topic was deleted. If the page is already gone, no route is popped, as that could close a
    // different page.
    if (self && at)
        Routes::of(at.data()).pop(true);
}

// Copies no texts itself: takeTopicTexts() and cancelEdit() keep them equal to the topic outside
// the edit mode.
void TodoDetailPageController::enterEditMode() {
    isEditing = true;
    updateView();
}

void TodoDetailPageController::cancelEdit() {
    // A save under way will end the edit mode itself or keep the texts on failure, so they mustn't
    // be reset under it.
    if (isSaving)
        return;
    if (topic) {
        titleText = topic->title;
        descriptionText = topic->description;
    }
    isEditing = false;
    updateView();
}

// ---- page

TodoDetailPage::TodoDetailPage(TodoDetailPageController *controller, QWidget *parent)
    : ui::MvcView(controller, parent, [this](QWidget *) { return content(); }) {
    setObjectName(QStringLiteral("MobileTodoDetailPage"));
}

TodoDetailPageController *TodoDetailPage::todoController() const { return qobject_cast<TodoDetailPageController *>(controller()); }

// Makes the page from the route's arguments. A missing id gives an empty string, because an absent
// key yields an invalid QVariant.
QWidget *TodoDetailPage::buildRoute(QWidget *, const RouteState &state) {
    const QVariantMap &a = state.arguments;
    auto *controller = new TodoDetailPageController(a.value(QStringLiteral("employeeId")).toString(),
                                                    a.value(QStringLiteral("topicId")).toString(),
                                                    agentProxyFromArgument(a.value(QStringLiteral("agentProxy"))));
    auto *page = new TodoDetailPage(controller);
    // The page owns its controller, so both go together and the guards held by waiting coroutines
    // become null.
    controller->setParent(page);
    return page;
}

// Goes through the items rather than the hash, whose order is arbitrary, so the rows come in the
// order shown. Items without a living row are left out.
QList<mobile_todo::TaskItemWidget *> TodoDetailPage::rows() const {
    QList<mobile_todo::TaskItemWidget *> out;
    if (TodoDetailPageController *c = todoController())
        for (const TodoItemData &i : c->items)
            if (mobile_todo::TaskItemWidget *r = _rows.value(i.id))
                out.append(r);
    return out;
}

mobile_todo::TaskItemWidget *TodoDetailPage::row(const QString &itemId) const { return _rows.value(itemId); }

QLineEdit *TodoDetailPage::titleField() const { return _titleField; }

QPlainTextEdit *TodoDetailPage::descriptionField() const { return _descriptionField; }

QWidget *TodoDetailPage::addButton() const { return _fab; }

QCoro::Task<> TodoDetailPage::openAddTaskDialog() {
    // The guard is taken before the dialog opens, because the page can be closed while the dialog
    // waits.
    QPointer<TodoDetailPageController> guard(todoController());
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *title = new DesktopTextField(DialogStyles::inputDecoration(currentDesktopTheme(), QStringLiteral("任务标题")));
    title->setObjectName(QStringLiteral("TodoAddTitle"));
    column->addWidget(title);
    QPlainTextEdit *body = threeLineField(QStringLiteral("任务内容（可选，支持 Markdown）"), QString());
    body->setObjectName(QStringLiteral("TodoAddContent"));
    column->addWidget(body);
    auto *cancel = new DesktopButton({.label = QStringLiteral("取消"),
                                      .style = [](const DesktopTheme &c) { return DialogStyles::secondaryButtonStyle(c); }});
    cancel->setObjectName(QStringLiteral("TodoAddCancel"));
    // Closes with an invalid QVariant, which the type check after the wait takes as a cancel.
    cancel->setOnPressed([cancel] { closeDesktopDialog(cancel, QVariant()); });
    auto *add = new DesktopButton({.label = QStringLiteral("添加"),
                                   .style = [](const DesktopTheme &c) { return DialogStyles::primaryButtonStyle(c); }});
    add->setObjectName(QStringLiteral("TodoAddConfirm"));
    // A title of blanks only keeps the dialog open.
    auto submit = [title, body] {
        const QString t = title->text().trimmed();
        if (t.isEmpty())
            return;
        QVariantMap value;
        value.insert(QStringLiteral("title"), t);
        value.insert(QStringLiteral("content"), body->toPlainText().trimmed());
        closeDesktopDialog(title, value);
    };
    add->setOnPressed(submit);
    QObject::connect(title, &DesktopTextField::submitted, title, submit);
    auto *card = new MobileAlertCard(QStringLiteral("添加任务"), content, {cancel, add});
    card->setObjectName(QStringLiteral("TodoAddDialog"));
    // Runs on the next turn of the event loop, when the card is being shown, since a focus request
    // before that could be lost. With the field as context object the call is dropped if the field
    // has been destroyed.
    QTimer::singleShot(0, title, [title] { title->edit()->setFocus(Qt::OtherFocusReason); });
    auto showing = MobileDialog::showCard(this, card);
    const QVariant value = co_await std::move(showing);
    // A map means the dialog was confirmed; any other result adds nothing.
    if (!guard || value.typeId() != QMetaType::QVariantMap)
        co_return;
    const QVariantMap m = value.toMap();
    co_await guard->addTask(m.value(QStringLiteral("title")).toString(), m.value(QStringLiteral("content")).toString());
}

QCoro::Task<> TodoDetailPage::openTopicStatusMenu() {
    TodoDetailPageController *c = todoController();
    if (!c || !c->topic)
        co_return;
    QPointer<TodoDetailPageController> guard(c);
    const ColorScheme scheme = schemeOf(this);
    // Normalized first, so that it can be compared with the status values of the configurations;
    // the current one is then left out of the menu.
    const QString current = normalizeWorkItemStatus(c->topic->status);
    QList<MobileActionSheetItem> items;
    for (const ItemStatusConfig &config : ItemStatusConfig::all()) {
        if (config.status == current)
            continue;
        const QString value = config.status;
        items.append({.icon = config.icon, .label = config.label, .onTap = [guard, value] {
                          if (guard)
                              fireAndForget(guard->toggleTopicStatus(value));
                      }, .color = config.foreground(scheme)});
    }
    auto showing = showMobileActionSheet(this, QStringLiteral("修改状态"), items);
    co_await std::move(showing);
}

// The item is a copy from the time the row was built, so the picker marks the status shown then. A
// picker closed without a choice changes nothing.
QCoro::Task<> TodoDetailPage::pickItemStatus(TodoItemData item) {
    QPointer<TodoDetailPageController> guard(todoController());
    auto picking = showStatusPicker(this, item.status, QStringLiteral("修改状态"));
    const std::optional<QString> picked = co_await std::move(picking);
    // The current status too is sent again.
    if (guard && picked)
        co_await guard->toggleTaskStatus(item, *picked);
}

QCoro::Task<> TodoDetailPage::confirmDeleteTopic() {
    TodoDetailPageController *c = todoController();
    if (!c || !c->topic)
        co_return;
    QPointer<TodoDetailPageController> guard(c);
    // The title is passed by value, so the question keeps its text even if the topic is replaced
    // while it is open.
    auto asking = todoDeleteConfirm()(this, c->topic->title);
    const bool yes = co_await std::move(asking);
    if (yes && guard)
        co_await guard->deleteTopic();
}

// Builds the scrollable body for a loaded topic; the caller must have made sure that c->topic is
// set, as it is dereferenced without a check. The progress line and its status badge appear when
// there are items. Then come either the two edit fields or the reading view, and last the task
// rows.
QWidget *TodoDetailPage::topicBody(TodoDetailPageController *c) {
    QPointer<TodoDetailPage> self(this);
    QPointer<TodoDetailPageController> guard(c);
    const ColorScheme scheme = schemeOf(this);
    const MobileKitColors kit = MobileKitColors::of(this);
    const TodoTopicData &topic = *c->topic;
    auto *host = new QWidget;
    auto *column = new QVBoxLayout(host);
    column->setContentsMargins(16, 8, 16, 0);
    column->setSpacing(8);
    _progressText.clear();
    if (!c->items.isEmpty()) {
        // With four items of which two are completed this is "2/4 已完成".
        _progressText = QString::number(c->completedCount()) + u'/' + QString::number(c->items.size()) + QStringLiteral(" 已完成");
        auto *line = new QHBoxLayout;
        auto *count = new MobileKitText(_progressText, MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant, 1);
        count->setObjectName(QStringLiteral("TodoProgressText"));
        line->addWidget(count, 1);
        line->addWidget(buildStatusBadge(scheme, normalizeWorkItemStatus(topic.status)));
        column->addLayout(line);
        const double progress = c->progress();
        // The fill takes the primary colour once every item is completed and the tertiary colour
        // below that.
        column->addWidget(new TodoProgressBar(progress, progress >= 1.0 ? schemeColor(scheme.primary) : schemeColor(scheme.tertiary)));
    }
    // Reset on each build, so that titleField() and descriptionField() answer null in the reading
    // view.
    _titleField = nullptr;
    _descriptionField = nullptr;
    if (c->isEditing) {
        // The field is filled from the controller's text, not from the topic, so what was typed
        // survives a rebuild such as the one at the start of a save.
        auto *title = new QLineEdit(c->titleText);
        title->setObjectName(QStringLiteral("TodoTitleField"));
        title->setPlaceholderText(QStringLiteral("标题"));
        title->setReadOnly(c->isSaving);
        // Writes each keystroke to the controller without calling updateView(), which would
        // replace the field while the user types. The connection is made after the initial text is
        // set, so filling the field doesn't trigger it.
        QObject::connect(title, &QLineEdit::textChanged, title, [guard](const QString &text) {
            if (guard)
                guard->titleText = text;
        });
        column->addWidget(title);
        QPlainTextEdit *description = threeLineField(QStringLiteral("描述（可选）"), c->descriptionText);
        description->setObjectName(QStringLiteral("TodoDescriptionField"));
        description->setReadOnly(c->isSaving);
        QObject::connect(description, &QPlainTextEdit::textChanged, description, [guard, description] {
            if (guard)
                guard->descriptionText = description->toPlainText();
        });
        column->addWidget(description);
        _titleField = title;
        _descriptionField = description;
    } else {
        const bool done = normalizeWorkItemStatus(topic.status) == u"completed";
        auto *title = new MobileKitText(topic.title, MobileTextStyle::titleMedium, true,
                                        done ? MobileKitText::Role::onSurfaceVariant : MobileKitText::Role::onSurface, 0);
        title->setObjectName(QStringLiteral("TodoTitle"));
        QFont f = mobileKitFont(MobileTextStyle::titleMedium, true);
        // Four pixels larger than the kit's medium title, so 16 would become 20. This relies on a
        // font sized in pixels, as pixelSize() is -1 for one sized in points.
        f.setPixelSize(f.pixelSize() + 4);
        f.setBold(true);
        f.setStrikeOut(done);
        title->setTextFont(f);
        column->addWidget(title);
        if (!topic.description.isEmpty()) {
            auto *description = new MobileKitText(topic.description, MobileTextStyle::bodyMedium, false, MobileKitText::Role::onSurfaceVariant, 0);
            description->setObjectName(QStringLiteral("TodoDescription"));
            column->addWidget(description);
        }
        auto *age = new QHBoxLayout;
        age->setSpacing(4);
        age->addWidget(mobileAdaptiveIcon(QStringLiteral("clock"), kit.onSurfaceVariant, 13));
        auto *when = new MobileKitText(TodoDetailController::relativeCreateTime(topic.createTime, QDateTime::currentDateTime()),
                                       MobileTextStyle::caption, false, MobileKitText::Role::onSurfaceVariant, 1);
        when->setObjectName(QStringLiteral("TodoAge"));
        age->addWidget(when, 1);
        column->addLayout(age);
    }
    column->addWidget(plainLine(MobileKitColors::at(kit.outlineVariant, 70)));

    // Collects the rows used by this build. With no items it stays empty, and the loop at the end
    // then removes the earlier rows.
    QHash<QString, QPointer<mobile_todo::TaskItemWidget>> kept;
    if (c->items.isEmpty()) {
        auto *add = mobileWorkTextAction(QStringLiteral("添加任务"),
                                         [self] {
                                             if (self)
                                                 fireAndForget(self->openAddTaskDialog());
                                         },
                                         QStringLiteral("TodoAddEmpty"));
        add->setIcon(QStringLiteral("plus"));
        QWidget *none = mobileWorkCentredState(QStringLiteral("list-checks"), QStringLiteral("暂无任务项"), add);
        none->setMinimumHeight(180);
        column->addWidget(none);
    } else {
        auto *rows = new QVBoxLayout;
        // The add button floats over the lower right corner; the space below the last row lets
        // that row scroll out from under it.
        rows->setContentsMargins(0, 0, 0, 72);
        rows->setSpacing(0);
        for (const TodoItemData &item : c->items) {
            TaskItemRowInputs in;
            in.item = item;
            in.expanded = c->isExpanded(item.id);
            // The handlers hold a copy of the item, since the loop's reference may be invalid by
            // the time of a tap. A reused row gets new handlers through setInputs, so they carry
            // the item as it is in this build.
            in.onStatus = [self, item] {
                if (self)
                    fireAndForget(self->pickItemStatus(item));
            };
            in.onDelete = [guard, item] {
                if (guard)
                    fireAndForget(guard->deleteTask(item));
            };
            in.onExpand = [guard, id = item.id] {
                if (guard)
                    guard->toggleExpand(id);
            };
            // A row made before keeps its turning chevron and its viewer.
            QPointer<mobile_todo::TaskItemWidget> row = _rows.value(item.id);
            // The pointer is null for an item not shown before and also for a row that was
            // destroyed with an earlier body; both get a new widget.
            if (row)
                row->setInputs(in);
            else
                row = new mobile_todo::TaskItemWidget(in);
            row->setProperty("itemId", item.id);
            rows->addWidget(row);
            kept.insert(item.id, row);
        }
        // Joining a layout that has a host makes the host the parent of the rows. A reused row
        // leaves the earlier body here and so isn't destroyed along with it.
        column->addLayout(rows);
    }
    // Removes the rows of items that are gone. deleteLater waits for the event loop, because this
    // build may have been set off from a handler of that very row.
    for (auto it = _rows.begin(); it != _rows.end(); ++it)
        if (it.value() && !kept.contains(it.key()))
            it.value()->deleteLater();
    _rows = kept;
    column->addStretch(1);
    // The topic's lines scroll with its rows, so a small window reaches all of them.
    return mobileSpaceScrollArea(host);
}

// Builds the whole page for the controller's present state: the title bar actions, then one of
// three bodies, then the floating button. It runs again on updates, so it resets the members that
// describe the last build.
QWidget *TodoDetailPage::content() {
    TodoDetailPageController *c = todoController();
    QPointer<TodoDetailPage> self(this);
    QPointer<TodoDetailPageController> guard(c);
    const bool editing = c && c->isEditing;
    QList<QWidget *> actions;
    if (editing) {
        actions = mobileWorkEditActions(
            c->isSaving,
            [guard] {
                if (guard)
                    guard->cancelEdit();
            },
            [guard] {
                if (guard)
                    fireAndForget(guard->save());
            },
            QStringLiteral("TodoEdit"));
    } else if (c) {
        // The status icon needs a topic to take its status from; the delete and edit actions are
        // added either way.
        if (c->topic) {
            QWidget *status = buildStatusIcon(schemeOf(this), normalizeWorkItemStatus(c->topic->status), 22, [self] {
                if (self)
                    fireAndForget(self->openTopicStatusMenu());
            });
            status->setObjectName(QStringLiteral("TodoStatusMenu"));
            actions << status;
        }
        actions << mobileWorkDeleteEditActions(
            MobileKitColors::of(this).error,
            [self] {
                if (self)
                    fireAndForget(self->confirmDeleteTopic());
            },
            [guard] {
                if (guard)
                    guard->enterEditMode();
            },
            QStringLiteral("Todo"));
    }
    QWidget *body = nullptr;
    _fab = nullptr;
    // Cleared here as well as in topicBody(), which the loading and missing states don't pass
    // through.
    _progressText.clear();
    // Loading is tested before the topic, so a reload shows the progress display even though an
    // earlier topic is still held.
    if (!c || c->isLoading()) {
        _state = QStringLiteral("loading");
        body = mobileWorkProgress();
    } else if (!c->topic) {
        _state = QStringLiteral("missing");
        body = mobileWorkCentredState(QStringLiteral("list-checks"), QStringLiteral("待办任务不存在"));
    } else {
        _state = QStringLiteral("topic");
        body = topicBody(c);
    }
    auto *host = new TodoBodyHost(body);
    // Left out in edit mode, where addButton() therefore answers null.
    if (c && !editing) {
        auto *fab = new DesktopButton({.icon = QStringLiteral("plus"),
                                       .tooltip = QStringLiteral("添加任务"),
                                       .style = [](const DesktopTheme &t) { return DialogStyles::primaryButtonStyle(t); },
                                       .onPressed = [self] {
                                           if (self)
                                               fireAndForget(self->openAddTaskDialog());
                                       }});
        fab->setObjectName(QStringLiteral("TodoAddFab"));
        // Fixed before the button is handed to the host, so that place() can't stretch it:
        // setGeometry keeps within a widget's minimum and maximum size.
        fab->setFixedSize(44, 44);
        host->setFloating(fab);
        _fab = fab;
    }
    return mobileWorkFrame(this, editing ? QStringLiteral("编辑待办任务") : QStringLiteral("待办任务"), host, actions);
}

} // namespace zorv
