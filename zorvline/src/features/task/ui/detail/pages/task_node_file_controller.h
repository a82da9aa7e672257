#pragma once
// The files attached to a task item (or to every item of its task): upload
// copies the picked files into the space's assets, download saves a copy
// elsewhere, rename changes the shown name, delete drops the attachment.
#include "features/task/ui/detail/pages/task_node_page_support.h"
#include "zorv_ui/mvc_controller.h"
#include "zorvline_client/records/common_records.h"
#include "zorvline_client/records/task_node_items.h"

#include <QColor>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace zorv {

class TaskNodeFileController : public ui::MvcContextController {
    Q_OBJECT
public:
    explicit TaskNodeFileController(QObject *parent = nullptr);

    std::optional<QString> taskNodeId;
    QList<ZorvTaskNodeFile> fileList;
    // The group tab: 0 "当前" (this item), 1 "全部" (all items of the task).
    int tabIndex = 0;

    void onInitState(QWidget *context, ui::MvcView *view) override;
    void onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) override;

    void setTaskNodeId(std::optional<QString> id);
    void setTabIndex(int index);
    QCoro::Task<> refresh();
    QCoro::Task<> fetchFileList();
    QCoro::Task<> uploadFile();
    QCoro::Task<> downloadFile(ZorvTaskNodeFile record);
    QCoro::Task<> renameFile(ZorvTaskNodeFile record, QString name);
    QCoro::Task<> deleteFile(ZorvTaskNodeFile record);

    // The platform's file picker (several files) and save dialog; tests put functions here.
    static std::function<QStringList(QWidget *context)> pickFiles;
    static std::function<QString(QWidget *context, const QString &suggestedName)> pickSaveTarget;
    // The server's record of a file, none on any error; tests put a function here.
    static std::function<QCoro::Task<std::optional<ZorvFile>>(QString fileId)> queryRemoteFileInfo;

    struct FileKind {
        QString icon;
        QColor color;
    };
    // The icon and colour of a file name's suffix (from its first dot, lower-cased).
    static FileKind fileKindOf(const QString &fileName);
    // "Directory: '<path>'" gives <path>; any other text is returned as it is.
    static QString normalizePath(const QString &path);

private:
    TaskNodeLoadGuard _loads;
};

} // namespace zorv
