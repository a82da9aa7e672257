/*
 * Opens Qt's file and folder dialogs so that each starts where the last pick was made and then
 * records the new pick. The remembered folder is a function-local static shared by the whole
 * process, so it lasts until exit and falls back to the home folder when unset or gone. A
 * cancelled dialog leaves it as it was.
 */
#include "zorv_ui/file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace zorv::ui {
namespace {

QString &lastPickedFolder() {
    static QString folder;
    return folder;
}

} // namespace

QString fileDialogFolder() {
    const QString &last = lastPickedFolder();
    // A folder removed since its pick is no start.
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    return QDir::homePath();
}

QString fileDialogStartPath(const QString &suggested) {
    if (suggested.isEmpty())
        return fileDialogFolder();
    // An absolute suggestion wins over the remembered folder; "a/b.txt" becomes "b.txt" under it.
    if (QFileInfo(suggested).isAbsolute())
        return suggested;
    // Only the name: a title with a slash in it names no folder under the start.
    return QDir(fileDialogFolder()).filePath(QFileInfo(suggested).fileName());
}

// A cancelled dialog gives an empty path, which must not overwrite the folder.
void rememberFileDialogPick(const QString &path) {
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    // "/a/b.txt" is kept as "/a". A name typed for saving may not exist yet: isDir() is then false
    // and its parent is kept.
    lastPickedFolder() = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
}

void resetFileDialogFolderForTests() { lastPickedFolder().clear(); }

QString openFileName(QWidget *parent, const QString &caption, const QString &filter) {
    const QString path = QFileDialog::getOpenFileName(parent, caption, fileDialogFolder(), filter);
    rememberFileDialogPick(path);
    return path;
}

QStringList openFileNames(QWidget *parent, const QString &caption, const QString &filter) {
    const QStringList paths = QFileDialog::getOpenFileNames(parent, caption, fileDialogFolder(), filter);
    if (!paths.isEmpty())
        rememberFileDialogPick(paths.first());
    return paths;
}

QString saveFileName(QWidget *parent, const QString &caption, const QString &suggested, const QString &filter) {
    const QString path = QFileDialog::getSaveFileName(parent, caption, fileDialogStartPath(suggested), filter);
    rememberFileDialogPick(path);
    return path;
}

QString existingDirectory(QWidget *parent, const QString &caption) {
    const QString path = QFileDialog::getExistingDirectory(parent, caption, fileDialogFolder());
    rememberFileDialogPick(path);
    return path;
}

} // namespace zorv::ui
