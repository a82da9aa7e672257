/*
 * Checks a picked video by its name, stores it through the asset file manager and describes the
 * block to insert. `preparePlatformFile` only unpacks the picker's result; `prepare` derives the
 * MIME type and extension, validates them, chooses an asset name and then stores from the path or,
 * failing that, from the bytes. The extension list, the two mapping functions and the list of MIME
 * types must agree, since validation consults both sides. As the disposed flag is held by shared
 * pointer, a running `prepare` can still read it after its wait.
 */
#include "parts/editor/richtext/zorv_line_rich_text_external_video_store.h"

#include "features/files/service/file/web_assets_file_manager.h"
#include "parts/editor/richtext/zorvline_richtext_assets.h"
#include "zorv_editor/zorv_assets_file_manager.h"

#include <QFileInfo>
#include <QMimeDatabase>

#include <chrono>
#include <stdexcept>

namespace zorv {
namespace {

using VideoFailureReason = ZorvLineRichTextVideoAssetFailureReason;

// No readable file at the path and no bytes.
class VideoReadFailure : public std::runtime_error {
public:
    // A type of its own lets `prepare` tell a source that cannot be read (`readFailed`) from an
    // error while storing (`writeFailed`).
    VideoReadFailure() : std::runtime_error("无法读取视频文件") {}
};

// Leaves the description empty, which keeps the rule that a result carries either a failure or a
// description.
ZorvLineRichTextVideoAssetResult videoStoreFailure(VideoFailureReason reason, const QString &message) {
    return {ZorvLineRichTextVideoAssetFailure{reason, message}, std::nullopt};
}

// Brings extensions to the form the tables compare with: " .MP4 " becomes "mp4". Text that is only
// dots or spaces gives none.
std::optional<QString> normalizeVideoExtension(const QString &extension) {
    QString text = extension.trimmed().toLower();
    while (text.startsWith(u'.'))
        text.remove(0, 1);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// Only what follows the last dot counts: "trip.final.MOV" gives "mov". A name without a dot, or
// ending in one, has no extension.
std::optional<QString> videoExtensionFromFileName(const std::optional<QString> &name) {
    if (!name || name->trimmed().isEmpty())
        return std::nullopt;
    const QString segment = richtext_assets::fileNameFromPath(name).value_or(name->trimmed());
    const qsizetype dot = segment.lastIndexOf(u'.');
    if (dot < 0 || dot == segment.size() - 1)
        return std::nullopt;
    return normalizeVideoExtension(segment.mid(dot + 1));
}

// Holds more names than the extension table produces, because the system's MIME database may use
// other names for AVI and Matroska. A type added here also needs a case in
// `zorvLineRichTextVideoExtensionFromMimeType`, or a file without an extension would be named
// "mp4".
const QStringList &supportedVideoMimeTypes() {
    static const QStringList types = {
        QStringLiteral("video/mp4"),       QStringLiteral("video/x-m4v"),     QStringLiteral("video/quicktime"),
        QStringLiteral("video/webm"),      QStringLiteral("video/x-msvideo"), QStringLiteral("video/avi"),
        QStringLiteral("video/msvideo"),   QStringLiteral("video/x-matroska"), QStringLiteral("application/x-matroska"),
    };
    return types;
}

// These values say nothing about the content, so validation does not hold them against a file and
// lets the extension decide.
bool isGenericVideoMimeType(const std::optional<QString> &mimeType) {
    return !mimeType || mimeType->isEmpty() || *mimeType == QStringLiteral("application/octet-stream") ||
           *mimeType == QStringLiteral("binary/octet-stream");
}

// The type of a name by its extension: the supported table first, then the system's.
std::optional<QString> videoMimeTypeOfName(const QString &name) {
    if (const auto extension = videoExtensionFromFileName(name)) {
        if (const auto known = zorvLineRichTextVideoMimeTypeFromExtension(*extension))
            return known;
    }
    // `MatchExtension` goes by the name alone and does not open the file, which may not exist when
    // only bytes were given.
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    // The default type is the database's answer for an unknown name; it is reported as none.
    if (!type.isValid() || type.isDefault())
        return std::nullopt;
    return type.name();
}

// Returns a failure, or none when the type is acceptable. An extension, if there is one, must be
// on the list; a specific MIME type must be supported; and without an extension a supported MIME
// type is required. So "mp4" with no known type passes, while neither of the two fails.
std::optional<ZorvLineRichTextVideoAssetResult> validateVideoAssetType(const std::optional<QString> &extension,
                                                                      const std::optional<QString> &mimeType) {
    if (extension && !zorvLineRichTextSupportedVideoExtensions().contains(*extension))
        return videoStoreFailure(VideoFailureReason::unsupportedType, QStringLiteral("不支持的视频格式: .") + *extension);
    const bool supportedMime = mimeType && supportedVideoMimeTypes().contains(*mimeType);
    if (!isGenericVideoMimeType(mimeType) && !supportedMime)
        return videoStoreFailure(VideoFailureReason::unsupportedType, QStringLiteral("不支持的视频 MIME 类型: ") + *mimeType);
    if (!extension && !supportedMime)
        return videoStoreFailure(VideoFailureReason::unsupportedType, QStringLiteral("不支持的视频格式"));
    return std::nullopt;
}

} // namespace

// Validation compares with `contains`, so entries must be lower case and without a dot, as
// `normalizeVideoExtension` returns them.
const QStringList &zorvLineRichTextSupportedVideoExtensions() {
    static const QStringList extensions = {QStringLiteral("mp4"),  QStringLiteral("mov"), QStringLiteral("m4v"),
                                           QStringLiteral("webm"), QStringLiteral("avi"), QStringLiteral("mkv")};
    return extensions;
}

// Accepts unnormalized text, so ".MOV" gives "video/quicktime". Extensions outside the table give
// none, and `videoMimeTypeOfName` then asks the system.
std::optional<QString> zorvLineRichTextVideoMimeTypeFromExtension(const QString &extension) {
    const std::optional<QString> e = normalizeVideoExtension(extension);
    if (!e)
        return std::nullopt;
    if (*e == QStringLiteral("mp4"))
        return QStringLiteral("video/mp4");
    if (*e == QStringLiteral("m4v"))
        return QStringLiteral("video/x-m4v");
    if (*e == QStringLiteral("mov"))
        return QStringLiteral("video/quicktime");
    if (*e == QStringLiteral("webm"))
        return QStringLiteral("video/webm");
    if (*e == QStringLiteral("avi"))
        return QStringLiteral("video/x-msvideo");
    if (*e == QStringLiteral("mkv"))
        return QStringLiteral("video/x-matroska");
    return std::nullopt;
}

// The way back from a MIME type to an extension. Several types share one: all three AVI names give
// "avi" and both Matroska names "mkv".
std::optional<QString> zorvLineRichTextVideoExtensionFromMimeType(const std::optional<QString> &mimeType) {
    const std::optional<QString> m = normalizeZorvLineRichTextVideoMimeType(mimeType);
    if (!m)
        return std::nullopt;
    if (*m == QStringLiteral("video/mp4"))
        return QStringLiteral("mp4");
    if (*m == QStringLiteral("video/x-m4v"))
        return QStringLiteral("m4v");
    if (*m == QStringLiteral("video/quicktime"))
        return QStringLiteral("mov");
    if (*m == QStringLiteral("video/webm"))
        return QStringLiteral("webm");
    if (*m == QStringLiteral("video/x-msvideo") || *m == QStringLiteral("video/avi") ||
        *m == QStringLiteral("video/msvideo"))
        return QStringLiteral("avi");
    if (*m == QStringLiteral("video/x-matroska") || *m == QStringLiteral("application/x-matroska"))
        return QStringLiteral("mkv");
    return std::nullopt;
}

// "Video/MP4; codecs=x" becomes "video/mp4". Text that starts with ";" gives an empty string and
// not none, which `isGenericVideoMimeType` also accepts as generic.
std::optional<QString> normalizeZorvLineRichTextVideoMimeType(const std::optional<QString> &mimeType) {
    if (!mimeType || mimeType->trimmed().isEmpty())
        return std::nullopt;
    return mimeType->trimmed().toLower().section(u';', 0, 0).trimmed();
}

ZorvLineRichTextExternalVideoStore::ZorvLineRichTextExternalVideoStore(
    std::shared_ptr<ZorvWebAssetsFileManager> fileManager)
    : _fileManager(std::move(fileManager)) {}

// The name and path arrive in `prepare` as set optionals even when empty, so `prepare` has to test
// for empty text and not just for a missing value.
QCoro::Task<ZorvLineRichTextVideoAssetResult>
ZorvLineRichTextExternalVideoStore::preparePlatformFile(ZorvLineRichTextPickedVideoFile file) {
    if (*_disposed)
        co_return videoStoreFailure(VideoFailureReason::writeFailed, QStringLiteral("视频资产存储器已释放"));
    ZorvLineRichTextVideoAssetResult result = co_await prepare(file.bytes, file.name, file.path);
    co_return result;
}

QCoro::Task<ZorvLineRichTextVideoAssetResult> ZorvLineRichTextExternalVideoStore::prepare(
    std::optional<QByteArray> bytes, std::optional<QString> fileName, std::optional<QString> path) {
    using namespace richtext_assets;
    // Copied before the first wait, so the rest of the coroutine does not need `this` and the
    // store may be destroyed while a file is being written.
    const std::shared_ptr<bool> disposed = _disposed;
    const std::shared_ptr<ZorvWebAssetsFileManager> manager = _fileManager;
    if (*disposed)
        co_return videoStoreFailure(VideoFailureReason::writeFailed, QStringLiteral("视频资产存储器已释放"));
    const QString trimmedPath = path.value_or(QString()).trimmed();
    const std::optional<QString> displayName = firstNonEmpty({fileName, fileNameFromPath(trimmedPath)});
    const std::optional<QString> mimeType =
        normalizeZorvLineRichTextVideoMimeType(videoMimeTypeOfName(displayName.value_or(trimmedPath)));
    // The path helps out when the shown name has no extension: name "Holiday" with path
    // "/tmp/a.mov" has no known MIME type but gets "mov", passes validation and is stored as
    // "Holiday.mov".
    std::optional<QString> extension = videoExtensionFromFileName(displayName);
    if (!extension)
        extension = videoExtensionFromFileName(trimmedPath);
    if (auto failure = validateVideoAssetType(extension, mimeType))
        co_return *failure;
    // After validation a missing extension implies a supported MIME type, which supplies one;
    // "mp4" is the last resort.
    const QString storeExtension =
        extension.value_or(zorvLineRichTextVideoExtensionFromMimeType(mimeType).value_or(QStringLiteral("mp4")));

    QString assetFileName;
    if (const std::optional<QString> base = firstNonEmpty({fileName, fileNameFromPath(trimmedPath)})) {
        // A name with an extension is kept as it is, including its case.
        assetFileName = videoExtensionFromFileName(*base) ? *base : *base + u'.' + storeExtension;
    } else {
        const qint64 micros = std::chrono::duration_cast<std::chrono::microseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count();
        assetFileName = QStringLiteral("zorvline-video-") + QString::number(micros) + u'.' + storeExtension;
    }

    try {
        std::optional<editor::ZorvAssetsFile> record;
        const QFileInfo info(trimmedPath);
        // The file on disk is preferred to the bytes. A path that is empty, missing, a folder or a
        // file of zero bytes falls through to the bytes, and only when these are absent or empty
        // too does reading fail.
        if (!trimmedPath.isEmpty() && info.isFile() && info.size() > 0) {
            record = co_await manager->createFileFromPath(trimmedPath, assetFileName);
        } else if (bytes && !bytes->isEmpty()) {
            const QByteArray data = *bytes;
            record = co_await manager->createFile(assetFileName, data);
        } else {
            throw VideoReadFailure();
        }
        // Checked again because the store may have been disposed during the write; the caller then
        // gets no block to insert.
        if (*disposed)
            co_return videoStoreFailure(VideoFailureReason::writeFailed, QStringLiteral("视频资产存储器已释放"));
        // Only the id is required. A blank path or URL is allowed and leaves the matching field of
        // the description empty.
        if (!record || record->uuid.trimmed().isEmpty())
            co_return videoStoreFailure(VideoFailureReason::writeFailed, QStringLiteral("视频资产写入失败"));
        ZorvLineRichTextVideoBlockDescription description;
        description.assetId = record->uuid.trimmed();
        const QString recordPath = record->path.value_or(QString()).trimmed();
        const QString recordUrl = record->url.value_or(QString()).trimmed();
        // The stored path wins; without one, a URL serves if it is not remote. A remote URL goes
        // only into `playbackUrl`, so with both a path and a remote URL the two fields are filled.
        description.file = !recordPath.isEmpty()                              ? recordPath
                           : (!recordUrl.isEmpty() && !isRemoteSource(recordUrl)) ? recordUrl
                                                                                  : QString();
        description.playbackUrl = isRemoteSource(recordUrl) ? recordUrl : QString();
        // Prefers the name the user picked to the one the record got.
        description.title = firstNonEmpty({displayName, record->name, assetFileName}).value_or(QString());
        ZorvLineRichTextVideoAssetResult result;
        result.description = description;
        co_return result;
    } catch (const VideoReadFailure &) {
        // Must stay ahead of the `std::exception` handler, which would also match this derived
        // type and report a write failure.
        co_return videoStoreFailure(VideoFailureReason::readFailed, QStringLiteral("无法读取视频文件"));
    } catch (const std::exception &e) {
        co_return videoStoreFailure(VideoFailureReason::writeFailed,
                                    QStringLiteral("视频资产写入失败: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace zorv
