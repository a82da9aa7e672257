#pragma once
// The file manager dialog's state: the space's files split into referenced and
// unreferenced (from the last reference scan), the running scan, deletions and the tab
// shown, and the grouping of files by date. A file is checked against the space's data as
// it is now just before it is deleted: one that has become referenced since the scan is
// kept.
#include "features/files/service/file/zorvline_path_utils.h"
#include "features/files/service/file_manager_service.h"
#include "features/files/service/space_usage_info.h"
#include "zorv_ui/mvc_controller.h"
#include "zorvline_shared/moment.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QPair>
#include <QStringList>

#include <functional>
#include <optional>

namespace zorv {

class FileManagerScanNotifier;

enum class FileTab { referenced, unreferenced };

class FileManagementController : public ui::MvcContextController, public ui::MvcMixin {
    Q_OBJECT
public:
    using ui::MvcContextController::MvcContextController;

    // The yes/no of a deletion (tests stand in for the dialog).
    static std::function<QCoro::Task<bool>(QWidget *context, QString title, QString message, QString confirm)> &confirm();

    std::optional<FileManagerResult> scanResult;
    std::optional<SpaceUsageInfo> spaceUsage;
    bool isScanning = false;
    bool isDeleting = false;
    QString scanMessage;
    FileTab currentTab = FileTab::referenced;
    // The space's asset folders, once read: only files inside them are read or revealed.
    std::optional<SpaceAssetFolders> assetFolders;
    QCoro::Task<> loadAssetFolders();
    FileManagerScanNotifier *scanNotifier();
    const QString &spaceId();

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;

    void selectTab(FileTab tab);
    QCoro::Task<> startLocalScan();
    QCoro::Task<> deleteFile(QString uuid, QString name);
    QCoro::Task<> deleteAllUnreferencedFiles();
    QCoro::Task<> _loadFromCache();
    QCoro::Task<FileManagerResult> _convertCacheResultToManagerResult(FileReferenceScanResult cached);
    void _onScanStatusChanged();
    QCoro::Task<> _scanFiles();
    // "下载文件": ends in "文件下载完成" only when the bytes are on this device afterwards.
    QCoro::Task<> downloadFile(ZorvFileInfo file);
    // "打开文件路径": the file's folder in the file browser, only for a file in the space's asset folders.
    QCoro::Task<> openFilePath(ZorvFileInfo file);
    // Where the file's bytes lie on this device (inside the space's asset folders), or none.
    QCoro::Task<std::optional<QString>> localPath(ZorvFileInfo file);

    // Sorted (newest first) and grouped by date; files without a time are in no group.
    QMap<QString, QList<ReferencedFile>> filteredReferencedFilesByDate();
    QMap<QString, QList<ZorvFileInfo>> filteredUnreferencedFilesByDate();
    static QStringList getSortedDateGroups(const QStringList &keys);
    static QString _getDateGroupKey(const Moment &time, const Moment &now);
    static std::optional<std::int64_t> fileTime(const ZorvFileInfo &file);
    static void _sortFilesByDate(QList<ReferencedFile> &files);
    static void _sortUnreferencedFilesByDate(QList<ZorvFileInfo> &files);
    // The moment "now" is taken from (tests fix it).
    static std::function<Moment()> &clock();

    static QString getFileIcon(const QString &name);
    static QColor getFileColor(const QString &name);
    static QString formatFileSize(std::optional<std::int64_t> size);
    static QString getReferenceTypeName(ReferenceType type);
    static bool isImage(const ZorvFileInfo &file);

private:
    void toast(const QString &text);
    // The uuids the space's data refers to now.
    QCoro::Task<QSet<QString>> referencedNow();
    FileManagerScanNotifier *_notifier = nullptr;
    QString _spaceId;
};

} // namespace zorv
