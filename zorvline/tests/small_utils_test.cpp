#include "core/config/config_service.h"
#include "testsupport/test_support.h"
#include "core/utils/small_utils.h"
#include "zorvline_shared/platform_registry.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorv;

TEST(PlatformUtils, TerminalTypes) {
    EXPECT_EQ(PlatformUtils::getAvailableTerminals(),
              (QList<TerminalType>{TerminalType::zsh, TerminalType::bash, TerminalType::claude}));
    EXPECT_EQ(PlatformUtils::getDefaultTerminalForPlatform(), TerminalType::zsh);
    EXPECT_EQ(PlatformUtils::getTerminalType(QStringLiteral("bash")), TerminalType::bash);
    // A known name is recognised even when it is not in the list of available terminals, as "cmd"
    // shows. An unknown name falls back to zsh, but no name at all stays without a value.
    EXPECT_EQ(PlatformUtils::getTerminalType(QStringLiteral("cmd")), TerminalType::cmd);
    EXPECT_EQ(PlatformUtils::getTerminalType(QStringLiteral("fish")), TerminalType::zsh);
    EXPECT_EQ(PlatformUtils::getTerminalType(std::nullopt), std::nullopt);
}

TEST(ZorvTaskUtils, Colours) {
    // The colours repeat every five levels: 6 looks like 1, and 0 looks like 5. The -1 case
    // matters because in C++ -1 % 5 is -1, so a bare remainder would be no valid position in a
    // list.
    const std::pair<int, QRgb> levels[] = {{1, 0xFF43A047}, {3, 0xFF9C27B0}, {5, 0xFFEF5350},
                                           {6, 0xFF43A047}, {7, 0xFF1E88E5}, {0, 0xFFEF5350}, {-1, 0xFFFB8C00}};
    for (auto [level, rgb] : levels)
        EXPECT_EQ(ZorvTaskUtils::difficultyColor(level).rgba(), rgb) << level;
    EXPECT_EQ(ZorvTaskUtils::importanceUrgencyColor(true, true).rgba(), 0xFFEF5350u);
    // One flag is absent in each of these two cases and the colours differ, so swapped arguments
    // would be noticed.
    EXPECT_EQ(ZorvTaskUtils::importanceUrgencyColor(std::nullopt, true).rgba(), 0xFFFB8C00u);
    EXPECT_EQ(ZorvTaskUtils::importanceUrgencyColor(true, std::nullopt).rgba(), 0xFF1E88E5u);
    EXPECT_EQ(ZorvTaskUtils::importanceUrgencyColor(false, false).rgba(), 0xFF43A047u);
}

namespace {
// The host's audio player, as the App sees it through its channel.
struct AudioChannel {
    int creates = 0, plays = 0;
    // The handlers capture this, so the object must stay where it is until its destructor takes
    // the channel out of the registry.
    AudioChannel() {
        PlatformRegistry::instance().registerChannel(
            SoundService::kAudioChannel,
            MethodTable()
                .on(QStringLiteral("create"),
                    [this](const Json &) -> QCoro::Task<Json> {
                        ++creates;
                        co_return Json{{"playerId", "p1"}};
                    })
                .on(QStringLiteral("playAsset"),
                    [this](const Json &args) -> QCoro::Task<Json> {
                        // Any other asset name, or none, is answered with an error and not counted
                        // as played.
                        if (args.value("asset", "") != "sounds/stars.wav")
                            throw PlatformError(QStringLiteral("asset"), QStringLiteral("unknown asset"));
                        ++plays;
                        co_return Json();
                    })
                .handler(SoundService::kAudioChannel));
    }
    ~AudioChannel() { PlatformRegistry::instance().unregisterChannel(SoundService::kAudioChannel); }
};
} // namespace

TEST(SoundService, SwitchedOffCreatesNoPlayer) {
    QTemporaryDir dir;
    configService().resetForTests();
    test::run(configService().init(dir.path()));
    SoundService::resetForTests();
    AudioChannel audio;
    configService().writeConfig(QStringLiteral("settings.enableSound"), false);
    test::LogCapture log;
    test::run(SoundService::playNotificationSound());
    EXPECT_EQ(audio.creates, 0);
    EXPECT_TRUE(log.contains(QStringLiteral("[SoundService] 提示音已关闭 (settings.enableSound=false)")));
    // Reset while dir is still alive, as the local folder is removed only at the end of the scope.
    configService().resetForTests();
}

TEST(SoundService, PlaysWithOneSharedPlayerAndReportsFailures) {
    configService().resetForTests(); // no store: the sound plays
    SoundService::resetForTests();
    test::LogCapture log;
    {
        // The inner scope ends the channel's registration, so the last call below finds no player;
        // the log lives outside it to cover both parts.
        AudioChannel audio;
        test::run(SoundService::playNotificationSound());
        test::run(SoundService::playNotificationSound());
        // The second sound uses the player the first one created: one create, two plays.
        EXPECT_EQ(audio.creates, 1);
        EXPECT_EQ(audio.plays, 2);
        EXPECT_EQ(log.text().count(QStringLiteral("[SoundService] 提示音播放成功")), 2);
    }
    // Without the host's audio player the failure is printed, not thrown.
    EXPECT_NO_THROW(test::run(SoundService::playNotificationSound()));
    EXPECT_TRUE(log.contains(QStringLiteral("[SoundService] 提示音播放失败: ")));
}
