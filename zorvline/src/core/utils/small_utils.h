#pragma once
// Small helpers shared by screens and services.
#include "core/utils/terminal_type.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <optional>

namespace zorv {

// Plays the notification sound unless "settings.enableSound" is false.
struct SoundService {
    static QCoro::Task<> playNotificationSound();
    static inline const QString kAudioChannel = QStringLiteral("zorvline/audio_player");
    static inline const QString kSoundAsset = QStringLiteral("sounds/stars.wav");
    // The id of the shared player, once created (for tests).
    static std::optional<QString> sharedPlayerId();
    static void resetForTests();
};

struct PlatformUtils {
    static QList<TerminalType> getAvailableTerminals();
    static TerminalType getDefaultTerminalForPlatform();
    static std::optional<TerminalType> getTerminalType(const std::optional<QString> &stored);
};

struct ZorvTaskUtils {
    static const QList<QColor> &difficultColors();
    static QColor difficultyColor(int level);
    static QColor importanceUrgencyColor(std::optional<bool> important, std::optional<bool> urgent);
};

// Saving a file for download is a web-only facility: nothing to do here.
QCoro::Task<> saveWebFile();

} // namespace zorv
