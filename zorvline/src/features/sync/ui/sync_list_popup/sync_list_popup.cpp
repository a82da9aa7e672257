/*
 * Draws the popup that lists a space's sync tasks and lets the user filter, retry, delete, refresh
 * and start them. SyncListPopup::show creates a controller and a view inside a drop menu; the
 * view's constructor lays out the fixed frame, and build() fills the chips and the body from the
 * controller's state. User actions go back to the controller as coroutines started with
 * fireAndForget, so handlers hold guarded pointers to objects that may be gone when they run. The
 * body is a lazy list whose running rows ask the sync service for their own progress, apart from
 * build(). SyncListPopupFormat turns tasks, times and sizes into the texts shown.
 */
#include "features/sync/ui/sync_list_popup/sync_list_popup.h"
#include "moc_sync_list_popup.cpp"
#include "kit/theme/text_scale.h"

#include "features/sync/service/sync_service.h"
#include "kit/theme/desktop_theme_context.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_popup_panel.h"
#include "kit/desktop/desktop_text.h"
#include "kit/icons/lucide_icon.h"
#include "parts/nav/desktop_menu_bar.h"
#include "kit/slots/desktop_shell_slots.h"
#include "shell/status_bar/global_status_bar.h"
#include "shell/status_bar/global_status_bar_controller.h"
#include "features/sync/ui/sync_list_popup/sync_list_popup_controller.h"
#include "zorv_ui/drop_menu.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace zorv {

// ---- texts

QString SyncListPopupFormat::operationName(SyncOperation operation) {
    // The bare operation word, used for the question asked before a failed task is deleted. The
    // switch has no default, so a value outside the enum reaches the empty string at the end.
    switch (operation) {
    case SyncOperation::upload: return QStringLiteral("上传");
    case SyncOperation::download: return QStringLiteral("下载");
    case SyncOperation::sync: return QStringLiteral("同步");
    case SyncOperation::syncImport: return QStringLiteral("导入");
    case SyncOperation::syncTimer: return QStringLiteral("定时同步");
    case SyncOperation::reload: return QStringLiteral("重载");
    case SyncOperation::uploadCached: return QStringLiteral("上传缓存");
    }
    return {};
}

QString SyncListPopupFormat::dataTypeLabel(sync::DataType type) {
    using sync::DataType;
    switch (type) {
    case DataType::file: return QStringLiteral("文件");
    case DataType::link: return QStringLiteral("链接");
    case DataType::linkSet: return QStringLiteral("链接集");
    case DataType::docRepository: return QStringLiteral("文档仓库");
    case DataType::docGroup: return QStringLiteral("文档分组");
    case DataType::docNode: return QStringLiteral("文档节点");
    case DataType::docNodeContent: return QStringLiteral("文档内容");
    case DataType::task: return QStringLiteral("任务");
    case DataType::note: return QStringLiteral("笔记");
    case DataType::tag: return QStringLiteral("标签");
    case DataType::attachment: return QStringLiteral("附件");
    case DataType::comment: return QStringLiteral("评论");
    case DataType::user: return QStringLiteral("用户");
    case DataType::space: return QStringLiteral("空间");
    case DataType::other: return QStringLiteral("其他");
    }
    return {};
}

QString SyncListPopupFormat::taskTypeLabel(SyncTaskType type) {
    switch (type) {
    case SyncTaskType::data: return QStringLiteral("数据");
    case SyncTaskType::file: return QStringLiteral("文件");
    case SyncTaskType::message: return QStringLiteral("消息");
    }
    return {};
}

// The noun that taskTitle puts after its verb. Only a data task looks at dataType, and without one
// it falls back to the general word; file and message tasks ignore dataType even when it is set.
QString SyncListPopupFormat::typeLabel(const sync::SyncTask &task) {
    switch (task.type) {
    case SyncTaskType::message: return QStringLiteral("消息");
    case SyncTaskType::file: return QStringLiteral("文件");
    case SyncTaskType::data: return task.dataType ? dataTypeLabel(*task.dataType) : QStringLiteral("数据");
    }
    return {};
}

// The first four operations join a verb to typeLabel: an upload of a note gives "上传笔记", an upload
// of data without a dataType gives "上传数据". The last three concern data as a whole, so they have
// fixed titles that ignore the task's type.
QString SyncListPopupFormat::taskTitle(const sync::SyncTask &task) {
    switch (task.operation) {
    case SyncOperation::upload: return QStringLiteral("上传") + typeLabel(task);
    case SyncOperation::download: return QStringLiteral("下载") + typeLabel(task);
    case SyncOperation::sync: return QStringLiteral("同步") + typeLabel(task);
    case SyncOperation::syncImport: return QStringLiteral("同步导入的") + typeLabel(task);
    case SyncOperation::syncTimer: return QStringLiteral("定时同步数据");
    case SyncOperation::reload: return QStringLiteral("重新加载数据");
    case SyncOperation::uploadCached: return QStringLiteral("上传缓存数据");
    }
    return {};
}

// Each step divides whole numbers, so the age is rounded down: 119 seconds is "1分钟前" and 86399
// seconds is "23小时前". A negative age would be printed with its sign, which is why formatTime
// clamps it first.
QString SyncListPopupFormat::relativeTime(qint64 seconds) {
    if (seconds < 60)
        return QString::number(seconds) + QStringLiteral("秒前");
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral("分钟前");
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return QString::number(hours) + QStringLiteral("小时前");
    const qint64 days = hours / 24;
    // A month counts as 30 days and there is no unit above it: 59 days is "1个月前", 60 days is
    // "2个月前" and 400 days is "13个月前".
    if (days >= 30)
        return QString::number(days / 30) + QStringLiteral("个月前");
    return QString::number(days) + QStringLiteral("天前");
}

