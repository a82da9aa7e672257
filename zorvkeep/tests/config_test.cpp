/*
 * Pins the exact paths and keys a configuration builds, the ids it refuses, and when it allows an
 * upload or derives a key. The public and the private helper use the same device and storage path,
 * so differences between the path tests come from the space alone. Other devices look for data
 * under the remote paths, so a changed string there means that installations no longer find each
 * other's files.
 */
#include "zorvkeep/zorvkeep_config.h"
#include "zorvkeep/zorvkeep_crypt_util.h"
#include "zorvkeep/zorvkeep_error.h"
#include "test_servers.h"

#include <gtest/gtest.h>

using namespace zorvkeep;
using zorvkeep::test::makeConfig;

namespace {
ZorvkeepConfig publicConfig() { return makeConfig("d1", "/data/space", "file", "{}", nullptr); }
// The key id k1 becomes part of the paths, while the passphrase pw goes only into the derived key.
ZorvkeepConfig privateConfig() { return makeConfig("d1", "/data/space", "file", "{}", nullptr, "k1", "pw", true); }
} // namespace

// Remote paths start with the app name and local ones with the storage path. After that both go on
// with the space, here "public".
TEST(ConfigTest, PublicPaths) {
    const auto c = publicConfig();
    EXPECT_EQ(c.appName(), "zorvline");
    EXPECT_EQ(c.getRemoteCurrentMessagePath(), "zorvline/public/messages/d1");
    EXPECT_EQ(c.getLocalMessageCacheFile(), "/data/space/public/messages/cache.json");
    // Storage path and space are joined, so two spaces over one storage path get different upload
    // keys: "-public" here, "-k1" for the private one.
    EXPECT_EQ(c.getUploadKey(), "/data/space-public");
    EXPECT_EQ(c.getRemoteDeviceInfoPath("d2"), "zorvline/public/devices/d2/device_info.json");
    EXPECT_EQ(c.getRemoteDeviceRootPath(), "zorvline/public/devices");
    EXPECT_EQ(c.getRemoteBlockIndexDir(), "zorvline/public/indexes/data");
    EXPECT_EQ(c.getRemoteCurrentBlockIndexPath(), "zorvline/public/indexes/data/d1");
    EXPECT_EQ(c.getRemoteAssetPath(), "zorvline/public/assets");
    EXPECT_EQ(c.getLocalDeviceInfoCacheFile(), "/data/space/public/devices/device_info.json");
    EXPECT_EQ(c.getLocalBlockIndexPath(), "/data/space/public/indexes/data/d1");
    EXPECT_EQ(c.getLocalAssetPath(), "/data/space/public/assets");
}

TEST(ConfigTest, PrivatePaths) {
    const auto c = privateConfig();
    for (const QString &p : {c.getRemoteDeviceRootPath(), c.getRemoteMessageRootPath(), c.getRemoteCurrentMessagePath(),
                             c.getRemoteBlockIndexDir(), c.getRemoteBlockHourDir(zorv::Moment::local(2025, 3, 7, 9))})
        EXPECT_TRUE(p.startsWith("zorvline/private/k1/")) << p.toStdString();
    EXPECT_EQ(c.getRemoteAssetPath(), "zorvline/private/k1/assets");
    EXPECT_EQ(c.getLocalMessageRootPath(), "/data/space/private/k1/messages");
    EXPECT_EQ(c.getLocalDeviceRootPath(), "/data/space/private/k1/devices");
    // Block downloads and public block data stay under "public" even for a private configuration,
    // unlike its messages, devices, indexes and assets.
    EXPECT_EQ(c.getLocalBlockSaveDir(), "/data/space/public/download");
    EXPECT_EQ(c.getLocalPublicBlockDir(), "/data/space/public/data");
    EXPECT_EQ(c.getLocalBlockIndexPath(), "/data/space/private/k1/indexes/data/d1");
    EXPECT_EQ(c.getLocalSecretAssetPath(), "/data/space/private/k1/assets");
    EXPECT_EQ(c.getUploadKey(), "/data/space-k1");
}

