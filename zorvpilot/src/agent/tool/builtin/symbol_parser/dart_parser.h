#pragma once
// Symbols of Dart sources: directives, top-level types, members and variables.
#include "symbol_parser.h"

namespace zorv::pilot {

class DartParser final : public SymbolParser {
public:
    using SymbolParser::SymbolParser;
    QList<CodeSymbol> parse(const std::optional<QString> &namePattern, const QString &symbolType) override;
};

} // namespace zorv::pilot
