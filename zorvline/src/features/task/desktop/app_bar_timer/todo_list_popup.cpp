#include "features/task/desktop/app_bar_timer/todo_list_popup.h"

#include "core/config/config_service.h"
#include "core/navigation/navigation_helper.h"
#include "core/space/space_util.h"
#include "features/task/service/task_records_service.h"
#include "features/task/service/task_service.h"
#include "features/sync/service/sync_refresh_coordinator.h"
#include "kit/theme/desktop_theme_context.h"
#include "core/utils/small_utils.h"
#include "features/task/ui/timer/zorv_task_timer_controller.h"
#include "features/task/ui/app_bar_timer/app_bar_timer_controller.h"
#include "features/task/ui/detail/pages/task_info_controller.h"
#include "kit/desktop/desktop_keyboard_tap.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_popup_panel.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "parts/nav/desktop_menu_bar.h"
#include "kit/slots/desktop_shell_slots.h"
#include "zorv_ui/drop_menu.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QSlider>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace zorv {

namespace {

// The lists read again after another device's change while the popup shows.
QCoro::Task<> todoReloadAfterChange(QPointer<AppBarTimerController> controller) {
    // The controller arrives by value, so the coroutine's own frame holds the guarded pointer
    // while it waits. A controller that is gone before the reload starts makes this a no-op.
    if (controller)
        co_await controller->loadTodoTasks();
}

TaskServiceImpl &todoTaskService(AppBarTimerController *controller) {
    TaskServiceImpl *service = controller ? controller->taskService() : nullptr;
    if (!service)
        throw std::runtime_error("没有当前空间");
    return *service;
}

// Saves through `save`, which answers false when the task was deleted elsewhere, so that nothing
// was written; a failure or such a refusal is shown at `toastContext`. Reloads in every case.
QCoro::Task<bool> todoSaveThenReload(QPointer<AppBarTimerController> controller, QPointer<QWidget> toastContext,
                                     std::function<QCoro::Task<bool>()> save) {
    // The outcome is carried out of the try block in these two variables because C++ does not
    // allow co_await inside a catch handler, and the reload below has to be awaited after a
    // failure too.
    bool ok = true;
    QString error;
    try {
        ok = co_await save();
        if (!ok)
            error = TaskInfoController::deletedNotice();
    } catch (...) {
        ok = false;
        error = describeException(std::current_exception()).text;
    }
    // Both guarded pointers are tested only after the save has finished: the row that asked for it
    // may have been deleted by a redraw, in which case the toast is dropped but the lists are
    // still read again.
    if (!ok && toastContext)
        showShellToast(toastContext, error);
    if (controller)
        co_await controller->loadTodoTasks();
    co_return ok;
}

// The save of the named fields of a changed copy of a task, over the task as stored (the row the
// popup listed may be older than another device's or a tool's change).
std::function<QCoro::Task<bool>()> todoUpdateFields(QPointer<AppBarTimerController> c, ZorvTask copy,
                                                    QStringList fields) {
    return [c, copy, fields]() -> QCoro::Task<bool> {
        // The coroutine is an inner lambda without captures that takes its data as parameters.
        // Parameters are copied into the coroutine frame, while captures stay in the closure
        // object and would be lost if that were destroyed while the coroutine is suspended. Keep
        // this shape when adding a save.
        return [](QPointer<AppBarTimerController> c, ZorvTask copy, QStringList fields) -> QCoro::Task<bool> {
            const std::optional<ZorvTask> stored = co_await todoTaskService(c).updateTaskFields(copy, fields);
            co_return stored.has_value();
        }(c, copy, fields);
    };
}

// The save of the completion alone.
std::function<QCoro::Task<bool>()> todoUpdateCompletion(QPointer<AppBarTimerController> c, QString uuid,
                                                        bool completed) {
    return [c, uuid, completed]() -> QCoro::Task<bool> {
        return [](QPointer<AppBarTimerController> c, QString uuid, bool completed) -> QCoro::Task<bool> {
            const std::optional<ZorvTask> stored = co_await todoTaskService(c).updateTaskCompletion(uuid, completed);
            co_return stored.has_value();
        }(c, uuid, completed);
    };
}

// The store the controller reads its countdown from (the configuration store without one).
ConfigService &todoTimerStore(const AppBarTimerController *controller) {
    return controller ? controller->config() : configService();
}
// The id of the task the stored countdown belongs to. A missing value and one of the wrong type
// both give an empty string, so a malformed entry does not stop the rows from being drawn.
QString todoConfigTaskId(const AppBarTimerController *controller) {
    try {
        return todoTimerStore(controller).readConfig<QString>(TaskTimerKeys::taskId).value_or(QString());
    } catch (const ConfigTypeError &) {
        return {};
    }
}
bool todoConfigRunning(const AppBarTimerController *controller) {
    try {
        return todoTimerStore(controller).readConfig<bool>(TaskTimerKeys::isRunning, false).value_or(false);
    } catch (const ConfigTypeError &) {
        return false;
    }
}

// A box with an optional bottom and top hairline.
class TodoLinedBox : public QWidget {
public:
    // The rows and the tab bar pass (false, true) for a line below them, the quick create box
    // passes (true, false) for a line above.
    TodoLinedBox(bool top, bool bottom) : _top(top), _bottom(bottom) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        // The colour is read on each paint, so a repaint after a theme change picks up the new
        // one. The bottom line takes the last pixel row: y 47 in a box 48 high.
        const QColor line = DesktopLayoutTokens::line(currentDesktopTheme());
        if (_top)
            p.fillRect(QRect(0, 0, width(), 1), line);
        if (_bottom)
            p.fillRect(QRect(0, height() - 1, width(), 1), line);
    }

private:
    bool _top, _bottom;
};

