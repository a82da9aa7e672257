#include "zorvpilot/agent/entity/agent_confirm_request.h"

namespace zorv::pilot {
namespace {

QString confirmText(const Json &map, const char *key) {
    return QString::fromStdString(map.at(key).get<std::string>());
}

std::optional<QString> confirmOptionalText(const Json &map, const char *key) {
    if (!map.contains(key) || map.at(key).is_null())
        return std::nullopt;
    return QString::fromStdString(map.at(key).get<std::string>());
}

} // namespace

Json ConfirmOption::toMap() const {
    Json map = Json::object();
    map["key"] = key;
    map["label"] = label;
    if (description)
        map["description"] = *description;
    return map;
}

ConfirmOption ConfirmOption::fromMap(const Json &map) {
    if (!map.is_object())
        throw Json::type_error::create(302, std::string("option must be a map, not ") + map.type_name(), &map);
    return ConfirmOption{confirmText(map, "key"), confirmText(map, "label"), confirmOptionalText(map, "description")};
}

Json AgentConfirmRequest::toMap() const {
    Json list = Json::array();
    for (const auto &option : options)
        list.push_back(option.toMap());
    Json map = Json::object();
    map["requestId"] = requestId;
    map["title"] = title;
    map["message"] = message;
    map["options"] = list;
    if (defaultOption)
        map["defaultOption"] = *defaultOption;
    if (data)
        map["data"] = *data;
    map["createTime"] = createTime.toLocal().toIso8601String();
    return map;
}

AgentConfirmRequest AgentConfirmRequest::fromMap(const Json &map) {
    AgentConfirmRequest request;
    request.requestId = confirmText(map, "requestId");
    request.title = confirmText(map, "title");
    request.message = confirmText(map, "message");
    for (const Json &option : map.at("options").get_ref<const Json::array_t &>())
        request.options.append(ConfirmOption::fromMap(option));
    request.defaultOption = confirmOptionalText(map, "defaultOption");
    if (map.contains("data") && !map.at("data").is_null()) {
        if (!map.at("data").is_object())
            throw Json::type_error::create(302, "\"data\" must be a map", &map);
        request.data = map.at("data");
    }
    if (const auto time = confirmOptionalText(map, "createTime"))
        request.createTime = Moment::parse(*time).toLocal();
    return request;
}

} // namespace zorv::pilot
