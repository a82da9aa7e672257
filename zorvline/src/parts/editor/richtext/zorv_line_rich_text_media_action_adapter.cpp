/*
 * Carries out the menu actions of a media block: handle turns the block into a local path, runs
 * the copy or reveal step on it and reports the outcome as a toast. The steps are coroutines that
 * work on local copies of two shared pointers, the settings and the disposed flag, so both stay
 * readable across a wait. handle reads the flag again after each step and ends silently once it is
 * set. A path counts when the space's folders contain it.
 */
#include "parts/editor/richtext/zorv_line_rich_text_media_action_adapter.h"

#include "features/files/service/file/web_assets_file_manager.h"
#include "parts/editor/richtext/zorv_line_media_space_folders.h"
#include "zorv_editor/zorv_assets_file_manager.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/widgets/object_block_action.h"
#include "parts/editor/richtext/rich_text_toast.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/on_worker.h"

#include <QClipboard>
#include <QCoro/QCoroProcess>
#include <QCoro/QCoroSignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QMimeDatabase>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

namespace zorv {

using richtext::MediaResourceAction;
using richtext::MediaResourceActionIntent;
using richtext::MediaResourceType;

namespace richtext_assets {

// A drive path needs a slash of either kind after the colon, so "C:\a" and "C:/a" match while
// "C:a" does not; two leading backslashes mark a network share.
bool looksLikeWindowsPath(const QString &text) {
    static const QRegularExpression drive(QStringLiteral("^[a-zA-Z]:[\\\\/]"));
    return drive.match(text).hasMatch() || text.startsWith(QStringLiteral("\\\\"));
}

std::optional<QString> localPathFromSource(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // Must come before the URL parsing: QUrl reads "C:/a.png" as a URL with the scheme "c", and
    // the path would then be dropped as a foreign scheme.
    if (looksLikeWindowsPath(trimmed))
        return trimmed;
    const QUrl url(trimmed, QUrl::StrictMode);
    // A bare asset id has no scheme either, so "a1" comes back as a relative path; telling it from
    // a real file is left to the caller's folder check.
    if (!url.isValid() || url.scheme().isEmpty())
        return trimmed;
    if (url.scheme().toLower() == QStringLiteral("file")) {
        const QString path = url.toLocalFile();
        if (path.isEmpty())
            return std::nullopt;
        return path;
    }
    return std::nullopt;
}

std::optional<QString> assetIdFromSource(const QString &text) {
    const QString trimmed = text.trimmed();
    // One slash or backslash anywhere makes the text a path and not an id, so "a1" and "pic.png"
    // pass while "img/pic.png" does not.
    if (trimmed.isEmpty() || looksLikeWindowsPath(trimmed) || trimmed.contains(u'/') || trimmed.contains(u'\\') ||
        trimmed.startsWith(QStringLiteral("data:")))
        return std::nullopt;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return trimmed;
    return std::nullopt;
}

// Two spellings fold into their usual name: "image/jpg" gives "image/jpeg" and "image/x-ms-bmp"
// gives "image/bmp". A type outside the list, such as "image/svg+xml", gives none and makes
// copyImage fail.
std::optional<QString> clipboardFormatForMimeType(const QString &mimeType) {
    const QString type = mimeType.toLower();
    if (type == QStringLiteral("image/png"))
        return QStringLiteral("image/png");
    if (type == QStringLiteral("image/jpeg") || type == QStringLiteral("image/jpg"))
        return QStringLiteral("image/jpeg");
    if (type == QStringLiteral("image/gif"))
        return QStringLiteral("image/gif");
    if (type == QStringLiteral("image/webp"))
        return QStringLiteral("image/webp");
    if (type == QStringLiteral("image/bmp") || type == QStringLiteral("image/x-ms-bmp"))
        return QStringLiteral("image/bmp");
    if (type == QStringLiteral("image/tiff"))
        return QStringLiteral("image/tiff");
    return std::nullopt;
}

} // namespace richtext_assets

using namespace richtext_assets;

struct ZorvLineRichTextMediaActionAdapter::Shared {
    std::shared_ptr<ZorvWebAssetsFileManager> fileManager;
    std::shared_ptr<ZorvLineMediaSpaceFolders> folders;
    ZorvLineMediaDesktopPlatform platform = ZorvLineMediaDesktopPlatform::linux;
    std::function<void(const QString &)> notify;

