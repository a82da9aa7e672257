#pragma once
// One symbol that a source parser found: kind, name, line range, declaration text.
#include <QString>

#include <optional>

namespace zorv::pilot {

struct CodeSymbol {
    QString name;
    QString type;
    int startLine = 0;
    std::optional<int> endLine;
    std::optional<QString> signature;
    std::optional<QString> access;
    std::optional<QString> parent;

    // "CodeSymbol(name: n, type: t, line: s-e, parent: p, access: a)", absent values as null.
    QString toString() const;

    // Name, type and line range only.
    friend bool operator==(const CodeSymbol &a, const CodeSymbol &b) {
        return a.name == b.name && a.type == b.type && a.startLine == b.startLine && a.endLine == b.endLine;
    }
};

// Combines name, type, start line and end line, in that order.
std::size_t qHash(const CodeSymbol &symbol, std::size_t seed = 0) noexcept;

} // namespace zorv::pilot
