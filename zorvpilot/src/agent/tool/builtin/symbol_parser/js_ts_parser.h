#pragma once
// Symbols of JavaScript and TypeScript sources declared in the first column.
#include "symbol_parser.h"

namespace zorv::pilot {

class JsTsParser final : public SymbolParser {
public:
    JsTsParser(QString content, QStringList lines, bool isTypeScript)
        : SymbolParser(std::move(content), std::move(lines)), _isTypeScript(isTypeScript) {}
    QList<CodeSymbol> parse(const std::optional<QString> &namePattern, const QString &symbolType) override;

private:
    bool _isTypeScript;
};

} // namespace zorv::pilot
