/*
 * Stores an external image through the asset file manager and returns either a block description
 * or a rejection. `prepare` takes its input down one of two paths, in-memory bytes or a local file
 * named by path or URI, and both meet in a final check of the stored asset. The disposed flag is
 * shared through a pointer, so `dispose` reaches coroutines that are already suspended. They test
 * it, together with the editor's writable callback, around the slow steps. The helpers in the
 * unnamed namespace report problems as values, and whatever the awaited calls throw is turned into
 * a `writeFailed` rejection at the end of `prepare`.
 */
#include "parts/editor/richtext/zorv_line_rich_text_external_image_store.h"

#include "features/files/service/file/web_assets_file_manager.h"
#include "parts/editor/richtext/zorvline_richtext_assets.h"
#include "zorv_editor/zorv_assets_file_manager.h"
#include "zorv_richtext/input/external_image_block_description.h"
#include "zorv_richtext/input/external_image_pixel_size.h"
#include "zorvline_shared/on_worker.h"

#include <QFileInfo>
#include <QUrl>

#include <chrono>

namespace zorv {

using richtext::ExternalImageInput;
using richtext::ExternalImageInputKind;
using richtext::ExternalImageInputRejection;
using richtext::ExternalImageInputRejectionReason;
using richtext::ExternalImagePixelSize;
using richtext::ExternalImageStoreResult;

namespace {

using ImageRejectionReason = ExternalImageInputRejectionReason;

ExternalImageInputRejection imageStoreRejection(ImageRejectionReason reason, const QString &message) { return {reason, message}; }

// The local file to store, or why there is none.
struct ImageStoreFileResult {
    // `imageStoreLocalFile` sets one of the two fields, never both; `prepare` looks at the
    // rejection first and then still guards against a missing path.
    std::optional<QString> path;
    std::optional<ExternalImageInputRejection> rejection;
};

// The stored asset with its pixel size, or why there is none.
struct ImageStoreAssetResult {
    std::optional<editor::ZorvAssetsFile> asset;
    // May stay empty: an image whose size cannot be read is still stored, and the description is
    // built without a size.
    std::optional<ExternalImagePixelSize> pixelSize;
    std::optional<ExternalImageInputRejection> rejection;
};

// The order of the tests decides which reason the user sees. A broken link fails `exists()` and
// counts as not found; a folder is named as such before the general test for a regular file, which
// is left to catch things like pipes and devices. The path comes back as it was given, not
// resolved to the link's target.
ImageStoreFileResult imageStoreLocalFile(const QString &path) {
    const QFileInfo info(path); // follows links
    if (!info.exists())
        return {std::nullopt, imageStoreRejection(ImageRejectionReason::fileNotFound, QStringLiteral("Image file does not exist."))};
    if (info.isDir())
        return {std::nullopt, imageStoreRejection(ImageRejectionReason::directory,
                                                  QStringLiteral("Image file location points to a directory."))};
    if (!info.isFile())
        return {std::nullopt, imageStoreRejection(ImageRejectionReason::notAFile,
                                                  QStringLiteral("Image file location is not a regular file."))};
    if (info.size() < 1)
        return {std::nullopt, imageStoreRejection(ImageRejectionReason::emptyData, QStringLiteral("Image file is empty."))};
    return {path, std::nullopt};
}

// Last non-empty segment of the URI's path: "/pics/cat.png" gives "cat.png", and so does
// "/pics/cat.png/" because empty parts are skipped. A path of just "/" has no segments and gives
// none, so the caller falls back to a generated name.
std::optional<QString> imageStoreFileNameFromUri(const std::optional<QUrl> &uri) {
    if (!uri)
        return std::nullopt;
    const QStringList segments = uri->path().split(u'/', Qt::SkipEmptyParts);
    if (segments.isEmpty())
        return std::nullopt;
    return segments.last();
}

} // namespace

ZorvLineRichTextExternalImageStore::ZorvLineRichTextExternalImageStore(
    std::shared_ptr<ZorvWebAssetsFileManager> fileManager, std::function<bool()> externalImageInputEnabled)
    : _fileManager(std::move(fileManager)), _enabled(std::move(externalImageInputEnabled)) {}

ZorvLineRichTextExternalImageStore::~ZorvLineRichTextExternalImageStore() = default;

// Writes through the shared pointer instead of replacing it; running prepares hold a copy of that
// pointer and would not notice a new one.
void ZorvLineRichTextExternalImageStore::dispose() { *_disposed = true; }

// Takes the time as a parameter, so the same input and time give the same name.
QString ZorvLineRichTextExternalImageStore::assetFileName(const ExternalImageInput &input, qint64 nowMicroseconds) {
    using namespace richtext_assets;
    const QString extension = input.imageExtension().value_or(QStringLiteral("png"));
    // The order is a preference: the explicit file name, then the name in the location, then the
    // one in the URI.
    const std::optional<QString> base =
        firstNonEmpty({fileNameFromPath(input.fileName), fileNameFromPath(input.location), imageStoreFileNameFromUri(input.uri)});
    if (!base)
        return QStringLiteral("zorv-external-image-") + QString::number(nowMicroseconds) + u'.' + extension;
    // A name that already ends in an image extension is kept even when the detected one differs.
    // Otherwise the detected extension is appended, not substituted: "photo" detected as "jpg"
    // becomes "photo.jpg", and "scan.v2" becomes "scan.v2.jpg".
    if (richtext::externalImageExtensionFromFileName(*base))
        return *base;
    return *base + u'.' + extension;
}

// The input is taken by value so that it lives in the coroutine's frame; a reference could dangle
// after the first suspension.
QCoro::Task<ExternalImageStoreResult> ZorvLineRichTextExternalImageStore::prepare(ExternalImageInput input) {
    // Kept apart from `this`: a store disposed and destroyed while a prepare runs.
    const std::shared_ptr<bool> disposed = _disposed;
    const std::function<bool()> enabled = _enabled;
    const std::shared_ptr<ZorvWebAssetsFileManager> manager = _fileManager;
    // Gives the reason why storing must stop now, or none. It captures the copies and not `this`,
    // and it is called again after each wait because the note may have been closed or made
    // read-only meanwhile.
    const auto unavailable = [disposed, enabled]() -> std::optional<ExternalImageInputRejection> {
        if (*disposed)
            return imageStoreRejection(ImageRejectionReason::writeFailed, QStringLiteral("Image store has been disposed."));
        // Without a callback the editor counts as writable. A callback that throws counts as not
        // writable, so an unknown state refuses the image.
        if (enabled) {
            bool writable = false;
            try {
                writable = enabled();
            } catch (...) {
                writable = false;
            }
            if (!writable)
                return imageStoreRejection(ImageRejectionReason::writeFailed,
                                           QStringLiteral("Image store is not writable in the current editor state."));
        }
        return std::nullopt;
    };

    if (const auto rejection = unavailable())
        co_return ExternalImageStoreResult::rejected(*rejection);
    // A problem found while the input was being built is passed on unchanged, before its other
    // fields are used.
    if (input.rejection)
        co_return ExternalImageStoreResult::rejected(*input.rejection);

    // An exception inside an awaited task is rethrown at its `co_await`, so this block also covers
    // failures of the file manager and of the worker.
    try {
        ImageStoreAssetResult stored;
        const qint64 nowMicroseconds = std::chrono::duration_cast<std::chrono::microseconds>(
                                           std::chrono::system_clock::now().time_since_epoch())
                                           .count();
        const QString fileName = assetFileName(input, nowMicroseconds);
        if (input.kind == ExternalImageInputKind::memory) {
            const QByteArray bytes = input.bytes.value_or(QByteArray());
            if (bytes.isEmpty())
                co_return ExternalImageStoreResult::rejected(
                    imageStoreRejection(ImageRejectionReason::emptyData, QStringLiteral("Image bytes are empty.")));
            if (const auto rejection = unavailable())
                co_return ExternalImageStoreResult::rejected(*rejection);
            // The bytes are already in memory, so they are measured right here, without the worker
            // that the file path below uses.
            stored.pixelSize = richtext::externalImagePixelSizeFromBytes(bytes);
            stored.asset = co_await manager->createFile(fileName, bytes);
            // The state may have changed during the write; a rejection here keeps a block from
            // being described for an editor that can no longer take it.
            if (const auto rejection = unavailable())
                co_return ExternalImageStoreResult::rejected(*rejection);
        } else {
            ImageStoreFileResult file;
            if (input.kind == ExternalImageInputKind::filePath) {
                const QString location = input.location.value_or(QString()).trimmed();
                if (location.isEmpty()) {
                    file.rejection =
                        imageStoreRejection(ImageRejectionReason::missingFileLocation, QStringLiteral("Image file location is empty."));
                } else {
                    file = imageStoreLocalFile(location);
                }
            } else if (!input.uri) {
                file.rejection =
                    imageStoreRejection(ImageRejectionReason::missingFileLocation, QStringLiteral("Image file location is empty."));
            } else {
                // Kinds other than memory and file path end here with a URI. Nothing is
                // downloaded: an http address is not a local file, leaves the path empty and is
                // rejected as `fileAccessFailed`.
                const QString path = input.uri->isLocalFile() ? input.uri->toLocalFile() : QString();
                if (path.isEmpty()) {
                    file.rejection = imageStoreRejection(
                        ImageRejectionReason::fileAccessFailed, QStringLiteral("Failed to access image file URI: ") +
                                                      QStringLiteral("not a file URI: ") + input.uri->toString());
                } else {
                    file = imageStoreLocalFile(path);
                }
            }
            // The branches above only record their rejection, so this one exit serves them all.
            if (file.rejection)
                co_return ExternalImageStoreResult::rejected(*file.rejection);
            if (!file.path)
                co_return ExternalImageStoreResult::rejected(
                    imageStoreRejection(ImageRejectionReason::missingFileLocation, QStringLiteral("Image file location is empty.")));
            if (const auto rejection = unavailable())
                co_return ExternalImageStoreResult::rejected(*rejection);
            // Only the header is read: a huge file named ".png" is never loaded whole.
            std::function<std::optional<ExternalImagePixelSize>()> measure = [path = *file.path] {
                return richtext::externalImagePixelSizeFromFile(path);
            };
            // Measuring reads the disk, so it runs on a worker while the coroutine is suspended.
            // The lambda owns a copy of the path and refers to nothing in this frame.
            stored.pixelSize = co_await onWorker(measure);
            if (const auto rejection = unavailable())
                co_return ExternalImageStoreResult::rejected(*rejection);
            // The manager gets the source path and the wanted name, so the file's content does not
            // pass through this function.
            stored.asset = co_await manager->createFileFromPath(*file.path, fileName);
            if (const auto rejection = unavailable())
                co_return ExternalImageStoreResult::rejected(*rejection);
            if (!stored.asset)
                co_return ExternalImageStoreResult::rejected(
                    imageStoreRejection(ImageRejectionReason::writeFailed, QStringLiteral("Failed to register image asset.")));
        }
        // Shared by both paths, and for in-memory images the first test that an asset came back at
        // all. An asset needs an id, a path and a URL; one that is blank or only spaces makes the
        // whole result a failure.
        const auto blank = [](const std::optional<QString> &text) { return !text || text->trimmed().isEmpty(); };
        if (!stored.asset || stored.asset->uuid.trimmed().isEmpty() || blank(stored.asset->path) ||
            blank(stored.asset->url))
            co_return ExternalImageStoreResult::rejected(
                imageStoreRejection(ImageRejectionReason::writeFailed, QStringLiteral("Failed to register image asset.")));
        co_return ExternalImageStoreResult::described(
            richtext::ExternalImageBlockDescription::fromInput(stored.asset->uuid.trimmed(), input, stored.pixelSize));
    } catch (const std::exception &e) {
        co_return ExternalImageStoreResult::rejected(imageStoreRejection(
            ImageRejectionReason::writeFailed, QStringLiteral("Failed to store image asset: ") + QString::fromUtf8(e.what())));
    } catch (...) {
        co_return ExternalImageStoreResult::rejected(
            imageStoreRejection(ImageRejectionReason::writeFailed, QStringLiteral("Failed to store image asset: unknown error")));
    }
}

} // namespace zorv
