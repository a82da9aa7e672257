#pragma once
// Where git finds programs to run: a repository's own folder (its configuration and
// hooks), a bare repository, the user's configuration, and the hooks and template
// folders the configurations name. A file written there runs at a later git command
// that no approval of that command foresaw.
#include <QList>
#include <QString>

#include <cstdint>

namespace zorv::pilot {

// Whether writing the file at `path` (absolute, links resolved) changes what a later
// git command runs.
bool gitControlPath(const QString &path);
// Whether git started in `folder` (absolute, links resolved) finds as its repository a
// bare one by its contents (HEAD and objects/ at its top) in a folder not named "*.git",
// whose files no write was judged as git's.
bool gitFindsStrayRepository(const QString &folder);

// Where a command that checks files out (checkout, reset, merge, …) started in `folder`
// (absolute, links resolved) writes: its repository's work tree (empty when there is none);
// and whether that repository takes hooks, an included configuration file or a program its
// configuration names from inside the work tree, where the checkout may change them.
struct GitCheckout {
    QString workTree;
    bool changesControl = false;
};
GitCheckout gitCheckoutOf(const QString &folder);

// Keeps the notes below in `file` from now on (read now and merged, written at each note),
// so that a step let through before the program restarts is known to a git after it.
void gitKeepNotesIn(const QString &file);

// Steps let through that may have written files by names nobody judged (an archive
// unpacked, a folder copied, a program whose writes are not read), each under the folder
// or file given (absolute, links resolved), noted at `at` (ms since the epoch).
void gitNoteUnseenWrites(const QList<QString> &places, std::int64_t at);
// git let through at `at`, started in these folders: what their repositories' control
// files hold then was seen.
void gitNoteLooks(const QList<QString> &folders, std::int64_t at);
// Whether the repository git finds from `folder` (absolute, links resolved) had its
// configuration or hooks changed, after an unseen write that reaches them and since git
// last ran there, into something that names a program (a hook, a setting beyond a
// repository's plain ones).
bool gitControlChangedUnseen(const QString &folder);

} // namespace zorv::pilot
