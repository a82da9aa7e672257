#pragma once
// Symbols of Go sources: package, imports, types, vars and consts, functions and methods.
#include "symbol_parser.h"

namespace zorv::pilot {

class GoParser final : public SymbolParser {
public:
    using SymbolParser::SymbolParser;
    QList<CodeSymbol> parse(const std::optional<QString> &namePattern, const QString &symbolType) override;
};

} // namespace zorv::pilot
