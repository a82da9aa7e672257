// The table view of the task list page: its columns, cells, the difficulty popup,
// the item tree popup and the row action menu.
#include "core/config/config_service.h"
#include "kit/theme/text_scale.h"
#include "core/navigation/navigation_helper.h"
#include "features/task/service/task_records_service.h"
#include "features/task/service/task_service.h"
#include "core/utils/zorv_date_utils.h"
#include "kit/theme/desktop_theme_context.h"
#include "core/utils/small_utils.h"
#include "features/task/ui/detail/task_node_list_controller.h"
#include "features/task/desktop/detail/task_node_list_page.h"
#include "features/task/desktop/dialog/task_dialogs.h"
#include "features/task/desktop/task_controller.h"
#include "features/task/desktop/task_page.h"
#include "features/task/ui/timer/zorv_task_timer_controller.h"
#include "features/task/ui/app_bar_timer/app_bar_timer_controller.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_menu.h"
#include "kit/desktop/desktop_popup_panel.h"
#include "kit/desktop/desktop_text.h"
#include "kit/table/table.h"
#include "zorv_ui/drop_menu.h"
#include "zorv_ui/popup_overlay.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>

#include <cmath>

namespace zorv {

namespace {

// The progress cell's text colour for a completed row; unlike that cell's other colour it does not
// depend on the theme.
const QColor kTaskTableGreen(0xFF4CAF50);

// A missing key, a null or a value of another type gives an empty string. The type is tested
// before the read, so an odd row leaves a blank text and does not throw inside a cell builder.
QString taskTableText(const Json &row, const char *key) {
    if (!row.is_object() || !row.contains(key) || !row[key].is_string())
        return {};
    return QString::fromStdString(row[key].get<std::string>());
}

// Counts as set only when the field is a JSON boolean true: a missing key, a null, the number 1 or
// the string "true" read as false.
bool taskTableFlag(const Json &row, const char *key) {
    return row.is_object() && row.contains(key) && row[key].is_boolean() && row[key].get<bool>();
}

// A cell showing one line of text, centred or from the left, that runs an action on a click.
class TaskTableTextCell : public ZorvTableCellFrame {
public:
    // What a cell paints. The colour is a function of the theme and is resolved at each paint, so
    // a repaint after a theme change picks up the new colour without a new cell.
    struct Look {
        QString text;
        std::function<QColor(const DesktopTheme &)> colour;
        double size = 14;
        int weight = 400;
        bool centred = true;
    };
    // An empty onTap makes the cell display-only: it sets no hand cursor, leaves presses to the
    // base class and ignores tap().
    TaskTableTextCell(const ZorvTableBorder &border, Look look, std::function<void(QWidget *cell)> onTap)
        : ZorvTableCellFrame(border), _look(std::move(look)), _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("TaskTableTextCell"));
        setProperty("cellText", _look.text);
        if (_onTap)
            setCursor(Qt::PointingHandCursor);
    }
    const QString &text() const { return _look.text; }
    QColor colour() const { return _look.colour ? _look.colour(currentDesktopTheme()) : QColor(); }
    void tap() {
        if (_onTap)
            _onTap(this);
    }

protected:
    void paintEvent(QPaintEvent *event) override {
        ZorvTableCellFrame::paintEvent(event);
        QPainter p(this);
        QFont f = font();
        f.setPixelSize(scaledTextPixels(_look.size));
        f.setWeight(QFont::Weight(_look.weight));
        p.setFont(f);
        p.setPen(colour());
        // Ten pixels stay free on either side, so a cell 90 pixels wide has 70 for its text and
        // anything longer ends in an ellipsis.
        const QRectF box = QRectF(rect()).adjusted(10, 0, -10, 0);
        const QString shown = QFontMetricsF(f).elidedText(_look.text, Qt::ElideRight, box.width());
        p.drawText(box, Qt::AlignVCenter | (_look.centred ? Qt::AlignHCenter : Qt::AlignLeft), shown);
    }
    // Accepting the press makes Qt send the matching release to this cell. An ignored press would
    // go on to the parent, and the click would be lost here.
    void mousePressEvent(QMouseEvent *event) override {
        if (_onTap)
            event->accept();
        else
            ZorvTableCellFrame::mousePressEvent(event);
    }
    // The action belongs to a left-button release inside the cell, so pressing, sliding off and
    // letting go cancels the click.
    void mouseReleaseEvent(QMouseEvent *event) override {
        ZorvTableCellFrame::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            tap();
    }

private:
    Look _look;
    std::function<void(QWidget *)> _onTap;
};

