/*
 * Lists what happened to a task item, one row per record, with an input for new progress notes and
 * a dialog for correcting the time spent. The input and the controller's text object mirror each
 * other, so adding a note needs no argument. build() recreates the rows from the controller's
 * recordList, and buildProgressItem() shapes each one by its event type. The dialog splits the
 * recorded time into hours, minutes and seconds, and confirm() joins them again and sends a
 * changed copy of the record to the controller.
 */
#include "features/task/desktop/detail/pages/task_node_progress_view.h"
#include "moc_task_node_progress_view.cpp"

#include "core/utils/zorv_date_utils.h"
#include "kit/theme/desktop_theme_context.h"
#include "features/task/ui/detail/pages/task_node_page_support.h"
#include "features/task/ui/detail/pages/task_node_progress_controller.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_menu.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace zorv {

namespace {

// Limits a text to one line unless told otherwise, which keeps the rows of the list equally low
// even with a long note.
DesktopText *progressText(const QString &text, double size, int weight, TaskNodePageSupport::Colour color,
                          int maxLines = 1) {
    return TaskNodePageSupport::text(text, size, weight, std::move(color), maxLines);
}

struct ProgressKind {
    QString label;
    QColor color;
};

// Picks label and colour for an event type. Progress is the fallback and not a test of its own: a
// record without a type, or with one not named here, gets the orange progress label. The note in
// buildProgressItem() does test for progress exactly, so such a record has the label but no note.
ProgressKind progressKindOf(const std::optional<QString> &type) {
    // An empty optional never equals a string, so a missing type falls through both tests without
    // a separate check.
    if (type == QString::fromUtf16(TaskNodeEventType::completed))
        return {QStringLiteral("完成任务项"), QColor(0xFF4CAF50)};
    if (type == QString::fromUtf16(TaskNodeEventType::cancel))
        return {QStringLiteral("取消完成"), QColor(0xFFF44336)};
    return {QStringLiteral("任务取得进展"), QColor(0xFFFF9800)};
}

DesktopButtonStyle progressPillStyle(const DesktopTheme &t) {
    DesktopButtonStyle s = DesktopLayoutTokens::secondaryButtonStyle(t);
    const QColor fill = t.isDark() ? QColor(0xFF3A3A3A) : QColor(0xFFEEEEEE);
    // The callback ignores the control state, so the fill stays the same on hover and press. The
    // colour is captured by value because the callback outlives this function.
    s.backgroundColor = [fill](ControlStates) -> std::optional<QColor> { return fill; };
    s.borderWidth = 0;
    // Half of the minimum height of 28, which gives the button fully round ends.
    s.radius = 14;
    s.padding = QMarginsF(12, 4, 12, 4);
    s.minimumSize = QSizeF(0, 28);
    s.textStyle.size = 12;
    return s;
}

} // namespace

TaskNodeProgressView::TaskNodeProgressView(TaskNodeProgressController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("TaskNodeProgressView"));
    QPointer<TaskNodeProgressView> self(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 0);
    column->setSpacing(12);
    auto *input = new QHBoxLayout;
    input->setSpacing(8);
    _input = TaskNodePageSupport::textField(QStringLiteral("请输入进度描述"));
    _input->setObjectName(QStringLiteral("TaskNodeProgressInput"));
    // This direction sets the text without comparing; the connection back from the controller does
    // the comparing and so ends the echo. Typing "ab" sets the controller to "ab", and its signal
    // then finds the input already equal.
    connect(_input, &DesktopTextField::textChanged, this, [self](const QString &text) {
        if (self && self->progressController())
            self->progressController()->progressTextController->setText(text);
    });
    // Enter and the add button take the same path. addProgressText() gets no text passed in, so it
    // relies on the connection above having stored the latest input in the controller.
    connect(_input, &DesktopTextField::submitted, this, [self] {
        if (self && self->progressController())
            fireAndForget(self->progressController()->addProgressText());
    });
    // Brings text set on the controller's side, for example a reset to empty, into the input.
    connect(controller->progressTextController, &DesktopTextController::textChanged, this, [self](const QString &text) {
        if (self && self->_input->text() != text)
            self->_input->setText(text);
    });
    input->addWidget(_input, 1);
    _add = TaskNodePageSupport::addButton([self] {
        if (self && self->progressController())
            fireAndForget(self->progressController()->addProgressText());
    });
    _add->setObjectName(QStringLiteral("TaskNodeProgressAdd"));
    input->addWidget(_add);
    column->addLayout(input);

    _list = new QWidget;
    _list->setObjectName(QStringLiteral("TaskNodeProgressList"));
    _listLayout = new QVBoxLayout(_list);
    _listLayout->setContentsMargins(0, 0, 0, 16);
    _listLayout->setSpacing(4);
    // Keeps a short list at the top; build() inserts its rows in front of this stretch.
    _listLayout->addStretch(1);
    column->addWidget(TaskNodePageSupport::listArea(_list), 1);
}

