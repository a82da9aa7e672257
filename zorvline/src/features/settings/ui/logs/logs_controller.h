#pragma once
// The log viewer's state: the current space's log records shown (newest first), the
// level and keyword filter, and the paging. A keyword search reads on past pages
// without a match until it has a page of matches or the records end; of overlapping
// reloads (one per keystroke) only the newest lands.
#include "zorv_ui/mvc_controller.h"
#include "zorvline_local/small_stores.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <functional>
#include <optional>

namespace zorv {

class LogServiceImpl;

// A record time in local time, written in a pattern of "yyyy", "MM", "dd", "HH", "mm", "ss".
QString logsTimeText(const Moment &moment, const char *format);

struct LogFilterState {
    std::optional<QString> keyword;
    std::optional<LogLevel> level;

    // Each given argument replaces its field; an omitted one keeps it.
    LogFilterState copyWith(std::optional<QString> keyword = std::nullopt, std::optional<LogLevel> level = std::nullopt) const;
    bool hasActiveFilter() const { return keyword.has_value() || level.has_value(); }
};

class LogsController : public ui::MvcContextController, public ui::MvcMixin {
    Q_OBJECT
public:
    static constexpr int pageSize = 50;
    // How many records a keyword search reads at a time while it looks for matches.
    static constexpr int searchChunk = 2000;
    // Where the export goes: the chosen path, empty when cancelled (tests stand in for the dialog).
    static std::function<QString(QWidget *context, const QString &suggestedName)> &savePathPicker();
    // "zorvline_logs_" + local "yyyyMMdd_HHmmss" + ".json".
    static QString suggestedExportName();

    using ui::MvcContextController::MvcContextController;

    LogServiceImpl *logService = nullptr;
    QString spaceId;
    QList<SystemLog> entries;
    LogFilterState filter;
    bool loading = false;
    int offset = 0;
    bool more = true;
    bool filterExpanded = false;
    // Records per page (the phone's viewer reads 30).
    int pageLimit = pageSize;
    // How many queries reached the log service (tests, benchmarks).
    int queryCount() const { return _queries; }

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;

    QCoro::Task<> _initLogService();
    // Throws "日志服务未初始化" without a service.
    LogServiceImpl &service() const;
    QCoro::Task<> _loadLogs(bool refresh = false);
    void loadMore();
    void filterByLevel(std::optional<LogLevel> level);
    void searchLogs(const QString &text);
    void clearFilters();
    void toggleFilterExpanded();
    virtual QCoro::Task<> showLogDetail(SystemLog record);
    QCoro::Task<> exportLogs();
    // Asks "确认清空" first; clears only on the confirming button while the page is up.
    QCoro::Task<> confirmClearAllLogs();
    // "确认清空" with its question: true only for the confirming button.
    virtual QCoro::Task<bool> askClearConfirmation();
    QCoro::Task<> clearAllLogs();
    // Whether the record's message, module or stack trace holds the lower-cased keyword.
    static bool matches(const SystemLog &record, const QString &lowerKeyword);

private:
    void toast(const QString &text);
    int _generation = 0;
    int _queries = 0;
};

} // namespace zorv