// The name cell: the name as a text button, and on the hovered row the action menu
// button before it and the edit icon after it.
class TaskTableNameCell : public ZorvTableCellFrame {
public:
    // The row layout lives on the plain widget given to the base frame, which child() returns.
    // menuButton is placed only when hovered is set, so a caller should build one just for the
    // hovered row; otherwise it would be left without a parent.
    TaskTableNameCell(const ZorvTableBorder &border, const QString &name, const QString &tooltip, bool hovered,
                      QWidget *menuButton, std::function<void()> onOpen, std::function<void(QWidget *)> onEdit)
        : ZorvTableCellFrame(border, new QWidget) {
        setObjectName(QStringLiteral("TaskTableNameCell"));
        auto *row = new QHBoxLayout(child());
        row->setContentsMargins(6, 0, 6, 0);
        row->setSpacing(4);
        if (hovered && menuButton)
            row->addWidget(menuButton);
        // Starts from the secondary button's style and takes away its background and border, so
        // the name reads as left-aligned text but keeps a button's press handling.
        _name = new DesktopButton({.label = name,
                                   .tooltip = tooltip,
                                   .style = [](const DesktopTheme &t) {
                                       DesktopButtonStyle s = DesktopLayoutTokens::secondaryButtonStyle(t);
                                       s.backgroundColor = stateColorAll(Qt::transparent);
                                       s.borderWidth = 0;
                                       s.alignment = Qt::AlignVCenter | Qt::AlignLeft;
                                       s.padding = QMarginsF(4, 0, 4, 0);
                                       s.textStyle.size = 14;
                                       s.foregroundColor = stateColorAll(DesktopLayoutTokens::neutralTextColor(t));
                                       return s;
                                   },
                                   .onPressed = std::move(onOpen)});
        _name->setObjectName(QStringLiteral("TaskTableNameButton"));
        _name->setToolTip(tooltip);
        _name->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        row->addWidget(_name, 1);
        if (hovered) {
            auto *edit = new DesktopButton({.icon = QStringLiteral("edit"),
                                            .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t); },
                                            .iconSize = 16});
            edit->setObjectName(QStringLiteral("TaskTableEditButton"));
            edit->setFixedSize(20, 20);
            QPointer<DesktopButton> guard(edit);
            edit->setOnPressed([guard, onEdit] {
                if (guard && onEdit)
                    onEdit(guard);
            });
            row->addWidget(edit);
        }
    }
    DesktopButton *nameButton() const { return _name; }

private:
    DesktopButton *_name;
};

