#pragma once
// Readers shared by the agent's message and state records.
#include "../../persistence/entities/entity_map.h"

#include <QStringList>

namespace zorv::pilot::recordform {

// A text is ISO-8601 (one that does not parse throws MomentFormatError), an integer is
// local milliseconds since the epoch; anything else, none included, is now.
inline Moment parseDateTime(const Json *value, const char *record, const char *key) {
    if (value && value->is_string())
        return Moment::parse(value->get<QString>());
    if (value && value->is_number_integer())
        return mapform::localMilliseconds(value->get<std::int64_t>(), record, key);
    return Moment::now();
}

inline std::optional<Moment> optionalDateTime(const Json &map, const char *record, const char *key) {
    const Json *value = mapform::present(map, key);
    if (!value)
        return std::nullopt;
    return parseDateTime(value, record, key);
}

// A map under the key, or none; another kind throws.
inline std::optional<Json> optionalObject(const Json &map, const char *record, const char *key) {
    const Json *value = mapform::present(map, key);
    if (!value)
        return std::nullopt;
    if (!value->is_object())
        mapform::typeError(record, key, "a map");
    return *value;
}

// A list read as texts (non-texts skipped), or none when the key is not a list.
inline std::optional<QStringList> textList(const Json &map, const char *key) {
    const auto it = map.find(key);
    if (it == map.end() || !it->is_array())
        return std::nullopt;
    QStringList list;
    for (const Json &item : *it)
        if (item.is_string())
            list.append(item.get<QString>());
    return list;
}

inline Json textListValue(const QStringList &list) {
    Json array = Json::array();
    for (const QString &text : list)
        array.push_back(text);
    return array;
}

// The first `n` UTF-16 units of the text.
inline QString head(const QString &text, qsizetype n) { return text.left(n); }

} // namespace zorv::pilot::recordform
