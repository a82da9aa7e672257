#pragma once
// The terminal page of a task item: "请选择节点" until an item is opened, then that
// item's terminal.
#include "features/terminal/desktop/terminal_view.h"
#include "zorv_ui/mvc_view.h"

#include <QPointer>

namespace zorv {

class TaskNodeTerminalController;

class TaskNodeTerminalView : public ui::MvcView {
    Q_OBJECT
public:
    explicit TaskNodeTerminalView(TaskNodeTerminalController *controller, QWidget *parent = nullptr);
    TerminalView *terminalView() const { return _terminal; }
    QWidget *placeholder() const { return _placeholder; }

protected:
    void build() override;

private:
    QPointer<TerminalView> _terminal;
    QPointer<QWidget> _placeholder;
    QString _shownId;
};

} // namespace zorv
