#pragma once
// Reading the JSON of one streamed line or event. A long reply is tens of thousands of small
// JSON objects, so they are parsed with simdjson (several times faster than the general
// JSON type) and only the fields a decoder needs are taken out.
#include "zorvpilot/llm/llm_error.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/outside_json.h"
#include "zorvline_shared/outside_simdjson.h"

#include <QByteArrayView>
#include <QString>

#include <optional>
#include <string_view>

namespace zorv::pilot::jsonline {

using Element = simdjson::dom::element;

class Parser {
public:
    // The line's JSON, valid until the next parse; a provider error when it is not JSON.
    Element parse(QByteArrayView text) {
        Element element;
        if (_parser.parse(text.data(), size_t(text.size())).get(element) != simdjson::SUCCESS) {
            const QString shown = QString::fromUtf8(text.first(std::min<qsizetype>(text.size(), 200)));
            throw LlmError::provider(QStringLiteral("malformed line in the streamed reply: ") + shown);
        }
        return element;
    }

private:
    // Nesting is bounded as for every outside document; deeper lines fail to parse.
    OutsideJsonParser _parser;
};

// The member `key` of an object when it is there and not null.
inline std::optional<Element> member(Element object, std::string_view key) {
    Element value;
    if (!object.is_object() || object.at_key(key).get(value) != simdjson::SUCCESS || value.is_null())
        return std::nullopt;
    return value;
}

inline QString toText(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// The string member `key`, or the empty text.
inline QString string(Element object, std::string_view key) {
    std::string_view text;
    if (auto value = member(object, key); value && value->get(text) == simdjson::SUCCESS)
        return toText(text);
    return {};
}

inline std::optional<qint64> count(Element object, std::string_view key) {
    if (auto value = member(object, key)) {
        int64_t n = 0;
        if (value->get(n) == simdjson::SUCCESS)
            return n;
        double d = 0;
        if (value->get(d) == simdjson::SUCCESS)
            return qint64(d);
    }
    return std::nullopt;
}

inline bool isTrue(Element object, std::string_view key) {
    bool flag = false;
    auto value = member(object, key);
    return value && value->get(flag) == simdjson::SUCCESS && flag;
}

// The first element of an array member, when there is one.
inline std::optional<Element> first(Element object, std::string_view key) {
    auto list = member(object, key);
    simdjson::dom::array array;
    if (!list || list->get(array) != simdjson::SUCCESS || array.size() == 0)
        return std::nullopt;
    return array.at(0).value_unsafe();
}

// Compact JSON text of an element.
inline QString dump(Element element) { return toText(simdjson::minify(element)); }

inline Json toJson(Element element) { return tryParseOutsideJson(simdjson::minify(element)).value_or(Json()); }

} // namespace zorv::pilot::jsonline
