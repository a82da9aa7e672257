/*
 * Checks how a device's configuration row is made, changed and read, and how the entity turns into
 * its map and text forms. The fixture tests go through a store on device A's database and compare
 * with what a separate read returns, so a value that never reached the table shows up. Damaged or
 * sparse cells are put in with raw SQL and read through the store. The last test works on the
 * entity alone and needs no database.
 */
#include "persistence/agent_store_fixture.h"
#include "zorvpilot/persistence/stores/device_config_store.h"

using namespace zorv;
using namespace zorv::pilot;
using namespace zorv::pilot::fakes;

namespace {
class DeviceConfigStoreTest : public TwoDeviceStoreTest {
protected:
    // A new store at each call: whatever one call leaves for the next has to be in the database.
    DeviceConfigStore configs() { return DeviceConfigStore(deviceA()); }
};
} // namespace

TEST_F(DeviceConfigStoreTest, GetOrCreateMakesAnEmptyRowOnce) {
    const DeviceConfigEntity created = test::run(configs().getOrCreate(idA()));
    // The tool prints the columns joined by a bar, and the one-element list also shows that there
    // is a single row. Unset members are stored as JSON null, not left out.
    EXPECT_EQ(sqliteTool(pathA(), QStringLiteral("SELECT device_info, env_vars FROM device_configs")),
              QStringList{QStringLiteral(R"({"name":null,"type":null,"description":null,"icon":null,"os":null,)"
                                         R"("osVersion":null,"appVersion":null,"model":null,"manufacturer":null,)"
                                         R"("tags":[],"metadata":{}}|{})")});
    EXPECT_EQ(created.createTime, created.updateTime);
    // Three milliseconds pass, so a second call that wrote a fresh row would carry other times and
    // the maps would differ.
    test::pump(std::chrono::milliseconds(3));
    EXPECT_EQ(test::run(configs().getOrCreate(idA())).toMap(), created.toMap()); // milliseconds stored
    EXPECT_FALSE(test::run(DeviceConfigStore(deviceB()).find(idA())));
}

TEST_F(DeviceConfigStoreTest, UpdateDeviceInfoReplacesOnlyTheDescription) {
    DeviceConfigEntity entity = test::run(configs().getOrCreate(idA()));
    // Saved before the update, so that the update has variables it could lose.
    entity.environmentVariables = {{QStringLiteral("LAN_HOST"), QStringLiteral("10.0.0.2")}};
    test::run(configs().save(entity));
    DeviceInfoConfig info;
    info.name = QStringLiteral("书房的电脑");
    info.tags = {QStringLiteral("desk")};
    info.metadata = Json{{"host", "192.168.1.9"}, {"port", "9090"}};
    test::pump(std::chrono::milliseconds(3));
    test::run(configs().updateDeviceInfo(idA(), info));
    const DeviceConfigEntity updated = *test::run(configs().find(idA()));
    EXPECT_EQ(updated.deviceInfo, info);
    // Compared as milliseconds, the precision the row keeps.
    EXPECT_EQ(updated.createTime.millisecondsSinceEpoch(), entity.createTime.millisecondsSinceEpoch());
    EXPECT_GT(updated.updateTime, entity.updateTime);
    EXPECT_EQ(updated.environmentVariables, entity.environmentVariables);
    EXPECT_EQ(updated.hubHost(), QStringLiteral("192.168.1.9")); // the description wins over LAN_HOST
    // The port is the text "9090" in the metadata and comes out as a number.
    EXPECT_EQ(updated.hubPort(), 9090);
    // A device without a row gets one.
    test::run(configs().updateDeviceInfo(QStringLiteral("other"), info));
    EXPECT_TRUE(test::run(configs().find(QStringLiteral("other"))));
}

TEST_F(DeviceConfigStoreTest, StoredTextsReadLikeThis) {
    const qint64 now = Moment::now().millisecondsSinceEpoch();
    // The two cell texts go into the row as they are; fails tells whether find must throw.
    struct Case {
        const char *info;
        const char *env;
        bool fails;
    };
    const Case cases[] = {
        {"", "", false},
        {"{\"name\":\"n\"}", "{\"LAN_TOPIC\":\"t\",\"RETRIES\":3,\"ON\":true}", false},
        {"[1]", "{}", true},
        {"{}", "not json", true},
    };
    int n = 0;
    for (const Case &c : cases) {
        const QString id = QStringLiteral("d%1").arg(n++);
        execA(QStringLiteral("INSERT INTO device_configs VALUES (?, ?, ?, ?, ?)"),
              sqlArgs(id, QLatin1String(c.info), QLatin1String(c.env), now, now));
        if (c.fails) {
            EXPECT_THROW(test::run(configs().find(id)), std::invalid_argument) << c.info << c.env;
            continue;
        }
        const DeviceConfigEntity read = *test::run(configs().find(id));
        // Skips the case with empty cells, where reading without an error is all that is asked.
        if (QLatin1String(c.env).size() > 2) {
            // JSON values that are no text are turned into their text: 3 gives "3" and true gives
            // "true".
            EXPECT_EQ(read.environmentVariable(QStringLiteral("RETRIES")), QStringLiteral("3"));
            EXPECT_EQ(read.environmentVariable(QStringLiteral("ON")), QStringLiteral("true"));
            EXPECT_EQ(read.hubTopic(), QStringLiteral("t"));
            // Neither a host in the metadata nor LAN_HOST is set. QString's equality treats null
            // and empty alike, so this accepts both.
            EXPECT_EQ(read.hubHost(), QString());
        }
    }
}

TEST(DeviceConfigEntityMap, KeysTextsAndErrors) {
    DeviceConfigEntity entity;
    entity.deviceId = QStringLiteral("dev-a");
    entity.deviceInfo.name = QStringLiteral("笔记本");
    entity.deviceInfo.os = QStringLiteral("linux");
    entity.deviceInfo.tags = {QStringLiteral("a"), QStringLiteral("b")};
    entity.deviceInfo.metadata = Json{{"topic", "zorv"}};
    entity.environmentVariables = {{QStringLiteral("LAN_HOST"), QStringLiteral("10.0.0.2")}};
    entity.createTime = Moment::fromMillisecondsSinceEpoch(1700000000000);
    entity.updateTime = Moment::fromMillisecondsSinceEpoch(1700000000123);
    // Compared as dumped text, so the order of the keys counts as well as their values.
    EXPECT_EQ(entity.toMap().dump(), recordFixture(QStringLiteral("device_config.json")).dump());
    EXPECT_EQ(DeviceConfigEntity::fromMap(entity.toMap()), entity);
    EXPECT_EQ(entity.toString(), QStringLiteral("DeviceConfigEntity(deviceId: dev-a, deviceInfo: DeviceInfoConfig(name: 笔记本, "
                                                "type: null, description: null), environmentVariables: {LAN_HOST: 10.0.0.2})"));
    EXPECT_THROW(DeviceInfoConfig::fromMap(Json{{"name", 5}}), std::invalid_argument);
    // Unlike an employee's map, which fills in missing times, a map with the id alone is refused.
    EXPECT_THROW(DeviceConfigEntity::fromMap(Json{{"deviceId", "d"}}), std::invalid_argument);
}
