/*
 * Turns element JSON text into values and back, reporting bad input as ElementJsonError. The
 * nesting check works on the raw text and can run before any parser, while decodeElementJson
 * relies on the limit it passes to parseOutsideJson. On the way out, elements append themselves to
 * one shared string.
 */
#include "zorv_editor/entity/block_json.h"

#include "commons/entity/element_json_read.h"
#include "zorvline_shared/outside_json.h"

namespace zorv::editor {

namespace detail {

namespace {
[[noreturn]] void throwTooDeep(int maxDepth) {
    throw ElementJsonError(ElementJsonError::Kind::tooDeep,
                           "Source is nested more than " + std::to_string(maxDepth) + " levels deep.");
}
} // namespace

// Refuses text whose arrays and objects nest deeper than the limit, before the JSON
// library (whose copies, comparisons and writes recurse) and the element readers see it.
void checkElementJsonNesting(std::string_view text, int maxDepth) {
    // Counts brackets without checking the syntax, which is left to the parser. Going byte by byte
    // is enough, since no byte of a multi-byte UTF-8 character equals a quote, backslash or
    // bracket.
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        // Brackets inside strings do not count, and the byte after a backslash is skipped so that
        // an escaped quote does not end the string.
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            // With a limit of 2, "[[1]]" passes and the third "[" of "[[[" throws.
            if (++depth > maxDepth)
                throwTooDeep(maxDepth);
            break;
        case ']':
        case '}':
            --depth;
            break;
        default:
            break;
        }
    }
}

} // namespace detail

Json decodeElementJson(std::string_view utf8) {
    try {
        return parseOutsideJson(utf8, kMaxElementJsonNesting);
    } catch (const OutsideJsonError &e) {
        if (e.kind() == OutsideJsonError::Kind::TooDeep)
            detail::throwTooDeep(kMaxElementJsonNesting);
        throw ElementJsonError(ElementJsonError::Kind::invalidJson, std::string("Source is not valid JSON: ") + e.what());
    }
}

// Writes compact text with non-ASCII characters kept as they are. Invalid UTF-8 is replaced
// instead of making dump throw.
std::string dumpElementJson(const Json &value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string elementsToJson(const ElementList &elements) {
    std::string out = "[";
    bool first = true;
    for (const auto &element : elements) {
        if (!element)
            continue;
        // The flag, not the index, places the comma, so an element, a null and another element
        // give two entries and one comma. An empty list gives "[]".
        if (!first)
            out += ',';
        first = false;
        element->appendJson(out);
    }
    out += ']';
    return out;
}

} // namespace zorv::editor
