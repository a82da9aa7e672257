#pragma once
// Reading a tool call's arguments and writing a tool's input schema. An argument that
// is absent or null takes the fallback; one of the wrong kind fails with a type error,
// which the tool-calling loop turns into an error result.
#include "zorvline_shared/json.h"

#include <QString>

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <optional>
#include <string>

namespace zorv::pilot::tool_args {

inline bool present(const Json &arguments, const char *key) {
    return arguments.is_object() && arguments.contains(key) && !arguments.at(key).is_null();
}

inline QString text(const Json &arguments, const char *key) {
    if (!present(arguments, key))
        return {};
    return QString::fromStdString(arguments.at(key).get<std::string>());
}

inline bool flag(const Json &arguments, const char *key, bool fallback) {
    if (!present(arguments, key))
        return fallback;
    return arguments.at(key).get<bool>();
}

inline std::optional<std::int64_t> integer(const Json &arguments, const char *key) {
    if (!present(arguments, key))
        return std::nullopt;
    const Json &value = arguments.at(key);
    if (!value.is_number_integer())
        throw Json::type_error::create(302, std::string("\"") + key + "\" must be an integer", &value);
    return value.get<std::int64_t>();
}

// The text of a failure caught with catch (...).
inline QString exceptionText(std::exception_ptr error) {
    try {
        std::rethrow_exception(std::move(error));
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

inline Json property(const char *type, const char *description) {
    Json entry = Json::object();
    entry["type"] = type;
    entry["description"] = description;
    return entry;
}

inline Json enumProperty(const char *description, std::initializer_list<const char *> values) {
    Json entry = property("string", description);
    entry["enum"] = Json::array();
    for (const char *value : values)
        entry["enum"].push_back(value);
    return entry;
}

inline Json schema(Json properties, std::initializer_list<const char *> required) {
    Json out = Json::object();
    out["type"] = "object";
    out["properties"] = std::move(properties);
    out["required"] = Json::array();
    for (const char *key : required)
        out["required"].push_back(key);
    return out;
}

} // namespace zorv::pilot::tool_args
