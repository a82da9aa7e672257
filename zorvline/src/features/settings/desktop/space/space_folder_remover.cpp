#include "features/settings/desktop/space/space_folder_remover.h"

#include "core/space/space_util.h"
#include "zorvpilot/persistence/database_manager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <stdexcept>

namespace zorv {

namespace {

// The absolute path with links resolved where the path exists, for comparing folders.
QString spaceRemoverCanonical(const QString &path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return QDir::cleanPath(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
}

bool spaceRemoverIsInside(const QString &path, const QString &folder) {
    return path == folder || path.startsWith(folder + u'/');
}

// Removes a file, a link (as a link) or a folder with its contents; links inside are not followed.
void spaceRemoverRemoveEntry(const QFileInfo &entry) {
    bool ok = true;
    if (entry.isSymLink() || !entry.isDir())
        ok = QFile::remove(entry.absoluteFilePath());
    else
        ok = QDir(entry.absoluteFilePath()).removeRecursively();
    if (!ok)
        throw std::runtime_error(("无法删除 " + entry.absoluteFilePath()).toStdString());
}

} // namespace

const QStringList &SpaceFolderRemover::ownedEntries() {
    static const QStringList entries = [] {
        const QString db = SpaceUtil::kDatabaseFileName;
        // The assistant's database and skills, which its device client keeps in the space's folder.
        const QString agentDb = QStringLiteral("db/") + pilot::DatabaseManager::fileName();
        return QStringList{db,
                           db + QStringLiteral("-wal"),
                           db + QStringLiteral("-shm"),
                           db + QStringLiteral("-journal"),
                           db + QStringLiteral("-sound"), // the mark of a file left sound
                           QStringLiteral("assets"),
                           QStringLiteral(".cache"),
                           QStringLiteral("public"),
                           QStringLiteral("private"),
                           agentDb,
                           agentDb + QStringLiteral("-wal"),
                           agentDb + QStringLiteral("-shm"),
                           agentDb + QStringLiteral("-journal"),
                           QStringLiteral("skills/folder")};
    }();
    return entries;
}

const QStringList &SpaceFolderRemover::madeFolders() {
    static const QStringList folders{QStringLiteral("db"), QStringLiteral("skills")};
    return folders;
}

bool SpaceFolderRemover::isAutomaticFolder(const QString &folder) {
    const QFileInfo info(QDir::cleanPath(folder));
    if (info.isSymLink())
        return false;
    const QUuid id(info.fileName());
    return !id.isNull() && id.version() == QUuid::Random &&
           QFileInfo(info.absolutePath()).fileName() == u"zorvline_spaces";
}

void SpaceFolderRemover::remove(const QString &folder, const QStringList &otherSpaceFolders) {
    if (folder.isEmpty())
        return;
    const QFileInfo root(folder);
    if (!root.exists() && !root.isSymLink())
        return;
    // A space whose folder is a link: the link goes, the folder it points to stays.
    if (root.isSymLink()) {
        spaceRemoverRemoveEntry(root);
        return;
    }
    if (!root.isDir())
        throw std::runtime_error(("不是文件夹: " + folder).toStdString());
    const QString self = spaceRemoverCanonical(folder);
    for (const QString &other : otherSpaceFolders) {
        if (other.isEmpty())
            continue;
        if (spaceRemoverIsInside(spaceRemoverCanonical(other), self))
            throw std::runtime_error(("文件夹中还有其他空间: " + other).toStdString());
    }
    if (isAutomaticFolder(folder)) {
        if (!QDir(folder).removeRecursively())
            throw std::runtime_error(("无法删除 " + folder).toStdString());
        return;
    }
    QDir dir(folder);
    for (const QString &name : ownedEntries()) {
        const QFileInfo entry(dir.filePath(name));
        if (entry.exists() || entry.isSymLink())
            spaceRemoverRemoveEntry(entry);
    }
    // The folders the program made for those entries, and the folder itself, only when they
    // are empty now: whatever else is in them is the user's.
    for (const QString &name : madeFolders()) {
        const QFileInfo made(dir.filePath(name));
        if (made.isDir() && !made.isSymLink() &&
            QDir(made.absoluteFilePath()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
            dir.rmdir(name);
    }
    if (dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        QDir().rmdir(dir.absolutePath());
}

} // namespace zorv
