#pragma once
// The terminal page of a task item: the terminal whose id is the opened item's uuid.
#include "zorv_ui/mvc_controller.h"

#include <QString>

#include <memory>
#include <optional>

namespace zorv {

class TerminalController;

class TaskNodeTerminalController : public ui::MvcController {
    Q_OBJECT
public:
    using ui::MvcController::MvcController;
    std::optional<QString> taskNodeId;
    // Held while the item is open.
    std::shared_ptr<TerminalController> terminalController;

    // An item was opened: its terminal (made on first use); the previous one keeps running.
    void setTaskNodeId(const QString &id);
};

} // namespace zorv