    void toast(const QString &text) const {
        // An exception from the toast code ends here as a log line. Inside handle it would
        // otherwise land in the outer catch and report a finished action as failed.
        try {
            if (notify) {
                notify(text);
                return;
            }
            showRichTextToast(text);
        } catch (const std::exception &e) {
            LogUtil::print(QStringLiteral("媒体操作提示显示异常: ") + QString::fromUtf8(e.what()));
        }
    }
};

namespace {

// Parameters are taken by value because the coroutine suspends, and references to the caller's
// temporaries could dangle by then. The result is true only for a normal exit with code 0.
QCoro::Task<bool> mediaActionProcessSucceeded(QString executable, QStringList arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    auto coro = qCoro(process);
    const bool started = co_await coro.start(executable, arguments);
    if (!started) {
        LogUtil::print(QStringLiteral("启动系统文件管理器失败: ") + executable + QStringLiteral(", ") +
                       process.errorString());
        co_return false;
    }
    const bool finished = co_await coro.waitForFinished(std::chrono::seconds(30));
    if (!finished) {
        LogUtil::print(QStringLiteral("启动系统文件管理器失败: ") + executable + QStringLiteral(", timed out"));
        // After 30 seconds without an end the child is killed. The wait that follows is the
        // blocking one, up to one second, to let the child go before the QProcess leaves scope.
        process.kill();
        process.waitForFinished(1000);
        co_return false;
    }
    co_return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// ShowItems of the file manager on the session bus, waited for; false on any error.
QCoro::Task<bool> mediaActionShowItems(QString path) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    const QStringList uris{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)};
    call << uris << QString();
    // An answer that takes longer than 10000 ms ends as an error, so a hanging file manager delays
    // the xdg-open fallback by about ten seconds.
    QDBusPendingCallWatcher watcher(bus.asyncCall(call, 10000));
    co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    if (watcher.isError()) {
        LogUtil::print(QStringLiteral("文件管理器定位失败: ") + watcher.error().name() + QStringLiteral(", ") +
                       watcher.error().message());
        co_return false;
    }
    co_return true;
}

} // namespace

ZorvLineMediaDesktopPlatform ZorvLineRichTextMediaActionAdapter::currentPlatform() {
#if defined(Q_OS_MACOS)
    return ZorvLineMediaDesktopPlatform::macos;
#elif defined(Q_OS_WIN)
    return ZorvLineMediaDesktopPlatform::windows;
#else
    return ZorvLineMediaDesktopPlatform::linux;
#endif
}

ZorvLineRichTextMediaActionAdapter::ZorvLineRichTextMediaActionAdapter(
    std::shared_ptr<ZorvWebAssetsFileManager> fileManager, std::shared_ptr<ZorvLineMediaSpaceFolders> spaceFolders)
    : ZorvLineRichTextMediaActionAdapter(std::move(fileManager), std::move(spaceFolders), Options{}) {}

ZorvLineRichTextMediaActionAdapter::ZorvLineRichTextMediaActionAdapter(
    std::shared_ptr<ZorvWebAssetsFileManager> fileManager, std::shared_ptr<ZorvLineMediaSpaceFolders> spaceFolders,
    Options options)
    : _shared(std::make_shared<Shared>()) {
    _shared->fileManager = std::move(fileManager);
    _shared->folders = std::move(spaceFolders);
    _shared->platform = options.platform.value_or(currentPlatform());
    _shared->notify = std::move(options.notify);
}

ZorvLineRichTextMediaActionAdapter::~ZorvLineRichTextMediaActionAdapter() = default;