// The difficulty popup's panel: a slider from 1 to 5, the level and "确定". It follows
// the row at its index whenever the page controller notifies.
class TaskDifficultyPanel : public QWidget {
public:
    // owner must not be null, since its page controller is used at once. The order matters: sync()
    // sets the first level before valueChanged is connected, so opening the popup sends no update,
    // and the listener is added when the widgets it touches exist.
    TaskDifficultyPanel(TaskController *owner, int rowIndex, QWidget *popupContext) : _owner(owner), _index(rowIndex) {
        setObjectName(QStringLiteral("TaskDifficultyPanel"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 6, 8, 6);
        row->setSpacing(10);
        _slider = new QSlider(Qt::Horizontal);
        _slider->setObjectName(QStringLiteral("TaskDifficultySlider"));
        _slider->setRange(1, 5);
        _slider->setSingleStep(1);
        _slider->setPageStep(1);
        _slider->setTickInterval(1);
        row->addWidget(_slider, 1);
        _level = new DesktopText(QString(), [](const DesktopTheme &t) {
            DesktopTextStyle s;
            s.size = 14;
            s.weight = 600;
            s.color = DesktopLayoutTokens::neutralTextColor(t);
            return s;
        });
        _level->setFixedWidth(16);
        row->addWidget(_level);
        QPointer<QWidget> popup(popupContext);
        auto *ok = new DesktopButton({.label = QStringLiteral("确定"),
                                      .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::secondaryButtonStyle(t); },
                                      .onPressed = [popup] {
                                          if (popup)
                                              ui::hideDropMenu(popup);
                                      }});
        row->addWidget(ok);
        sync();
        // valueChanged fires for the user's moves and for setValue() alike; _syncing tells them
        // apart. A drag from 2 to 4 can send 3 and then 4, as each step is its own update.
        connect(_slider, &QSlider::valueChanged, this, [this](int value) {
            if (_syncing || !_owner)
                return;
            // The row is looked up again at each change, since the list may have been replaced
            // after the previous update. An index past the end yields an empty row and nothing is
            // sent.
            const ZorvPageRow current = _owner->pageController->rows().value(_index);
            if (current)
                fireAndForget(_owner->updateDifficulty(current, value));
        });
        _listener = owner->pageController->addListener([this] { sync(); });
        _alive = owner->pageController->lifetime();
    }
    // The listener captures this, so it must be removed before the panel goes, or the next
    // notification would reach a deleted widget. With the controller itself gone there is nothing
    // to remove it from.
    ~TaskDifficultyPanel() override {
        if (!_alive.expired() && _owner)
            _owner->pageController->removeListener(_listener);
    }
    QSlider *slider() const { return _slider; }

protected:
    void paintEvent(QPaintEvent *) override {
        const DesktopTheme &t = currentDesktopTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(DesktopLayoutTokens::neutralLineColor(t, 0.12), 0.5));
        p.setBrush(DesktopLayoutTokens::neutralSurfaceRaisedColor(t));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }

private:
    // Copies the row's stored level into the slider and the number, at the start and at each
    // notification. When the row is gone the level shows as 1. For a change from 3 to 4,
    // setValue(4) emits valueChanged at once, and the handler sees _syncing set and sends nothing;
    // without the flag the panel would answer a notification with another update.
    void sync() {
        if (!_owner)
            return;
        const ZorvPageRow current = _owner->pageController->rows().value(_index);
        const int level = current ? TaskPage::rowDifficulty(*current) : 1;
        _syncing = true;
        if (_slider->value() != level)
            _slider->setValue(level);
        _syncing = false;
        _level->setText(QString::number(level));
    }
    QPointer<TaskController> _owner;
    int _index;
    QSlider *_slider;
    DesktopText *_level;
    bool _syncing = false;
    ui::ChangeNotifier::ListenerId _listener = 0;
    // Holds no ownership, so the panel does not prolong the controller's life.
    std::weak_ptr<const void> _alive;
};

} // namespace

// Trimmed first, so a name made of spaces gets the placeholder just like an empty or missing one.
QString TaskPage::taskRowName(const Json &row) {
    const QString name = taskTableText(row, "name").trimmed();
    return name.isEmpty() ? QStringLiteral("未命名任务") : name;
}

// Up to two lines: creation, when known, and completion for a completed row, with a dash if its
// date is missing. An open row with no creation time gives an empty tooltip.
QString TaskPage::buildTaskTooltip(const Json &row) {
    QStringList lines;
    auto day = [](const QString &text) { return text.left(10).replace(u'T', u' '); };
    const QString created = taskTableText(row, "createTime");
    if (!created.isEmpty())
        lines << QStringLiteral("创建日期: ") + day(created);
    if (taskTableFlag(row, "isCompleted")) {
        const QString completed = taskTableText(row, "completeDate");
        lines << (completed.isEmpty() ? QStringLiteral("完成日期: -") : QStringLiteral("完成日期: ") + day(completed));
    }
    return lines.join(u'\n');
}

// The fraction is cut off, so 3.7 gives 3. A missing, non-numeric or non-finite value gives 1, and
// so does anything beyond a thousand million, since casting a double that int cannot hold is
// undefined. The result is not limited to 1 to 5.
int TaskPage::rowDifficulty(const Json &row) {
    if (!row.is_object() || !row.contains("difficulty") || !row["difficulty"].is_number())
        return 1;
    const double v = row["difficulty"].get<double>();
    if (!std::isfinite(v) || std::abs(v) > 1e9)
        return 1;
    return int(std::trunc(v));
}

