#pragma once
// A rough outline for languages without a scanner of their own: the line count,
// import-like lines and class and function keywords.
#include "symbol_parser.h"

namespace zorv::pilot {

class GenericParser final : public SymbolParser {
public:
    using SymbolParser::SymbolParser;
    QList<CodeSymbol> parse(const std::optional<QString> &namePattern, const QString &symbolType) override;
};

} // namespace zorv::pilot
