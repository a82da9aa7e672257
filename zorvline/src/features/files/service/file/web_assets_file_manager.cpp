/*
 * Turns bytes and device files into assets of a space and finds them again by uuid. On the
 * creating side the bytes are on disk and hashed before the row is stored, and the upload is
 * queued only after that, so a row is not stored ahead of its content. On the reading side the
 * work starts from the row, refuses a uuid or name that could not be a single path segment, and
 * maps a path from another device to this device's folder for the asset. Writing, copying and
 * reading run on a worker. Coroutines that need the space id late copy it before their first wait.
 */
#include "features/files/service/file/web_assets_file_manager.h"

#include "features/files/service/file/file_service.h"
#include "features/files/service/file/zorvline_path_utils.h"
#include "features/sync/service/sync_service.h"
#include "features/account/service/user_service.h"
#include "core/utils/file/sha256_util.h"
#include "zorv_editor/file_utils.h"
#include "zorvline_client/record_fields.h"
#include "zorvline_local/row_values.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/on_worker.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <functional>

namespace zorv {
namespace {

using editor::FileUtils;
using editor::ZorvAssetsFile;

// The stored name of an asset: its uuid and the given name's suffix (the
// suffix is left off in the rare case that it would make the name no single
// path segment).
QString storedNameOf(const QString &uuid, const QString &givenName) {
    // Only the suffix of the given name reaches the disk, so two files with the same name get
    // different stored names.
    const QString name = uuid + FileUtils::getFileSuffix(givenName);
    return FileUtils::isSafeFileName(name) ? name : uuid;
}

std::int64_t currentLocalUser() { return UserServiceImpl::instance().currentLocalUserId().value_or(0); }

// A failed upload is logged and goes no further: the asset and its row already exist on this
// device and stay valid without it. The strings are taken by value because the coroutine runs
// detached.
QCoro::Task<> syncAssetUpload(QString spaceId, QString uuid) {
    try {
        const QStringList uuids{uuid};
        co_await SyncServiceImpl::getInstance(spaceId).syncFiles(uuids, SyncOperation::upload);
    } catch (const std::exception &e) {
        LogUtil::log(QStringLiteral("sync assets file upload failed: ") + uuid + QStringLiteral(", ") +
                         QString::fromUtf8(e.what()),
                     LogUtil::Debug);
    }
}

// The upload runs after the current work has returned: its row is stored by then.
void queueAssetUploadSync(const QString &spaceId, const QString &uuid) {
    // A zero timer fires on a later pass of the event loop. It is tied to the application and
    // captures copies, so it does not depend on the manager that queued it.
    QTimer::singleShot(0, QCoreApplication::instance(),
                       [spaceId, uuid] { fireAndForget(syncAssetUpload(spaceId, uuid)); });
}

// The callers differ in what they pass: the creating methods give the caller's file name and use
// the local path as the url, while getFileInfo gives the stored name and the row's own url.
ZorvAssetsFile assetRecord(const QString &uuid, const std::optional<QString> &name, const QString &path,
                           const std::optional<QString> &url, std::optional<std::int64_t> size) {
    ZorvAssetsFile file;
    file.uuid = uuid;
    file.name = name;
    file.path = path;
    file.url = url;
    file.size = size;
    return file;
}

// Both values become parts of a path, and a row may come from another device: a name such as
// "../x" would lead out of the asset's folder. A row without a name passes, because effectivePath
// then looks into the folder instead.
bool rowNamesSafeSegments(const ZorvFileInfo &row) {
    return FileUtils::isUuidText(row.uuid) && (!row.name || FileUtils::isSafeFileName(*row.name));
}

} // namespace

ZorvFileInfo ZorvWebAssetsFileManager::newAssetRow(const QString &uuid, const QString &storedName,
                                                   const QString &path, std::int64_t size, const QString &mimeType,
                                                   const QString &hash) {
    // One clock reading serves both times, so a new row does not look edited after its creation.
    const std::int64_t now = nowMs();
    ZorvFileInfo row;
    row.uuid = uuid;
    row.userId = currentLocalUser();
    row.name = storedName;
    row.path = path;
    row.size = size;
    row.mimeType = mimeType;
    row.hash = hash;
    row.storageType = QStringLiteral("local");
    row.createdOn = now;
    row.modifiedOn = now;
    row.deleted = false;
    return row;
}

QString ZorvWebAssetsFileManager::mimeTypeOf(const QString &fileName) {
    // By the extension only: a bare name such as "README" has no type of its own.
    const QString name = FileUtils::getFileName(fileName);
    if (FileUtils::getFileSuffix(name).isEmpty())
        return QStringLiteral("application/octet-stream");
    static const QMimeDatabase database;
    // Matching by extension never opens the file, so the name need not exist on disk. "photo.png"
    // gives image/png, while an unknown extension gives the database's default type and ends in
    // the fallback below.
    const QMimeType type = database.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return QStringLiteral("application/octet-stream");
    return type.name();
}

QCoro::Task<QString> ZorvWebAssetsFileManager::getRootDir() {
    const SpaceAssetFolders folders = co_await SpaceAssetFolders::of(_spaceId);
    co_return folders.root;
}

// Answers where the asset belongs on this device without promising that a file is there. A path
// inside the asset folders is taken as it is; any other is replaced by the asset folder, the uuid
// and the stored name.
QCoro::Task<std::optional<QString>> ZorvWebAssetsFileManager::effectivePath(ZorvFileInfo row) {
    if (!rowNamesSafeSegments(row))
        co_return std::nullopt;
    const SpaceAssetFolders folders = co_await SpaceAssetFolders::of(_spaceId);
    if (const std::optional<QString> confined = folders.confine(row.path.value_or(QString())))
        co_return confined;
    // Any other path is not this device's: the asset's place here is its own folder.
    const QString dir = folders.assets + u'/' + row.uuid;
    if (row.name)
        co_return dir + u'/' + *row.name;
    // Without a name, the first entry in name order stands for the asset. An empty or missing
    // folder gives the bare uuid, which is also the name storedNameOf falls back to.
    const QStringList entries = QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    co_return entries.isEmpty() ? dir + u'/' + row.uuid : dir + u'/' + entries.first();
}

QCoro::Task<std::optional<ZorvAssetsFile>> ZorvWebAssetsFileManager::createFile(QString fileName, QByteArray bytes) {
    LogUtil::print(QStringLiteral("create assets file: ") + fileName + QStringLiteral(" length: ") +
                   QString::number(bytes.size()));
    if (bytes.isEmpty())
        co_return std::nullopt;
    // Copied before the first wait, so the later steps do not reach through the manager for it.
    const QString spaceId = _spaceId;
    const QString uuid = newUuidText();
    const QString storedName = storedNameOf(uuid, fileName);
    const QString path = co_await getAssetFilePath(uuid, storedName);
    // Path and bytes are captured by value because the function runs on another thread. The hash
    // comes from the same bytes that are written, so the file need not be read again.
    std::function<QString()> store = [path, bytes] {
        const QString hash = Sha256Util::sha256Bytes(bytes);
        // The result is not tested: a folder that could not be made shows up as a failed open two
        // lines below.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(bytes) != bytes.size() || !file.commit())
            throw std::runtime_error((QStringLiteral("无法写入文件: ") + file.errorString() +
                                      QStringLiteral(", path = ") + path)
                                         .toStdString());
        return hash;
    };
    const QString hash = co_await zorv::onWorker(store);
    // Reached only once the file is committed; a failed write throws before this, and no row is
    // stored.
    const ZorvFileInfo row = newAssetRow(uuid, storedName, path, bytes.size(), mimeTypeOf(fileName), hash);
    co_await ZorvFileServiceImpl::getInstance(spaceId).createFile(row);
    queueAssetUploadSync(spaceId, uuid);
    // The caller gets back the name it gave, while the row keeps the stored name built from the
    // uuid.
    co_return assetRecord(uuid, fileName, path, path, bytes.size());
}

QCoro::Task<> ZorvWebAssetsFileManager::uploadFile(QString uuid, QString path) {
    // Kept before the first wait: a detached upload may outlive this manager.
    const QString spaceId = _spaceId;
    LogUtil::print(QStringLiteral("upload assets file: ") + path);
    if (!FileUtils::isUuidText(uuid)) {
        LogUtil::print(QStringLiteral("upload assets file refused, not an asset uuid: ") + uuid);
        co_return;
    }
    // Nothing is copied here: the file must already lie inside one of the space's asset folders,
    // and the row points at it in place. A path that is no file ends quietly, one outside the
    // folders is logged.
    const SpaceAssetFolders folders = co_await SpaceAssetFolders::of(spaceId);
    if (!QFileInfo(path).isFile())
        co_return;
    if (!folders.confine(path)) {
        LogUtil::print(QStringLiteral("upload assets file refused, outside the space's asset folders: ") + path);
        co_return;
    }
    // The row's name is built from the uuid while its path stays as given, so the two may end in
    // different names. Lookups prefer the path as long as it lies in an asset folder.
    const QString storedName = storedNameOf(uuid, path);
    const std::int64_t size = QFileInfo(path).size();
    const QString hash = co_await Sha256Util::sha256File(path);
    const ZorvFileInfo row = newAssetRow(uuid, storedName, path, size, mimeTypeOf(path), hash);
    co_await ZorvFileServiceImpl::getInstance(spaceId).createFile(row);
    queueAssetUploadSync(spaceId, uuid);
}

QCoro::Task<std::optional<ZorvAssetsFile>> ZorvWebAssetsFileManager::downloadFile(QString uuid) {
    ZorvFileServiceImpl &files = ZorvFileServiceImpl::getInstance(_spaceId);
    std::optional<ZorvFileInfo> row = co_await files.queryFile(uuid);
    if (!row)
        co_return std::nullopt;
    if (!rowNamesSafeSegments(*row)) {
        LogUtil::print(QStringLiteral("download assets file refused, unsafe uuid or name: ") + row->uuid);
        co_return std::nullopt;
    }
    const std::optional<QString> local = co_await files.localPathOf(*row);
    if (!local) {
        // Missing here, or a path of another device: the bytes belong in this
        // device's folder of the asset, and are fetched there.
        const QString path = co_await getAssetFilePath(row->uuid, row->name);
        // The copy in hand is changed too, since the record returned below is built from it.
        row->path = path;
        // The new path is stored before the fetch is asked for, so the row already names this
        // device's place when the bytes arrive.
        co_await files.updateLocalPath(row->uuid, path);
        co_await files.downloadFile(row->uuid);
    }
    const QString path = row->path.value_or(QString());
    // The record tells where the bytes belong. It is returned without looking at what the fetch
    // brought, so it is no proof that the file is there.
    co_return assetRecord(row->uuid, row->name, path, path, row->size);
}

QCoro::Task<std::optional<ZorvAssetsFile>> ZorvWebAssetsFileManager::getFileInfo(QString uuid) {
    ZorvFileServiceImpl &files = ZorvFileServiceImpl::getInstance(_spaceId);
    const std::optional<ZorvFileInfo> row = co_await files.queryFile(uuid);
    if (!row)
        co_return std::nullopt;
    // Called for its effect: it may move the row's path to this device and fetch the bytes. Its
    // record is only tested for presence.
    const std::optional<ZorvAssetsFile> local = co_await downloadFile(uuid);
    if (!local)
        co_return std::nullopt;
    // The row is read again because the download may have changed its path, and because it may
    // have been deleted during the waits. The first copy would be out of date.
    const std::optional<ZorvFileInfo> again = co_await files.queryFile(uuid);
    if (!again)
        co_return std::nullopt;
    const std::optional<QString> path = co_await effectivePath(*again);
    if (!path)
        co_return std::nullopt;
    co_return assetRecord(again->uuid, again->name, *path, again->url, again->size);
}

// Reads only what is already on this device and fetches nothing. An unknown uuid, a refused name
// or a file that cannot be opened all give no value.
QCoro::Task<std::optional<QByteArray>> ZorvWebAssetsFileManager::readFile(QString uuid) {
    const QString spaceId = _spaceId;
    const std::optional<ZorvFileInfo> row = co_await ZorvFileServiceImpl::getInstance(spaceId).queryFile(uuid);
    if (!row)
        co_return std::nullopt;
    const std::optional<QString> candidate = co_await effectivePath(*row);
    if (!candidate)
        co_return std::nullopt;
    // effectivePath may have put the path together from the row's name or a folder listing, so the
    // result is confined once more before it is opened.
    const SpaceAssetFolders folders = co_await SpaceAssetFolders::of(spaceId);
    const std::optional<QString> path = folders.confine(*candidate);
    if (!path)
        co_return std::nullopt;
    // An empty file gives an empty array, which callers can tell from the missing value of a
    // failed open.
    std::function<std::optional<QByteArray>()> read = [file = *path]() -> std::optional<QByteArray> {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        return f.readAll();
    };
    std::optional<QByteArray> bytes = co_await zorv::onWorker(read);
    co_return bytes;
}

QCoro::Task<std::optional<ZorvAssetsFile>> ZorvWebAssetsFileManager::writeImage(QByteArray bytes) {
    LogUtil::print(QStringLiteral("write image file,length: ") + QString::number(bytes.size()));
    std::optional<ZorvAssetsFile> file = co_await editor::ZorvAssetsFileManager::writeImage(bytes);
    co_return file;
}

QCoro::Task<std::optional<ZorvAssetsFile>> ZorvWebAssetsFileManager::parseFile(QString source) {
    LogUtil::print(QStringLiteral("parse assets file: ") + source);
    std::optional<ZorvAssetsFile> file = co_await editor::ZorvAssetsFileManager::parseFile(source);
    co_return file;
}

QCoro::Task<std::optional<ZorvAssetsFile>> ZorvWebAssetsFileManager::createFileFromPath(QString path,
                                                                                      QString fileName) {
    const QString source = path.trimmed();
    LogUtil::print(QStringLiteral("create assets file from path: ") + source);
    if (source.isEmpty())
        co_return std::nullopt;
    const QString spaceId = _spaceId;
    // These live outside the try block because the cleanup after it needs them, and a coroutine
    // cannot await inside a catch handler.
    QString target;
    bool rowStored = false;
    std::optional<ZorvAssetsFile> made;
    // Unlike createFile, failures end here: they are logged and the caller gets no value.
    try {
        const QFileInfo sourceInfo(source);
        // Empty files are refused, as createFile refuses empty bytes. The target is still unset,
        // so there is nothing to clean up.
        if (!sourceInfo.isFile() || sourceInfo.size() <= 0)
            co_return std::nullopt;
        const QString uuid = newUuidText();
        QString name = FileUtils::getFileName(fileName.trimmed());
        if (name.isEmpty())
            name = FileUtils::getFileName(source);
        // A name without a suffix borrows the one of the source: "Report" made from "/tmp/a.pdf"
        // is stored with the suffix of a.pdf. The MIME type below falls back to the source in the
        // same way.
        const QString storedName = storedNameOf(uuid, FileUtils::getFileSuffix(name).isEmpty() ? source : name);
        target = co_await getAssetFilePath(uuid, storedName);
        struct Copied {
            std::int64_t size = 0;
            QString hash;
        };
        std::function<Copied()> copy = [source, target] {
            // QFile::copy does not overwrite, so a file already at the target would make the copy
            // fail.
            if (QFileInfo::exists(target))
                QFile::remove(target);
            QFile from(source);
            if (!from.copy(target))
                throw std::runtime_error((QStringLiteral("无法复制文件: ") + from.errorString() +
                                          QStringLiteral(", path = ") + source)
                                             .toStdString());
            Copied copied;
            // Size and hash are taken from the copy, so the row describes the stored bytes even if
            // the source changes meanwhile.
            copied.size = QFileInfo(target).size();
            if (copied.size > 0)
                copied.hash = QString::fromLatin1(Sha256Util::sha256FileDigestSync(target).toHex());
            return copied;
        };
        const Copied copied = co_await zorv::onWorker(copy);
        // A source emptied after the first check gives a copy of size 0: no row is made, and the
        // cleanup below removes it.
        if (copied.size > 0) {
            QString mimeType = mimeTypeOf(name);
            if (mimeType == QLatin1String("application/octet-stream"))
                mimeType = mimeTypeOf(source);
            const ZorvFileInfo row = newAssetRow(uuid, storedName, target, copied.size, mimeType, copied.hash);
            co_await ZorvFileServiceImpl::getInstance(spaceId).createFile(row);
            // Set directly after the row is stored. If a later step throws, the copy must stay,
            // because a row now names it.
            rowStored = true;
            queueAssetUploadSync(spaceId, uuid);
            ZorvAssetsFile file = assetRecord(uuid, name, target, target, copied.size);
            file.createTime = row.createdOn;
            file.updateTime = row.createdOn;
            made = file;
        }
    } catch (const std::exception &e) {
        LogUtil::print(QStringLiteral("create assets file from path failed: ") + QString::fromUtf8(e.what()));
    }
    if (!made && !rowStored && !target.isEmpty()) {
        // No row names the copy: it must not stay behind in the asset folder.
        std::function<bool()> removeCopy = [target] {
            QFile::remove(target);
            // rmdir removes only an empty folder, so the file has to go first, and a folder that
            // holds anything else is kept.
            return QDir().rmdir(QFileInfo(target).absolutePath());
        };
        // A failed cleanup changes nothing for the caller, who gets no value either way.
        try {
            co_await zorv::onWorker(removeCopy);
        } catch (const std::exception &) {
        }
    }
    co_return made;
}

} // namespace zorv