// A small rounded label with an optional colour and tap.
class TodoAttributeChip : public QWidget {
public:
    // Without a colour the chip uses the theme's muted and neutral tones. Without a callback it is
    // a plain label: no hand cursor, no keyboard tap, and mouse events are left to the row beneath
    // it.
    TodoAttributeChip(const QString &label, std::optional<QColor> color, std::function<void()> onTap)
        : _color(color), _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("TodoAttributeChip"));
        setProperty("chipLabel", label);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(8, 4, 8, 4);
        _text = new DesktopText(label, [color](const DesktopTheme &t) {
            DesktopTextStyle s;
            s.size = 11;
            s.weight = 600;
            s.color = color.value_or(DesktopLayoutTokens::mutedColor(t));
            return s;
        });
        row->addWidget(_text);
        if (_onTap) {
            setCursor(Qt::PointingHandCursor);
            makeKeyboardTappable(this, [this] { tap(); });
        }
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    void tap() {
        if (_onTap)
            _onTap();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const DesktopTheme &t = currentDesktopTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(_color ? colorAtAlpha(*_color, 0.3) : DesktopLayoutTokens::line(t), 1));
        p.setBrush(_color ? colorAtAlpha(*_color, 0.1) : DesktopLayoutTokens::neutralSurfaceMixColor(t, 0.82));
        // The pen is 1 wide and centred on the outline, so the half-pixel inset keeps the whole
        // stroke inside the widget and on pixel boundaries.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        // Accepting the release keeps it from travelling on to the parent row, which would open
        // the task as well as toggle the value. A chip without a callback falls through to
        // QWidget, which ignores the event, so a click there does open the task.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) {
            e->accept();
            tap();
            return;
        }
        QWidget::mouseReleaseEvent(e);
    }
    void mousePressEvent(QMouseEvent *e) override {
        if (_onTap)
            e->accept();
        else
            QWidget::mousePressEvent(e);
    }

private:
    std::optional<QColor> _color;
    std::function<void()> _onTap;
    DesktopText *_text;
};

class TodoTabButton : public QWidget {
public:
    TodoTabButton(const QString &label, int count, bool selected, std::function<void()> onTap)
        : _selected(selected), _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("TodoTabButton"));
        setProperty("tabLabel", label);
        setProperty("tabCount", count);
        setProperty("tabSelected", selected);
        setFixedHeight(32);
        setCursor(Qt::PointingHandCursor);
        // The key uses the label and leaves out the count, so the tab is found again after a
        // redraw that changed its number.
        setProperty("todoFocusKey", QStringLiteral("tab:") + label);
        makeKeyboardTappable(this, [this] { tap(); });
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(10, 0, 10, 0);
        row->setSpacing(6);
        // This stretch and the one at the end keep label and count together in the middle, as the
        // tab itself is stretched to its share of the bar.
        row->addStretch(1);
        auto *text = new DesktopText(label, [selected](const DesktopTheme &t) {
            DesktopTextStyle s;
            s.size = 12;
            s.weight = selected ? 700 : 600;
            s.color = selected ? DesktopLayoutTokens::primaryStrongColor(t) : DesktopLayoutTokens::neutralMutedColor(t);
            return s;
        });
        auto *number = new DesktopText(QString::number(count), [selected](const DesktopTheme &t) {
            DesktopTextStyle s;
            s.size = 11;
            s.weight = 700;
            const QColor c = selected ? DesktopLayoutTokens::primaryStrongColor(t) : DesktopLayoutTokens::neutralMutedColor(t);
            s.color = colorAtAlpha(c, 0.82);
            return s;
        });
        // Centred in the pill's height: a text keeps its own height and would sit at the top.
        row->addWidget(text, 0, Qt::AlignVCenter);
        row->addWidget(number, 0, Qt::AlignVCenter);
        row->addStretch(1);
    }
    void tap() {
        if (_onTap)
            _onTap();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const DesktopTheme &t = currentDesktopTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(_selected ? colorAtAlpha(DesktopLayoutTokens::primaryStrongColor(t), 0.36) : DesktopLayoutTokens::line(t), 1));
        p.setBrush(_selected ? DesktopLayoutTokens::primarySoft(t, 0.12) : DesktopLayoutTokens::neutralSurfaceMixColor(t, 0.86));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton)
            tap();
    }

private:
    bool _selected;
    std::function<void()> _onTap;
};

// The slider popup of a row's difficulty.
QWidget *todoDifficultyPopup(int start, std::function<void(int)> onConfirm) {
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("TodoDifficultyPopup"));
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(12);
    auto *slider = new QSlider(Qt::Horizontal);
    slider->setObjectName(QStringLiteral("TodoDifficultySlider"));
    // The range has to be set before the value, because a slider limits setValue() to its current
    // range. The page step is lowered from Qt's default of 10, which would jump from one end of
    // 1..5 to the other.
    slider->setRange(1, 5);
    slider->setPageStep(1);
    slider->setValue(std::clamp(start, 1, 5));
    // Made after setValue() and connected only below, so the label takes its first number from the
    // slider itself: a start of 0 shows 1, a start of 9 shows 5.
    auto *value = new DesktopText(QString::number(slider->value()), [](const DesktopTheme &t) {
        DesktopTextStyle s;
        s.size = 16;
        s.weight = 500;
        s.color = DesktopLayoutTokens::neutralTextColor(t);
        return s;
    });
    value->setObjectName(QStringLiteral("TodoDifficultyValue"));
    QObject::connect(slider, &QSlider::valueChanged, value, [value](int v) { value->setText(QString::number(v)); });
    DesktopButton::Settings ok;
    ok.label = QStringLiteral("确定");
    ok.style = [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryButtonStyle(t); };
    QPointer<QSlider> s(slider);
    ok.onPressed = [s, onConfirm] {
        if (s)
            onConfirm(s->value());
    };
    auto *button = new DesktopButton(std::move(ok));
    button->setObjectName(QStringLiteral("TodoDifficultyConfirm"));
    row->addWidget(slider, 1);
    row->addWidget(value);
    row->addWidget(button);
    // The panel takes width then height, while showCustomDropMenu() is given height then width;
    // openDifficulty() passes the same 48 and 320 there, and the two places have to be changed
    // together.
    return new DesktopPopupPanel(content, 320, 48);
}

