/*
 * Builds a page that follows the import the coordinator is running, or shows a notice when there
 * is none. The constructor lays out the widgets once through buildBody() and keeps pointers to the
 * ones that change; build() then writes new texts, values and visibility into them. The
 * coordinator's current task decides what is shown, while the controller adds its own copy of the
 * task, the elapsed text and whether the log is open. Clicks go the other way, to the controller's
 * finish() and toggleLogs(). build() uses the kept pointers unchecked, so buildBody() has to come
 * first.
 */
#include "features/import_export/mobile/import/progress/import_progress_page.h"
#include "moc_import_progress_page.cpp"
#include "kit/theme/text_scale.h"

#include "core/route/routes.h"
#include "features/import_export/service/import/data_import_coordinator.h"
#include "parts/import/widgets/import_widgets.h"
#include "kit/settings/settings_controls.h"
#include "parts/space/mobile_space_common.h"
#include "kit/mobile/mobile_missing_item.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zorv {

namespace {

MobileKitText *mobileImportProgressText(const QString &text, MobileTextStyle style, bool semiBold, MobileKitText::Role role, int lines = 1) {
    return new MobileKitText(text, style, semiBold, role, lines);
}

// Wraps one section of the page in a card. The 10 px bottom margin is what separates the sections,
// because buildBody() stacks them in a column with zero spacing. The name is set on the card, not
// on the child.
QWidget *mobileImportProgressCard(QWidget *child, const QString &name) {
    MobileSurfaceCard::Settings s;
    s.child = child;
    s.padding = QMarginsF(14, 14, 14, 14);
    s.margin = QMarginsF(0, 0, 0, 10);
    auto *card = new MobileSurfaceCard(s);
    card->setObjectName(name);
    return card;
}

// True for the three end states. A status that is not listed here, including one added to the enum
// later, counts as still running: the spinner stays and both finish buttons stay hidden.
bool mobileImportProgressEnded(ImportStatus status) {
    return status == ImportStatus::completed || status == ImportStatus::failed || status == ImportStatus::cancelled;
}

const QColor kMobileImportProgressGreen(0x4C, 0xAF, 0x50);

} // namespace

ImportProgressPage::ImportProgressPage(ImportProgressController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("ImportProgressPage"));
    // The button callbacks hold this QPointer instead of the raw pointer. It turns null when the
    // controller is destroyed, so a click that arrives later does nothing.
    QPointer<ImportProgressController> guard(controller);
    auto *body = new QWidget;
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    // Imports live as long as the program runs: without one there is no task to follow.
    _waiting = mobileMissingItemBody(this, QStringLiteral("file-x"), QStringLiteral("导入任务不存在"),
                                     QStringLiteral("没有正在进行的导入，这个导入可能已经结束。"));
    _waiting->setObjectName(QStringLiteral("ImportProgressMissing"));
    // The notice and the scroll area share this column with equal stretch. build() shows one and
    // hides the other, so the visible one fills the body.
    bodyColumn->addWidget(_waiting, 1);
    _barFinish = settingsButton({.kind = SettingsButtonKind::text, .label = QStringLiteral("完成"), .compact = true}, [guard] {
        if (guard)
            guard->finish();
    });
    _barFinish->setObjectName(QStringLiteral("ImportProgressBarFinish"));
    // This button sits in the page frame, outside the scroll area, so it starts hidden until
    // build() finds an ended task.
    _barFinish->hide();
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(mobileSpacePageFrame(this, QStringLiteral("导入进度"), body, {_barFinish}));
    _scroll = nullptr;
    // buildBody() is what sets _scroll, so it has to run before the next line adds it to the
    // column.
    buildBody();
    bodyColumn->addWidget(_scroll, 1);
}

QWidget *ImportProgressPage::buildRoute(QWidget *, const RouteState &state) {
    // A route without a taskId yields an empty string here. The page still shows the running
    // import, because build() compares ids merely to choose between two copies of the task.
    auto *controller = new ImportProgressController(state.arguments.value(QStringLiteral("taskId")).toString(), true);
    auto *view = new ImportProgressPage(controller);
    // The page takes the controller in its constructor, so ownership is tied afterwards: as a
    // child object the controller is deleted together with the page.
    controller->setParent(view);
    return view;
}

// Null when the controller is gone or of another type; build() checks for that before it touches
// anything.
ImportProgressController *ImportProgressPage::progress() const { return qobject_cast<ImportProgressController *>(controller()); }

