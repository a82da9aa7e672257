#pragma once
// A device's description of itself (announced to its peers) and its environment
// variables: one row of device_configs.
#include "zorvline_shared/json.h"
#include "zorvline_shared/moment.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace zorv::pilot {

struct DeviceInfoConfig {
    std::optional<QString> name;
    std::optional<QString> type;
    std::optional<QString> description;
    std::optional<QString> icon;
    std::optional<QString> os;
    std::optional<QString> osVersion;
    std::optional<QString> appVersion;
    std::optional<QString> model;
    std::optional<QString> manufacturer;
    QStringList tags;
    Json metadata = Json::object(); // "host", "port", "topic" of the LAN hub among others

    // The nine texts (null when absent), tags and metadata.
    Json toMap() const;
    // A present text member must be a text; std::invalid_argument otherwise.
    static DeviceInfoConfig fromMap(const Json &map);
    QString toString() const;

    friend bool operator==(const DeviceInfoConfig &, const DeviceInfoConfig &) = default;
};

// Texts by name, in the order they were read.
using EnvironmentVariables = std::vector<std::pair<QString, QString>>;

struct DeviceConfigEntity {
    QString deviceId;
    DeviceInfoConfig deviceInfo;
    EnvironmentVariables environmentVariables;
    Moment createTime;
    Moment updateTime;

    std::optional<QString> environmentVariable(const QString &name) const;

    // deviceId, deviceInfo, environmentVariables, createTime, updateTime (milliseconds).
    Json toMap() const;
    static DeviceConfigEntity fromMap(const Json &map);
    // A new description and update time; the rest is copied.
    DeviceConfigEntity copyWith(std::optional<DeviceInfoConfig> deviceInfo, std::optional<Moment> updateTime) const;
    QString toString() const;

    // Where the device client takes the LAN hub from when its own configuration leaves it open.
    QString hubHost() const;                          // metadata "host", else LAN_HOST, else ""
    std::optional<int> hubPort() const;                // metadata "port" when it parses as an integer
    std::optional<QString> hubTopic() const;           // metadata "topic", else LAN_TOPIC

    friend bool operator==(const DeviceConfigEntity &, const DeviceConfigEntity &) = default;
};

// The text form of a JSON value as a stored environment variable holds it.
QString environmentValueText(const Json &value);

} // namespace zorv::pilot
