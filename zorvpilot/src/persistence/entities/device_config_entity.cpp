#include "zorvpilot/persistence/entities/device_config_entity.h"

#include "persistence/entities/entity_map.h"

namespace zorv::pilot {
namespace {

constexpr const char *kDeviceInfoRecord = "DeviceInfoConfig";

QString shownText(const std::optional<QString> &value) { return value ? *value : QStringLiteral("null"); }

std::optional<QString> metadataText(const Json &metadata, const char *key) {
    if (!metadata.is_object())
        return std::nullopt;
    const auto it = metadata.find(key);
    if (it == metadata.end() || it->is_null())
        return std::nullopt;
    return environmentValueText(*it);
}

} // namespace

QString environmentValueText(const Json &value) {
    if (value.is_string())
        return value.get<QString>();
    return QString::fromStdString(value.dump());
}

Json DeviceInfoConfig::toMap() const {
    Json map = Json::object();
    map["name"] = mapform::textValue(name);
    map["type"] = mapform::textValue(type);
    map["description"] = mapform::textValue(description);
    map["icon"] = mapform::textValue(icon);
    map["os"] = mapform::textValue(os);
    map["osVersion"] = mapform::textValue(osVersion);
    map["appVersion"] = mapform::textValue(appVersion);
    map["model"] = mapform::textValue(model);
    map["manufacturer"] = mapform::textValue(manufacturer);
    Json tagList = Json::array();
    for (const QString &tag : tags)
        tagList.push_back(tag);
    map["tags"] = std::move(tagList);
    map["metadata"] = metadata.is_object() ? metadata : Json::object();
    return map;
}

DeviceInfoConfig DeviceInfoConfig::fromMap(const Json &map) {
    mapform::requireObject(map, kDeviceInfoRecord);
    DeviceInfoConfig info;
    info.name = mapform::optionalText(map, kDeviceInfoRecord, "name");
    info.type = mapform::optionalText(map, kDeviceInfoRecord, "type");
    info.description = mapform::optionalText(map, kDeviceInfoRecord, "description");
    info.icon = mapform::optionalText(map, kDeviceInfoRecord, "icon");
    info.os = mapform::optionalText(map, kDeviceInfoRecord, "os");
    info.osVersion = mapform::optionalText(map, kDeviceInfoRecord, "osVersion");
    info.appVersion = mapform::optionalText(map, kDeviceInfoRecord, "appVersion");
    info.model = mapform::optionalText(map, kDeviceInfoRecord, "model");
    info.manufacturer = mapform::optionalText(map, kDeviceInfoRecord, "manufacturer");
    if (const Json *tags = mapform::present(map, "tags")) {
        if (!tags->is_array())
            mapform::typeError(kDeviceInfoRecord, "tags", "a list of texts");
        for (const Json &tag : *tags) {
            if (!tag.is_string())
                mapform::typeError(kDeviceInfoRecord, "tags", "a list of texts");
            info.tags.append(tag.get<QString>());
        }
    }
    if (const Json *metadata = mapform::present(map, "metadata")) {
        if (!metadata->is_object())
            mapform::typeError(kDeviceInfoRecord, "metadata", "an object");
        info.metadata = *metadata;
    }
    return info;
}

QString DeviceInfoConfig::toString() const {
    return QStringLiteral("DeviceInfoConfig(name: ") + shownText(name) + QStringLiteral(", type: ") + shownText(type) +
           QStringLiteral(", description: ") + shownText(description) + u')';
}

std::optional<QString> DeviceConfigEntity::environmentVariable(const QString &name) const {
    for (const auto &[key, value] : environmentVariables)
        if (key == name)
            return value;
    return std::nullopt;
}

Json DeviceConfigEntity::toMap() const {
    Json map = Json::object();
    map["deviceId"] = deviceId;
    map["deviceInfo"] = deviceInfo.toMap();
    Json variables = Json::object();
    for (const auto &[key, value] : environmentVariables)
        variables[key.toStdString()] = value;
    map["environmentVariables"] = std::move(variables);
    map["createTime"] = mapform::milliseconds(createTime);
    map["updateTime"] = mapform::milliseconds(updateTime);
    return map;
}

DeviceConfigEntity DeviceConfigEntity::fromMap(const Json &map) {
    constexpr const char *kRecord = "DeviceConfigEntity";
    mapform::requireObject(map, kRecord);
    DeviceConfigEntity entity;
    entity.deviceId = mapform::requiredText(map, kRecord, "deviceId");
    if (const Json *info = mapform::present(map, "deviceInfo"))
        entity.deviceInfo = DeviceInfoConfig::fromMap(*info);
    if (const Json *variables = mapform::present(map, "environmentVariables")) {
        if (!variables->is_object())
            mapform::typeError(kRecord, "environmentVariables", "an object");
        for (const auto &[key, value] : variables->items())
            entity.environmentVariables.emplace_back(QString::fromStdString(key), environmentValueText(value));
    }
    const auto createTime = mapform::optionalMilliseconds(map, kRecord, "createTime");
    const auto updateTime = mapform::optionalMilliseconds(map, kRecord, "updateTime");
    if (!createTime || !updateTime)
        mapform::typeError(kRecord, createTime ? "updateTime" : "createTime", "integer milliseconds");
    entity.createTime = *createTime;
    entity.updateTime = *updateTime;
    return entity;
}

DeviceConfigEntity DeviceConfigEntity::copyWith(std::optional<DeviceInfoConfig> info,
                                                std::optional<Moment> time) const {
    DeviceConfigEntity copy = *this;
    if (info)
        copy.deviceInfo = std::move(*info);
    if (time)
        copy.updateTime = *time;
    return copy;
}

QString DeviceConfigEntity::toString() const {
    QStringList pairs;
    for (const auto &[key, value] : environmentVariables)
        pairs.append(key + QStringLiteral(": ") + value);
    return QStringLiteral("DeviceConfigEntity(deviceId: ") + deviceId + QStringLiteral(", deviceInfo: ") +
           deviceInfo.toString() + QStringLiteral(", environmentVariables: {") + pairs.join(QStringLiteral(", ")) +
           QStringLiteral("})");
}

QString DeviceConfigEntity::hubHost() const {
    if (auto host = metadataText(deviceInfo.metadata, "host"))
        return *host;
    return environmentVariable(QStringLiteral("LAN_HOST")).value_or(QString());
}

std::optional<int> DeviceConfigEntity::hubPort() const {
    const auto text = metadataText(deviceInfo.metadata, "port");
    if (!text)
        return std::nullopt;
    bool ok = false;
    const int port = text->trimmed().toInt(&ok);
    return ok ? std::optional<int>(port) : std::nullopt;
}

std::optional<QString> DeviceConfigEntity::hubTopic() const {
    if (auto topic = metadataText(deviceInfo.metadata, "topic"))
        return topic;
    return environmentVariable(QStringLiteral("LAN_TOPIC"));
}

} // namespace zorv::pilot
