#pragma once
// What a shell line runs, as far as its text tells: every simple command, with the ones
// it hands on (the command a wrapper such as env, nice or xargs runs, the literal script
// of a nested "sh -c" or of eval, what find -exec runs, the inside of a substitution),
// the files it writes (its redirections' and those of programs that write the files they
// are given) and the folders under which it writes files it does not name, and whether
// something it runs cannot be read from the text at all.
//
// Reading a line takes time and memory in proportion to its length: the texts of the
// commands are ranges of one buffer (a wrapper's command is the tail of the wrapper's
// text), hand-ons nest at most a fixed depth and nested scripts are read within a
// budget of the line's length; past either the line is opaque.
#include <QList>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

namespace zorv::pilot {

struct ShellWrite {
    // The file as written, quotes removed.
    QString target;
    // Known before the line runs (no expansion, no glob, no "~user").
    bool literal = true;
    // Files under the folder are written, by names the line does not show (what an
    // archive or a patch holds).
    bool folder = false;
};

struct ShellText {
    std::int32_t start = 0;
    std::int32_t size = 0;
    // Part of a text listed before it (the command a wrapper or find -exec runs): a
    // pattern that looks at neither end of its subject finds in it nothing it did not
    // find there.
    bool inner = false;
    // And ends where that text ends (a wrapper's command): then only a pattern that looks
    // at its subject's start may find more.
    bool sameEnd = false;
};

// A word of a command that an admitting rule must name: one that admits the command
// with another word there does not admit it.
struct ShellNamedWord {
    // Index in ShellLine::commands.
    std::size_t command = 0;
    // The word's range in the buffer.
    std::int32_t start = 0;
    std::int32_t end = 0;
};

struct ShellLine {
    // The texts of the commands the line runs: each command word with its arguments and
    // then its redirections, joined by one blank, never the assignments written before it.
    std::vector<ShellText> commands;
    // Further readings of a wrapper's arguments, for refusing rules only, where an option
    // unknown here may or may not take a value.
    std::vector<ShellText> handedOn;
    QList<ShellWrite> writes;
    // git's aliases and git-NAME programs run what no rule reads: only an approval that
    // names them admits them.
    std::vector<ShellNamedWord> namedWords;
    // The folders git starts in (the working folder, its -C and work tree, where a cd
    // before it went): a repository git finds there by its contents may run what no
    // write was judged for. `folder` is set where the command checks files out of the
    // repository (checkout, reset, merge, …), which may change a hook or a configuration
    // file the repository tracks.
    QList<ShellWrite> gitFolders;
    // A command word, a script or a write target comes from an expansion, a glob, a
    // substitution, a here-document, a file or text the reading cannot follow; or an
    // assignment sets a variable that the shell or a program reads when it starts; or a
    // program runs a command, a program or code its options or settings name (git -c,
    // tar --to-command, sed's e, ssh's ProxyCommand, a compiler's -B); or it
    // writes where git finds what it runs (a repository's configuration and hooks), also
    // unseen before running git, or names git's folder itself; or writes again where an
    // archive, a patch, a checkout or a copy made files (a link among them leads
    // anywhere); or the line nests deeper, or writes more files, than is judged.
    bool opaque = false;
    // Some other word (an argument, an assignment, a redirection's target) comes from an
    // expansion or a glob: a refusing rule did not see what it becomes.
    bool argumentsExpand = false;
    // Holds the texts of `commands` and `handedOn`.
    QString buffer;

    QStringView text(const ShellText &text) const { return QStringView(buffer).mid(text.start, text.size); }

    static ShellLine of(QStringView line);
};

// Whether the shell or a program it starts reads the variable when it starts (PATH,
// LD_PRELOAD, BASH_ENV, ENV, IFS, …): an assignment to it changes what a command runs.
bool shellStartupVariable(QStringView name);

} // namespace zorv::pilot
