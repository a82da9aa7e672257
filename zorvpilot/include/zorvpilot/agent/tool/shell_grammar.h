#pragma once
// Reads a shell line the way the POSIX shell that runs it ("sh -c", dash on Debian) does,
// without running anything: words with their quotes, escapes and line continuations
// removed, comments dropped, operators, redirections, here-documents (their bodies kept
// as opaque text), and the simple commands between the operators. Reserved words and
// the parentheses and braces of groups only shape the line; the simple commands inside
// them are read like any other. Bash's own forms are read as dash reads them ("&>" is
// "&" and ">"); "$'…'" is marked as an expansion all the same, and "<(…)" as a
// substitution in a line dash refuses.
#include <QList>
#include <QString>
#include <QStringList>

namespace zorv::pilot {

struct ShellWord {
    // As written, and with quotes, escapes and line continuations removed (expansions
    // and substitutions are kept as written).
    QString raw;
    QString text;
    bool quoted = false;
    // A parameter expansion, a command substitution or arithmetic outside single quotes.
    bool expands = false;
    // An unquoted "*", "?", bracket expression or brace list (which bash expands).
    bool globs = false;
    // An unquoted "~" that starts the word.
    bool tilde = false;
    // What the word is at run time is its text.
    bool literal() const { return !expands && !globs; }
};

struct ShellRedirection {
    // ">", ">>", ">|", "<>", "<", "<<", "<<-", ">&" or "<&", after the descriptor
    // number written before it, if any ("2>").
    QString op;
    // The file, the descriptor, or a here-document's delimiter.
    ShellWord target;
    // Whether the redirection opens a file for writing (">&" only when its target is no
    // descriptor).
    bool writesFile() const;
};

struct ShellCommand {
    QList<ShellWord> assignments;
    QList<ShellWord> words;
    QList<ShellRedirection> redirections;
    // Assignments, words and redirections (operator and target) as texts, in the order
    // written.
    QStringList tokens;
};

struct ShellReading {
    // The simple commands in the order written; the redirections of a group ("( … ) > f")
    // form a command without words.
    QList<ShellCommand> commands;
    // The tokens of the commands, with a separator token ("&", "&&", "||", ";", "|")
    // between two commands; a line break separates as ";" does.
    QStringList tokens;
    // The texts of command substitutions and of bash's process substitution, to be read
    // as lines of their own.
    QStringList substitutions;
    // More than one command, or an operator or line break that separates commands.
    bool separated = false;
    bool hereDocument = false;
    // A quote, a substitution or a here-document left open.
    bool unclosed = false;
    // Syntax the reading does not follow ("case", a misplaced operator): the commands
    // may not be what runs.
    bool unreadable = false;
    // An unquoted control character or a space other than blank, tab and line break.
    bool oddCharacters = false;
};

class ShellGrammar {
public:
    static ShellReading read(const QString &line);
};

} // namespace zorv::pilot