// Names the day as closely as it can without being ambiguous. A task made on Monday at 09:05 and
// shown on Thursday is 3 days old and reads "周一 09:05"; shown a week later it reads as month/day
// and time.
QString SyncListPopupFormat::absoluteTime(const QDateTime &createdAt, const QDateTime &now) {
    const QDateTime created = createdAt.toLocalTime();
    const QString clock = created.toString(QStringLiteral("HH:mm"));
    // Whole local calendar days: a task made before last midnight is not "今天".
    const qint64 days = created.date().daysTo(now.toLocalTime().date());
    if (days == 0)
        return QStringLiteral("今天 ") + clock;
    if (days == 1)
        return QStringLiteral("昨天 ") + clock;
    // From the seventh day on, a weekday name could mean this week or last, so the date is written
    // instead. A negative count, a creation day later than today by the local clock, takes the
    // same form.
    if (days > 6 || days < 0)
        return QStringLiteral("%1/%2 ").arg(created.date().month()).arg(created.date().day()) + clock;
    static const QString weekdays[] = {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"), QStringLiteral("四"),
                                       QStringLiteral("五"), QStringLiteral("六"), QStringLiteral("日")};
    // Here the count of days is 2 to 6, so the date is valid and dayOfWeek() is 1 for Monday to 7
    // for Sunday; subtracting 1 gives the index into the table.
    return QStringLiteral("周") + weekdays[created.date().dayOfWeek() - 1] + u' ' + clock;
}

// Joins the age of the last change to the creation time. A task completed 90 seconds ago and
// created today at 14:20 reads "完成于 1分钟前 · 创建于 今天 14:20". The caller passes now, so both halves
// are measured from the same moment.
QString SyncListPopupFormat::formatTime(const QDateTime &createdAt, const QDateTime &updatedAt,
                                        const std::optional<QDateTime> &completedAt, const QDateTime &now) {
    const QDateTime from = completedAt ? *completedAt : updatedAt;
    const QString prefix = completedAt ? QStringLiteral("完成于") : QStringLiteral("更新于");
    // A time stamp ahead of the local clock gives a negative difference; it is shown as 0 seconds.
    const qint64 seconds = std::max<qint64>(0, from.secsTo(now));
    return prefix + u' ' + relativeTime(seconds) + QStringLiteral(" · 创建于 ") + absoluteTime(createdAt, now);
}

// Units are powers of 1024 and only whole bytes are printed without a decimal: 1023 gives "1023 B"
// and 1536 gives "1.5 KB". An unknown size is not the same as zero, which gives "0 B".
QString SyncListPopupFormat::sizeLabel(std::optional<std::int64_t> bytes) {
    if (!bytes)
        return QStringLiteral("未知");
    const double b = double(*bytes);
    // The limits are tested on the integer rather than on the rounded text, so a value just under
    // a limit keeps the smaller unit: 1048575 gives "1024.0 KB".
    if (*bytes < 1024)
        return QString::number(*bytes) + QStringLiteral(" B");
    if (*bytes < 1048576)
        return QString::number(b / 1024, 'f', 1) + QStringLiteral(" KB");
    if (*bytes >= 1073741824)
        return QString::number(b / 1073741824, 'f', 1) + QStringLiteral(" GB");
    return QString::number(b / 1048576, 'f', 1) + QStringLiteral(" MB");
}

// Takes the filter as an int and casts it back to the enum. A number that is no filter gives an
// empty text.
QString SyncListPopupFormat::emptyText(int filter) {
    switch (SyncTaskFilter(filter)) {
    case SyncTaskFilter::all: return QStringLiteral("暂无同步任务");
    case SyncTaskFilter::pending: return QStringLiteral("暂无等待中的任务");
    case SyncTaskFilter::running: return QStringLiteral("暂无执行中的任务");
    case SyncTaskFilter::failed: return QStringLiteral("没有失败的任务");
    case SyncTaskFilter::completed: return QStringLiteral("暂无已完成的任务");
    }
    return {};
}

namespace {

DesktopTextStyle syncTextStyle(double size, int weight, QColor color) {
    DesktopTextStyle s;
    s.size = size;
    s.weight = weight;
    s.color = color;
    return s;
}

// The common text label of the popup. The colour comes as a function of the theme and is evaluated
// inside the style callback, not here, so callers don't fix a colour when they build the label.
DesktopText *syncText(const QString &text, std::function<QColor(const DesktopTheme &)> color, double size, int weight = 400,
                      int maxLines = 1) {
    return new DesktopText(text, [color, size, weight](const DesktopTheme &t) { return syncTextStyle(size, weight, color(t)); },
                           maxLines);
}

// Lets the caller name a palette entry by pointer to member, for colours that are read straight
// from the palette.
QColor syncPaletteColor(const DesktopTheme &t, ArgbColor DesktopThemePalette::*member) {
    return QColor::fromRgba((DesktopLayoutTokens::palette(t).*member).toArgb32());
}

// A plain box with an optional one-pixel line along its top or bottom edge. The lines are painted
// inside the widget's own rectangle, so the layout margins of whatever it holds must leave them
// room. The colour is read at each paint and therefore follows the current theme.
class SyncLinedBox : public QWidget {
public:
    SyncLinedBox(bool top, bool bottom) : _top(top), _bottom(bottom) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        const QColor line = DesktopLayoutTokens::neutralLineColor(currentDesktopTheme());
        if (_top)
            p.fillRect(QRect(0, 0, width(), 1), line);
        if (_bottom)
            p.fillRect(QRect(0, height() - 1, width(), 1), line);
    }

private:
    bool _top, _bottom;
};