// One task in the list, built from a copy of the task and flags taken at construction. It does not
// update itself: a change shows when the list is read again and the row is replaced. The row can
// therefore vanish while one of its own coroutines is waiting, which is why those hold a QPointer
// to it.
class TodoTaskRow : public TodoLinedBox {
public:
    TodoTaskRow(AppBarTimerController *controller, const ZorvTask &task, std::function<void()> onTap)
        : TodoLinedBox(false, true), _controller(controller), _task(task), _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("TodoTaskRow"));
        setProperty("taskUuid", task.uuid);
        setProperty("todoFocusKey", QStringLiteral("row:") + task.uuid);
        // Tab reaches the row (then its menu and chips); Space or Enter opens the task as a click does.
        makeKeyboardTappable(this, [this] {
            if (_onTap)
                _onTap();
        });
        _flags = TodoRowFlags::of(task, controller);
        const DesktopTheme &theme = currentDesktopTheme();
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(14, 10, 14, 10);
        column->setSpacing(8);
        auto *top = new QHBoxLayout;
        top->setSpacing(6);
        const bool completed = _flags.completed;
        // A missing name and an empty one both show the placeholder. The name is dereferenced only
        // when it is not empty, which also proves that the optional holds a value.
        auto *name = new DesktopText(task.name.value_or(QString()).isEmpty() ? QStringLiteral("未命名任务") : *task.name,
                                     [completed](const DesktopTheme &t) {
                                         DesktopTextStyle s = DesktopLayoutTokens::dialogBodyStyle(t);
                                         s.weight = 700;
                                         if (completed)
                                             s.color = DesktopLayoutTokens::mutedColor(t);
                                         return s;
                                     });
        name->setObjectName(QStringLiteral("TodoTaskName"));
        if (completed) {
            QFont f = name->font();
            f.setStrikeOut(true);
            name->setFont(f);
        }
        top->addWidget(name, 1);
        DesktopButton::Settings more;
        more.icon = QStringLiteral("ellipsis");
        more.iconSize = 16;
        more.tooltip = QStringLiteral("更多");
        more.style = [](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t); };
        more.onPressed = [this] { fireAndForget(openMenu()); };
        _menuButton = new DesktopButton(std::move(more));
        _menuButton->setObjectName(QStringLiteral("TodoTaskMenuButton"));
        // Row, menu button and chips each have a key made of a prefix and the task's uuid, so the
        // keyboard can return to the same control of the same task even when the row has moved.
        _menuButton->setProperty("todoFocusKey", QStringLiteral("menu:") + task.uuid);
        top->addWidget(_menuButton);
        column->addLayout(top);

        auto *chips = new QHBoxLayout;
        chips->setSpacing(12);
        // One colour is worked out from the pair of flags and given to both chips, so toggling
        // either value can change the colour of both.
        const QColor iu = ZorvTaskUtils::importanceUrgencyColor(_flags.important, _flags.urgent);
        // The chip callbacks share this guarded pointer. The task goes to the action by value, so
        // the save keeps its data when the reload deletes this row.
        QPointer<TodoTaskRow> self(this);
        chips->addWidget(new TodoAttributeChip(_flags.urgent ? QStringLiteral("紧急") : QStringLiteral("不紧急"), iu, [self] {
            if (self)
                fireAndForget(TodoTaskActions::toggleUrgency(self->_controller, self->_task, self));
        }));
        chips->addWidget(new TodoAttributeChip(_flags.important ? QStringLiteral("重要") : QStringLiteral("不重要"), iu, [self] {
            if (self)
                fireAndForget(TodoTaskActions::toggleImportance(self->_controller, self->_task, self));
        }));
        chips->addWidget(new TodoAttributeChip(QStringLiteral("难度 ") + QString::number(_flags.difficulty),
                                               ZorvTaskUtils::difficultyColor(_flags.difficulty), [self] {
                                                   if (self)
                                                       fireAndForget(self->openDifficulty());
                                               }));
        // The keyboard stays on the same chip when the list is made again (its label changes).
        for (int i = 0; i < chips->count(); ++i)
            if (QWidget *chip = chips->itemAt(i)->widget())
                chip->setProperty("todoFocusKey", QStringLiteral("chip:%1:%2").arg(task.uuid).arg(i));
        // The last chip is added after the loop above, so only the three tappable chips, numbered
        // 0 to 2, carry a focus key. It has no callback: it shows either the done mark or the
        // progress text.
        if (completed)
            chips->addWidget(new TodoAttributeChip(QStringLiteral("已完成"), DesktopLayoutTokens::primaryStrongColor(theme), {}));
        else
            chips->addWidget(new TodoAttributeChip(_flags.progress, std::nullopt, {}));
        chips->addStretch(1);
        column->addLayout(chips);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && _onTap)
            _onTap();
    }

