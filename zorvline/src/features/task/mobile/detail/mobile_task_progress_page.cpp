/*
 * Runs the progress log from the route to the stored record. The route builder pairs a controller
 * with a page; the controller's fetch checks the task, loads and sorts its records and calls
 * updateView, and the page's build redraws from the controller's fields. Sending a note, changing
 * a spent time or deleting an entry goes through the records service and then fetches again, so
 * rows are not patched in place. Coroutines hold QPointers and test them after a wait, since page
 * and controller can be destroyed meanwhile. The time picker is a separate sheet whose answer
 * travels back as a QVariant.
 */
#include "features/task/mobile/detail/mobile_task_progress_page.h"
#include "moc_mobile_task_progress_page.cpp"
#include "kit/theme/text_scale.h"

#include "core/route/routes.h"
#include "core/space/space_util.h"
#include "features/task/service/task_records_service.h"
#include "features/task/service/task_service.h"
#include "core/utils/zorv_date_utils.h"
#include "features/task/mobile/detail/task_detail_palette.h"
#include "features/task/mobile/mobile_task_widgets.h"
#include "kit/mobile/mobile_action_sheet.h"
#include "kit/mobile/mobile_missing_item.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/mobile/mobile_touch_scroll.h"
#include "kit/container/background_container.h"
#include "kit/desktop/desktop_control_style.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_keyboard_tap.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/desktop/desktop_transparent.h"
#include "kit/mobile/drawboard_sheet_frame.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <exception>