// A filter button whose selected state is fixed when it is made. To move the selection, build()
// throws the chips away and makes new ones.
class SyncFilterChip : public QWidget {
public:
    SyncFilterChip(const QString &label, bool selected, std::function<void()> onTap)
        : _selected(selected), _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("SyncFilterChip"));
        // Label and state are also published as dynamic properties, so they can be read from the
        // widget without knowing this local class.
        setProperty("chipLabel", label);
        setProperty("chipSelected", selected);
        setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 6, 12, 6);
        row->addWidget(new DesktopText(label, [selected](const DesktopTheme &t) {
            return syncTextStyle(12, selected ? 700 : 500,
                                 selected ? DesktopLayoutTokens::primaryStrongColor(t) : DesktopLayoutTokens::neutralMutedColor(t));
        }));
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
        p.setPen(QPen(_selected ? colorAtAlpha(DesktopLayoutTokens::primaryColor(t), 0.52) : DesktopLayoutTokens::neutralLineColor(t), 1));
        p.setBrush(_selected ? DesktopLayoutTokens::primarySoft(t) : QColor(Qt::transparent));
        // The outline is one pixel wide and centred on its path; moving the path in by half a
        // pixel puts it on whole pixels and keeps it from being clipped at the widget's edge.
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

// The status glyph; the running one turns once a second.
QWidget *syncStatusIcon(SyncTaskStatus status) {
    // The colours are taken from the theme in force at this moment and handed over as values, so
    // the caller gets new ones by asking for a new icon. An unknown status gives an empty widget,
    // not null, because rebuild() names the result and adds it to a layout without a test.
    const DesktopTheme &t = currentDesktopTheme();
    switch (status) {
    case SyncTaskStatus::pending: return new LucideIcon(QStringLiteral("clock"), 20, DesktopLayoutTokens::neutralFaintColor(t));
    case SyncTaskStatus::running: return new RotatingSyncIcon(QStringLiteral("refresh-cw"), DesktopLayoutTokens::primaryColor(t), 20, 0);
    case SyncTaskStatus::completed: return new LucideIcon(QStringLiteral("circle-check"), 20, DesktopLayoutTokens::primaryStrongColor(t));
    case SyncTaskStatus::failed: return new LucideIcon(QStringLiteral("circle-x"), 20, t.error);
    case SyncTaskStatus::cancelled: return new LucideIcon(QStringLiteral("circle-minus"), 20, DesktopLayoutTokens::neutralMutedColor(t));
    }
    return new QWidget;
}

// One line of the file dialog: label, colon, value and, on request, a copy button. The value takes
// the remaining width and may wrap up to maxLines.
QWidget *syncInfoRow(const QString &label, const QString &value, int maxLines = 1, bool copy = false) {
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("SyncFileInfoRow"));
    row->setProperty("infoLabel", label);
    row->setProperty("infoValue", value);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    auto *l = syncText(label, [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralMutedColor(t); }, 13);
    // The same label width in every row puts the colons and values of the dialog under one
    // another.
    l->setFixedWidth(70);
    h->addWidget(l, 0, Qt::AlignTop);
    h->addWidget(syncText(QStringLiteral(": "), [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralFaintColor(t); }, 13), 0,
                 Qt::AlignTop);
    h->addWidget(syncText(value, [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralTextColor(t); }, 13, 400, maxLines), 1);
    if (copy) {
        DesktopButton::Settings b;
        b.icon = QStringLiteral("copy");
        b.iconSize = 16;
        b.tooltip = QStringLiteral("复制");
        b.style = [](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t); };
        auto *button = new DesktopButton(b);
        // The handler needs a pointer to the button, so it is set after the button exists. The
        // value is captured by copy; the text is put on the clipboard even if the button has gone,
        // and only the toast needs it.
        QPointer<DesktopButton> pb(button);
        button->setOnPressed([value, pb] {
            QApplication::clipboard()->setText(value);
            if (pb)
                showShellToast(pb, QStringLiteral("已复制到剪贴板"));
        });
        h->addWidget(button, 0, Qt::AlignTop);
    }
    return row;
}

// The record is taken by value because a coroutine can outlive the call that started it;
// SyncFileChip passes a local that ends with its mouse handler. The builder keeps its own copy for
// the same reason. Name and size are always shown, with "未知" when absent, while the other rows
// appear only when their value is set.
QCoro::Task<> showSyncFileInfoDialog(QWidget *context, ZorvFileInfo info) {
    std::function<QWidget *()> builder = [info]() -> QWidget * {
        auto *content = new QWidget;
        auto *col = new QVBoxLayout(content);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(8);
        col->addWidget(syncInfoRow(QStringLiteral("文件名"), info.name.value_or(QStringLiteral("未知"))));
        col->addWidget(syncInfoRow(QStringLiteral("文件大小"), SyncListPopupFormat::sizeLabel(info.size)));
        if (info.path)
            col->addWidget(syncInfoRow(QStringLiteral("路径"), *info.path, 3, true));
        if (info.mimeType)
            col->addWidget(syncInfoRow(QStringLiteral("类型"), *info.mimeType));
        if (info.storageType)
            col->addWidget(syncInfoRow(QStringLiteral("存储位置"), *info.storageType));
        DesktopDialogFrameSettings s;
        s.title = QStringLiteral("文件信息");
        s.icon = QStringLiteral("file");
        s.width = 450;
        s.content = content;
        DesktopButton::Settings close;
        close.label = QStringLiteral("关闭");
        close.style = [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryButtonStyle(t); };
        auto *closeButton = new DesktopButton(close);
        s.actions = {closeButton};
        auto *frame = new DesktopDialogFrame(s);
        frame->setObjectName(QStringLiteral("SyncFileInfoDialog"));
        // The button has to exist before the frame that lists it among its actions, and its
        // handler needs that frame, so the handler is connected last.
        closeButton->setOnPressed([frame] { closeDesktopDialog(frame); });
        return frame;
    };
    co_await showDesktopDialog(context, builder);
}

