/*
 * Follows one import task of the coordinator by its id and shows it as a card that is built once
 * and then updated in place. The controller listens to DataImportCoordinator's currentTask, keeps
 * the latest snapshot whose id equals taskId, and shows a toast when an import it has been
 * following ends. A one-second timer asks for further view updates, so the elapsed time moves on
 * between snapshots. The page's build() picks between the "no such task" state and the card, then
 * writes the snapshot into the card's widgets. Listener and timer are started and stopped
 * together, because the coordinator is a singleton that outlives the page.
 */
#include "features/import_export/desktop/import/progress/desktop_import_progress_page.h"
#include "moc_desktop_import_progress_page.cpp"

#include "core/route/routes.h"
#include "features/import_export/service/import/data_import_coordinator.h"
#include "parts/import/widgets/import_kit.h"
#include "parts/import/widgets/import_widgets.h"
#include "parts/nav/zorv_app_bar.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_common.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/icons/lucide_icon.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zorv {

// The switch has no default, so a compiler can warn when a new status lacks a case. Titles are
// UTF-8 and must be read with fromUtf8; the icon names are plain ASCII, which build() reads with
// fromLatin1.
ImportStatusLook importStatusLook(ImportStatus status) {
    switch (status) {
    case ImportStatus::preparing:
        return {"loader-circle", "准备中..."};
    case ImportStatus::downloading:
        return {"download", "正在下载数据..."};
    case ImportStatus::processing:
        return {"settings", "正在处理数据..."};
    case ImportStatus::uploading:
        return {"upload", "正在上传数据..."};
    case ImportStatus::completed:
        return {"circle-check", "导入完成"};
    case ImportStatus::failed:
        return {"triangle-alert", "导入失败"};
    case ImportStatus::cancelled:
        return {"circle-x", "已取消"};
    }
    // Reached only by a value outside the seven cases; the empty title then leaves the status line
    // blank.
    return {"info", ""};
}

// Warnings and errors share one icon and differ only in colour. The theme is a parameter, so a row
// takes the colours of whichever theme the caller passes at that moment.
ImportLogList::Row importProgressLogRow(const ImportLog &log, const DesktopTheme &t) {
    switch (log.level) {
    case ImportLogLevel::info:
        return {log.message, DesktopLayoutTokens::neutralTextColor(t), QStringLiteral("info")};
    case ImportLogLevel::warning:
        return {log.message, importOrange(t), QStringLiteral("triangle-alert")};
    case ImportLogLevel::error:
        return {log.message, t.error, QStringLiteral("triangle-alert")};
    case ImportLogLevel::success:
        return {log.message, importGreen(t), QStringLiteral("circle-check")};
    }
    return {log.message, DesktopLayoutTokens::neutralTextColor(t), QString()};
}

