/*
 * Converts a chat session and its per-device settings to and from JSON, and looks up or changes
 * the entry of one device. The session holds config as a sequence of device id and entry pairs,
 * while the JSON form is an object keyed by device id, with configMap and configFromMap
 * translating between them. getOrCreateConfig and setConfig search before they append, which keeps
 * one entry per device. Both change the session in place, whereas the copyWith methods return a
 * changed copy.
 */
#include "zorvpilot/persistence/entities/ai_employee_session_entity.h"

#include "persistence/entities/entity_map.h"

namespace zorv::pilot {

Json DeviceSessionConfig::toMap() const {
    Json map = Json::object();
    map["projectUuid"] = mapform::textValue(projectUuid);
    map["providerConfig"] = mapform::textValue(providerConfig);
    map["systemPromptOverride"] = mapform::textValue(systemPromptOverride);
    map["contextData"] = mapform::textValue(contextData);
    map["totalInputTokens"] = totalInputTokens;
    map["totalOutputTokens"] = totalOutputTokens;
    map["totalMessageCount"] = totalMessageCount;
    map["updateTime"] = mapform::milliseconds(updateTime);
    return map;
}

// No member is required: an empty object gives an entry without texts, with zero counters and the
// epoch as its time.
DeviceSessionConfig DeviceSessionConfig::fromMap(const Json &map) {
    constexpr const char *kRecord = "DeviceSessionConfig";
    mapform::requireObject(map, kRecord);
    DeviceSessionConfig entry;
    entry.projectUuid = mapform::optionalText(map, kRecord, "projectUuid");
    entry.providerConfig = mapform::optionalText(map, kRecord, "providerConfig");
    entry.systemPromptOverride = mapform::optionalText(map, kRecord, "systemPromptOverride");
    entry.contextData = mapform::optionalText(map, kRecord, "contextData");
    entry.totalInputTokens = mapform::integerOr(map, kRecord, "totalInputTokens", 0);
    entry.totalOutputTokens = mapform::integerOr(map, kRecord, "totalOutputTokens", 0);
    entry.totalMessageCount = mapform::integerOr(map, kRecord, "totalMessageCount", 0);
    entry.updateTime = mapform::millisecondsOrEpoch(map, kRecord, "updateTime");
    return entry;
}

// None keeps the current value, so neither text can be cleared this way. The project, context data
// and the three counters are always carried over.
DeviceSessionConfig DeviceSessionConfig::copyWith(std::optional<QString> newProviderConfig,
                                                  std::optional<QString> newSystemPromptOverride,
                                                  std::optional<Moment> newUpdateTime) const {
    DeviceSessionConfig copy = *this;
    if (newProviderConfig)
        copy.providerConfig = std::move(newProviderConfig);
    if (newSystemPromptOverride)
        copy.systemPromptOverride = std::move(newSystemPromptOverride);
    if (newUpdateTime)
        copy.updateTime = *newUpdateTime;
    return copy;
}

Json AiEmployeeSessionEntity::configMap() const {
    Json map = Json::object();
    // Were a device listed twice, the later entry would overwrite the earlier one here, since
    // object members are unique.
    for (const auto &[device, entry] : config)
        map[device.toStdString()] = entry.toMap();
    return map;
}

DeviceSessionConfigs AiEmployeeSessionEntity::configFromMap(const Json &map) {
    if (!map.is_object())
        mapform::typeError("AiEmployeeSessionEntity", "config", "an object of objects");
    DeviceSessionConfigs entries;
    for (const auto &[device, entry] : map.items()) {
        // Checked here although DeviceSessionConfig::fromMap checks too, so that the error names
        // the session's config member and not the inner record.
        if (!entry.is_object())
            mapform::typeError("AiEmployeeSessionEntity", "config", "an object of objects");
        entries.emplace_back(QString::fromStdString(device), DeviceSessionConfig::fromMap(entry));
    }
    return entries;
}

Json AiEmployeeSessionEntity::toMap() const {
    Json map = Json::object();
    map["employeeId"] = employeeId;
    map["config"] = configMap();
    map["title"] = title;
    map["isArchived"] = isArchived;
    map["isPinned"] = isPinned;
    map["deleted"] = deleted;
    map["deleteTime"] = mapform::millisecondsValue(deleteTime);
    map["createTime"] = mapform::milliseconds(createTime);
    map["updateTime"] = mapform::milliseconds(updateTime);
    return map;
}

AiEmployeeSessionEntity AiEmployeeSessionEntity::fromMap(const Json &map) {
    constexpr const char *kRecord = "AiEmployeeSessionEntity";
    mapform::requireObject(map, kRecord);
    AiEmployeeSessionEntity session;
    session.employeeId = mapform::requiredText(map, kRecord, "employeeId");
    // Without a config member the session simply starts with no device entries; one that is there
    // must have the right shape.
    if (const Json *config = mapform::present(map, "config"))
        session.config = configFromMap(*config);
    session.title = mapform::textOr(map, kRecord, "title", QStringLiteral("新对话"));
    session.isArchived = mapform::integerOr(map, kRecord, "isArchived", 0);
    session.isPinned = mapform::integerOr(map, kRecord, "isPinned", 0);
    session.deleted = mapform::integerOr(map, kRecord, "deleted", 0);
    session.deleteTime = mapform::optionalMilliseconds(map, kRecord, "deleteTime");
    session.createTime = mapform::millisecondsOrEpoch(map, kRecord, "createTime");
    session.updateTime = mapform::millisecondsOrEpoch(map, kRecord, "updateTime");
    return session;
}

// The employee id, the device entries, isArchived and createTime stay as they are. updateTime
// changes only when given, which matters because isEffectivelyDeleted compares it with deleteTime.
AiEmployeeSessionEntity AiEmployeeSessionEntity::copyWith(const AiEmployeeSessionChanges &changes) const {
    AiEmployeeSessionEntity copy = *this;
    if (changes.title)
        copy.title = *changes.title;
    if (changes.isPinned)
        copy.isPinned = *changes.isPinned;
    if (changes.deleted)
        copy.deleted = *changes.deleted;
    if (changes.updateTime)
        copy.updateTime = *changes.updateTime;
    // Clearable, so that restoring a session can take its deletion time away again.
    applyClearable(copy.deleteTime, changes.deleteTime);
    return copy;
}

// A change later than the deletion revives the session even while its flag is still 1. With
// deleteTime 1000, an updateTime of 1000 still counts as deleted and 1001 does not. Without a
// deleteTime the flag alone decides.
bool AiEmployeeSessionEntity::isEffectivelyDeleted() const {
    return deleted == 1 && (!deleteTime || !(updateTime > *deleteTime));
}

// Gives null for a device without an entry and, unlike getOrCreateConfig, adds nothing. The
// pointer leads into config, so it must not outlive the session or be kept across a change of the
// list.
const DeviceSessionConfig *AiEmployeeSessionEntity::configFor(const QString &deviceId) const {
    for (const auto &[device, entry] : config)
        if (device == deviceId)
            return &entry;
    return nullptr;
}

// The reference is to the stored entry, so writing through it edits the session. Do not hold it
// while other entries are added, as growth may move the elements.
DeviceSessionConfig &AiEmployeeSessionEntity::getOrCreateConfig(const QString &deviceId) {
    for (auto &[device, entry] : config)
        if (device == deviceId)
            return entry;
    DeviceSessionConfig entry;
    // Only the new entry is stamped; the session's own updateTime is left to the caller.
    entry.updateTime = Moment::now();
    config.emplace_back(deviceId, entry);
    return config.back().second;
}

// Replaces the device's entry as a whole, counters and time included, and keeps its place in the
// list; an unknown device is appended.
void AiEmployeeSessionEntity::setConfig(const QString &deviceId, DeviceSessionConfig entry) {
    for (auto &[device, existing] : config) {
        if (device == deviceId) {
            existing = std::move(entry);
            return;
        }
    }
    config.emplace_back(deviceId, std::move(entry));
}

// Lists device ids without their entries, which keeps provider configurations and prompts out of
// the text.
QString AiEmployeeSessionEntity::toString() const {
    QStringList devices;
    for (const auto &[device, entry] : config)
        devices.append(device);
    return QStringLiteral("AiEmployeeSessionEntity(employeeId: ") + employeeId + QStringLiteral(", title: ") + title +
           QStringLiteral(", configDevices: [") + devices.join(QStringLiteral(", ")) + QStringLiteral("])");
}

} // namespace zorv::pilot
