#pragma once
// One terminal filling the page; Escape leaves while the keyboard focus is inside it.
#include "zorv_ui/mvc_controller.h"
#include "zorvline_client/records/task_node_records.h"

#include <QPointer>

#include <memory>
#include <optional>

namespace zorv {

class TaskServiceImpl;
class TerminalController;

class TerminalFullScreenController : public ui::MvcContextController {
    Q_OBJECT
public:
    explicit TerminalFullScreenController(QString terminalId, QObject *parent = nullptr);
    ~TerminalFullScreenController() override;

    const QString terminalId;
    // The task item whose uuid is the terminal id, or an empty one.
    std::optional<ZorvTaskNode> taskNode;

    void onInitState(QWidget *context, ui::MvcView *view) override;
    void onDispose() override;
    TerminalController *terminalController();
    QString terminalName();
    // The last crumb: the task item's name, else the terminal's name.
    QString currentName();
    QCoro::Task<> paste();
    QCoro::Task<> copySelection();
    void exitFullScreen();

    // The focus entered or left the page's terminal area: Escape is handled only meanwhile.
    void _onFocusChange(bool hasFocus);
    bool isEscapeHandlerRegistered() const { return _keyHandler != nullptr; }
    // True when the event was the Escape key going down (and the page was left).
    bool _handleKeyEvent(QEvent *event);

private:
    QCoro::Task<> _loadTaskNodeInfo();
    std::shared_ptr<TerminalController> _terminalController; // held while the page is open
    TaskServiceImpl *_taskService;
    QObject *_keyHandler = nullptr;
};

} // namespace zorv
