#pragma once
// Builders shared by the code-symbols tests: a symbol row in one line of text, and
// the parse of a fixture text under a file name.
#include "zorvpilot/agent/tool/builtin/code_symbols_tool.h"

#include <QString>
#include <QStringList>

namespace zorv::pilot::code_symbols_test {

// "kind name [parent] (access) start-end | signature", absent parts left out, "?" for no end.
inline QString symbolRow(const CodeSymbol &s) {
    QString row = s.type + QLatin1Char(' ') + s.name;
    if (s.parent)
        row += QStringLiteral(" [") + *s.parent + QLatin1Char(']');
    if (s.access)
        row += QStringLiteral(" (") + *s.access + QLatin1Char(')');
    row += QLatin1Char(' ') + QString::number(s.startLine) + QLatin1Char('-') +
           (s.endLine ? QString::number(*s.endLine) : QStringLiteral("?"));
    if (s.signature)
        row += QStringLiteral(" | ") + *s.signature;
    return row;
}

inline QStringList symbolRows(const QString &fileName, const QString &text, const QString &symbolType = QStringLiteral("all"),
                              const std::optional<QString> &namePattern = std::nullopt) {
    QStringList rows;
    for (const CodeSymbol &s : CodeSymbolsTool::parseSymbols(fileName, text, namePattern, symbolType))
        rows.append(symbolRow(s));
    return rows;
}

// Lines joined by line feeds.
inline QString sourceText(std::initializer_list<const char *> lines) {
    QStringList all;
    for (const char *line : lines)
        all.append(QString::fromUtf8(line));
    return all.join(QLatin1Char('\n'));
}

} // namespace zorv::pilot::code_symbols_test