namespace {

// The card of the page: a rounded surface with a border.
class ImportProgressCard : public QWidget {
public:
    ImportProgressCard() {
        // paintEvent reads the theme afresh each time, so a repaint is all a theme change needs.
        // Passing this as the context ends the connection with the card.
        connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const DesktopTheme &t = currentDesktopTheme();
        p.setPen(QPen(DesktopLayoutTokens::neutralLineColor(t, 0.12), 1));
        p.setBrush(DesktopLayoutTokens::neutralSurfaceRaisedColor(t));
        // A 1-pixel pen is centred on the path, so the rectangle is moved in by half a pixel to
        // keep the line sharp and inside the widget. At a width of 100 the path runs from 0.5 to
        // 99.5 and the strokes cover 0 to 1 and 99 to 100.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

} // namespace

// ---- controller ----

DesktopImportProgressController::DesktopImportProgressController(QString taskId, bool showLogs, QObject *parent)
    : ui::MvcContextController(parent), taskId(std::move(taskId)), showLogs(showLogs) {}

// Repeats the stop in onDispose() for a controller that is deleted without being disposed; after a
// dispose it finds nothing left to do.
DesktopImportProgressController::~DesktopImportProgressController() { stopMonitoring(); }

// A failed or cancelled import counts as completed too. Without a task this is false, and so is
// isImporting(), so neither may be read as the opposite of the other.
bool DesktopImportProgressController::isCompleted() const {
    return task && (task->status == ImportStatus::completed || task->status == ImportStatus::failed ||
                    task->status == ImportStatus::cancelled);
}

bool DesktopImportProgressController::isImporting() const { return task && !isCompleted(); }

void DesktopImportProgressController::onInit(QWidget *, ui::MvcView *) { startMonitoring(); }

// Takes over from the controller it replaces. The old task is copied before startMonitoring(),
// whose updateTask() compares statuses with it: if the import went from uploading to completed
// around the swap, the toast still appears.
void DesktopImportProgressController::onReplace(QWidget *, ui::MvcController *previous) {
    auto *old = qobject_cast<DesktopImportProgressController *>(previous);
    if (!old || old == this)
        return;
    taskId = old->taskId;
    task = old->task;
    showLogs = old->showLogs;
    // The old controller must stop listening, or both would react to the next change and show the
    // toast twice.
    old->stopMonitoring();
    startMonitoring();
}

void DesktopImportProgressController::onDispose() {
    stopMonitoring();
    ui::MvcContextController::onDispose();
}

// Stops first, so a restart cannot leave a second listener or timer behind. updateTask() then
// reads the present snapshot at once instead of waiting for the next change.
void DesktopImportProgressController::startMonitoring() {
    stopMonitoring();
    updateTask();
    // The coordinator holds this callback, so it captures a guarded pointer that turns null if the
    // controller is destroyed.
    QPointer<DesktopImportProgressController> self(this);
    _subscription = DataImportCoordinator::instance().currentTask.addListener([self] {
        if (self)
            self->updateTask();
    });
    _subscribed = true;
    // The tick brings no new data; it only has the view read shownElapsed() again.
    _timer = std::make_unique<QTimer>();
    _timer->setInterval(1000);
    QObject::connect(_timer.get(), &QTimer::timeout, this, [this] { updateView(); });
    _timer->start();
}

// May be called any number of times: the flag, not the listener id, tells whether a listener is
// registered, so a removal happens once per registration.
void DesktopImportProgressController::stopMonitoring() {
    _timer.reset();
    if (_subscribed) {
        DataImportCoordinator::instance().currentTask.removeListener(_subscription);
        _subscribed = false;
    }
}

// An ended task shows its own final figure. A running one shows the larger of the snapshot's
// figure and the clock's distance from its start: with 8 s in the snapshot and a start 10 s ago it
// gives 10 s. If the system clock was set back and the distance is -5 s, that becomes 0 and the
// result stays at 8 s.
std::chrono::microseconds DesktopImportProgressController::shownElapsed() const {
    if (!task)
        return std::chrono::microseconds(0);
    if (task->endTime)
        return task->elapsed;
    const std::int64_t counted = Moment::now().microsecondsSinceEpoch() - task->startTime.microsecondsSinceEpoch();
    return std::max(task->elapsed, std::chrono::microseconds(std::max<std::int64_t>(0, counted)));
}

// Runs on each change of the coordinator's task and once at the start of monitoring. A null task
// or one with another id is ignored, so the last snapshot of this import stays held after the
// coordinator has moved on.
void DesktopImportProgressController::updateTask() {
    const std::shared_ptr<const ImportTask> current = DataImportCoordinator::instance().currentTask.value();
    if (!current || current->id != taskId)
        return;
    // Must be worked out before task is overwritten. The first snapshot has nothing to compare
    // with, so opening the page on an import that has already ended shows no toast.
    const bool statusChanged = task && task->status != current->status;
    task = current;
    if (statusChanged) {
        switch (current->status) {
        case ImportStatus::completed:
            importToast(context, QStringLiteral("导入完成！成功 %1 条，失败 %2 条").arg(current->current).arg(current->failed));
            break;
        case ImportStatus::failed:
            importToast(context, QStringLiteral("导入失败"));
            break;
        case ImportStatus::cancelled:
            importToast(context, QStringLiteral("已取消导入"));
            break;
        // Steps between the running statuses are shown by the card alone.
        default:
            break;
        }
    }
    updateView();
}

void DesktopImportProgressController::toggleLogs() {
    showLogs = !showLogs;
    updateView();
}

// Leaves the page by popping its route; without an active controller and a context there is no
// route to look up.
void DesktopImportProgressController::finish() {
    if (isActive && context)
        Routes::of(context).pop();
}

QString DesktopImportProgressController::formatElapsedTime(std::chrono::microseconds elapsed) {
    return QStringLiteral("已耗时：") + formatDuration(elapsed);
}

// Cuts to whole seconds, treats negative input as 0, and shows at most two units. 59,999,999 µs
// gives 59秒, 75 s gives 1分钟15秒, and 3725 s gives 1小时2分钟: 3725 / 60 is 62, 62 % 60 is 2, and the
// last 5 seconds are dropped.
QString DesktopImportProgressController::formatDuration(std::chrono::microseconds elapsed) {
    const std::int64_t seconds = std::max<std::int64_t>(0, elapsed.count() / 1000000);
    if (seconds >= 3600)
        return QStringLiteral("%1小时%2分钟").arg(seconds / 3600).arg((seconds / 60) % 60);
    if (seconds >= 60)
        return QStringLiteral("%1分钟%2秒").arg(seconds / 60).arg(seconds % 60);
    return QStringLiteral("%1秒").arg(seconds);
}

// ---- page ----

DesktopImportProgressPage::DesktopImportProgressPage(DesktopImportProgressController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("DesktopImportProgressPage"));
    // Key presses reach a widget only while it can hold the focus; the Escape handling below
    // depends on this.
    setFocusPolicy(Qt::StrongFocus);
    // The page becomes the controller's owner, so the controller is deleted with it.
    controller->setParent(this);
    _cardHost = importPageFrame(this, QStringLiteral("导入进度"), true);
}

DesktopImportProgressController *DesktopImportProgressPage::progressController() const {
    return static_cast<DesktopImportProgressController *>(controller());
}

// Takes the focus on showing, so that Escape works before the user has clicked anywhere.
void DesktopImportProgressPage::showEvent(QShowEvent *event) {
    ui::MvcView::showEvent(event);
    setFocus(Qt::OtherFocusReason);
}

// Escape acts like the finish button, and only once the import has ended. Auto-repeated presses
// are left out, so a key held down from an earlier screen does not close this one. Everything else
// goes on to the base class.
void DesktopImportProgressPage::keyPressEvent(QKeyEvent *event) {
    DesktopImportProgressController *c = progressController();
    if (event->key() == Qt::Key_Escape && !event->isAutoRepeat() && c && c->isCompleted()) {
        event->accept();
        c->finish();
        return;
    }
    ui::MvcView::keyPressEvent(event);
}

// Creates the card's widgets with empty texts and keeps pointers to those that change; build()
// calls it once, while _card is null, and fills them right afterwards. _cardBuilds counts the
// calls, which shows whether updates reuse the card.
void DesktopImportProgressPage::buildCard() {
    ++_cardBuilds;
    // Captured by the button callbacks, which do nothing once the controller is gone.
    QPointer<DesktopImportProgressController> guard(progressController());
    auto *card = new ImportProgressCard;
    card->setObjectName(QStringLiteral("ImportProgressCard"));
    card->setMaximumWidth(720);
    card->setMinimumWidth(0);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *box = new QVBoxLayout(card);
    box->setContentsMargins(24, 20, 24, 20);
    box->setSpacing(16);
    const ImportColor teal = [](const DesktopTheme &) { return kImportAccentTeal; };

    auto *head = new QHBoxLayout;
    head->addWidget(importText(QStringLiteral("数据导入"), 20, 700, {}), 1);
    _badge = importText(QString(), 14, 700, teal);
    _badge->setObjectName(QStringLiteral("ImportProgressBadge"));
    head->addWidget(new ImportNoteBox(_badge, [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryColor(t); }, 0.12));
    box->addLayout(head);

    _bar = new ImportProgressBar(teal, [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralLineColor(t, 0.1); }, 8);
    box->addWidget(_bar);
    _counts = importMutedText(QString(), 12);
    box->addWidget(_counts);

    auto *status = new QWidget;
    auto *statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->setSpacing(12);
    _statusIconHost = new QWidget;
    // The 40-pixel box less 10 pixels of margin on each side leaves 20 by 20, the size of the icon
    // that build() puts in.
    _statusIconHost->setFixedSize(40, 40);
    new QVBoxLayout(_statusIconHost);
    _statusIconHost->layout()->setContentsMargins(10, 10, 10, 10);
    statusRow->addWidget(new ImportNoteBox(_statusIconHost, teal, 0.12));
    auto *statusTexts = new QVBoxLayout;
    statusTexts->setSpacing(2);
    _statusTitle = importText(QString(), 15, 600, {});
    _elapsed = importMutedText(QString(), 12);
    _elapsed->setObjectName(QStringLiteral("ImportProgressElapsed"));
    statusTexts->addWidget(_statusTitle);
    statusTexts->addWidget(_elapsed);
    statusRow->addLayout(statusTexts, 1);
    _spinner = new ImportSpinner(18, teal);
    statusRow->addWidget(_spinner);
    box->addWidget(new ImportPanel(status));

    box->addWidget(importText(QStringLiteral("统计信息"), 14, 600, {}));
    auto *figures = new QHBoxLayout;
    struct Figure {
        const char *icon;
        const char *label;
        ImportColor color;
    };
    // The order matters: build() writes to _figures by position, 0 for imported, 1 for failed and
    // 2 for remaining.
    const Figure list[] = {{"circle-check", "已导入", [](const DesktopTheme &t) { return importGreen(t); }},
                           {"triangle-alert", "失败", [](const DesktopTheme &t) { return t.error; }},
                           {"loader-circle", "剩余", [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralMutedColor(t); }}};
    _figures.clear();
    for (const Figure &f : list) {
        auto *w = new QVBoxLayout;
        w->setSpacing(2);
        w->addWidget(importIcon(QString::fromLatin1(f.icon), 20, f.color), 0, Qt::AlignHCenter);
        auto *n = importText(QString(), 20, 700, f.color);
        n->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        w->addWidget(n);
        auto *l = importMutedText(QString::fromUtf8(f.label), 12);
        l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        w->addWidget(l);
        figures->addLayout(w, 1);
        _figures.append(n);
    }
    box->addLayout(figures);

    auto *logHead = new QHBoxLayout;
    logHead->addWidget(importText(QStringLiteral("导入日志"), 14, 600, {}), 1);
    _chevron = new DesktopButton({.icon = QStringLiteral("chevron-up"),
                                  .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t); },
                                  .onPressed =
                                      [guard] {
                                          if (guard)
                                              guard->toggleLogs();
                                      }});
    _chevron->setObjectName(QStringLiteral("ImportProgressLogToggle"));
    logHead->addWidget(_chevron);
    box->addLayout(logHead);
    _divider = new QWidget;
    _divider->setFixedHeight(1);
    // A plain QWidget paints no background of its own here; with this it fills itself with the
    // palette's Window colour, which build() sets from the theme.
    _divider->setAutoFillBackground(true);
    box->addWidget(_divider);
    _log = new ImportLogList(12, false);
    _log->setObjectName(QStringLiteral("ImportProgressLog"));
    _log->setFixedHeight(240);
    box->addWidget(_log);
    auto *empty = importMutedText(QStringLiteral("暂无日志"), 13);
    empty->setAlignment(Qt::AlignCenter);
    _emptyLog = new ImportPanel(empty, QMarginsF(12, 18, 12, 18));
    box->addWidget(_emptyLog);

    _finish = new DesktopButton({.label = QStringLiteral("完成"),
                                 .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryButtonStyle(t); },
                                 .onPressed =
                                     [guard] {
                                         if (guard)
                                             guard->finish();
                                     }});
    _finish->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    box->addWidget(_finish);
    _card = card;
    _cardHost->layout()->addWidget(card);
    // The new icon host is empty, so the remembered name is cleared to make the next build()
    // insert an icon whatever the status.
    _shownStatusIcon.clear();
}

