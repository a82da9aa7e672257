/*
 * Shows one task from a JSON row and lets the user complete, edit, time, copy or delete it. Free
 * functions read the row leniently into texts, a date and a percentage, makeParts() builds the
 * child widgets from them, and remakeParts() builds them anew when the colour scheme changes. The
 * actions leave _row as it is: they go through the task service or the timer and then refresh the
 * task controller. They are coroutines that may outlive the row, so they copy the id and take
 * guarded pointers before their first wait.
 */
#include "features/task/mobile/note_task/note_task_item.h"
#include "moc_note_task_item.cpp"

#include "core/config/config_service.h"
#include "core/space/space_util.h"
#include "features/task/service/task_records_service.h"
#include "features/task/service/task_service.h"
#include "kit/theme/color_scheme.h"
#include "features/task/ui/timer/zorv_task_timer_controller.h"
#include "features/task/mobile/edit/mobile_task_edit_page.h"
#include "features/task/mobile/mobile_task_controller.h"
#include "features/task/mobile/mobile_task_widgets.h"
#include "features/task/mobile/task_list_controller.h"
#include "kit/mobile/mobile_action_sheet.h"
#include "kit/mobile/mobile_home_surface_colors.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/dialog/dialog_styles.h"
#include "kit/dialog/mobile_dialog.h"
#include "kit/table/scheme_colors.h"
#include "parts/nav/desktop_menu_bar.h"
#include "features/task/ui/timer/task_countdown.h"
#include "zorvline_client/records/task_node_records.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace zorv {

namespace {

// Skips blank parts, so " , work, home" gives "work". Text with nothing but commas and spaces
// gives the default label.
QString firstTaskTag(const QString &text) {
    for (const QString &part : text.split(u',')) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return QStringLiteral("任务");
}

// The thin rounded bar under the task's meta line.
class NoteTaskProgressBar : public QWidget {
public:
    explicit NoteTaskProgressBar(double value, QWidget *parent) : QWidget(parent), _value(std::clamp(value, 0.0, 1.0)) {
        setFixedHeight(4);
    }
    double value() const { return _value; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ColorScheme s = schemeOf(this);
        p.setPen(Qt::NoPen);
        p.setBrush(schemeColor(s.primary, 0.12));
        p.drawRoundedRect(QRectF(rect()), 2, 2);
        // At zero only the pale track is drawn. Otherwise the fill is a share of the width: 0.25
        // of 200 pixels covers 50.
        if (_value > 0) {
            p.setBrush(schemeColor(s.primary));
            p.drawRoundedRect(QRectF(0, 0, width() * _value, height()), 2, 2);
        }
    }

private:
    double _value;
};

// Adding the text to the row's layout moves it under the new box, whatever parent it was created
// with. The caller may keep its pointer, but the box now owns the text.
QWidget *noteTaskMetaItem(const QString &icon, MobileKitText *text, QWidget *parent) {
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(mobileAdaptiveIcon(icon, MobileKitColors::of(parent).onSurfaceVariant, 13, box));
    row->addWidget(text, 1);
    return box;
}

// "停止计时" before completing a task whose countdown runs: true only for "停止计时并完成".
QCoro::Task<bool> askStopTimerAndCompleteTask(QWidget *context) {
    auto *cancel = new DesktopButton({
        .label = QStringLiteral("取消"),
        .style = [](const DesktopTheme &c) { return DialogStyles::secondaryButtonStyle(c); },
    });
    auto *stop = new DesktopButton({
        .label = QStringLiteral("停止计时并完成"),
        .style = [](const DesktopTheme &c) { return DialogStyles::primaryButtonStyle(c); },
    });
    // Each button closes the dialog it sits in and hands over its answer as a bool.
    cancel->setOnPressed([cancel] { closeDesktopDialog(cancel, false); });
    stop->setOnPressed([stop] { closeDesktopDialog(stop, true); });
    auto *body = new DesktopText(QStringLiteral("标记任务为已完成将停止计时，是否继续？"), [](const DesktopTheme &c) {
        return DesktopTextStyle{DesktopLayoutTokens::neutralMutedColor(c), 14.0, std::nullopt, 1.43, std::nullopt};
    }, 0);
    auto *card = new MobileAlertCard(QStringLiteral("停止计时"), body, {cancel, stop});
    const QVariant answer = co_await MobileDialog::showCard(context, card);
    // A result that is not a bool counts as a refusal, so the timer is stopped only on an explicit
    // true.
    co_return answer.typeId() == QMetaType::Bool && answer.toBool();
}

// Both strings are taken by value because a reference could dangle once the coroutine suspends.
// The record goes to the space that is current at the time of the call.
QCoro::Task<> recordNoteTaskTimerEvent(QString taskId, QString type) {
    ZorvTaskNodeRecord record;
    record.taskId = taskId;
    record.eventType = type;
    co_await TaskRecordsServiceImpl::getInstance(SpaceUtil::getCurrentSpaceId()).createTaskNodeRecord(record);
}

} // namespace