QCoro::Task<> ZorvLineRichTextMediaActionAdapter::handle(MediaResourceActionIntent intent) {
    const std::shared_ptr<Shared> shared = _shared;
    const std::shared_ptr<bool> disposed = _disposed;
    // Disposed before the start gives a toast; disposed during a wait ends the action without one.
    if (*disposed) {
        shared->toast(QStringLiteral("媒体操作已失效"));
        co_return;
    }
    const QString kind = intent.resourceType == MediaResourceType::image ? QStringLiteral("图片") : QStringLiteral("视频");
    const MediaResourceAction action = intent.action;
    QString failureToast;
    try {
        const std::optional<QString> path = co_await resolveLocalPath(intent);
        if (*disposed)
            co_return;
        if (!path) {
            shared->toast(QStringLiteral("无法找到") + kind + QStringLiteral("文件"));
            co_return;
        }
        switch (action) {
        case MediaResourceAction::copyImage: {
            const bool copied = co_await copyImage(*path);
            if (*disposed)
                co_return;
            shared->toast(copied ? QStringLiteral("图片已复制到剪贴板") : QStringLiteral("复制图片失败"));
            break;
        }
        case MediaResourceAction::copyPath: {
            bool copied = false;
            // The inner try keeps a clipboard error on the normal route, so the toast can name the
            // kind of media instead of the general text of the outer catch.
            try {
                QGuiApplication::clipboard()->setText(*path);
                copied = true;
            } catch (const std::exception &e) {
                LogUtil::print(QStringLiteral("写入文本剪贴板失败: ") + QString::fromUtf8(e.what()));
            }
            shared->toast(copied ? kind + QStringLiteral("路径已复制")
                                 : QStringLiteral("复制") + kind + QStringLiteral("路径失败"));
            break;
        }
        case MediaResourceAction::openPath: {
            const bool revealed = co_await revealInFileManager(*path);
            if (*disposed)
                co_return;
            shared->toast(revealed ? QStringLiteral("已在文件管理器中定位") + kind
                                   : QStringLiteral("无法打开") + kind + QStringLiteral("路径"));
            break;
        }
        }
        co_return;
    } catch (const std::exception &e) {
        LogUtil::print(QStringLiteral("富文本") + kind + QStringLiteral("操作失败: ") + QString::fromUtf8(e.what()));
        failureToast = action == MediaResourceAction::copyImage  ? QStringLiteral("复制图片失败")
                       : action == MediaResourceAction::copyPath ? QStringLiteral("复制媒体路径失败")
                                                                 : QStringLiteral("打开媒体路径失败");
    }
    // Reached only after an exception, because the normal routes leave the coroutine from within
    // the try.
    if (!*disposed && !failureToast.isEmpty())
        shared->toast(failureToast);
}

// Works in two passes. The block's own fields are tried as paths, which needs no download; then
// the fields that look like asset ids are fetched one by one and each record is tried the same
// way. With file empty and assetId "a1", "a1" is first tried as a path; if the folders do not
// contain it, asset a1 is downloaded and its path tried.
QCoro::Task<std::optional<QString>> ZorvLineRichTextMediaActionAdapter::resolveLocalPath(MediaResourceActionIntent intent) {
    const std::shared_ptr<Shared> shared = _shared;
    const std::shared_ptr<bool> disposed = _disposed;
    if (*disposed || !intent.block)
        co_return std::nullopt;
    QStringList pathCandidates, assetSources;
    if (const auto *image = intent.block->as<richtext::ImageBlockNode>()) {
        // Either image field may hold a path or an id, so both stand in both lists, in opposite
        // order: file first as a path, assetId first as an id. For a video only assetId is
        // fetched.
        pathCandidates = {image->file, image->assetId};
        assetSources = {image->assetId, image->file};
    } else if (const auto *video = intent.block->as<richtext::VideoBlockNode>()) {
        pathCandidates = {video->file, video->playbackUrl, video->assetId};
        assetSources = {video->assetId};
    } else {
        co_return std::nullopt;
    }
    // Paths can be judged only when the folders are known, so this wait must stay ahead of the
    // loop.
    co_await shared->folders->ready();
    if (*disposed)
        co_return std::nullopt;
    for (const QString &candidate : pathCandidates) {
        const std::optional<QString> path = localPathFromSource(candidate);
        // Paths in notes come from other devices: only files inside the space count.
        if (path && shared->folders->contains(*path))
            co_return path;
    }
    QStringList assetIds;
    for (const QString &source : assetSources) {
        const std::optional<QString> id = assetIdFromSource(source);
        if (id && !assetIds.contains(*id))
            assetIds << *id;
    }
    for (const QString &assetId : assetIds) {
        if (*disposed)
            co_return std::nullopt;
        std::optional<editor::ZorvAssetsFile> record;
        // A failed download is logged and the next id gets its turn; without the inner catch the
        // error would end the whole search.
        try {
            record = co_await shared->fileManager->downloadFile(assetId);
        } catch (const std::exception &e) {
            LogUtil::print(QStringLiteral("下载富文本媒体文件失败: ") + assetId + QStringLiteral(", ") +
                           QString::fromUtf8(e.what()));
            continue;
        }
        if (*disposed)
            co_return std::nullopt;
        if (!record)
            continue;
        // The record's path goes before its url. A missing one becomes an empty string, which
        // localPathFromSource turns down, as it does a web address.
        for (const QString &source : {record->path.value_or(QString()), record->url.value_or(QString())}) {
            const std::optional<QString> path = localPathFromSource(source);
            if (path && shared->folders->contains(*path))
                co_return path;
        }
    }
    co_return std::nullopt;
}

