/*
 * Checks how a device publishes its information, how the ids of all devices are listed, and what
 * the local cache holds before and after. Uploads go to a shared remote folder whose entries
 * supply the id list, while the cache on disk is what a new service starts with. Failed uploads
 * come back as false with a log line and not as exceptions, so the tests read the recording logger
 * to learn the cause.
 */
#include "zorvkeep/file_utils.h"
#include "zorvkeep/zorvkeep_device_service.h"
#include "zorvkeep/zorvkeep_storage_client_service.h"
#include "test_servers.h"
#include "testsupport/test_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorvkeep;
using zorv::test::run;
using zorvkeep::test::makeConfig;
using zorvkeep::test::RecordingLogger;

namespace {
// A back end that answers a fixed listing, as a hostile or odd server might.
class ListingStorage : public ZorvkeepStorageClientService {
public:
    // Handed out whatever path is asked for, so entries from outside the device folder reach the
    // service too.
    QList<ZorvkeepStorageFile> entries;
    QCoro::Task<QList<ZorvkeepStorageFile>> listFiles(QString) override { co_return entries; }
    QCoro::Task<std::optional<QByteArray>> readFile(QString) override { co_return std::nullopt; }
    QCoro::Task<> writeFile(QString, QByteArray) override { co_return; }
    // The co_return after the throw is never reached, but it makes this function a coroutine. The
    // error is then kept in the task and comes out at co_await, as with a real transfer.
    QCoro::Task<> uploadFile(QString, QString) override { throw std::runtime_error("offline"); co_return; }
    QCoro::Task<> downloadFile(QString, QString) override { co_return; }
    QCoro::Task<> deleteFile(QString) override { co_return; }
    QCoro::Task<> createFolder(QString) override { co_return; }
    QCoro::Task<> deleteFolder(QString) override { co_return; }
};

// The environment belongs to the whole process, so the old values are put back when the test ends,
// also after a failed assertion.
struct EnvGuard {
    QByteArray host = qgetenv("HOSTNAME"), user = qgetenv("USER");
    // qgetenv() gives an empty value both for an unset variable and for an empty one. These flags
    // let the destructor tell the two apart.
    bool hadHost = qEnvironmentVariableIsSet("HOSTNAME"), hadUser = qEnvironmentVariableIsSet("USER");
    ~EnvGuard() {
        hadHost ? qputenv("HOSTNAME", host) : qunsetenv("HOSTNAME");
        hadUser ? qputenv("USER", user) : qunsetenv("USER");
    }
};

ZorvkeepConfig withStorage(const QString &path, std::shared_ptr<ZorvkeepStorageClientService> storage,
                           std::shared_ptr<ZorvkeepLogger> logger) {
    ZorvkeepConfig::Fields f;
    f.deviceId = "d1";
    f.storagePath = path;
    f.appStorage = std::move(storage);
    f.logger = std::move(logger);
    return ZorvkeepConfig(f);
}
} // namespace

TEST(DeviceServiceTest, DeviceName) {
    EnvGuard guard;
    QTemporaryDir dir;
    ZorvkeepDeviceServiceImpl service(withStorage(dir.path(), nullptr, nullptr));
    // HOSTNAME is tried first, then USER, then a fixed name. The steps remove one variable after
    // the other to reach each case.
    qputenv("HOSTNAME", "host1");
    EXPECT_EQ(service.getDeviceSystemInfo().deviceName, "host1");
    qunsetenv("HOSTNAME");
    qputenv("USER", "user1");
    EXPECT_EQ(service.getDeviceSystemInfo().deviceName, "user1");
    qunsetenv("USER");
    const auto info = service.getDeviceSystemInfo();
    EXPECT_EQ(info.deviceName, "Unix Device");
    EXPECT_EQ(info.deviceId, "d1");
    EXPECT_TRUE(info.osVersion.has_value());
}

