#include "features/ai/service/functions/function_support.h"

#include "core/route/routes.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/log_util.h"

#include <cmath>

namespace zorv::fn {

namespace {
[[noreturn]] void wrongKind(const char *key, const char *expected) {
    throw FunctionArgumentError(std::string("参数 ") + key + " 应为" + expected);
}
} // namespace

Json prop(const char *type, const QString &description) {
    Json p = Json::object();
    p["type"] = type;
    p["description"] = description;
    return p;
}

Json arrayProp(const QString &description) {
    Json p = Json::object();
    p["type"] = "array";
    Json items = Json::object();
    items["type"] = "string";
    p["items"] = items;
    p["description"] = description;
    return p;
}

Json enumProp(std::initializer_list<const char *> values, const QString &description) {
    Json p = Json::object();
    p["type"] = "string";
    Json list = Json::array();
    for (const char *v : values)
        list.push_back(v);
    p["enum"] = list;
    p["description"] = description;
    return p;
}

Json schema(std::initializer_list<std::pair<const char *, Json>> properties,
            std::initializer_list<const char *> required) {
    Json s = Json::object();
    s["type"] = "object";
    Json props = Json::object();
    for (const auto &[name, p] : properties)
        props[name] = p;
    s["properties"] = props;
    if (required.size() > 0) {
        Json list = Json::array();
        for (const char *r : required)
            list.push_back(r);
        s["required"] = list;
    }
    return s;
}

bool given(const Json &args, const char *key) {
    return args.is_object() && args.contains(key) && !args.at(key).is_null();
}

std::optional<QString> text(const Json &args, const char *key) {
    if (!given(args, key))
        return std::nullopt;
    const Json &v = args.at(key);
    if (!v.is_string())
        wrongKind(key, "文本");
    return v.get<QString>();
}

std::optional<qint64> integer(const Json &args, const char *key) {
    if (!given(args, key))
        return std::nullopt;
    const Json &v = args.at(key);
    if (v.is_number_integer())
        return v.get<qint64>();
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9.0e15)
            return qint64(d);
    }
    wrongKind(key, "整数");
}

std::optional<bool> flag(const Json &args, const char *key) {
    if (!given(args, key))
        return std::nullopt;
    const Json &v = args.at(key);
    if (!v.is_boolean())
        wrongKind(key, "布尔值");
    return v.get<bool>();
}

std::optional<QStringList> textList(const Json &args, const char *key) {
    if (!given(args, key))
        return std::nullopt;
    const Json &v = args.at(key);
    if (!v.is_array())
        wrongKind(key, "列表");
    QStringList list;
    for (const Json &item : v) {
        if (!item.is_string())
            wrongKind(key, "文本列表");
        list.append(item.get<QString>());
    }
    return list;
}

std::optional<Json> object(const Json &args, const char *key) {
    if (!given(args, key))
        return std::nullopt;
    const Json &v = args.at(key);
    if (!v.is_object())
        wrongKind(key, "对象");
    return v;
}

Json orNull(const std::optional<QString> &value) { return value ? Json(*value) : Json(); }
Json orNull(const std::optional<qint64> &value) { return value ? Json(*value) : Json(); }
Json orNull(const std::optional<bool> &value) { return value ? Json(*value) : Json(); }

Json localTime(const std::optional<Moment> &moment) {
    if (!moment)
        return Json();
    return moment->toLocal().toIso8601String();
}

Json splitTags(const std::optional<QString> &tags, bool dropEmpty) {
    Json list = Json::array();
    if (!tags || tags->isEmpty())
        return list;
    for (const QString &piece : tags->split(u','))
        if (!dropEmpty || !piece.isEmpty())
            list.push_back(piece);
    return list;
}

QString cut(const QString &value, int count, const QString &mark) {
    if (value.size() <= count)
        return value;
    return value.left(count) + mark;
}

QString requiredText(const Json &args, const char *key) {
    const std::optional<QString> value = text(args, key);
    if (!value)
        throw FunctionArgumentError(std::string("缺少参数 ") + key);
    return *value;
}

QString errorText(std::exception_ptr error) { return describeException(error).text; }

QCoro::Task<FunctionResult> guard(QString functionName, QString prefix,
                                  std::function<QCoro::Task<FunctionResult>()> work, bool printFailure) {
    std::exception_ptr failure;
    try {
        auto running = work();
        FunctionResult result = co_await std::move(running);
        co_return result;
    } catch (...) {
        failure = std::current_exception();
    }
    const QString message = errorText(failure);
    LogUtil::print(printFailure ? prefix + message : message);
    co_return FunctionResult::failure(functionName, prefix + message);
}

QWidget *navigationContext() {
    try {
        return Routes::currentContext();
    } catch (...) {
        return nullptr;
    }
}

std::optional<QString> textOf(const Json &map, const char *key) {
    if (!map.is_object() || !map.contains(key) || !map.at(key).is_string())
        return std::nullopt;
    return map.at(key).get<QString>();
}

} // namespace zorv::fn