// handle has already resolved the path, but copyImage and revealInFileManager are public and take
// any path, so both ask here first. The flag is read again after the wait, since dispose can be
// called meanwhile.
QCoro::Task<bool> ZorvLineRichTextMediaActionAdapter::usableFile(QString path) {
    const std::shared_ptr<Shared> shared = _shared;
    const std::shared_ptr<bool> disposed = _disposed;
    if (*disposed)
        co_return false;
    co_await shared->folders->ready();
    co_return !*disposed && shared->folders->contains(path);
}

QCoro::Task<bool> ZorvLineRichTextMediaActionAdapter::copyImage(QString path) {
    const std::shared_ptr<Shared> shared = _shared;
    const std::shared_ptr<bool> disposed = _disposed;
    const bool usable = co_await usableFile(path);
    if (!usable)
        co_return false;
    // Runs on a worker, so it captures the path by value and touches nothing of the adapter. A
    // file that cannot be opened reads as empty and fails below just like an empty one.
    std::function<QByteArray()> read = [path] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray bytes = co_await onWorker(read);
    if (bytes.isEmpty() || *disposed)
        co_return false;
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFileNameAndData(path, bytes.left(32));
    if (!type.isValid() || !type.name().startsWith(QStringLiteral("image/")))
        co_return false;
    const std::optional<QString> format = clipboardFormatForMimeType(type.name().toLower());
    if (!format)
        co_return false;
    try {
        auto *data = new QMimeData();
        data->setData(*format, bytes);
        // The clipboard takes ownership of data, so it must not be deleted here.
        QGuiApplication::clipboard()->setMimeData(data);
        co_return true;
    } catch (const std::exception &e) {
        LogUtil::print(QStringLiteral("写入图片剪贴板失败: ") + QString::fromUtf8(e.what()));
    }
    co_return false;
}

QCoro::Task<bool> ZorvLineRichTextMediaActionAdapter::revealInFileManager(QString path) {
    const std::shared_ptr<Shared> shared = _shared;
    const std::shared_ptr<bool> disposed = _disposed;
    const bool usable = co_await usableFile(path);
    if (!usable)
        co_return false;
    switch (shared->platform) {
    case ZorvLineMediaDesktopPlatform::windows: {
        // Switch and path form one argument, such as "/select,C:\a\b.png"; Explorer expects
        // backslashes here, while Qt paths use forward slashes.
        const QStringList arguments{QStringLiteral("/select,") + QDir::toNativeSeparators(path)};
        const bool ok = co_await mediaActionProcessSucceeded(QStringLiteral("explorer.exe"), arguments);
        co_return ok;
    }
    case ZorvLineMediaDesktopPlatform::macos: {
        // With -R the file is shown in Finder; without it, open would start the file's own
        // application.
        const QStringList arguments{QStringLiteral("-R"), path};
        const bool ok = co_await mediaActionProcessSucceeded(QStringLiteral("open"), arguments);
        co_return ok;
    }
    case ZorvLineMediaDesktopPlatform::linux:
        break;
    }
    const bool shown = co_await mediaActionShowItems(path);
    if (shown)
        co_return true;
    // xdg-open gets the folder, because given the file it would open that in a viewer. The file is
    // then not selected, yet this still counts as revealed.
    const QStringList arguments{QFileInfo(path).absolutePath()};
    const bool opened = co_await mediaActionProcessSucceeded(QStringLiteral("xdg-open"), arguments);
    co_return opened;
}

} // namespace zorv