// Valid since the constructor takes just this controller type; a null controller comes back as
// null and callers check for it.
TaskNodeProgressController *TaskNodeProgressView::progressController() const {
    return static_cast<TaskNodeProgressController *>(controller());
}

QList<QWidget *> TaskNodeProgressView::rows() const {
    QList<QWidget *> out;
    for (const QPointer<QWidget> &row : _rows)
        if (row)
            out.append(row);
    return out;
}

// Deletes and recreates all rows, so a record's new time or a removed record shows after the next
// build without any comparing. Deleting a null entry does nothing, and a deleted row leaves the
// layout by itself, so inserting restarts at 0 and follows the order of recordList.
void TaskNodeProgressView::build() {
    TaskNodeProgressController *c = progressController();
    if (!c)
        return;
    for (const QPointer<QWidget> &row : _rows)
        delete row.data();
    _rows.clear();
    int at = 0;
    for (const ZorvTaskNodeRecord &record : c->recordList) {
        QWidget *row = buildProgressItem(record);
        _listLayout->insertWidget(at++, row);
        _rows.append(row);
    }
}

QWidget *TaskNodeProgressView::buildProgressItem(const ZorvTaskNodeRecord &record) {
    QPointer<TaskNodeProgressView> self(this);
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("TaskNodeProgressRow"));
    // Ties the widget to its record, so a row can be found by uuid.
    row->setProperty("recordUuid", record.uuid);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(4, 6, 0, 6);
    line->setSpacing(10);
    line->addWidget(progressText(ZorvDateUtils::formateSimpleDateTime(record.eventTime), 13, 400,
                                 [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralMutedColor(t); }),
                    0, Qt::AlignVCenter);
    const ProgressKind kind = progressKindOf(record.eventType);
    // A local copy for the colour callback, which is kept by the label after kind has gone. The
    // callback ignores the theme, so the colour is the same in light and dark.
    const QColor kindColor = kind.color;
    auto *label = progressText(kind.label, 13, 600, [kindColor](const DesktopTheme &) { return kindColor; });
    label->setObjectName(QStringLiteral("TaskNodeProgressKind"));
    line->addWidget(label, 0, Qt::AlignVCenter);
    // Both the linked item and its name can be missing. Either case gives an empty string, and the
    // name button is then hidden below.
    const QString nodeName = record.taskNode ? record.taskNode->name.value_or(QString()) : QString();
    // Decides whether the name acts as a link: pressing it opens the item for a completed record
    // and does nothing for the other types.
    const bool completed = record.eventType == QString::fromUtf16(TaskNodeEventType::completed);
    auto *name = new DesktopButton({.label = nodeName,
                                    .style = [](const DesktopTheme &t) {
                                        DesktopButtonStyle s = DesktopLayoutTokens::secondaryButtonStyle(t);
                                        s.backgroundColor = [](ControlStates) -> std::optional<QColor> {
                                            return QColor(Qt::transparent);
                                        };
                                        s.borderWidth = 0;
                                        s.padding = QMarginsF(6, 2, 6, 2);
                                        s.minimumSize = QSizeF(0, 26);
                                        // The theme is captured by value, because t is a reference
                                        // that needn't outlive the style callback while this inner
                                        // one is stored in the returned style.
                                        s.foregroundColor = [t](ControlStates) -> std::optional<QColor> {
                                            return DesktopLayoutTokens::primaryColor(t);
                                        };
                                        return s;
                                    },
                                    .onPressed =
                                        [self, record, completed] {
                                            if (self && completed && self->progressController())
                                                self->progressController()->openTaskNode(record);
                                        }});
    name->setObjectName(QStringLiteral("TaskNodeProgressItemName"));
    name->setVisible(!nodeName.isEmpty());
    line->addWidget(name, 0, Qt::AlignVCenter);
    // One of the two branches has to take up the spare width, either the note or a plain stretch.
    // Without it the time button and the menu wouldn't line up at the right edge across rows of
    // different types.
    if (record.eventType == QString::fromUtf16(TaskNodeEventType::progress)) {
        auto *note = progressText(record.eventData.value_or(QString()), 13, 400,
                                  [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralTextColor(t); });
        note->setObjectName(QStringLiteral("TaskNodeProgressNote"));
        line->addWidget(note, 1, Qt::AlignVCenter);
    } else {
        line->addStretch(1);
    }
    // The duration text is fixed when the row is built, so a changed time appears only with the
    // next build(). The callback keeps a copy of the record, which the dialog then starts from.
    auto *spent = new DesktopButton(
        {.label = QStringLiteral("耗时：") + ZorvDateUtils::formatDuration(record.actualTime),
         .style = progressPillStyle,
         .onPressed =
             [self, record] {
                 if (self)
                     fireAndForget(self->showActualTimeDialog(record));
             }});
    spent->setObjectName(QStringLiteral("TaskNodeProgressSpent"));
    line->addWidget(spent, 0, Qt::AlignVCenter);
    auto *menu = TaskNodePageSupport::menuButton(
        [] {
            return QList<DesktopPopupMenuEntry>{
                desktopPopupMenuItem(QStringLiteral("trash-2"), QStringLiteral("删除"), QStringLiteral("delete"))};
        },
        [self, record](const QString &value) {
            // The value must match the one given to the entry above. The captured copy lets the
            // deletion go ahead even if the list has since been rebuilt.
            if (self && value == QStringLiteral("delete") && self->progressController())
                fireAndForget(self->progressController()->deleteTaskNodeRecord(record));
        });
    menu->setObjectName(QStringLiteral("TaskNodeProgressMenu"));
    line->addWidget(menu, 0, Qt::AlignVCenter);
    return row;
}

