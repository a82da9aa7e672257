/*
 * Breaks a shell command line into simple commands and tells whether it is compound or holds
 * substitutions. Command strings go through ShellGrammar::read, once per call, since no reading is
 * kept here. splitTokenList instead takes tokens already cut and finds the boundaries with
 * isSeparator.
 */
#include "zorvpilot/agent/tool/command_splitter.h"

#include "zorvpilot/agent/tool/shell_grammar.h"

namespace zorv::pilot {

QString ShellSeparators::token(ShellSeparator separator) {
    switch (separator) {
    case ShellSeparator::amp:
        return QStringLiteral("&");
    case ShellSeparator::and_:
        return QStringLiteral("&&");
    case ShellSeparator::or_:
        return QStringLiteral("||");
    case ShellSeparator::semi:
        return QStringLiteral(";");
    case ShellSeparator::pipe:
        return QStringLiteral("|");
    }
    return {};
}

// Goes by the token's text alone; a two-character token must be & or | doubled, so ";;" and "&|"
// do not count.
bool ShellSeparators::isSeparator(const QString &token) {
    const qsizetype size = token.size();
    if (size == 1) {
        const char16_t c = token[0].unicode();
        return c == u'&' || c == u';' || c == u'|';
    }
    return size == 2 && token[0] == token[1] && (token[0] == u'&' || token[0] == u'|');
}

QStringList ShellTokenizer::tokenize(const QString &command) { return ShellGrammar::read(command).tokens(); }

QList<QStringList> CommandSplitter::splitTokenList(const QStringList &tokens) {
    QList<QStringList> groups;
    QStringList current;
    for (const QString &token : tokens) {
        if (ShellSeparators::isSeparator(token)) {
            // Leading or repeated separators yield no empty group: a ; && b gives [a] and [b].
            if (!current.isEmpty()) {
                groups.append(current);
                current.clear();
            }
            continue;
        }
        current.append(token);
    }
    if (!current.isEmpty())
        groups.append(current);
    return groups;
}

QStringList CommandSplitter::split(const QString &command) {
    QStringList parts;
    if (command.isEmpty())
        return parts;
    const ShellReading reading = ShellGrammar::read(command);
    for (const ShellCommand &simple : reading.commands) {
        // Tokens are rejoined with one space, so a part may differ from the command's own spacing.
        const QString part = reading.tokensOf(simple).join(u' ');
        if (!part.trimmed().isEmpty())
            parts.append(part);
    }
    return parts;
}

// Relies on the reading's flag, not on how many parts split returns.
bool CommandSplitter::isCompound(const QString &command) {
    return !command.isEmpty() && ShellGrammar::read(command).separated;
}

bool CommandSplitter::hasSubstitution(const QString &command) {
    return ShellGrammar::read(command).substitutions > 0;
}

} // namespace zorv::pilot
