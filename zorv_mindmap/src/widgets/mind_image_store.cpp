/*
 * Loads the images that nodes refer to and keeps them by reference string. A request resolves the
 * reference to a file path, decodes the file on a worker thread, stores the result and emits
 * loaded(); the readers return only what is already there. A set of started references keeps
 * repeated requests, as a repaint makes them, from loading twice.
 */
#include "zorv_mindmap/widgets/mind_image_store.h"

#include "zorv_editor/zorv_assets_file_manager.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QCoro/QCoroFuture>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace zorv::mindmap {

namespace {

bool mindImageIsPath(const QString &reference) {
    return reference.contains(u'/') || reference.contains(u'\\') || reference.startsWith(QStringLiteral("file:"));
}

QImage mindImageDecode(const QString &path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return reader.read();
}

} // namespace

MindImageStore::MindImageStore(editor::ZorvAssetsFileManager *assets, QObject *parent)
    : QObject(parent), _assets(assets) {}

// A reference has meaning only within one manager, so a different one empties all three tables and
// lets every reference be requested again.
void MindImageStore::setAssets(editor::ZorvAssetsFileManager *assets) {
    if (_assets == assets)
        return;
    _assets = assets;
    _images.clear();
    _paths.clear();
    _started.clear();
}

// Null both for an image not loaded yet and for one that failed, which is stored as a null QImage.
// The pointer leads into the table and must not be kept across changes to it.
const QImage *MindImageStore::image(const QString &reference) const {
    const auto it = _images.constFind(reference);
    return it == _images.constEnd() || it->isNull() ? nullptr : &*it;
}

std::optional<QString> MindImageStore::filePath(const QString &reference) const {
    const auto it = _paths.constFind(reference);
    if (it == _paths.constEnd())
        return std::nullopt;
    return *it;
}

// The task runs at once up to its first suspension, so load() has marked the reference before a
// second request can come in.
void MindImageStore::request(const QString &reference) {
    if (reference.isEmpty() || _started.contains(reference))
        return;
    fireAndForget(load(reference));
}

// Takes the reference by value because the coroutine outlives the caller's string. The manager is
// read before the first await, and no member is touched after it.
QCoro::Task<std::optional<QString>> MindImageStore::resolve(QString reference) {
    editor::ZorvAssetsFileManager *assets = _assets;
    if (!assets || reference.isEmpty())
        co_return std::nullopt;
    try {
        if (mindImageIsPath(reference)) {
            // Older documents name a file: only one inside the space's asset folder is read.
            QCoro::Task<QString> folderTask = assets->getAssetsDir();
            const QString folder = co_await folderTask;
            QString path = reference;
            if (path.startsWith(QStringLiteral("file:")))
                path = QUrl(path).toLocalFile();
            // Canonical paths have links and ".." resolved and are empty for a file that does not
            // exist. The added slash matters: without it "/a/assets2/x.png" would pass as being
            // inside "/a/assets".
            const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
            const QString canonicalFile = QFileInfo(path).canonicalFilePath();
            if (canonicalFolder.isEmpty() || canonicalFile.isEmpty() ||
                !canonicalFile.startsWith(canonicalFolder + u'/'))
                co_return std::nullopt;
            co_return canonicalFile;
        }
        QCoro::Task<std::optional<editor::ZorvAssetsFile>> fileTask = assets->getFileInfo(reference);
        const std::optional<editor::ZorvAssetsFile> file = co_await fileTask;
        if (!file || !file->path || file->path->isEmpty())
            co_return std::nullopt;
        co_return *file->path;
    } catch (const std::exception &) {
        // An id the asset store refuses shows the empty box.
        co_return std::nullopt;
    }
}

QCoro::Task<> MindImageStore::load(QString reference) {
    if (_images.contains(reference))
        co_return;
    _started.insert(reference);
    // The store can be destroyed during either await, so self is tested after each one before a
    // member is used.
    QPointer<MindImageStore> self(this);
    QCoro::Task<std::optional<QString>> resolving = resolve(reference);
    const std::optional<QString> path = co_await resolving;
    if (!self)
        co_return;
    QImage decoded;
    if (path) {
        _paths.insert(reference, *path);
        const QString file = *path;
        // The lambda holds its own copy of the path and never touches the store, which belongs to
        // the calling thread.
        QFuture<QImage> decoding = QtConcurrent::run([file] { return mindImageDecode(file); });
        decoded = co_await decoding;
        if (!self)
            co_return;
    }
    // An unresolved or undecodable reference stores a null image, which ends its loading for good,
    // and loaded() is emitted in that case too.
    _images.insert(reference, decoded);
    Q_EMIT loaded(reference);
}

} // namespace zorv::mindmap
