#pragma once
// The running terminals as cards: every started terminal whose link is connected, with
// its task item, filtered by the search text.
#include "features/terminal/desktop/terminal_link_state_manager.h"
#include "zorv_ui/mvc_controller.h"
#include "zorvline_client/records/task_node_records.h"
#include "zorvline_client/records/task_records.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace zorv {

class TaskServiceImpl;

struct TerminalItem {
    QString terminalId;
    QString name;
    QString taskId;
    QString taskName;
    QString taskNodeName;
    TerminalLinkStatus status = TerminalLinkStatus::disconnected;
};

class TerminalListController : public ui::MvcContextController {
    Q_OBJECT
public:
    explicit TerminalListController(QObject *parent = nullptr);

    QString searchText;
    int scrollPosition = 0;
    QList<TerminalItem> terminalItems;
    TerminalLinkStateManager *linkStateManager;
    QHash<QString, ZorvTaskNode> taskNodeMap;
    QHash<QString, ZorvTask> taskMap;

    void onInitState(QWidget *context, ui::MvcView *view) override;
    void onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) override;
    // Reloads the cards; of overlapping refreshes the newest one is shown.
    QCoro::Task<> refresh();
    void setSearchText(const QString &text);
    void clearSearch();
    int refreshCount() const { return _completedRefreshes; }

    // The last piece of the working directory at "/" or "\", else "终端 " and the id.
    static QString _getTerminalName(const QString &terminalId, const std::optional<QString> &workPath);

private:
    QCoro::Task<> _loadTaskData(QStringList terminalIds);
    TaskServiceImpl *_taskService;
    quint64 _refreshRun = 0;
    int _completedRefreshes = 0;
};

} // namespace zorv
