#pragma once
// Splits a shell command line into its simple commands, so that permission rules
// judge each part by itself. Nothing is run. The line is read as the POSIX shell that
// runs it reads it (zorvpilot/agent/tool/shell_grammar.h): quotes, escapes and line
// continuations are removed, comments dropped, and an unquoted line break separates
// commands as ";" does. Redirections (">", ">>", "<", "2>", "2>&", ">&" …) are tokens
// of their own, no separators; "&>" is "&" followed by ">", as in that shell.
#include <QList>
#include <QString>
#include <QStringList>

namespace zorv::pilot {

enum class ShellSeparator { amp, and_, or_, semi, pipe };

struct ShellSeparators {
    // "&", "&&", "||", ";", "|".
    static QString token(ShellSeparator separator);
    static bool isSeparator(const QString &token);
};

class ShellTokenizer {
public:
    static QStringList tokenize(const QString &command);
};

class CommandSplitter {
public:
    static QList<QStringList> splitTokenList(const QStringList &tokens);
    // The simple commands, in order, each its tokens joined by one space.
    static QStringList split(const QString &command);
    static bool isCompound(const QString &command);
    // Whether the line holds command or process substitution ("$(", "`", "<(", ">("),
    // also in a here-document's body: what such a part runs cannot be judged from its text.
    static bool hasSubstitution(const QString &command);
};

} // namespace zorv::pilot
