#pragma once
// Where git finds programs to run: a repository's own folder (its configuration and
// hooks), a bare repository, the user's configuration, and the hooks and template
// folders the configurations name. A file written there runs at a later git command
// that no approval of that command foresaw.
#include <QString>

namespace zorv::pilot {

// Whether writing the file at `path` (absolute, links resolved) changes what a later
// git command runs.
bool gitControlPath(const QString &path);
// Whether git started in `folder` (absolute, links resolved) finds as its repository a
// bare one by its contents (HEAD and objects/ at its top) in a folder not named "*.git",
// whose files no write was judged as git's.
bool gitFindsStrayRepository(const QString &folder);

} // namespace zorv::pilot
