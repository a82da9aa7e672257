#pragma once
// The files page of a task item: the upload button and the "当前" / "全部"
// tabs above a grid of file cards.
#include "zorv_ui/mvc_view.h"
#include "zorvline_client/records/task_node_items.h"

#include <QCoro/QCoroTask>
#include <QPointer>

namespace zorv {

class DesktopButton;
class DesktopText;
class TaskNodeFileController;

// One attachment: its kind icon and name, and a menu with download, rename and delete.
class FileItemWidget : public QWidget {
    Q_OBJECT
public:
    FileItemWidget(ZorvTaskNodeFile record, std::function<void()> onDownload, std::function<void()> onRename,
                   std::function<void()> onDelete, QWidget *parent = nullptr);
    const ZorvTaskNodeFile &record() const { return _record; }
    QString iconName() const;
    QColor iconColor() const;
    DesktopButton *menuButton() const { return _menu; }
    DesktopText *nameText() const { return _name; }
    // Runs the action of a menu value ("download", "rename", "delete").
    void choose(const QString &value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    ZorvTaskNodeFile _record;
    std::function<void()> _onDownload, _onRename, _onDelete;
    class LucideIcon *_icon = nullptr;
    DesktopText *_name = nullptr;
    QWidget *_menuBox = nullptr;
    DesktopButton *_menu = nullptr;
};

class TaskNodeFileView : public ui::MvcView {
    Q_OBJECT
public:
    explicit TaskNodeFileView(TaskNodeFileController *controller, QWidget *parent = nullptr);
    TaskNodeFileController *fileController() const;

    DesktopButton *uploadButton() const { return _upload; }
    DesktopButton *currentTab() const { return _current; }
    DesktopButton *allTab() const { return _all; }
    QList<FileItemWidget *> cards() const;

    QCoro::Task<> showRenameDialog(ZorvTaskNodeFile record);
    QCoro::Task<> showDeleteDialog(ZorvTaskNodeFile record);

protected:
    void build() override;

private:
    DesktopButton *_upload = nullptr;
    DesktopButton *_current = nullptr;
    DesktopButton *_all = nullptr;
    class TaskNodeFileGrid *_grid = nullptr;
};

class TaskNodeFileRenameDialog : public QWidget {
    Q_OBJECT
public:
    TaskNodeFileRenameDialog(TaskNodeFileController *controller, ZorvTaskNodeFile record, QWidget *parent = nullptr);
    class DesktopTextField *nameField() const { return _name; }
    DesktopButton *confirmButton() const { return _confirm; }
    QCoro::Task<> submit();

private:
    QPointer<TaskNodeFileController> _controller;
    ZorvTaskNodeFile _record;
    class DesktopTextField *_name = nullptr;
    DesktopButton *_confirm = nullptr;
};

} // namespace zorv