TEST(DeviceServiceTest, UploadListAndCache) {
    QTemporaryDir dir;
    auto logger = std::make_shared<RecordingLogger>();
    const QString settings = QString(R"({"basePath":"%1/remote"})").arg(dir.path());
    // Each device has its own local folder, but the settings give both the same remote one.
    for (const char *id : {"d1", "d2"}) {
        ZorvkeepDeviceServiceImpl service(makeConfig(id, dir.path() + "/" + id, "file", settings, logger));
        EXPECT_TRUE(run(service.uploadDeviceInfo()));
        // The cache holds only what this installation uploaded, so the second device also counts
        // 1.
        EXPECT_EQ(service.deviceMap().size(), 1);
    }
    auto config = makeConfig("d1", dir.path() + "/d1", "file", settings, logger);
    // The first 17 characters reach up to the comma after "d2". The JSON therefore has to be
    // compact, with deviceId as its first key.
    EXPECT_EQ(FileUtils::readAll(dir.path() + "/remote/zorvline/public/devices/d2/device_info.json").left(17),
              QByteArray(R"({"deviceId":"d2",)"));
    // The temporary file in the device folder must be gone once the upload is over.
    EXPECT_FALSE(FileUtils::exist(config.getLocalDeviceRootPath() + "/temp_device_info.json"));
    auto fresh = ZorvkeepDeviceService::getInstance(config);
    // A new instance fills its map from the cache file and knows d1 alone. The id of d2 comes only
    // from asking the back end.
    EXPECT_EQ(fresh->deviceMap().keys(), QStringList{"d1"});
    EXPECT_EQ(run(fresh->queryDeviceIdList()), (QStringList{"d1", "d2"}));
    EXPECT_TRUE(logger->lines().isEmpty());
}

TEST(DeviceServiceTest, IdsFromTheBackEndMustBeSafe) {
    QTemporaryDir dir;
    auto storage = std::make_shared<ListingStorage>();
    // Of the eight entries, the d1 folder and the device_info.json of d2 each give an id, and the
    // other file of d2 adds no duplicate. The path elsewhere and the entry without a path are
    // passed over.
    storage->entries = {{"zorvline/public/devices/d1", true},
                        {"zorvline/public/devices/d2/device_info.json", false},
                        {"zorvline/public/devices/d2/other", false},
                        {"elsewhere/x", true},
                        {"zorvline/public/devices/..", true},
                        {"zorvline/public/devices/.", true},
                        {"zorvline/public/devices/a\\..\\..\\b", true},
                        {std::nullopt, true}};
    auto logger = std::make_shared<RecordingLogger>();
    auto service = ZorvkeepDeviceService::getInstance(withStorage(dir.path(), storage, logger));
    EXPECT_EQ(run(service->queryDeviceIdList()), (QStringList{"d1", "d2"}));
    // The three are "..", "." and the name with backslashes. An id becomes part of local and
    // remote paths, so such names are logged and dropped while the good ones are still returned.
    EXPECT_EQ(logger->count("设备 id 不是安全的名称"), 3);
}

TEST(DeviceServiceTest, FailedUploadKeepsTheCache) {
    QTemporaryDir dir;
    auto logger = std::make_shared<RecordingLogger>();
    auto config = withStorage(dir.path(), std::make_shared<ListingStorage>(), logger);
    FileUtils::writeAll(config.getLocalDeviceInfoCacheFile(),
                        R"({"a":{"deviceId":"a"},"b":{"deviceId":5},"c":{"deviceId":"c"}})");
    ZorvkeepDeviceServiceImpl service(config);
    // Loading stops at b, whose id is a number: a, read before it, is kept, and c is not loaded
    // although it is well formed.
    EXPECT_EQ(service.deviceMap().keys(), QStringList{"a"});
    EXPECT_TRUE(logger->contains("加载设备信息缓存失败: "));
    const QByteArray before = FileUtils::readAll(config.getLocalDeviceInfoCacheFile());
    EXPECT_FALSE(run(service.uploadDeviceInfo()));
    EXPECT_EQ(logger->count("上传设备信息失败: "), 1);
    // The upload failed, so the cache file has to stay the same byte for byte, damaged entry
    // included. It may be rewritten only once the back end has taken the data.
    EXPECT_EQ(FileUtils::readAll(config.getLocalDeviceInfoCacheFile()), before);

    ZorvkeepConfig::Fields f;
    f.deviceId = "d1";
    f.storagePath = dir.path() + "/private";
    f.isSecret = true; // private, but without its keys
    f.appStorage = std::make_shared<ListingStorage>();
    f.logger = logger;
    EXPECT_FALSE(run(ZorvkeepDeviceServiceImpl(ZorvkeepConfig(f)).uploadDeviceInfo()));
    // This storage fails each upload anyway, so false alone would prove little. The log line shows
    // that the missing keys were the reason.
    EXPECT_TRUE(logger->contains("私密空间缺少密钥，拒绝上传"));
}
