/*
 * Runs the file manager page: it finds which files of the space are referenced, deletes or
 * downloads files, opens their folder and groups them by date for display. Stored results come in
 * through _loadFromCache(), which is also how a finished local scan reaches the page, by way of
 * the notifier. Deletion asks the user, then scans the references afresh before removing anything.
 * The methods share scanResult, spaceUsage and the busy flags, and call updateView() after
 * changing them. Since the controller can disappear during a wait, the coroutines that change it
 * hold a QPointer and check it before touching members again.
 */
#include "features/settings/desktop/file_manager/file_management_controller.h"
#include "moc_file_management_controller.cpp"

#include "features/files/service/file/file_service.h"
#include "features/files/service/file/zorvline_path_utils.h"
#include "features/files/service/file_manager_scan_notifier.h"
#include "features/files/service/file_reference_scan_helper.h"
#include "features/settings/desktop/file/file_settings.h"
#include "features/settings/ui/settings_pages.h"
#include "kit/settings/settings_controls.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QDate>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace zorv {

// Returns a reference to one function shared by all controllers, so assigning to it replaces the
// question everywhere. Its arguments are the parent widget, the title, the message and the label
// of the confirming button; true means go on.
std::function<QCoro::Task<bool>(QWidget *, QString, QString, QString)> &FileManagementController::confirm() {
    static std::function<QCoro::Task<bool>(QWidget *, QString, QString, QString)> ask = settingsConfirmDanger;
    return ask;
}

// Shared and replaceable in the same way. The date groups take their present moment from here, so
// a fixed clock gives fixed groups.
std::function<Moment()> &FileManagementController::clock() {
    static std::function<Moment()> now = [] { return Moment::now(); };
    return now;
}

FileManagerScanNotifier *FileManagementController::scanNotifier() {
    if (!_notifier)
        _notifier = &FileManagerScanNotifier::getInstance(spaceId());
    return _notifier;
}

// The first id that is not empty is kept, so scans, deletions and downloads of this controller
// stay with the same space even if the current one changes. An empty id is asked for again at the
// next call.
const QString &FileManagementController::spaceId() {
    if (_spaceId.isEmpty())
        _spaceId = SettingsPages::currentSpaceId();
    return _spaceId;
}

// An inactive controller passes no widget instead of a context that is no longer in use.
void FileManagementController::toast(const QString &text) { SettingsToast::show(isActive ? context.data() : nullptr, text); }

// The folders are received in a local and moved into the member after the life check. A failure
// leaves the earlier folders in place and does not update the view.
QCoro::Task<> FileManagementController::loadAssetFolders() {
    QPointer<FileManagementController> self(this);
    try {
        SpaceAssetFolders folders = co_await SpaceAssetFolders::of(spaceId());
        if (self) {
            assetFolders = std::move(folders);
            updateView();
        }
    } catch (...) {
    }
}

// The two loads do not depend on each other: whichever finishes first updates the view with its
// own part. The listener goes through a guarded pointer because notifications may outlast the
// controller.
void FileManagementController::onInit(QWidget *, ui::MvcView *) {
    fireAndForget(loadAssetFolders());
    fireAndForget(_loadFromCache());
    QPointer<FileManagementController> self(this);
    listen(scanNotifier(), [self] {
        if (self)
            self->_onScanStatusChanged();
    });
}

// Carries the results, the busy flags and the chosen tab over to the replacing controller, so the
// page does not fall back to its empty state. assetFolders is not among them; it comes from
// loadAssetFolders().
void FileManagementController::onReplace(QWidget *, ui::MvcController *previous) {
    auto *old = dynamic_cast<FileManagementController *>(previous);
    if (!old || old == this)
        return;
    scanResult = old->scanResult;
    spaceUsage = old->spaceUsage;
    isScanning = old->isScanning;
    isDeleting = old->isDeleting;
    scanMessage = old->scanMessage;
    currentTab = old->currentTab;
}

void FileManagementController::selectTab(FileTab tab) {
    currentTab = tab;
    updateView();
}

