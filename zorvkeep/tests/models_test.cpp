#include "zorvkeep/zorvkeep_device_info.h"
#include "zorvkeep/zorvkeep_error.h"
#include "zorvkeep/zorvkeep_message.h"
#include "zorvkeep/zorvkeep_storage_client_service.h"

#include <gtest/gtest.h>

using namespace zorvkeep;

TEST(MessageModelTest, JsonLineForm) {
    ZorvkeepMessage m{"u1", "{\"a\":\"同步\"}", 1741314000000};
    EXPECT_EQ(m.toJsonText(), QString::fromUtf8(R"({"uuid":"u1","content":"{\"a\":\"同步\"}","timestamp":1741314000000})"));
    EXPECT_EQ(ZorvkeepMessage::fromJsonText(m.toJsonText()), m);
    EXPECT_EQ(ZorvkeepMessage{}.toJsonText(), R"({"uuid":null,"content":null,"timestamp":null})");
    const auto partial = ZorvkeepMessage::fromJsonText(R"({"uuid":"x"})");
    EXPECT_FALSE(partial.timestamp.has_value());
    EXPECT_THROW(ZorvkeepMessage::fromJsonText(R"({"uuid":3})"), std::exception);
    EXPECT_THROW(ZorvkeepMessage::fromJsonText(R"({"timestamp":"1"})"), std::exception);
    EXPECT_THROW(ZorvkeepMessage::fromJsonText("[]"), std::exception);
}

TEST(MessageModelTest, LockBytes) {
    ZorvkeepMessageLock lock{1, std::nullopt};
    EXPECT_EQ(lock.toBytes(), QByteArray::fromHex("00000000000000010000000000000000"));
    const ZorvkeepMessageLock read = ZorvkeepMessageLock::fromBytes(lock.toBytes() + "extra");
    EXPECT_EQ(read.timestamp, 1);
    EXPECT_EQ(read.msgTimestamp, 0); // a zero field reads as 0, not null
    ZorvkeepMessageLock big{1741314000000, -2};
    EXPECT_EQ(ZorvkeepMessageLock::fromBytes(big.toBytes()), big);
    try {
        ZorvkeepMessageLock::fromBytes(QByteArray(15, '\0'));
        FAIL();
    } catch (const ArgumentError &e) {
        EXPECT_EQ(e.message(), "字节数组长度不足，需要至少16字节，实际为15字节");
    }
}

TEST(MessageModelTest, DeviceInfoJson) {
    ZorvkeepDeviceInfo info{"d1", "linux", "linux", "Debian", "host", 5};
    EXPECT_EQ(QString::fromStdString(info.toJson().dump()),
              R"({"deviceId":"d1","platform":"linux","model":"linux","osVersion":"Debian","deviceName":"host","updateTimestamp":5})");
    EXPECT_EQ(ZorvkeepDeviceInfo::fromJson(info.toJson()), info);
    EXPECT_THROW(ZorvkeepDeviceInfo::fromJson(zorv::Json::parse(R"({"deviceId":1})")), std::exception);
    EXPECT_THROW(ZorvkeepDeviceInfo::fromJson(zorv::Json::parse(R"({"deviceId":"a","model":2})")), std::exception);
}

TEST(MessageModelTest, StorageFileJson) {
    const auto empty = ZorvkeepStorageFile::fromJson(zorv::Json::object());
    EXPECT_FALSE(empty.path.has_value());
    EXPECT_FALSE(empty.isDir.has_value());
    ZorvkeepStorageFile f{"a/b", true};
    EXPECT_EQ(QString::fromStdString(f.toJson().dump()), R"({"path":"a/b","isDir":true})");
    EXPECT_EQ(ZorvkeepStorageFile::fromJson(f.toJson()), f);
}