private:
    // Shows the menu and runs the chosen action. The list may be redrawn while the menu is open;
    // the row is then gone and the choice is dropped. An invalid QVariant means that nothing was
    // chosen.
    QCoro::Task<> openMenu() {
        QPointer<TodoTaskRow> self(this);
        const QPoint at = _menuButton->mapToGlobal(QPoint(0, _menuButton->height()));
        const QList<DesktopPopupMenuEntry> entries = TodoTaskActions::menuEntries(_flags);
        const DesktopMenuPosition position = DesktopMenuPosition::at(_menuButton, at);
        QWidget *anchor = _menuButton;
        const QVariant chosen = co_await showDesktopMenu(anchor, entries, position);
        if (!self || !chosen.isValid())
            co_return;
        co_await TodoTaskActions::runMenuAction(self->_controller, self->_task, chosen.toString(), self);
    }
    // Opens the slider under the row. What the later confirmation needs is copied first, because
    // the row may be replaced while the slider is still showing.
    QCoro::Task<> openDifficulty() {
        QPointer<TodoTaskRow> self(this);
        QPointer<AppBarTimerController> controller(_controller);
        const ZorvTask task = _task;
        const int start = _flags.difficulty;
        std::function<QWidget *(QWidget *)> builder = [self, controller, task, start](QWidget *popupContext) -> QWidget * {
            QPointer<QWidget> popup(popupContext);
            return todoDifficultyPopup(start, [self, controller, task, popup](int chosen) {
                fireAndForget([](QPointer<TodoTaskRow> self, QPointer<AppBarTimerController> controller, ZorvTask task,
                                 QPointer<QWidget> popup, int chosen) -> QCoro::Task<> {
                    // The popup closes only after the save and the reload are done. The reload may
                    // already have deleted the row, so the row and the popup are guarded
                    // separately, and a missing row costs only the toast.
                    co_await TodoTaskActions::confirmDifficulty(controller, task, chosen, self);
                    if (popup)
                        ui::hideDropMenu(popup);
                }(self, controller, task, popup, chosen));
            });
        };
        ui::CustomDropMenuOptions o;
        o.alignment = ui::Alignment::bottomCenter;
        o.modal = false;
        QWidget *anchor = this;
        co_await ui::showCustomDropMenu(builder, anchor, 48, 320, o);
    }

    QPointer<AppBarTimerController> _controller;
    ZorvTask _task;
    TodoRowFlags _flags;
    std::function<void()> _onTap;
    DesktopButton *_menuButton = nullptr;
};

