/*
 * Shows the queue of sync tasks on mobile as a page with filter chips, one row per task and a
 * footer. The controller holds the tasks; build() picks what is visible from its state and
 * syncRows() matches the rows to the task list by id, keeping rows that still apply. Rows whose
 * task is running register with one poller shared by the page, which fetches all their tasks in a
 * single request and hands each row its new state. Actions run as coroutines on the controller
 * that nobody waits for, so handlers hold QPointers and test them again after each wait, since
 * page, row or controller may be gone by then.
 */
#include "features/sync/mobile/sync_list/mobile_sync_list_page.h"
#include "moc_mobile_sync_list_page.cpp"

#include "core/route/routes.h"
#include "features/sync/service/sync_service.h"
#include "kit/settings/settings_controls.h"
#include "parts/space/mobile_space_common.h"
#include "features/task/mobile/mobile_task_widgets.h"
#include "kit/mobile/mobile_action_sheet.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/mobile/mobile_touch_scroll.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "core/screenshot/screenshot_registry.h"
#include "kit/dialog/mobile_dialog.h"
#include "features/sync/ui/sync_list_popup/sync_list_popup.h"
#include "features/sync/ui/sync_list_popup/sync_list_popup_controller.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zorv {

namespace {

// A fixed colour that does not come from MobileKitColors, so it stays the same in every theme.
const QColor &mobileSyncGreen() {
    static const QColor green(0x2E, 0x7D, 0x32);
    return green;
}

// The switch has no default, which lets the compiler warn when a new status lacks a case; the
// return after it covers values outside the enumeration.
QString mobileSyncIcon(SyncTaskStatus status) {
    switch (status) {
    case SyncTaskStatus::pending: return QStringLiteral("clock");
    case SyncTaskStatus::running: return QStringLiteral("refresh-cw");
    case SyncTaskStatus::completed: return QStringLiteral("circle-check");
    case SyncTaskStatus::failed: return QStringLiteral("circle-x");
    case SyncTaskStatus::cancelled: return QStringLiteral("circle-minus");
    }
    return QStringLiteral("clock");
}

// Pending and cancelled share the muted default colour and are told apart by their icons alone.
QColor mobileSyncColor(SyncTaskStatus status, const MobileKitColors &colors) {
    switch (status) {
    case SyncTaskStatus::running: return colors.primary;
    case SyncTaskStatus::completed: return mobileSyncGreen();
    case SyncTaskStatus::failed: return colors.error;
    default: return colors.onSurfaceVariant;
    }
}

// The status icon, turned by the row's animation while the task runs.
class MobileSyncStatusIcon : public QWidget {
public:
    MobileSyncStatusIcon() { setFixedSize(28, 28); }
    SyncTaskStatus status = SyncTaskStatus::pending;
    // The angle in radians, written by the row's animation and set back to 0 when it stops.
    double turn = 0;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // With the origin at the centre, the icon rectangle from -11 to 11 turns about its own
        // middle.
        p.translate(width() / 2.0, height() / 2.0);
        // QPainter::rotate() takes degrees.
        p.rotate(turn * 180.0 / M_PI);
        paintMobileIcon(p, QRectF(-11, -11, 22, 22), mobileSyncIcon(status), mobileSyncColor(status, MobileKitColors::of(this)));
    }
};

// A file target: a file icon and the name, tappable.
class MobileSyncChip : public QWidget {
public:
    MobileSyncChip(const QString &name, std::function<void()> onTap) : _name(name), _onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(24);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    const QString &name() const { return _name; }
    QSize sizeHint() const override {
        // 32 covers the insets of 24 and 6 used in paintEvent() with 2 to spare. A name that would
        // make the chip wider than 240 is elided.
        const QFontMetrics fm(mobileKitFont(MobileTextStyle::labelSmall, false));
        return QSize(std::min(240, 32 + fm.horizontalAdvance(_name)), 24);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const MobileKitColors colors = MobileKitColors::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Moving the edge in by half a pixel puts the line of width 1 onto whole pixels and inside
        // the widget.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        p.fillPath(path, MobileKitColors::at(colors.primary, 8));
        p.setPen(MobileKitColors::at(colors.primary, 25));
        p.drawPath(path);
        paintMobileIcon(p, QRectF(6, 5, 14, 14), QStringLiteral("file"), colors.primary);
        p.setFont(mobileKitFont(MobileTextStyle::labelSmall, false));
        p.setPen(colors.onSurface);
        const QRect text = rect().adjusted(24, 0, -6, 0);
        // Eliding in the middle keeps both the start of the name and its extension readable.
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, p.fontMetrics().elidedText(_name, Qt::ElideMiddle, text.width()));
    }
    // A release outside the chip does not count as a tap.
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    QString _name;
    std::function<void()> _onTap;
};

// The thin bar of a running task's progress.
class MobileSyncProgress : public QWidget {
public:
    explicit MobileSyncProgress(int value) : value(value) { setFixedHeight(4); }
    // Written directly by takePolled(), which must call update() afterwards for the bar to be
    // redrawn.
    int value;

protected:
    void paintEvent(QPaintEvent *) override {
        const MobileKitColors colors = MobileKitColors::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(MobileKitColors::at(colors.primary, 15));
        p.drawRoundedRect(rect(), 2, 2);
        p.setBrush(colors.primary);
        // The clamp keeps odd values inside the track: 150 fills it and -5 leaves it empty. At 40
        // a bar 200 wide is filled for 80.
        p.drawRoundedRect(QRectF(0, 0, width() * std::clamp(value, 0, 100) / 100.0, height()), 2, 2);
    }
};