void ImportProgressPage::buildBody() {
    QPointer<ImportProgressController> guard(progress());
    const MobileKitColors colors = MobileKitColors::of(this);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 24);
    column->setSpacing(0);
    // A function of the theme, not a fixed colour: the colour is worked out from whichever theme
    // the function is called with.
    const ImportColor primary = [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryColor(t); };

    // Progress.
    auto *progressInner = new QWidget;
    auto *progressColumn = new QVBoxLayout(progressInner);
    progressColumn->setContentsMargins(0, 0, 0, 0);
    progressColumn->setSpacing(10);
    auto *head = new QHBoxLayout;
    head->addWidget(mobileImportProgressText(QStringLiteral("导入进度"), MobileTextStyle::titleSmall, true, MobileKitText::Role::onSurface), 1);
    // Starts empty, like the counts, the status title and the elapsed time; build() fills them
    // from the task.
    _percent = mobileImportProgressText(QString(), MobileTextStyle::titleMedium, true, MobileKitText::Role::primary);
    _percent->setObjectName(QStringLiteral("ImportProgressPercent"));
    head->addWidget(_percent);
    progressColumn->addLayout(head);
    _bar = new ImportProgressBar(primary, [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralLineColor(t, 0.12); }, 8);
    progressColumn->addWidget(_bar);
    _counts = mobileImportProgressText(QString(), MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant);
    progressColumn->addWidget(_counts);
    column->addWidget(mobileImportProgressCard(progressInner, QStringLiteral("ImportProgressSection")));

    // Log.
    auto *logInner = new QWidget;
    auto *logColumn = new QVBoxLayout(logInner);
    logColumn->setContentsMargins(0, 0, 0, 0);
    logColumn->setSpacing(8);
    auto *logHead = new QHBoxLayout;
    logHead->addWidget(mobileImportProgressText(QStringLiteral("导入日志"), MobileTextStyle::titleSmall, true, MobileKitText::Role::onSurface), 1);
    _chevron = settingsIconButton(QStringLiteral("chevron-up"), QStringLiteral("导入日志"), [guard] {
        if (guard)
            guard->toggleLogs();
    });
    _chevron->setObjectName(QStringLiteral("ImportProgressLogToggle"));
    _chevron->setFixedSize(40, 40);
    logHead->addWidget(_chevron);
    logColumn->addLayout(logHead);
    _divider = new QWidget;
    _divider->setFixedHeight(1);
    // A plain child widget does not paint its own background unless this is set; without it the
    // Window colour below would not show and the line would be invisible.
    _divider->setAutoFillBackground(true);
    QPalette p = _divider->palette();
    p.setColor(QPalette::Window, colors.outlineVariant);
    _divider->setPalette(p);
    logColumn->addWidget(_divider);
    _logBox = new QWidget;
    // The list and the empty text take turns inside this box. Its fixed height keeps the card the
    // same size when the first log line arrives; folding the log hides the whole box and gives the
    // 200 px back.
    _logBox->setFixedHeight(200);
    auto *logBoxColumn = new QVBoxLayout(_logBox);
    logBoxColumn->setContentsMargins(0, 0, 0, 0);
    _log = new ImportLogList(13, false);
    _log->setObjectName(QStringLiteral("ImportProgressLog"));
    logBoxColumn->addWidget(_log);
    auto *empty = mobileImportProgressText(QStringLiteral("暂无日志"), MobileTextStyle::bodyMedium, false, MobileKitText::Role::onSurfaceVariant);
    empty->setAlignment(Qt::AlignCenter);
    empty->setObjectName(QStringLiteral("ImportProgressEmptyLog"));
    // The local pointer keeps the text type needed for setAlignment(); the member is a plain
    // QWidget, since later code merely shows or hides it.
    _emptyLog = empty;
    logBoxColumn->addWidget(_emptyLog, 1);
    logColumn->addWidget(_logBox);
    column->addWidget(mobileImportProgressCard(logInner, QStringLiteral("ImportProgressLogSection")));

    // The current state.
    auto *stateInner = new QWidget;
    auto *stateRow = new QHBoxLayout(stateInner);
    stateRow->setContentsMargins(0, 0, 0, 0);
    stateRow->setSpacing(12);
    _statusIconHost = new QWidget;
    // The host has the same 44 px as the badge that build() places in it, so swapping the badge
    // does not move the texts beside it.
    _statusIconHost->setFixedSize(44, 44);
    // A layout constructed with a widget installs itself on that widget, so no pointer is kept and
    // layout() finds it again.
    new QVBoxLayout(_statusIconHost);
    _statusIconHost->layout()->setContentsMargins(0, 0, 0, 0);
    stateRow->addWidget(_statusIconHost);
    auto *stateTexts = new QVBoxLayout;
    stateTexts->setSpacing(2);
    _statusTitle = mobileImportProgressText(QString(), MobileTextStyle::titleSmall, true, MobileKitText::Role::onSurface);
    _statusTitle->setObjectName(QStringLiteral("ImportProgressStatus"));
    _elapsed = mobileImportProgressText(QString(), MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant);
    _elapsed->setObjectName(QStringLiteral("ImportProgressElapsed"));
    stateTexts->addWidget(_statusTitle);
    stateTexts->addWidget(_elapsed);
    stateRow->addLayout(stateTexts, 1);
    _spinner = settingsSpinner(20);
    stateRow->addWidget(_spinner);
    column->addWidget(mobileImportProgressCard(stateInner, QStringLiteral("ImportProgressState")));

    // Statistics.
    auto *statsInner = new QWidget;
    auto *statsColumn = new QVBoxLayout(statsInner);
    statsColumn->setContentsMargins(0, 0, 0, 0);
    statsColumn->setSpacing(10);
    statsColumn->addWidget(mobileImportProgressText(QStringLiteral("统计信息"), MobileTextStyle::titleSmall, true, MobileKitText::Role::onSurface));
    auto *figures = new QHBoxLayout;
    // The order of this table is a contract: the texts are appended to _figures in this order, and
    // build() writes index 0 as imported and index 1 as failed. A new row needs its own write
    // there, otherwise it stays at "0".
    const struct {
        const char *icon;
        QColor color;
        const char *label;
    } list[] = {{"circle-check", kMobileImportProgressGreen, "已导入"}, {"triangle-alert", colors.error, "失败"}};
    _figures.clear();
    for (const auto &f : list) {
        auto *cell = new QVBoxLayout;
        cell->setSpacing(4);
        cell->addWidget(mobileAdaptiveIcon(QString::fromLatin1(f.icon), f.color, 24), 0, Qt::AlignHCenter);
        auto *n = mobileImportProgressText(QStringLiteral("0"), MobileTextStyle::titleMedium, true, MobileKitText::Role::custom);
        QFont big = mobileKitFont(MobileTextStyle::titleMedium, true);
        // Replaces the pixel size that came with the title style; 24 goes through
        // scaledTextPixels() instead of being set as it is.
        big.setPixelSize(scaledTextPixels(24));
        n->setTextFont(big);
        n->setColor(f.color);
        n->setAlignment(Qt::AlignHCenter);
        cell->addWidget(n);
        auto *l = mobileImportProgressText(QString::fromUtf8(f.label), MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant);
        l->setAlignment(Qt::AlignHCenter);
        cell->addWidget(l);
        figures->addLayout(cell, 1);
        _figures.append(n);
    }
    statsColumn->addLayout(figures);
    column->addWidget(mobileImportProgressCard(statsInner, QStringLiteral("ImportProgressStats")));

    // The second way to finish, at the end of the content. It calls the same finish() as the
    // button in the bar, and build() shows and hides the two together.
    _finish = settingsButton({.kind = SettingsButtonKind::filled, .label = QStringLiteral("完成")}, [guard] {
        if (guard)
            guard->finish();
    });
    _finish->setObjectName(QStringLiteral("ImportProgressFinish"));
    _finish->setMinimumHeight(44);
    column->addWidget(_finish);
    column->addStretch(1);
    QScrollArea *scroll = mobileSpaceScrollArea(content);
    scroll->setObjectName(QStringLiteral("ImportProgressBody"));
    _scroll = scroll;
}

