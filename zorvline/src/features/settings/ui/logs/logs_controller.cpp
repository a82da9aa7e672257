/*
 * Drives the log page: it finds the current space's log service, reads records page by page, and
 * exports or clears them. A filter change or a clearing ends in a refresh load, which starts the
 * list again, while the first load and loadMore() append at the stored offset. The view reads the
 * public fields after updateView(). Queries suspend at co_await, so a result is kept only if the
 * controller still exists and _generation has not moved meanwhile.
 */
#include "features/settings/ui/logs/logs_controller.h"
#include "moc_logs_controller.cpp"

#include "core/log/log_service.h"
#include "core/space/space_config_service.h"
#include "features/settings/ui/logs/logs_view.h"
#include "features/settings/ui/settings_pages.h"
#include "kit/settings/settings_controls.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>

#include <stdexcept>

namespace zorv {

// The replacements are case-sensitive, so "MM" (month) and "mm" (minute) stay apart, and inserted
// digits cannot match a later token. "MM-dd HH:mm:ss" for 5 March, 9:07:02 gives "03-05 09:07:02".
QString logsTimeText(const Moment &m, const char *format) {
    const Moment local = m.toLocal();
    auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    QString out = QString::fromLatin1(format);
    out.replace(QStringLiteral("yyyy"), QString::number(local.year()));
    out.replace(QStringLiteral("MM"), two(local.month()));
    out.replace(QStringLiteral("dd"), two(local.day()));
    out.replace(QStringLiteral("HH"), two(local.hour()));
    out.replace(QStringLiteral("mm"), two(local.minute()));
    out.replace(QStringLiteral("ss"), two(local.second()));
    return out;
}

// An empty optional means "keep", so this cannot clear a field; filterByLevel() therefore sends an
// unset level to clearFilters().
LogFilterState LogFilterState::copyWith(std::optional<QString> k, std::optional<LogLevel> l) const {
    LogFilterState s = *this;
    if (k)
        s.keyword = k;
    if (l)
        s.level = l;
    return s;
}

// Returns a reference to one static function, so assigning to it changes the picker for every
// controller in the process.
std::function<QString(QWidget *, const QString &)> &LogsController::savePathPicker() {
    static std::function<QString(QWidget *, const QString &)> picker = [](QWidget *context, const QString &name) {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        return QFileDialog::getSaveFileName(context, QStringLiteral("导出日志"), QDir(folder).filePath(name),
                                            QStringLiteral("JSON (*.json)"));
    };
    return picker;
}

QString LogsController::suggestedExportName() {
    return QStringLiteral("zorvline_logs_") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")) +
           QStringLiteral(".json");
}

void LogsController::onInit(QWidget *, ui::MvcView *) {
    fireAndForget(_initLogService());
    fireAndForget(_loadLogs(false));
}

// Carries the list and paging over so a replaced controller does not start from an empty page. The
// loading flag and _generation stay behind, as they belong to loads of the old object.
void LogsController::onReplace(QWidget *, ui::MvcController *previous) {
    auto *old = dynamic_cast<LogsController *>(previous);
    if (!old || old == this)
        return;
    logService = old->logService;
    spaceId = old->spaceId;
    entries = old->entries;
    filter = old->filter;
    offset = old->offset;
    more = old->more;
    filterExpanded = old->filterExpanded;
    pageLimit = old->pageLimit;
}

void LogsController::toast(const QString &text) { SettingsToast::show(isActive ? context.data() : nullptr, text); }

// Failures are swallowed and leave logService null: _loadLogs() then returns quietly, and
// service() throws for export and clear.
QCoro::Task<> LogsController::_initLogService() {
    QPointer<LogsController> self(this);
    try {
        const QString id = SettingsPages::currentSpaceId();
        std::optional<SpaceConfig> space;
        if (!id.isEmpty())
            space = co_await SpaceConfigService::instance().queryConfig(id);
        if (!self || !space || !space->uuid || space->uuid->isEmpty())
            co_return;
        spaceId = *space->uuid;
        logService = &LogServiceImpl::getInstance(spaceId);
    } catch (...) {
    }
}

LogServiceImpl &LogsController::service() const {
    if (!logService)
        throw std::runtime_error("日志服务未初始化");
    return *logService;
}

bool LogsController::matches(const SystemLog &r, const QString &k) {
    if (r.message.toLower().contains(k))
        return true;
    if (r.module && r.module->toLower().contains(k))
        return true;
    return r.stackTrace && r.stackTrace->toLower().contains(k);
}

QCoro::Task<> LogsController::_loadLogs(bool refresh) {
    QPointer<LogsController> self(this);
    // A load can start before the service has been found, so it looks the service up itself.
    if (!logService) {
        co_await _initLogService();
        if (!self || !logService)
            co_return;
    }
    if (refresh) {
        // This load takes over from any still running.
        ++_generation;
        offset = 0;
        more = true;
        // An appending load gives way to a running one, since both would read from the same
        // offset; a refresh does not wait.
        entries.clear();
    } else if (loading) {
        co_return;
    }
    if (!more)
        co_return;
    const int generation = _generation;
    loading = true;
    updateView();
    const QString keyword = filter.keyword && !filter.keyword->isEmpty() ? filter.keyword->toLower() : QString();
    const std::optional<LogLevel> level = filter.level;
    // Progress is kept in locals until the end, so a failed or overtaken load leaves offset and
    // more as they were.
    int nextOffset = offset;
    bool nextMore = more;
    QList<SystemLog> kept;
    bool failed = false;
    try {
        do {
            const int limit = keyword.isEmpty() ? pageLimit : searchChunk;
            ++_queries;
            QList<SystemLog> fetched = co_await logService->queryLogs(level, limit, nextOffset);
            if (!self || generation != _generation)
                co_return;
            // A search takes one page of matches; the records after the last one it took are
            // read again by the next page.
            int used = 0;
            for (SystemLog &r : fetched) {
                // With a page of 50 and the 50th match at index 119 of a 2000-record chunk, the
                // loop stops with used at 120. The next page then starts 120 further on, and no
                // match is skipped.
                if (!keyword.isEmpty() && kept.size() >= pageLimit)
                    break;
                ++used;
                if (keyword.isEmpty() || matches(r, keyword))
                    kept.append(std::move(r));
            }
            nextOffset += used;
            // More may follow if part of the chunk was left unread or the chunk came back full; a
            // short chunk read to its end means the records are finished.
            nextMore = used < fetched.size() || fetched.size() >= limit;
        } while (!keyword.isEmpty() && kept.size() < pageLimit && nextMore);
    } catch (...) {
        failed = true;
    }
    // An overtaken load must not reset loading, because the flag now belongs to the newer load.
    if (!self || generation != _generation)
        co_return;
    if (!failed) {
        entries.append(kept);
        offset = nextOffset;
        more = nextMore;
    }
    loading = false;
    updateView();
}

void LogsController::loadMore() {
    if (!loading && more)
        fireAndForget(_loadLogs(false));
}

// No level means the "全部" choice, which drops the keyword from the filter too.
void LogsController::filterByLevel(std::optional<LogLevel> level) {
    if (!level) {
        clearFilters();
        return;
    }
    filter = filter.copyWith(std::nullopt, level);
    updateView();
    fireAndForget(_loadLogs(true));
}

// Empty text removes the keyword instead of storing an empty one, so hasActiveFilter() turns false
// when no level is set.
void LogsController::searchLogs(const QString &text) {
    if (text.isEmpty())
        filter.keyword.reset();
    else
        filter.keyword = text;
    updateView();
    fireAndForget(_loadLogs(true));
}

void LogsController::clearFilters() {
    filter = LogFilterState();
    updateView();
    fireAndForget(_loadLogs(true));
}

void LogsController::toggleFilterExpanded() {
    filterExpanded = !filterExpanded;
    updateView();
}

QCoro::Task<> LogsController::showLogDetail(SystemLog record) {
    if (!context)
        co_return;
    co_await LogDetailDialog::show(context, record);
}

QCoro::Task<> LogsController::exportLogs() {
    QPointer<LogsController> self(this);
    // The filter is copied before the file dialog opens, so the export uses the level set at the
    // click. The keyword does not narrow the export.
    const LogFilterState current = filter;
    std::exception_ptr failure;
    try {
        const QString path = savePathPicker() ? savePathPicker()(context, suggestedExportName()) : QString();
        if (path.isEmpty() || !self)
            co_return;
        LogServiceImpl &logs = service();
        co_await logs.exportLogs(path, current.level);
        if (!self)
            co_return;
        toast(QStringLiteral("日志导出成功"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && failure)
        toast(QStringLiteral("日志导出失败: ") + describeException(failure).text);
}

QCoro::Task<bool> LogsController::askClearConfirmation() {
    const bool yes = co_await settingsConfirmDanger(context, QStringLiteral("确认清空"),
                                                    QStringLiteral("确定要清空所有日志吗？此操作不可撤销。"), QStringLiteral("确认清空"));
    co_return yes;
}

QCoro::Task<> LogsController::confirmClearAllLogs() {
    QPointer<LogsController> self(this);
    const bool yes = co_await askClearConfirmation();
    // The page may have gone while the question was open, so the answer counts only while the
    // controller exists and is active.
    if (self && yes && isActive)
        co_await clearAllLogs();
}

QCoro::Task<> LogsController::clearAllLogs() {
    QPointer<LogsController> self(this);
    std::exception_ptr failure;
    try {
        LogServiceImpl &logs = service();
        co_await logs.clearAllLogs();
        if (!self)
            co_return;
        // The refresh resets offset and entries, which would otherwise still describe the deleted
        // records.
        co_await _loadLogs(true);
        if (!self)
            co_return;
        toast(QStringLiteral("日志已清空"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && failure)
        toast(QStringLiteral("清空失败: ") + describeException(failure).text);
}

} // namespace zorv