// The object name matters beyond styling: targetCount() and error() find their labels by it.
MobileKitText *mobileSyncText(const QString &text, MobileTextStyle style, bool bold, MobileKitText::Role role, int lines,
                              const QString &name) {
    auto *t = new MobileKitText(text, style, bold, role, lines);
    t->setObjectName(name);
    return t;
}

} // namespace

// ---- row

std::function<QDateTime()> &MobileSyncTaskRow::clock() {
    // Returns a reference to one shared function, so assigning to it replaces the clock for all
    // rows at once. timeLine() reads the time through it.
    static std::function<QDateTime()> f = [] { return QDateTime::currentDateTime(); };
    return f;
}

// Replaceable in the same way as clock(). The page opens its own menu through this function too,
// so a replacement sees both kinds of sheet.
std::function<void(QWidget *, QString, QList<MobileActionSheetItem>)> &MobileSyncTaskRow::sheetOpener() {
    static std::function<void(QWidget *, QString, QList<MobileActionSheetItem>)> f =
        [](QWidget *context, QString title, QList<MobileActionSheetItem> items) {
            fireAndForget(showMobileActionSheet(context, std::move(title), std::move(items)));
        };
    return f;
}

// Replaceable as well, and used by the page for clearing finished tasks. The strings are taken by
// value, so the coroutine keeps its own copies while the dialog is open.
std::function<QCoro::Task<bool>(QWidget *, QString, QString)> &MobileSyncTaskRow::confirm() {
    static std::function<QCoro::Task<bool>(QWidget *, QString, QString)> f = [](QWidget *context, QString title,
                                                                                  QString message) -> QCoro::Task<bool> {
        const std::optional<bool> yes = co_await MobileDialog::showConfirm(context, title, message, QStringLiteral("删除"));
        // A dialog closed without an answer counts as a refusal.
        co_return yes.value_or(false);
    };
    return f;
}