// isVisibleTo() asks whether the widget would show if the page did, so this and the similar
// getters give the right answer even when the page itself is not on screen.
bool ImportProgressPage::isTaskMissing() const { return _waiting->isVisibleTo(this); }
QString ImportProgressPage::percentText() const { return _percent->text(); }
QString ImportProgressPage::countsText() const { return _counts->text(); }
QString ImportProgressPage::statusTitle() const { return _statusTitle->text(); }
QString ImportProgressPage::elapsedText() const { return _elapsed->text(); }
bool ImportProgressPage::isSpinnerShown() const { return _spinner->isVisibleTo(this); }
// Also false while the log is folded, because the hidden box around the list counts as well. The
// same holds for the empty text below, so with a folded log both are false.
bool ImportProgressPage::isLogShown() const { return _log->isVisibleTo(this); }
bool ImportProgressPage::isEmptyLogShown() const { return _emptyLog->isVisibleTo(this); }
QString ImportProgressPage::logToggleIcon() const { return _chevron->settings().icon; }

// Reads the numbers back from the displayed texts, so it reports what the last build() wrote, not
// the live task. Before the first build() it gives 0 and 0.
QList<int> ImportProgressPage::figures() const {
    QList<int> out;
    for (MobileKitText *t : _figures)
        out << t->text().toInt();
    return out;
}

