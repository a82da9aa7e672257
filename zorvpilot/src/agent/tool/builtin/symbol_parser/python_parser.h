#pragma once
// Symbols of Python sources: imports, classes, functions with their decorators, module constants.
#include "symbol_parser.h"

namespace zorv::pilot {

class PythonParser final : public SymbolParser {
public:
    using SymbolParser::SymbolParser;
    QList<CodeSymbol> parse(const std::optional<QString> &namePattern, const QString &symbolType) override;
};

} // namespace zorv::pilot