// Rebuilds the page's data from the stored scan. With no stored figures, or after any exception,
// both results are cleared, so the page has either a full set or nothing.
QCoro::Task<> FileManagementController::_loadFromCache() {
    QPointer<FileManagementController> self(this);
    try {
        FileManagerServiceImpl &service = FileManagerServiceImpl::getInstance(spaceId());
        const std::optional<CachedSpaceUsage> cached = co_await service.helper().calculateSpaceUsageFromCache();
        if (!self)
            co_return;
        if (!cached) {
            scanResult.reset();
            spaceUsage.reset();
        } else {
            SpaceUsageInfo u;
            u.usedSpace = cached->usedSpace;
            u.totalFileCount = cached->totalFileCount;
            u.referencedFileCount = cached->referencedFileCount;
            u.unreferencedFileCount = cached->unreferencedFileCount;
            FileReferenceScanResult refs = co_await service.helper().queryDataReferences();
            if (!self)
                co_return;
            FileManagerResult result = co_await _convertCacheResultToManagerResult(std::move(refs));
            if (!self)
                co_return;
            // Both members are set after the last wait. Set earlier, a redraw during the
            // conversion could show the new usage next to the old lists.
            spaceUsage = u;
            scanResult = std::move(result);
        }
    } catch (...) {
        if (self) {
            scanResult.reset();
            spaceUsage.reset();
        }
    }
    if (self)
        updateView();
}

// Joins the stored references, which know files by uuid, with the file records of now. A
// referenced uuid whose record is missing or marked deleted is dropped, so the result can hold
// fewer files than the stored scan.
QCoro::Task<FileManagerResult> FileManagementController::_convertCacheResultToManagerResult(FileReferenceScanResult cached) {
    // Indexed by uuid, so each reference needs one lookup instead of a walk through the whole file
    // list. If the query fails the index stays empty, and the result then has no referenced files.
    QHash<QString, ZorvFileInfo> live;
    try {
        const QList<ZorvFileInfo> all = co_await ZorvFileServiceImpl::getInstance(spaceId()).queryAllFiles();
        for (const ZorvFileInfo &f : all)
            if (!f.deleted)
                live.insert(f.uuid, f);
    } catch (...) {
    }
    FileManagerResult result;
    for (const QString &uuid : cached.references.fileUuids()) {
        const auto it = live.constFind(uuid);
        if (it == live.constEnd())
            continue;
        // Starts with no references; the loop below adds one entry for each place that refers to
        // the file, so a file used in three notes is listed once with three references.
        ReferencedFile file{it.value(), {}};
        for (const FileReferenceInfo &r : cached.references.value(uuid)) {
            FileReferenceType t;
            switch (r.sourceType) {
            case ZorvkeepDataType::taskNodeFile:
                t.type = ReferenceType::taskFile;
                break;
            case ZorvkeepDataType::taskNodeNote:
                t.type = ReferenceType::taskNote;
                break;
            case ZorvkeepDataType::docNodeContent:
                t.type = ReferenceType::document;
                break;
            // Source types without a case of their own are shown as notes. A new type that needs
            // another name has to get its case here and a text in getReferenceTypeName().
            default:
                t.type = ReferenceType::note;
                break;
            }
            t.sourceId = r.sourceUuid;
            t.sourceName = r.sourceName;
            file.references.append(t);
        }
        result.referencedFiles.append(file);
    }
    result.unreferencedFiles = cached.unreferencedFiles;
    // Both lists count towards the total, and a file of unknown size adds 0: sizes 100, unknown
    // and 50 give 150.
    for (const ReferencedFile &f : result.referencedFiles)
        result.totalSize += f.file.size.value_or(0);
    for (const ZorvFileInfo &f : result.unreferencedFiles)
        result.totalSize += f.size.value_or(0);
    co_return result;
}

