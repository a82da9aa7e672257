#pragma once
// Keeps a shell command that runs without the user's question to its folders: the
// command and everything it starts may write only in its working directory, the
// session's temporary folder and the folders the file-write rules allow (and the
// terminal and null devices); it reads everywhere and keeps the network. The kernel
// holds it: Landlock applied in the child between fork and exec, or bubblewrap where the
// kernel has no Landlock. A machine with neither cannot confine a command; such a
// command is asked about instead.
#include <QList>
#include <QString>
#include <QStringList>

class QProcess;

namespace zorv::pilot {

class PermissionConfig;

enum class CommandConfinement { landlock, bubblewrap, none };

class CommandSandbox {
public:
    // What confines commands on this machine (read once): Landlock when the kernel has
    // it, bubblewrap when it is installed and works, otherwise none. The environment
    // variable ZORV_COMMAND_SANDBOX ("bubblewrap" or "none") narrows the choice, never
    // widens it.
    static CommandConfinement available();
    // The kernel's Landlock ABI version; 0 without Landlock.
    static int landlockAbi();
    // A folder of this user only, made once per run, that confined commands find as
    // TMPDIR and may write in.
    static QString temporaryFolder();

    // Makes `process` (program and arguments set, working directory set or the current
    // one) run confined to `writable` besides its working directory and the temporary
    // folder; the child also leads its own process group. False, with the reason, when
    // it cannot be confined: the process must not be started then.
    static bool confine(QProcess &process, const QStringList &writable, QString *failure);
    // Whether confining a command to this working directory (empty: the current one)
    // would hold little: the root, the user's home or a folder that holds it. A command
    // that would run there is asked about, whatever lets it through.
    static bool holdsLittle(const QString &workingDirectory);
    // The folders (or files) a configuration's file-write rules allow beyond doubt: a
    // rule of the whole type allows "/", a path pattern only what it covers whole (a
    // folder for "^/a/b/.*", an existing file for an exact path).
    static QStringList writableFolders(const PermissionConfig &config);

    // The paths that refusals in a command's output name and that the sandbox refused:
    // outside every folder it could write in, where the user's own rights would have let
    // the write through. Relative names are read against the working directory.
    static QStringList refusedWrites(const QString &output, const QString &workingDirectory,
                                     const QStringList &writable);
    // "在工作区外写入被阻止: PATH"
    static QString refusedWriteMessage(const QString &path);
};

} // namespace zorv::pilot