// Yields an empty string for a missing key, a null or a value of another type. The key is tested
// before it is read, since indexing a const object with an absent key is not allowed.
QString taskRowText(const Json &row, const char *key) {
    return row.is_object() && row.contains(key) && row[key].is_string() ? QString::fromStdString(row[key].get<std::string>())
                                                                          : QString();
}

// Only a JSON true counts: a missing field, a null or the number 1 all mean not completed.
bool taskRowCompleted(const Json &row) {
    return row.is_object() && row.contains("isCompleted") && row["isCompleted"].is_boolean() && row["isCompleted"].get<bool>();
}

// Accepts tags as a JSON array, as a list written into a string, or as comma-separated text, and
// shows only the first one. Everything empty or unusable ends in the default label.
QString taskScopeLabel(const Json &row) {
    if (!row.is_object() || !row.contains("tags"))
        return QStringLiteral("任务");
    const Json &tags = row["tags"];
    if (tags.is_array() && !tags.empty()) {
        const Json &first = tags.front();
        if (first.is_string())
            return QString::fromStdString(first.get<std::string>());
        // A first element that is not a string is shown as its JSON text, so the number 7 gives
        // "7".
        return QString::fromStdString(first.dump());
    }
    if (!tags.is_string())
        return QStringLiteral("任务");
    const QString text = QString::fromStdString(tags.get<std::string>()).trimmed();
    if (text.isEmpty())
        return QStringLiteral("任务");
    // The list is not parsed, only stripped of brackets and quotes: ["work","home"] becomes
    // work,home and yields "work". An empty [] leaves nothing and gets the default label.
    if (text.startsWith(u'[')) {
        QString bare = text;
        bare.remove(u'[').remove(u']').remove(u'"');
        return firstTaskTag(bare);
    }
    return firstTaskTag(text);
}

// Whole numbers are read as milliseconds since the epoch, strings as date text moved to local time
// so that the calendar day is the user's own. Null, fractional numbers and unparsable text give no
// date.
std::optional<Moment> readTaskDate(const Json &value) {
    if (value.is_number_integer())
        return Moment::fromMillisecondsSinceEpoch(value.get<std::int64_t>());
    if (value.is_string()) {
        const QString text = QString::fromStdString(value.get<std::string>());
        if (text.isEmpty())
            return std::nullopt;
        const std::optional<Moment> parsed = Moment::tryParse(text);
        if (parsed)
            return parsed->toLocal();
    }
    return std::nullopt;
}

QString taskDateLabel(const Json &row, const QDate &today) {
    std::optional<Moment> date;
    // A completed task shows its completion day. If that is missing or unreadable, the creation
    // day takes its place, and with neither the label is "今天".
    if (taskRowCompleted(row) && row.contains("completeDate"))
        date = readTaskDate(row["completeDate"]);
    if (!date && row.contains("createTime"))
        date = readTaskDate(row["createTime"]);
    if (!date)
        return QStringLiteral("今天");
    const QDate day(date->year(), date->month(), date->day());
    // Signed and counted from today: with today the 10th, a date on the 9th gives -1 and reads
    // "昨天". Only days are compared, so the time of day plays no part.
    const qint64 diff = today.daysTo(day);
    if (diff == 0)
        return QStringLiteral("今天");
    if (diff == 1)
        return QStringLiteral("明天");
    if (diff == -1)
        return QStringLiteral("昨天");
    return QStringLiteral("%1 月 %2 日").arg(day.month()).arg(day.day());
}