// The timer state is read from the stored configuration at each call, so the entries reflect that
// moment. With the timer running on task A, the row of A offers stop, while other rows offer start
// but disabled; with no timer running, start is enabled. The value strings are what
// runItemAction() matches.
QList<TaskPage::ActionEntry> TaskPage::itemActionEntries(const Json &row) {
    ConfigService &config = configService();
    const bool running = config.readConfig<bool>(TaskTimerKeys::isRunning, false).value_or(false);
    const std::optional<QString> timerTask = config.readConfig<QString>(TaskTimerKeys::taskId);
    const QString uuid = taskTableText(row, "uuid");
    const bool thisRunning = !uuid.isEmpty() && timerTask == uuid && running;
    const bool otherRunning = running && timerTask && *timerTask != uuid;
    QList<ActionEntry> out;
    out << ActionEntry{QStringLiteral("edit"), QStringLiteral("edit"), QStringLiteral("编辑任务")};
    out << ActionEntry{QStringLiteral("timer"), thisRunning ? QStringLiteral("circle-stop") : QStringLiteral("play"),
                       thisRunning ? QStringLiteral("停止计时") : QStringLiteral("开始计时"), thisRunning || !otherRunning};
    out << ActionEntry{QStringLiteral("copy"), QStringLiteral("copy"), QStringLiteral("复制任务")};
    // The last two fields are enabled and danger, in that order.
    out << ActionEntry{QStringLiteral("delete"), QStringLiteral("trash-2"), QStringLiteral("删除任务"), true, true};
    return out;
}

// An unknown value does nothing. The dialog, the copy and the delete are started and not awaited,
// so this returns before they are finished.
void TaskPage::runItemAction(const QString &value, ZorvPageRow row) {
    TaskController *c = taskController();
    if (!c || !row)
        return;
    if (value == u"edit") {
        fireAndForget(showRenameDialog(this, row));
    } else if (value == u"timer") {
        const QString uuid = taskTableText(*row, "uuid");
        if (uuid.isEmpty())
            return;
        // Worked out again now and not carried over from the menu, because the timer may have
        // started or stopped while the menu was open. The state is recognised by the label, so a
        // new wording in itemActionEntries() must be repeated here, or a running timer would be
        // started again.
        bool thisRunning = false;
        for (const ActionEntry &e : itemActionEntries(*row))
            if (e.value == u"timer")
                thisRunning = e.label == u"停止计时";
        ZorvTaskTimerController timer(uuid);
        timer.read();
        ZorvTaskNodeRecord record;
        record.taskId = uuid;
        if (thisRunning) {
            timer.stopTimer();
            record.eventType = QStringLiteral("stopTimer");
        } else {
            timer.startTimer();
            record.eventType = QStringLiteral("startTimer");
        }
        fireAndForget(TaskRecordsServiceImpl::getInstance(c->spaceId()).createTaskNodeRecord(record));
    } else if (value == u"copy") {
        fireAndForget(c->copyTask(row));
    } else if (value == u"delete") {
        fireAndForget(c->deleteTask(row));
    }
}

// Edits an object parsed from the row, so the row itself stays untouched. The refresh follows
// whether or not anything was saved, and goes through self because the page may be closed while
// the dialog is open.
QCoro::Task<> TaskPage::showRenameDialog(QWidget *context, ZorvPageRow row) {
    QPointer<TaskPage> self(this);
    if (!row)
        co_return;
    auto task = std::make_shared<ZorvTask>(ZorvTask::fromJson(*row));
    co_await showTaskEditDialog(context ? context : this, task);
    if (self && self->taskController())
        co_await self->taskController()->refresh();
}

