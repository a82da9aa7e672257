#pragma once
// Symbols of C and C++ sources: includes, macros, types, functions, methods, qualified variables.
#include "symbol_parser.h"

namespace zorv::pilot {

class CCppParser final : public SymbolParser {
public:
    using SymbolParser::SymbolParser;
    QList<CodeSymbol> parse(const std::optional<QString> &namePattern, const QString &symbolType) override;
};

} // namespace zorv::pilot
