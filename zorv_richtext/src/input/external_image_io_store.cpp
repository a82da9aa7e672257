/*
 * Turns an external image input into a description of an image file on disk, or into a rejection
 * that carries a reason and a detail text. The entry point passes on a rejection already in the
 * input, and otherwise fixes the base folder and the time stamp before it hands the rest to a
 * worker. There, an input that names a file is checked and described where it lies, while bytes
 * held in memory are first written to a new file in a folder owned by the user. The file-system
 * helpers report failure by throwing StoreError, which their callers turn into a rejection.
 */
#include "zorv_richtext/input/external_image_store.h"

#include "input/image_header_bytes.h"
#include "zorvline_shared/on_worker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace zorv::richtext {

namespace {

using StoreReason = ExternalImageInputRejectionReason;

// Used both when the folder is made and when temporaryFolderPath reports it, so the two agree.
const QString kTemporaryFolderName = QStringLiteral("zorv_richtext_external_images");

// A file-system failure with the text that follows the rejection's sentence.
struct StoreError {
    QString text;
};

ExternalImageStoreResult rejectedWith(StoreReason reason, const QString &detail) {
    return ExternalImageStoreResult::rejected({reason, detail});
}

// Takes the error number as an argument, so errno has to be read before another call can change
// it.
QString systemErrorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Joins with one slash whether or not the folder ends in one: "/tmp" and "/tmp/" both give
// "/tmp/name". An empty folder would give "/name", which is why an empty temporaryDirectory is
// replaced by QDir::tempPath() before it gets here.
QString joinStorePath(const QString &folder, const QString &name) {
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

qint64 systemMicroseconds() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// The local path a file URI names; a URI that names no local file is an error.
QString fileFromUri(const QUrl &uri) {
    if (uri.hasQuery())
        throw StoreError{QStringLiteral("the URI has a query: ") + uri.toString()};
    if (uri.hasFragment())
        throw StoreError{QStringLiteral("the URI has a fragment: ") + uri.toString()};
    const QString host = uri.host();
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        throw StoreError{QStringLiteral("the URI names another host: ") + uri.toString()};
    // Percent escapes are resolved here, because the file system knows "My Pic.png" and not
    // "My%20Pic.png".
    const QString path = uri.path(QUrl::FullyDecoded);
    if (path.isEmpty())
        throw StoreError{QStringLiteral("the URI has no path: ") + uri.toString()};
    return path;
}

// The folder, made when absent. It is used only when it is a real folder (not a link)
// owned by this user: the temporary directory is shared, and a folder or link planted
// there by someone else must not receive the user's images.
QString ensureTemporaryFolder(const QString &base) {
    if (!QDir().mkpath(base))
        throw StoreError{QStringLiteral("cannot create the temporary directory ") + base};
    const QString folder = joinStorePath(base, kTemporaryFolderName);
    const QByteArray native = QFile::encodeName(folder);
    struct stat info {};
    // lstat looks at the entry itself. With stat, a link to a folder would look like a folder and
    // the link check below could never fire.
    if (::lstat(native.constData(), &info) != 0) {
        if (errno != ENOENT)
            throw StoreError{systemErrorText(errno) + QStringLiteral(", path = '") + folder + u'\''};
        // EEXIST is no failure: another process or worker may have made the entry since the first
        // lstat. Whatever stands there now goes through the same checks as a folder found at the
        // start.
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            throw StoreError{systemErrorText(errno) + QStringLiteral(", path = '") + folder + u'\''};
        // The first lstat failed and filled in nothing, so the checks below need this second one.
        if (::lstat(native.constData(), &info) != 0)
            throw StoreError{systemErrorText(errno) + QStringLiteral(", path = '") + folder + u'\''};
    }
    if (S_ISLNK(info.st_mode))
        throw StoreError{QStringLiteral("the image folder is a link: ") + folder};
    if (!S_ISDIR(info.st_mode))
        throw StoreError{QStringLiteral("the image folder is not a folder: ") + folder};
    if (info.st_uid != ::geteuid())
        throw StoreError{QStringLiteral("the image folder belongs to another user: ") + folder};
    return folder;
}

// A link whose target is gone still counts as taken, since lstat does not follow it. A path that
// lstat cannot examine for some other reason counts as free.
bool pathIsTaken(const QString &path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// A file of a name no other file has: the attempt number grows while the name is taken.
std::unique_ptr<QFile> createTemporaryFile(const QString &folder, qint64 stamp, const QString &extension) {
    // With stamp 1700 and extension "png" the names tried are zorv-external-image-1700.png, then
    // zorv-external-image-1700-1.png, then -1700-2.png, up to maxAttempts names.
    for (int attempt = 0; attempt < ExternalImageIoStore::maxAttempts; ++attempt) {
        QString name = QStringLiteral("zorv-external-image-") + QString::number(stamp);
        if (attempt > 0)
            name += QLatin1Char('-') + QString::number(attempt);
        name += QLatin1Char('.') + extension;
        auto file = std::make_unique<QFile>(joinStorePath(folder, name));
        // NewOnly makes the open fail when the name exists, so checking and creating are one step
        // and two writers with the same stamp cannot end up in one file.
        if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
            return file;
        // Only a taken name is worth another attempt. A full disk or a missing permission would
        // fail for the next name too, so it is reported at once.
        if (!pathIsTaken(file->fileName()))
            throw StoreError{file->errorString() + QStringLiteral(", path = '") + file->fileName() + u'\''};
    }
    throw StoreError{QStringLiteral("Unable to allocate a unique image temp file., path = '") + folder + u'\''};
}

void writeAllAndSync(QFile &file, const QByteArray &bytes) {
    // A write may accept fewer bytes than offered: if 6 of 10 go through, the next round offers
    // the 4 from offset 6. A result of zero is treated as an error, as the loop would otherwise
    // never end.
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + written, bytes.size() - written);
        if (n <= 0)
            throw StoreError{file.errorString() + QStringLiteral(", path = '") + file.fileName() + u'\''};
        written += n;
    }
    // Must run while the file is open, because fsync needs its handle. The caller describes the
    // file only after this has succeeded.
    if (!file.flush() || ::fsync(file.handle()) != 0)
        throw StoreError{file.errorString() + QStringLiteral(", path = '") + file.fileName() + u'\''};
}

// A file that was created for bytes that could not be written goes again; an error
// while removing it is ignored.
void deletePartialFile(const QString &path) {
    if (pathIsTaken(path))
        QFile::remove(path);
}

// Checks a file that already exists and describes it in place; nothing is copied. The checks run
// from general to specific, so that each failure gets its own reason: a directory, for example, is
// reported as such before the test for a regular file would reject it.
ExternalImageStoreResult prepareFile(const ExternalImageInput &input) {
    QString path;
    if (input.kind == ExternalImageInputKind::fileUri) {
        if (!input.uri)
            return rejectedWith(StoreReason::missingFileLocation, QStringLiteral("Image file location is empty."));
        try {
            path = fileFromUri(*input.uri);
        } catch (const StoreError &error) {
            return rejectedWith(StoreReason::fileAccessFailed, QStringLiteral("Failed to read file URI: ") + error.text);
        }
    } else if (input.kind == ExternalImageInputKind::filePath) {
        // A location made only of white space becomes empty and is rejected like a missing one.
        path = input.location ? input.location->trimmed() : QString();
        if (path.isEmpty())
            return rejectedWith(StoreReason::missingFileLocation, QStringLiteral("Image file location is empty."));
    } else {
        // Memory input does not get here, since prepare sends it to storeBytes.
        return rejectedWith(StoreReason::missingFileLocation, QStringLiteral("Image file location is empty."));
    }

    const QFileInfo info(path); // follows links
    // As links are followed, a link to a missing target is rejected as fileNotFound.
    if (!info.exists())
        return rejectedWith(StoreReason::fileNotFound, QStringLiteral("Image file does not exist."));
    if (info.isDir())
        return rejectedWith(StoreReason::directory, QStringLiteral("Image file location points to a directory."));
    if (!info.isFile())
        return rejectedWith(StoreReason::notAFile, QStringLiteral("Image file location is not a regular file."));
    if (info.size() == 0)
        return rejectedWith(StoreReason::emptyData, QStringLiteral("Image file is empty."));
    // An unknown size is no reason to reject: the description then simply has no width and height.
    const std::optional<ExternalImagePixelSize> size = externalImagePixelSizeFromFile(path);
    // canonicalFilePath is empty when the file no longer exists, which can happen after the check
    // above; the absolute path then stands in.
    QString source = info.canonicalFilePath();
    if (source.isEmpty())
        source = info.absoluteFilePath();
    return ExternalImageStoreResult::described(ExternalImageBlockDescription::fromInput(source, input, size));
}

// Input that cannot be stored is turned away before the disk is touched. After that come folder,
// file, write and close, and a StoreError in one of them ends in writeFailed.
ExternalImageStoreResult storeBytes(const ExternalImageInput &input, const QString &base, qint64 stamp) {
    if (!input.bytes || input.bytes->isEmpty())
        return rejectedWith(StoreReason::emptyData, QStringLiteral("Image bytes are empty."));
    const std::optional<QString> extension = input.imageExtension();
    if (!extension)
        return rejectedWith(StoreReason::unsupportedImageType, QStringLiteral("Image type is not supported."));
    const std::optional<ExternalImagePixelSize> size = externalImagePixelSizeFromBytes(*input.bytes);

    // Declared outside the try because the QFile is destroyed, and so closed, before the handler
    // runs. It stays empty until a file has been created, so a failure in the folder step deletes
    // nothing.
    QString createdPath;
    try {
        const QString folder = ensureTemporaryFolder(base);
        std::unique_ptr<QFile> file = createTemporaryFile(folder, stamp, *extension);
        createdPath = file->fileName();
        writeAllAndSync(*file, *input.bytes);
        file->close();
    } catch (const StoreError &error) {
        if (!createdPath.isEmpty())
            deletePartialFile(createdPath);
        return rejectedWith(StoreReason::writeFailed, QStringLiteral("Failed to store external image bytes: ") + error.text);
    }
    return ExternalImageStoreResult::described(ExternalImageBlockDescription::fromInput(createdPath, input, size));
}

} // namespace

