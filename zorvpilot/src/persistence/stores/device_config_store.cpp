/*
 * Loads and saves per-device settings as rows of device_configs, with device info and environment
 * variables held as JSON text. find turns a row into an entity, and save writes a whole entity
 * back; getOrCreate and updateDeviceInfo are built on those two. find and save each ask the
 * manager for the database when they run.
 */
#include "zorvpilot/persistence/stores/device_config_store.h"

#include "persistence/stores/store_access.h"
#include "zorvline_shared/outside_json.h"

#include <stdexcept>

namespace zorv::pilot {
namespace {

// Rejects text that is not JSON or whose top level is not an object, such as [1], and names the
// column in the error. The exception passes through find, so getOrCreate fails on a malformed row
// rather than replacing it with a fresh one.
Json deviceConfigObject(const QString &text, const char *column) {
    Json decoded;
    try {
        decoded = parseOutsideJson(text);
    } catch (const OutsideJsonError &error) {
        throw std::invalid_argument(std::string("DeviceConfigStore: ") + column + " is not JSON: " + error.what());
    }
    if (!decoded.is_object())
        throw std::invalid_argument(std::string("DeviceConfigStore: ") + column + " is not a JSON object");
    return decoded;
}

DeviceConfigEntity deviceConfigFromRow(const SqlRow &row) {
    DeviceConfigEntity entity;
    entity.deviceId = row.value(QStringLiteral("device_id")).toText();
    const QString info = row.value(QStringLiteral("device_info")).toText();
    if (!info.isEmpty())
        entity.deviceInfo = DeviceInfoConfig::fromMap(deviceConfigObject(info, "device_info"));
    const QString variables = row.value(QStringLiteral("env_vars")).toText();
    if (!variables.isEmpty()) {
        const Json decoded = deviceConfigObject(variables, "env_vars");
        for (const auto &[key, value] : decoded.items())
            entity.environmentVariables.emplace_back(QString::fromStdString(key), environmentValueText(value));
    }
    entity.createTime = Moment::fromMillisecondsSinceEpoch(row.value(QStringLiteral("create_time")).toInt(0));
    entity.updateTime = Moment::fromMillisecondsSinceEpoch(row.value(QStringLiteral("update_time")).toInt(0));
    return entity;
}

} // namespace

DeviceConfigStore::DeviceConfigStore(DatabaseManager &databaseManager) : _databaseManager(databaseManager) {}

std::shared_ptr<SqliteDatabase> DeviceConfigStore::db() const {
    return storeDatabase(_databaseManager, "DeviceConfigStore");
}

QCoro::Task<std::optional<DeviceConfigEntity>> DeviceConfigStore::find(QString deviceId) {
    // The local shared_ptr keeps the database object alive while the query is suspended.
    auto database = db();
    const SqlRows rows =
        co_await database->query(QStringLiteral("SELECT * FROM device_configs WHERE device_id = ?"), sqlArgs(deviceId));
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return deviceConfigFromRow(rows.first());
}

QCoro::Task<DeviceConfigEntity> DeviceConfigStore::getOrCreate(QString deviceId) {
    std::optional<DeviceConfigEntity> existing = co_await find(deviceId);
    if (existing)
        co_return *existing;
    DeviceConfigEntity created;
    created.deviceId = deviceId;
    created.createTime = Moment::now();
    // Copied rather than read from the clock again, so a new row's two times are equal.
    created.updateTime = created.createTime;
    co_await save(created);
    co_return created;
}

QCoro::Task<> DeviceConfigStore::save(DeviceConfigEntity entity) {
    auto database = db();
    const Json map = entity.toMap();
    // REPLACE deletes a row that conflicts on a unique key and inserts this one, so nothing of the
    // old row is merged in: create_time survives an update only if the entity carries it.
    co_await database->execute(
        QStringLiteral("INSERT OR REPLACE INTO device_configs (device_id, device_info, env_vars, create_time, "
                       "update_time) VALUES (?, ?, ?, ?, ?)"),
        sqlArgs(entity.deviceId, QString::fromStdString(map.at("deviceInfo").dump()),
                QString::fromStdString(map.at("environmentVariables").dump()), millisecondsOf(entity.createTime),
                millisecondsOf(entity.updateTime)));
}

QCoro::Task<> DeviceConfigStore::updateDeviceInfo(QString deviceId, DeviceInfoConfig info) {
    std::optional<DeviceConfigEntity> existing = co_await find(deviceId);
    // An unknown device is written twice: getOrCreate stores a default row, then the save below
    // writes the new info. getOrCreate returns an entity or throws, so existing can be
    // dereferenced afterwards.
    if (!existing)
        existing = co_await getOrCreate(deviceId);
    co_await save(existing->copyWith(std::move(info), Moment::now()));
}

} // namespace zorv::pilot
