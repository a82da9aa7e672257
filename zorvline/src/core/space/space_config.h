#pragma once
// One space: a folder with its own database and asset files.
#include "zorvline_shared/json.h"
#include "zorvline_shared/moment.h"

#include <QString>
#include <optional>
#include <stdexcept>

namespace zorv {

class SpaceConfigFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct SpaceConfig {
    std::optional<QString> uuid;
    std::optional<QString> name;
    std::optional<QString> storagePath;
    std::optional<QString> serverType;   // null for a local-only space
    std::optional<QString> serverConfig; // JSON text of the back end's settings
    std::optional<QString> keyConfig;    // JSON text of the encryption settings
    std::optional<Moment> createTime;    // local time

    // All seven keys in order, nulls included; createTime as ISO-8601 local time.
    Json toJson() const;
    // Each key as nullable text; another type throws SpaceConfigFormatError.
    static SpaceConfig fromJson(const Json &json);

    QString uuidText() const { return uuid.value_or(QString()); }
    QString storagePathText() const { return storagePath.value_or(QString()); }

    // Two configurations are the same space when their uuids are equal.
    friend bool operator==(const SpaceConfig &a, const SpaceConfig &b) { return a.uuid == b.uuid; }
};

} // namespace zorv