// Loads the task first and opens the popup only on success, so a failed query, an unknown uuid or
// a page closed meanwhile shows nothing. When the popup closes the list is refreshed, because
// items may have been changed in it.
QCoro::Task<> TaskPage::showTaskNodeListPopup(QWidget *context, ZorvPageRow row) {
    QPointer<TaskPage> self(this);
    const QString uuid = row ? taskTableText(*row, "uuid") : QString();
    if (uuid.isEmpty() || !taskController() || !context)
        co_return;
    // Where the cell is now: a reload during the query (the popup before closing, a sync)
    // builds the row's cells again, and the popup still opens at the clicked place.
    const QRectF clickedCell = ui::anchorOf(context);
    std::optional<ZorvTask> task;
    try {
        task = co_await taskController()->taskService().queryTask(uuid);
    } catch (const std::exception &e) {
        LogUtil::print(QStringLiteral("Error loading task: %1").arg(QString::fromUtf8(e.what())));
        co_return;
    }
    if (!task || !self)
        co_return;
    const ZorvTask loaded = *task;
    // Builds the popup's content when the menu asks for it. The page needs its controller at
    // construction, so the controller is made first without a parent and handed to the page right
    // after, which then deletes it.
    auto builder = [loaded, uuid, self](QWidget *popupContext) -> QWidget * {
        QPointer<QWidget> popup(popupContext);
        auto *controller = new TaskNodeListController;
        TaskNodeListPage::Settings settings;
        settings.onClose = [popup] {
            if (popup)
                ui::hideDropMenu(popup);
        };
        // The popup closes first, and the navigation starts from the task page, since widgets
        // inside the popup are on their way out by then.
        settings.onOpenTaskDetail = [popup, self, uuid] {
            if (popup)
                ui::hideDropMenu(popup);
            if (self)
                NavigationHelper::navigateToTaskDetail(self, uuid);
        };
        settings.hideRefresh = true;
        auto *page = new TaskNodeListPage(controller, settings);
        controller->setParent(page);
        controller->setTask(loaded);
        auto *panel = new DesktopPopupPanel(page, 400, 500);
        panel->setObjectName(QStringLiteral("TaskNodeListPopup"));
        return panel;
    };
    ui::CustomDropMenuOptions options;
    options.alignment = ui::Alignment::bottomCenter;
    options.modal = true;
    options.anchor = clickedCell;
    // The page is passed here and not the clicked cell, which may have been deleted during the
    // query.
    co_await ui::showCustomDropMenu(builder, this, 500, 400, options);
    if (self && self->taskController())
        fireAndForget(self->taskController()->refresh());
}

// Takes the index and not the row, because the panel reads the row again after each update. Unlike
// the item tree popup it waits for nothing before opening, so the cell itself can serve as the
// anchor. The list is refreshed once the popup has closed.
QCoro::Task<> TaskPage::showDifficultyPopup(QWidget *context, int rowIndex) {
    QPointer<TaskPage> self(this);
    QPointer<TaskController> owner(taskController());
    if (!owner || !context)
        co_return;
    auto builder = [owner, rowIndex](QWidget *popupContext) -> QWidget * {
        if (!owner)
            return new QWidget;
        return new TaskDifficultyPanel(owner, rowIndex, popupContext);
    };
    ui::CustomDropMenuOptions options;
    options.alignment = ui::Alignment::bottomCenter;
    co_await ui::showCustomDropMenu(builder, context, 48, 300, options);
    if (owner)
        co_await owner->refresh();
}

