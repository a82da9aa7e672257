#include "zorvline_shared/outside_json.h"

#include "zorvline_shared/json.h"

namespace zorv {
namespace {

using DomParser = nlohmann::detail::json_sax_dom_parser<Json>;

// The library's own tree builder with a depth count in front: stopping at the first level
// past the bound ends the parse there, before any deeper value is built.
class BoundedDomParser {
public:
    BoundedDomParser(Json &result, int maxDepth) : dom_(result, false), maxDepth_(maxDepth) {}

    bool null() { return dom_.null(); }
    bool boolean(bool value) { return dom_.boolean(value); }
    bool number_integer(Json::number_integer_t value) { return dom_.number_integer(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return dom_.number_unsigned(value); }
    bool number_float(Json::number_float_t value, const Json::string_t &text) { return dom_.number_float(value, text); }
    bool string(Json::string_t &value) { return dom_.string(value); }
    bool binary(Json::binary_t &value) { return dom_.binary(value); }
    bool key(Json::string_t &value) { return dom_.key(value); }
    bool start_object(std::size_t length) { return enter() && dom_.start_object(length); }
    bool start_array(std::size_t length) { return enter() && dom_.start_array(length); }
    bool end_object() { --depth_; return dom_.end_object(); }
    bool end_array() { --depth_; return dom_.end_array(); }

    bool parse_error(std::size_t position, const std::string &, const nlohmann::detail::exception &error) {
        syntaxError_ = true;
        errorOffset_ = position;
        message_ = error.what();
        return false;
    }

    bool tooDeep() const { return tooDeep_; }
    bool syntaxError() const { return syntaxError_; }
    std::size_t errorOffset() const { return errorOffset_; }
    const std::string &message() const { return message_; }
    void noteOffset(std::size_t offset) { errorOffset_ = offset; }

private:
    bool enter() {
        if (++depth_ > maxDepth_) {
            tooDeep_ = true;
            message_ = "JSON nests deeper than " + std::to_string(maxDepth_) + " levels";
            return false;
        }
        return true;
    }

    DomParser dom_;
    int maxDepth_;
    int depth_ = 0;
    bool tooDeep_ = false;
    bool syntaxError_ = false;
    std::size_t errorOffset_ = 0;
    std::string message_;
};

// Byte offset of the first bracket past the bound, for the error text.
std::size_t offsetPastDepth(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return i;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return text.size();
}

} // namespace

OutsideJsonError::OutsideJsonError(Kind kind, std::size_t byteOffset, const std::string &message)
    : std::runtime_error(message), kind_(kind), byteOffset_(byteOffset) {}

Json parseOutsideJson(std::string_view text, int maxDepth) {
    Json result;
    BoundedDomParser sax(result, maxDepth < 0 ? 0 : maxDepth);
    const bool ok = Json::sax_parse(text.begin(), text.end(), &sax, Json::input_format_t::json, true);
    if (ok && !sax.tooDeep() && !sax.syntaxError()) return result;
    // The partial tree is at most maxDepth deep, so dropping it here is safe.
    if (sax.tooDeep()) {
        const std::size_t offset = offsetPastDepth(text, maxDepth);
        throw OutsideJsonError(OutsideJsonError::Kind::TooDeep, offset,
                               sax.message() + " (at byte " + std::to_string(offset) + ")");
    }
    throw OutsideJsonError(OutsideJsonError::Kind::Syntax, sax.errorOffset(),
                           sax.message().empty() ? std::string("invalid JSON") : sax.message());
}

Json parseOutsideJson(const QByteArray &text, int maxDepth) {
    return parseOutsideJson(std::string_view(text.constData(), std::size_t(text.size())), maxDepth);
}

Json parseOutsideJson(const QString &text, int maxDepth) {
    return parseOutsideJson(text.toUtf8(), maxDepth);
}

std::optional<Json> tryParseOutsideJson(std::string_view text, std::string *error, int maxDepth) {
    try {
        return parseOutsideJson(text, maxDepth);
    } catch (const OutsideJsonError &e) {
        if (error) *error = e.what();
        return std::nullopt;
    }
}

std::optional<Json> tryParseOutsideJson(const QByteArray &text, std::string *error, int maxDepth) {
    return tryParseOutsideJson(std::string_view(text.constData(), std::size_t(text.size())), error, maxDepth);
}

} // namespace zorv
