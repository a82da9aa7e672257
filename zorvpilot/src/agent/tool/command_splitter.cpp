#include "zorvpilot/agent/tool/command_splitter.h"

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

bool ShellSeparators::isSeparator(const QString &token) {
    const qsizetype size = token.size();
    if (size == 1) {
        const char16_t c = token[0].unicode();
        return c == u'&' || c == u';' || c == u'|';
    }
    return size == 2 && token[0] == token[1] && (token[0] == u'&' || token[0] == u'|');
}

QStringList ShellTokenizer::tokenize(const QString &command) {
    QStringList tokens;
    QString word;
    bool inSingle = false;
    bool inDouble = false;
    bool escaped = false;
    const auto endWord = [&] {
        if (!word.isEmpty()) {
            tokens.append(std::move(word));
            word = QString();
        }
    };
    const int size = int(command.size());
    for (int i = 0; i < size; ++i) {
        const QChar c = command[i];
        if (escaped) {
            word.append(c);
            escaped = false;
            continue;
        }
        if (c == u'\\' && !inSingle) {
            escaped = true;
            continue;
        }
        if (c == u'\'' && !inDouble) {
            inSingle = !inSingle;
            continue;
        }
        if (c == u'"' && !inSingle) {
            inDouble = !inDouble;
            continue;
        }
        if (inSingle || inDouble) {
            // The quoted run at once, up to the next character that ends or escapes it.
            int end = i;
            while (end < size && command[end] != (inSingle ? u'\'' : u'"') && (inSingle || command[end] != u'\\'))
                ++end;
            word.append(command.constData() + i, end - i);
            i = end - 1;
            continue;
        }
        const QChar next = i + 1 < size ? command[i + 1] : QChar();
        if (c == u'2' && next != u'>') {
            word.append(c);
            continue;
        }
        if (c == u'&' || c == u'|' || c == u';' || c == u'>' || c == u'<' || c == u'2') {
            endWord();
            const bool paired = i + 1 < size && ((c == u'&' && (next == u'&' || next == u'>')) ||
                                                 (c == u'|' && next == u'|') || (c == u'>' && next == u'>') ||
                                                 (c == u'2' && next == u'>'));
            QString token(c);
            if (paired) {
                token.append(next);
                ++i;
            }
            // "&>", "&>>", ">&", "2>&" are redirections of the command, not the "&" that
            // runs what comes before it in the background.
            if (token == u"&>" && i + 1 < size && command[i + 1] == u'>') {
                token.append(u'>');
                ++i;
            } else if ((token == u">" || token == u">>" || token == u"2>") && i + 1 < size && command[i + 1] == u'&') {
                token.append(u'&');
                ++i;
            }
            tokens.append(std::move(token));
            continue;
        }
        if (c == u' ' || c == u'\t') {
            endWord();
            continue;
        }
        // The shell runs the line after an unquoted line break as a command of its own.
        if (c == u'\n' || c == u'\r') {
            endWord();
            tokens.append(QStringLiteral(";"));
            continue;
        }
        word.append(c);
    }
    if (escaped)
        word.append(u'\\');
    endWord();
    return tokens;
}

QList<QStringList> CommandSplitter::splitTokenList(const QStringList &tokens) {
    QList<QStringList> groups;
    QStringList current;
    for (const QString &token : tokens) {
        if (ShellSeparators::isSeparator(token)) {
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
    for (const QStringList &group : splitTokenList(ShellTokenizer::tokenize(command))) {
        const QString part = group.join(u' ');
        if (!part.trimmed().isEmpty())
            parts.append(part);
    }
    return parts;
}

bool CommandSplitter::isCompound(const QString &command) {
    if (command.isEmpty())
        return false;
    for (const QString &token : ShellTokenizer::tokenize(command))
        if (ShellSeparators::isSeparator(token))
            return true;
    return false;
}

bool CommandSplitter::hasSubstitution(const QString &command) {
    bool inSingle = false;
    bool inDouble = false;
    bool escaped = false;
    const int size = int(command.size());
    for (int i = 0; i < size; ++i) {
        const QChar c = command[i];
        const QChar next = i + 1 < size ? command[i + 1] : QChar();
        if (escaped) {
            escaped = false;
            continue;
        }
        if (inSingle) {
            if (c == u'\'')
                inSingle = false;
            continue;
        }
        if (c == u'\\') {
            escaped = true;
            continue;
        }
        if (c == u'\'' && !inDouble) {
            inSingle = true;
            continue;
        }
        if (c == u'"') {
            inDouble = !inDouble;
            continue;
        }
        if (c == u'`' || (c == u'$' && next == u'('))
            return true;
        // Process substitution is not expanded inside double quotes.
        if (!inDouble && (c == u'<' || c == u'>') && next == u'(')
            return true;
    }
    return false;
}

} // namespace zorv::pilot