class TodoQuickCreate : public TodoLinedBox {
public:
    explicit TodoQuickCreate(AppBarTimerController *controller) : TodoLinedBox(true, false), _controller(controller) {
        setObjectName(QStringLiteral("TodoQuickCreate"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(14, 12, 14, 14);
        row->setSpacing(6);
        DesktopFieldDecorationOptions o;
        o.hintText = QStringLiteral("快速创建任务...");
        _field = new DesktopTextField(DesktopLayoutTokens::desktopFieldDecoration(currentDesktopTheme(), o));
        _field->setObjectName(QStringLiteral("TodoQuickCreateField"));
        row->addWidget(_field, 1);
        DesktopButton::Settings add;
        add.icon = QStringLiteral("plus");
        add.iconSize = 18;
        add.tooltip = QStringLiteral("创建任务");
        add.style = [](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t); };
        add.onPressed = [this] { fireAndForget(create()); };
        _add = new DesktopButton(std::move(add));
        _add->setObjectName(QStringLiteral("TodoQuickCreateButton"));
        row->addWidget(_add);
        _spinner = new QProgressBar;
        // An equal minimum and maximum put a QProgressBar into its busy state, without a
        // percentage.
        _spinner->setRange(0, 0);
        _spinner->setFixedSize(16, 16);
        _spinner->setTextVisible(false);
        _spinner->hide();
        row->addWidget(_spinner);
        QObject::connect(_field, &DesktopTextField::submitted, this, [this](const QString &) { fireAndForget(create()); });
    }
    // The field is emptied as a creation starts and stays open for typing: the keys typed while
    // the task is stored belong to the next one (a disabled field dropped them, and emptying it
    // at the end took them with it). An Enter meanwhile queues that text; the queue is stored in
    // order, one task at a time.
    QCoro::Task<> create() {
        // Enter and the plus button both come here. The first call becomes the worker that empties
        // the queue; a call made while it runs adds its text and returns. With "a" being stored,
        // entering "b" and then "c" leaves the queue at b, c, and the worker takes them in that
        // order.
        QPointer<TodoQuickCreate> self(this);
        const QString text = _field->text().trimmed();
        if (text.isEmpty())
            co_return;
        // Text is taken and the field cleared before the first co_await, so a second Enter cannot
        // read the same text again.
        _field->setText(QString());
        _queue.append(text);
        if (_creating)
            co_return;
        setCreating(true);
        // The guard is tested in each round because the popup, and this widget with it, can be
        // closed during a wait. From here on members are reached through self for the same reason.
        while (self && !self->_queue.isEmpty()) {
            // The name is moved into a local first, so the catch block still has it to put back
            // after the queue has moved on.
            const QString name = self->_queue.takeFirst();
            try {
                co_await TodoTaskActions::quickCreate(self->_controller, name);
                if (self && self->_controller)
                    co_await self->_controller->loadTodoTasks();
            } catch (...) {
                LogUtil::print(QStringLiteral("Error creating task: %1").arg(describeException(std::current_exception()).text));
                // The name goes back to the field unless something new was typed there.
                if (self && self->_field->text().isEmpty())
                    self->_field->setText(name);
            }
        }
        if (!self)
            co_return;
        self->setCreating(false);
        self->_field->edit()->setFocus();
    }

private:
    // The flag decides whether create() starts a worker or only queues; button and spinner swap
    // places with it. The field is deliberately left enabled.
    void setCreating(bool creating) {
        _creating = creating;
        _add->setVisible(!creating);
        _spinner->setVisible(creating);
    }
    QPointer<AppBarTimerController> _controller;
    DesktopTextField *_field;
    DesktopButton *_add;
    QProgressBar *_spinner;
    QStringList _queue;
    bool _creating = false;
};

// Tab bar, list and quick create; redrawn whenever the controller redraws.
class TodoPopupBody : public QWidget {
public:
    // Needs a controller, which is used here without a test. Header, tab bar, scroll area and
    // quick create are made once; only the tabs and the list content are replaced by later
    // redraws.
    TodoPopupBody(AppBarTimerController *controller, std::function<void()> onClose)
        : _controller(controller), _onClose(std::move(onClose)) {
        setObjectName(QStringLiteral("TodoPopupBody"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto *header = new DesktopPopupHeader(QStringLiteral("任务"), QStringLiteral("circle-check-big"), {}, _onClose);
        column->addWidget(header);
        _tabs = new TodoLinedBox(false, true);
        _tabs->setObjectName(QStringLiteral("TodoTabBar"));
        auto *tabRow = new QHBoxLayout(_tabs);
        tabRow->setContentsMargins(14, 10, 14, 10);
        tabRow->setSpacing(8);
        column->addWidget(_tabs);
        _scroll = new QScrollArea;
        _scroll->setObjectName(QStringLiteral("TodoList"));
        _scroll->setWidgetResizable(true);
        _scroll->setFrameShape(QFrame::NoFrame);
        _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        column->addWidget(_scroll, 1);
        _quick = new TodoQuickCreate(controller);
        column->addWidget(_quick);
        QPointer<TodoPopupBody> self(this);
        // Redraws are queued and merged: three notifications before the event loop turns give one
        // rebuild. Queuing matters because rebuildNow() deletes tabs and rows at once, and a
        // notification can come out of the click handler of one of them.
        _listener = controller->addListener([self] {
            if (self && !self->_scheduled) {
                self->_scheduled = true;
                QMetaObject::invokeMethod(self, [self] {
                    if (self) {
                        // Cleared before the redraw, so a notification raised during it schedules
                        // another one instead of being lost.
                        self->_scheduled = false;
                        self->rebuild();
                    }
                }, Qt::QueuedConnection);
            }
        });
        rebuild();
        // What another device (sync) or a tool changes shows while the popup is open: an announced
        // change of a task or an item reads the lists again within the task pages' debounce.
        auto kinds = [] {
            return std::optional<QList<ZorvkeepDataType>>(QList<ZorvkeepDataType>{ZorvkeepDataType::task, ZorvkeepDataType::taskNode});
        };
        auto syncKinds = [] {
            return std::optional<QList<sync::DataType>>(QList<sync::DataType>{sync::DataType::task});
        };
        // Without a space id there is nothing to watch, so no coordinator is made and _changes
        // stays null; the destructor allows for that.
        if (!controller->spaceId().isEmpty()) {
            QPointer<AppBarTimerController> pc(controller);
            _changes = std::make_unique<SyncRefreshCoordinator>(controller, controller->spaceId(), syncKinds, kinds, [] { return 500; },
                                                                [pc] { return todoReloadAfterChange(pc); });
            _changes->init();
        }
    }
    // The coordinator is disposed of first, then the listener is taken off by the id it was given.
    // The controller is tested because it may have been destroyed before the popup.
    ~TodoPopupBody() override {
        if (_changes)
            _changes->dispose();
        if (_controller)
            _controller->removeListener(_listener);
    }
    // Redraws from the controller's present state and keeps the keyboard where it was. While a
    // reload runs over a list that has rows, it returns early, so the tabs and their counts also
    // stay as they are until a later notification.
    void rebuild() {
        if (!_controller)
            return;
        // A reading again keeps the rows shown until the new ones are read: the keyboard stays on
        // its row or chip instead of falling out of the list while the spinner shows.
        if (_controller->isLoadingTasks && _scroll->widget() &&
            !_scroll->widget()->findChildren<QWidget *>(QStringLiteral("TodoTaskRow"), Qt::FindDirectChildrenOnly).isEmpty())
            return;
        // Where the keyboard is, to put it back on the same control of the list made again.
        QString focusKey;
        int focusRow = -1;
        if (QWidget *f = QApplication::focusWidget(); f && isAncestorOf(f)) {
            // Empty for a control without a key, such as the quick create field. That one is not
            // replaced by a redraw, so its focus needs no restoring.
            focusKey = f->property("todoFocusKey").toString();
            // Walks up from the focused control to its row and notes the row's position in the
            // list layout, so a chip in the third row gives 2. It stays -1 when the keyboard is
            // outside the rows.
            for (QWidget *w = f; w && w != this; w = w->parentWidget())
                if (w->objectName() == QLatin1String("TodoTaskRow"))
                    focusRow = w->parentWidget() ? w->parentWidget()->layout()->indexOf(w) : -1;
        }
        rebuildNow();
        if (!focusKey.isEmpty())
            restoreFocus(focusKey, focusRow);
    }

private:
    // Tries the same key first, then the same position, then the selected tab. If the keyboard was
    // in row 2 and that task has left a list that now has two rows, min(2, 1) picks row 1, the new
    // last one. With no rows left it goes to the tab.
    void restoreFocus(const QString &key, int row) {
        const auto focus = [this](QWidget *w) {
            w->setFocus(Qt::OtherFocusReason);
            // Tabs lie outside the scrolled content, so scrolling is asked for only when the
            // widget is inside it.
            if (_scroll->widget() && _scroll->widget()->isAncestorOf(w))
                _scroll->ensureWidgetVisible(w, 8, 8);
        };
        for (QWidget *w : findChildren<QWidget *>())
            if (w->property("todoFocusKey").toString() == key) {
                focus(w);
                return;
            }
        // Gone (done, deleted, on the other tab): the row in its place, else the tab shown.
        const QList<QWidget *> rows =
            _scroll->widget()->findChildren<QWidget *>(QStringLiteral("TodoTaskRow"), Qt::FindDirectChildrenOnly);
        if (!rows.isEmpty() && row >= 0) {
            focus(rows[std::min<qsizetype>(row, rows.size() - 1)]);
            return;
        }
        for (QWidget *w : _tabs->findChildren<QWidget *>(QStringLiteral("TodoTabButton")))
            if (w->property("tabSelected").toBool()) {
                focus(w);
                return;
            }
    }
    // Replaces the tabs and the list content in one go. It expects a live controller, which
    // rebuild() has tested, and does not touch the focus itself.
    void rebuildNow() {
        AppBarTimerController *c = _controller;
        auto *tabRow = static_cast<QHBoxLayout *>(_tabs->layout());
        // The old tabs are deleted at once and not with deleteLater(): they carry the same focus
        // keys as the new ones, and restoreFocus() could otherwise find a tab that is about to go.
        while (QLayoutItem *item = tabRow->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        QPointer<AppBarTimerController> pc(c);
        tabRow->addWidget(new TodoTabButton(QStringLiteral("待办"), int(c->todoTasks.size()),
                                            c->taskPopupTab == AppBarTaskPopupTab::todo, [pc] {
                                                if (pc)
                                                    pc->setTaskPopupTab(AppBarTaskPopupTab::todo);
                                            }), 1);
        tabRow->addWidget(new TodoTabButton(QStringLiteral("已完成"), int(c->completedTasks.size()),
                                            c->taskPopupTab == AppBarTaskPopupTab::completed, [pc] {
                                                if (pc)
                                                    pc->setTaskPopupTab(AppBarTaskPopupTab::completed);
                                            }), 1);
        // Shown now (not on the layout's later turn), so the keyboard can go back to one.
        for (int i = 0; i < tabRow->count(); ++i)
            if (QWidget *tab = tabRow->itemAt(i)->widget())
                tab->show();
        const bool completedTab = c->taskPopupTab == AppBarTaskPopupTab::completed;
        // Hidden, not deleted, so a half-typed name is still there on returning to the open tasks.
        _quick->setVisible(!completedTab);
        auto *list = new QWidget;
        list->setObjectName(QStringLiteral("TodoListContent"));
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        const QList<ZorvTask> &tasks = completedTab ? c->completedTasks : c->todoTasks;
        // The spinner appears only when no rows are on show, since rebuild() returns early for a
        // reload over existing rows.
        if (c->isLoadingTasks) {
            auto *spinner = new QProgressBar;
            spinner->setObjectName(QStringLiteral("TodoLoading"));
            spinner->setRange(0, 0);
            spinner->setTextVisible(false);
            spinner->setFixedSize(120, 6);
            rows->addStretch(1);
            rows->addWidget(spinner, 0, Qt::AlignCenter);
            rows->addStretch(1);
        } else if (tasks.isEmpty()) {
            auto *empty = new DesktopText(completedTab ? QStringLiteral("暂无已完成任务") : QStringLiteral("暂无待办任务"),
                                          [](const DesktopTheme &t) { return DesktopLayoutTokens::dialogMutedStyle(t); });
            empty->setObjectName(QStringLiteral("TodoEmpty"));
            empty->setAlignment(Qt::AlignCenter);
            empty->setContentsMargins(24, 24, 24, 24);
            rows->addWidget(empty);
            rows->addStretch(1);
        } else {
            std::function<void()> close = _onClose;
            for (const ZorvTask &task : tasks) {
                const QString uuid = task.uuid;
                QPointer<TodoPopupBody> self(this);
                auto *row = new TodoTaskRow(c, task, [self, close, uuid] {
                    QWidget *context = self ? self->window() : nullptr;
                    if (close)
                        close();
                    if (context)
                        NavigationHelper::navigateToTaskDetail(context, uuid);
                });
                rows->addWidget(row);
            }
            // Takes up the spare height, so that a short list stays at the top instead of
            // spreading over the popup.
            rows->addStretch(1);
        }
        // QScrollArea deletes its previous widget here, and the old rows with it. The layout is
        // already in place, as setWidget() requires.
        _scroll->setWidget(list);
        // A widget set on a scroll area that is already visible has to be shown explicitly, and
        // the rows must be visible before restoreFocus() can give one the keyboard.
        list->show();
    }

    QPointer<AppBarTimerController> _controller;
    std::function<void()> _onClose;
    TodoLinedBox *_tabs;
    QScrollArea *_scroll;
    TodoQuickCreate *_quick;
    std::uint64_t _listener = 0;
    bool _scheduled = false;
    std::unique_ptr<SyncRefreshCoordinator> _changes;
};

} // namespace

// Turns the task's optional values and the stored countdown into what a row shows. Unset values
// count as not urgent, not important and difficulty 1. With a countdown running for task A, open
// row A gets runningHere and open row B gets otherRunning; a completed task gets neither, and an
// empty stored id sets neither.
TodoRowFlags TodoRowFlags::of(const ZorvTask &task, const AppBarTimerController *controller) {
    TodoRowFlags f;
    f.urgent = task.urgency.value_or(false);
    f.important = task.importance.value_or(false);
    f.difficulty = int(task.difficulty.value_or(1));
    f.progress = controller ? controller->taskProgress.value(task.uuid, QStringLiteral("-")) : QStringLiteral("-");
    f.completed = task.isCompleted;
    const QString runningId = todoConfigTaskId(controller);
    const bool running = todoConfigRunning(controller);
    f.runningHere = !f.completed && running && runningId == task.uuid;
    f.otherRunning = !f.completed && running && !runningId.isEmpty() && runningId != task.uuid;
    return f;
}

// The third argument of each entry is the value that runMenuAction() compares against, so the two
// must change together. Completed tasks get no timer entry. While another task's countdown runs,
// the start entry is passed false as its last option, matching the refusal in runMenuAction().
QList<DesktopPopupMenuEntry> TodoTaskActions::menuEntries(const TodoRowFlags &flags) {
    const DesktopTheme &t = currentDesktopTheme();
    QList<DesktopPopupMenuEntry> out;
    out.append(desktopPopupMenuItem(QStringLiteral("square-pen"), QStringLiteral("编辑任务"), QStringLiteral("edit"), {t}));
    if (flags.completed)
        out.append(desktopPopupMenuItem(QStringLiteral("circle"), QStringLiteral("标记未完成"), QStringLiteral("mark_incomplete"), {t}));
    else
        out.append(desktopPopupMenuItem(QStringLiteral("circle-check"), QStringLiteral("标记已完成"), QStringLiteral("mark_complete"), {t}));
    if (!flags.completed) {
        if (flags.runningHere)
            out.append(desktopPopupMenuItem(QStringLiteral("square"), QStringLiteral("停止计时"), QStringLiteral("stop_timer"), {t}));
        else
            out.append(desktopPopupMenuItem(QStringLiteral("play"), QStringLiteral("开始计时"), QStringLiteral("start_timer"),
                                            {t, false, !flags.otherRunning}));
    }
    out.append(desktopPopupMenuItem(QStringLiteral("copy"), QStringLiteral("复制任务"), QStringLiteral("copy"), {t}));
    out.append(desktopPopupMenuItem(QStringLiteral("trash-2"), QStringLiteral("删除任务"), QStringLiteral("delete"), {t, true}));
    return out;
}

// Writes the opposite of the value the row was showing, with an unset value counting as false: the
// first toggle of such a task stores true. Only the named field is saved, so a name changed
// elsewhere is kept. The raw pointers are wrapped before the first wait.
QCoro::Task<bool> TodoTaskActions::toggleUrgency(AppBarTimerController *controller, ZorvTask task, QWidget *toastContext) {
    QPointer<AppBarTimerController> c(controller);
    ZorvTask copy = task;
    copy.urgency = !task.urgency.value_or(false);
    QPointer<QWidget> toast(toastContext);
    std::function<QCoro::Task<bool>()> save = todoUpdateFields(c, copy, {QStringLiteral("urgency")});
    const bool ok = co_await todoSaveThenReload(c, toast, save);
    co_return ok;
}

// Works like toggleUrgency() on the other flag; the field name in the list has to match the member
// that was changed, as it selects what is written.
QCoro::Task<bool> TodoTaskActions::toggleImportance(AppBarTimerController *controller, ZorvTask task, QWidget *toastContext) {
    QPointer<AppBarTimerController> c(controller);
    ZorvTask copy = task;
    copy.importance = !task.importance.value_or(false);
    QPointer<QWidget> toast(toastContext);
    std::function<QCoro::Task<bool>()> save = todoUpdateFields(c, copy, {QStringLiteral("importance")});
    const bool ok = co_await todoSaveThenReload(c, toast, save);
    co_return ok;
}

// Returns true only when a new value was stored. A stored 8 is shown as 5, so confirming 5 leaves
// the 8 alone, while choosing 4 writes 4.
QCoro::Task<bool> TodoTaskActions::confirmDifficulty(AppBarTimerController *controller, ZorvTask task, int chosen,
                                                     QWidget *toastContext) {
    // The slider shows the difficulty clamped to 1..5; confirming that value unchanged saves nothing.
    const int start = std::clamp(int(task.difficulty.value_or(1)), 1, 5);
    if (chosen == start)
        co_return false;
    QPointer<AppBarTimerController> c(controller);
    ZorvTask copy = task;
    copy.difficulty = chosen;
    QPointer<QWidget> toast(toastContext);
    std::function<QCoro::Task<bool>()> save = todoUpdateFields(c, copy, {QStringLiteral("difficulty")});
    const bool ok = co_await todoSaveThenReload(c, toast, save);
    co_return ok;
}

// Starts the countdown in the store that the rows read their running state from, then writes a
// record of the event. Does not test for another running countdown or a deleted task;
// runMenuAction() does both before calling. Without a controller it uses the current space and the
// configuration store.
QCoro::Task<> TodoTaskActions::startTimer(QString taskId, AppBarTimerController *controller) {
    const QString spaceId = controller ? controller->spaceId() : SpaceUtil::getCurrentSpaceId();
    ZorvTaskTimerController timer(taskId, todoTimerStore(controller));
    timer.read(); // keeps the stored countdown length
    timer.startTimer();
    ZorvTaskNodeRecord record;
    record.taskId = taskId;
    record.eventType = QStringLiteral("startTimer");
    co_await TaskRecordsServiceImpl::getInstance(spaceId).createTaskNodeRecord(record);
}

QCoro::Task<> TodoTaskActions::stopTimer(QString taskId, AppBarTimerController *controller) {
    const QString spaceId = controller ? controller->spaceId() : SpaceUtil::getCurrentSpaceId();
    ZorvTaskTimerController timer(taskId, todoTimerStore(controller));
    // Loads the stored countdown first, so that stopTimer() acts on that and not on a newly made
    // timer.
    timer.read();
    timer.stopTimer();
    ZorvTaskNodeRecord record;
    record.taskId = taskId;
    record.eventType = QStringLiteral("stopTimer");
    co_await TaskRecordsServiceImpl::getInstance(spaceId).createTaskNodeRecord(record);
}

QCoro::Task<bool> TodoTaskActions::runMenuAction(AppBarTimerController *controller, ZorvTask task, QString value,
                                                 QWidget *context) {
    QPointer<AppBarTimerController> c(controller);
    QPointer<QWidget> ctx(context);
    // Read anew instead of taken from the row, since a countdown may have started or stopped while
    // the menu was open. This happens before the first co_await, while the raw controller pointer
    // still holds.
    const TodoRowFlags flags = TodoRowFlags::of(task, controller);
    if (value == u"edit") {
        auto &slots = DesktopShellSlots::instance();
        if (!DesktopShellSlots::check(bool(slots.showTaskEditDialog), "ZorvTaskEditView"))
            co_return false;
        // Waits for the dialog before reading the lists again, so that an edit made in it shows.
        // The result is true whether or not anything was changed.
        co_await slots.showTaskEditDialog(ctx, task);
        if (c)
            co_await c->loadTodoTasks();
        co_return true;
    }
    if (value == u"start_timer") {
        if (flags.otherRunning)
            co_return false;
        // A task deleted since the list was read gets no countdown and no record.
        const std::optional<ZorvTask> live = co_await todoTaskService(c).queryTask(task.uuid);
        if (!live || live->deleted) {
            if (ctx)
                showShellToast(ctx, TaskInfoController::deletedNotice());
            if (c)
                co_await c->loadTodoTasks();
            co_return false;
        }
        co_await startTimer(task.uuid, c);
        co_return true;
    }
    if (value == u"stop_timer") {
        co_await stopTimer(task.uuid, c);
        co_return true;
    }
    std::function<QCoro::Task<bool>()> save;
    if (value == u"mark_complete") {
        // Completing the task that is being timed ends its countdown first; afterwards its row
        // would count as completed and its menu would no longer offer to stop it.
        if (flags.runningHere)
            co_await stopTimer(task.uuid, c);
        save = todoUpdateCompletion(c, task.uuid, true);
    } else if (value == u"mark_incomplete") {
        save = todoUpdateCompletion(c, task.uuid, false);
    } else if (value == u"copy") {
        const QString uuid = task.uuid;
        // copyTask() gives no verdict that is used here, so the save answers true and only an
        // exception counts as failure. The delete branch works the same way.
        save = [c, uuid]() -> QCoro::Task<bool> {
            return [](QPointer<AppBarTimerController> c, QString uuid) -> QCoro::Task<bool> {
                co_await todoTaskService(c).copyTask(uuid);
                co_return true;
            }(c, uuid);
        };
    } else if (value == u"delete") {
        const QString uuid = task.uuid;
        save = [c, uuid]() -> QCoro::Task<bool> {
            return [](QPointer<AppBarTimerController> c, QString uuid) -> QCoro::Task<bool> {
                QStringList uuids;
                uuids.append(uuid);
                co_await todoTaskService(c).deleteTask(uuids);
                co_return true;
            }(c, uuid);
        };
    } else {
        co_return false;
    }
    const bool ok = co_await todoSaveThenReload(c, ctx, save);
    co_return ok;
}

QCoro::Task<bool> TodoTaskActions::quickCreate(AppBarTimerController *controller, QString text) {
    const QString name = text.trimmed();
    if (name.isEmpty())
        co_return false;
    ZorvTask task;
    task.name = name;
    task.description = QString();
    task.estimatedTime = 600000;
    task.difficulty = 3;
    task.urgency = false;
    task.importance = false;
    task.createTime = Moment::now();
    co_await todoTaskService(controller).createTask(task);
    co_return true;
}

// The controller must not be null. The content is returned without a parent, so the caller has to
// place it in a widget that will own it, as show() does with its panel.
QWidget *TodoListPopup::buildContent(AppBarTimerController *controller, std::function<void()> onClose) {
    return new TodoPopupBody(controller, std::move(onClose));
}

void TodoListPopup::show(QWidget *context, AppBarTimerController *controller) {
    if (!context || !controller)
        return;
    // Started without waiting, so the popup opens at once and the body redraws when the controller
    // reports a change.
    fireAndForget(controller->loadTodoTasks());
    QWidget *window = context->window();
    const double w = window ? window->width() : 1200;
    const QPoint topLeft = context->mapTo(window, QPoint(0, -12));
    // The horizontal place depends on the window, not on the control: in a window 1200 wide the
    // anchor's right edge is at 1184, whatever its width. Vertically it starts 12 above the
    // control's top.
    const QRectF anchor(w - 16 - width, topLeft.y(), width, context->height());
    QPointer<AppBarTimerController> pc(controller);
    auto builder = [pc](QWidget *popupContext) -> QWidget * {
        QPointer<QWidget> popup(popupContext);
        // The controller is tested again when the builder runs, because buildContent() needs a
        // live one; without it the panel gets an empty widget.
        QWidget *content = pc ? buildContent(pc, [popup] {
            if (popup)
                ui::hideDropMenu(popup);
        })
                              : new QWidget;
        auto *panel = new DesktopPopupPanel(content, width, height);
        panel->setObjectName(QStringLiteral("TodoListPopupPanel"));
        return panel;
    };
    ui::CustomDropMenuOptions o;
    o.alignment = ui::Alignment::topLeft;
    o.anchor = anchor;
    o.modal = true;
    fireAndForget(ui::showCustomDropMenu(builder, context, height, width, o));
}

} // namespace zorv