// Builds the fixed frame of icon, content and menu button once; rebuild() later replaces only what
// is inside _content. The order at the end matters: the animation and the content's layout must
// exist before rebuild() and updatePolling() use them.
MobileSyncTaskRow::MobileSyncTaskRow(sync::SyncTask task, SyncListPopupController *controller, MobileSyncPoller *poller,
                                     QWidget *parent)
    : QWidget(parent), _task(std::move(task)), _controller(controller), _poller(poller) {
    setObjectName(QStringLiteral("MobileSyncTaskRow"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 4, 12);
    row->setSpacing(10);
    auto *icon = new MobileSyncStatusIcon;
    _icon = icon;
    row->addWidget(icon, 0, Qt::AlignTop);
    _content = new QWidget;
    row->addWidget(_content, 1);
    QPointer<MobileSyncTaskRow> self(this);
    // The sheet's items are made at the moment of the tap, so they fit the status the task has
    // then.
    DesktopButton *more = settingsIconButton(QStringLiteral("ellipsis-vertical"), QStringLiteral("更多"), [self] {
        if (self)
            sheetOpener()(self, self->title(), self->sheetItems());
    });
    more->setObjectName(QStringLiteral("MobileSyncTaskMore"));
    more->setFixedSize(44, 44);
    _more = more;
    row->addWidget(more, 0, Qt::AlignTop);
    // One full turn in radians per second, repeated until stop() is called, which is what a loop
    // count of -1 means.
    _turn = new QVariantAnimation(this);
    _turn->setStartValue(0.0);
    _turn->setEndValue(2 * M_PI);
    _turn->setDuration(1000);
    _turn->setLoopCount(-1);
    // The plain icon pointer is enough here, because icon and animation are both children of this
    // row.
    connect(_turn, &QVariantAnimation::valueChanged, this, [icon](const QVariant &v) {
        icon->turn = v.toDouble();
        icon->update();
    });
    // rebuild() casts this layout to QVBoxLayout, so it must stay a vertical box.
    new QVBoxLayout(_content);
    _content->layout()->setContentsMargins(0, 0, 0, 0);
    _content->layout()->setSpacing(4);
    rebuild();
    updatePolling();
}

// Leaves the poller at once, so its timer stops if this was the last row being watched.
MobileSyncTaskRow::~MobileSyncTaskRow() {
    if (_poller)
        _poller->forget(this);
}

// Called by syncRows() for a row that is kept. If id, status and progress are unchanged the
// existing widgets stay; otherwise the content is built anew and polling is adjusted.
void MobileSyncTaskRow::setTask(const sync::SyncTask &task) {
    // Polling may have a fresher state of the same task than the list that was loaded.
    if (task.taskId == _task.taskId && task.status == _task.status && task.progress == _task.progress)
        return;
    _task = task;
    rebuild();
    updatePolling();
}

void MobileSyncTaskRow::takePolled(const sync::SyncTask &task) {
    // Counts each delivery, including those that change nothing.
    ++_polls;
    // The state is taken only for the task the row shows now.
    if (task.taskId != _task.taskId)
        return;
    // Unlike setTask(), this also compares the error text, so a new message alone leads to a
    // rebuild.
    if (task.status == _task.status && task.progress == _task.progress && task.errorMessage == _task.errorMessage)
        return;
    // Progress alone moves the bar in place: only the bar is redrawn.
    auto *bar = static_cast<MobileSyncProgress *>(_progressBar.data());
    // A bar exists only if the last rebuild() saw a running task above 0. Going from 0 to 5
    // therefore takes the long way and creates the bar, 5 to 10 only moves it, and a fall back to
    // 0 rebuilds the row without it.
    if (bar && task.status == _task.status && task.errorMessage == _task.errorMessage && task.progress > 0) {
        _task = task;
        bar->value = task.progress;
        bar->update();
        return;
    }
    // Reached when the status or error changed or the bar must appear or go. If the task has
    // ended, updatePolling() takes the row off the poller and stops the icon.
    _task = task;
    rebuild();
    updatePolling();
}

bool MobileSyncTaskRow::isPolling() const { return _poller && _poller->watches(this) && _poller->timer().isActive(); }

const QTimer &MobileSyncTaskRow::pollTimer() const {
    // An idle timer that lets the method return a valid reference when there is no poller.
    static const QTimer none;
    return _poller ? _poller->timer() : none;
}

// Brings the poller, the animation and the icon in line with the task's status, so it must follow
// each change of _task that may alter the status. A repeated call neither registers the row twice
// nor restarts the turn.
void MobileSyncTaskRow::updatePolling() {
    const bool running = _task.status == SyncTaskStatus::running;
    if (_poller) {
        if (running)
            _poller->watch(this);
        else
            _poller->forget(this);
    }
    if (running && _turn->state() != QAbstractAnimation::Running)
        _turn->start();
    else if (!running && _turn->state() == QAbstractAnimation::Running) {
        _turn->stop();
        // Stopping leaves the angle where it was, so it is reset to show the new icon upright.
        static_cast<MobileSyncStatusIcon *>(_icon)->turn = 0;
    }
    static_cast<MobileSyncStatusIcon *>(_icon)->status = _task.status;
    _icon->update();
}

// ---- poller

MobileSyncPoller::MobileSyncPoller(MobileSyncListPage *page) : QObject(page), _page(page) {
    // The interval is only set here; the timer starts with the first row that calls watch().
    _timer.setInterval(intervalMs);
    QPointer<MobileSyncPoller> self(this);
    connect(&_timer, &QTimer::timeout, this, [self] {
        if (self)
            fireAndForget(self->poll());
    });
}

// Adds a row once at most and starts the timer if it is idle. The first request goes out a full
// interval after that, not at once.
void MobileSyncPoller::watch(MobileSyncTaskRow *row) {
    if (!watches(row))
        _rows << QPointer<MobileSyncTaskRow>(row);
    if (!_timer.isActive())
        _timer.start();
}

void MobileSyncPoller::forget(MobileSyncTaskRow *row) {
    // Pointers to rows already deleted are dropped in the same pass, so they cannot keep the timer
    // running.
    _rows.removeIf([row](const QPointer<MobileSyncTaskRow> &r) { return !r || r == row; });
    if (_rows.isEmpty())
        _timer.stop();
}

bool MobileSyncPoller::watches(const MobileSyncTaskRow *row) const {
    return std::any_of(_rows.cbegin(), _rows.cend(), [row](const QPointer<MobileSyncTaskRow> &r) { return r == row; });
}

// One tick of the timer: gathers the ids of the watched rows, fetches their tasks together and
// passes the results on. The ticks go on even when nothing is fetched, so polling resumes by
// itself once the page is visible again.
QCoro::Task<> MobileSyncPoller::poll() {
    QPointer<MobileSyncPoller> self(this);
    SyncListPopupController *controller = _page->listController();
    SyncServiceImpl *service = controller ? controller->syncService() : nullptr;
    // _polling is still set while an earlier request waits for its answer, so a slow service does
    // not get overlapping requests.
    if (_polling || !service || !_page->isVisible())
        co_return;
    QStringList ids;
    for (const QPointer<MobileSyncTaskRow> &row : std::as_const(_rows))
        if (row)
            ids << row->task().taskId;
    if (ids.isEmpty())
        co_return;
    // Set before the wait and cleared on both the normal and the failing path; left set, it would
    // end polling for good.
    _polling = true;
    QList<sync::SyncTask> fetched;
    try {
        fetched = co_await service->getTasks(ids);
    } catch (...) {
        // The poller may have been deleted during the wait, so its member is touched only through
        // the guard. The error is passed on after the flag is cleared, and the next tick tries
        // again.
        if (self)
            self->_polling = false;
        throw;
    }
    // From here on members are used directly, which needs the poller to be alive; the local guard
    // lives in the coroutine and can still be tested after the object is gone.
    if (!self)
        co_return;
    _polling = false;
    // The map points into fetched, which must therefore stay unchanged until the loop below is
    // done.
    QHash<QString, const sync::SyncTask *> byId;
    for (const sync::SyncTask &t : std::as_const(fetched))
        byId.insert(t.taskId, &t);
    // A row may stop watching while it takes its state: walk a copy.
    const QList<QPointer<MobileSyncTaskRow>> rows = _rows;
    // A task missing from the answer leaves its row as it is and still watched. The rows are
    // tested again because they may have been deleted during the wait.
    for (const QPointer<MobileSyncTaskRow> &row : rows)
        if (row)
            if (const sync::SyncTask *t = byId.value(row->task().taskId))
                row->takePolled(*t);
}

QString MobileSyncTaskRow::title() const { return SyncListPopupFormat::taskTitle(_task); }

QString MobileSyncTaskRow::kindLine() const {
    // The data type is optional and is added after a dot only when the task has one.
    QString line = SyncListPopupFormat::taskTypeLabel(_task.type);
    if (_task.dataType)
        line += QStringLiteral(" · ") + SyncListPopupFormat::dataTypeLabel(*_task.dataType);
    return line;
}

QString MobileSyncTaskRow::timeLine() const {
    return SyncListPopupFormat::formatTime(_task.createdAt, _task.updatedAt, _task.completedAt, clock()());
}

QStringList MobileSyncTaskRow::chips() const {
    QStringList out;
    // The cast relies on rebuild() putting nothing but MobileSyncChip into _chips.
    for (QWidget *c : _chips)
        out << static_cast<MobileSyncChip *>(c)->name();
    return out;
}

// An index outside the list gives null.
QWidget *MobileSyncTaskRow::chip(int index) const { return index >= 0 && index < _chips.size() ? _chips[index] : nullptr; }

// Reads the text back from the label that rebuild() makes for tasks of a type other than file.
// Without targets, or for a file task, there is no such label and the result is empty.
QString MobileSyncTaskRow::targetCount() const {
    if (auto *t = _content->findChild<MobileKitText *>(QStringLiteral("MobileSyncTargets")))
        return t->text();
    return QString();
}

// Returns the message as the row shows it, or nothing if the row has no error label.
std::optional<QString> MobileSyncTaskRow::error() const {
    if (auto *t = _content->findChild<MobileKitText *>(QStringLiteral("MobileSyncError")))
        return t->text();
    return std::nullopt;
}

std::optional<int> MobileSyncTaskRow::progressShown() const {
    for (QObject *o : _content->children())
        if (auto *bar = dynamic_cast<MobileSyncProgress *>(o))
            return bar->value;
    return std::nullopt;
}

double MobileSyncTaskRow::iconTurn() const { return static_cast<MobileSyncStatusIcon *>(_icon)->turn; }

// Throws away the row's content and builds it again from _task, then emits changed(). It does not
// touch the icon's status, the animation or the polling, which is why callers follow it with
// updatePolling().
void MobileSyncTaskRow::rebuild() {
    auto *column = static_cast<QVBoxLayout *>(_content->layout());
    // takeAt() hands the item over to the caller, who must delete it; the widget in it is not
    // deleted along with it.
    while (QLayoutItem *item = column->takeAt(0)) {
        // Deleted later and not at once, so a widget whose event is still being handled survives
        // until control is back in the event loop.
        if (item->widget())
            item->widget()->deleteLater();
        // The title row is a nested layout. Its label and badge are items of that layout and not
        // of the column, so they have to be removed one level down.
        if (item->layout())
            while (QLayoutItem *inner = item->layout()->takeAt(0)) {
                if (inner->widget())
                    inner->widget()->deleteLater();
                delete inner;
            }
        delete item;
    }
    // The old chips are about to be deleted, so their pointers must not stay in the list.
    _chips.clear();
    // The old bar lives on until its delayed deletion; clearing the pointer now keeps takePolled()
    // from updating it instead of a new one.
    _progressBar = nullptr;
    const MobileKitColors colors = MobileKitColors::of(this);
    // A full reload is marked twice: by the title's colour and by a badge next to it.
    const bool reload = _task.operation == SyncOperation::reload;
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    auto *titleText = mobileSyncText(title(), MobileTextStyle::titleSmall, true,
                                     reload ? MobileKitText::Role::primary : MobileKitText::Role::onSurface, 1,
                                     QStringLiteral("MobileSyncTitle"));
    titleRow->addWidget(titleText, 1);
    if (reload) {
        MobileStatusPill::Settings badge;
        badge.label = QStringLiteral("全量同步");
        auto *pill = new MobileStatusPill(badge);
        pill->setObjectName(QStringLiteral("MobileSyncFullBadge"));
        titleRow->addWidget(pill);
    }
    column->addLayout(titleRow);
    column->addWidget(mobileSyncText(kindLine(), MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant, 1,
                                     QStringLiteral("MobileSyncKind")));
    if (!_task.targetUuids.isEmpty()) {
        if (_task.type == SyncTaskType::file) {
            auto *chips = new TaskFlowBox(6);
            QPointer<MobileSyncTaskRow> self(this);
            // At most three files get a chip; of five targets the last two are not shown.
            for (const QString &uuid : _task.targetUuids.mid(0, 3)) {
                // Without a controller to look up the name, the first 8 characters of the id stand
                // in for it.
                const QString name = _controller ? _controller->getFileName(uuid) : uuid.left(8);
                // The id is captured by value, as the list being walked is a temporary that ends
                // with the loop.
                auto *chip = new MobileSyncChip(name, [self, uuid] {
                    if (self && self->_controller)
                        fireAndForget(showFileInfoDialog(self, self->_controller, uuid));
                });
                chip->setObjectName(QStringLiteral("MobileSyncChip"));
                _chips << chip;
                chips->addItem(chip);
            }
            column->addWidget(chips);
        } else {
            // The count covers all targets, so twelve of them read "12 项".
            column->addWidget(mobileSyncText(QString::number(_task.targetUuids.size()) + QStringLiteral(" 项"),
                                             MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant, 1,
                                             QStringLiteral("MobileSyncTargets")));
        }
    }
    column->addWidget(mobileSyncText(timeLine(), MobileTextStyle::caption, false, MobileKitText::Role::onSurfaceVariant, 1,
                                     QStringLiteral("MobileSyncTime")));
    // An empty message is treated like none, and a long one is limited to two lines.
    if (_task.errorMessage && !_task.errorMessage->isEmpty())
        column->addWidget(mobileSyncText(*_task.errorMessage, MobileTextStyle::bodySmall, false, MobileKitText::Role::error, 2,
                                         QStringLiteral("MobileSyncError")));
    // takePolled() relies on this condition: a bar exists exactly when the task was running above
    // 0 at the last rebuild.
    if (_task.status == SyncTaskStatus::running && _task.progress > 0) {
        auto *bar = new MobileSyncProgress(_task.progress);
        bar->setParent(_content);
        column->addWidget(bar);
        _progressBar = bar;
    }
    Q_UNUSED(colors);
    // Emitted last, when the new content is complete and can be read by the receivers.
    Q_EMIT changed();
}

// Offers what the current status allows: a failed task can be retried or deleted, a pending or
// running one cancelled, a completed or cancelled one deleted. The handlers keep the id and
// guarded pointers, because the row may take another state or vanish while the sheet is open.
QList<MobileActionSheetItem> MobileSyncTaskRow::sheetItems() {
    QPointer<MobileSyncTaskRow> self(this);
    QPointer<SyncListPopupController> controller(_controller);
    const QString id = _task.taskId;
    const QColor error = MobileKitColors::of(this).error;
    QList<MobileActionSheetItem> items;
    const SyncTaskStatus s = _task.status;
    if (s == SyncTaskStatus::failed) {
        MobileActionSheetItem retry;
        retry.icon = QStringLiteral("rotate-cw");
        retry.label = QStringLiteral("重试");
        // Needs only the controller and the id, so it still works if the row is gone by the time
        // of the tap.
        retry.onTap = [controller, id] {
            if (controller)
                fireAndForget(controller->retryTask(id));
        };
        items << retry;
    }
    if (s == SyncTaskStatus::pending || s == SyncTaskStatus::running) {
        MobileActionSheetItem cancel;
        cancel.icon = QStringLiteral("octagon-x");
        cancel.label = QStringLiteral("取消任务");
        cancel.color = error;
        cancel.destructive = true;
        cancel.onTap = [controller, id] {
            if (controller)
                fireAndForget(controller->cancelTask(id));
        };
        items << cancel;
    }
    // A task that is waiting or running has to be cancelled before this item is offered.
    if (s == SyncTaskStatus::failed || s == SyncTaskStatus::completed || s == SyncTaskStatus::cancelled) {
        MobileActionSheetItem remove;
        remove.icon = QStringLiteral("trash-2");
        remove.label = QStringLiteral("删除");
        remove.color = error;
        remove.destructive = true;
        // Put together now, so the question names the operation the task had when the sheet was
        // opened.
        const QString message = QStringLiteral("确定要删除此") + SyncListPopupFormat::operationName(_task.operation) +
                                QStringLiteral("任务吗？");
        remove.onTap = [self, controller, id, message] {
            if (!self)
                return;
            // The lambda captures nothing and gets its values as parameters. Parameters are copied
            // into the coroutine's frame, whereas captures belong to the lambda object, which is
            // destroyed at the end of this statement while the coroutine is still waiting.
            fireAndForget([](QPointer<MobileSyncTaskRow> row, QPointer<SyncListPopupController> owner, QString taskId,
                             QString text) -> QCoro::Task<> {
                // While the question is open both the row and the controller may disappear.
                // Without the controller nothing is deleted; without the row the deletion goes on
                // with a null window.
                const bool yes = co_await confirm()(row, QStringLiteral("确认删除"), text);
                // A refused delete shows as a toast and leaves the list as it is.
                if (yes && owner)
                    co_await owner->deleteTask(taskId, row ? row->window() : nullptr);
            }(self, controller, id, message));
        };
        items << remove;
    }
    return items;
}

// Shows the details of one target file and finishes when the dialog is closed. If the controller
// is missing or does not know the file, no dialog appears.
QCoro::Task<> MobileSyncTaskRow::showFileInfoDialog(QWidget *context, SyncListPopupController *controller, QString uuid) {
    if (!controller)
        co_return;
    const std::optional<ZorvFileInfo> info = controller->getFileInfo(uuid);
    if (!info)
        co_return;
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    QPointer<QWidget> where(context);
    // Captures by reference, which holds only because each call to it comes before the first wait.
    auto addRow = [&](const QString &label, const QString &value, bool copy) {
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        auto *l = new MobileKitText(label, MobileTextStyle::bodySmall, true, MobileKitText::Role::onSurfaceVariant, 1);
        l->setFixedWidth(70);
        row->addWidget(l, 0, Qt::AlignTop);
        row->addWidget(new MobileKitText(QStringLiteral(": "), MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant, 1),
                       0, Qt::AlignTop);
        auto *v = new MobileKitText(value, MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurface, 3);
        // The label is part of the object name, so the value of each line can be found on its own.
        v->setObjectName(QStringLiteral("MobileSyncInfo_") + label);
        row->addWidget(v, 1);
        if (copy) {
            // Unlike addRow itself, this handler runs later, so it takes its own copies of the
            // text and of the guarded widget for the toast.
            DesktopButton *b = settingsIconButton(QStringLiteral("copy"), QStringLiteral("复制"), [where, value] {
                if (QClipboard *clipboard = QGuiApplication::clipboard())
                    clipboard->setText(value);
                SettingsToast::show(where, QStringLiteral("已复制到剪贴板"));
            });
            b->setObjectName(QStringLiteral("MobileSyncInfoCopy"));
            row->addWidget(b, 0, Qt::AlignTop);
        }
        column->addLayout(row);
    };
    addRow(QStringLiteral("文件名"), info->name.value_or(QStringLiteral("未知")), false);
    addRow(QStringLiteral("文件大小"), SyncListPopupFormat::sizeLabel(info->size), false);
    // Path, type and storage place are optional and get a line only when known, whereas a missing
    // name is shown as "未知".
    if (info->path)
        addRow(QStringLiteral("路径"), *info->path, true);
    if (info->mimeType)
        addRow(QStringLiteral("类型"), *info->mimeType, false);
    if (info->storageType)
        addRow(QStringLiteral("存储位置"), *info->storageType, false);
    // Created without a handler, since the handler needs the card and the card needs the button;
    // it is set below, once both exist.
    DesktopButton *close = settingsButton({.kind = SettingsButtonKind::text, .label = QStringLiteral("关闭")}, {});
    auto *card = new MobileAlertCard(QStringLiteral("文件信息"), content, {close});
    card->setObjectName(QStringLiteral("MobileSyncFileInfo"));
    QPointer<QWidget> guard(card);
    close->setOnPressed([guard] {
        if (guard)
            closeDesktopDialog(guard, QVariant());
    });
    // The coroutine stays suspended here until the dialog ends, and uses none of its widgets
    // afterwards.
    co_await MobileDialog::showCard(context, card);
}

void MobileSyncTaskRow::paintEvent(QPaintEvent *) {
    const MobileKitColors colors = MobileKitColors::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(path, MobileKitColors::at(colors.surface, 96));
    p.setPen(colors.outlineVariant);
    p.drawPath(path);
}

// ---- page

MobileSyncListPage::MobileSyncListPage(SyncListPopupController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    // The constructor builds all parts the page can show, once; which of them are visible is left
    // to build().
    setObjectName(QStringLiteral("MobileSyncListPage"));
    // Must exist before the first row, because syncRows() hands it to each new one.
    _poller = new MobileSyncPoller(this);
    QPointer<MobileSyncListPage> self(this);
    QPointer<SyncListPopupController> guard(controller);

    DesktopButton *more = settingsIconButton(QStringLiteral("ellipsis-vertical"), QStringLiteral("更多"), [self] {
        if (self)
            MobileSyncTaskRow::sheetOpener()(self, QStringLiteral("同步队列"), self->globalSheetItems());
    });
    more->setObjectName(QStringLiteral("MobileSyncListMore"));
    _more = more;

    auto *body = new QWidget;
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    // The filter chips, scrolling sideways.
    auto *chipsRow = new QWidget;
    auto *chipsLayout = new QHBoxLayout(chipsRow);
    chipsLayout->setContentsMargins(12, 8, 12, 8);
    chipsLayout->setSpacing(8);
    // The chips appear in this order, and the label is also the key by which chip() finds them.
    const std::pair<const char16_t *, SyncTaskFilter> filters[] = {{u"全部", SyncTaskFilter::all},
                                                                   {u"等待中", SyncTaskFilter::pending},
                                                                   {u"执行中", SyncTaskFilter::running},
                                                                   {u"失败", SyncTaskFilter::failed},
                                                                   {u"已完成", SyncTaskFilter::completed}};
    for (const auto &[label, value] : filters) {
        const SyncTaskFilter v = value;
        DesktopButton *chip = settingsButton({.kind = SettingsButtonKind::outlined, .label = QString::fromUtf16(label),
                                              .compact = true, .radius = 16},
                                             [guard, v] {
                                                 if (guard)
                                                     guard->setFilter(v);
                                             });
        chip->setObjectName(QStringLiteral("MobileSyncFilter"));
        chip->setFixedHeight(32);
        // build() compares this value with the controller's filter to find the selected chip.
        chip->setProperty("filter", int(v));
        _chips.insert(QString::fromUtf16(label), chip);
        chipsLayout->addWidget(chip);
    }
    chipsLayout->addStretch(1);
    auto *chipsScroll = mobileSpaceScrollArea(chipsRow);
    chipsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Left at its own width, the row can be wider than the screen and scroll sideways. The scroll
    // area then does not size it, hence the adjustSize() below.
    chipsScroll->setWidgetResizable(false);
    // 32 for the chips plus the margins of 8 above and below.
    chipsScroll->setFixedHeight(48);
    chipsRow->adjustSize();
    _filterBar = chipsScroll;
    bodyColumn->addWidget(chipsScroll);

    _message = new MobileKitText(QString(), MobileTextStyle::bodyMedium, false, MobileKitText::Role::onSurfaceVariant, 0);
    _message->setObjectName(QStringLiteral("MobileSyncMessage"));
    _message->setAlignment(Qt::AlignHCenter);
    _list = new QWidget;
    _listColumn = new QVBoxLayout(_list);
    _listColumn->setContentsMargins(10, 4, 10, 24);
    _listColumn->setSpacing(8);
    // Keeps a short list at the top. syncRows() inserts the rows in front of this stretch.
    _listColumn->addStretch(1);
    _scroll = mobileSpaceScrollArea(_list);
    _pull = new MobileTouchScroll(_scroll);
    // Pulling down waits for the controller's refresh to finish. The captured self is read only
    // before the wait; after it the coroutine depends on nothing but its local pointer.
    _pull->setRefreshHandler([self]() -> QCoro::Task<> {
        QPointer<SyncListPopupController> owner = self ? self->listController() : nullptr;
        if (owner)
            co_await owner->refresh();
    });
    MobileEmptyState::Settings notice;
    notice.icon = QStringLiteral("cloud-off");
    notice.title = QStringLiteral("未配置同步服务");
    notice.message = QStringLiteral("请在工作空间中配置同步服务后使用");
    _notice = new MobileEmptyState(notice);
    _notice->setObjectName(QStringLiteral("MobileSyncNoServer"));
    auto *messageHost = new QWidget;
    auto *messageColumn = new QVBoxLayout(messageHost);
    messageColumn->setContentsMargins(16, 16, 16, 16);
    // With 1 part of the spare height above and 2 below, the message sits somewhat over the
    // middle.
    messageColumn->addStretch(1);
    messageColumn->addWidget(_notice);
    messageColumn->addWidget(_message);
    messageColumn->addStretch(2);
    _bodyHost = messageHost;
    // Message area and list have the same stretch, but build() shows just one of them at a time,
    // so the visible one gets all the room.
    bodyColumn->addWidget(messageHost, 1);
    bodyColumn->addWidget(_scroll, 1);

    _footer = new QWidget;
    auto *footerRow = new QHBoxLayout(_footer);
    footerRow->setContentsMargins(12, 8, 12, 12);
    footerRow->setSpacing(12);
    DesktopButton *syncNow = settingsButton(
        {.kind = SettingsButtonKind::filled, .icon = QStringLiteral("cloud-upload"), .label = QStringLiteral("立即同步")}, [guard] {
            if (guard)
                fireAndForget(guard->syncNow());
        });
    DesktopButton *reload = settingsButton(
        {.kind = SettingsButtonKind::outlined, .icon = QStringLiteral("cloud-download"), .label = QStringLiteral("重新下载")},
        [guard] {
            if (guard)
                fireAndForget(guard->reloadAllData());
        });
    for (DesktopButton *b : {syncNow, reload}) {
        // footerButton() looks a button up by its label, which works because the label is also its
        // object name.
        b->setObjectName(b->settings().label);
        b->setFixedHeight(44);
        footerRow->addWidget(b, 1);
    }

    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(mobileSpacePageFrame(this, QStringLiteral("同步队列"), body, {more}, {}, _footer));
}

// The page needs the controller in its constructor, so that is created first and then made a child
// of the page, which deletes it in the end.
QWidget *MobileSyncListPage::buildRoute(QWidget *, const RouteState &) {
    auto *controller = new SyncListPopupController;
    auto *page = new MobileSyncListPage(controller);
    controller->setParent(page);
    return page;
}

// Gives null if the page has no controller or one of another type, so callers test the result.
SyncListPopupController *MobileSyncListPage::listController() const {
    return qobject_cast<SyncListPopupController *>(controller());
}

QString MobileSyncListPage::emptyHint() const {
    const SyncListPopupController *c = listController();
    return c ? SyncListPopupFormat::emptyText(int(c->filter())) : QString();
}

QList<MobileSyncTaskRow *> MobileSyncListPage::rows() const {
    QList<MobileSyncTaskRow *> out;
    // The stretch is an item without a widget; the cast turns its null into null and the loop
    // skips it.
    for (int i = 0; i < _listColumn->count(); ++i)
        if (auto *r = qobject_cast<MobileSyncTaskRow *>(_listColumn->itemAt(i)->widget()))
            out << r;
    return out;
}

// An unknown label gives null.
QWidget *MobileSyncListPage::chip(const QString &label) const { return _chips.value(label); }

DesktopButton *MobileSyncListPage::footerButton(const QString &label) const {
    return _footer->findChild<DesktopButton *>(label);
}

// Items that concern the whole queue. As with a row's items, the handlers hold guarded pointers
// and do nothing once the controller is gone.
QList<MobileActionSheetItem> MobileSyncListPage::globalSheetItems() {
    QPointer<MobileSyncListPage> self(this);
    QPointer<SyncListPopupController> controller(listController());
    QList<MobileActionSheetItem> items;
    MobileActionSheetItem refresh;
    refresh.icon = QStringLiteral("refresh-cw");
    refresh.label = QStringLiteral("刷新");
    refresh.onTap = [controller] {
        if (controller)
            fireAndForget(controller->refresh());
    };
    items << refresh;
    MobileActionSheetItem clear;
    clear.icon = QStringLiteral("trash-2");
    clear.label = QStringLiteral("清空已完成");
    clear.color = MobileKitColors::of(this).error;
    clear.destructive = true;
    clear.onTap = [self, controller] {
        // Values go in as parameters and not as captures, so they live in the coroutine's frame
        // for as long as the dialog is open.
        fireAndForget([](QPointer<MobileSyncListPage> page, QPointer<SyncListPopupController> owner) -> QCoro::Task<> {
            const bool yes = co_await MobileSyncTaskRow::confirm()(page, QStringLiteral("确认删除"),
                                                                   QStringLiteral("确定要删除所有已结束的定时同步任务和其他已完成的任务吗？"));
            if (yes && owner)
                co_await owner->deleteCompletedTasks();
        }(self, controller));
    };
    items << clear;
    return items;
}

// Matches the rows to the controller's tasks: a known id keeps its row, a new one gets a row, and
// the rest go. From A, B, C to the list C, D, row C is reused, D is created, and A and B are
// removed. The controller must not be null, which build() checks before calling.
void MobileSyncListPage::syncRows() {
    SyncListPopupController *c = listController();
    QHash<QString, MobileSyncTaskRow *> kept;
    QList<MobileSyncTaskRow *> order;
    for (const sync::SyncTask &task : c->tasks()) {
        // take() removes the entry from _rows, so what is left after the loop is exactly the rows
        // whose task is no longer listed.
        MobileSyncTaskRow *row = _rows.take(task.taskId);
        if (row)
            row->setTask(task);
        else
            row = new MobileSyncTaskRow(task, c, _poller);
        kept.insert(task.taskId, row);
        order << row;
    }
    // Out of the layout at once but deleted later; the row's destructor then takes it off the
    // poller.
    for (MobileSyncTaskRow *gone : std::as_const(_rows)) {
        _listColumn->removeWidget(gone);
        gone->deleteLater();
    }
    _rows = kept;
    // Rows in list order, the stretch last.
    for (int i = 0; i < order.size(); ++i) {
        // Taking the row out first keeps the index exact: with A, B shown and B, A wanted, B goes
        // to 0 and then A to 1. For a new row the removal does nothing.
        _listColumn->removeWidget(order[i]);
        _listColumn->insertWidget(i, order[i]);
    }
}

// Brings the page in line with the controller's state and can run any number of times, as it only
// changes parts made by the constructor, apart from the rows.
void MobileSyncListPage::build() {
    SyncListPopupController *c = listController();
    if (!c)
        return;
    const bool server = c->hasSyncServer();
    // Without a sync server there is nothing to filter, refresh or start, so menu, chips and
    // footer are hidden.
    _more->setVisible(server);
    _filterBar->setVisible(server);
    _footer->setVisible(server);
    for (QWidget *chip : std::as_const(_chips)) {
        auto *b = static_cast<DesktopButton *>(chip);
        const bool selected = chip->property("filter").toInt() == int(c->filter());
        // The style is built later from the captured flag, so each chip needs a new builder on
        // each run, including the one that has just lost the selection.
        b->setStyleBuilder([selected](const DesktopTheme &t) {
            return settingsButtonStyle(t, selected ? SettingsButtonKind::filled : SettingsButtonKind::outlined, true, 16);
        });
        b->setProperty("selected", selected);
    }
    // The order sets the priority: a missing server hides everything else, and while loading the
    // tasks already present are not shown.
    if (!server) {
        _state = QStringLiteral("notice");
    } else if (c->isLoading()) {
        _state = QStringLiteral("loading");
        _message->setText(QStringLiteral("加载中..."));
    } else if (c->tasks().isEmpty()) {
        _state = QStringLiteral("empty");
        _message->setText(emptyHint());
    } else {
        _state = QStringLiteral("list");
    }
    const bool list = _state == u"list";
    _notice->setVisible(_state == u"notice");
    _message->setVisible(_state == u"loading" || _state == u"empty");
    _bodyHost->setVisible(!list);
    _scroll->setVisible(list);
    // An empty list also goes through syncRows(), which removes the rows left from before and ends
    // their polling. While loading, the hidden rows are kept so that they can be reused when the
    // tasks arrive.
    if (list || _state == u"empty")
        syncRows();
}

void installMobileSyncListRoutes() {
    Routes::setBuilder(QStringLiteral("/mobile/sync/list"), &MobileSyncListPage::buildRoute);
}

void registerMobileSyncListComponents() {
    ScreenshotRegistry::registerComponent(QStringLiteral("mobile_sync_list"),
                                          {QStringLiteral("手机同步队列"), 390, 844, [](QWidget *context) {
                                               // Builds the page the same way as the route does.
                                               // buildRoute() uses neither of its arguments, so a
                                               // default RouteState will do.
                                               return MobileSyncListPage::buildRoute(context, RouteState());
                                           }});
}

} // namespace zorv