// One target of a file task, shown by name. The name is looked up once here, but the full record
// only at the tap, so the dialog shows what the controller holds at that time.
class SyncFileChip : public QWidget {
public:
    SyncFileChip(SyncListPopupController *controller, const QString &uuid) : _controller(controller), _uuid(uuid) {
        setObjectName(QStringLiteral("SyncFileChip"));
        // The controller must not be null here, unlike in the mouse handler, which tests the
        // guarded pointer.
        const QString name = controller->getFileName(uuid);
        setProperty("fileName", name);
        setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(6, 2, 6, 2);
        row->setSpacing(4);
        const QColor strong = DesktopLayoutTokens::primaryStrongColor(currentDesktopTheme());
        row->addWidget(new LucideIcon(QStringLiteral("file"), 16, strong));
        row->addWidget(syncText(name, [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryStrongColor(t); }, 11));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(DesktopLayoutTokens::primarySoft(currentDesktopTheme(), 0.1));
        p.drawRoundedRect(rect(), 4, 4);
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() != Qt::LeftButton || !_controller)
            return;
        // Without a cached record the tap does nothing.
        if (const auto info = _controller->getFileInfo(_uuid))
            fireAndForget(showSyncFileInfoDialog(this, *info));
    }

private:
    QPointer<SyncListPopupController> _controller;
    QString _uuid;
};

// One task: status, title, kind, targets, time, error, progress and actions. A running
// task is polled every 500 ms until it is no longer running.
class SyncTaskItem : public SyncLinedBox {
public:
    SyncTaskItem(SyncListPopupController *controller, const sync::SyncTask &task, std::function<void()> onRetry,
                 std::function<void()> onDelete)
        : SyncLinedBox(false, true), _controller(controller), _task(task), _onRetry(std::move(onRetry)),
          _onDelete(std::move(onDelete)), _service(controller->syncService()) {
        // The task is copied into the row and then kept up to date by poll(). The base class is
        // asked for a bottom line only, which separates the row from the next one.
        setObjectName(QStringLiteral("SyncTaskItem"));
        setProperty("taskId", task.taskId);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 12, 16, 12); // the 28 px icon slot keeps the icon 16 in
        row->setSpacing(8);
        // rebuild() fetches the row's layout back through layout(), so the layout must be in place
        // before this call.
        rebuild();
        // Decided once, from the status at construction. A row made for a pending task does not
        // poll; when that task starts, its status changes the key in build() and a new row is
        // made, which does.
        if (_task.status == SyncTaskStatus::running) {
            _timer.setInterval(500);
            // Each tick starts a coroutine that holds only a guarded pointer, so a request still
            // under way does not keep the row alive or rely on it.
            QObject::connect(&_timer, &QTimer::timeout, this, [this] { fireAndForget(poll(QPointer<SyncTaskItem>(this))); });
            _timer.start();
        }
    }
    const sync::SyncTask &task() const { return _task; }