// Hands the scan to the notifier as a job, so that progress and the end arrive in
// _onScanStatusChanged(). The value the job returns is not used here: the lists are refreshed when
// the completed status starts _loadFromCache().
QCoro::Task<> FileManagementController::startLocalScan() {
    QPointer<FileManagementController> self(this);
    std::exception_ptr failure;
    try {
        FileManagerServiceImpl &service = FileManagerServiceImpl::getInstance(spaceId());
        // A lambda coroutine reads its captures from the closure, which must therefore live as
        // long as the coroutine runs. Holding it in job keeps it in this frame until startScan()
        // is done.
        std::function<QCoro::Task<FileManagerResult>(FileScanProgress)> job = [self, &service](FileScanProgress progress)
            -> QCoro::Task<FileManagerResult> {
            FileReferenceScanResult scanned = co_await service.scanLocalFiles(std::move(progress));
            // The conversion is a member function and needs the controller. If the page went away
            // during the scan, the job ends with an empty result.
            if (!self)
                co_return FileManagerResult{};
            FileManagerResult converted = co_await self->_convertCacheResultToManagerResult(std::move(scanned));
            co_return converted;
        };
        co_await scanNotifier()->startScan<FileManagerResult>(job, ScanType::local);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The log line is written even when the controller is gone; the toast needs it alive.
        const QString text = describeException(failure).text;
        LogUtil::print(QStringLiteral("扫描失败: ") + text);
        if (self)
            toast(QStringLiteral("扫描失败: ") + text);
    }
}

// Mirrors the notifier into the fields the view reads. A completed scan starts a reload that
// updates the view a second time once its data is there, so the update below may still show the
// older lists.
void FileManagementController::_onScanStatusChanged() {
    FileManagerScanNotifier *n = scanNotifier();
    scanMessage = n->message();
    isScanning = n->status() == ScanStatus::scanningLocal || n->status() == ScanStatus::scanningCloud;
    if (n->status() == ScanStatus::completed) {
        fireAndForget(_loadFromCache());
    } else if (n->status() == ScanStatus::failed) {
        isScanning = false;
        toast(QStringLiteral("扫描失败: ") + n->error().value_or(QString()));
    }
    updateView();
}

// Scans anew instead of trusting scanResult, which may predate a reference made since. Exceptions
// are passed on, and both callers then delete nothing, since they wait for this set before their
// first deletion.
QCoro::Task<QSet<QString>> FileManagementController::referencedNow() {
    const FileManagerResult now = co_await FileManagerServiceImpl::getInstance(spaceId()).scanReferencedFiles();
    QSet<QString> uuids;
    for (const ReferencedFile &f : now.referencedFiles)
        uuids.insert(f.file.uuid);
    co_return uuids;
}

