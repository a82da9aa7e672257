/*
 * Shows either a centred prompt or one terminal view, depending on whether the controller holds a
 * terminal. build() compares what is on the page with the controller's state and swaps widgets
 * only when they differ, so a repeated build for the same id keeps the existing view.
 */
#include "features/terminal/desktop/task_node_terminal_view.h"
#include "moc_task_node_terminal_view.cpp"

#include "features/terminal/desktop/task_node_terminal_controller.h"
#include "features/terminal/desktop/terminal_controller.h"
#include "features/terminal/desktop/terminal_view.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"

#include <QVBoxLayout>

namespace zorv {

TaskNodeTerminalView::TaskNodeTerminalView(TaskNodeTerminalController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void TaskNodeTerminalView::build() {
    auto *c = static_cast<TaskNodeTerminalController *>(controller());
    if (!c)
        return;
    if (!c->terminalController) {
        if (_placeholder)
            return;
        // The QPointer turns null with this delete, so the next opened item gets a new view.
        delete _terminal;
        auto *text = new DesktopText(QStringLiteral("请选择节点"), [](const DesktopTheme &t) {
            DesktopTextStyle s;
            s.size = 14;
            s.color = DesktopLayoutTokens::neutralMutedColor(t);
            return s;
        });
        text->setObjectName(QStringLiteral("TaskNodeTerminalPlaceholder"));
        _placeholder = text;
        layout()->addWidget(text);
        layout()->setAlignment(text, Qt::AlignCenter);
        return;
    }
    if (_terminal && _shownId == c->terminalController->terminalId)
        return;
    delete _placeholder;
    if (_terminal) {
        layout()->removeWidget(_terminal);
        _terminal->hide();
        // Deletion waits for the event loop; taking the view out of the layout and hiding it first
        // keeps it from showing beside its successor.
        _terminal->deleteLater();
    }
    _shownId = c->terminalController->terminalId;
    _terminal = new TerminalView(c->terminalController.get(), {.autofocus = true});
    _terminal->setObjectName(QStringLiteral("TaskNodeTerminal_") + _shownId);
    layout()->addWidget(_terminal);
}

} // namespace zorv