QCoro::Task<> TaskNodeProgressView::showActualTimeDialog(ZorvTaskNodeRecord record) {
    // Guarded for the builder, which returns null instead of a dialog if the controller has gone
    // by the time it runs. The record was taken by value, so it survives the suspension below.
    QPointer<TaskNodeProgressController> c(progressController());
    auto builder = [c, record]() -> QWidget * { return c ? new TaskNodeSpentTimeDialog(c, record) : nullptr; };
    co_await TaskNodePageSupport::showDialog(this, builder);
}

// A number field from 0 to maximum inclusive. With wrapping and a maximum of 59, stepping up from
// 59 gives 0; without it the value stops at the end. A wrap changes this field alone and carries
// nothing into the next larger unit.
TaskNodeTimeWheel::TaskNodeTimeWheel(int maximum, bool wraps, QWidget *parent) : QSpinBox(parent) {
    setRange(0, maximum);
    setWrapping(wraps);
    setAlignment(Qt::AlignCenter);
    setMinimumWidth(56);
    setMinimumHeight(36);
}

// Pads to at least two digits and never cuts: 7 shows as "07", 45 as "45" and 123 as "123". Only
// the display changes, value() stays the plain number.
QString TaskNodeTimeWheel::textFromValue(int value) const {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

TaskNodeSpentTimeDialog::TaskNodeSpentTimeDialog(TaskNodeProgressController *controller, ZorvTaskNodeRecord record,
                                                 QWidget *parent)
    : QWidget(parent), _controller(controller), _record(std::move(record)) {
    setObjectName(QStringLiteral("TaskNodeSpentTimeDialog"));
    QPointer<TaskNodeSpentTimeDialog> self(this);
    // Reads _record and not the parameter, which has been moved from by the time the body runs.
    const TaskNodeProgressController::SpentTime start = TaskNodeProgressController::spentTimeOf(_record.actualTime);
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(6);
    // Real hours, as many as recorded: a long record is never shown wrapped.
    _hours = new TaskNodeTimeWheel(int(std::max<std::int64_t>(9999, start.hours)), false);
    _hours->setObjectName(QStringLiteral("TaskNodeSpentHours"));
    // QSpinBox clamps a value to its range, so the maximum has to be fixed first. 30 hours leave
    // it at 9999, while 12000 recorded hours raise it to 12000 and are shown in full.
    _hours->setValue(int(start.hours));
    // Minutes and seconds stay within 0 to 59 and wrap, as whole hours have their own field.
    _minutes = new TaskNodeTimeWheel(59, true);
    _minutes->setObjectName(QStringLiteral("TaskNodeSpentMinutes"));
    _minutes->setValue(start.minutes);
    _seconds = new TaskNodeTimeWheel(59, true);
    _seconds->setObjectName(QStringLiteral("TaskNodeSpentSeconds"));
    _seconds->setValue(start.seconds);
    row->addStretch(1);
    row->addWidget(_hours);
    row->addWidget(new QLabel(QStringLiteral(":")));
    row->addWidget(_minutes);
    row->addWidget(new QLabel(QStringLiteral(":")));
    row->addWidget(_seconds);
    row->addStretch(1);
    auto *cancel = TaskNodePageSupport::dialogButton(QStringLiteral("取消"), TaskNodePageSupport::ButtonKind::secondary, [self] {
        if (self)
            closeDesktopDialog(self);
    });
    _confirm = TaskNodePageSupport::dialogButton(QStringLiteral("确定"), TaskNodePageSupport::ButtonKind::primary, [self] {
        if (self)
            self->confirm();
    });
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(TaskNodePageSupport::dialogFrame(QStringLiteral("修改耗时"), content, {cancel, _confirm}, 320));
}

// The wheels are read and the update is started before the dialog closes, while its fields are
// certain to exist. If the controller has gone, the dialog just closes and nothing is saved.
void TaskNodeSpentTimeDialog::confirm() {
    if (_controller) {
        // Only the time is replaced; type, note and the other fields go back as they were when the
        // dialog opened.
        ZorvTaskNodeRecord record = _record;
        // The order is hours, minutes, seconds. The time is rebuilt from these three whole numbers
        // even when no wheel was turned.
        record.actualTime = TaskNodeProgressController::millisecondsOf(
            {_hours->value(), _minutes->value(), _seconds->value()});
        fireAndForget(_controller->updateTaskNodeRecord(record));
    }
    closeDesktopDialog(this);
}

} // namespace zorv
