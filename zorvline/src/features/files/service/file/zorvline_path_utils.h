#pragma once
// Where a space keeps its asset files, and the check that a path from a file
// row lies in one of those folders before its bytes are read or sent.
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace zorv {

struct ZorvlinePathUtils {
    // The application documents folder followed by "/zorvline".
    static QString getZorvlinePath();
};

// The folders of one space that may hold asset bytes: the asset manager's
// "assets" under the space's root, and the sync engine's local asset folder.
struct SpaceAssetFolders {
    QString root;    // the storage path, or the documents folder's "zorvline"
    QString assets;  // root + "/assets"
    QStringList all; // every folder asset bytes may lie in

    static QCoro::Task<SpaceAssetFolders> of(QString spaceId);
    // `path` when it names an existing file inside one of the folders once links
    // are resolved; none for any other path (rows from other devices carry
    // paths of their own, which must never lead this device outside them).
    std::optional<QString> confine(const QString &path) const;
};

} // namespace zorv
