/*
 * Declares the links page and its edit dialog, both driven by the same controller type. The page
 * turns the controller's links into row widgets on each build(), and showEditLinkDialog() opens
 * the dialog for a single link. The dialog works on its own record, and nothing reaches the
 * controller before submit().
 */
#pragma once
// The links page of a task item: the two inputs with the add button, and the
// item's links, each opening with the system's handler.
#include "zorv_ui/mvc_view.h"
#include "zorvline_client/records/task_node_items.h"

#include <QCoro/QCoroTask>
#include <QPointer>

class QVBoxLayout;

namespace zorv {

class DesktopButton;
class DesktopTextField;
class TaskNodeLinkController;

class TaskNodeLinkView : public ui::MvcView {
    Q_OBJECT
public:
    explicit TaskNodeLinkView(TaskNodeLinkController *controller, QWidget *parent = nullptr);
    TaskNodeLinkController *linkPageController() const;

    DesktopTextField *titleField() const { return _title; }
    DesktopTextField *linkField() const { return _link; }
    DesktopButton *addButton() const { return _add; }
    QList<QWidget *> rows() const;

    // Takes the link by value because the coroutine may suspend while the dialog is open, and a
    // reference into the controller's list could go stale meanwhile.
    QCoro::Task<> showEditLinkDialog(ZorvTaskNodeLink link);

protected:
    void build() override;

private:
    QWidget *buildLinkItem(const ZorvTaskNodeLink &link);

    DesktopTextField *_title = nullptr;
    DesktopTextField *_link = nullptr;
    DesktopButton *_add = nullptr;
    QVBoxLayout *_listLayout = nullptr;
    // In display order, as build() fills it while inserting the rows. Entries turn null if a row
    // is destroyed elsewhere.
    QList<QPointer<QWidget>> _rows;
};

class TaskNodeLinkEditDialog : public QWidget {
    Q_OBJECT
public:
    TaskNodeLinkEditDialog(TaskNodeLinkController *controller, ZorvTaskNodeLink link, QWidget *parent = nullptr);
    DesktopTextField *titleField() const { return _title; }
    DesktopTextField *linkField() const { return _link; }
    DesktopButton *confirmButton() const { return _confirm; }
    void submit();

private:
    QPointer<TaskNodeLinkController> _controller;
    // The record as it was when the dialog opened; submit() changes a copy and leaves this one as
    // it is.
    ZorvTaskNodeLink _record;
    DesktopTextField *_title = nullptr;
    DesktopTextField *_link = nullptr;
    DesktopButton *_confirm = nullptr;
};

} // namespace zorv