private:
    // Static, so that no raw this is carried across the wait. The row can be deleted while the
    // service answers, which is why self is tested both before and after co_await.
    static QCoro::Task<> poll(QPointer<SyncTaskItem> self) {
        if (!self || !self->_service)
            co_return;
        const std::optional<sync::SyncTask> fresh = co_await self->_service->getTask(self->_task.taskId);
        // No answer leaves the row as it is; the timer goes on and the next tick asks again.
        if (!self || !fresh)
            co_return;
        // Progress, status and error are compared so that an unchanged task does not have its
        // widgets remade twice a second. The relative time is therefore not renewed by such a poll
        // either.
        if (fresh->status == self->_task.status && fresh->progress == self->_task.progress &&
            fresh->errorMessage == self->_task.errorMessage)
            co_return;
        self->_task = *fresh;
        self->rebuild();
        // The constructor is the only place that starts the timer, so a row that has left the
        // running state stays with what it shows now until build() replaces it.
        if (self->_task.status != SyncTaskStatus::running)
            self->_timer.stop();
    }

    // Empties the row and fills it again from _task; used for the first build and after each
    // change found by poll(). Nothing is kept from the old widgets, so state that must survive
    // belongs in the fields.
    void rebuild() {
        auto *row = static_cast<QHBoxLayout *>(layout());
        // takeAt() gives up the layout item but not its widget, which stays a child of the row
        // until deleteLater() takes effect in the event loop. The row directly holds only widgets:
        // the icon slot, the text column and the buttons. The nested layouts belong to the text
        // column and go with it.
        while (QLayoutItem *item = row->takeAt(0)) {
            if (item->widget())
                item->widget()->deleteLater();
            delete item->layout();
            delete item;
        }
        const sync::SyncTask &task = _task;
        auto *icon = syncStatusIcon(task.status);
        icon->setObjectName(QStringLiteral("SyncTaskStatusIcon"));
        // One slot for every status: the turning icon needs room for its corners, and the
        // text column starts at the same place in every row (icon 20 + gap 12).
        auto *slot = new QWidget;
        slot->setFixedSize(28, 28);
        auto *slotLayout = new QHBoxLayout(slot);
        slotLayout->setContentsMargins(0, 0, 0, 0);
        slotLayout->addWidget(icon, 0, Qt::AlignCenter);
        row->addWidget(slot, 0, Qt::AlignTop);
        auto *textColumn = new QWidget;
        auto *col = new QVBoxLayout(textColumn);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(4);
        // A reload is set apart from the other operations by a stronger title colour and a badge.
        const bool reload = task.operation == SyncOperation::reload;
        auto *titleRow = new QHBoxLayout;
        titleRow->setSpacing(6);
        auto *title = syncText(SyncListPopupFormat::taskTitle(task), [reload](const DesktopTheme &t) {
            return reload ? DesktopLayoutTokens::primaryStrongColor(t) : DesktopLayoutTokens::neutralTextColor(t);
        }, 14, 500);
        title->setObjectName(QStringLiteral("SyncTaskTitle"));
        titleRow->addWidget(title);
        if (reload) {
            auto *badge = new QLabel(QStringLiteral("全量同步"));
            badge->setObjectName(QStringLiteral("SyncReloadBadge"));
            const DesktopTheme &t = currentDesktopTheme();
            // The colours are written into the style sheet as text when the row is built. HexArgb
            // keeps the alpha value, in the #AARRGGBB form that Qt style sheets read.
            badge->setStyleSheet(scaledTextCss(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 4px; padding: 2px 6px; font-size: 10px; font-weight: 500; }")
                                     .arg(syncPaletteColor(t, &DesktopThemePalette::onPrimary).name(QColor::HexArgb),
                                          DesktopLayoutTokens::primaryColor(t).name(QColor::HexArgb))));
            titleRow->addWidget(badge);
        }
        titleRow->addStretch(1);
        col->addLayout(titleRow);
        // Built from spans so that the dot can be fainter than the words around it, as in "数据 ·
        // 笔记". The second part depends only on dataType being set, not on the task's type.
        QList<TextSpan> kind;
        const DesktopTheme &theme = currentDesktopTheme();
        kind.append(TextSpan{SyncListPopupFormat::taskTypeLabel(task.type), DesktopLayoutTokens::neutralMutedColor(theme)});
        if (task.dataType) {
            kind.append(TextSpan{QStringLiteral(" · "), DesktopLayoutTokens::neutralFaintColor(theme)});
            kind.append(TextSpan{SyncListPopupFormat::dataTypeLabel(*task.dataType), DesktopLayoutTokens::neutralMutedColor(theme)});
        }
        auto *kindText = new DesktopText(QString(), [](const DesktopTheme &t) { return syncTextStyle(12, 400, DesktopLayoutTokens::neutralMutedColor(t)); });
        kindText->setSpans(kind);
        kindText->setObjectName(QStringLiteral("SyncTaskKind"));
        col->addWidget(kindText);
        // A file task shows its targets as chips that can be tapped; other tasks only show how
        // many there are, such as "12 项". With no targets the line is left out altogether.
        if (!task.targetUuids.isEmpty()) {
            if (task.type == SyncTaskType::file) {
                auto *chips = new QHBoxLayout;
                chips->setSpacing(4);
                // mid() copes with shorter lists: two targets give two chips and five give three,
                // which keeps the line within the row's width.
                for (const QString &uuid : task.targetUuids.mid(0, 3))
                    chips->addWidget(new SyncFileChip(_controller, uuid));
                chips->addStretch(1);
                col->addLayout(chips);
            } else {
                auto *count = syncText(QString::number(task.targetUuids.size()) + QStringLiteral(" 项"),
                                       [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralMutedColor(t); }, 12);
                count->setObjectName(QStringLiteral("SyncTaskTargetCount"));
                col->addWidget(count);
            }
        }
        // Both ages are computed from the moment of the rebuild and stay as they are until the
        // next one.
        auto *time = syncText(SyncListPopupFormat::formatTime(task.createdAt, task.updatedAt, task.completedAt,
                                                              QDateTime::currentDateTime()),
                              [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralFaintColor(t); }, 11);
        time->setObjectName(QStringLiteral("SyncTaskTime"));
        col->addWidget(time);
        // Depends on the message alone and not on the status, so a task that is no longer failed
        // still shows a message it carries.
        if (task.errorMessage && !task.errorMessage->isEmpty()) {
            auto *error = syncText(*task.errorMessage, [](const DesktopTheme &t) { return t.error; }, 11, 400, 2);
            error->setObjectName(QStringLiteral("SyncTaskError"));
            col->addWidget(error);
        }
        // At progress 0 there is no bar, only the turning icon. Progress is a percentage: the
        // bar's range is 0 to 100, and QProgressBar ignores a value outside its range.
        if (task.status == SyncTaskStatus::running && task.progress > 0) {
            col->addSpacing(4);
            auto *bar = new QProgressBar;
            bar->setObjectName(QStringLiteral("SyncTaskProgress"));
            bar->setRange(0, 100);
            bar->setValue(task.progress);
            bar->setTextVisible(false);
            bar->setFixedHeight(3);
            bar->setStyleSheet(QStringLiteral("QProgressBar { border: none; background: %1; } QProgressBar::chunk { background: %2; }")
                                   .arg(DesktopLayoutTokens::primarySoft(theme, 0.14).name(QColor::HexArgb),
                                        DesktopLayoutTokens::primaryColor(theme).name(QColor::HexArgb)));
            col->addWidget(bar);
        }
        row->addWidget(textColumn, 1);
        // Appends a button at the right end of the row. The lambda captures by reference and is
        // only called within rebuild(); the action itself is moved into the button.
        auto addAction = [&](const char *icon, const QString &tooltip, std::function<void()> action, const char *name) {
            DesktopButton::Settings b;
            b.icon = QString::fromLatin1(icon);
            b.iconSize = 20;
            b.tooltip = tooltip;
            b.style = [](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t); };
            b.onPressed = std::move(action);
            auto *button = new DesktopButton(b);
            button->setObjectName(QString::fromLatin1(name));
            row->addWidget(button, 0, Qt::AlignTop);
        };
        QPointer<SyncTaskItem> self(this);
        // Only failed and completed tasks have buttons. Pending, running and cancelled rows end
        // with the text column.
        if (task.status == SyncTaskStatus::failed) {
            addAction("refresh-cw", QStringLiteral("重试"), _onRetry, "SyncTaskRetry");
            const QString op = SyncListPopupFormat::operationName(task.operation);
            // The inner lambda is a coroutine, so it takes self and op as parameters and captures
            // nothing: parameters are copied into the coroutine's frame, while captures would live
            // in the temporary lambda, which is gone after the first suspension.
            addAction("trash-2", QStringLiteral("删除"), [self, op] {
                if (self)
                    fireAndForget([](QPointer<SyncTaskItem> self, QString op) -> QCoro::Task<> {
                        DesktopConfirmOptions o;
                        o.danger = true;
                        o.icon = QStringLiteral("trash-2");
                        const std::optional<bool> ok = co_await DesktopConfirmDialog::show(
                            self, QStringLiteral("确认删除"), QStringLiteral("确定要删除此失败的") + op + QStringLiteral("任务吗？"),
                            QStringLiteral("删除"), o);
                        // The dialog may return no answer at all, so only an explicit true
                        // deletes. The row can have been replaced while the question was open,
                        // hence the second test of self.
                        if (ok == true && self && self->_onDelete)
                            self->_onDelete();
                    }(self, op));
            }, "SyncTaskDelete");
        } else if (task.status == SyncTaskStatus::completed) {
            // Unlike a failed task, a completed one is passed straight to the delete handler
            // without a question asked by the row.
            addAction("trash-2", QStringLiteral("删除"), _onDelete, "SyncTaskDelete");
        }
    }

    QPointer<SyncListPopupController> _controller;
    // The row's own copy: replaced as a whole by poll() and the only source rebuild() draws from.
    sync::SyncTask _task;
    std::function<void()> _onRetry, _onDelete;
    // A plain pointer that poll() tests for null only, so the service has to outlive the row.
    SyncServiceImpl *_service;
    // A member by value, so the ticks end when the row is destroyed.
    QTimer _timer;
};

