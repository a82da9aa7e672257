#pragma once
// Symbols of Rust sources: uses, modules, types, impls, functions, macros and bindings.
#include "symbol_parser.h"

namespace zorv::pilot {

class RustParser final : public SymbolParser {
public:
    using SymbolParser::SymbolParser;
    QList<CodeSymbol> parse(const std::optional<QString> &namePattern, const QString &symbolType) override;
};

} // namespace zorv::pilot
