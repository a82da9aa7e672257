#pragma once
// The program's file dialogs. Each opens in the folder of the last pick of this run, or in the
// user's home before any: Qt's own default is the process's working folder, which for a program
// started from a desktop entry or a shell is some folder of its own. A pick is remembered
// for the next dialog.
#include <QString>
#include <QStringList>

class QWidget;

namespace zorv::ui {

// The folder the next dialog opens in.
QString fileDialogFolder();
// A name suggested to a save dialog, in that folder; an absolute path is kept as it is.
QString fileDialogStartPath(const QString &suggested);
// Notes where a picked file or folder is, for the next dialog; an empty path is ignored.
void rememberFileDialogPick(const QString &path);
// Forgets the picks of this run, so the next dialog opens in the home folder again.
void resetFileDialogFolderForTests();

// QFileDialog's static dialogs opened there; what they answer is remembered. An empty answer
// means the dialog was cancelled.
QString openFileName(QWidget *parent, const QString &caption = QString(), const QString &filter = QString());
QStringList openFileNames(QWidget *parent, const QString &caption = QString(), const QString &filter = QString());
// `suggested` is a file name (or an absolute path, which then gives the folder).
QString saveFileName(QWidget *parent, const QString &caption, const QString &suggested,
                     const QString &filter = QString());
QString existingDirectory(QWidget *parent, const QString &caption = QString());

} // namespace zorv::ui
