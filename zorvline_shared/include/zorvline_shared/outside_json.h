#pragma once
// The one way JSON from outside this process enters: sync rows and messages, block lines,
// archives, LLM and MCP bodies and streams, LAN messages, imported and synced documents.
// Nesting is bounded while parsing, so no later copy, dump or walk of the value can run
// out of stack on hostile input.
#include "zorvline_shared/json_fwd.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zorv {

// Deepest nesting of arrays and objects accepted; also the max depth of simdjson parsers
// reading outside documents.
inline constexpr int kOutsideJsonMaxDepth = 512;

class OutsideJsonError : public std::runtime_error {
public:
    enum class Kind { Syntax, TooDeep };
    OutsideJsonError(Kind kind, std::size_t byteOffset, const std::string &message);
    Kind kind() const { return kind_; }
    std::size_t byteOffset() const { return byteOffset_; }

private:
    Kind kind_;
    std::size_t byteOffset_;
};

// Parses outside JSON text; throws OutsideJsonError on bad syntax or nesting deeper than maxDepth.
Json parseOutsideJson(std::string_view text, int maxDepth = kOutsideJsonMaxDepth);
Json parseOutsideJson(const QByteArray &text, int maxDepth = kOutsideJsonMaxDepth);
Json parseOutsideJson(const QString &text, int maxDepth = kOutsideJsonMaxDepth);

// As parseOutsideJson, but answers nothing (and the reason in error) instead of throwing.
std::optional<Json> tryParseOutsideJson(std::string_view text, std::string *error = nullptr,
                                        int maxDepth = kOutsideJsonMaxDepth);
std::optional<Json> tryParseOutsideJson(const QByteArray &text, std::string *error = nullptr,
                                        int maxDepth = kOutsideJsonMaxDepth);

} // namespace zorv