// The page must have its controller by now. The builders stored in the headers run after this call
// has returned, so they hold guarded pointers and look their row up by index each time instead of
// keeping rows from now.
QList<ZorvTableHeader> TaskPage::buildTableColumns() {
    TaskController *c = taskController();
    TaskPageController *pages = c->pageController;
    QPointer<TaskPage> self(this);
    QPointer<TaskPageController> pageGuard(pages);
    QPointer<TaskController> owner(c);
    // An index beyond the rows, or a page controller that has gone, gives an empty row; the cell
    // builders answer that with a blank frame.
    auto rowAt = [pageGuard](int index) -> ZorvPageRow {
        return pageGuard ? pageGuard->rows().value(index) : ZorvPageRow();
    };
    auto header = [pageGuard](const QString &key, const QString &title, double width) {
        ZorvTableHeader h;
        h.key = key;
        h.title = title;
        h.width = width;
        h.headerBuilder = [pageGuard](QWidget *, const ZorvTableBorder &border, int, const ZorvTableHeader &hd) -> QWidget * {
            return pageGuard ? pageGuard->buildFilterHeader(border, hd) : nullptr;
        };
        return h;
    };
    QList<ZorvTableHeader> columns;
    columns << pages->buildCheckHeader();

    ZorvTableHeader name = header(QStringLiteral("name"), QStringLiteral("任务"), 200);
    name.flex = 1;
    name.cellBuilder = [self, pageGuard, rowAt](QWidget *, const ZorvTableBorder &border, int index, int, QWidget *) -> QWidget * {
        const ZorvPageRow row = rowAt(index);
        if (!row || !self || !pageGuard)
            return new ZorvTableCellFrame(border);
        // Hover is read while the cell is built, so the buttons appear or vanish only when the
        // cell is built anew after hoveredRow changes. The menu button is made just for that row,
        // as the cell takes it over only when hovered.
        const bool hovered = pageGuard->editController()->hoveredRow == index;
        QWidget *menu = hovered ? self->buildItemActionMenu(row) : nullptr;
        const QString uuid = taskTableText(*row, "uuid");
        return new TaskTableNameCell(border, taskRowName(*row), buildTaskTooltip(*row), hovered, menu,
                                     [self, uuid] {
                                         if (self)
                                             NavigationHelper::navigateToTaskDetail(self, uuid);
                                     },
                                     [self, row](QWidget *anchor) {
                                         if (self)
                                             fireAndForget(self->showRenameDialog(anchor, row));
                                     });
    };
    columns << name;

    // One builder serves both flag columns. The key is captured as a bare pointer, so it must
    // outlive the table, as the string literals passed below do.
    auto flagCell = [owner, rowAt](const char *key) {
        return [owner, rowAt, key](QWidget *, const ZorvTableBorder &border, int index, int, QWidget *) -> QWidget * {
            const ZorvPageRow row = rowAt(index);
            if (!row)
                return new ZorvTableCellFrame(border);
            // Both flags are read in either column because the colour comes from their
            // combination; the two cells of a row therefore match in colour.
            const bool important = taskTableFlag(*row, "importance");
            const bool urgent = taskTableFlag(*row, "urgency");
            const QColor colour = ZorvTaskUtils::importanceUrgencyColor(important, urgent);
            const bool isImportance = QByteArray(key) == "importance";
            const QString text = isImportance ? (important ? QStringLiteral("重要") : QStringLiteral("不重要"))
                                              : (urgent ? QStringLiteral("紧急") : QStringLiteral("不紧急"));
            return new TaskTableTextCell(border, {text, [colour](const DesktopTheme &) { return colour; }, 14, 500},
                                         [owner, row, isImportance, important, urgent](QWidget *) {
                                             if (!owner)
                                                 return;
                                             // The click sends the opposite of the value the cell
                                             // was built with: a row shown as important sends
                                             // false.
                                             if (isImportance)
                                                 fireAndForget(owner->updateTaskImportance(row, !important));
                                             else
                                                 fireAndForget(owner->updateTaskUrgency(row, !urgent));
                                         });
        };
    };
    ZorvTableHeader importance = header(QStringLiteral("importance"), QStringLiteral("重要度"), 90);
    importance.cellBuilder = flagCell("importance");
    columns << importance;
    ZorvTableHeader urgency = header(QStringLiteral("urgency"), QStringLiteral("紧急度"), 90);
    urgency.cellBuilder = flagCell("urgency");
    columns << urgency;

    ZorvTableHeader difficulty = header(QStringLiteral("difficulty"), QStringLiteral("难度"), 80);
    // The index is captured for the popup, whose panel follows that position; the level and colour
    // are those of the moment the cell is built.
    difficulty.cellBuilder = [self, rowAt](QWidget *, const ZorvTableBorder &border, int index, int, QWidget *) -> QWidget * {
        const ZorvPageRow row = rowAt(index);
        if (!row)
            return new ZorvTableCellFrame(border);
        const int level = rowDifficulty(*row);
        const QColor colour = ZorvTaskUtils::difficultyColor(level);
        auto *cell = new TaskTableTextCell(border, {QString::number(level), [colour](const DesktopTheme &) { return colour; }, 14, 600},
                                           [self, index](QWidget *anchor) {
                                               if (self)
                                                   fireAndForget(self->showDifficultyPopup(anchor, index));
                                           });
        cell->setObjectName(QStringLiteral("TaskDifficultyCell"));
        return cell;
    };
    columns << difficulty;

    ZorvTableHeader estimate = header(QStringLiteral("estimatedTime"), QStringLiteral("预估耗时"), 120);
    estimate.cellBuilder = [rowAt](QWidget *, const ZorvTableBorder &border, int index, int, QWidget *) -> QWidget * {
        const ZorvPageRow row = rowAt(index);
        if (!row)
            return new ZorvTableCellFrame(border);
        // Stays empty when the field is missing or not an integer, so 90.5 counts as unset.
        std::optional<std::int64_t> ms;
        if (row->contains("estimatedTime") && (*row)["estimatedTime"].is_number_integer())
            ms = (*row)["estimatedTime"].get<std::int64_t>();
        return new TaskTableTextCell(border, {ZorvDateUtils::formatDuration(ms),
                                              [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralTextColor(t); }},
                                     {});
    };
    columns << estimate;

    // The column names no stored field, so it offers no ordering: a plain header.
    ZorvTableHeader progress;
    progress.key = QStringLiteral("progress");
    progress.title = QStringLiteral("进度/状态");
    progress.width = 120;
    // Completion outranks the stored progress text: a completed row with progress "40%" shows 已完成
    // in green, an open one shows 40%, and an open one without text shows a dash.
    progress.cellBuilder = [self, rowAt](QWidget *, const ZorvTableBorder &border, int index, int, QWidget *) -> QWidget * {
        const ZorvPageRow row = rowAt(index);
        if (!row)
            return new ZorvTableCellFrame(border);
        const bool done = taskTableFlag(*row, "isCompleted");
        QString text = done ? QStringLiteral("已完成") : taskTableText(*row, "progress");
        if (text.isEmpty())
            text = QStringLiteral("-");
        // The two colour lambdas have different types, so each is wrapped in std::function to give
        // the conditional one type.
        auto *cell = new TaskTableTextCell(
            border,
            {text, done ? std::function<QColor(const DesktopTheme &)>([](const DesktopTheme &) { return kTaskTableGreen; })
                        : std::function<QColor(const DesktopTheme &)>(
                              [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralTextColor(t); }),
             14},
            [self, row](QWidget *anchor) {
                if (self)
                    fireAndForget(self->showTaskNodeListPopup(anchor, row));
            });
        cell->setObjectName(QStringLiteral("TaskProgressCell"));
        return cell;
    };
    progress.headerBuilder = [](QWidget *, const ZorvTableBorder &border, int, const ZorvTableHeader &h) -> QWidget * {
        return new ZorvTablePlainHeader(border, h.title);
    };
    columns << progress;
    return columns;
}

