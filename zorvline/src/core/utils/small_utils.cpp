#include "core/utils/small_utils.h"

#include "core/config/config_service.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/platform_registry.h"

namespace zorv {
namespace {
std::optional<QString> g_playerId;
}

std::optional<QString> SoundService::sharedPlayerId() { return g_playerId; }
void SoundService::resetForTests() { g_playerId.reset(); }

QCoro::Task<> SoundService::playNotificationSound() {
    const std::optional<bool> enabled = configService().readConfig<bool>(QStringLiteral("settings.enableSound"), true);
    if (enabled == false) {
        LogUtil::print(QStringLiteral("[SoundService] 提示音已关闭 (settings.enableSound=false)"));
        co_return;
    }
    try {
        auto &platform = PlatformRegistry::instance();
        if (!g_playerId) {
            const QString create = QStringLiteral("create");
            const Json created = co_await platform.invoke(kAudioChannel, create);
            g_playerId = QString::fromStdString(created.value("playerId", std::string()));
        }
        const QString play = QStringLiteral("playAsset");
        Json args = Json::object();
        args["playerId"] = *g_playerId;
        args["asset"] = kSoundAsset;
        co_await platform.invoke(kAudioChannel, play, args);
        LogUtil::print(QStringLiteral("[SoundService] 提示音播放成功"));
    } catch (...) {
        LogUtil::print(QStringLiteral("[SoundService] 提示音播放失败: ") +
                       describeException(std::current_exception()).text);
    }
}

QList<TerminalType> PlatformUtils::getAvailableTerminals() {
    return {TerminalType::zsh, TerminalType::bash, TerminalType::claude};
}

TerminalType PlatformUtils::getDefaultTerminalForPlatform() { return getAvailableTerminals().first(); }

std::optional<TerminalType> PlatformUtils::getTerminalType(const std::optional<QString> &stored) {
    if (!stored)
        return std::nullopt;
    for (TerminalType t : allTerminalTypes())
        if (terminalStoredText(t) == *stored)
            return t;
    return getDefaultTerminalForPlatform();
}

const QList<QColor> &ZorvTaskUtils::difficultColors() {
    static const QList<QColor> colors{QColor(0xFF43A047u), QColor(0xFF1E88E5u), QColor(0xFF9C27B0u),
                                      QColor(0xFFFB8C00u), QColor(0xFFEF5350u)};
    return colors;
}

QColor ZorvTaskUtils::difficultyColor(int level) {
    const int n = int(difficultColors().size());
    return difficultColors()[((level - 1) % n + n) % n];
}

QColor ZorvTaskUtils::importanceUrgencyColor(std::optional<bool> important, std::optional<bool> urgent) {
    const bool i = important.value_or(false), u = urgent.value_or(false);
    if (i && u)
        return QColor(0xFFEF5350u);
    if (u)
        return QColor(0xFFFB8C00u);
    if (i)
        return QColor(0xFF1E88E5u);
    return QColor(0xFF43A047u);
}

QCoro::Task<> saveWebFile() { co_return; }

} // namespace zorv