TEST(ConfigTest, HourFolderAndSavePath) {
    const auto c = publicConfig();
    // The hour is written without a leading zero and the minutes are dropped, so 09:15 goes to
    // folder "9" and 23:59 to "23".
    EXPECT_EQ(c.getRemoteBlockHourDir(zorv::Moment::local(2025, 3, 7, 9, 15)), "zorvline/public/data/2025-03-07/9");
    EXPECT_EQ(c.getRemoteBlockHourDir(zorv::Moment::local(2025, 3, 7, 23, 59)), "zorvline/public/data/2025-03-07/23");
    // Backslashes count as separators on every platform, so a\b\c.png is saved as c.png. The slash
    // in the expected ending shows that the folder part is gone.
    EXPECT_TRUE(c.getLocalFileSavePath("a\\b\\c.png").endsWith("/c.png"));
}

TEST(ConfigTest, CopyWithChangesOnlyTheInterval) {
    const auto c = privateConfig();
    const auto copy = c.copyWith(30);
    EXPECT_EQ(copy.messageInterval(), 30);
    // The source keeps its own interval of 5, so copies can be changed without touching a
    // configuration in use elsewhere.
    EXPECT_EQ(c.messageInterval(), 5);
    EXPECT_EQ(copy.deviceId(), c.deviceId());
    EXPECT_EQ(copy.secretKey(), c.secretKey());
    EXPECT_EQ(copy.secret(), c.secret());
    EXPECT_EQ(copy.storageConfig(), c.storageConfig());
    EXPECT_EQ(copy.appName(), "zorvline");
}

TEST(ConfigTest, UnsafeDeviceIdOrKeyIdIsRefused) {
    // These ids become folder names, so separators and dot names would lead out of the folder
    // meant for them.
    for (const char *bad : {"..", "../x", "a/b", "a\\b", "/abs", "", "."}) {
        EXPECT_THROW(makeConfig(bad, "/s", "file", "{}", nullptr), ArgumentError) << bad;
        if (*bad) { // an empty key id means "no key"
            EXPECT_THROW(makeConfig("d1", "/s", "file", "{}", nullptr, QString::fromUtf8(bad), "pw", true), ArgumentError)
                << bad;
        }
    }
}

TEST(ConfigTest, DerivedKeyIsCachedPerSpace) {
    const auto c = privateConfig();
    auto first = c.cryptUtil();
    EXPECT_EQ(c.cryptUtil().get(), first.get());
    // The comparison is by pointer: a copy shares the derived key with its source, so changing the
    // interval does not repeat the slow derivation.
    EXPECT_EQ(c.copyWith(30).cryptUtil().get(), first.get());
    EXPECT_EQ(first->key(), ZorvkeepCryptUtil::deriveKey("k1", "pw"));
    EXPECT_NE(privateConfig().cryptUtil().get(), first.get()); // another space object derives its own
    // Without a key the call throws and does not return a null pointer.
    EXPECT_THROW(publicConfig().cryptUtil(), ArgumentError);
}

TEST(ConfigTest, PrivateSpaceWithoutKeysRefusesUploads) {
    EXPECT_NO_THROW(publicConfig().requireUploadAllowed());
    EXPECT_NO_THROW(privateConfig().requireUploadAllowed());
    // Three incomplete settings are refused: no key at all, a key id without a secret, and a blank
    // secret. The last has the private flag off, so the flag alone does not decide.
    EXPECT_THROW(makeConfig("d1", "/s", "file", "{}", nullptr, std::nullopt, std::nullopt, true).requireUploadAllowed(),
                 ZorvkeepError);
    EXPECT_THROW(makeConfig("d1", "/s", "file", "{}", nullptr, "k1", std::nullopt, true).requireUploadAllowed(),
                 ZorvkeepError);
    EXPECT_THROW(makeConfig("d1", "/s", "file", "{}", nullptr, "k1", "", false).requireUploadAllowed(), ZorvkeepError);
}
