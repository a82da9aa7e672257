#pragma once
// Symbols of Java sources: package, imports, types, members with their access.
#include "symbol_parser.h"

namespace zorv::pilot {

class JavaParser final : public SymbolParser {
public:
    using SymbolParser::SymbolParser;
    QList<CodeSymbol> parse(const std::optional<QString> &namePattern, const QString &symbolType) override;
};

} // namespace zorv::pilot