// The texts are taken by value because the coroutine goes on after the caller's own strings may be
// gone. The order matters: confirm, raise isDeleting, check the references, delete.
QCoro::Task<> FileManagementController::deleteFile(QString uuid, QString name) {
    QPointer<FileManagementController> self(this);
    const QString message = QStringLiteral("确定要删除文件 \"") + name + QStringLiteral("\" 吗？\n\n此操作将永久删除文件，无法恢复。");
    const bool yes = co_await confirm()(context, QStringLiteral("确认删除"), message, QStringLiteral("删除"));
    // Nothing has been changed yet, so a refusal can leave without any clean-up.
    if (!self || !yes)
        co_return;
    isDeleting = true;
    updateView();
    std::exception_ptr failure;
    bool kept = false;
    try {
        // The scan shown may be old: a file referenced by now stays.
        const QSet<QString> referenced = co_await referencedNow();
        if (!self)
            co_return;
        if (referenced.contains(uuid)) {
            kept = true;
        } else {
            co_await FileManagerServiceImpl::getInstance(spaceId()).deleteFile(uuid);
            if (!self)
                co_return;
            // Takes the file out of both lists without another scan. Checked again because
            // scanResult may have been cleared or replaced during the waits.
            if (scanResult) {
                FileManagerResult next;
                next.totalSize = scanResult->totalSize;
                for (const ReferencedFile &f : scanResult->referencedFiles)
                    if (f.file.uuid != uuid)
                        next.referencedFiles.append(f);
                for (const ZorvFileInfo &f : scanResult->unreferencedFiles)
                    if (f.uuid != uuid)
                        next.unreferencedFiles.append(f);
                scanResult = std::move(next);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Exactly one message is shown. The failure comes first because a failed reference check
    // leaves kept false and would otherwise be reported as a deletion.
    if (failure)
        toast(QStringLiteral("删除文件失败: ") + describeException(failure).text);
    else if (kept)
        toast(QStringLiteral("文件仍被引用，已保留"));
    else
        toast(QStringLiteral("文件已删除"));
    // From the moment isDeleting is raised, the early returns are taken just when the controller
    // is gone, so a living one always comes past here and does not stay busy.
    isDeleting = false;
    updateView();
}

QCoro::Task<> FileManagementController::deleteAllUnreferencedFiles() {
    QPointer<FileManagementController> self(this);
    // A copy, because scanResult can be replaced while the question is open or files are being
    // deleted. The user confirms this very list, and the loop walks the same one.
    const QList<ZorvFileInfo> candidates = scanResult ? scanResult->unreferencedFiles : QList<ZorvFileInfo>();
    if (candidates.isEmpty()) {
        toast(QStringLiteral("没有未关联的文件"));
        co_return;
    }
    const QString message = QStringLiteral("确定要删除 ") + QString::number(candidates.size()) +
                            QStringLiteral(" 个未关联的文件吗？\n\n此操作将永久删除这些文件，无法恢复。");
    const bool yes = co_await confirm()(context, QStringLiteral("确认批量删除"), message, QStringLiteral("删除全部"));
    if (!self || !yes)
        co_return;
    isDeleting = true;
    updateView();
    std::exception_ptr failure;
    int deleted = 0;
    int kept = 0;
    try {
        // One scan serves the whole batch. It stands outside the inner try, so if it fails the
        // loop is not reached and the failure is reported.
        const QSet<QString> referenced = co_await referencedNow();
        if (!self)
            co_return;
        FileManagerServiceImpl &service = FileManagerServiceImpl::getInstance(spaceId());
        // With 5 candidates, one referenced again and one that cannot be deleted, deleted ends at
        // 3 and kept at 1, and both messages below appear.
        for (const ZorvFileInfo &file : candidates) {
            if (referenced.contains(file.uuid)) {
                ++kept;
                continue;
            }
            // Has its own try so that one file that fails does not stop the rest.
            try {
                co_await service.deleteFile(file.uuid);
                ++deleted;
            } catch (...) {
                // Missing from the count of the final toast.
            }
            if (!self)
                co_return;
        }
        // Brings the lists and the usage in line with what was really removed. _scanFiles()
        // reports its own scan errors, so a failed rescan does not replace the message with the
        // count.
        co_await _scanFiles();
        if (!self)
            co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        toast(QStringLiteral("批量删除失败: ") + describeException(failure).text);
    } else {
        toast(QStringLiteral("已删除 ") + QString::number(deleted) + QStringLiteral(" 个文件"));
        if (kept > 0)
            toast(QStringLiteral("文件仍被引用，已保留"));
    }
    isDeleting = false;
    updateView();
}

// Asks the service directly instead of going through the notifier, so it raises and lowers
// isScanning itself.
QCoro::Task<> FileManagementController::_scanFiles() {
    QPointer<FileManagementController> self(this);
    isScanning = true;
    updateView();
    try {
        FileManagerServiceImpl &service = FileManagerServiceImpl::getInstance(spaceId());
        FileManagerResult result = co_await service.scanReferencedFiles();
        if (!self)
            co_return;
        // The lists are stored before the usage is worked out. If that second step fails, the new
        // lists stay and the usage keeps its earlier value.
        scanResult = std::move(result);
        const SpaceUsageInfo usage = co_await service.calculateSpaceUsage();
        if (!self)
            co_return;
        spaceUsage = usage;
    } catch (...) {
        if (self)
            toast(QStringLiteral("扫描文件失败: ") + describeException(std::current_exception()).text);
    }
    if (!self)
        co_return;
    isScanning = false;
    updateView();
}

// Empty when the record has no path; otherwise the file service decides, and its exceptions reach
// the caller.
QCoro::Task<std::optional<QString>> FileManagementController::localPath(ZorvFileInfo file) {
    if (!file.path || file.path->isEmpty())
        co_return std::nullopt;
    std::optional<QString> confined = co_await ZorvFileServiceImpl::getInstance(spaceId()).localPathOf(file);
    co_return confined;
}

// Counts as done when the file can be found locally afterwards, not merely when the download call
// returns. So there are three outcomes: an error, a download without a local file, and success.
QCoro::Task<> FileManagementController::downloadFile(ZorvFileInfo file) {
    QPointer<FileManagementController> self(this);
    QWidget *loading = SettingsToast::showLoading(isActive ? context.data() : nullptr, QStringLiteral("正在下载..."));
    // The loading widget may be destroyed by others during the download; the guard then turns null
    // instead of dangling.
    QPointer<QWidget> loadingGuard(loading);
    std::exception_ptr failure;
    bool present = false;
    try {
        ZorvFileServiceImpl &files = ZorvFileServiceImpl::getInstance(spaceId());
        co_await files.downloadFile(file.uuid);
        // The record passed in dates from before the download, so it is read again and the local
        // path is taken from the fresh one.
        const std::optional<ZorvFileInfo> now = co_await files.queryFile(file.uuid);
        if (now) {
            const std::optional<QString> where = co_await files.localPathOf(*now);
            present = where.has_value();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Comes before the life check, so the loading message is taken away even when the controller
    // is gone.
    SettingsToast::remove(loadingGuard);
    if (!self)
        co_return;
    if (failure)
        toast(QStringLiteral("下载文件失败: ") + describeException(failure).text);
    else if (!present)
        toast(QStringLiteral("下载文件失败: 未能从同步服务取得文件内容"));
    else
        toast(QStringLiteral("文件下载完成"));
}

// A path lookup that throws is treated like a file without a path: both end in the same message.
QCoro::Task<> FileManagementController::openFilePath(ZorvFileInfo file) {
    QPointer<FileManagementController> self(this);
    std::optional<QString> where;
    try {
        where = co_await localPath(file);
    } catch (...) {
        where.reset();
    }
    if (!self)
        co_return;
    if (!where) {
        toast(QStringLiteral("文件不存在"));
        co_return;
    }
    // The folder that holds it, in the desktop's file browser; nothing is run.
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(*where).absolutePath());
    // The opener is tested before it is called. If none is set, or it returns false, the message
    // names the folder.
    const bool opened = settingsUrlOpener() && settingsUrlOpener()(folder);
    if (!opened)
        toast(QStringLiteral("打开文件路径失败: ") + QStringLiteral("无法打开文件夹 ") + folder.toLocalFile());
}

// ---- dates

std::optional<std::int64_t> FileManagementController::fileTime(const ZorvFileInfo &file) {
    // The modification time wins over the creation time. Both are milliseconds since the epoch and
    // both may be missing, in which case the result is empty and the file gets no date group.
    if (file.modifiedOn)
        return file.modifiedOn;
    return file.createdOn;
}

// Newest first. The sort is stable, so files with equal times keep their order, and a missing time
// counts as 0, which puts it behind any later date.
void FileManagementController::_sortFilesByDate(QList<ReferencedFile> &files) {
    std::stable_sort(files.begin(), files.end(), [](const ReferencedFile &a, const ReferencedFile &b) {
        return fileTime(a.file).value_or(0) > fileTime(b.file).value_or(0);
    });
}

void FileManagementController::_sortUnreferencedFilesByDate(QList<ZorvFileInfo> &files) {
    std::stable_sort(files.begin(), files.end(),
                     [](const ZorvFileInfo &a, const ZorvFileInfo &b) { return fileTime(a).value_or(0) > fileTime(b).value_or(0); });
}

// Today and yesterday go by the local calendar, the later groups by elapsed time, so the calendar
// tests have to come first. At 08:00 a file from 23:00 the evening before is nine hours old, yet
// belongs to yesterday.
QString FileManagementController::_getDateGroupKey(const Moment &time, const Moment &now) {
    const Moment t = time.toLocal();
    const Moment n = now.toLocal();
    const QDate day(t.year(), t.month(), t.day());
    const QDate today(n.year(), n.month(), n.day());
    if (day == today)
        return QStringLiteral("今天");
    // The calendar day before, however long it was.
    if (day == today.addDays(-1))
        return QStringLiteral("昨天");
    // Whole days, rounded down. Seen from 10 June 08:00, 3 June 09:00 is 6 days back and falls
    // within 7 days, while 3 June 07:00 is 7 days back and goes to the 30-day group. A time in a
    // future day gives 0 or less and lands in the 7-day group.
    const std::int64_t days = (n.microsecondsSinceEpoch() - t.microsecondsSinceEpoch()) / 86400000000LL;
    if (days < 7)
        return QStringLiteral("最近7天");
    if (days < 30)
        return QStringLiteral("最近30天");
    return QString::number(t.year()) + QStringLiteral("年") + QString::number(t.month()) + QStringLiteral("月");
}

// Puts the group names in display order: the four relative ones, then months, then anything else.
// The maps built below are ordered by text, so their keys need this before they are shown.
QStringList FileManagementController::getSortedDateGroups(const QStringList &keys) {
    static const QStringList fixed{QStringLiteral("今天"), QStringLiteral("昨天"), QStringLiteral("最近7天"), QStringLiteral("最近30天")};
    static const QRegularExpression month(QStringLiteral("^(\\d+)年(\\d+)月$"));
    QStringList out;
    for (const QString &f : fixed)
        if (keys.contains(f))
            out << f;
    QList<QPair<QPair<int, int>, QString>> months;
    QStringList others;
    for (const QString &k : keys) {
        if (fixed.contains(k))
            continue;
        // Year and month are read as numbers and compared as a pair, year first: (2024, 12) comes
        // before (2024, 9), and both before (2023, 12).
        const QRegularExpressionMatch m = month.match(k);
        if (m.hasMatch())
            months.append({{m.captured(1).toInt(), m.captured(2).toInt()}, k});
        else
            others << k;
    }
    // Newest month first, by year and month (not by text: September before December would be wrong).
    std::sort(months.begin(), months.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    for (const auto &m : months)
        out << m.second;
    // Names that fit neither form are kept at the end, in descending text order, so no group is
    // lost.
    std::sort(others.begin(), others.end(), std::greater<QString>());
    out << others;
    return out;
}

// Sorting before grouping makes every group newest first, because append() keeps the order. Files
// without a time are left out, so the groups together can hold fewer files than the list.
QMap<QString, QList<ReferencedFile>> FileManagementController::filteredReferencedFilesByDate() {
    QMap<QString, QList<ReferencedFile>> groups;
    if (!scanResult)
        return groups;
    _sortFilesByDate(scanResult->referencedFiles);
    // Read once, so a run across midnight does not judge files of one call against two different
    // days.
    const Moment now = clock()();
    for (const ReferencedFile &f : scanResult->referencedFiles)
        if (const std::optional<std::int64_t> ms = fileTime(f.file))
            groups[_getDateGroupKey(Moment::fromMillisecondsSinceEpoch(*ms), now)].append(f);
    return groups;
}

// Works like its counterpart for referenced files. The stored list itself is sorted, so a later
// deleteAllUnreferencedFiles() goes through its candidates in this order.
QMap<QString, QList<ZorvFileInfo>> FileManagementController::filteredUnreferencedFilesByDate() {
    QMap<QString, QList<ZorvFileInfo>> groups;
    if (!scanResult)
        return groups;
    _sortUnreferencedFilesByDate(scanResult->unreferencedFiles);
    const Moment now = clock()();
    for (const ZorvFileInfo &f : scanResult->unreferencedFiles)
        if (const std::optional<std::int64_t> ms = fileTime(f))
            groups[_getDateGroupKey(Moment::fromMillisecondsSinceEpoch(*ms), now)].append(f);
    return groups;
}

// ---- looks

namespace {
// Treats both kinds of slash as separators and looks at the last part alone, so a dot in a folder
// name does not count: "a.b\Report.PDF" gives "pdf". "archive.tar.gz" gives "gz".
QString fileManagerExtension(const QString &name) {
    QString segment = name;
    segment.replace(u'\\', u'/');
    segment = segment.section(u'/', -1);
    const int dot = segment.lastIndexOf(u'.');
    // Covers -1, a name without a dot, and 0, a name such as ".profile" whose only dot is the
    // first character. Neither has an extension.
    if (dot <= 0)
        return {};
    return segment.mid(dot + 1).toLower();
}
} // namespace

// Goes by the name alone and does not look at the content. An unknown or missing extension gets
// the plain file icon.
QString FileManagementController::getFileIcon(const QString &name) {
    const QString e = fileManagerExtension(name);
    if (e == u"pdf" || e == u"docx" || e == u"doc" || e == u"txt" || e == u"md")
        return QStringLiteral("file-text");
    if (e == u"png" || e == u"jpg" || e == u"jpeg" || e == u"gif" || e == u"webp")
        return QStringLiteral("image");
    if (e == u"xlsx" || e == u"xls")
        return QStringLiteral("table");
    if (e == u"pptx" || e == u"ppt")
        return QStringLiteral("play");
    if (e == u"zip" || e == u"rar" || e == u"7z")
        return QStringLiteral("archive");
    if (e == u"mp4" || e == u"mov" || e == u"avi")
        return QStringLiteral("file-video");
    if (e == u"mp3" || e == u"wav")
        return QStringLiteral("file-audio");
    return QStringLiteral("file");
}

// The groups differ from those of getFileIcon(): pdf has a colour of its own, Word and Excel files
// share one, and audio and video take the final default.
QColor FileManagementController::getFileColor(const QString &name) {
    const QString e = fileManagerExtension(name);
    if (e == u"pdf")
        return QColor(0xFFD32F2F);
    if (e == u"png" || e == u"jpg" || e == u"jpeg" || e == u"gif" || e == u"webp")
        return QColor(0xFF388E3C);
    if (e == u"xlsx" || e == u"xls" || e == u"docx" || e == u"doc")
        return QColor(0xFF1976D2);
    if (e == u"pptx" || e == u"ppt")
        return QColor(0xFFF57C00);
    if (e == u"txt" || e == u"md")
        return QColor(0xFF757575);
    if (e == u"zip" || e == u"rar" || e == u"7z")
        return QColor(0xFFFFA000);
    return QColor(0xFF607D8B);
}

// An unknown size reads "0 B", the same as an empty file.
QString FileManagementController::formatFileSize(std::optional<std::int64_t> size) {
    return settingsFileSizeText(size.value_or(0));
}

QString FileManagementController::getReferenceTypeName(ReferenceType type) {
    // There is no default case, so a compiler that checks enum switches can point out a new value.
    // The empty text after the switch is for values outside the enum.
    switch (type) {
    case ReferenceType::note:
        return QStringLiteral("笔记");
    case ReferenceType::document:
        return QStringLiteral("文档");
    case ReferenceType::taskNote:
        return QStringLiteral("任务笔记");
    case ReferenceType::taskFile:
        return QStringLiteral("任务文件");
    }
    return {};
}

// Needs both an image ending and a path. The name is lowered first, so "PHOTO.JPG" matches, and a
// missing name counts as empty and matches nothing.
bool FileManagementController::isImage(const ZorvFileInfo &file) {
    const QString name = file.name.value_or(QString()).toLower();
    for (const char *ext : {".png", ".jpg", ".jpeg", ".gif", ".webp", ".bmp"})
        if (name.endsWith(QLatin1String(ext)))
            return file.path && !file.path->isEmpty();
    return false;
}

} // namespace zorv