// Turns free progress text into 0 to 100. Completion overrides the text, and text with neither a
// percentage nor a fraction, such as "-", gives 0.
int taskProgressPercent(const QString &progress, bool completed) {
    if (completed)
        return 100;
    static const QRegularExpression percent(QStringLiteral("(\\d+)\\s*%"));
    static const QRegularExpression fraction(QStringLiteral("(\\d+)\\s*/\\s*(\\d+)"));
    // The percentage is tried before the fraction, so "1/2 (50%)" is read from its 50%. "150 %" is
    // cut to 100, and a number too long for 64 bits counts as 0.
    if (const QRegularExpressionMatch m = percent.match(progress); m.hasMatch()) {
        bool ok = false;
        const qlonglong n = m.captured(1).toLongLong(&ok);
        return ok ? int(std::clamp<qlonglong>(n, 0, 100)) : 0;
    }
    if (const QRegularExpressionMatch m = fraction.match(progress); m.hasMatch()) {
        bool okDone = false, okTotal = false;
        qlonglong done = m.captured(1).toLongLong(&okDone);
        qlonglong total = m.captured(2).toLongLong(&okTotal);
        if (!okDone)
            done = 0;
        if (!okTotal)
            total = 0;
        // Guards the division below, both for a written zero and for a total that overflowed and
        // was set to 0.
        if (total <= 0)
            return 0;
        // "3/8" is 37.5 and rounds to 38, while "5/4" is 125 and is clamped to 100.
        const double share = std::round(double(done) / double(total) * 100.0);
        return int(std::clamp(share, 0.0, 100.0));
    }
    return 0;
}

// ---- the row ----

NoteTaskItem::NoteTaskItem(Json row, TaskListController *list, MobileTaskController *tasks, std::function<void()> onTap,
                           QWidget *parent)
    : QWidget(parent), _row(std::move(row)), _list(list), _tasks(tasks), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("NoteTaskItem"));
    makeParts();
    // Colours are baked into the parts as they are built, so a scheme change replaces the parts
    // instead of recolouring them.
    followColorScheme(this, [this] { remakeParts(); });
}

// A free function taking the context widget, like cardSurface(), so that its address can be stored
// in the card's borderOf.
QColor noteTaskCardBorder(const QWidget *context) { return schemeColor(schemeOf(context).outlineVariant, 0.6); }

