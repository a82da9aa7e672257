#include "zorvline_shared/outside_json.h"

#include "zorvline_shared/json.h"

#include <simdjson.h>

#include <cmath>
#include <memory>
#include <unordered_map>
#include <vector>

namespace zorv {
namespace {

// Objects of more keys than this find a repeated key through a table instead of a scan, so
// one object of many keys costs linear time (the library's own builder scans for each key).
constexpr std::size_t kScannedKeys = 32;

// The members of an object being built: a repeated key keeps its first place and takes the
// last value, as the library's own builder gives it.
class ObjectSlots {
public:
    explicit ObjectSlots(Json &object) : items_(object.get_ref<Json::object_t &>()) {}

    Json &slot(const std::string &key) {
        if (table_.empty() && items_.size() >= kScannedKeys)
            for (std::size_t i = 0; i < items_.size(); ++i)
                table_.emplace(items_[i].first, i);
        if (table_.empty()) {
            for (auto &item : items_)
                if (item.first == key)
                    return item.second;
        } else if (const auto found = table_.find(key); found != table_.end()) {
            return items_[found->second].second;
        }
        items_.emplace_back(key, Json());
        if (!table_.empty())
            table_.emplace(key, items_.size() - 1);
        return items_.back().second;
    }

private:
    // The map's own vector: its operator[] takes keys.
    Json::object_t::Container &items_;
    std::unordered_map<std::string, std::size_t> table_;
};

// Builds the value from the parser's events, with a depth count in front: stopping at the
// first level past the bound ends the parse there, before any deeper value is built.
class BoundedBuilder {
public:
    BoundedBuilder(Json &result, int maxDepth) : root_(result), maxDepth_(maxDepth) {}

