/*
 * Loads, adds, saves, renames and removes the file attachments of a task item, with the records in
 * the task records service and the files in the space's assets. Changing the item or the tab
 * starts a new load, and a ticket lets only the newest one fill fileList. The operations are
 * coroutines that the controller may not outlive, so they hold a QPointer to it and check that
 * before touching members after a wait. Upload and download also show the loading state while they
 * work and turn standard exceptions into a toast.
 */
#include "features/task/ui/detail/pages/task_node_file_controller.h"
#include "moc_task_node_file_controller.cpp"

#include "features/files/service/file/download_utils.h"
#include "features/files/service/file/web_assets_file_manager.h"
#include "features/files/service/file/web_file_service.h"
#include "features/files/service/file/zorvline_path_utils.h"
#include "features/task/service/task_records_service.h"
#include "zorv_editor/file_utils.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorv_ui/file_dialogs.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace zorv {

namespace {

// Takes the space from the records service, so that the assets and the attachment records belong
// to the same space.
QString taskFileSpaceId() { return TaskNodePageSupport::recordsService().spaceId(); }

} // namespace

std::function<QStringList(QWidget *)> TaskNodeFileController::pickFiles = [](QWidget *context) {
    return ui::openFileNames(context ? context->window() : nullptr);
};

std::function<QString(QWidget *, const QString &)> TaskNodeFileController::pickSaveTarget =
    [](QWidget *context, const QString &suggestedName) {
        return ui::saveFileName(context ? context->window() : nullptr, QString(), suggestedName);
    };

std::function<QCoro::Task<std::optional<ZorvFile>>(QString)> TaskNodeFileController::queryRemoteFileInfo =
    [](QString fileId) -> QCoro::Task<std::optional<ZorvFile>> {
    std::optional<ZorvFile> file;
    // Every error becomes an empty answer here, which downloadFile reports as a failed download
    // instead of showing the error's text.
    try {
        file = co_await ZorvWebFileServiceImpl::instance().queryFileInfo(fileId);
    } catch (...) {
        // Signed out, unreachable or refused: no server record.
    }
    co_return file;
};

TaskNodeFileController::TaskNodeFileController(QObject *parent) : ui::MvcContextController(parent) {}

void TaskNodeFileController::onInitState(QWidget *context, ui::MvcView *view) {
    ui::MvcContextController::onInitState(context, view);
    fireAndForget(refresh());
}

// Carries the open item, its list and the tab over to the replacing controller. Load tickets stay
// behind: an answer still under way belongs to the old controller.
void TaskNodeFileController::onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) {
    ui::MvcContextController::onDidUpdateWidget(context, oldController);
    if (auto *old = qobject_cast<TaskNodeFileController *>(oldController)) {
        taskNodeId = old->taskNodeId;
        fileList = old->fileList;
        tabIndex = old->tabIndex;
    }
}

void TaskNodeFileController::setTaskNodeId(std::optional<QString> id) {
    taskNodeId = std::move(id);
    fireAndForget(refresh());
}

void TaskNodeFileController::setTabIndex(int index) {
    // Any value other than 1 selects tab 0, so tabIndex only ever gets 0 or 1 here.
    tabIndex = index == 1 ? 1 : 0;
    fireAndForget(refresh());
}

QCoro::Task<> TaskNodeFileController::refresh() { return fetchFileList(); }

QCoro::Task<> TaskNodeFileController::fetchFileList() {
    QPointer<TaskNodeFileController> self(this);
    // Taken before the query starts. If tab 0 is still loading when the user picks tab 1, the
    // second call takes a newer ticket, and the late answer for tab 0 no longer counts as current.
    const std::uint64_t ticket = _loads.begin();
    QList<ZorvTaskNodeFile> list;
    // With no item open nothing is queried, but the empty list still replaces the one shown.
    if (taskNodeId)
        list = co_await TaskNodePageSupport::recordsService().queryTaskFile(*taskNodeId, tabIndex == 1);
    // A list of an item no longer open, or of the other tab, is dropped.
    if (!self || !self->_loads.isCurrent(ticket))
        co_return;
    self->fileList = list;
    self->updateView();
}

