/*
 * Checks how a storage client is chosen from a configuration and how an S3 endpoint string is
 * taken apart. The first two tests go through ZorvkeepStorageClientService: getInstance() works
 * from a whole ZorvkeepConfig, create() from a type name and a JSON text, and failures come back
 * as messages with a common prefix. The last test calls StorageClientUtil::createMinioClient
 * directly, reads the settings it returns, then hands such settings to S3Client to see the URLs
 * built from them. No test server is started here.
 */
#include "zorvkeep/file_storage_client.h"
#include "zorvkeep/minio_storage_client.h"
#include "zorvkeep/s3_client.h"
#include "zorvkeep/webdav_storage_client.h"
#include "zorvkeep/zorvkeep_error.h"
#include "test_servers.h"

#include <gtest/gtest.h>

using namespace zorvkeep;

namespace {
// Turns the outcome into text: the message of a ZorvkeepError, or an empty string when create()
// succeeds. An unexpected success therefore fails the message comparisons below, and an exception
// of another kind leaves this function and fails the test.
QString failure(const QString &type, const QString &settings) {
    try {
        ZorvkeepStorageClientService::create(type, settings);
    } catch (const ZorvkeepError &e) {
        return e.message();
    }
    return {};
}
} // namespace

TEST(StorageFactoryTest, PicksTheClient) {
    ZorvkeepConfig::Fields f;
    f.deviceId = "d1";
    f.storagePath = "/tmp/x";
    f.appStorage = std::make_shared<FileStorageClient>("/elsewhere");
    f.storageType = "webdav";
    f.storageConfig = R"({"url":"http://h"})";
    auto app = f.appStorage;
    // A valid type and settings are present as well, so getting the very same pointer back shows
    // that the application's own client goes before both.
    EXPECT_EQ(ZorvkeepStorageClientService::getInstance(ZorvkeepConfig(f)), app);

    f.appStorage = nullptr;
    EXPECT_TRUE(dynamic_cast<WebDAVStorageClient *>(ZorvkeepStorageClientService::getInstance(ZorvkeepConfig(f)).get()));
    // The same settings with other letter case must pick the same client.
    f.storageType = "WebDAV";
    EXPECT_TRUE(dynamic_cast<WebDAVStorageClient *>(ZorvkeepStorageClientService::getInstance(ZorvkeepConfig(f)).get()));
    // A type without settings gives a null client from getInstance(), not an exception.
    f.storageConfig.reset();
    EXPECT_EQ(ZorvkeepStorageClientService::getInstance(ZorvkeepConfig(f)), nullptr);

    auto file = ZorvkeepStorageClientService::create("file", R"({"basePath":""})");
    ASSERT_TRUE(dynamic_cast<FileStorageClient *>(file.get()));
    EXPECT_TRUE(dynamic_cast<MinioStorageClient *>(
        ZorvkeepStorageClientService::create("minio", R"({"endpoint":"http://h:9000","accessKey":"","secretKey":"","bucket":"b"})").get()));
}

TEST(StorageFactoryTest, BadSettings) {
    const QString prefix = "Failed to create storage client: ";
    EXPECT_EQ(failure("ftp", "{}"), prefix + "Unsupported storage type: ftp");
    // The upper-case type still reaches the file branch. A missing key and, in the next check, an
    // explicit null give the same message.
    EXPECT_EQ(failure("FILE", "{}"), prefix + "File storage requires \"basePath\" in storageConfig");
    EXPECT_EQ(failure("file", R"({"basePath":null})"), prefix + "File storage requires \"basePath\" in storageConfig");
    EXPECT_EQ(failure("webdav", "{}"), prefix + "WebDAV storage requires \"url\" in storageConfig");
    // One of the four needed keys is present, yet the message names all four.
    EXPECT_EQ(failure("s3", R"({"endpoint":"h"})"),
              prefix + "S3 storage requires \"endpoint\", \"accessKey\", \"secretKey\", and \"bucket\" in storageConfig");
    EXPECT_EQ(failure("minio", R"({"endpoint":"h"})"),
              prefix + "MinIO storage requires \"endpoint\", \"accessKey\", \"secretKey\", and \"bucket\" in storageConfig");
    // From here on just the prefix is compared; the detail after it is left open.
    EXPECT_TRUE(failure("file", "not json").startsWith(prefix));
    EXPECT_TRUE(failure("file", R"({"basePath":3})").startsWith(prefix));
    EXPECT_TRUE(failure("s3", R"({"endpoint":"http://h:port","accessKey":"","secretKey":"","bucket":"b"})").startsWith(prefix));
    // 70000 is above 65535, the highest TCP port.
    EXPECT_TRUE(failure("s3", R"({"endpoint":"http://h:70000","accessKey":"","secretKey":"","bucket":"b"})").startsWith(prefix));
    EXPECT_TRUE(failure("s3", R"({"endpoint":"http://bad host","accessKey":"","secretKey":"","bucket":"b"})").startsWith(prefix));
}

TEST(StorageFactoryTest, S3EndpointTable) {
    struct Case {
        const char *endpoint;
        const char *host;
        // No value means that the endpoint names no usable port, so the scheme's default applies.
        std::optional<int> port;
        bool tls;
        bool virtualHosted;
    };
    const Case cases[] = {
        {"http://s3.example.com:9000", "s3.example.com", 9000, false, false},
        {"https://s3.example.com", "s3.example.com", std::nullopt, true, false},
        {"https://bkt.s3.example.com", "s3.example.com", std::nullopt, true, true},
        {"http://bkt.s3.example.com:9000", "s3.example.com", 9000, false, true},
        {"s3.example.com:9000/some/path", "s3.example.com", 9000, true, false},
        {"http://127.0.0.1:0", "127.0.0.1", std::nullopt, false, false},
    };
    for (const Case &c : cases) {
        const auto s = StorageClientUtil::createMinioClient(c.endpoint, "ak", "sk", "bkt", "");
        EXPECT_EQ(s.host, c.host) << c.endpoint;
        EXPECT_EQ(s.port, c.port) << c.endpoint;
        EXPECT_EQ(s.useTls, c.tls) << c.endpoint;
        EXPECT_EQ(s.virtualHosted, c.virtualHosted) << c.endpoint;
        EXPECT_EQ(s.region, "us-east-1");
    }
    // Called directly, a bad port is an ArgumentError; create() reports such a port as a
    // ZorvkeepError with the prefix.
    EXPECT_THROW(StorageClientUtil::createMinioClient("http://h:x9", "a", "s", "b", ""), ArgumentError);
    // Default ports: 443 with TLS, 80 without (no port in the Host header).
    S3Client tls(StorageClientUtil::createMinioClient("https://s3.example.com", "a", "s", "b", "eu-west-1"));
    // Path style puts the bucket first in the path. The slash inside the key stays, the space
    // becomes %20.
    EXPECT_EQ(tls.requestUrl("b", "k/x y", {}), "https://s3.example.com/b/k/x%20y");
    EXPECT_EQ(tls.settings().region, "eu-west-1");
    S3Client vhost(StorageClientUtil::createMinioClient("http://b.s3.example.com:9000", "a", "s", "b", ""));
    // With a virtual host the bucket stands in the host name and not in the path. A slash in a
    // query value is escaped as %2F, unlike one in a key.
    EXPECT_EQ(vhost.requestUrl("b", "k", {{"prefix", "a/"}}), "http://b.s3.example.com:9000/k?prefix=a%2F");
    EXPECT_EQ(vhost.hostHeader("b"), "b.s3.example.com:9000");
}
