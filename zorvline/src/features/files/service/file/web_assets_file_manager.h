#pragma once
// The asset files of one space: stores new bytes as an asset with its file row,
// finds and fetches the bytes of an asset, and queues uploads. It holds only
// the space id; any code may make one.
#include "zorv_editor/zorv_assets_file_manager.h"
#include "zorvline_local/zorv_file_info.h"

namespace zorv {

class ZorvWebAssetsFileManager : public editor::ZorvAssetsFileManager {
public:
    explicit ZorvWebAssetsFileManager(QString spaceId) : _spaceId(std::move(spaceId)) {}
    const QString &spaceId() const { return _spaceId; }

    // The space's storage path, or the documents folder's "zorvline".
    QCoro::Task<QString> getRootDir() override;
    // Makes sure the bytes are here, then the row's record; nothing for an
    // unknown or deleted uuid, or a row whose uuid or name is no safe segment.
    QCoro::Task<std::optional<editor::ZorvAssetsFile>> getFileInfo(QString uuid) override;
    // The bytes at the row's path when that lies in the space's asset folders
    // (else in this device's asset folder for the row); no fetch is tried.
    QCoro::Task<std::optional<QByteArray>> readFile(QString uuid) override;
    // Registers a file that lies in the space's asset folders and queues its
    // upload; a path elsewhere or without a file does nothing.
    QCoro::Task<> uploadFile(QString uuid, QString path) override;
    // Nothing for no bytes.
    QCoro::Task<std::optional<editor::ZorvAssetsFile>> createFile(QString fileName, QByteArray bytes) override;
    QCoro::Task<std::optional<editor::ZorvAssetsFile>> writeImage(QByteArray bytes) override;
    QCoro::Task<std::optional<editor::ZorvAssetsFile>> parseFile(QString source) override;

    // Makes sure the asset's bytes are on this device: a row whose path is
    // missing, or lies outside the space's asset folders, is repointed to
    // this device's asset folder and its bytes are fetched.
    QCoro::Task<std::optional<editor::ZorvAssetsFile>> downloadFile(QString uuid);
    // Copies a local file into a new asset (stored as uuid + the name's
    // suffix, the record keeping the given name) and registers it like
    // createFile. Never fails: nothing for an empty path, a missing or empty
    // source, or a failed copy or row, and then no copy stays behind.
    QCoro::Task<std::optional<editor::ZorvAssetsFile>> createFileFromPath(QString path, QString fileName);

    // The file row of a new asset, as other installations receive it.
    static ZorvFileInfo newAssetRow(const QString &uuid, const QString &storedName, const QString &path,
                                    std::int64_t size, const QString &mimeType, const QString &hash);
    // The MIME type of a file name by its extension; "application/octet-stream" when unknown.
    static QString mimeTypeOf(const QString &fileName);

private:
    // The row's bytes on this device: its path when that lies in the space's
    // asset folders, else where this device keeps the asset; none for a row
    // whose uuid or name cannot name a folder and file.
    QCoro::Task<std::optional<QString>> effectivePath(ZorvFileInfo row);
    QString _spaceId;
};

} // namespace zorv