QCoro::Task<> TaskNodeFileController::uploadFile() {
    QPointer<TaskNodeFileController> self(this);
    if (!taskNodeId) {
        TaskNodePageSupport::showToast(context, QStringLiteral("上传失败!"));
        co_return;
    }
    const QStringList picked = pickFiles ? pickFiles(context) : QStringList();
    if (!self || picked.isEmpty())
        co_return;
    // Copied before the first wait, so all picked files are attached to the same item even if
    // another one is opened while they are being copied.
    const QString nodeId = *taskNodeId;
    setIsLoading(true);
    updateView();
    QString message;
    try {
        ZorvWebAssetsFileManager assets(taskFileSpaceId());
        int count = 0;
        for (const QString &path : picked) {
            // Folders and paths that no longer exist are skipped and not counted: three picks with
            // one folder among them report 2 uploaded files, provided both copies succeed.
            if (path.isEmpty() || !QFileInfo(path).isFile())
                continue;
            QString name = QFileInfo(path).fileName();
            if (name.isEmpty())
                name = editor::FileUtils::getFileName(path);
            // The picked file is copied into the space's assets, so that it
            // enters the file store and travels to the other devices.
            const std::optional<editor::ZorvAssetsFile> asset = co_await assets.createFileFromPath(path, name);
            if (!asset)
                continue;
            ZorvTaskNodeFile record;
            record.taskNodeId = nodeId;
            record.fileId = asset->uuid;
            record.fileName = name;
            record.filePath = asset->path;
            record.fileUrl = asset->url;
            record.createTime = Moment::now();
            record.updateTime = record.createTime;
            record.deleted = false;
            // Each file is recorded before the next one is copied, so an error halfway leaves the
            // earlier files attached.
            co_await TaskNodePageSupport::recordsService().createTaskFile(record);
            ++count;
        }
        // The loop above uses no members, so it runs to its end even when the controller is gone;
        // only the reload needs it alive.
        if (self)
            co_await self->fetchFileList();
        message = count == 0   ? QStringLiteral("上传失败!")
                  : count == 1 ? QStringLiteral("上传完成")
                               : QStringLiteral("已上传 %1 个文件").arg(count);
    } catch (const std::exception &e) {
        message = QStringLiteral("上传失败: ") + QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    TaskNodePageSupport::showToast(self->context, message);
    self->setIsLoading(false);
    self->updateView();
}

QString TaskNodeFileController::normalizePath(const QString &path) {
    static const QString head = QStringLiteral("Directory: '");
    // The head has 12 characters, so "Directory: '/a/b'" with its 17 gives mid(12, 4), which is
    // "/a/b". The size check keeps the head alone from matching, where the opening quote would
    // also pass as the closing one.
    if (path.size() > head.size() && path.startsWith(head) && path.endsWith(u'\''))
        return path.mid(head.size(), path.size() - head.size() - 1);
    return path;
}

// Saves an attachment by one of two routes: a file found inside the space's asset folders is
// copied to a target the user picks, and otherwise the server's record is looked up and handed to
// the download helper. A record without a file id is ignored without a message.
QCoro::Task<> TaskNodeFileController::downloadFile(ZorvTaskNodeFile record) {
    if (!record.fileId || record.fileId->isEmpty())
        co_return;
    QPointer<TaskNodeFileController> self(this);
    // Guarded apart from the controller, because the widget may be destroyed during the waits
    // while the controller lives on. The toast then falls back to the controller's current
    // context.
    QPointer<QWidget> where = context;
    setIsLoading(true);
    updateView();
    QString message;
    try {
        const QString spaceId = taskFileSpaceId();
        ZorvWebAssetsFileManager assets(spaceId);
        const std::optional<editor::ZorvAssetsFile> info = co_await assets.getFileInfo(*record.fileId);
        // The path known to this space's assets goes first; the one in the attachment record is
        // only a fallback.
        QString candidate = info && info->path ? *info->path : record.filePath.value_or(QString());
        candidate = normalizePath(candidate);
        // Records arrive from other devices: only a file inside the space's
        // asset folders is read; anything else is fetched from the server.
        const SpaceAssetFolders folders = co_await SpaceAssetFolders::of(spaceId);
        const std::optional<QString> local = candidate.isEmpty() ? std::nullopt : folders.confine(candidate);
        if (!local) {
            std::optional<ZorvFile> remote;
            if (queryRemoteFileInfo)
                remote = co_await queryRemoteFileInfo(*record.fileId);
            if (!remote) {
                message = QStringLiteral("下载失败!");
            } else {
                co_await ZorvDownloadUtils::downloadPickFile(*remote);
                message = QStringLiteral("下载完成");
            }
        } else {
            // The suggested name comes from the record, then from the asset, and last from the
            // local path, so the dialog has something to offer even for a record without a name.
            QString name = record.fileName.value_or(QString());
            if (name.isEmpty() && info && info->name)
                name = *info->name;
            if (name.isEmpty())
                name = *local;
            const QString target = pickSaveTarget ? pickSaveTarget(where, editor::FileUtils::getFileName(name)) : QString();
            // A cancelled dialog gives an empty target. The message then stays empty too, and the
            // function ends without a toast.
            if (!target.isEmpty()) {
                const QFileInfo from(*local), to(target);
                // Saving onto the asset itself needs no copy and counts as done. Canonical paths
                // resolve links, so another spelling of the same file is recognised. They are
                // empty for missing files, hence the check that the target exists.
                const bool same = to.exists() && from.canonicalFilePath() == to.canonicalFilePath();
                if (!same) {
                    // Written beside the target first, so a failed copy leaves the target as it was.
                    const QString part = target + QStringLiteral(".part");
                    // QFile::copy refuses to overwrite, so a part file left by an interrupted run
                    // would make every later copy to this target fail.
                    QFile::remove(part);
                    if (!QFile::copy(*local, part))
                        throw std::runtime_error("无法写入 " + target.toStdString());
                    // QFile::rename does not overwrite an existing file either, so the old target
                    // has to go first, and only once the part file is complete.
                    QFile::remove(target);
                    if (!QFile::rename(part, target)) {
                        QFile::remove(part);
                        throw std::runtime_error("无法写入 " + target.toStdString());
                    }
                }
                message = QStringLiteral("下载完成");
            }
        }
    } catch (const std::exception &e) {
        message = QStringLiteral("下载失败: ") + QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    if (!message.isEmpty())
        TaskNodePageSupport::showToast(where ? where.data() : self->context.data(), message);
    self->setIsLoading(false);
    self->updateView();
}

// Changes the name in the attachment record only; neither the asset nor its path is touched. The
// list is patched by uuid after the store has answered, so an error thrown there leaves the shown
// name as it was.
QCoro::Task<> TaskNodeFileController::renameFile(ZorvTaskNodeFile record, QString name) {
    QPointer<TaskNodeFileController> self(this);
    record.fileName = name;
    co_await TaskNodePageSupport::recordsService().updateTaskFile(record);
    if (!self)
        co_return;
    for (ZorvTaskNodeFile &f : self->fileList)
        if (f.uuid == record.uuid)
            f = record;
    self->updateView();
    TaskNodePageSupport::showToast(self->context, QStringLiteral("文件已重命名"));
}

// Takes the record by value because the coroutine still needs its uuid after the caller's own copy
// may be gone. The entry leaves fileList before the store is asked, while the view is updated only
// after the answer.
QCoro::Task<> TaskNodeFileController::deleteFile(ZorvTaskNodeFile record) {
    QPointer<TaskNodeFileController> self(this);
    fileList.removeIf([&record](const ZorvTaskNodeFile &f) { return f.uuid == record.uuid; });
    co_await TaskNodePageSupport::recordsService().deleteTaskFile(record.uuid);
    if (!self)
        co_return;
    self->updateView();
    TaskNodePageSupport::showToast(self->context, QStringLiteral("文件已删除"));
}

// The suffix keeps its dot and is compared whole, so "Plan.PDF" becomes ".pdf" and gets the red
// text icon. Unknown or missing suffixes end at the grey-blue file icon. QColor ignores the alpha
// byte of these values and makes each colour opaque.
TaskNodeFileController::FileKind TaskNodeFileController::fileKindOf(const QString &fileName) {
    const QString suffix = editor::FileUtils::getFileSuffix(fileName).toLower();
    static const QStringList images{QStringLiteral(".png"), QStringLiteral(".gif"), QStringLiteral(".jpg"),
                                    QStringLiteral(".jpeg"), QStringLiteral(".webp")};
    if (suffix == QStringLiteral(".pdf"))
        return {QStringLiteral("file-text"), QColor(0xFFF44336)};
    if (images.contains(suffix))
        return {QStringLiteral("image"), QColor(0xFF4CAF50)};
    if (suffix == QStringLiteral(".excel"))
        return {QStringLiteral("table"), QColor(0xFF69F0AE)};
    if (suffix == QStringLiteral(".ppt"))
        return {QStringLiteral("scan"), QColor(0xFFFF9800)};
    if (suffix == QStringLiteral(".doc"))
        return {QStringLiteral("scan"), QColor(0xFF2196F3)};
    if (suffix == QStringLiteral(".txt"))
        return {QStringLiteral("file-text"), QColor(0xFF9E9E9E)};
    if (suffix == QStringLiteral(".zip"))
        return {QStringLiteral("archive"), QColor(0xFFFFEB3B)};
    return {QStringLiteral("file"), QColor(0xFF607D8B)};
}

} // namespace zorv