void ImportProgressPage::build() {
    ImportProgressController *c = progress();
    if (!c)
        return;
    // The page shows the coordinator's task, whatever its id (the held one follows it).
    const std::shared_ptr<const ImportTask> current = DataImportCoordinator::instance().currentTask.value();
    _waiting->setVisible(!current);
    _scroll->setVisible(bool(current));
    if (!current) {
        // The bar button is outside the hidden scroll area and needs hiding on its own. The
        // remaining widgets keep their old values, which nobody sees while _scroll is hidden.
        _barFinish->hide();
        return;
    }
    // The controller's copy is used when it is the same import as the coordinator's. With a held
    // task "a" and a current task "b", the ids differ and "b" is shown.
    const std::shared_ptr<const ImportTask> task = c->task && c->task->id == current->id ? c->task : current;
    const bool ended = mobileImportProgressEnded(task->status);
    _barFinish->setVisible(ended);
    _finish->setVisible(ended);
    _percent->setText(QString::number(task->progressPercent()) + u'%');
    _bar->setValue(task->progress);
    _counts->setText(QStringLiteral("正在导入 %1/%2").arg(task->current).arg(task->total));
    const ImportStatusLook look = importStatusLook(task->status);
    _statusTitle->setText(QString::fromUtf8(look.title));
    // build() runs on each update, while the icon changes only with the status. Comparing names
    // avoids making a new badge for every progress step.
    if (_shownIcon != QString::fromLatin1(look.icon)) {
        _shownIcon = QString::fromLatin1(look.icon);
        // The old badge has to leave the layout first, or the new one would be stacked below it in
        // the 44 px host.
        mobileSpaceClearLayout(_statusIconHost->layout());
        const MobileKitColors colors = MobileKitColors::of(this);
        MobileIconBox::Settings icon;
        icon.icon = _shownIcon;
        icon.size = 44;
        icon.iconSize = 24;
        icon.backgroundColor = MobileKitColors::at(colors.primary, 16);
        auto *badge = new MobileIconBox(icon);
        badge->setObjectName(QStringLiteral("ImportProgressStatusIcon"));
        badge->setProperty("iconName", _shownIcon);
        _statusIconHost->layout()->addWidget(badge);
    }
    // The same choice as for the task above: the controller's elapsed text belongs to the task it
    // holds, so for another import the time comes from the coordinator's snapshot.
    _elapsed->setText(c->task && c->task->id == current->id ? c->elapsedText()
                                                             : DesktopImportProgressController::formatDuration(current->elapsed));
    _spinner->setVisible(!ended);
    _figures[0]->setText(QString::number(task->current));
    _figures[1]->setText(QString::number(task->failed));
    // The arrow points up while the log is open and down while it is folded. The divider goes with
    // the box, so a folded card is just its title row.
    _chevron->setIcon(c->showLogs ? QStringLiteral("chevron-up") : QStringLiteral("chevron-down"));
    _divider->setVisible(c->showLogs);
    _logBox->setVisible(c->showLogs);
    // The row function given to the list captures the shared snapshot by value. That keeps the
    // task alive for as long as the list holds the function, and the row count comes from the same
    // snapshot, so an index below it is valid for at().
    const bool hasLogs = !task->logs.isEmpty();
    _log->setVisible(hasLogs);
    _emptyLog->setVisible(!hasLogs);
    // Rows are read from the snapshot when painted: a new snapshot repaints only what shows.
    _log->setRows(int(task->logs.size()), [task](int index, const DesktopTheme &t) { return importProgressLogRow(task->logs.at(index), t); });
}

} // namespace zorv