    bool null() { return put(Json(nullptr)); }
    bool boolean(bool value) { return put(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return put(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return put(Json(value)); }
    bool number_float(Json::number_float_t value, const Json::string_t &) { return put(Json(value)); }
    bool string(Json::string_t &value) { return put(Json(std::move(value))); }
    bool binary(Json::binary_t &value) { return put(Json::binary(std::move(value))); }
    bool key(Json::string_t &value) {
        open_.back().member = &open_.back().slots->slot(value);
        return true;
    }
    bool start_object(std::size_t) {
        if (!enter())
            return false;
        Json &object = place(Json::object());
        open_.push_back({&object, std::make_unique<ObjectSlots>(object), nullptr});
        return true;
    }
    bool start_array(std::size_t) {
        if (!enter())
            return false;
        open_.push_back({&place(Json::array()), nullptr, nullptr});
        return true;
    }
    bool end_object() { return leave(); }
    bool end_array() { return leave(); }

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

private:
    struct Open {
        Json *value;
        std::unique_ptr<ObjectSlots> slots; // objects only
        Json *member;                       // the slot of the key just read
    };

    bool enter() {
        if (int(open_.size()) >= maxDepth_) {
            tooDeep_ = true;
            message_ = "JSON nests deeper than " + std::to_string(maxDepth_) + " levels";
            return false;
        }
        return true;
    }
    bool leave() {
        open_.pop_back();
        return true;
    }
    // Only the innermost open container grows, and none open below it points into it.
    Json &place(Json value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return root_;
        }
        Open &top = open_.back();
        if (top.slots) {
            *top.member = std::move(value);
            return *top.member;
        }
        top.value->push_back(std::move(value));
        return top.value->back();
    }
    bool put(Json value) {
        place(std::move(value));
        return true;
    }

    Json &root_;
    int maxDepth_;
    std::vector<Open> open_;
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

// Long texts (LAN file ranges in Base64, records, block lines) are read with simdjson, whose
// string scanning is many times faster than the library's lexer; shorter ones are not worth
// its setup. The value built is the one the library's parser gives: numbers keep their kinds
// (non-negative integers unsigned), a repeated key keeps its first place and its last value.
// Whatever simdjson refuses, or might read differently ("-0"), goes through the library's
// parser, so that its errors and its answers stay the only ones.
constexpr std::size_t kSimdjsonFromBytes = 4096;
// A parser keeps the capacity of the longest text it read; after a longer one it starts over.
constexpr std::size_t kKeptParserBytes = std::size_t(1) << 20;

class SimdjsonBuilder {
public:
    explicit SimdjsonBuilder(int maxDepth) : maxDepth_(maxDepth) {}

    // False when the library's parser must decide.
    bool build(simdjson::dom::element element, Json &out, int depth) {
        switch (element.type()) {
        case simdjson::dom::element_type::OBJECT: {
            if (depth >= maxDepth_)
                return false;
            out = Json::object();
            simdjson::dom::object object;
            if (element.get_object().get(object) != simdjson::SUCCESS)
                return false;
            out.get_ref<Json::object_t &>().reserve(object.size());
            ObjectSlots slots(out);
            for (const simdjson::dom::key_value_pair field : object) {
                key_.assign(field.key.data(), field.key.size());
                if (!build(field.value, slots.slot(key_), depth + 1))
                    return false;
            }
            return true;
        }
        case simdjson::dom::element_type::ARRAY: {
            if (depth >= maxDepth_)
                return false;
            out = Json::array();
            simdjson::dom::array array;
            if (element.get_array().get(array) != simdjson::SUCCESS)
                return false;
            auto &items = out.get_ref<Json::array_t &>();
            items.reserve(array.size());
            for (const simdjson::dom::element item : array) {
                items.emplace_back();
                if (!build(item, items.back(), depth + 1))
                    return false;
            }
            return true;
        }
        case simdjson::dom::element_type::STRING: {
            std::string_view text;
            if (element.get_string().get(text) != simdjson::SUCCESS)
                return false;
            out = Json(std::string(text));
            return true;
        }
        case simdjson::dom::element_type::INT64: {
            std::int64_t value = 0;
            if (element.get_int64().get(value) != simdjson::SUCCESS)
                return false;
            if (value >= 0)
                out = Json(std::uint64_t(value));
            else
                out = Json(value);
            return true;
        }
        case simdjson::dom::element_type::UINT64: {
            std::uint64_t value = 0;
            if (element.get_uint64().get(value) != simdjson::SUCCESS)
                return false;
            out = Json(value);
            return true;
        }
        case simdjson::dom::element_type::DOUBLE: {
            double value = 0;
            if (element.get_double().get(value) != simdjson::SUCCESS)
                return false;
            if (value == 0 && std::signbit(value))
                return false; // "-0" is an integer to the library, "-0.0" a float
            out = Json(value);
            return true;
        }
        case simdjson::dom::element_type::BOOL: {
            bool value = false;
            if (element.get_bool().get(value) != simdjson::SUCCESS)
                return false;
            out = Json(value);
            return true;
        }
        case simdjson::dom::element_type::NULL_VALUE:
            out = Json(nullptr);
            return true;
        }
        return false;
    }

private:
    int maxDepth_;
    std::string key_;
};

// Whether the text may hold the integer "-0", which simdjson reads as 0 and the library as a
// signed integer: a "-0" after a bracket, a comma, a colon, a blank or the start, and not
// followed by a digit, a point or an exponent. Inside strings it only costs the slower parse.
bool mayHoldNegativeZero(std::string_view text) {
    for (std::size_t at = text.find('-'); at != std::string_view::npos; at = text.find('-', at + 1)) {
        if (at + 1 >= text.size() || text[at + 1] != '0')
            continue;
        const char before = at == 0 ? ' ' : text[at - 1];
        if (before != ' ' && before != '\t' && before != '\n' && before != '\r' && before != '[' && before != ',' &&
            before != ':')
            continue;
        const char after = at + 2 < text.size() ? text[at + 2] : ' ';
        if ((after >= '0' && after <= '9') || after == '.' || after == 'e' || after == 'E')
            continue;
        return true;
    }
    return false;
}

std::optional<Json> parseWithSimdjson(std::string_view text, int maxDepth) {
    if (mayHoldNegativeZero(text))
        return std::nullopt;
    thread_local std::unique_ptr<simdjson::dom::parser> kept;
    if (!kept)
        kept = std::make_unique<simdjson::dom::parser>();
    simdjson::dom::element root;
    if (kept->parse(text.data(), text.size()).get(root) != simdjson::SUCCESS) {
        if (text.size() > kKeptParserBytes)
            kept.reset();
        return std::nullopt;
    }
    Json result;
    const bool built = SimdjsonBuilder(maxDepth).build(root, result, 0);
    if (text.size() > kKeptParserBytes)
        kept.reset();
    if (!built)
        return std::nullopt;
    return result;
}

} // namespace

OutsideJsonError::OutsideJsonError(Kind kind, std::size_t byteOffset, const std::string &message)
    : std::runtime_error(message), kind_(kind), byteOffset_(byteOffset) {}

Json parseOutsideJson(std::string_view text, int maxDepth) {
    if (text.size() >= kSimdjsonFromBytes)
        if (std::optional<Json> fast = parseWithSimdjson(text, maxDepth < 0 ? 0 : maxDepth))
            return std::move(*fast);
    Json result;
    BoundedBuilder sax(result, maxDepth < 0 ? 0 : maxDepth);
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
