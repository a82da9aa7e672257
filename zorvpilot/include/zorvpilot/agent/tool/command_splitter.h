#pragma once
// Splits a shell command line into its simple commands, so that permission rules
// judge each part by itself. Nothing is run. Quotes and escaping backslashes are
// removed; words break at unquoted blanks and operator characters; an unquoted line
// break separates commands as ";" does. Redirections (">", ">>", "<", "2>", and the
// descriptor forms "&>", "&>>", ">&", "2>&") are tokens of their own, no separators.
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
    // Whether the line holds command or process substitution ("$(", "`", "<(", ">(")
    // outside single quotes: what such a part runs cannot be judged from its text.
    static bool hasSubstitution(const QString &command);
};

} // namespace zorv::pilot