// Runs for every view update, so it must stay cheap and repeatable: it creates widgets only when
// they are lacking and otherwise sets values. The row callback given to the log captures the
// snapshot's shared pointer, which keeps the log entries alive for as long as the list may ask for
// them.
void DesktopImportProgressPage::build() {
    DesktopImportProgressController *c = progressController();
    if (!c)
        return;
    const std::shared_ptr<const ImportTask> current = DataImportCoordinator::instance().currentTask.value();
    // If the card already exists when the coordinator has no task, it stays on screen with its
    // last contents.
    if (!current) {
        // Imports live as long as the program runs: without one there is no task to follow.
        if (!_card && !_missing) {
            QPointer<DesktopImportProgressPage> self(this);
            _missing = DesktopEmptyState::withWayOut(QStringLiteral("file-x"), QStringLiteral("导入任务不存在"),
                                                     QStringLiteral("没有正在进行的导入，这个导入可能已经结束。"),
                                                     QStringLiteral("arrow-left"), QStringLiteral("返回"),
                                                     QStringLiteral("ImportProgressMissingBack"), [self] {
                                                         if (!self)
                                                             return;
                                                         Router &router = Routes::of(self);
                                                         // A page opened directly has no route beneath it to
                                                         // return to, so it goes to the root instead.
                                                         if (router.canPop())
                                                             router.pop();
                                                         else
                                                             router.go(QStringLiteral("/"));
                                                     });
            _missing->setObjectName(QStringLiteral("ImportProgressMissing"));
            _cardHost->layout()->addWidget(_missing);
        }
        return;
    }
    if (_missing) {
        // deleteLater() acts only when control is back in the event loop, so the widget is hidden
        // now to keep it from showing beside the card. Clearing the pointer lets the state be
        // built again later.
        _missing->hide();
        _missing->deleteLater();
        _missing = nullptr;
    }
    // The page shows the coordinator's task (the held one follows it).
    const std::shared_ptr<const ImportTask> task = c->task && c->task->id == current->id ? c->task : current;
    if (!_card)
        buildCard();
    _badge->setText(QString::number(task->progressPercent()) + u'%');
    _bar->setValue(task->progress);
    _counts->setText(QStringLiteral("正在导入 %1/%2").arg(task->current).arg(task->total));
    const ImportStatusLook look = importStatusLook(task->status);
    _statusTitle->setText(QString::fromUtf8(look.title));
    // The icon is a new widget each time, so it is replaced only when its name changes, not on
    // every one-second tick.
    if (_shownStatusIcon != QString::fromLatin1(look.icon)) {
        _shownStatusIcon = QString::fromLatin1(look.icon);
        // takeAt() hands over the layout item but does not delete its widget, so both are deleted
        // here, the widget first because it is reached through the item.
        while (QLayoutItem *item = _statusIconHost->layout()->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        _statusIconHost->layout()->addWidget(importIcon(_shownStatusIcon, 20, [](const DesktopTheme &) { return kImportAccentTeal; }));
    }
    _elapsed->setText(DesktopImportProgressController::formatElapsedTime(c->shownElapsed()));
    // Judged from the snapshot being drawn, not from the controller's isCompleted(), since the two
    // can be different tasks. It shows either the spinner or the finish button, never both.
    const bool running = task->status != ImportStatus::completed && task->status != ImportStatus::failed &&
                         task->status != ImportStatus::cancelled;
    _spinner->setVisible(running);
    _figures[0]->setText(QString::number(task->current));
    _figures[1]->setText(QString::number(task->failed));
    _figures[2]->setText(QString::number(task->total - task->current));
    _chevron->setIcon(c->showLogs ? QStringLiteral("chevron-up") : QStringLiteral("chevron-down"));
    QPalette p = _divider->palette();
    p.setColor(QPalette::Window, DesktopLayoutTokens::neutralLineColor(currentDesktopTheme(), 0.12));
    _divider->setPalette(p);
    _divider->setVisible(c->showLogs);
    const bool hasLogs = !task->logs.isEmpty();
    // With logs switched on, exactly one of the list and the empty panel is visible; switched off,
    // neither is.
    _log->setVisible(c->showLogs && hasLogs);
    _emptyLog->setVisible(c->showLogs && !hasLogs);
    // Rows are read from the snapshot when painted: a new snapshot repaints only what shows.
    _log->setRows(int(task->logs.size()), [task](int index, const DesktopTheme &t) { return importProgressLogRow(task->logs.at(index), t); });
    _finish->setVisible(!running);
}

} // namespace zorv