// The task list: rows are made only as they come into view (and a screenful beyond).
class SyncLazyTaskList : public QScrollArea {
public:
    using RowFactory = std::function<QWidget *(const sync::SyncTask &)>;
    // Takes the whole task list but builds widgets step by step through the factory. The list
    // itself does not change afterwards; for other tasks build() makes a new one.
    SyncLazyTaskList(QList<sync::SyncTask> tasks, RowFactory factory) : _tasks(std::move(tasks)), _factory(std::move(factory)) {
        setObjectName(QStringLiteral("SyncTaskList"));
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto *list = new QWidget;
        _rows = new QVBoxLayout(list);
        _rows->setContentsMargins(0, 0, 0, 0);
        _rows->setSpacing(0);
        // This stretch stays the last item, and fill() inserts in front of it. It takes up the
        // spare height, so a few rows stay at the top instead of spreading out.
        _rows->addStretch(1);
        setWidget(list);
        connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { fill(); });
        // The viewport may not have its final size yet; the minimum height used in fill() makes
        // sure that a first batch is built anyway.
        fill();
    }
    // How many rows exist so far, which can be fewer than there are tasks.
    int builtCount() const { return _built; }

protected:
    void resizeEvent(QResizeEvent *event) override {
        // The base class goes first so that the scroll bar is up to date when fill() reads it.
        QScrollArea::resizeEvent(event);
        fill();
    }

private:
    void fill() {
        // Builds to two viewport heights past the scroll position, counting the viewport as at
        // least 600. With a viewport of 400 and rows of 80, position 0 wants 1200 and builds 15
        // rows; scrolling to 300 wants 1500 and builds 4 more, to 19.
        const int wanted = verticalScrollBar()->value() + std::max(viewport()->height(), 600) * 2;
        while (_built < _tasks.size() && _height < wanted) {
            QWidget *row = _factory(_tasks.at(_built));
            _rows->insertWidget(_rows->count() - 1, row);
            // The height is a running estimate from size hints. Counting at least 40 for each row
            // makes the sum grow even when a hint is tiny or invalid, so a long list is not built
            // all at once.
            _height += std::max(row->sizeHint().height(), 40);
            ++_built;
        }
    }

    QList<sync::SyncTask> _tasks;
    // Called again on later scrolls, so what it captures must still be usable long after the
    // constructor has returned.
    RowFactory _factory;
    QVBoxLayout *_rows = nullptr;
    // Index of the next task to build. Rows are not removed on scrolling away, so this and _height
    // only grow.
    int _built = 0;
    int _height = 0;
};

} // namespace

// ---- the popup view