void NoteTaskItem::remakeParts() {
    // The old layout has to go first, because a widget that still has one does not accept another
    // from makeParts().
    delete layout();
    // Only direct children are listed, as deleting the card also deletes everything inside it. A
    // recursive list would hold pointers to widgets already freed.
    for (QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        delete child;
    // Removes the fade of a completed row; makeParts() puts a new one on if it is still needed.
    setGraphicsEffect(nullptr);
    _card = nullptr;
    _check = _menu = nullptr;
    _name = _scope = _date = nullptr;
    _bar = nullptr;
    makeParts();
}

QString NoteTaskItem::uuid() const { return taskRowText(_row, "uuid"); }

bool NoteTaskItem::isCompleted() const { return taskRowCompleted(_row); }

QString NoteTaskItem::progressText() const {
    // "-" stands for no known progress, and taskProgressPercent() reads it as 0 unless the task is
    // completed.
    return _list ? _list->progressMap.value(uuid(), QStringLiteral("-")) : QStringLiteral("-");
}

int NoteTaskItem::percentage() const { return taskProgressPercent(progressText(), isCompleted()); }

// These three return what the labels show, placeholders included, so a task without a name gives
// "未命名任务" and not an empty string.
QString NoteTaskItem::nameText() const { return _name->text(); }
QString NoteTaskItem::scopeText() const { return _scope->text(); }
QString NoteTaskItem::dateText() const { return _date->text(); }

// The timer's state lives in the configuration, not in the row, so each call sees the present
// value. An entry of the wrong type is treated like a missing one.
std::optional<QString> NoteTaskItem::timerTaskId() {
    try {
        return configService().readConfig<QString>(TaskTimerKeys::taskId);
    } catch (const ConfigTypeError &) {
        return std::nullopt;
    }
}

// A missing or wrongly typed entry means that no timer is running.
bool NoteTaskItem::timerRunning() {
    try {
        return configService().readConfig<bool>(TaskTimerKeys::isRunning, false).value_or(false);
    } catch (const ConfigTypeError &) {
        return false;
    }
}

// Expects a widget without layout or children, as in the constructor or after the clearing in
// remakeParts(). It reads the row, the progress map and the scheme once, so later changes to them
// do not reach parts already built.
void NoteTaskItem::makeParts() {
    QPointer<NoteTaskItem> self(this);
    const ColorScheme s = schemeOf(this);
    const bool completed = isCompleted();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _card = new TaskCardBox(MobileHomeSurfaceColors::cardSurface(this), noteTaskCardBorder(this), 12, this);
    _card->fillOf = &MobileHomeSurfaceColors::cardSurface;
    _card->borderOf = &noteTaskCardBorder;
    _card->onTap = [self] {
        if (self && self->_onTap)
            self->_onTap();
    };
    outer->addWidget(_card);
    auto *row = new QHBoxLayout(_card);
    row->setContentsMargins(6, 8, 4, 10);
    row->setSpacing(6);

    TaskPageButton::Look checkLook = taskIconButtonLook(schemeColor(s.primary), 48);
    checkLook.background = schemeColor(s.primary, 0.08);
    checkLook.radius = 24;
    checkLook.iconSize = 22;
    _check = new TaskPageButton(completed ? QStringLiteral("circle-check") : QStringLiteral("circle"), QString(), checkLook,
                                [self] {
                                    // Asks for the opposite of the row's own state. The icon does
                                    // not change here: the new state has to come with refreshed
                                    // data.
                                    if (self)
                                        fireAndForget(self->toggleTaskCompleted(!self->isCompleted()));
                                },
                                _card);
    _check->setObjectName(QStringLiteral("NoteTaskCheck"));
    row->addWidget(_check, 0, Qt::AlignVCenter);

    auto *middle = new QVBoxLayout;
    middle->setSpacing(5);
    const QString name = taskRowText(_row, "name");
    _name = new MobileKitText(name.isEmpty() ? QStringLiteral("未命名任务") : name, MobileTextStyle::titleSmall, true,
                              MobileKitText::Role::custom, 1, _card);
    _name->setColor(completed ? schemeColor(s.onSurfaceVariant) : schemeColor(s.onSurface));
    if (completed) {
        QFont font = mobileKitFont(MobileTextStyle::titleSmall, true);
        font.setStrikeOut(true);
        _name->setTextFont(font);
    }
    middle->addWidget(_name);
    auto *meta = new QHBoxLayout;
    meta->setSpacing(12);
    _scope = new MobileKitText(taskScopeLabel(_row), MobileTextStyle::caption, false, MobileKitText::Role::onSurfaceVariant, 1, _card);
    _date = new MobileKitText(taskDateLabel(_row), MobileTextStyle::caption, false, MobileKitText::Role::onSurfaceVariant, 1, _card);
    meta->addWidget(noteTaskMetaItem(QStringLiteral("briefcase-business"), _scope, _card), 1);
    meta->addWidget(noteTaskMetaItem(QStringLiteral("calendar-days"), _date, _card), 1);
    middle->addLayout(meta);
    // The bar has no setter, so its value is fixed until the parts are made again. A completed
    // task gets a full bar whatever its progress text says.
    _bar = new NoteTaskProgressBar(percentage() / 100.0, _card);
    middle->addWidget(_bar);
    row->addLayout(middle, 1);

    _menu = new TaskPageButton(QStringLiteral("ellipsis"), QString(), taskIconButtonLook(schemeColor(s.onSurfaceVariant), 40),
                               [self] {
                                   if (self)
                                       fireAndForget(self->openMenu());
                               },
                               _card);
    _menu->setToolTip(QStringLiteral("任务操作"));
    _menu->setObjectName(QStringLiteral("NoteTaskMenu"));
    row->addWidget(_menu, 0, Qt::AlignVCenter);

    // The effect sits on the whole item, so it dims the card together with the buttons in it.
    if (completed) {
        auto *fade = new QGraphicsOpacityEffect(this);
        fade->setOpacity(0.72);
        setGraphicsEffect(fade);
    }
}

// Only one timer is considered at a time. With it running for task A, A's row offers to stop it,
// the row of B offers neither start nor stop, and with no timer running both offer to start. A
// running timer without a stored id blocks nobody.
QStringList NoteTaskItem::menuActions() const {
    const std::optional<QString> timerId = timerTaskId();
    const bool running = timerRunning();
    const bool mine = running && timerId == uuid();
    const bool other = running && timerId && !timerId->isEmpty() && *timerId != uuid();
    QStringList out{QStringLiteral("edit")};
    if (mine)
        out << QStringLiteral("stop_timer");
    else if (!other)
        out << QStringLiteral("start_timer");
    out << QStringLiteral("copy") << QStringLiteral("delete");
    return out;
}

QCoro::Task<> NoteTaskItem::openMenu() {
    QPointer<NoteTaskItem> self(this);
    const ColorScheme s = schemeOf(this);
    QList<MobileActionSheetItem> items;
    for (const QString &code : menuActions()) {
        MobileActionSheetItem item;
        if (code == QStringLiteral("edit")) {
            item.icon = QStringLiteral("pencil");
            item.label = QStringLiteral("编辑任务");
        } else if (code == QStringLiteral("stop_timer")) {
            item.icon = QStringLiteral("square");
            item.label = QStringLiteral("停止计时");
            item.color = schemeColor(s.error);
        } else if (code == QStringLiteral("start_timer")) {
            item.icon = QStringLiteral("play");
            item.label = QStringLiteral("开始计时");
            item.color = schemeColor(s.secondary);
        } else if (code == QStringLiteral("copy")) {
            item.icon = QStringLiteral("copy");
            item.label = QStringLiteral("复制任务");
            item.color = schemeColor(s.tertiary);
        } else {
            // This last branch stands for "delete", the only code from menuActions() not tested
            // above.
            item.icon = QStringLiteral("trash-2");
            item.label = QStringLiteral("删除任务");
            item.destructive = true;
        }
        // The code is copied into the closure because the loop variable is gone by the time the
        // entry is tapped. The action runs on its own and openMenu() does not wait for it.
        item.onTap = [self, code] {
            if (self)
                fireAndForget(self->handleMenuAction(code));
        };
        items << item;
    }
    const QString name = taskRowText(_row, "name");
    co_await showMobileActionSheet(this, name.isEmpty() ? QStringLiteral("任务操作") : name, items);
}

QCoro::Task<> NoteTaskItem::toggleTaskCompleted(bool completed) {
    QPointer<NoteTaskItem> self(this);
    // The row goes with a list rebuilt meanwhile (a deletion's announcement): its window tells then.
    QPointer<QWidget> host(window());
    QPointer<MobileTaskController> tasks = _tasks;
    const QString id = uuid();
    if (!tasks || id.isEmpty())
        co_return;
    TaskServiceImpl &service = tasks->taskService();
    // The question comes up only when the task being completed is the one the timer runs for.
    // Reopening a task, or completing another one, leaves the timer alone.
    if (completed && timerRunning() && timerTaskId() == id) {
        const bool confirmed = co_await askStopTimerAndCompleteTask(this);
        // The service reference comes from the controller, so the controller is checked again
        // after the dialog before going on.
        if (!confirmed || !tasks)
            co_return;
        // The timer stops and its event is recorded before the completion is written.
        ZorvTaskTimerController(id).stopTimer();
        const QString type = QString::fromUtf16(TaskNodeEventType::stopTimer);
        co_await recordNoteTaskTimerEvent(id, type);
    }
    // The completion alone, over the task as stored: another device's or a tool's change of the
    // task stays, and a task deleted elsewhere stays deleted.
    const std::optional<ZorvTask> stored = co_await service.updateTaskCompletion(id, completed);
    // An empty result means there was no stored task to update. The message goes to the row if it
    // still exists, otherwise to its window, and is dropped when both are gone.
    if (!stored && (self || host))
        showShellToast(self ? static_cast<QWidget *>(self) : host.data(), QStringLiteral("任务已被删除，修改没有写入"));
    // Runs after a missing task too, so that the list can catch up with the deletion.
    if (tasks)
        fireAndForget(tasks->refresh());
}

namespace {

enum class NoteTaskMenuAction { none, edit, startTimer, stopTimer, copy, remove };

// Unknown codes map to none, which handleMenuAction() turns away before touching the service.
NoteTaskMenuAction noteTaskMenuActionOf(const QString &code) {
    if (code == QLatin1String("edit"))
        return NoteTaskMenuAction::edit;
    if (code == QLatin1String("start_timer"))
        return NoteTaskMenuAction::startTimer;
    if (code == QLatin1String("stop_timer"))
        return NoteTaskMenuAction::stopTimer;
    if (code == QLatin1String("copy"))
        return NoteTaskMenuAction::copy;
    if (code == QLatin1String("delete"))
        return NoteTaskMenuAction::remove;
    return NoteTaskMenuAction::none;
}

} // namespace

// Runs one menu entry. A case that ends in break leads to the refresh at the bottom, while a
// cancelled or impossible action returns early and refreshes nothing.
QCoro::Task<> NoteTaskItem::handleMenuAction(QString action) {
    QPointer<NoteTaskItem> self(this);
    QPointer<MobileTaskController> tasks = _tasks;
    const QString id = uuid();
    const NoteTaskMenuAction what = noteTaskMenuActionOf(action);
    if (!tasks || id.isEmpty() || what == NoteTaskMenuAction::none)
        co_return;
    TaskServiceImpl &service = tasks->taskService();
    switch (what) {
    case NoteTaskMenuAction::edit: {
        // The editor starts from the stored task rather than from the row, which may be older. If
        // the task is gone, or the row vanished during the query, no page opens.
        const std::optional<ZorvTask> task = co_await service.queryTask(id);
        if (!task || !self)
            co_return;
        std::shared_ptr<ZorvTask> editing = std::make_shared<ZorvTask>(*task);
        const bool saved = co_await openMobileTaskEditPage(this, editing);
        if (!saved)
            co_return;
        break;
    }
    case NoteTaskMenuAction::startTimer: {
        const std::optional<QString> timerId = timerTaskId();
        // menuActions() already hides the start entry in this case, but the state is read again
        // because another task's timer may have started while the menu was open.
        if (timerRunning() && timerId && !timerId->isEmpty() && *timerId != id)
            co_return;
        ZorvTaskTimerController(id).startTimer();
        const QString type = QString::fromUtf16(TaskNodeEventType::startTimer);
        co_await recordNoteTaskTimerEvent(id, type);
        break;
    }
    case NoteTaskMenuAction::stopTimer: {
        ZorvTaskTimerController(id).stopTimer();
        const QString type = QString::fromUtf16(TaskNodeEventType::stopTimer);
        co_await recordNoteTaskTimerEvent(id, type);
        break;
    }
    case NoteTaskMenuAction::copy:
        co_await service.copyTask(id);
        break;
    case NoteTaskMenuAction::remove: {
        const QString question = QStringLiteral("确定要删除这个任务吗？");
        const std::optional<bool> answer = co_await MobileDialog::showDeleteConfirm(this, question);
        // The answer is optional, and an empty one also differs from true, so dismissing the
        // question deletes nothing. The controller is checked again because the service belongs to
        // it.
        if (answer != true || !tasks)
            co_return;
        const QStringList ids{id};
        co_await service.deleteTask(ids);
        break;
    }
    // Already returned above; the case is here so that the switch names each enumerator.
    case NoteTaskMenuAction::none:
        co_return;
    }
    // Uses only the guarded local pointer and no member, since the row itself may have been
    // destroyed during the waits above.
    if (tasks)
        fireAndForget(tasks->refresh());
}

} // namespace zorv