// The button comes back without a parent; the name cell's layout adopts it. Its entries are made
// at the press and not here, so the timer entry fits the timer's state when the menu opens.
QWidget *TaskPage::buildItemActionMenu(ZorvPageRow row) {
    auto *button = new DesktopButton({.icon = QStringLiteral("ellipsis-vertical"),
                                      .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t); },
                                      .iconSize = 16});
    button->setObjectName(QStringLiteral("TaskRowActionMenu"));
    button->setFixedSize(24, 24);
    QPointer<TaskPage> self(this);
    QPointer<DesktopButton> anchor(button);
    button->setOnPressed([self, anchor, row] {
        if (!self || !anchor || !row)
            return;
        QList<DesktopPopupMenuEntry> entries;
        for (const ActionEntry &e : itemActionEntries(*row))
            entries << desktopPopupMenuItem(e.icon, e.label, e.value, {.danger = e.danger, .enabled = e.enabled});
        const QPointF at = anchor->mapToGlobal(QPointF(0, anchor->height() + 4));
        const DesktopMenuPosition where = DesktopMenuPosition::at(anchor, at);
        // The choice arrives later, so the wait runs in its own coroutine. A menu closed without a
        // choice is told by an invalid value, and the page is tested again because it may have
        // gone in between.
        fireAndForget([self, anchor, entries, where, row]() -> QCoro::Task<> {
            const QVariant chosen = co_await showDesktopMenu(anchor, entries, where);
            if (self && chosen.isValid())
                self->runItemAction(chosen.toString(), row);
        });
    });
    return button;
}

} // namespace zorv