SyncListPopupView::SyncListPopupView(SyncListPopupController *controller, std::function<void()> onClose, QWidget *parent)
    : ui::MvcView(controller, parent), _onClose(std::move(onClose)) {
    // Lays out the parts that stay for the life of the view: header, filter bar, body host and
    // footer. The chips and the body's content are left empty here and filled by build().
    setObjectName(QStringLiteral("SyncListPopupView"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    DesktopButton::Settings r;
    r.icon = QStringLiteral("refresh-cw");
    r.iconSize = 18;
    r.tooltip = QStringLiteral("刷新");
    r.style = [](const DesktopTheme &t) { return DesktopLayoutTokens::titlebarIconButtonStyle(t); };
    // The controller is looked up at the click, not captured, so the button does nothing when
    // there is none.
    r.onPressed = [this] {
        if (auto *c = popupController())
            fireAndForget(c->refresh());
    };
    _refresh = new DesktopButton(r);
    _refresh->setObjectName(QStringLiteral("SyncPopupRefresh"));
    // The field is passed, not the parameter, which was already moved from in the initializer
    // list. Both the header and the settings button of the body use this callback.
    col->addWidget(new DesktopPopupHeader(QStringLiteral("同步任务"), QStringLiteral("refresh-cw"), {_refresh}, _onClose));

    _filterBar = new SyncLinedBox(false, true);
    _filterBar->setObjectName(QStringLiteral("SyncFilterBar"));
    auto *chips = new QHBoxLayout(_filterBar);
    chips->setContentsMargins(14, 8, 14, 8);
    chips->setSpacing(8);
    col->addWidget(_filterBar);

    // The only part with a stretch factor: it takes the height left over by the header, the filter
    // bar and the footer.
    _bodyHost = new QWidget;
    _bodyHost->setObjectName(QStringLiteral("SyncPopupBody"));
    auto *body = new QVBoxLayout(_bodyHost);
    body->setContentsMargins(0, 0, 0, 0);
    col->addWidget(_bodyHost, 1);

    auto *footer = new SyncLinedBox(true, false);
    footer->setObjectName(QStringLiteral("SyncPopupFooter"));
    auto *f = new QHBoxLayout(footer);
    f->setContentsMargins(14, 12, 14, 14);
    f->setSpacing(0);
    DesktopButton::Settings now;
    now.icon = QStringLiteral("cloud-upload");
    now.iconSize = 18;
    now.label = QStringLiteral("立即同步");
    now.style = [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryButtonStyle(t); };
    now.onPressed = [this] {
        if (auto *c = popupController())
            fireAndForget(c->syncNow());
    };
    _syncNow = new DesktopButton(now);
    _syncNow->setObjectName(QStringLiteral("SyncPopupSyncNow"));
    DesktopButton::Settings re;
    re.icon = QStringLiteral("cloud-download");
    re.iconSize = 18;
    re.label = QStringLiteral("重新下载");
    re.style = [](const DesktopTheme &t) { return DesktopLayoutTokens::secondaryButtonStyle(t); };
    re.onPressed = [this] {
        if (auto *c = popupController())
            fireAndForget(c->reloadAllData());
    };
    _reload = new DesktopButton(re);
    _reload->setObjectName(QStringLiteral("SyncPopupReload"));
    DesktopButton::Settings cl;
    cl.icon = QStringLiteral("trash-2");
    cl.iconSize = 18;
    cl.label = QStringLiteral("清空已完成");
    cl.tooltip = QStringLiteral("清空已完成任务");
    cl.style = [](const DesktopTheme &t) { return DesktopLayoutTokens::dangerButtonStyle(t); };
    cl.onPressed = [this] {
        fireAndForget([](QPointer<SyncListPopupView> self) -> QCoro::Task<> {
            DesktopConfirmOptions o;
            o.danger = true;
            o.icon = QStringLiteral("trash-2");
            const std::optional<bool> ok = co_await DesktopConfirmDialog::show(
                self, QStringLiteral("确认删除"), QStringLiteral("确定要删除所有已结束的定时同步任务和其他已完成的任务吗？"),
                QStringLiteral("删除"), o);
            // Runs only on a clear yes. The view and its controller are looked up again because
            // the popup can have been closed while the dialog was open.
            if (ok == true && self && self->popupController())
                co_await self->popupController()->deleteCompletedTasks();
        }(QPointer<SyncListPopupView>(this)));
    };
    _clear = new DesktopButton(cl);
    _clear->setObjectName(QStringLiteral("SyncPopupClear"));
    f->addWidget(_syncNow);
    f->addSpacing(8);
    f->addWidget(_reload);
    f->addStretch(1);
    f->addWidget(_clear);
    col->addWidget(footer);
}

// The base class stores a general controller; the cast gives null for none or for one of another
// type, so callers test the result.
SyncListPopupController *SyncListPopupView::popupController() const {
    return qobject_cast<SyncListPopupController *>(controller());
}

// The task rows that are built and current. Tasks the lazy list has not reached yet have no widget
// and are missing here.
QList<QWidget *> SyncListPopupView::rows() const {
    QList<QWidget *> out;
    // A replaced row can still be found by name until the event loop deletes it; the "retired"
    // mark set in build() keeps it out of the result.
    for (QWidget *w : _bodyHost->findChildren<QWidget *>(QStringLiteral("SyncTaskItem")))
        if (!w->property("retired").toBool())
            out.append(w);
    return out;
}

// Brings the view in line with the controller and may be run again at any time. Buttons, tooltips
// and chips are set on each run, the body only when its key has changed.
void SyncListPopupView::build() {
    SyncListPopupController *c = popupController();
    if (!c)
        return;
    // Without a sync server the filter bar is hidden and the header and footer buttons are
    // disabled; the body then shows the way to the settings instead of tasks.
    const bool server = c->hasSyncServer();
    _refresh->setEnabled(server);
    _syncNow->setEnabled(server);
    _reload->setEnabled(server);
    _clear->setEnabled(server);
    _syncNow->setToolTip(server ? QStringLiteral("增量同步数据") : QStringLiteral("请先配置同步服务"));
    _reload->setToolTip(server ? QStringLiteral("重新下载所有数据") : QStringLiteral("请先配置同步服务"));
    _clear->setToolTip(QStringLiteral("清空已完成任务"));
    _filterBar->setVisible(server);

    auto *chips = static_cast<QHBoxLayout *>(_filterBar->layout());
    // The layout items are emptied first, the trailing stretch included, so repeated runs do not
    // pile up chips or stretches.
    while (QLayoutItem *item = chips->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const std::pair<const char16_t *, SyncTaskFilter> filters[] = {{u"全部", SyncTaskFilter::all},
                                                                   {u"等待中", SyncTaskFilter::pending},
                                                                   {u"执行中", SyncTaskFilter::running},
                                                                   {u"失败", SyncTaskFilter::failed}};
    // The handlers of chips and rows run later than this call, so they hold this guarded pointer
    // instead of c.
    QPointer<SyncListPopupController> pc(c);
    for (const auto &[label, value] : filters) {
        const SyncTaskFilter v = value;
        chips->addWidget(new SyncFilterChip(QString::fromUtf16(label), c->filter() == v, [pc, v] {
            if (pc)
                pc->setFilter(v);
        }));
    }
    chips->addStretch(1);

    // The body is rebuilt only when what it shows changed, so rows keep their poll timers.
    QString key = QStringLiteral("%1|%2|%3|").arg(server).arg(c->isLoading()).arg(int(c->filter()));
    // Each task adds its id, status, progress, update time and error, in list order, so a task
    // that is added, removed or moved changes the key too. One percent of progress is enough to
    // change it. A change in a field that is not part of the key causes no rebuild by itself.
    for (const sync::SyncTask &t : c->tasks())
        key += t.taskId + u':' + QString::number(int(t.status)) + u':' + QString::number(t.progress) + u':' +
               QString::number(t.updatedAt.toMSecsSinceEpoch()) + u':' + t.errorMessage.value_or(QString()) + u';';
    if (key == _shownKey)
        return;
    _shownKey = key;
    auto *body = static_cast<QVBoxLayout *>(_bodyHost->layout());
    while (QLayoutItem *item = body->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // deleteLater() leaves the old body in the widget tree for a while, so its rows are
            // marked first; otherwise rows() would return old and new ones together.
            w->setProperty("retired", true);
            for (QWidget *child : w->findChildren<QWidget *>(QStringLiteral("SyncTaskItem")))
                child->setProperty("retired", true);
            w->deleteLater();
        }
        delete item;
    }
    // From here the first case that fits wins: no server, loading, nothing to show, then the list.
    // Tasks the controller still holds while loading are therefore not drawn.
    if (!server) {
        auto *warning = new QWidget;
        warning->setObjectName(QStringLiteral("SyncNoServerWarning"));
        auto *col = new QVBoxLayout(warning);
        col->setContentsMargins(24, 24, 24, 24);
        col->setSpacing(0);
        col->addStretch(1);
        col->addWidget(new LucideIcon(QStringLiteral("cloud-off"), 54, DesktopLayoutTokens::neutralFaintColor(currentDesktopTheme())), 0,
                       Qt::AlignHCenter);
        col->addSpacing(16);
        auto *title = new DesktopText(QStringLiteral("未配置同步服务"), [](const DesktopTheme &t) { return DesktopLayoutTokens::dialogTitleStyle(t); });
        title->setAlignment(Qt::AlignHCenter);
        col->addWidget(title);
        col->addSpacing(8);
        auto *muted = new DesktopText(QStringLiteral("暂时无法同步数据"), [](const DesktopTheme &t) { return DesktopLayoutTokens::dialogMutedStyle(t); });
        muted->setAlignment(Qt::AlignHCenter);
        col->addWidget(muted);
        col->addSpacing(24);
        DesktopButton::Settings go;
        go.icon = QStringLiteral("settings");
        go.iconSize = 18;
        go.label = QStringLiteral("前往设置");
        go.style = [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryButtonStyle(t); };
        QPointer<SyncListPopupView> self(this);
        go.onPressed = [self] {
            if (!self)
                return;
            // The window is fetched before _onClose, because closing the popup can destroy the
            // view. The settings then open over that window, and self is not touched again.
            QWidget *context = self->window();
            if (self->_onClose)
                self->_onClose();
            auto &slots = DesktopShellSlots::instance();
            if (DesktopShellSlots::check(bool(slots.showSettings), "SettingsView"))
                slots.showSettings(context, QStringLiteral("空间"));
        };
        auto *button = new DesktopButton(go);
        button->setObjectName(QStringLiteral("SyncGoToSettings"));
        col->addWidget(button, 0, Qt::AlignHCenter);
        col->addStretch(1);
        body->addWidget(warning);
        return;
    }
    if (c->isLoading()) {
        auto *spinner = new QProgressBar;
        spinner->setObjectName(QStringLiteral("SyncPopupLoading"));
        // An empty range turns the bar into Qt's busy indicator, as there is no known amount of
        // work.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedSize(120, 6);
        body->addStretch(1);
        body->addWidget(spinner, 0, Qt::AlignCenter);
        body->addStretch(1);
        return;
    }
    // The text depends on the filter, so an empty "失败" list does not claim that there are no tasks
    // at all.
    if (c->tasks().isEmpty()) {
        auto *empty = syncText(SyncListPopupFormat::emptyText(int(c->filter())),
                               [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralMutedColor(t); }, 13);
        empty->setObjectName(QStringLiteral("SyncPopupEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setContentsMargins(24, 24, 24, 24);
        body->addWidget(empty);
        body->addStretch(1);
        return;
    }
    // The factory uses c directly on later scrolls, not just now. In show() the view becomes the
    // controller's parent, and the list sits inside the same view.
    QPointer<SyncListPopupView> self(this);
    auto *scroll = new SyncLazyTaskList(c->tasks(), [c, pc, self](const sync::SyncTask &task) -> QWidget * {
        // Copied because the button handlers outlive the task reference passed to the factory.
        const QString id = task.taskId;
        return new SyncTaskItem(
            c, task,
            [pc, id] {
                if (pc)
                    fireAndForget(pc->retryTask(id));
            },
            [pc, id, self] {
                // The controller gets the popup's window along with the id, or null when the view
                // has gone by then.
                if (pc)
                    fireAndForget(pc->deleteTask(id, self ? self->window() : nullptr));
            });
    });
    body->addWidget(scroll);
}

// Opens the popup near context for the space of the status bar controller. Without either of them
// nothing happens. The status refresh is started but not waited for, so the popup does not depend
// on its result.
void SyncListPopup::show(QWidget *context, GlobalStatusBarController *statusController) {
    if (!context || !statusController)
        return;
    fireAndForget(statusController->refresh());
    // Made without a parent because the view does not exist yet; the builder hands it over.
    auto *controller = new SyncListPopupController(nullptr, statusController->spaceId());
    // 540 x 600, smaller in a small window (8 from its edges).
    const QSize room = context->window()->size() - QSize(16, 16);
    // In a window of 500 by 400 the room is 484 by 384, and the popup takes just that. A window
    // narrower than 16 would make the room negative, which the outer max turns into 0.
    const double shownWidth = std::max(0.0, std::min<double>(width, room.width()));
    const double shownHeight = std::max(0.0, std::min<double>(height, room.height()));
    // Must run only once for each popup, since each run would give the same controller to a new
    // view.
    auto builder = [controller, shownWidth, shownHeight](QWidget *popupContext) -> QWidget * {
        QPointer<QWidget> popup(popupContext);
        // The popup is closed through its own context widget; the guard makes a close after it has
        // gone do nothing.
        auto *view = new SyncListPopupView(controller, [popup] {
            if (popup)
                ui::hideDropMenu(popup);
        });
        controller->setParent(view); // released with the popup
        auto *panel = new DesktopPopupPanel(view, shownWidth, shownHeight);
        panel->setObjectName(QStringLiteral("SyncListPopupPanel"));
        return panel;
    };
    // In the call below the height comes before the width.
    ui::CustomDropMenuOptions o;
    o.alignment = ui::Alignment::topRight;
    o.offset = QPointF(-8, -12);
    o.modal = true;
    // The drop menu takes the panel's own width, so that the panel is never cut.
    fireAndForget(ui::showCustomDropMenu(builder, context, shownHeight, shownWidth, o));
}

} // namespace zorv
