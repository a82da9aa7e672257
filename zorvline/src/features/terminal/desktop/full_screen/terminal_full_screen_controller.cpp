#include "features/terminal/desktop/full_screen/terminal_full_screen_controller.h"
#include "moc_terminal_full_screen_controller.cpp"

#include "core/route/routes.h"
#include "features/task/service/task_service.h"
#include "features/terminal/desktop/list/terminal_list_controller.h"
#include "features/terminal/desktop/terminal_controller.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace zorv {
namespace {

// Sees every key event of the program while it is installed.
class TerminalEscapeFilter : public QObject {
public:
    explicit TerminalEscapeFilter(TerminalFullScreenController *owner) : _owner(owner) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        return event->type() == QEvent::KeyPress && _owner && _owner->_handleKeyEvent(event);
    }

private:
    QPointer<TerminalFullScreenController> _owner;
};

} // namespace

TerminalFullScreenController::TerminalFullScreenController(QString id, QObject *parent)
    : ui::MvcContextController(parent), terminalId(std::move(id)), _taskService(&TaskService::get()) {}

TerminalFullScreenController::~TerminalFullScreenController() { _onFocusChange(false); }

void TerminalFullScreenController::onInitState(QWidget *context, ui::MvcView *view) {
    ui::MvcContextController::onInitState(context, view);
    fireAndForget(_loadTaskNodeInfo());
}

void TerminalFullScreenController::onDispose() {
    _onFocusChange(false);
    ui::MvcContextController::onDispose();
}

QCoro::Task<> TerminalFullScreenController::_loadTaskNodeInfo() {
    QPointer<TerminalFullScreenController> self(this);
    try {
        // The terminal's own item, wherever it is among the space's items.
        const QStringList ids{terminalId};
        const QList<ZorvTaskNode> nodes = co_await _taskService->queryTaskNodesByUuids(ids);
        if (!self)
            co_return;
        taskNode = ZorvTaskNode();
        for (const ZorvTaskNode &node : nodes)
            if (node.uuid == terminalId) {
                taskNode = node;
                break;
            }
        updateView();
    } catch (...) {
        LogUtil::print(QStringLiteral("加载任务项信息失败: ") + describeException(std::current_exception()).text);
    }
}

TerminalController *TerminalFullScreenController::terminalController() {
    if (!_terminalController)
        _terminalController = TerminalController::of(terminalId);
    return _terminalController.get();
}

QString TerminalFullScreenController::terminalName() {
    return TerminalListController::_getTerminalName(terminalId, terminalController()->workPath);
}

QString TerminalFullScreenController::currentName() {
    const QString name = taskNode ? taskNode->name.value_or(QString()) : QString();
    return name.isEmpty() ? terminalName() : name;
}

QCoro::Task<> TerminalFullScreenController::paste() { co_await terminalController()->paste(); }

QCoro::Task<> TerminalFullScreenController::copySelection() { co_await terminalController()->copySelection(); }

void TerminalFullScreenController::exitFullScreen() {
    if (context)
        Routes::of(context).pop();
}

void TerminalFullScreenController::_onFocusChange(bool hasFocus) {
    if (hasFocus && !_keyHandler) {
        _keyHandler = new TerminalEscapeFilter(this);
        QCoreApplication::instance()->installEventFilter(_keyHandler);
    } else if (!hasFocus && _keyHandler) {
        QCoreApplication::instance()->removeEventFilter(_keyHandler);
        delete _keyHandler;
        _keyHandler = nullptr;
    }
}

bool TerminalFullScreenController::_handleKeyEvent(QEvent *event) {
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Escape || key->isAutoRepeat())
        return false;
    exitFullScreen();
    return true;
}

} // namespace zorv
