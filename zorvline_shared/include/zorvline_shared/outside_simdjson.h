#pragma once
// simdjson's DOM parser for outside documents that are read without the JSON type (stored
// notes and boards, streamed replies), bounded in depth as parseOutsideJson is. Only files
// of packages that link simdjson include this header.
#include "zorvline_shared/outside_json.h"

#include <simdjson.h>

#include <cstddef>
#include <string_view>

namespace zorv {

class OutsideJsonParser {
public:
    // A document nesting deeper than maxDepth fails with simdjson::DEPTH_ERROR.
    explicit OutsideJsonParser(std::size_t maxDepth = kOutsideJsonMaxDepth)
        // Allocated small at once to carry the depth; parsing grows the capacity as needed
        // and keeps the depth. simdjson counts the document itself as one level.
        : _allocated(_parser.allocate(simdjson::dom::MINIMAL_DOCUMENT_CAPACITY, maxDepth + 1)) {}

    // As simdjson's parse of a copy of the text with its padding; the element lives until
    // the next parse or the parser's end.
    simdjson::simdjson_result<simdjson::dom::element> parse(const char *text, std::size_t size) {
        if (_allocated != simdjson::SUCCESS)
            return _allocated;
        return _parser.parse(text, size);
    }
    simdjson::simdjson_result<simdjson::dom::element> parse(std::string_view text) {
        return parse(text.data(), text.size());
    }

private:
    simdjson::dom::parser _parser;
    simdjson::error_code _allocated;
};

} // namespace zorv