namespace zorv {

namespace {

constexpr std::int64_t kHourMs = 3'600'000;

// An entry without an event type equals none of the three, so it is left out as well.
bool isShownType(const std::optional<QString> &type) {
    return type == u"completed" || type == u"cancel" || type == u"progress";
}

// Empty when the record carries no item and when the item's name is missing or blank, so callers
// test one condition for all three cases.
QString itemName(const ZorvTaskNodeRecord &r) {
    return r.taskNode ? r.taskNode->name.value_or(QString()).trimmed() : QString();
}


} // namespace

// ---- controller ----

MobileTaskProgressController::MobileTaskProgressController(QString id, std::optional<QString> nodeId, QObject *parent)
    : ui::MvcContextController(parent), taskId(std::move(id)), taskNodeId(std::move(nodeId)) {}

// The pointer is not owned: it refers to the instance getInstance hands out, and nothing here
// deletes it.
TaskRecordsServiceImpl &MobileTaskProgressController::recordsService() {
    if (!_records)
        _records = &TaskRecordsServiceImpl::getInstance(SpaceUtil::getCurrentSpaceId());
    return *_records;
}

// The base class takes the context and view first. The hook itself is not a coroutine, so the
// first load is started without being waited for, and its result arrives through updateView.
void MobileTaskProgressController::onInitState(QWidget *context, ui::MvcView *view) {
    ui::MvcContextController::onInitState(context, view);
    fireAndForget(fetchRecordList());
}

// The answer comes from the local query result, not from the member, so it is still right when the
// controller went away during the wait. If the query throws, taskNotFound keeps its earlier value.
QCoro::Task<bool> MobileTaskProgressController::checkTask() {
    QPointer<MobileTaskProgressController> self(this);
    const std::optional<ZorvTask> task = co_await TaskServiceImpl::getInstance(SpaceUtil::getCurrentSpaceId()).queryTask(taskId);
    if (self)
        taskNotFound = !task;
    co_return task.has_value();
}

// Entries are gathered in a local list and replace the shown ones only after everything succeeded.
// A failure is parked in an exception_ptr so that the redraw can happen before it is thrown on to
// the caller.
QCoro::Task<> MobileTaskProgressController::fetchRecordList() {
    QPointer<MobileTaskProgressController> self(this);
    std::exception_ptr failure;
    QList<ZorvTaskNodeRecord> kept;
    try {
        // Run for its side effect: it refreshes taskNotFound, which decides whether build shows
        // the log or the missing state. The returned bool is not needed, and the records are
        // queried either way.
        co_await checkTask();
        // recordsService() and taskId below belong to the controller, so they may not be touched
        // once it is gone.
        if (!self)
            co_return;
        const QList<ZorvTaskNodeRecord> all = co_await recordsService().queryTaskNodeRecordList(taskId);
        for (const ZorvTaskNodeRecord &r : all)
            if (isShownType(r.eventType))
                kept.append(r);
        // One moment serves the whole sort. Reading the clock inside the comparison would give an
        // undated entry a different time at each call, and std::stable_sort needs a consistent
        // order. With it, an undated entry ranks as newest among past ones, and entries of equal
        // time keep the order the service gave.
        const Moment now = Moment::now();
        std::stable_sort(kept.begin(), kept.end(), [&now](const ZorvTaskNodeRecord &a, const ZorvTaskNodeRecord &b) {
            return a.eventTime.value_or(now) > b.eventTime.value_or(now);
        });
    } catch (...) {
        failure = std::current_exception();
    }
    // With the controller gone there is nothing to redraw, and a caught failure ends here too
    // instead of being rethrown.
    if (!self)
        co_return;
    if (!failure)
        records = kept;
    updateView();
    if (failure)
        std::rethrow_exception(failure);
}

// The text is copied and trimmed before the first wait, so what is stored is the note as it stood
// when sending began.
QCoro::Task<> MobileTaskProgressController::addProgressText() {
    const QString text = noteInput.trimmed();
    if (text.isEmpty())
        co_return;
    QPointer<MobileTaskProgressController> self(this);
    // A record of a task that does not exist would belong to nothing.
    const bool exists = co_await checkTask();
    if (!self)
        co_return;
    // The redraw swaps the log for the missing state, since checkTask has just set taskNotFound.
    // noteInput is left as it is.
    if (!exists) {
        updateView();
        co_return;
    }
    ZorvTaskNodeRecord record;
    record.taskId = taskId;
    // Ties the note to an item when the page was opened for one; otherwise it stays empty and the
    // note belongs to the task as a whole.
    record.taskNodeId = taskNodeId;
    record.eventType = QStringLiteral("progress");
    record.eventData = text;
    co_await recordsService().createTaskNodeRecord(record);
    if (!self)
        co_return;
    // Reached only after the store succeeded, because an exception from it leaves the coroutine
    // above. The fetch that follows redraws the page, and build then copies the emptied text into
    // the field.
    noteInput.clear();
    co_await fetchRecordList();
}

// The record is taken by value so that the coroutine owns its copy across the wait; a reference
// into records could dangle once a fetch replaces the list. If the service throws, no fetch
// follows and the rows stay as they were.
QCoro::Task<> MobileTaskProgressController::updateRecord(ZorvTaskNodeRecord record) {
    QPointer<MobileTaskProgressController> self(this);
    co_await recordsService().updateTaskNodeRecord(record);
    if (self)
        co_await fetchRecordList();
}

QCoro::Task<> MobileTaskProgressController::deleteRecord(ZorvTaskNodeRecord record) {
    QPointer<MobileTaskProgressController> self(this);
    co_await recordsService().deleteTaskNodeRecord(record.uuid);
    if (self)
        co_await fetchRecordList();
}

// Completed and cancelled entries are titled by their item, with a fixed text when it has no name.
// Every other type is titled by its own note: a progress entry with the data " 写完初稿 " reads
// "写完初稿", and a blank one gets the fixed text.
QString MobileTaskProgressController::recordTitle(const ZorvTaskNodeRecord &r) {
    const QString name = itemName(r);
    if (r.eventType == u"completed")
        return name.isEmpty() ? QStringLiteral("完成任务项") : QStringLiteral("完成：") + name;
    if (r.eventType == u"cancel")
        return name.isEmpty() ? QStringLiteral("取消完成") : QStringLiteral("取消完成：") + name;
    const QString data = r.eventData.value_or(QString()).trimmed();
    return data.isEmpty() ? QStringLiteral("记录了新的进展") : data;
}

QString MobileTaskProgressController::recordIcon(const ZorvTaskNodeRecord &r) {
    if (r.eventType == u"completed")
        return QStringLiteral("circle-check");
    if (r.eventType == u"cancel")
        return QStringLiteral("circle");
    return QStringLiteral("history");
}

// Carries what the title leaves out. A progress entry's title is its note, so the item name goes
// here; a completed or cancelled entry's title names the item, so its data goes here. A progress
// note on item "A" with 5 minutes spent therefore gives three parts: "A", the event time and the
// duration.
QString MobileTaskProgressController::recordMeta(const ZorvTaskNodeRecord &r) {
    QStringList parts;
    const bool progress = r.eventType != u"completed" && r.eventType != u"cancel";
    const QString name = itemName(r);
    if (progress && !name.isEmpty())
        parts << name;
    const QString data = r.eventData.value_or(QString()).trimmed();
    if (!progress && !data.isEmpty())
        parts << data;
    parts << ZorvDateUtils::formateSimpleDateTime(r.eventTime);
    // A missing, zero or negative spent time adds no part.
    if (r.actualTime.value_or(0) > 0)
        parts << QStringLiteral("耗时 ") + ZorvDateUtils::formatDuration(*r.actualTime);
    return parts.join(QStringLiteral(" · "));
}

// ---- wheel ----

ProgressWheel::ProgressWheel(std::int64_t count, std::int64_t value, QWidget *parent)
    : QWidget(parent), _count(std::max<std::int64_t>(1, count)), _value(0) {
    setObjectName(QStringLiteral("ProgressWheel"));
    setValue(value);
    // Five rows of 36 pixels; painting and dragging both divide the height by five.
    setMinimumHeight(180);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Tab reaches it (a ring while it has the keyboard), Up and Down turn it.
    setFocusPolicy(Qt::TabFocus);
    showKeyboardRing(this, 10);
}

// Arrow keys can arrive with the keypad modifier set, so it is masked out before testing for a
// plain key. Up lowers the value, matching the smaller numbers drawn above the middle. Other keys
// go to QWidget, which lets them reach the parent.
void ProgressWheel::keyPressEvent(QKeyEvent *event) {
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        step(event->key() == Qt::Key_Up ? -1 : 1);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Wraps any number into 0 to count - 1, which is what makes the wheel endless: with a count of 60,
// 60 becomes 0 and -1 becomes 59. The constructor keeps the count at 1 or more, so the modulus is
// never zero.
void ProgressWheel::setValue(std::int64_t value) {
    _value = Moment::floorMod(value, _count);
    update();
}

void ProgressWheel::step(std::int64_t rows) { setValue(_value + rows); }

// Takes an index outside the range, as painting passes the neighbours of the value unwrapped.
// Index -1 of 60 gives "59" and 5 gives "05"; two digits are a minimum, so 120 of 121 stays "120".
// The count is raised to 1 here too, because a static caller may pass 0.
QString ProgressWheel::label(std::int64_t index, std::int64_t count) {
    return QStringLiteral("%1").arg(Moment::floorMod(index, std::max<std::int64_t>(1, count)), 2, 10, QLatin1Char('0'));
}

QSize ProgressWheel::sizeHint() const { return QSize(80, 180); }

void ProgressWheel::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double rowH = height() / 5.0;
    p.setPen(Qt::NoPen);
    p.setBrush(TaskDetailTokens::primarySoft());
    p.drawRoundedRect(QRectF(4, rowH * 2, width() - 8, rowH), 10, 10);
    // Offset 0 is the chosen row, drawn on the tinted band in the middle fifth. At value 0 of 60
    // the rows read 58, 59, 00, 01, 02, fading to 0.7 and then 0.4 opacity away from the middle.
    for (int i = -2; i <= 2; ++i) {
        QFont f = mobileKitFont(MobileTextStyle::titleMedium, i == 0);
        f.setPixelSize(scaledTextPixels(i == 0 ? 22 : 17));
        p.setFont(f);
        QColor c = i == 0 ? TaskDetailTokens::text() : TaskDetailTokens::muted();
        c.setAlphaF(float(i == 0 ? 1.0 : (std::abs(i) == 1 ? 0.7 : 0.4)));
        p.setPen(c);
        p.drawText(QRectF(0, rowH * (i + 2), width(), rowH), Qt::AlignCenter, label(_value + i, _count));
    }
}

// Each event turns one row whatever the size of its delta; only the sign counts. Accepting it,
// even with no vertical delta, keeps the scroll area around the picker from moving at the same
// time.
void ProgressWheel::wheelEvent(QWheelEvent *event) {
    const int delta = event->angleDelta().y();
    if (delta != 0)
        step(delta > 0 ? -1 : 1);
    event->accept();
}

// Starts a new drag by forgetting the distance the last one used up. Accepting the press keeps the
// following moves coming to this wheel.
void ProgressWheel::mousePressEvent(QMouseEvent *event) {
    _dragStart = event->position().y();
    _dragAccumulated = 0;
    event->accept();
}

// Turns the wheel by whole rows and remembers the distance already spent, so slow drags lose
// nothing. With rows of 36 pixels, a drag from 100 up to 60 has moved 40: one row turns, 36 is
// booked and 4 carries over, so the next row turns at 28. Dragging up raises the value.
void ProgressWheel::mouseMoveEvent(QMouseEvent *event) {
    const double rowH = height() / 5.0;
    const double moved = _dragStart - event->position().y() - _dragAccumulated;
    const auto rows = std::int64_t(moved / rowH);
    if (rows != 0) {
        step(rows);
        _dragAccumulated += double(rows) * rowH;
    }
    event->accept();
}

// ---- picker ----

ProgressTimePickerSheet::ProgressTimePickerSheet(std::int64_t initialMs, QWidget *context) : QWidget(nullptr) {
    setObjectName(QStringLiteral("ProgressTimePickerSheet"));
    if (context)
        TaskDetailTokens::bind(context);
    // A negative duration opens as zero; showProgressTimePicker applies the same floor when it
    // compares the answer.
    const std::int64_t ms = std::max<std::int64_t>(0, initialMs);
    const std::int64_t h = ms / kHourMs;
    auto *frame = new QVBoxLayout(this);
    frame->setContentsMargins(18, 0, 18, 0);
    frame->setSpacing(0);
    frame->addWidget(new DrawboardSheetHandle(this));
    _form = taskSheetForm(this, QStringLiteral("ProgressTimePickerScroll"));
    QWidget *form = _form;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 12, 0, 16);
    column->setSpacing(12);
    auto *header = new QHBoxLayout;
    header->addWidget(taskText(QStringLiteral("修改耗时"), MobileTextStyle::titleMedium, true, TaskDetailTokens::text(), 1, form), 1);
    auto *close = new TaskPageButton(QStringLiteral("x"), QString(), taskIconButtonLook(TaskDetailTokens::muted(), 36),
                                     [this] { cancel(); }, form);
    close->setToolTip(QStringLiteral("关闭"));
    header->addWidget(close);
    column->addLayout(header);
    auto *wheels = new QHBoxLayout;
    // The wheel covers the entry's own hours: an unchanged confirm gives the entry back.
    _hours = new ProgressWheel(std::max<std::int64_t>(100, h + 1), h, form);
    // Minutes and seconds are the remainders within the next larger unit. For 5,025,000 ms there
    // are 83 whole minutes and 5,025 whole seconds, so the wheels open at 01:23:45.
    _minutes = new ProgressWheel(60, (ms / 60'000) % 60, form);
    _seconds = new ProgressWheel(60, (ms / 1'000) % 60, form);
    wheels->addWidget(_hours, 1);
    wheels->addWidget(taskText(QStringLiteral(":"), MobileTextStyle::titleMedium, true, TaskDetailTokens::text(), 1, form));
    wheels->addWidget(_minutes, 1);
    wheels->addWidget(taskText(QStringLiteral(":"), MobileTextStyle::titleMedium, true, TaskDetailTokens::text(), 1, form));
    wheels->addWidget(_seconds, 1);
    column->addLayout(wheels);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    TaskPageButton::Look plain;
    plain.background = TaskDetailTokens::surfaceSoft();
    plain.foreground = TaskDetailTokens::text();
    plain.height = 46;
    plain.radius = 12;
    TaskPageButton::Look filled = plain;
    filled.background = TaskDetailTokens::primary();
    filled.foreground = Qt::white;
    buttons->addWidget(new TaskPageButton(QString(), QStringLiteral("取消"), plain, [this] { cancel(); }, form), 1);
    buttons->addWidget(new TaskPageButton(QString(), QStringLiteral("确定"), filled, [this] { confirm(); }, form), 2);
    column->addLayout(buttons);
    placeTaskSheetForm(frame, form);
}

// The 36 added to the width is the frame's two side margins of 18.
QSize ProgressTimePickerSheet::sizeHint() const {
    // The handle over the whole picker (a scroll area's own hint keeps the picker's first size).
    const QSize form = _form->sizeHint();
    return QSize(form.width() + 36, 20 + form.height());
}

bool ProgressTimePickerSheet::hasHeightForWidth() const { return true; }

// The form is asked at the width left inside the side margins, as that is the width it will be
// laid out in. Without a height of its own for a width, its size hint is used.
int ProgressTimePickerSheet::heightForWidth(int width) const {
    const int inner = std::max(0, width - 36);
    return 20 + (_form->hasHeightForWidth() ? _form->heightForWidth(inner) : _form->sizeHint().height());
}

// The reverse of the split in the constructor: 01:23:45 gives 3,600,000 + 1,380,000 + 45,000 =
// 5,025,000.
std::int64_t ProgressTimePickerSheet::answer() const {
    return _hours->value() * kHourMs + _minutes->value() * 60'000 + _seconds->value() * 1'000;
}

// A chosen zero is still a valid QVariant, which keeps 00:00:00 apart from cancelling, where the
// variant is invalid.
void ProgressTimePickerSheet::confirm() { closeDesktopDialog(this, QVariant::fromValue<qlonglong>(answer())); }

void ProgressTimePickerSheet::cancel() { closeDesktopDialog(this, QVariant()); }

void ProgressTimePickerSheet::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(TaskDetailTokens::line(), 1));
    p.setBrush(TaskDetailTokens::surface());
    // The half-pixel inset puts the one-pixel outline on whole pixels. The lower edge lies 20
    // pixels below the widget, so it is clipped and only the top of the card looks rounded.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, 20), 22, 22);
}

// Turns the sheet's QVariant into an optional. An invalid value means no choice was made; a valid
// one is compared with the starting duration, floored at zero as the sheet does, so callers need
// to store only real changes.
QCoro::Task<std::optional<std::int64_t>> showProgressTimePicker(QWidget *context, std::int64_t initialMs) {
    std::function<QWidget *()> build = [initialMs, context]() -> QWidget * {
        return new ProgressTimePickerSheet(initialMs, context);
    };
    const QVariant value = co_await showDrawboardBottomSheet(context, build, 0.76, false);
    if (!value.isValid())
        co_return std::nullopt;
    const std::int64_t answer = value.toLongLong();
    // Confirming what the entry holds stores nothing.
    if (answer == std::max<std::int64_t>(0, initialMs))
        co_return std::nullopt;
    co_return answer;
}

// ---- page ----

MobileTaskProgressPage::MobileTaskProgressPage(MobileTaskProgressController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("MobileTaskProgressPage"));
}

MobileTaskProgressController *MobileTaskProgressPage::progressController() const {
    return static_cast<MobileTaskProgressController *>(controller());
}

// Builds the lasting widgets once; build calls it on its first run and afterwards only recolours
// them and refills the rows. The scroll area, the note bar and the missing state share one column,
// and build shows either the first two or the last.
void MobileTaskProgressPage::makeFrame() {
    _made = true;
    QVBoxLayout *column = taskPageFrame(this, &_appBar);
    QWidget *background = column->parentWidget();
    QPointer<MobileTaskProgressPage> self(this);
    _appBar->title()->setText(QStringLiteral("任务进展"));
    QVBoxLayout *bodyColumn = taskPageScrollBody(column);
    QWidget *body = bodyColumn->parentWidget();
    // The scroll area around the body (its widget sits in the viewport).
    _scroll = body->parentWidget() ? body->parentWidget()->parentWidget() : nullptr;
    _card = new TaskCardBox(TaskDetailTokens::surface(), TaskDetailTokens::line(), 8, body);
    _card->setObjectName(QStringLiteral("ProgressTimelineCard"));
    auto *cardColumn = new QVBoxLayout(_card);
    cardColumn->setContentsMargins(14, 12, 14, 14);
    cardColumn->setSpacing(10);
    auto *head = new QHBoxLayout;
    head->addWidget(taskText(QStringLiteral("活动记录"), MobileTextStyle::titleSmall, true, TaskDetailTokens::text(), 1, _card), 1);
    head->addWidget(taskText(QStringLiteral("最近"), MobileTextStyle::caption, false, TaskDetailTokens::muted(), 1, _card));
    cardColumn->addLayout(head);
    // A layout of its own for the entries, so that build can empty it without touching the card's
    // heading.
    _rowsBox = new QVBoxLayout;
    _rowsBox->setSpacing(8);
    cardColumn->addLayout(_rowsBox);
    bodyColumn->addWidget(_card);
    bodyColumn->addStretch(1);

    // Placed in the page's column and not in the scroll body, so the note field stays put while
    // the entries scroll.
    auto *bar = new QWidget(background);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(14, 8, 10, 12);
    _note = taskBarField(QStringLiteral("记录新的进展"), bar);
    _note->setObjectName(QStringLiteral("ProgressNoteField"));
    // One half of the text's round trip: typing writes noteInput, and build writes noteInput back
    // to the field when they differ. A rebuild during typing therefore keeps the text.
    connect(_note, &DesktopTextField::textChanged, this, [self](const QString &text) {
        if (self && self->progressController())
            self->progressController()->noteInput = text;
    });
    connect(_note, &DesktopTextField::submitted, this, [self] {
        if (self)
            fireAndForget(self->send());
    });
    row->addWidget(_note, 1);
    _send = new TaskPageButton(QStringLiteral("send"), QString(), taskIconButtonLook(TaskDetailTokens::primary(), 44), [self] {
        if (self)
            fireAndForget(self->send());
    }, bar);
    _send->setToolTip(QStringLiteral("发送"));
    row->addWidget(_send);
    column->addWidget(bar);
    _bar = bar;
    _missing = mobileMissingItemBody(this, QStringLiteral("list-x"), QStringLiteral("任务不存在"),
                                     QStringLiteral("这个任务可能已被删除，或链接已失效。"));
    _missing->setParent(background);
    _missing->hide();
    column->addWidget(_missing, 1);
}

// Redraws everything from the controller's fields. The frame must exist before any part is used,
// and the palette is bound to this page before colours are read from it.
void MobileTaskProgressPage::build() {
    TaskDetailTokens::bind(this);
    if (!_made)
        makeFrame();
    MobileTaskProgressController *c = progressController();
    if (!c)
        return;
    _appBar->setColors(TaskDetailTokens::appbar(), TaskDetailTokens::line(), TaskDetailTokens::text(), TaskDetailTokens::muted());
    _missing->setVisible(c->taskNotFound);
    _bar->setVisible(!c->taskNotFound);
    if (_scroll)
        _scroll->setVisible(!c->taskNotFound);
    // The log is hidden now, so its colours and rows are left as they were.
    if (c->taskNotFound)
        return;
    // The field is declared as a plain QWidget, but makeFrame only ever stores a TaskCardBox in
    // it, which the cast relies on.
    static_cast<TaskCardBox *>(_card)->setColors(TaskDetailTokens::surface(), TaskDetailTokens::line());
    DesktopInputDecoration d = _note->decoration();
    d.fillColor = TaskDetailTokens::surfaceSoft();
    d.border = d.enabledBorder = TaskDetailTokens::line();
    d.focusedBorder = TaskDetailTokens::withAlpha(TaskDetailTokens::primary(), 0.42);
    d.hintColor = TaskDetailTokens::muted();
    _note->setDecoration(d);
    // Setting the text only on a difference leaves the field alone in ordinary rebuilds; the
    // difference arises for instance after a stored note cleared noteInput.
    if (_note->text() != c->noteInput)
        _note->setText(c->noteInput);
    // takeAt hands over the layout item but not its widget, so both need removing. The widget goes
    // through deleteLater, so a rebuild started from within a row's own handler does not destroy
    // that row while it is still running.
    while (QLayoutItem *item = _rowsBox->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    // These lists describe the rows on screen and must be emptied with them; _rowWidgets would
    // otherwise keep pointers to deleted widgets.
    _titles.clear();
    _metas.clear();
    _icons.clear();
    _rowWidgets.clear();
    _empty = c->records.isEmpty();
    if (_empty)
        _rowsBox->addWidget(taskText(QStringLiteral("还没有进展记录"), MobileTextStyle::bodySmall, false, TaskDetailTokens::muted(), 1, _card));
    QPointer<MobileTaskProgressPage> self(this);
    for (const ZorvTaskNodeRecord &r : c->records) {
        const QString icon = MobileTaskProgressController::recordIcon(r);
        const QString title = MobileTaskProgressController::recordTitle(r);
        const QString meta = MobileTaskProgressController::recordMeta(r);
        auto *row = new TaskCardBox(Qt::transparent, Qt::transparent, 8, _card);
        row->borderWidth = 0;
        // The record is captured by value because the controller's list is replaced at the next
        // fetch, while the row can be tapped at any time until the rebuild.
        row->onTap = [self, r] {
            if (self)
                fireAndForget(self->showRecordActionSheet(r));
        };
        auto *box = new QHBoxLayout(row);
        box->setContentsMargins(0, 2, 0, 2);
        box->setSpacing(10);
        const QColor tone = r.eventType == u"cancel" ? TaskDetailTokens::danger() : TaskDetailTokens::primary();
        MobileIconBox::Settings badge;
        badge.icon = icon;
        badge.iconColor = tone;
        badge.backgroundColor = r.eventType == u"cancel" ? TaskDetailTokens::dangerSoft() : TaskDetailTokens::primarySoft();
        badge.size = 34;
        badge.iconSize = 18;
        box->addWidget(new MobileIconBox(badge, row), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(taskText(title, MobileTextStyle::bodyMedium, true, TaskDetailTokens::text(), 3, row));
        texts->addWidget(taskText(meta, MobileTextStyle::caption, false, TaskDetailTokens::muted(), 2, row));
        box->addLayout(texts, 1);
        _rowsBox->addWidget(row);
        _titles << title;
        _metas << meta;
        _icons << icon;
        _rowWidgets << row;
    }
}

// Serves both the button and the field's submit. The field's current text is copied into noteInput
// first, since addProgressText reads only that.
QCoro::Task<> MobileTaskProgressPage::send() {
    QPointer<MobileTaskProgressController> c = progressController();
    if (!c)
        co_return;
    c->noteInput = _note->text();
    co_await c->addProgressText();
}

// Both entries hold their own copy of the record and check the page again when tapped, so nothing
// is started for a page that has been destroyed or is no longer visible.
QCoro::Task<> MobileTaskProgressPage::showRecordActionSheet(ZorvTaskNodeRecord record) {
    QPointer<MobileTaskProgressPage> self(this);
    QList<MobileActionSheetItem> items;
    MobileActionSheetItem edit;
    edit.icon = QStringLiteral("clock");
    edit.label = QStringLiteral("修改耗时");
    edit.onTap = [self, record] {
        if (self && self->isVisible())
            fireAndForget(self->showActualTimeDialog(record));
    };
    MobileActionSheetItem remove;
    remove.icon = QStringLiteral("trash-2");
    remove.label = QStringLiteral("删除记录");
    remove.destructive = true;
    remove.onTap = [self, record] {
        if (self && self->isVisible() && self->progressController())
            fireAndForget(self->progressController()->deleteRecord(record));
    };
    items << edit << remove;
    co_await showMobileActionSheet(this, QStringLiteral("记录操作"), items);
}

// An entry without a spent time opens the picker at zero. Cancelling and confirming the same
// duration both come back as none, and then nothing is written.
QCoro::Task<> MobileTaskProgressPage::showActualTimeDialog(ZorvTaskNodeRecord record) {
    QPointer<MobileTaskProgressPage> self(this);
    const std::optional<std::int64_t> answer = co_await showProgressTimePicker(this, record.actualTime.value_or(0));
    if (!answer || !self || !self->progressController())
        co_return;
    // Changes only this coroutine's copy; the row shows the new time after updateRecord has stored
    // it and fetched again.
    record.actualTime = *answer;
    co_await self->progressController()->updateRecord(record);
}

// The task id comes from the path's argument. A nodeId that is absent or empty becomes nullopt, so
// notes are then recorded for the task without an item.
void installMobileTaskProgressRoutes() {
    Routes::setBuilder(QStringLiteral("/mobile/task/detail/:taskId/progress"), [](QWidget *, const RouteState &state) -> QWidget * {
        const QString id = state.arguments.value(QStringLiteral("taskId")).toString();
        const QVariant node = state.arguments.value(QStringLiteral("nodeId"));
        std::optional<QString> nodeId;
        if (node.isValid() && !node.toString().isEmpty())
            nodeId = node.toString();
        auto *controller = new MobileTaskProgressController(id, nodeId);
        auto *page = new MobileTaskProgressPage(controller);
        // The controller has to exist before the page that takes it, so it starts without a parent
        // and is given to the page afterwards, which then deletes it along with itself.
        controller->setParent(page);
        return page;
    });
}

} // namespace zorv
