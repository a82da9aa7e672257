#pragma once
// What a shell line runs, as far as its text tells: every simple command, with the ones
// it hands on (the command a wrapper such as env, sudo or xargs runs, the literal
// script of a nested "sh -c" or of eval, what find -exec runs, the inside of a
// substitution), the files its output redirections write, and whether something it
// runs cannot be read from the text at all.
#include <QList>
#include <QString>
#include <QStringList>

namespace zorv::pilot {

struct ShellWrite {
    // The file as written, quotes removed.
    QString target;
    // Known before the line runs (no expansion, no glob, no "~user").
    bool literal = true;
};

struct ShellLine {
    // The text of each command (its tokens joined by one blank), in the order read.
    QStringList commands;
    // The argument tails of wrappers, for refusing rules only ("sudo -u x rm …" also
    // offers "x rm …" and "rm …"), since a wrapper's options are never fully known.
    QStringList handedOn;
    QList<ShellWrite> writes;
    // A command word, a script or a write target comes from an expansion, a glob, a
    // substitution, a here-document, a file or text the reading cannot follow.
    bool opaque = false;
    // Some other word (an argument, an assignment, a redirection's target) comes from an
    // expansion or a glob: a refusing rule did not see what it becomes.
    bool argumentsExpand = false;

    static ShellLine of(const QString &line);
};

} // namespace zorv::pilot
