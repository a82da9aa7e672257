#pragma once
// The phone's log viewer, "系统日志": the current space's records newest first, 30 at a time,
// with level chips, a keyword search, pull to refresh, further pages while scrolling, a
// detail page per record, export to a JSON file and clearing after a confirmation. It has no
// route of its own: the settings page pushes it with a new controller.
#include "features/settings/ui/logs/logs_controller.h"
#include "zorv_ui/mvc_view.h"

#include <QColor>
#include <QPointer>

class QScrollArea;

namespace zorv {

class DesktopTextField;
class MobileKitText;
class MobileSettingsScaffold;

// The logs viewer's state, shared with the desktop viewer; pages of 30, the detail as a page of
// its own and the phone's confirmation.
class MobileLogsController : public LogsController {
    Q_OBJECT
public:
    static constexpr int phonePageSize = 30;
    explicit MobileLogsController(QObject *parent = nullptr);
    QCoro::Task<> refresh() { co_await _loadLogs(true); }
    QCoro::Task<> showLogDetail(SystemLog record) override;
    QCoro::Task<bool> askClearConfirmation() override;
};

// A level's colour (debug grey, info primary, warning orange, error the theme's error), icon
// name ("bug", "info", "triangle-alert") and chip label ("DEBUG", "INFO", "WARN", "ERROR").
QColor mobileLogLevelColor(LogLevel level, const QWidget *context);
QString mobileLogLevelIcon(LogLevel level);
QString mobileLogLevelChipLabel(LogLevel level);

class MobileLogsView : public ui::MvcView {
    Q_OBJECT
public:
    explicit MobileLogsView(MobileLogsController *controller, QWidget *parent = nullptr);
    MobileLogsController *logsController() const;
    // Pushes a page with a new controller on the navigator of `context`.
    static QCoro::Task<> push(QWidget *context);

    // For tests and captures.
    QList<QWidget *> levelChips() const { return _chips; }
    DesktopTextField *searchField() const { return _search; }
    QWidget *clearSearchButton() const { return _clearSearch; }
    QWidget *filterSummary() const { return _summary; }
    MobileKitText *filterCountText() const { return _count; }
    QScrollArea *list() const { return _scroll; }
    QList<QWidget *> items() const { return _items; }
    QWidget *emptyView() const { return _empty; }
    QWidget *trailingRow() const { return _trailing; }
    QWidget *exportButton() const { return _export; }
    QWidget *clearButton() const { return _clear; }

protected:
    void build() override;

private:
    void rebuildList();
    void maybeLoadMore();
    MobileSettingsScaffold *_page = nullptr;
    QList<QWidget *> _chips;
    DesktopTextField *_search = nullptr;
    QWidget *_clearSearch = nullptr;
    QWidget *_summary = nullptr;
    MobileKitText *_count = nullptr;
    QScrollArea *_scroll = nullptr;
    QWidget *_listBody = nullptr;
    QList<QWidget *> _items;
    QWidget *_empty = nullptr;
    QWidget *_trailing = nullptr;
    QWidget *_export = nullptr;
    QWidget *_clear = nullptr;
    QList<QString> _shownKeys;
    bool _shownLoading = false, _shownMore = true, _shownFilter = false;
};

// "日志详情" of one record.
class MobileLogDetailPage : public QWidget {
    Q_OBJECT
public:
    explicit MobileLogDetailPage(SystemLog record, QWidget *parent = nullptr);
    const SystemLog &record() const { return _record; }
    MobileSettingsScaffold *scaffold() const { return _page; }

private:
    SystemLog _record;
    MobileSettingsScaffold *_page;
};

} // namespace zorv