ExternalImageBlockDescription ExternalImageBlockDescription::fromInput(
    const QString &source, const ExternalImageInput &input, const std::optional<ExternalImagePixelSize> &pixelSize) {
    const QString displayName = externalImageDisplayName(input);
    ExternalImageBlockDescription description{source, displayName, displayName, std::nullopt, std::nullopt};
    // Width and height are set together or both left empty.
    if (pixelSize) {
        description.width = pixelSize->width;
        description.height = pixelSize->height;
    }
    return description;
}

// Only computes the path; the folder may not exist until the first image is stored. The base has
// to be chosen by the same rule as in prepare.
QString ExternalImageIoStore::temporaryFolderPath() const {
    const QString base = _options.temporaryDirectory.isEmpty() ? QDir::tempPath() : _options.temporaryDirectory;
    return joinStorePath(base, kTemporaryFolderName);
}

QCoro::Task<ExternalImageStoreResult> ExternalImageIoStore::prepare(ExternalImageInput input) {
    if (input.rejection)
        co_return ExternalImageStoreResult::rejected(*input.rejection);
    // Files are looked at, sized and written on a worker; the store may be gone by the
    // time it is done, so the work takes copies.
    const QString base = _options.temporaryDirectory.isEmpty() ? QDir::tempPath() : _options.temporaryDirectory;
    // The clock is read before the worker starts because nowMicroseconds belongs to the store's
    // options. File input needs no stamp and leaves it at zero.
    qint64 stamp = 0;
    if (input.kind == ExternalImageInputKind::memory)
        stamp = _options.nowMicroseconds ? _options.nowMicroseconds() : systemMicroseconds();
    // The input is moved into the closure, so nothing after this line may read it.
    std::function<ExternalImageStoreResult()> work = [input = std::move(input), base, stamp] {
        return input.kind == ExternalImageInputKind::memory ? storeBytes(input, base, stamp) : prepareFile(input);
    };
    ExternalImageStoreResult result = co_await onWorker(std::move(work));
    co_return result;
}

} // namespace zorv::richtext
